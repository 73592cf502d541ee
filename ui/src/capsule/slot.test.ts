import { describe, expect, it } from 'vitest';

import { METER_HEIGHT, METER_WIDTH } from './meter';
import { pageSlot, sameSlot } from './slot';

describe('pageSlot', () => {
  const box = { left: 40.5, top: 10, width: METER_WIDTH, height: METER_HEIGHT };
  it.each([
    [0.85, false, 0.85],
    [1.4, false, 1],
    [-0.2, true, 0],
    [Number.NaN, false, 1],
  ])('opacity %s, still %s: it shows at opacity %s in the box', (opacity, still, shown) => {
    expect(pageSlot(box, opacity, still)).toEqual({ x: 40.5, y: 10, width: 32, height: 16, opacity: shown, still });
  });

  it('compares slots by every field, and null only with null', () => {
    const a = pageSlot(box, 1, false);
    expect(sameSlot(a, pageSlot(box, 1, false))).toBe(true);
    expect(sameSlot(null, null)).toBe(true);
    expect(sameSlot(a, null)).toBe(false);
    expect(sameSlot(null, a)).toBe(false);
    for (const other of [
      { ...a, x: 41 },
      { ...a, y: 9 },
      { ...a, width: 30 },
      { ...a, height: 15 },
      { ...a, opacity: 0.9 },
      { ...a, still: true },
    ]) {
      expect(sameSlot(a, other)).toBe(false);
    }
  });
});
