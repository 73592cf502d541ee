import { describe, expect, it, vi } from 'vitest';

import { frameCoalescer, meterBar, meterFrame, sameFrame, type FrameClock } from './meter';

describe('meterFrame', () => {
  it.each([
    // level, t, scale → bar 0
    [0.5, 0, 1, { height: 10, opacity: 0.5 }],
    [1, 0, 1, { height: 16, opacity: 1 }],
    [3, 0, 1, { height: 16, opacity: 1 }],
    [Number.NaN, 0, 1, { height: 3, opacity: 0.5 }],
    [0.62, 0, 1, { height: 11, opacity: 0.6 }],
    [0.62, 0, 2, { height: 11, opacity: 0.6 }],
    [0.64, 0, 2, { height: 11.5, opacity: 0.65 }],
    [0.64, 0, 0, { height: 11, opacity: 0.65 }],
  ])('level %s at %s ms, %s device pixels per pixel: bar 0 is %j', (level, t, scale, bar) => {
    const frame = meterFrame(level, t, scale);
    expect(frame).toHaveLength(7);
    expect(frame[0]).toEqual(bar);
  });

  it('rounds each bar to the nearest whole device pixel and twentieth of opacity', () => {
    for (const scale of [1, 1.5, 2]) {
      for (let t = 0; t < 2000; t += 37) {
        meterFrame(0.3, t, scale).forEach((bar, i) => {
          const exact = meterBar(0.3, t, i);
          expect(Math.abs(bar.height - exact.height)).toBeLessThanOrEqual(0.5 / scale + 1e-9);
          expect(Math.abs(bar.height * scale - Math.round(bar.height * scale))).toBeLessThan(1e-9);
          expect(Math.abs(bar.opacity - exact.opacity)).toBeLessThanOrEqual(0.025 + 1e-9);
        });
      }
    }
  });

  it('compares frames by what they show', () => {
    const a = meterFrame(0.4, 100, 1);
    expect(sameFrame(null, a)).toBe(false);
    expect(sameFrame(a, meterFrame(0.4, 100, 1))).toBe(true);
    expect(sameFrame(a, meterFrame(0.9, 100, 1))).toBe(false);
  });
});

describe('frameCoalescer', () => {
  function fakeClock() {
    const frames = new Map<number, (t: number) => void>();
    let id = 0;
    let hidden = false;
    const clock: FrameClock = {
      request: (draw) => {
        frames.set(++id, draw);
        return id;
      },
      cancel: (n) => frames.delete(n),
      hidden: () => hidden,
    };
    return {
      clock,
      pending: () => frames.size,
      setHidden: (h: boolean) => (hidden = h),
      runFrame: (t: number) => {
        const due = [...frames.values()];
        frames.clear();
        due.forEach((draw) => draw(t));
      },
    };
  }

  it('draws once per frame however many wake-ups came, and again after the next wake-up', () => {
    const c = fakeClock();
    const draw = vi.fn();
    const meter = frameCoalescer(draw, c.clock);
    meter.wake();
    meter.wake();
    meter.wake();
    expect(c.pending()).toBe(1);
    c.runFrame(16);
    expect(draw.mock.calls).toEqual([[16]]);
    c.runFrame(32);
    expect(draw).toHaveBeenCalledTimes(1);
    meter.wake();
    c.runFrame(48);
    expect(draw.mock.calls).toEqual([[16], [48]]);
  });

  it('asks for no frame while the window is hidden', () => {
    const c = fakeClock();
    const draw = vi.fn();
    const meter = frameCoalescer(draw, c.clock);
    c.setHidden(true);
    meter.wake();
    expect(c.pending()).toBe(0);
    c.setHidden(false);
    meter.wake();
    c.runFrame(16);
    expect(draw).toHaveBeenCalledTimes(1);
  });

  it('after stop, cancels the pending frame and ignores wake-ups', () => {
    const c = fakeClock();
    const draw = vi.fn();
    const meter = frameCoalescer(draw, c.clock);
    meter.wake();
    meter.stop();
    expect(c.pending()).toBe(0);
    meter.wake();
    c.runFrame(16);
    expect(draw).not.toHaveBeenCalled();
  });
});
