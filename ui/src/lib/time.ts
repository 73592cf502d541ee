// Durations as the page writes them.
import type { TFunction } from 'i18next';

import type { TimeStats } from '../store/types';

// Whole minutes m = round(s / 60); with h = floor(m / 60) > 0
// "home.time.hoursMinutes" (minutes two digits), else "home.time.minutes".
export function formatSavedTime(seconds: number, t: TFunction): string {
  const m = Math.round((Number.isFinite(seconds) ? seconds : 0) / 60);
  const h = Math.floor(m / 60);
  if (h > 0) return t('home.time.hoursMinutes', { h, m: String(m % 60).padStart(2, '0') });
  return t('home.time.minutes', { m });
}

export function totalSavedSeconds(stats: TimeStats): number {
  return stats.days.reduce((sum, d) => sum + (Number(d.saved_seconds) || 0), 0);
}
