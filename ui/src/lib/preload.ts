// Loading the code of the pages not yet visited, ahead of their first
// visit: once the window has drawn its first screen, one page at a time,
// each when the page is idle, and only while the window is visible (a
// window that starts hidden loads them when it is first shown).

export interface PreloadClock {
  // Runs `fn` once the next frame is on screen; frames stop while hidden.
  afterFrame(fn: () => void): void;
  // Runs `fn` when the page is idle.
  idle(fn: () => void): void;
  hidden(): boolean;
  // Runs `fn` on the next change of visibility; returns its removal.
  onVisible(fn: () => void): () => void;
}

export const browserClock: PreloadClock = {
  // The frame after next: the web view may hand a frame's pixels over in a
  // task after its rendering, and loading code must not delay that.
  afterFrame: (fn) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(fn, 0))),
  idle: (fn) => {
    if (typeof window.requestIdleCallback === 'function') window.requestIdleCallback(() => fn(), { timeout: 1000 });
    else setTimeout(fn, 50);
  },
  hidden: () => document.hidden,
  onVisible: (fn) => {
    document.addEventListener('visibilitychange', fn);
    return () => document.removeEventListener('visibilitychange', fn);
  },
};

// Calls each of `loads` once, in order, each after the one before has
// settled (a failure is only logged: the visit loads that page again).
// The returned function stops what has not started yet.
export function preloadAfterFirstScreen(loads: ReadonlyArray<() => Promise<unknown>>, clock = browserClock): () => void {
  let stopped = false;
  let removeVisible: (() => void) | null = null;
  let next = 0;
  const step = () => {
    if (stopped || next >= loads.length) return;
    if (clock.hidden()) {
      waitForVisible();
      return;
    }
    const load = loads[next++];
    load().then(
      () => clock.idle(step),
      (e: unknown) => {
        console.error('preloading a page failed', e);
        clock.idle(step);
      },
    );
  };
  const waitForVisible = () => {
    if (removeVisible) return;
    removeVisible = clock.onVisible(() => {
      if (clock.hidden()) return;
      removeVisible?.();
      removeVisible = null;
      clock.afterFrame(() => clock.idle(step));
    });
  };
  clock.afterFrame(() => clock.idle(step));
  return () => {
    stopped = true;
    removeVisible?.();
    removeVisible = null;
  };
}
