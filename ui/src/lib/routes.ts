// The hash routes of the main window: "#/" + a page id. "#/" and any
// unknown hash show the home page. The page follows every change of the
// hash, so navigation is only ever a change of location.hash.
import { startTransition, useEffect, useState } from 'react';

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

// The current route. A change arrives as a transition: React keeps showing
// the previous page until the new one can draw (its code may still load).
export function useRoute(): RouteId {
  const [route, setRoute] = useState(() => routeFromHash(location.hash));
  useEffect(() => {
    const follow = () => startTransition(() => setRoute(routeFromHash(location.hash)));
    window.addEventListener('hashchange', follow);
    // The hash may have changed between the first render and now.
    follow();
    return () => window.removeEventListener('hashchange', follow);
  }, []);
  return route;
}
