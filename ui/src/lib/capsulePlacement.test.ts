import { describe, expect, it } from 'vitest';

import {
  anchorOf,
  capsuleContentSize,
  currentAnchor,
  errorFit,
  firstPosition,
  INITIAL_PLACEMENT,
  planPlacement,
  positionAt,
  windowSizeFor,
  type Anchor,
  type CapsuleView,
  type ContentInput,
  type ErrorLayout,
  type MonitorInfo,
  type PlacementInput,
  type PlacementMemory,
  type PlacementStep,
  type Size,
} from './capsulePlacement';

const monitor = (x: number, y: number, width: number, height: number, scaleFactor: number) => ({
  position: { x, y },
  size: { width, height },
  scaleFactor,
});
const FULL_HD = monitor(0, 0, 1920, 1080, 1);
const DOUBLE_HD = monitor(0, 0, 3840, 2160, 2);
const size = (width: number, height: number): Size => ({ width, height });
const layout = (height: number, cut: boolean): ErrorLayout => ({ height, cut });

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
    ['a two-line error, wider', { view: 'error', menuOpen: false, idleHover: false, fit: { width: 280, height: 44 } }, [280, 44]],
  ])('%s', (_name, input, [width, height]) => {
    expect(capsuleContentSize(input)).toEqual({ width, height });
  });

  // An error's text keeps to two lines: the narrowest width where it fits
  // them, else the widest, with the text cut.
  it.each<[string, ErrorLayout[], Partial<Size>]>([
    ['one line', [layout(36, false), layout(36, false), layout(36, false), layout(36, false)], { width: 200, height: 36 }],
    ['two lines', [layout(44, false), layout(44, false), layout(30, false), layout(30, false)], { width: 200, height: 44 }],
    ['too long for 200 and 240', [layout(44, true), layout(44, true), layout(44, false), layout(30, false)], { width: 280, height: 44 }],
    ['too long for any', [layout(44, true), layout(44, true), layout(44, true), layout(44, true)], { width: 320, height: 44 }],
    ['nothing measured', [], {}],
  ])('an error pill: %s', (_name, layouts, fit) => {
    expect(errorFit(layouts)).toEqual(fit);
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
  const at = (outer: { x: number; y: number }, scale: number | null, previous: Size, next: Size) =>
    positionAt(currentAnchor(null, previous, outer, scale === null ? null : monitor(0, 0, 1920 * scale, 1080 * scale, scale))!, next);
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
  ])('%s', (_name, outer, scale, [pw, ph], [nw, nh], want) => {
    expect(at(outer, scale, { width: pw, height: ph }, { width: nw, height: nh })).toEqual(want);
  });
});

describe('where a shown window is kept from', () => {
  const idle = size(60, 60);
  const menu = size(244, 244);
  const placedIdle = anchorOf({ x: 930, y: 940 }, idle); // centre 970
  it.each<[string, Anchor | null, Size, { x: number; y: number } | null, MonitorInfo | null, Anchor | null]>([
    ['where it was put', placedIdle, idle, { x: 930, y: 940 }, FULL_HD, placedIdle],
    ['where it was put, at scale 2', placedIdle, idle, { x: 1860, y: 1880 }, DOUBLE_HD, placedIdle],
    // The menu's window near the bottom: 930,848 + 244 sticks out 12 px;
    // the window manager pushed it up to 836. The anchor stays, so the
    // window returns to 940 when the menu closes.
    ['pushed back onto the monitor', placedIdle, menu, { x: 930, y: 836 }, FULL_HD, placedIdle],
    ['dragged', placedIdle, idle, { x: 400, y: 300 }, FULL_HD, { left: 400, centre: 330 }],
    ['dragged, at scale 2', placedIdle, idle, { x: 800, y: 600 }, DOUBLE_HD, { left: 400, centre: 330 }],
    ['dragged, no monitor known', placedIdle, idle, { x: 400, y: 300 }, null, { left: 400, centre: 330 }],
    ['nothing remembered', null, idle, { x: 400, y: 300 }, FULL_HD, { left: 400, centre: 330 }],
    ['no place read', placedIdle, idle, null, FULL_HD, placedIdle],
    ['nothing at all', null, idle, null, null, null],
  ])('%s', (_name, anchor, previous, outer, monitor, want) => {
    expect(currentAnchor(anchor, previous, outer, monitor)).toEqual(want);
  });

  it('a menu opened and closed brings the window back where it was', () => {
    const open = positionAt(placedIdle, menu);
    expect(open).toEqual({ x: 930, y: 848 });
    const anchor = currentAnchor(placedIdle, menu, { x: 930, y: 836 }, FULL_HD)!;
    expect(positionAt(anchor, idle)).toEqual({ x: 930, y: 940 });
  });

  it('odd sizes do not walk the window away', () => {
    let anchor: Anchor = anchorOf({ x: 930, y: 940 }, idle);
    for (let i = 0; i < 5; i++) {
      for (const next of [size(224, 81), idle, size(224, 83), idle]) {
        anchor = currentAnchor(anchor, next, positionAt(anchor, next), FULL_HD)!;
      }
    }
    expect(positionAt(anchor, idle)).toEqual({ x: 930, y: 940 });
  });
});

