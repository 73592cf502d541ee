// The page of each route, a chunk of its own, loaded on its first visit or
// ahead of it. A page folder's index.tsx default-exports its page component.
// A page that animates loads the animation library with it, drawn inside its
// own MotionScope (the first screen does not wait for that library).
import { lazyPage, type LazyPage, type PageModule } from '../lib/lazyPage';
import type { RouteId } from '../lib/routes';

export const ROUTE_PAGES: Record<RouteId, LazyPage> = {
  home: lazyPage(() => import('../pages/home')),
  settings: lazyPage(() => animated(import('../pages/settings'))),
  history: lazyPage(() => import('../pages/history')),
  privacy: lazyPage(() => import('../pages/privacy')),
  method: lazyPage(() => import('../pages/method')),
  dictionary: lazyPage(() => import('../pages/dictionary')),
  snippets: lazyPage(() => import('../pages/snippets')),
  about: lazyPage(() => import('../pages/about')),
  report: lazyPage(() => import('../pages/report')),
};

// The page drawn inside its own MotionScope, loaded together with it.
export async function animated(page: Promise<PageModule>): Promise<PageModule> {
  const [loaded, scope] = await Promise.all([page, import('../components/MotionScope')]);
  return { default: scope.withMotion(loaded.default) };
}

// Every page, in the order of the sidebar, for loading ahead.
export const PAGE_LOADS = Object.values(ROUTE_PAGES).map((page) => page.load);
