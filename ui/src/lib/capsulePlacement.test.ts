import { describe, expect, it } from 'vitest';

import {
  capsuleContentSize,
  firstPosition,
  INITIAL_PLACEMENT,
  keptPosition,
  planPlacement,
  windowSizeFor,
  type CapsuleView,
  type ContentInput,
  type PlacementInput,
  type PlacementMemory,
  type PlacementStep,
} from './capsulePlacement';

const monitor = (x: number, y: number, width: number, height: number, scaleFactor: number) => ({
  position: { x, y },
  size: { width, height },
  scaleFactor,
});

describe('capsule sizes', () => {
  it.each<[string, ContentInput, [number, number]]>([
    ['menu open, whatever shows', { view: 'recording', menuOpen: true, idleHover: false }, [220, 220]],
    ['menu open over an error', { view: 'error', menuOpen: true, idleHover: false }, [220, 220]],
    ['error', { view: 'error', menuOpen: false, idleHover: false }, [200, 36]],
    ['idle hovered', { view: 'idle', menuOpen: false, idleHover: true }, [168, 36]],
    ['idle', { view: 'idle', menuOpen: false, idleHover: false }, [36, 36]],
    ['preparing', { view: 'preparing', menuOpen: false, idleHover: false }, [200, 36]],
    ['recording', { view: 'recording', menuOpen: false, idleHover: false }, [200, 36]],
    ['transcribing', { view: 'transcribing', menuOpen: false, idleHover: false }, [220, 36]],
    ['polishing', { view: 'polishing', menuOpen: false, idleHover: false }, [220, 36]],
    ['outputting', { view: 'outputting', menuOpen: false, idleHover: false }, [120, 36]],
    ['an unknown state', { view: 'paused' as CapsuleView, menuOpen: false, idleHover: false }, [36, 36]],
    ['hover outside idle is no hover', { view: 'recording', menuOpen: false, idleHover: true }, [200, 36]],
    // Texts that do not fit grow the pill; texts that fit never shrink it.
    ['a three-line error', { view: 'error', menuOpen: false, idleHover: false, fit: { height: 57.5 } }, [200, 58]],
    ['a one-line error', { view: 'error', menuOpen: false, idleHover: false, fit: { height: 30 } }, [200, 36]],
    ['a long hotkey', { view: 'idle', menuOpen: false, idleHover: true, fit: { width: 201.2 } }, [202, 36]],
    ['a short hotkey', { view: 'idle', menuOpen: false, idleHover: true, fit: { width: 120 } }, [168, 36]],
    ['a long part text', { view: 'transcribing', menuOpen: false, idleHover: false, fit: { width: 231 } }, [231, 36]],
    ['the menu ignores the fit', { view: 'error', menuOpen: true, idleHover: false, fit: { height: 300 } }, [220, 220]],
  ])('%s', (_name, input, [width, height]) => {
    expect(capsuleContentSize(input)).toEqual({ width, height });
  });

  it('the window is the content and 12 px on every side', () => {
    expect(windowSizeFor({ width: 36, height: 36 })).toEqual({ width: 60, height: 60 });
    expect(windowSizeFor({ width: 220, height: 220 })).toEqual({ width: 244, height: 244 });
  });
});

describe('first placement', () => {
  const idle = { width: 60, height: 60 };
  it.each([
    ['1920×1080 at scale 1', monitor(0, 0, 1920, 1080, 1), idle, { x: 930, y: 940 }],
    ['a second monitor right of the first', monitor(1920, 0, 1920, 1080, 1), idle, { x: 2850, y: 940 }],
    ['a second monitor below and left', monitor(-1280, 1080, 1280, 1024, 1), idle, { x: -670, y: 1964 }],
    ['scale 1.5: logical 1920×1080', monitor(0, 0, 2880, 1620, 1.5), idle, { x: 930, y: 940 }],
    ['scale 1.5 on a second monitor', monitor(2880, 0, 2880, 1620, 1.5), idle, { x: 2850, y: 940 }],
    ['scale 2', monitor(0, 0, 3840, 2160, 2), idle, { x: 930, y: 940 }],
    ['an odd width rounds', monitor(0, 0, 1366, 768, 1), { width: 61, height: 60 }, { x: 653, y: 628 }],
    ['an unknown scale counts as 1', monitor(0, 0, 1920, 1080, 0), idle, { x: 930, y: 940 }],
  ])('%s', (_name, m, size, at) => {
    expect(firstPosition(m, size)).toEqual(at);
  });
});

describe('later placements keep the left edge and the vertical centre', () => {
  it.each([
    // idle (60×60) hovered (192×60): same place
    ['hover at scale 1', { x: 930, y: 940 }, 1, [60, 60], [192, 60], { x: 930, y: 940 }],
    ['hover at scale 1.5', { x: 1395, y: 1410 }, 1.5, [60, 60], [192, 60], { x: 930, y: 940 }],
    ['hover on a second monitor', { x: 2850, y: 940 }, 1, [60, 60], [192, 60], { x: 2850, y: 940 }],
    // the menu (244×244) grows around the centre, 92 px up
    ['menu opens', { x: 930, y: 940 }, 1, [60, 60], [244, 244], { x: 930, y: 848 }],
    ['menu closes', { x: 930, y: 848 }, 1, [244, 244], [60, 60], { x: 930, y: 940 }],
    ['menu opens at scale 1.5', { x: 1395, y: 1410 }, 1.5, [60, 60], [244, 244], { x: 930, y: 848 }],
    ['menu opens at scale 2', { x: 1860, y: 1880 }, 2, [60, 60], [244, 244], { x: 930, y: 848 }],
    ['an odd height rounds', { x: 10, y: 100 }, 1, [60, 60], [224, 81], { x: 10, y: 90 }],
    ['no scale known', { x: 930, y: 940 }, null, [60, 60], [224, 60], { x: 930, y: 940 }],
  ])('%s', (_name, outer, scale, [pw, ph], [nw, nh], at) => {
    expect(keptPosition(outer, scale, { width: pw, height: ph }, { width: nw, height: nh })).toEqual(at);
  });
});

