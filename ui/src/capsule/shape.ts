// Tells the program which part of the capsule's window shows while the
// screen draws no transparency (without a compositor the window's
// transparent pixels would be black): the pill as it is drawn, or the menu
// while it shows. The program applies it only then, and sends
// "window:pointer-out" when the pointer leaves to, or is left in, the part
// of the window cut away.
import { useEffect, useLayoutEffect, useRef } from 'react';

import { currentWindow } from '../bridge';
import { sameShape, visibleShape, type RoundedBox } from '../lib/capsulePlacement';
import { useZodStore } from '../store/zodStore';

// `pill`: the pill's element. Reported after every render, when the window
// is resized, when the menu draws, and on every frame while the pill's size
// changes.
export function useVisibleShape(pill: React.RefObject<HTMLElement | null>, active: boolean): void {
  // The menu draws once its window has grown (contextMenuReady), which may
  // be after the page heard of the resize: the render this subscription
  // brings reports the menu then.
  useZodStore((s) => s.contextMenuReady);
  const sent = useRef<RoundedBox | null>(null);
  const report = useRef<() => void>(() => {});
  report.current = () => {
    if (!active) return;
    const menu = document.querySelector<HTMLElement>('[role="menu"]');
    const el = menu ?? pill.current;
    if (!el) return;
    const shape = visibleShape(el.getBoundingClientRect(), menu ? 'menu' : 'pill');
    if (sent.current && sameShape(sent.current, shape)) return;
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
