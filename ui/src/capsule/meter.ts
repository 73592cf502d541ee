// The volume meter's slot. The program draws the seven bars itself, over the
// page, in the slot this page keeps empty for them: a screen update of the
// web view costs several milliseconds of CPU, and the bars change 20 times a
// second while a recording runs. The page says where the slot is and how the
// bars show there; the levels never come to the page.
import type { LevelMeterSlot } from '../bridge';

export const METER_BARS = 7;
// The bars' box in CSS pixels: 2 px bars with 3 px gaps, 16 px tall.
export const METER_BAR_WIDTH = 2;
export const METER_GAP = 3;
export const METER_WIDTH = METER_BARS * METER_BAR_WIDTH + (METER_BARS - 1) * METER_GAP;
export const METER_HEIGHT = 16;

// Where the slot is, in the page's CSS pixels from the window's top-left
// corner, with the opacity of the pill and whether the bars stand still
// (reduced motion).
export type MeterSlot = LevelMeterSlot;

export function meterSlot(
  box: { left: number; top: number; width: number; height: number },
  opacity: number,
  still: boolean,
): MeterSlot {
  const o = Number.isFinite(opacity) ? Math.min(1, Math.max(0, opacity)) : 1;
  return { x: box.left, y: box.top, width: box.width, height: box.height, opacity: o, still };
}

export function sameSlot(a: MeterSlot | null, b: MeterSlot | null): boolean {
  if (a === null || b === null) return a === b;
  return (
    a.x === b.x &&
    a.y === b.y &&
    a.width === b.width &&
    a.height === b.height &&
    a.opacity === b.opacity &&
    a.still === b.still
  );
}
