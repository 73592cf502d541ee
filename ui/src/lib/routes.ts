// The hash routes of the main window: "#/" + a page id. "#/" and any
// unknown hash show the home page. The page follows every change of the
// hash, so navigation is only ever a change of location.hash.
import { useSyncExternalStore } from 'react';

export const ROUTE_IDS = [
  'settings',
  'history',
  'privacy',
  'method',
  'dictionary',
  'snippets',
  'about',
  'report',
] as const;

export type PageId = (typeof ROUTE_IDS)[number];
export type RouteId = 'home' | PageId;

export function routeFromHash(hash: string): RouteId {
  if (!hash.startsWith('#/')) return 'home';
  const id = hash.slice(2);
  return (ROUTE_IDS as readonly string[]).includes(id) ? (id as PageId) : 'home';
}

export function hashForRoute(route: RouteId): string {
  return route === 'home' ? '#/' : `#/${route}`;
}

export function navigate(route: RouteId): void {
  location.hash = hashForRoute(route);
}

function subscribe(onChange: () => void): () => void {
  window.addEventListener('hashchange', onChange);
  return () => window.removeEventListener('hashchange', onChange);
}

export function useRoute(): RouteId {
  return useSyncExternalStore(subscribe, () => routeFromHash(location.hash));
}