describe('the placement run', () => {
  const size = (w: number, h: number) => ({ width: w, height: h });
  const run = (memory: PlacementMemory, input: Partial<PlacementInput> & { view: CapsuleView }) =>
    planPlacement(memory, { menuOpen: false, autoHide: false, size: size(60, 60), ...input });
  const placed = (over: Partial<PlacementMemory> = {}): PlacementMemory => ({
    previousView: 'idle',
    placed: true,
    lastSize: size(60, 60),
    autoHideWasOn: false,
    ...over,
  });
  const kinds = (steps: PlacementStep[]) => steps.map((s) => s.kind);

  it('places first from the monitor and shows the window', () => {
    const plan = run(INITIAL_PLACEMENT, { view: 'idle' });
    expect(plan.steps).toEqual([{ kind: 'first', size: size(60, 60), show: true }]);
    expect(plan.memory).toMatchObject({ placed: true, lastSize: size(60, 60) });
  });

  it('with auto-hide on, the first placement leaves an idle window hidden', () => {
    expect(run(INITIAL_PLACEMENT, { view: 'idle', autoHide: true }).steps).toEqual([
      { kind: 'first', size: size(60, 60), show: false },
    ]);
    // Placed while a dictation runs: shown by the placement, not before it.
    expect(run(INITIAL_PLACEMENT, { view: 'recording', autoHide: true, size: size(224, 60) }).steps).toEqual([
      { kind: 'first', size: size(224, 60), show: true },
    ]);
  });

  it('later runs keep the place from the previous size', () => {
    const plan = run(placed(), { view: 'recording', size: size(224, 60) });
    expect(plan.steps).toEqual([{ kind: 'keep', previous: size(60, 60), size: size(224, 60) }]);
    expect(plan.memory.lastSize).toEqual(size(224, 60));
  });

  it.each<[string, PlacementMemory, Partial<PlacementInput> & { view: CapsuleView }, string[]]>([
    ['auto-hide: leaving idle shows', placed(), { view: 'preparing', autoHide: true }, ['show', 'keep']],
    [
      'auto-hide: back to idle hides without a resize',
      placed({ previousView: 'outputting' }),
      { view: 'idle', autoHide: true },
      ['hide'],
    ],
    [
      'auto-hide: an error keeps the window shown',
      placed({ previousView: 'recording' }),
      { view: 'error', autoHide: true },
      ['keep'],
    ],
    [
      'auto-hide: the error gone and idle, it hides',
      placed({ previousView: 'error' }),
      { view: 'idle', autoHide: true },
      ['hide'],
    ],
    [
      'auto-hide: an error while idle and hidden shows it',
      placed({ autoHideWasOn: true }),
      { view: 'error', autoHide: true },
      ['show', 'keep'],
    ],
    [
      'auto-hide turned off while idle shows at once',
      placed({ autoHideWasOn: true }),
      { view: 'idle', autoHide: false },
      ['show', 'keep'],
    ],
    [
      'auto-hide turned off while recording: nothing to show',
      placed({ previousView: 'recording', autoHideWasOn: true }),
      { view: 'recording', autoHide: false },
      ['keep'],
    ],
    [
      'auto-hide: the menu open keeps the window while idle',
      placed({ previousView: 'recording' }),
      { view: 'idle', autoHide: true, menuOpen: true },
      ['keep'],
    ],
    ['no auto-hide: back to idle only resizes', placed({ previousView: 'outputting' }), { view: 'idle' }, ['keep']],
  ])('%s', (_name, memory, input, steps) => {
    const plan = run(memory, input);
    expect(kinds(plan.steps)).toEqual(steps);
    expect(plan.memory.autoHideWasOn).toBe(input.autoHide === true);
    expect(plan.memory.previousView).toBe(input.view);
  });

  it('the menu may draw once its window has grown', () => {
    expect(run(placed(), { view: 'idle', menuOpen: true, size: size(244, 244) }).menuReady).toBe(true);
    expect(run(placed(), { view: 'idle', size: size(60, 60) }).menuReady).toBe(false);
  });

  it('a hidden run does not forget the size the window still has', () => {
    const hidden = run(placed({ previousView: 'outputting', lastSize: size(144, 60) }), { view: 'idle', autoHide: true });
    expect(hidden.memory.lastSize).toEqual(size(144, 60));
    const next = run(hidden.memory, { view: 'preparing', autoHide: true, size: size(224, 60) });
    expect(next.steps).toEqual([{ kind: 'show' }, { kind: 'keep', previous: size(144, 60), size: size(224, 60) }]);
  });
});
