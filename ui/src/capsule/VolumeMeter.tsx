// Seven bars that follow the microphone's level on every animation frame
// while a recording shows. The bars are written straight to the DOM, so a
// frame costs no render; with reduced motion they stand still.
import { useReducedMotion } from 'motion/react';
import { useEffect, useRef } from 'react';

import { useZodStore } from '../store/zodStore';
import { METER_BARS, METER_STILL, meterBar } from './meter';

export function VolumeMeter() {
  const bars = useRef<Array<HTMLSpanElement | null>>([]);
  const reduced = useReducedMotion() ?? false;

  useEffect(() => {
    if (reduced) return;
    let frame = 0;
    const draw = (t: number) => {
      const level = useZodStore.getState().audioVolume;
      bars.current.forEach((bar, i) => {
        if (!bar) return;
        const { height, opacity } = meterBar(level, t, i);
        bar.style.height = `${height}px`;
        bar.style.opacity = String(opacity);
      });
      frame = requestAnimationFrame(draw);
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
          style={{ height: `${METER_STILL.height}px`, opacity: METER_STILL.opacity }}
        />
      ))}
    </span>
  );
}
