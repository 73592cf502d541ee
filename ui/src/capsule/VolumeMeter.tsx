// Seven bars that follow the microphone's level while a recording shows.
//
// The web view draws in software: every change on screen costs a repaint of
// its region plus a hand-over of the pixels to the program, and each changed
// element is painted on its own. So the bars are one small canvas, drawn
// outside React and only when a level arrives ("audio:volume", 20 times a
// second): at most once per animation frame, never while the window is
// hidden, and not at all when the new frame would look like the last one.
// With reduced motion the bars stand still.
import { useEffect, useRef } from 'react';

import { usePrefersReducedMotion } from '../lib/reducedMotion';
import { useZodStore } from '../store/zodStore';
import {
  frameCoalescer,
  meterFrame,
  METER_BAR_WIDTH,
  METER_BARS,
  METER_GAP,
  METER_HEIGHT,
  METER_STILL,
  METER_WIDTH,
  sameFrame,
  type MeterBar,
} from './meter';

const STILL: MeterBar[] = Array.from({ length: METER_BARS }, () => ({ ...METER_STILL }));

function paint(ctx: CanvasRenderingContext2D, bars: readonly MeterBar[]): void {
  ctx.clearRect(0, 0, METER_WIDTH, METER_HEIGHT);
  bars.forEach((bar, i) => {
    // White at 80 %, times the bar's own opacity.
    ctx.fillStyle = `rgb(255 255 255 / ${(80 * bar.opacity).toFixed(1)}%)`;
    ctx.beginPath();
    ctx.roundRect(i * (METER_BAR_WIDTH + METER_GAP), (METER_HEIGHT - bar.height) / 2, METER_BAR_WIDTH, bar.height, 1);
    ctx.fill();
  });
}

export function VolumeMeter() {
  const canvas = useRef<HTMLCanvasElement>(null);
  const reduced = usePrefersReducedMotion();

  useEffect(() => {
    const el = canvas.current;
    const ctx = el?.getContext('2d');
    if (!el || !ctx) return;
    const scale = window.devicePixelRatio || 1;
    el.width = Math.round(METER_WIDTH * scale);
    el.height = Math.round(METER_HEIGHT * scale);
    ctx.scale(scale, scale);
    let shown: MeterBar[] = STILL;
    paint(ctx, shown);
    if (reduced) return;
    const frames = frameCoalescer(
      (t) => {
        const next = meterFrame(useZodStore.getState().audioVolume, t, scale);
        if (sameFrame(shown, next)) return;
        shown = next;
        paint(ctx, next);
      },
      {
        request: (draw) => requestAnimationFrame(draw),
        cancel: (id) => cancelAnimationFrame(id),
        hidden: () => document.hidden,
      },
    );
    // A level arrives as a store change, also when it equals the last one
    // (the wave still moves); any other change costs one comparison.
    const unsubscribe = useZodStore.subscribe(() => frames.wake());
    return () => {
      unsubscribe();
      frames.stop();
    };
  }, [reduced]);

  return (
    <canvas
      ref={canvas}
      className="shrink-0"
      style={{ width: METER_WIDTH, height: METER_HEIGHT }}
      aria-hidden="true"
      data-testid="volume-meter"
    />
  );
}
