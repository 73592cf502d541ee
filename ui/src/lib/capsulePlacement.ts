// Sizes and placement of the capsule window, as pure functions.
//
// The capsule's window is its pill plus a 12 px margin on every side (room for
// the shadow). Sizes and positions handed to the window are logical pixels;
// the shell reports the window's outer position and the monitor in physical
// pixels with the monitor's scale factor, so every conversion happens here.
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
  // width of a one-line view's row, the height of the error's wrapped text.
  // A pill never shrinks below the table's size; it only grows where a text
  // (a long hotkey, a longer translation) would not fit.
  fit?: Partial<Size>;
}

// The pill's size (logical pixels), by the first rule that applies.
export function capsuleContentSize({ view, menuOpen, idleHover, fit }: ContentInput): Size {
  const wide = (width: number) => ({ width: Math.max(width, Math.ceil(fit?.width ?? 0)), height: PILL_HEIGHT });
  if (menuOpen) return { width: 220, height: 220 };
  if (view === 'error') return { width: 200, height: Math.max(PILL_HEIGHT, Math.ceil(fit?.height ?? 0)) };
  if (view === 'idle' && idleHover) return wide(168);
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

// Where a window that changes from `previous` to `next` size goes so that
// its left edge and its vertical centre stay where they are. `outer` is the
// window's outer position in physical pixels.
export function keptPosition(outer: Point, scale: number | null | undefined, previous: Size, next: Size): Point {
  const s = validScale(scale);
  const left = outer.x / s;
  const centre = outer.y / s + previous.height / 2;
  return { x: Math.round(left), y: Math.round(centre - next.height / 2) };
}

// --- The placement run -------------------------------------------------------

// What the placement remembers between runs.
export interface PlacementMemory {
  previousView: CapsuleView;
  placed: boolean;
  lastSize: Size | null;
  autoHideWasOn: boolean;
}

export const INITIAL_PLACEMENT: PlacementMemory = {
  previousView: 'idle',
  placed: false,
  lastSize: null,
  autoHideWasOn: false,
};

export interface PlacementInput {
  view: CapsuleView;
  menuOpen: boolean;
  autoHide: boolean;
  size: Size; // the window size for this run
}

export type PlacementStep =
  | { kind: 'show' }
  | { kind: 'hide' }
  // First placement: size, then the position from the monitor, then shown
  // unless `show` is false.
  | { kind: 'first'; size: Size; show: boolean }
  // Later: position kept from the outer position and `previous`, then size.
  | { kind: 'keep'; previous: Size; size: Size };

export interface PlacementPlan {
  steps: PlacementStep[];
  memory: PlacementMemory;
  // The menu may draw once these steps are done.
  menuReady: boolean;
}

// One run of the placement. The error view counts as "not idle": with
// auto-hide on, a capsule that shows an error stays visible until the error
// is gone and the view is idle again.
export function planPlacement(memory: PlacementMemory, input: PlacementInput): PlacementPlan {
  const steps: PlacementStep[] = [];
  const wasIdle = memory.previousView === 'idle';
  const isIdle = input.view === 'idle';
  const returnedToIdle = !wasIdle && isIdle;
  const leftIdle = wasIdle && !isIdle;
  let next: PlacementMemory = { ...memory, previousView: input.view };

  if (input.autoHide && !input.menuOpen) {
    // Before the first placement the window is shown by that placement.
    if (leftIdle && memory.placed) steps.push({ kind: 'show' });
    if (returnedToIdle && memory.placed) {
      steps.push({ kind: 'hide' });
      next = { ...next, autoHideWasOn: true };
      return { steps, memory: next, menuReady: false };
    }
  }
  if (memory.autoHideWasOn && !input.autoHide && isIdle) steps.push({ kind: 'show' });
  next = { ...next, autoHideWasOn: input.autoHide };

  if (!memory.placed) {
    steps.push({ kind: 'first', size: input.size, show: !input.autoHide || !isIdle });
    next = { ...next, placed: true, lastSize: input.size };
  } else {
    steps.push({ kind: 'keep', previous: memory.lastSize ?? input.size, size: input.size });
    next = { ...next, lastSize: input.size };
  }
  return { steps, memory: next, menuReady: input.menuOpen };
}
