// Value labels of the settings sliders.

// Seconds below a minute as "30s", else whole minutes (rounded) followed by
// the short minute unit of the interface language.
export function durationLabel(seconds: number, minutesShort: string): string {
  if (seconds < 60) return `${seconds}s`;
  return `${Math.round(seconds / 60)}${minutesShort}`;
}

// The capsule opacity (0.2 to 1; absent counts as 1) as slider percent.
export function opacityPercent(opacity: number | undefined | null): number {
  const v = typeof opacity === 'number' && Number.isFinite(opacity) ? opacity : 1;
  return Math.round(v * 100);
}
