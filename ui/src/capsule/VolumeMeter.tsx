// Seven bars that follow the microphone's level while a recording shows,
// 20 times a second (as often as the level arrives). The bars are written
// straight to the DOM, so a frame costs no render; with reduced motion they
// stand still.
import { useReducedMotion } from 'motion/react';
import { useEffect, useRef } from 'react';

import { useZodStore } from '../store/zodStore';
import { METER_BARS, METER_STILL, meterBar } from './meter';

// The bars' full height; each frame scales them to their level.
const METER_HEIGHT = 16;
// The web view draws in software: a repaint of the pill costs a few
// milliseconds, so the bars move at the rate the level arrives, not at the
// display's.
const METER_FRAME_MS = 50;

export function VolumeMeter() {
  const bars = useRef<Array<HTMLSpanElement | null>>([]);
  const reduced = useReducedMotion() ?? false;

  useEffect(() => {
    if (reduced) return;
    let frame = 0;
    // What each bar shows; a frame writes only bars that move by half a
    // pixel or more, so a steady level costs few repaints.
    const shown = bars.current.map(() => ({ height: METER_STILL.height, opacity: METER_STILL.opacity }));
    let drawnAt = -Infinity;
    const draw = (t: number) => {
      frame = requestAnimationFrame(draw);
      // The level arrives every 50 ms; drawing more often only repaints.
      if (t - drawnAt < METER_FRAME_MS) return;
      drawnAt = t;
      const level = useZodStore.getState().audioVolume;
      bars.current.forEach((bar, i) => {
        if (!bar) return;
        const next = meterBar(level, t, i);
        const last = shown[i];
        if (Math.abs(next.height - last.height) < 0.5 && Math.abs(next.opacity - last.opacity) < 0.04) return;
        shown[i] = next;
        // A transform and an opacity: the frame needs no layout.
        bar.style.transform = `scaleY(${(next.height / METER_HEIGHT).toFixed(3)})`;
        bar.style.opacity = next.opacity.toFixed(2);
      });
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [reduced]);

  return (
    <span className="flex h-4 shrink-0 items-center gap-[3px]" aria-hidden="true" data-testid="volume-meter">
      {Array.from({ length: METER_BARS }, (_, i) => (
        <span
          key={i}
          ref={(el) => {
            bars.current[i] = el;
          }}
          className="qd-bar w-[2px] rounded-full bg-white/80"
          style={{
            height: `${METER_HEIGHT}px`,
            transform: `scaleY(${METER_STILL.height / METER_HEIGHT})`,
            opacity: METER_STILL.opacity,
          }}
        />
      ))}
    </span>
  );
}
