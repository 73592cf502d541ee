import { describe, expect, it } from 'vitest';

import {
  anchorOf,
  capsuleContentSize,
  draggedAnchor,
  errorFit,
  firstPosition,
  hoverRoom,
  INITIAL_PLACEMENT,
  placeOnMonitor,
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
  const idle = size(60, 60);
  const placedIdle = anchorOf({ x: 930, y: 940 }, idle); // centre 970
  it.each<[string, Anchor, Size, { x: number; y: number }]>([
    ['idle', placedIdle, idle, { x: 930, y: 940 }],
    ['hovered (192×60): the same place', placedIdle, size(192, 60), { x: 930, y: 940 }],
    ['the menu (244×244) grows around the centre, 92 px up', placedIdle, size(244, 244), { x: 930, y: 848 }],
    ['an odd height rounds', anchorOf({ x: 10, y: 100 }, idle), size(224, 81), { x: 10, y: 90 }],
  ])('%s', (_name, anchor, next, want) => {
    expect(positionAt(anchor, next)).toEqual(want);
  });

  it('a drag moves the anchor by as much as the window went', () => {
    const moved = draggedAnchor(placedIdle, { x: 900, y: -30 });
    expect(moved).toEqual({ left: 1830, centre: 940 });
    expect(positionAt(moved, idle)).toEqual({ x: 1830, y: 910 });
  });
});

describe('a view that must show whole comes onto the monitor; its anchor stays', () => {
  const at = (x: number, y: number, width: number, height: number, m: MonitorInfo | null = FULL_HD) =>
    placeOnMonitor(anchorOf({ x, y }, size(60, 60)), size(width, height), m);
  it.each<[string, { x: number; y: number }, { x: number; y: number }]>([
    // The idle pill dropped at the right edge: the recording view (224)
    // ends at the monitor's edge.
    ['recording at the right edge', at(1860, 470, 224, 60), { x: 1696, y: 470 }],
    ['recording with room', at(930, 940, 224, 60), { x: 930, y: 940 }],
    // The menu's window near the bottom: 930,848 + 244 would end 12 px past
    // it.
    ['the menu near the bottom', at(930, 940, 244, 244), { x: 930, y: 836 }],
    ['the menu in the top left corner, the window partly off it', at(-10, -10, 244, 244), { x: 0, y: 0 }],
    ['a three-line error at the bottom right', at(1870, 1030, 224, 82), { x: 1696, y: 998 }],
    ['a second monitor right of the first', at(3800, 500, 224, 60, monitor(1920, 0, 1920, 1080, 1)), { x: 3616, y: 500 }],
    ['scale 2: logical pixels', at(1860, 470, 224, 60, DOUBLE_HD), { x: 1696, y: 470 }],
    ['a window larger than the monitor keeps its left and top edges on it', at(100, 100, 2000, 1200), { x: 0, y: 0 }],
    ['no monitor known: at the anchor', at(1860, 470, 224, 60, null), { x: 1860, y: 470 }],
  ])('%s', (_name, got, want) => {
    expect(got).toEqual(want);
  });

  it('the hovered idle pill grows no further than the monitor\'s right edge', () => {
    const anchor = (x: number) => anchorOf({ x, y: 470 }, size(60, 60));
    expect(hoverRoom(anchor(930), FULL_HD)).toBe(1920 - 930 - 24);
    expect(hoverRoom(anchor(1860), FULL_HD)).toBe(36);
    expect(hoverRoom(anchor(1860), DOUBLE_HD)).toBe(36);
    expect(hoverRoom(null, FULL_HD)).toBeNull();
    expect(hoverRoom(anchor(930), null)).toBeNull();
    const hovered = (room: number | null) =>
      capsuleContentSize({ view: 'idle', menuOpen: false, idleHover: true, fit: { width: 196 }, hoverRoom: room }).width;
    expect([hovered(null), hovered(1000), hovered(100), hovered(36), hovered(-10)]).toEqual([196, 196, 100, 36, 36]);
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
  type Run = Partial<PlacementInput> & { view: CapsuleView };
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

  it('later runs keep the place; every view but the idle pill shows whole', () => {
    const plan = run(placed(), { view: 'recording', size: size(224, 60) });
    expect(plan.steps).toEqual([{ kind: 'keep', size: size(224, 60), show: false, whole: true }]);
    expect(plan.memory.lastSize).toEqual(size(224, 60));
    const whole = (input: Run) => (run(placed(), input).steps[0] as { whole: boolean }).whole;
    expect([whole({ view: 'idle' }), whole({ view: 'idle', size: size(192, 60) }), whole({ view: 'idle', menuOpen: true }), whole({ view: 'error' })]).toEqual([
      false,
      false,
      true,
      true,
    ]);
  });

  // Each case starts from a memory and the runs before it (the views that
  // led to it), then runs once more and checks that run's steps.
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
    expect(next.steps).toEqual([{ kind: 'keep', size: size(224, 60), show: true, whole: true }]);
  });
});
