// The frame of the main window: sidebar, then the conflict banner and the
// page of the current route, scrolling on its own; the toast host.
import { Suspense } from 'react';

import { ROUTE_PAGES } from '../main/routes';
import { useRoute } from '../lib/routes';
import { HotkeyConflictBanner } from './HotkeyConflictBanner';
import { Sidebar } from './Sidebar';
import { ToastHost } from './ToastHost';

export function ZodShell() {
  const route = useRoute();
  const Page = ROUTE_PAGES[route];
  return (
    <div className="flex h-full bg-bg text-fg">
      <Sidebar route={route} />
      <main className="flex min-w-0 flex-1 flex-col">
        <HotkeyConflictBanner />
        <div key={route} data-route={route} className="min-h-0 flex-1 overflow-y-auto">
          <Suspense fallback={null}>
            <Page />
          </Suspense>
        </div>
      </main>
      <ToastHost />
    </div>
  );
}
