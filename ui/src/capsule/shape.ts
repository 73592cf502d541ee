// Tells the program which part of the capsule's window shows while the
// screen draws no transparency (without a compositor the window's
// transparent pixels would be black): the idle pill at rest, the capsule's
// state all day long. While the pointer is on it, a dictation runs or the
// menu shows, the whole window shows: X moves the pointer in and out of a
// window whose shape changes under it, and the web view then missed the
// pointer's leaving (the pill kept its hover size after a dictation).
import { useEffect, useLayoutEffect, useRef } from 'react';

import { currentWindow } from '../bridge';
import { sameShape, visibleShape, type RoundedBox } from '../lib/capsulePlacement';

// `pill`: the pill's element; `atRest`: the pill is idle, the pointer is
// not on it and no menu shows. Reported after every render, when the window
// is resized, and on every frame while the pill's size changes.
export function useVisibleShape(pill: React.RefObject<HTMLElement | null>, active: boolean, atRest: boolean): void {
  const sent = useRef<RoundedBox | null | undefined>(undefined);
  const report = useRef<() => void>(() => {});
  report.current = () => {
    if (!active) return;
    const el = pill.current;
    if (!el) return;
    const shape = atRest ? visibleShape(el.getBoundingClientRect()) : null;
    if (sent.current !== undefined && (sent.current === shape || (sent.current && shape && sameShape(sent.current, shape))))
      return;
    sent.current = shape;
    currentWindow.setVisibleShape(shape).catch(() => {});
  };
  useLayoutEffect(() => report.current());
  useEffect(() => {
    const el = pill.current;
    let frame = 0;
    const follow = () => {
      report.current();
      frame = requestAnimationFrame(follow);
    };
    const start = (e: Event) => {
      if (e.target !== el || frame) return;
      frame = requestAnimationFrame(follow);
    };
    const stop = (e: Event) => {
      if (e.target !== el) return;
      cancelAnimationFrame(frame);
      frame = 0;
      report.current();
    };
    const update = () => report.current();
    el?.addEventListener('transitionrun', start);
    el?.addEventListener('transitionend', stop);
    el?.addEventListener('transitioncancel', stop);
    window.addEventListener('resize', update);
    return () => {
      cancelAnimationFrame(frame);
      el?.removeEventListener('transitionrun', start);
      el?.removeEventListener('transitionend', stop);
      el?.removeEventListener('transitioncancel', stop);
      window.removeEventListener('resize', update);
    };
  }, [pill]);
}
