// The page of each route, loaded on first visit as a chunk of its own.
// A page folder's index.tsx default-exports its page component.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

import type { RouteId } from '../lib/routes';

export const ROUTE_PAGES: Record<RouteId, LazyExoticComponent<ComponentType>> = {
  home: lazy(() => import('../pages/home')),
  settings: lazy(() => import('../pages/settings')),
  history: lazy(() => import('../pages/history')),
  privacy: lazy(() => import('../pages/privacy')),
  method: lazy(() => import('../pages/method')),
  dictionary: lazy(() => import('../pages/dictionary')),
  snippets: lazy(() => import('../pages/snippets')),
  about: lazy(() => import('../pages/about')),
  report: lazy(() => import('../pages/report')),
};
