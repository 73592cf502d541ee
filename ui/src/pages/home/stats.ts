// The home page's figures, from the program's per-day statistics: period
// totals, the chart's bars, working days, money and the hourly-rate entry.
// Days are local calendar dates ("YYYY-MM-DD"), matched with the records'
// `date` by text.
import { lastDayLabels, parseDayLabel } from '../../lib/localDate';
import type { DayStats, TimeStats } from '../../store/types';

export type PeriodId = 'today' | 'week' | 'month' | 'year' | 'all';

export interface Period {
  id: PeriodId;
  // Days added up; null adds up every day there is.
  days: number | null;
  chartDays: number;
}

export const PERIODS: readonly Period[] = [
  { id: 'today', days: 1, chartDays: 7 },
  { id: 'week', days: 7, chartDays: 7 },
  { id: 'month', days: 30, chartDays: 30 },
  { id: 'year', days: 365, chartDays: 60 },
  { id: 'all', days: null, chartDays: 60 },
];

export const DEFAULT_PERIOD: PeriodId = 'month';

export function periodOf(id: PeriodId): Period {
  return PERIODS.find((p) => p.id === id) ?? PERIODS[2];
}

export const WORKING_DAY_MINUTES = 480;
export const CHART_HEIGHT_PX = 130;

export type Totals = Omit<DayStats, 'date'>;

export const ZERO_TOTALS: Readonly<Totals> = Object.freeze({
  saved_seconds: 0,
  words: 0,
  dictations: 0,
  typed_seconds: 0,
  spoke_seconds: 0,
  measured_seconds: 0,
  measured_words: 0,
});

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function daysByDate(stats: TimeStats): Map<string, DayStats> {
  const map = new Map<string, DayStats>();
  for (const d of stats.days) map.set(d.date, d);
  return map;
}

export function periodTotals(id: PeriodId, stats: TimeStats, now: Date = new Date()): Totals {
  const period = periodOf(id);
  const byDate = daysByDate(stats);
  const labels = period.days === null ? stats.days.map((d) => d.date) : lastDayLabels(period.days, now);
  const t: Totals = { ...ZERO_TOTALS };
  for (const label of labels) {
    const d = byDate.get(label);
    if (!d) continue;
    t.saved_seconds += num(d.saved_seconds);
    t.words += num(d.words);
    t.dictations += num(d.dictations);
    t.typed_seconds += num(d.typed_seconds);
    t.spoke_seconds += num(d.spoke_seconds);
    t.measured_seconds += num(d.measured_seconds);
    t.measured_words += num(d.measured_words);
  }
  return t;
}

export interface Bar {
  date: string;
  minutes: number;
  highlight: boolean;
  heightPx: number;
}

// The chart: the period's chart days with the minutes saved on each; at
// most two empty days lead the first day with minutes.
export function chartBars(id: PeriodId, stats: TimeStats, now: Date = new Date()): Bar[] {
  const period = periodOf(id);
  const byDate = daysByDate(stats);
  let bars = lastDayLabels(period.chartDays, now).map((date) => ({
    date,
    minutes: num(byDate.get(date)?.saved_seconds) / 60,
  }));
  const first = bars.findIndex((b) => b.minutes > 0);
  if (first > 0) bars = bars.slice(Math.max(0, first - 2));
  const top = Math.max(0, ...bars.map((b) => b.minutes));
  return bars.map((b, i) => ({
    ...b,
    highlight: id === 'today' && i === bars.length - 1,
    heightPx: barHeightPx(b.minutes, top),
  }));
}

// 8 % + 92 % × minutes / top of the chart's height, or 4 % while no day has
// minutes; never below 4 px.
export function barHeightPx(minutes: number, top: number): number {
  const share = top > 0 ? 0.08 + (0.92 * minutes) / top : 0.04;
  return Math.max(4, share * CHART_HEIGHT_PX);
}

export function workingDays(savedSeconds: number): number {
  return savedSeconds / 60 / WORKING_DAY_MINUTES;
}

// The money value of the saved time, rounded; null while no rate is set.
export function moneyValue(hourlyRate: number, savedSeconds: number): number | null {
  if (!(hourlyRate > 0)) return null;
  return Math.round((hourlyRate * savedSeconds) / 3600);
}

// The hourly-rate field: its first "," read as "."; null unless the number
// is finite and above 0.
export function parseRate(text: string): number | null {
  const trimmed = text.trim();
  if (!trimmed) return null;
  const value = Number(trimmed.replace(',', '.'));
  return Number.isFinite(value) && value > 0 ? value : null;
}

// Words per minute over the period's measured dictations; null without any.
export function speedWpm(t: Totals): number | null {
  if (!(t.measured_seconds > 0)) return null;
  return Math.round(t.measured_words / (t.measured_seconds / 60));
}

// Intl formatters are costly to build and a page writes dozens of labels:
// one per language and kind.
const formatters = new Map<string, Intl.DateTimeFormat | Intl.NumberFormat>();

function dayMonthFormat(language: string): Intl.DateTimeFormat {
  const key = `date:${language}`;
  let f = formatters.get(key) as Intl.DateTimeFormat | undefined;
  if (!f) {
    f = new Intl.DateTimeFormat(language, { day: 'numeric', month: 'short' });
    formatters.set(key, f);
  }
  return f;
}

function numberFormat(language: string, fractionDigits: number): Intl.NumberFormat {
  const key = `number:${language}:${fractionDigits}`;
  let f = formatters.get(key) as Intl.NumberFormat | undefined;
  if (!f) {
    f = new Intl.NumberFormat(language, { minimumFractionDigits: fractionDigits, maximumFractionDigits: fractionDigits });
    formatters.set(key, f);
  }
  return f;
}

// "Mar 21" / "21 мар.": the day as a number and the month abbreviated.
export function dateLabel(label: string, language: string): string {
  const date = parseDayLabel(label);
  if (!date) return label;
  return dayMonthFormat(language).format(date);
}

// With the interface language's grouping (12,345 / 12 345).
export function formatNumber(value: number, language: string, fractionDigits = 0): string {
  return numberFormat(language, fractionDigits).format(value);
}
