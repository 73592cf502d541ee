// The slot of the level meter in the recording view. The program draws the
// bars over it (see meter.ts); this component keeps the slot free and tells
// the program where it is whenever that can have changed: when it shows, when
// the window is resized (the pill is centred in it), when the pill's size
// transition ends, and when the opacity or reduced motion changes. Leaving the
// recording view hides the bars.
import { createContext, useContext, useEffect, useRef } from 'react';

import { currentWindow } from '../bridge';
import { usePrefersReducedMotion } from '../lib/reducedMotion';
import { meterSlot, METER_HEIGHT, METER_WIDTH, sameSlot, type MeterSlot } from './meter';

// Whether a meter here is the one on screen, and the opacity of its pill. A
// copy drawn only to measure a view leaves the program's meter alone.
export const MeterPlacement = createContext<{ live: boolean; opacity: number }>({ live: false, opacity: 1 });

export function VolumeMeter() {
  const slot = useRef<HTMLSpanElement>(null);
  const { live, opacity } = useContext(MeterPlacement);
  const still = usePrefersReducedMotion();
  const look = useRef({ opacity, still });
  look.current = { opacity, still };
  const report = useRef<() => void>(() => {});

  useEffect(() => {
    const el = slot.current;
    if (!live || !el) return;
    let last: MeterSlot | null = null;
    const send = (next: MeterSlot | null) => {
      if (sameSlot(last, next)) return;
      last = next;
      currentWindow.setLevelMeter(next).catch((err) => console.error('level meter failed', err));
    };
    report.current = () => send(meterSlot(el.getBoundingClientRect(), look.current.opacity, look.current.still));
    report.current();
    const update = () => report.current();
    window.addEventListener('resize', update);
    document.addEventListener('transitionend', update);
    return () => {
      window.removeEventListener('resize', update);
      document.removeEventListener('transitionend', update);
      report.current = () => {};
      send(null);
    };
  }, [live]);

  useEffect(() => report.current(), [opacity, still]);

  return (
    <span
      ref={slot}
      className="shrink-0"
      style={{ width: METER_WIDTH, height: METER_HEIGHT }}
      aria-hidden="true"
      data-testid="volume-meter"
    />
  );
}
