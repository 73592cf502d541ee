// The open lists of the page's drop-down and of the model field are drawn in
// a layer of their own over the whole window (fixed, in a portal on the
// body), so that neither the pane that scrolls them nor the save bar below
// it covers them. Where such a list goes, and when it closes because its
// field moved away from under it.
import { useEffect, type RefObject } from 'react';

// Under the field, or above it when there is more room there; as high as
// the room allows (the list scrolls beyond). Window pixels.
export interface Placement {
  left: number;
  width: number;
  top?: number;
  bottom?: number;
  maxHeight: number;
}

export interface FieldBox {
  left: number;
  top: number;
  bottom: number;
  width: number;
}

const GAP = 4;
const MARGIN = 8;

// `wanted`: the height the whole list takes.
export function placeList(field: FieldBox, wanted: number, windowHeight: number): Placement {
  const below = windowHeight - field.bottom - GAP - MARGIN;
  const above = field.top - GAP - MARGIN;
  const base = { left: field.left, width: field.width };
  if (below >= wanted || below >= above) return { ...base, top: field.bottom + GAP, maxHeight: below };
  return { ...base, bottom: windowHeight - field.top + GAP, maxHeight: above };
}

// While `open`, a scroll that moves the field or a window resize calls
// `close`, as the desktop's own lists do. `openedAt` is where the field was
// when the list opened: a scroll event can arrive just after, from the
// scroll that brought the field into view before the click, or from the
// list's own scrolling; neither moved the field.
export function useCloseWhenFieldMoves(
  open: boolean,
  field: RefObject<HTMLElement | null>,
  openedAt: RefObject<{ left: number; top: number }>,
  close: () => void,
): void {
  useEffect(() => {
    if (!open) return;
    const onScroll = () => {
      const box = field.current?.getBoundingClientRect();
      if (!box || box.left !== openedAt.current.left || box.top !== openedAt.current.top) close();
    };
    window.addEventListener('scroll', onScroll, true);
    window.addEventListener('resize', close);
    return () => {
      window.removeEventListener('scroll', onScroll, true);
      window.removeEventListener('resize', close);
    };
  }, [open, field, openedAt, close]);
}
