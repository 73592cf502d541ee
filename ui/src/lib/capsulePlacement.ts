// Sizes and placement of the capsule window, as pure functions.
//
// The capsule's window is its pill plus a 12 px margin on every side (room for
// the shadow). Sizes and positions handed to the window, and how far a drag
// moved it, are logical pixels; the shell reports the monitor in physical
// pixels with the monitor's scale factor, so every conversion happens here.
import type { RoundedBox } from '../bridge';
import type { PipelineState } from '../store/types';

// What the pill shows: the pipeline's state, or an error while one is shown.
export type CapsuleView = PipelineState | 'error';

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

// The monitor as the shell reports it: physical pixels and the scale factor
// (physical pixels per logical pixel).
export interface MonitorInfo {
  position: Point;
  size: Size;
  scaleFactor: number;
}

export const WINDOW_MARGIN = 12;
export const PILL_HEIGHT = 36;
// The first placement puts the window this far above the monitor's bottom.
export const BOTTOM_GAP = 80;

export interface ContentInput {
  view: CapsuleView;
  menuOpen: boolean;
  // The pointer is over the pill while it is idle.
  idleHover: boolean;
  // The natural size of the view's content where its text decides it: the
  // width of a one-line view's row, the width and height of the error's
  // wrapped text (see errorFit).
  // A pill never shrinks below the table's size; it only grows where a text
  // (a long hotkey, a longer translation) would not fit.
  fit?: Partial<Size>;
  // The widest the hovered idle pill may be (see hoverRoom): near the
  // monitor's right edge it grows less, down to the idle pill's size.
  hoverRoom?: number | null;
}

// The widths (logical pixels) an error pill may take, narrowest first. Its
// text keeps to two lines: the pill takes the first width at which the
// text fits them, else the widest, where the text is cut with an ellipsis.
export const ERROR_WIDTHS = [200, 240, 280, 320];

// The error view as laid out at one of ERROR_WIDTHS.
export interface ErrorLayout {
  height: number;
  cut: boolean;
}

// The fit of an error pill from its layouts at each of ERROR_WIDTHS.
export function errorFit(layouts: ErrorLayout[]): Partial<Size> {
  if (layouts.length === 0) return {};
  const fits = layouts.findIndex((l) => !l.cut);
  const i = Math.min(fits < 0 ? layouts.length - 1 : fits, ERROR_WIDTHS.length - 1);
  return { width: ERROR_WIDTHS[i], height: layouts[i].height };
}

// The pill's size (logical pixels), by the first rule that applies.
export function capsuleContentSize({ view, menuOpen, idleHover, fit, hoverRoom }: ContentInput): Size {
  const wide = (width: number) => ({ width: Math.max(width, Math.ceil(fit?.width ?? 0)), height: PILL_HEIGHT });
  if (menuOpen) return { width: 220, height: 220 };
  if (view === 'error') return { ...wide(ERROR_WIDTHS[0]), height: Math.max(PILL_HEIGHT, Math.ceil(fit?.height ?? 0)) };
  if (view === 'idle' && idleHover) {
    const hovered = wide(168);
    return { ...hovered, width: Math.max(PILL_HEIGHT, Math.min(hovered.width, hoverRoom ?? Infinity)) };
  }
  switch (view) {
    case 'preparing':
      return wide(200);
    case 'recording':
      return { width: 200, height: PILL_HEIGHT };
    case 'transcribing':
    case 'polishing':
      return wide(220);
    case 'outputting':
      return { width: 120, height: PILL_HEIGHT };
    default:
      return { width: PILL_HEIGHT, height: PILL_HEIGHT };
  }
}

// A rounded box in the window's logical pixels (CSS pixels).
export type { RoundedBox } from '../bridge';

// The corners of what can show of the capsule's window: the pill's (fully
// round while it is one line high) and the menu's.
const PILL_RADIUS = 18;
const MENU_RADIUS = 12;

// The part of the window that shows without a compositor, from where the
// pill or the menu is drawn (CSS pixels from the window's corner).
export function visibleShape(rect: { x: number; y: number; width: number; height: number }, kind: 'pill' | 'menu'): RoundedBox {
  const radius = Math.min(kind === 'menu' ? MENU_RADIUS : PILL_RADIUS, rect.width / 2, rect.height / 2);
  return { x: rect.x, y: rect.y, width: rect.width, height: rect.height, radius };
}

// Equal to a hundredth of a pixel: a shape once sent is not sent again.
export function sameShape(a: RoundedBox, b: RoundedBox): boolean {
  const near = (p: number, q: number) => Math.abs(p - q) < 0.01;
  return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height) && near(a.radius, b.radius);
}

export function windowSizeFor(content: Size): Size {
  return { width: content.width + 2 * WINDOW_MARGIN, height: content.height + 2 * WINDOW_MARGIN };
}

function validScale(scale: number | null | undefined): number {
  return typeof scale === 'number' && Number.isFinite(scale) && scale > 0 ? scale : 1;
}

// The first place of a window of `size`: centred horizontally on its monitor,
// its bottom BOTTOM_GAP above the monitor's bottom edge. The monitor's origin
// counts, so a second monitor gets the window on itself.
export function firstPosition(monitor: MonitorInfo, size: Size): Point {
  const scale = validScale(monitor.scaleFactor);
  const left = monitor.position.x / scale;
  const top = monitor.position.y / scale;
  const width = monitor.size.width / scale;
  const height = monitor.size.height / scale;
  return {
    x: Math.round(left + width / 2 - size.width / 2),
    y: Math.round(top + height - size.height - BOTTOM_GAP),
  };
}

// --- The placement run -------------------------------------------------------

