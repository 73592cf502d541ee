// The colour theme follows config.theme: "dark" puts the class "dark" on the
// document's root element, "light" removes it, anything else follows the
// desktop's colour-scheme preference and its changes.
import { useEffect } from 'react';

import { useZodStore } from '../store/zodStore';

const DARK_QUERY = '(prefers-color-scheme: dark)';

// Applies `theme` to `root`; the returned function stops following the
// system preference (nothing to stop for "dark" and "light").
export function applyTheme(theme: string, root: HTMLElement = document.documentElement): () => void {
  const set = (dark: boolean) => root.classList.toggle('dark', dark);
  if (theme === 'dark' || theme === 'light') {
    set(theme === 'dark');
    return () => {};
  }
  const query = typeof window.matchMedia === 'function' ? window.matchMedia(DARK_QUERY) : null;
  set(query?.matches ?? false);
  if (!query) return () => {};
  const onChange = (e: MediaQueryListEvent) => set(e.matches);
  query.addEventListener('change', onChange);
  return () => query.removeEventListener('change', onChange);
}

export function useTheme(): void {
  const theme = useZodStore((s) => s.config.theme);
  useEffect(() => applyTheme(theme), [theme]);
}
