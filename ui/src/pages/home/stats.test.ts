import { afterAll, describe, expect, it } from 'vitest';

import { i18n } from '../../i18n';
import { dayLabel } from '../../lib/localDate';
import { formatSavedTime } from '../../lib/time';
import type { DayStats, TimeStats } from '../../store/types';
import {
  barHeightPx,
  chartBars,
  dateLabel,
  formatNumber,
  moneyValue,
  parseRate,
  periodTotals,
  speedWpm,
  workingDays,
  ZERO_TOTALS,
  type PeriodId,
} from './stats';

// Berlin: summer time starts on 2026-03-29 (a 23-hour day). Set before the
// tables below are built.
const savedTz = process.env.TZ;
process.env.TZ = 'Europe/Berlin';
afterAll(() => {
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

function day(date: string, saved: number, extra: Partial<DayStats> = {}): DayStats {
  return {
    date,
    saved_seconds: saved,
    words: 0,
    dictations: 1,
    typed_seconds: 0,
    spoke_seconds: 0,
    measured_seconds: 0,
    measured_words: 0,
    ...extra,
  };
}

function stats(...days: DayStats[]): TimeStats {
  return { days, since: days[0]?.date ?? null };
}

const NOW = new Date(2026, 5, 15, 9, 30); // 2026-06-15, a Monday
const EMPTY = stats();

describe('chart', () => {
  it.each<[string, PeriodId, TimeStats, Date, { count: number; first: string; heights?: number[] }]>([
    ['empty history, month: 30 bars at 4 %', 'month', EMPTY, NOW, { count: 30, first: '2026-05-17' }],
    ['empty history, year: 60 bars', 'year', EMPTY, NOW, { count: 60, first: '2026-04-17' }],
    ['empty history, today: the week', 'today', EMPTY, NOW, { count: 7, first: '2026-06-09' }],
    [
      'one dictation three days ago, month: two empty days lead it',
      'month',
      stats(day('2026-06-12', 600)),
      NOW,
      { count: 6, first: '2026-06-10', heights: [10.4, 10.4, 130, 10.4, 10.4, 10.4] },
    ],
    [
      'a dictation on the first chart day keeps every bar',
      'week',
      stats(day('2026-06-09', 60)),
      NOW,
      { count: 7, first: '2026-06-09' },
    ],
    [
      'a dictation on the second chart day keeps every bar',
      'week',
      stats(day('2026-06-10', 60)),
      NOW,
      { count: 7, first: '2026-06-09' },
    ],
    [
      'across the spring change the days neither skip nor repeat',
      'week',
      stats(day('2026-03-29', 120), day('2026-03-30', 60)),
      new Date(2026, 2, 30, 0, 30),
      { count: 4, first: '2026-03-27', heights: [10.4, 10.4, 130, 10.4 + 0.92 * 65] },
    ],
  ])('%s', (_name, period, data, now, want) => {
    const bars = chartBars(period, data, now);
    expect(bars).toHaveLength(want.count);
    expect(bars[0].date).toBe(want.first);
    expect(bars.at(-1)?.date).toBe(dayLabel(now));
    expect(new Set(bars.map((b) => b.date)).size).toBe(bars.length);
    if (want.heights) {
      bars.forEach((b, i) => expect(b.heightPx, b.date).toBeCloseTo(want.heights![i], 5));
    } else if (data.days.length === 0) {
      for (const b of bars) expect(b.heightPx).toBeCloseTo(0.04 * 130, 5);
    }
  });

  it('highlights only the last bar, and only for today', () => {
    const data = stats(day('2026-06-15', 60));
    expect(chartBars('today', data, NOW).map((b) => b.highlight)).toEqual([false, false, true]);
    expect(chartBars('week', data, NOW).some((b) => b.highlight)).toBe(false);
  });

  it.each([
    [0, 10, 10.4],
    [10, 10, 130],
    [5, 10, 70.2],
    [0, 0, 5.2],
  ])('a bar of %s minutes with top %s is %s px', (minutes, top, px) => {
    expect(barHeightPx(minutes, top)).toBeCloseTo(px, 5);
  });
});

describe('period totals', () => {
  const data = stats(
    day('2025-01-01', 1000, { words: 1 }),
    day('2026-05-01', 300, { words: 10, measured_seconds: 30, measured_words: 60 }),
    day('2026-06-08', 200, { words: 100 }),
    day('2026-06-14', 100, { words: 1000, typed_seconds: 150, spoke_seconds: 50 }),
    day('2026-06-15', 50, { words: 10000 }),
  );

  it.each<[PeriodId, number, number]>([
    ['today', 50, 10000],
    ['week', 150, 11000],
    ['month', 350, 11100],
    ['year', 650, 11110],
    ['all', 1650, 11111],
  ])('%s adds up %s saved seconds and %s words', (period, saved, words) => {
    const t = periodTotals(period, data, NOW);
    expect(t.saved_seconds).toBe(saved);
    expect(t.words).toBe(words);
  });

  it('an empty history is all zeros', () => {
    expect(periodTotals('all', EMPTY, NOW)).toEqual(ZERO_TOTALS);
  });

  it('the day before the spring change counts in the week once', () => {
    const late = new Date(2026, 2, 29, 23, 59);
    expect(periodTotals('week', stats(day('2026-03-29', 120), day('2026-03-23', 7)), late).saved_seconds).toBe(127);
    expect(periodTotals('week', stats(day('2026-03-22', 5)), late).saved_seconds).toBe(0);
    expect(periodTotals('today', stats(day('2026-03-29', 120)), late).saved_seconds).toBe(120);
  });
});

describe('figures', () => {
  it.each([
    [5400, '1 h 30 min'],
    [59, '1 min'],
    [29, '0 min'],
    [0, '0 min'],
    [3629, '1 h 00 min'],
  ])('%s saved seconds read %j', (seconds, text) => {
    expect(formatSavedTime(seconds, i18n.getFixedT('en'))).toBe(text);
  });

  it.each([
    [14400, 'en', '0.5'],
    [14400, 'ru', '0,5'],
    [0, 'en', '0.0'],
    [28800 * 3 + 1, 'en', '3.0'],
  ])('%s seconds are %s working days in %s', (seconds, lang, text) => {
    expect(formatNumber(workingDays(seconds), lang, 1)).toBe(text);
  });

  it.each([
    ['en', 12345, '12,345'],
    ['ru', 12345, '12\u00a0345'],
  ])('numbers in %s group as %s', (lang, value, text) => {
    expect(formatNumber(value, lang)).toBe(text);
  });

  it.each([
    ['12,5', 12.5],
    ['12.5', 12.5],
    [' 40 ', 40],
    ['0', null],
    ['0,0', null],
    ['-3', null],
    ['-0,5', null],
    ['abc', null],
    ['12abc', null],
    ['', null],
    ['  ', null],
    ['1,2,3', null],
    ['Infinity', null],
  ])('the rate %j reads %s', (text, rate) => {
    expect(parseRate(text)).toBe(rate);
  });

  it.each([
    [0, 5400, null],
    [1000, 5400, 1500],
    [12.5, 3599, 12],
  ])('rate %s over %s s is worth %s', (rate, seconds, value) => {
    expect(moneyValue(rate, seconds)).toBe(value);
  });

  it('speed needs a measured dictation', () => {
    expect(speedWpm({ ...ZERO_TOTALS, words: 500 })).toBeNull();
    expect(speedWpm({ ...ZERO_TOTALS, measured_seconds: 300, measured_words: 600 })).toBe(120);
  });

  it.each([
    ['en', 'Mar 21'],
    ['ru', '21 мар.'],
  ])('a date label in %s reads %s', (lang, text) => {
    expect(dateLabel('2026-03-21', lang)).toBe(text);
  });
});
