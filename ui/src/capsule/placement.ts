// Runs the capsule's window placement (lib/capsulePlacement) against the
// window: one run per change of what decides the window's size and
// visibility, the runs strictly one after another so that each reads the
// position the previous one left. The window's place is read only after the
// user dragged it: a place read while an earlier move is still on its way to
// the window manager is no drag. Every window operation's failure is
// ignored.
import { useCallback, useEffect, useRef } from 'react';

import { currentWindow } from '../bridge';
import {
  anchorOf,
  currentAnchor,
  dragStateAfterRead,
  dragStateOnPointer,
  firstPosition,
  INITIAL_PLACEMENT,
  planPlacement,
  positionAt,
  type Anchor,
  type DragState,
  type PlacementInput,
  type PlacementStep,
} from '../lib/capsulePlacement';
import { useZodStore } from '../store/zodStore';

const ignore = <T,>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

// `place.anchor`: where the window is kept (null until the first placement
// knows its monitor); `place.drag`: whether the user may have moved it.
interface Place {
  anchor: Anchor | null;
  drag: DragState;
}

async function runStep(step: PlacementStep, place: Place): Promise<void> {
  switch (step.kind) {
    case 'hide':
      await ignore(currentWindow.hide());
      return;
    case 'first': {
      await ignore(currentWindow.setSize(step.size.width, step.size.height));
      const monitor = await ignore(currentWindow.currentMonitor());
      if (monitor) {
        const at = firstPosition(monitor, step.size);
        place.anchor = anchorOf(at, step.size);
        await ignore(currentWindow.setPosition(at.x, at.y));
      }
      if (step.show) await ignore(currentWindow.show());
      return;
    }
    case 'keep': {
      // A hidden window reports no place worth reading; a shown one is
      // read only when the user dragged it.
      if (!step.show && place.drag !== 'none') {
        const outer = await ignore(currentWindow.outerPosition());
        const monitor = outer ? await ignore(currentWindow.currentMonitor()) : null;
        place.anchor = currentAnchor(place.anchor, step.previous, outer, monitor);
        place.drag = dragStateAfterRead(place.drag);
      }
      const at = place.anchor ? positionAt(place.anchor, step.size) : null;
      if (at) await ignore(currentWindow.setPosition(at.x, at.y));
      await ignore(currentWindow.setSize(step.size.width, step.size.height));
      if (step.show) await ignore(currentWindow.show());
      return;
    }
  }
}

// `waiting`: what decides the window is not known yet (the settings are
// loading, a text is being measured); the run happens once it is. Returns
// what the pill calls when it asks the window manager to drag the window.
export function useCapsulePlacement(input: PlacementInput, waiting = false): () => void {
  const memory = useRef(INITIAL_PLACEMENT);
  const place = useRef<Place>({ anchor: null, drag: 'none' });
  const queue = useRef<Promise<void>>(Promise.resolve());
  const { view, menuOpen, autoHide } = input;
  const { width, height } = input.size;
  useEffect(() => {
    if (waiting) return;
    const plan = planPlacement(memory.current, { view, menuOpen, autoHide, size: { width, height } });
    memory.current = plan.memory;
    queue.current = queue.current.then(async () => {
      for (const step of plan.steps) await runStep(step, place.current);
      // The menu draws only once the window has grown to hold it.
      if (plan.menuReady && useZodStore.getState().contextMenuOpen) useZodStore.getState().setContextMenuReady(true);
    });
  }, [view, menuOpen, autoHide, width, height, waiting]);
  // The window manager has the pointer during a drag: the drag is over once
  // the page has it again (a press, or the pointer coming in).
  useEffect(() => {
    const back = () => {
      place.current.drag = dragStateOnPointer(place.current.drag);
    };
    const root = document.documentElement;
    document.addEventListener('pointerdown', back, true);
    root.addEventListener('pointerenter', back);
    return () => {
      document.removeEventListener('pointerdown', back, true);
      root.removeEventListener('pointerenter', back);
    };
  }, []);
  return useCallback(() => {
    place.current.drag = 'dragging';
  }, []);
}
