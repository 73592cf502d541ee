// The page of each route, loaded on first visit as a chunk of its own.
// A page folder's index.tsx default-exports its page component.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

import type { RouteId } from '../lib/routes';

type PageModule = Promise<{ default: ComponentType }>;

// Loading a route's chunk ahead of showing it (MainZod does so for the first
// route while its start-up runs).
export const ROUTE_PRELOAD: Record<RouteId, () => PageModule> = {
  home: () => import('../pages/home'),
  settings: () => import('../pages/settings'),
  history: () => import('../pages/history'),
  privacy: () => import('../pages/privacy'),
  method: () => import('../pages/method'),
  dictionary: () => import('../pages/dictionary'),
  snippets: () => import('../pages/snippets'),
  about: () => import('../pages/about'),
  report: () => import('../pages/report'),
};

export const ROUTE_PAGES = Object.fromEntries(
  Object.entries(ROUTE_PRELOAD).map(([route, load]) => [route, lazy(load)]),
) as Record<RouteId, LazyExoticComponent<ComponentType>>;