describe('the placement run', () => {
  const run = (memory: PlacementMemory, input: Partial<PlacementInput> & { view: CapsuleView }) =>
    planPlacement(memory, { menuOpen: false, autoHide: false, size: size(60, 60), ...input });
  const placed = (over: Partial<PlacementMemory> = {}): PlacementMemory => ({
    placed: true,
    lastSize: size(60, 60),
    shown: true,
    ...over,
  });
  const hidden = placed({ shown: false });
  const kinds = (steps: PlacementStep[]) => steps.map((s) => (s.kind === 'keep' && s.show ? 'keep+show' : s.kind));

  it('places first from the monitor and shows the window', () => {
    const plan = run(INITIAL_PLACEMENT, { view: 'idle' });
    expect(plan.steps).toEqual([{ kind: 'first', size: size(60, 60), show: true }]);
    expect(plan.memory).toEqual({ placed: true, lastSize: size(60, 60), shown: true });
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
    expect(plan.steps).toEqual([{ kind: 'keep', previous: size(60, 60), size: size(224, 60), show: false }]);
    expect(plan.memory.lastSize).toEqual(size(224, 60));
  });

  // Each case starts from a memory and the runs before it (the views that
  // led to it), then runs once more and checks that run's steps.
  type Run = Partial<PlacementInput> & { view: CapsuleView };
  const after = (memory: PlacementMemory, runs: Run[]) => runs.reduce((m, input) => run(m, input).memory, memory);
  const recording: Run = { view: 'recording', autoHide: true, size: size(224, 60) };
  const menu: Run = { view: 'idle', autoHide: true, menuOpen: true, size: size(244, 244) };
  it.each<[string, PlacementMemory, Run[], Run, string[], boolean]>([
    ['auto-hide: leaving idle places and shows', hidden, [], { view: 'preparing', autoHide: true }, ['keep+show'], true],
    ['auto-hide: back to idle hides without a resize', placed(), [recording], { view: 'idle', autoHide: true }, ['hide'], false],
    ['auto-hide: an error keeps the window shown', placed(), [recording], { view: 'error', autoHide: true }, ['keep'], true],
    ['auto-hide: an error while idle and hidden shows it', hidden, [], { view: 'error', autoHide: true }, ['keep+show'], true],
    ['auto-hide: hidden stays hidden', hidden, [], { view: 'idle', autoHide: true }, [], false],
    ['auto-hide turned on while idle hides at once', placed(), [{ view: 'idle' }], { view: 'idle', autoHide: true }, ['hide'], false],
    ['auto-hide turned on while recording: nothing to hide', placed(), [{ ...recording, autoHide: false }], recording, ['keep'], true],
    ['auto-hide turned off while idle shows at once', placed(), [{ view: 'idle', autoHide: true }], { view: 'idle' }, ['keep+show'], true],
    // The menu opened during a dictation that then ended.
    ['auto-hide: the menu open keeps the window while idle', placed(), [{ ...menu, view: 'recording' }], menu, ['keep'], true],
    ['auto-hide: the menu closed while idle hides', placed(), [menu], { view: 'idle', autoHide: true }, ['hide'], false],
    ['no auto-hide: back to idle only resizes', placed(), [{ ...recording, autoHide: false }], { view: 'idle' }, ['keep'], true],
  ])('%s', (_name, memory, before, input, steps, shown) => {
    const plan = run(after(memory, before), input);
    expect(kinds(plan.steps)).toEqual(steps);
    expect(plan.memory.shown).toBe(shown);
  });

  it('the menu may draw once its window has grown', () => {
    expect(run(placed(), { view: 'idle', menuOpen: true, size: size(244, 244) }).menuReady).toBe(true);
    expect(run(placed(), { view: 'idle', size: size(60, 60) }).menuReady).toBe(false);
  });

  it('a hidden window keeps the size it had, and is placed for the next one before it shows', () => {
    const hiding = run(placed({ lastSize: size(144, 60) }), { view: 'idle', autoHide: true });
    expect(hiding.memory.lastSize).toEqual(size(144, 60));
    const next = run(hiding.memory, { view: 'preparing', autoHide: true, size: size(224, 60) });
    expect(next.steps).toEqual([{ kind: 'keep', previous: size(144, 60), size: size(224, 60), show: true }]);
  });
});
