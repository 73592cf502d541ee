import { afterAll, describe, expect, it } from 'vitest';

import { addDays, dayLabel, lastDayLabels, parseDayLabel, yesterdayLabel } from './localDate';

// Berlin changes to summer time on 2026-03-29 (that day has 23 hours) and
// back on 2026-10-25 (25 hours). Set before the tables below are built.
const savedTz = process.env.TZ;
process.env.TZ = 'Europe/Berlin';
afterAll(() => {
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

describe('local calendar days', () => {
  it.each([
    ['just after midnight following the spring change', new Date(2026, 2, 30, 0, 30), '2026-03-29'],
    ['just after midnight following the autumn change', new Date(2026, 9, 26, 0, 30), '2026-10-25'],
    ['late on the autumn change day', new Date(2026, 9, 25, 23, 30), '2026-10-24'],
    ['on New Year', new Date(2027, 0, 1, 0, 0), '2026-12-31'],
    ['on March 1 of a leap year', new Date(2028, 2, 1, 12), '2028-02-29'],
  ])('yesterday %s is the previous calendar date', (_name, now, yesterday) => {
    expect(yesterdayLabel(now)).toBe(yesterday);
  });

  it('the last days across a change have no gap and no repeat', () => {
    expect(lastDayLabels(3, new Date(2026, 2, 30, 0, 30))).toEqual(['2026-03-28', '2026-03-29', '2026-03-30']);
    expect(lastDayLabels(3, new Date(2026, 9, 26, 23, 59))).toEqual(['2026-10-24', '2026-10-25', '2026-10-26']);
  });

  it.each([
    ['2026-03-29', new Date(2026, 2, 29)],
    ['2026-02-30', null],
    ['2026-3-29', null],
    ['2026-03-29T10:00:00', null],
    ['', null],
  ])('parses %j as a local date', (label, date) => {
    expect(parseDayLabel(label)).toEqual(date);
  });

  it('addDays lands on local midnight', () => {
    const d = addDays(new Date(2026, 2, 28, 18, 45), 1);
    expect([dayLabel(d), d.getHours(), d.getMinutes()]).toEqual(['2026-03-29', 0, 0]);
  });
});
