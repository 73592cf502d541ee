// An empty slot of the capsule's page that the program draws over (the level
// meter, the idle mark; see slot.ts). The page tells the program where the
// slot is whenever that can have changed: when it shows, when the window is
// resized (the pill is centred in it), when the pill's transitions end, and
// when the pill's opacity or reduced motion changes. When the slot goes, the
// program's drawing is hidden.
import { createContext, useContext, useEffect, useRef, type RefObject } from 'react';

import { usePrefersReducedMotion } from '../lib/reducedMotion';
import { pageSlot, sameSlot, type PageSlot } from './slot';

// Whether a slot here is on screen, and the opacity of its pill. A copy of a
// view drawn only to measure it leaves the program's drawing alone.
export const SlotPlacement = createContext<{ live: boolean; opacity: number }>({ live: false, opacity: 1 });

// Reports the slot of `ref` through `place` (a bridge command), each change
// once; `what` names it in the log when the command fails.
export function useProgramSlot(
  ref: RefObject<HTMLElement | null>,
  place: (slot: PageSlot | null) => Promise<unknown>,
  what: string,
): void {
  const { live, opacity } = useContext(SlotPlacement);
  const still = usePrefersReducedMotion();
  const look = useRef({ opacity, still });
  look.current = { opacity, still };
  const report = useRef<() => void>(() => {});
  const command = useRef({ place, what });
  command.current = { place, what };

  useEffect(() => {
    const el = ref.current;
    if (!live || !el) return;
    let last: PageSlot | null = null;
    const send = (next: PageSlot | null) => {
      if (sameSlot(last, next)) return;
      last = next;
      command.current.place(next).catch((err) => console.error(`${command.current.what} failed`, err));
    };
    report.current = () => send(pageSlot(el.getBoundingClientRect(), look.current.opacity, look.current.still));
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
  }, [live, ref]);

  useEffect(() => report.current(), [opacity, still]);
}

// The empty box of a slot, `width` × `height` CSS pixels, reported through
// `place`.
export function ProgramSlot({
  width,
  height,
  place,
  what,
  testId,
}: {
  width: number;
  height: number;
  place: (slot: PageSlot | null) => Promise<unknown>;
  what: string;
  testId: string;
}) {
  const slot = useRef<HTMLSpanElement>(null);
  useProgramSlot(slot, place, what);
  return <span ref={slot} className="shrink-0" style={{ width, height }} aria-hidden="true" data-testid={testId} />;
}
