// The volume meter's bars: seven bars that follow the input level with a
// small travelling wave, so that a steady level still looks alive.
export const METER_BARS = 7;
export const METER_STILL = { height: 9.5, opacity: 0.7 };
// The bars' box in CSS pixels: 2 px bars with 3 px gaps, 16 px tall.
export const METER_BAR_WIDTH = 2;
export const METER_GAP = 3;
export const METER_WIDTH = METER_BARS * METER_BAR_WIDTH + (METER_BARS - 1) * METER_GAP;
export const METER_HEIGHT = 16;

export interface MeterBar {
  height: number;
  opacity: number;
}

// Bar `index` (0 to 6) at `level` (0 to 1) and time `t` in milliseconds.
export function meterBar(level: number, t: number, index: number): MeterBar {
  const v = Number.isFinite(level) ? level : 0;
  const g = Math.min(1, Math.max(0, v + 0.15 * Math.sin(t / 200 + 0.9 * index)));
  return { height: 3 + 13 * g, opacity: Math.max(0.5, g) };
}

// The seven bars as drawn on a surface of `scale` device pixels per CSS
// pixel: heights in whole device pixels, opacities in twentieths, so that
// two frames that would look the same compare equal and need no drawing.
export function meterFrame(level: number, t: number, scale: number): MeterBar[] {
  const s = scale > 0 && Number.isFinite(scale) ? scale : 1;
  return Array.from({ length: METER_BARS }, (_, i) => {
    const bar = meterBar(level, t, i);
    return { height: Math.round(bar.height * s) / s, opacity: Math.round(bar.opacity * 20) / 20 };
  });
}

export function sameFrame(a: readonly MeterBar[] | null, b: readonly MeterBar[]): boolean {
  return a !== null && a.length === b.length && a.every((bar, i) => bar.height === b[i].height && bar.opacity === b[i].opacity);
}

export interface FrameClock {
  request(draw: (t: number) => void): number;
  cancel(id: number): void;
  hidden(): boolean;
}

// Turns any number of wake-ups into at most one drawing per animation frame,
// and none while the window is hidden. `stop` cancels a frame still pending;
// wake-ups after it are ignored.
export function frameCoalescer(
  draw: (t: number) => void,
  clock: FrameClock,
): { wake: () => void; stop: () => void } {
  let pending: number | null = null;
  let stopped = false;
  return {
    wake() {
      if (stopped || pending !== null || clock.hidden()) return;
      pending = clock.request((t) => {
        pending = null;
        if (!stopped) draw(t);
      });
    },
    stop() {
      stopped = true;
      if (pending !== null) clock.cancel(pending);
      pending = null;
    },
  };
}
