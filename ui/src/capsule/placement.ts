// Runs the capsule's window placement (lib/capsulePlacement) against the
// window: one run per change of what decides the window's size and
// visibility, the runs strictly one after another. The window's place is
// never read back: the anchor moves only by the drags the program reports
// ("window:dragged", once the window manager has let go of the window), and
// while a drag goes on the runs neither move nor grow the window. Every
// window operation's failure is ignored.
import { useCallback, useEffect, useRef } from 'react';

import { currentWindow, listenUntilStopped } from '../bridge';
import {
  anchorOf,
  draggedAnchor,
  firstPosition,
  hoverRoom,
  INITIAL_PLACEMENT,
  placeOnMonitor,
  planPlacement,
  positionAt,
  type Anchor,
  type MonitorInfo,
  type PlacementInput,
  type PlacementMemory,
  type PlacementStep,
  type Point,
  type Size,
} from '../lib/capsulePlacement';
import { useZodStore } from '../store/zodStore';

const ignore = <T,>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

// `anchor`: where the window is kept (null until the first placement knows
// its monitor); `monitor`: the one it is on, read at the first placement
// and after each drag; `whole`: the last run's view must show whole on it;
// `size`: the size the window was last given; `dragging`: the window
// manager is moving the window.
interface Place {
  anchor: Anchor | null;
  monitor: MonitorInfo | null;
  whole: boolean;
  size: Size | null;
  dragging: boolean;
}

function placed(place: Place, size: Size): Point | null {
  if (!place.anchor) return null;
  return place.whole ? placeOnMonitor(place.anchor, size, place.monitor) : positionAt(place.anchor, size);
}

async function resize(place: Place, size: Size): Promise<void> {
  place.size = size;
  await ignore(currentWindow.setSize(size.width, size.height));
}

async function runStep(step: PlacementStep, place: Place): Promise<void> {
  switch (step.kind) {
    case 'hide':
      await ignore(currentWindow.hide());
      return;
    case 'first': {
      await resize(place, step.size);
      const monitor = await ignore(currentWindow.currentMonitor());
      place.monitor = monitor;
      if (monitor) {
        const at = firstPosition(monitor, step.size);
        place.anchor = anchorOf(at, step.size);
        await ignore(currentWindow.setPosition(at.x, at.y));
      }
      if (step.show) await ignore(currentWindow.show());
      return;
    }
    case 'keep': {
      place.whole = step.whole;
      if (place.dragging) {
        // While the window manager moves the window, a move of ours would
        // fight the user's hand, and a window that grows past the monitor's
        // edge is pushed back or held there: the window only shrinks, and
        // the drop places it (see `drop`).
        const now = place.size;
        if (!now || (step.size.width <= now.width && step.size.height <= now.height)) await resize(place, step.size);
        return;
      }
      const at = placed(place, step.size);
      if (at) await ignore(currentWindow.setPosition(at.x, at.y));
      await resize(place, step.size);
      if (step.show) await ignore(currentWindow.show());
      return;
    }
  }
}

// The drag is over and moved the window by `moved` (null: not known): the
// anchor goes as far, and a shown window is placed for its size from there
// (a dictation's view dropped at an edge comes whole onto the monitor).
async function drop(moved: Point | null, place: Place, memory: PlacementMemory): Promise<void> {
  place.dragging = false;
  if (moved && place.anchor) {
    place.anchor = draggedAnchor(place.anchor, moved);
    place.monitor = (await ignore(currentWindow.currentMonitor())) ?? place.monitor;
  }
  const size = memory.lastSize;
  if (!memory.shown || !size) return;
  const at = placed(place, size);
  if (at) await ignore(currentWindow.setPosition(at.x, at.y));
  await resize(place, size);
}

function isMove(value: unknown): value is Point {
  const p = value as Partial<Point> | null;
  return typeof p?.x === 'number' && Number.isFinite(p.x) && typeof p.y === 'number' && Number.isFinite(p.y);
}

// `waiting`: what decides the window is not known yet (the settings are
// loading, a text is being measured); the run happens once it is.
// `onHoverRoom` hears the widest the hovered idle pill may be where the
// window is kept (see hoverRoom), once placed and after every drag. Returns
// what the pill calls to have the window manager drag the window.
export function useCapsulePlacement(
  input: PlacementInput,
  waiting: boolean,
  onHoverRoom: (room: number | null) => void,
): () => void {
  const memory = useRef(INITIAL_PLACEMENT);
  const place = useRef<Place>({ anchor: null, monitor: null, whole: false, size: null, dragging: false });
  const queue = useRef<Promise<void>>(Promise.resolve());
  const roomHeard = useRef(onHoverRoom);
  roomHeard.current = onHoverRoom;
  const { view, menuOpen, autoHide } = input;
  const { width, height } = input.size;
  useEffect(() => {
    if (waiting) return;
    const plan = planPlacement(memory.current, { view, menuOpen, autoHide, size: { width, height } });
    memory.current = plan.memory;
    queue.current = queue.current.then(async () => {
      for (const step of plan.steps) await runStep(step, place.current);
      if (plan.steps.some((s) => s.kind === 'first')) roomHeard.current(hoverRoom(place.current.anchor, place.current.monitor));
      // The menu draws only once the window has grown to hold it.
      if (plan.menuReady && useZodStore.getState().contextMenuOpen) useZodStore.getState().setContextMenuReady(true);
    });
  }, [view, menuOpen, autoHide, width, height, waiting]);

  const dropped = useCallback((moved: Point | null) => {
    queue.current = queue.current.then(async () => {
      await drop(moved, place.current, memory.current);
      if (moved) roomHeard.current(hoverRoom(place.current.anchor, place.current.monitor));
    });
  }, []);
  useEffect(() => listenUntilStopped('window:dragged', (moved) => dropped(isMove(moved) ? moved : null)), [dropped]);

  const startDrag = useCallback(() => {
    place.current.dragging = true;
    currentWindow.startDragging().catch(() => dropped(null));
  }, [dropped]);
  return startDrag;
}
