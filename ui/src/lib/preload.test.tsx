import { act, render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { lazyPage } from './lazyPage';
import { preloadAfterFirstScreen, type PreloadClock } from './preload';

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

// A clock whose frames and idle periods run only when the test says so.
function manualClock() {
  let queue: Array<() => void> = [];
  let hidden = false;
  const visible = new Set<() => void>();
  const clock: PreloadClock = {
    afterFrame: (fn) => queue.push(fn),
    idle: (fn) => queue.push(fn),
    hidden: () => hidden,
    onVisible: (fn) => {
      visible.add(fn);
      return () => visible.delete(fn);
    },
  };
  return {
    clock,
    // Runs what is due, and what that makes due, until nothing is.
    async settle() {
      for (let round = 0; round < 50; round++) {
        await Promise.resolve();
        await Promise.resolve();
        const due = queue;
        queue = [];
        if (due.length === 0) continue;
        due.forEach((fn) => fn());
      }
    },
    setHidden(h: boolean) {
      hidden = h;
      [...visible].forEach((fn) => fn());
    },
  };
}

describe('preloadAfterFirstScreen', () => {
  it('loads each page once, one after another, only after the first frame', async () => {
    const c = manualClock();
    const held = [deferred(), deferred(), deferred()];
    const loads = held.map((d) => vi.fn(() => d.promise));
    preloadAfterFirstScreen(loads, c.clock);
    expect(loads.map((l) => l.mock.calls.length)).toEqual([0, 0, 0]);
    await c.settle();
    expect(loads.map((l) => l.mock.calls.length)).toEqual([1, 0, 0]);
    held[0].resolve();
    await c.settle();
    expect(loads.map((l) => l.mock.calls.length)).toEqual([1, 1, 0]);
    held[1].resolve();
    held[2].resolve();
    await c.settle();
    await c.settle();
    expect(loads.map((l) => l.mock.calls.length)).toEqual([1, 1, 1]);
  });

  it('goes on after a page that fails to load', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const c = manualClock();
    const second = vi.fn(() => Promise.resolve());
    preloadAfterFirstScreen([() => Promise.reject(new Error('gone')), second], c.clock);
    await c.settle();
    expect(second).toHaveBeenCalledTimes(1);
    expect(console.error).toHaveBeenCalledTimes(1);
  });

  it('loads nothing while the window is hidden, and goes on once it shows', async () => {
    const c = manualClock();
    c.setHidden(true);
    const loads = [vi.fn(() => Promise.resolve()), vi.fn(() => Promise.resolve())];
    preloadAfterFirstScreen(loads, c.clock);
    await c.settle();
    expect(loads[0]).not.toHaveBeenCalled();
    c.setHidden(false);
    await c.settle();
    expect(loads.map((l) => l.mock.calls.length)).toEqual([1, 1]);
  });

  it('starts nothing more once stopped', async () => {
    const c = manualClock();
    const first = deferred();
    const loads = [vi.fn(() => first.promise), vi.fn(() => Promise.resolve())];
    const stop = preloadAfterFirstScreen(loads, c.clock);
    await c.settle();
    stop();
    first.resolve();
    await c.settle();
    expect(loads[1]).not.toHaveBeenCalled();
  });
});

describe('lazyPage', () => {
  const pageModule = (text: string) => ({ default: () => <p>{text}</p> });

  it('loads once for any number of callers, and again after a failed load', async () => {
    const loader = vi.fn().mockRejectedValueOnce(new Error('chunk')).mockResolvedValue(pageModule('home'));
    const page = lazyPage(loader);
    await expect(page.load()).rejects.toThrow('chunk');
    expect(page.loaded()).toBeUndefined();
    const [a, b] = await Promise.all([page.load(), page.load()]);
    expect(a).toBe(b);
    expect(page.loaded()).toBe(a);
    expect(loader).toHaveBeenCalledTimes(2);
  });

  it('draws a page loaded ahead in the same render, with no fallback', async () => {
    const page = lazyPage(() => Promise.resolve(pageModule('loaded ahead')));
    await page.load();
    render(
      <Suspense fallback={<p>waiting</p>}>
        <page.Page />
      </Suspense>,
    );
    expect(screen.getByText('loaded ahead')).toBeTruthy();
    expect(screen.queryByText('waiting')).toBeNull();
  });

  it('suspends a page whose code is not in yet, and draws it when it is', async () => {
    const held = deferred();
    const page = lazyPage(() => held.promise.then(() => pageModule('arrived')));
    await act(async () => {
      render(
        <Suspense fallback={<p>waiting</p>}>
          <page.Page />
        </Suspense>,
      );
    });
    expect(screen.getByText('waiting')).toBeTruthy();
    await act(async () => held.resolve());
    expect(screen.getByText('arrived')).toBeTruthy();
  });
});
