// Boxes the page keeps empty for what the program draws over the capsule
// (the level meter, the idle mark): where a box is and how the drawing shows
// there. The program draws them itself because a screen update of the web
// view costs several milliseconds of CPU, and these move many times a second.
import type { PageSlot } from '../bridge';

export type { PageSlot };

// The slot of `box` (CSS pixels from the window's top-left corner) in a pill
// of `opacity`; `still` with reduced motion.
export function pageSlot(
  box: { left: number; top: number; width: number; height: number },
  opacity: number,
  still: boolean,
): PageSlot {
  const o = Number.isFinite(opacity) ? Math.min(1, Math.max(0, opacity)) : 1;
  return { x: box.left, y: box.top, width: box.width, height: box.height, opacity: o, still };
}

export function sameSlot(a: PageSlot | null, b: PageSlot | null): boolean {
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
