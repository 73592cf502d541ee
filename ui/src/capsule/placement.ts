// Runs the capsule's window placement (lib/capsulePlacement) against the
// window: one run per change of what decides the window's size and
// visibility, the runs strictly one after another so that each reads the
// position the previous one left. Every window operation's failure is
// ignored.
import { useEffect, useRef } from 'react';

import { currentWindow } from '../bridge';
import {
  firstPosition,
  INITIAL_PLACEMENT,
  keptPosition,
  planPlacement,
  type PlacementInput,
  type PlacementStep,
} from '../lib/capsulePlacement';
import { useZodStore } from '../store/zodStore';

const ignore = <T,>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

async function runStep(step: PlacementStep): Promise<void> {
  switch (step.kind) {
    case 'show':
      await ignore(currentWindow.show());
      return;
    case 'hide':
      await ignore(currentWindow.hide());
      return;
    case 'first': {
      await ignore(currentWindow.setSize(step.size.width, step.size.height));
      const monitor = await ignore(currentWindow.currentMonitor());
      if (monitor) {
        const at = firstPosition(monitor, step.size);
        await ignore(currentWindow.setPosition(at.x, at.y));
      }
      if (step.show) await ignore(currentWindow.show());
      return;
    }
    case 'keep': {
      const outer = await ignore(currentWindow.outerPosition());
      if (outer) {
        const monitor = await ignore(currentWindow.currentMonitor());
        const at = keptPosition(outer, monitor?.scaleFactor, step.previous, step.size);
        await ignore(currentWindow.setPosition(at.x, at.y));
      }
      await ignore(currentWindow.setSize(step.size.width, step.size.height));
      return;
    }
  }
}

// `waiting`: the size is not known yet (a text is being measured); the run
// happens once it is.
export function useCapsulePlacement(input: PlacementInput, waiting = false): void {
  const memory = useRef(INITIAL_PLACEMENT);
  const queue = useRef<Promise<void>>(Promise.resolve());
  const { view, menuOpen, autoHide } = input;
  const { width, height } = input.size;
  useEffect(() => {
    if (waiting) return;
    const plan = planPlacement(memory.current, { view, menuOpen, autoHide, size: { width, height } });
    memory.current = plan.memory;
    queue.current = queue.current.then(async () => {
      for (const step of plan.steps) await runStep(step);
      // The menu draws only once the window has grown to hold it.
      if (plan.menuReady && useZodStore.getState().contextMenuOpen) useZodStore.getState().setContextMenuReady(true);
    });
  }, [view, menuOpen, autoHide, width, height, waiting]);
}
