// The history page's list: the search filter and the day groups.
import { todayLabel, yesterdayLabel } from '../../lib/localDate';
import type { HistoryEntry } from '../../store/types';

// Entries whose polished text, raw text or application name contains the
// search text (case-sensitive); all of them for an empty search.
export function filterHistory(entries: readonly HistoryEntry[], search: string): readonly HistoryEntry[] {
  if (!search) return entries;
  return entries.filter(
    (e) => e.polished_text.includes(search) || e.raw_text.includes(search) || e.zod_name.includes(search),
  );
}

function splitStamp(createdAt: string): [string, string] {
  let at = createdAt.indexOf('T');
  if (at < 0) at = createdAt.indexOf(' ');
  return at < 0 ? [createdAt, ''] : [createdAt.slice(0, at), createdAt.slice(at + 1)];
}

// The day of a time stamp: the part before "T" (or before a blank).
export function dayOf(createdAt: string): string {
  return splitStamp(createdAt)[0];
}

// Hours and minutes of a time stamp: the first five characters after "T".
export function timeOf(createdAt: string): string {
  return splitStamp(createdAt)[1].slice(0, 5);
}

export type DayTitle = { kind: 'today' } | { kind: 'yesterday' } | { kind: 'date'; day: string };

export interface DayGroup {
  day: string;
  title: DayTitle;
  entries: HistoryEntry[];
}

// Groups in the order of their first entry; "today" and "yesterday" are the
// local calendar dates of now and of the day before.
export function groupByDay(entries: readonly HistoryEntry[], now: Date = new Date()): DayGroup[] {
  const today = todayLabel(now);
  const yesterday = yesterdayLabel(now);
  const groups = new Map<string, DayGroup>();
  for (const entry of entries) {
    const day = dayOf(entry.created_at);
    let group = groups.get(day);
    if (!group) {
      const title: DayTitle =
        day === today ? { kind: 'today' } : day === yesterday ? { kind: 'yesterday' } : { kind: 'date', day };
      group = { day, title, entries: [] };
      groups.set(day, group);
    }
    group.entries.push(entry);
  }
  return [...groups.values()];
}

// The copy button's label: "Copy text: " and the first 30 characters.
export function copyLabel(polished: string): string {
  return `Copy text: ${[...polished].slice(0, 30).join('')}`;
}
