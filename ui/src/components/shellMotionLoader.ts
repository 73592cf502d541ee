// Loads the shell's animated parts (./shellMotion.tsx) once, and lets
// components follow whether they are in. Until then the sidebar draws its
// highlight still, in the same place, and toasts wait for the chunk (they
// start its loading themselves if the shell's loading ahead has not yet).
import { useSyncExternalStore } from 'react';

import { loadOnce } from '../lib/loadOnce';

export type ShellMotion = typeof import('./shellMotion');

let loaded: ShellMotion | undefined;
const listeners = new Set<() => void>();

// Starts loading (once; again after a failure).
export const loadShellMotion = loadOnce(() =>
  import('./shellMotion').then((m) => {
    loaded = m;
    for (const listener of [...listeners]) listener();
    return m;
  }),
);

function subscribe(onChange: () => void): () => void {
  listeners.add(onChange);
  return () => listeners.delete(onChange);
}

// The loaded parts, or undefined while they are not in.
export function useShellMotion(): ShellMotion | undefined {
  return useSyncExternalStore(subscribe, () => loaded);
}
