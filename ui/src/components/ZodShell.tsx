// The frame of the main window: sidebar, then the conflict banner and the
// page of the current route, scrolling on its own; the toast host.
//
// A route change is a transition (lib/routes.ts): a page whose code is not
// in yet suspends up to the boundary here, which already shows the previous
// page, so that page stays until the new one can draw. Once the first screen
// is drawn, the shell's animations and then the other pages' code load ahead
// of their first use.
import { Suspense, useEffect } from 'react';

import { PAGE_LOADS, ROUTE_PAGES } from '../main/routes';
import { preloadAfterFirstScreen } from '../lib/preload';
import { useRoute } from '../lib/routes';
import { HotkeyConflictBanner } from './HotkeyConflictBanner';
import { loadShellMotion } from './shellMotionLoader';
import { Sidebar } from './Sidebar';
import { ToastHost } from './ToastHost';

export function ZodShell() {
  const route = useRoute();
  const { Page } = ROUTE_PAGES[route];
  useEffect(() => preloadAfterFirstScreen([loadShellMotion, ...PAGE_LOADS]), []);
  return (
    <div className="flex h-full bg-bg text-fg">
      <Sidebar route={route} />
      <main className="flex min-w-0 flex-1 flex-col">
        <HotkeyConflictBanner />
        <Suspense fallback={null}>
          <div key={route} data-route={route} className="min-h-0 flex-1 overflow-y-auto">
            <Page />
          </div>
        </Suspense>
      </main>
      <ToastHost />
    </div>
  );
}
