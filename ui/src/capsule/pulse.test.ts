import { describe, expect, it } from 'vitest';

import { pulseStep } from './pulse';

describe('pulseStep', () => {
  it.each([
    [0, 1, 1],
    [1, 0.9, 0.85],
    [2, 0.8, 0.7],
    [3, 0.7, 0.55],
    [4, 0.8, 0.7],
    [5, 0.9, 0.85],
    [6, 1, 1],
    [-1, 0.9, 0.85],
  ])('step %s: scale %s, opacity %s', (k, scale, opacity) => {
    expect(pulseStep(k)).toEqual({ scale, opacity });
  });
});
