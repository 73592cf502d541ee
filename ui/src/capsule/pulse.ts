// The recording dot's pulse: down to 70 % size and 55 % opacity and back
// once a second, in six steps. It is stepped by a timer rather than a CSS
// animation: the web view draws in software, and while a CSS animation runs
// it renders and hands over a frame at the display's rate (60 a second here),
// also between the steps where nothing changes. The timer asks for six.
export const PULSE_STEPS = 6;
export const PULSE_PERIOD_MS = 1000;

// The dot at step `k` (0 to 5): the keyframes 1 → (0.7, 0.55) → 1 sampled at
// the start of each sixth of the period.
export function pulseStep(k: number): { scale: number; opacity: number } {
  const step = ((Math.trunc(k) % PULSE_STEPS) + PULSE_STEPS) % PULSE_STEPS;
  const t = step / PULSE_STEPS;
  const f = t <= 0.5 ? t / 0.5 : (1 - t) / 0.5;
  const round = (v: number) => Math.round(v * 1000) / 1000;
  return { scale: round(1 - 0.3 * f), opacity: round(1 - 0.45 * f) };
}
