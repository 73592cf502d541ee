import { afterAll, describe, expect, it } from 'vitest';

import type { HistoryEntry } from '../../store/types';
import { copyLabel, dayOf, filterHistory, groupByDay, timeOf } from './historyView';

// Set before the tables below are built: Sydney is UTC+11 in March, so a
// local 00:30 is the previous day in UTC.
const savedTz = process.env.TZ;
process.env.TZ = 'Australia/Sydney';
afterAll(() => {
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

function entry(
  id: number,
  created_at: string,
  polished_text = `text ${id}`,
  extra: Partial<HistoryEntry> = {},
): HistoryEntry {
  return {
    id,
    created_at,
    zod_name: 'firefox',
    zod_dera: 'Chat',
    raw_text: '',
    polished_text,
    language: 'en',
    duration_ms: 1000,
    ...extra,
  };
}

describe('day groups', () => {
  const dictation = entry(1, '2026-03-10T00:30:00');

  it.each([
    ['that day', new Date(2026, 2, 10, 0, 45), 'today'],
    ['the next day, just after midnight', new Date(2026, 2, 11, 0, 5), 'yesterday'],
    ['the next day, late', new Date(2026, 2, 11, 23, 59), 'yesterday'],
    ['two days later', new Date(2026, 2, 12, 0, 0), 'date'],
  ])('a dictation at 00:30 is titled on %s as %s', (_name, now, kind) => {
    expect(groupByDay([dictation], now)[0].title.kind).toBe(kind);
  });

  it('after the spring change (Sydney, 2026-10-04: 23 hours) yesterday is still the previous date', () => {
    const groups = groupByDay([entry(1, '2026-10-04T23:30:00')], new Date(2026, 9, 5, 0, 30));
    expect(groups[0].title).toEqual({ kind: 'yesterday' });
  });

  it('groups in the order of their first entry and keeps the order held', () => {
    const entries = [
      entry(5, '2026-03-10T09:00:00'),
      entry(4, '2026-03-10T08:00:00'),
      entry(3, '2026-03-08 22:00:00'),
      entry(2, '2026-03-09T23:00:00'),
    ];
    const groups = groupByDay(entries, new Date(2026, 2, 10, 12));
    expect(groups.map((g) => [g.day, g.entries.map((e) => e.id)])).toEqual([
      ['2026-03-10', [5, 4]],
      ['2026-03-08', [3]],
      ['2026-03-09', [2]],
    ]);
    expect(groups.map((g) => g.title)).toEqual([
      { kind: 'today' },
      { kind: 'date', day: '2026-03-08' },
      { kind: 'yesterday' },
    ]);
  });
});

describe('search', () => {
  const entries = [
    entry(1, '2026-03-10T09:00:00', 'Hello, world.', { raw_text: 'hello um world', zod_name: 'firefox' }),
    entry(2, '2026-03-10T09:05:00', 'Привет, мир.', { raw_text: 'привет мир', zod_name: 'code' }),
    entry(3, '2026-03-10T09:10:00', '', { raw_text: 'only raw', zod_name: 'Telegram' }),
  ];
  it.each([
    ['', [1, 2, 3]],
    ['world', [1]],
    ['WORLD', []],
    ['um', [1]],
    ['мир', [2]],
    ['code', [2]],
    ['raw', [3]],
    ['telegram', []],
  ])('%j finds %j', (search, ids) => {
    expect(filterHistory(entries, search).map((e) => e.id)).toEqual(ids);
  });
});

describe('entry lines', () => {
  it.each([
    ['2026-03-10T09:05:41', '2026-03-10', '09:05'],
    ['2026-03-10 23:59:00', '2026-03-10', '23:59'],
    ['2026-03-10', '2026-03-10', ''],
  ])('%j is day %j at %j', (stamp, day, time) => {
    expect(dayOf(stamp)).toBe(day);
    expect(timeOf(stamp)).toBe(time);
  });

  it('the copy label holds the first 30 characters', () => {
    expect(copyLabel('Привет, это длинный текст диктовки, который не влезет')).toBe(
      'Copy text: Привет, это длинный текст дикт',
    );
    expect(copyLabel('')).toBe('Copy text: ');
  });
});
