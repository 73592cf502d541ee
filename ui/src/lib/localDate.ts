// Calendar days in local time, written "YYYY-MM-DD" as the program writes
// them. Days are counted on the calendar (the date of Y-M-(D-1)), never as
// 86 400 000 ms steps, which miss or repeat a day around a daylight-saving
// change.

function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

// "YYYY-MM-DD" of the local date of `date`.
export function dayLabel(date: Date): string {
  return `${date.getFullYear()}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

// Local midnight of a "YYYY-MM-DD" label, or null when it is no such date.
export function parseDayLabel(label: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(label);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]) - 1, Number(m[3])];
  const date = new Date(y, mo, d);
  if (date.getFullYear() !== y || date.getMonth() !== mo || date.getDate() !== d) return null;
  return date;
}

// Local midnight `days` calendar days after (or before) the date of `date`.
export function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

export function todayLabel(now: Date = new Date()): string {
  return dayLabel(now);
}

export function yesterdayLabel(now: Date = new Date()): string {
  return dayLabel(addDays(now, -1));
}

// The labels of the last `n` days, oldest first, ending with today.
export function lastDayLabels(n: number, now: Date = new Date()): string[] {
  const labels: string[] = [];
  for (let i = n - 1; i >= 0; i--) labels.push(dayLabel(addDays(now, -i)));
  return labels;
}
