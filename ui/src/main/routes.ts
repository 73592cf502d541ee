// The page of each route, a chunk of its own, loaded on its first visit or
// ahead of it. A page folder's index.tsx default-exports its page component.
import { lazyPage, type LazyPage } from '../lib/lazyPage';
import type { RouteId } from '../lib/routes';

export const ROUTE_PAGES: Record<RouteId, LazyPage> = {
  home: lazyPage(() => import('../pages/home')),
  settings: lazyPage(() => import('../pages/settings')),
  history: lazyPage(() => import('../pages/history')),
  privacy: lazyPage(() => import('../pages/privacy')),
  method: lazyPage(() => import('../pages/method')),
  dictionary: lazyPage(() => import('../pages/dictionary')),
  snippets: lazyPage(() => import('../pages/snippets')),
  about: lazyPage(() => import('../pages/about')),
  report: lazyPage(() => import('../pages/report')),
};

// Every page, in the order of the sidebar, for loading ahead.
export const PAGE_LOADS = Object.values(ROUTE_PAGES).map((page) => page.load);
