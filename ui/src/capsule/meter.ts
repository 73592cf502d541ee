// The volume meter's bars: seven bars that follow the input level with a
// small travelling wave, so that a steady level still looks alive.
export const METER_BARS = 7;
export const METER_STILL = { height: 9.5, opacity: 0.7 };

// Bar `index` (0 to 6) at `level` (0 to 1) and time `t` in milliseconds.
export function meterBar(level: number, t: number, index: number): { height: number; opacity: number } {
  const v = Number.isFinite(level) ? level : 0;
  const g = Math.min(1, Math.max(0, v + 0.15 * Math.sin(t / 200 + 0.9 * index)));
  return { height: 3 + 13 * g, opacity: Math.max(0.5, g) };
}