// Where the placement keeps the window, in logical pixels: its left edge and
// its vertical centre. Every later size is placed from these, not from where
// the window happens to be: a window manager pushes a window that grows past
// the screen's edge (the menu near the bottom) back onto the screen, and the
// window must return to its place when it shrinks again. Only the user moves
// the anchor, by dragging the window (see `draggedAnchor`).
export interface Anchor {
  left: number;
  centre: number;
}

export function anchorOf(at: Point, size: Size): Anchor {
  return { left: at.x, centre: at.y + size.height / 2 };
}

export function positionAt(anchor: Anchor, size: Size): Point {
  return { x: Math.round(anchor.left), y: Math.round(anchor.centre - size.height / 2) };
}

// The anchor after the user dragged the window `moved` logical pixels: the
// pill goes the pointer's way from wherever it showed, so a view that was
// moved onto the monitor (see `placeOnMonitor`) moves its anchor by as much.
export function draggedAnchor(anchor: Anchor, moved: Point): Anchor {
  return { left: anchor.left + moved.x, centre: anchor.centre + moved.y };
}

// Where a window of `size` goes for `anchor` when its view must show whole:
// at the anchor, moved just as far as needed to lie whole on the monitor;
// the anchor stays, so the idle pill comes back to it. The whole window, not
// only what it shows: a window manager pushes a window that grows past the
// monitor's edge back onto it, which would move the view once more. A
// window larger than the monitor keeps its left and top edges on it. No
// monitor known: at the anchor.
export function placeOnMonitor(anchor: Anchor, size: Size, monitor: MonitorInfo | null): Point {
  const at = positionAt(anchor, size);
  if (!monitor) return at;
  const m = logicalArea(monitor);
  return {
    x: Math.max(m.left, Math.min(at.x, m.right - size.width)),
    y: Math.max(m.top, Math.min(at.y, m.bottom - size.height)),
  };
}

// The widest the hovered idle pill may grow at `anchor`: as far as the
// monitor's right edge, so that its window never grows past it (the window
// manager would push it back, and the pill would leave the pointer). Null
// while the anchor or the monitor is not known.
export function hoverRoom(anchor: Anchor | null, monitor: MonitorInfo | null): number | null {
  if (!anchor || !monitor) return null;
  return logicalArea(monitor).right - Math.round(anchor.left) - 2 * WINDOW_MARGIN;
}

// The monitor's edges in logical pixels, whole pixels inside it.
function logicalArea(monitor: MonitorInfo): { left: number; top: number; right: number; bottom: number } {
  const s = validScale(monitor.scaleFactor);
  return {
    left: Math.ceil(monitor.position.x / s),
    top: Math.ceil(monitor.position.y / s),
    right: Math.floor((monitor.position.x + monitor.size.width) / s),
    bottom: Math.floor((monitor.position.y + monitor.size.height) / s),
  };
}

// What the placement remembers between runs.
export interface PlacementMemory {
  placed: boolean;
  // The size the window has (a hidden window keeps the size it had).
  lastSize: Size | null;
  // Whether the placement has the window shown.
  shown: boolean;
}

export const INITIAL_PLACEMENT: PlacementMemory = {
  placed: false,
  lastSize: null,
  shown: false,
};

export interface PlacementInput {
  view: CapsuleView;
  menuOpen: boolean;
  autoHide: boolean;
  size: Size; // the window size for this run
}

export type PlacementStep =
  | { kind: 'hide' }
  // First placement: size, then the position from the monitor, then shown
  // unless `show` is false.
  | { kind: 'first'; size: Size; show: boolean }
  // Later: the window takes `size` around its anchor, moved onto the
  // monitor when `whole` (see `placeOnMonitor`), and is shown afterwards
  // when `show` (a hidden window is placed before it maps: the window
  // manager would otherwise place it anew).
  | { kind: 'keep'; size: Size; show: boolean; whole: boolean };

export interface PlacementPlan {
  steps: PlacementStep[];
  memory: PlacementMemory;
  // The menu may draw once these steps are done.
  menuReady: boolean;
}

// Whether the window is on screen: always, except with auto-hide on while
// the pill is idle and no menu is open. The error view counts as "not idle":
// a capsule that shows an error stays visible until the error is gone.
export function capsuleVisible(input: Pick<PlacementInput, 'view' | 'menuOpen' | 'autoHide'>): boolean {
  return !input.autoHide || input.view !== 'idle' || input.menuOpen;
}

// Whether the window's view must show whole on the monitor: every view but
// the idle pill, which stays exactly where it was put, hovered or not (a
// hovered pill that moved would leave the pointer behind).
export function showsWhole(input: Pick<PlacementInput, 'view' | 'menuOpen'>): boolean {
  return input.view !== 'idle' || input.menuOpen;
}

// One run of the placement.
export function planPlacement(memory: PlacementMemory, input: PlacementInput): PlacementPlan {
  const visible = capsuleVisible(input);
  if (!memory.placed) {
    return {
      steps: [{ kind: 'first', size: input.size, show: visible }],
      memory: { placed: true, lastSize: input.size, shown: visible },
      menuReady: input.menuOpen,
    };
  }
  if (!visible) {
    // Hidden as it is: the next showing places it for the size it needs then.
    return {
      steps: memory.shown ? [{ kind: 'hide' }] : [],
      memory: { ...memory, shown: false },
      menuReady: false,
    };
  }
  return {
    steps: [{ kind: 'keep', size: input.size, show: !memory.shown, whole: showsWhole(input) }],
    memory: { placed: true, lastSize: input.size, shown: true },
    menuReady: input.menuOpen,
  };
}
