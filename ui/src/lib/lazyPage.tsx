// A page whose code is a chunk of its own, loaded on its first visit or
// ahead of it. Unlike React's lazy(), a page loaded ahead renders at once on
// its first visit, without suspending: React would show the fallback and
// hold the page back for its reveal throttle (about 300 ms).
import { use, type ComponentType } from 'react';

export type PageModule = { default: ComponentType };

export interface LazyPage {
  // Starts loading (once; again after a failure) and resolves with the page.
  load: () => Promise<ComponentType>;
  // The page when its code is in, else undefined.
  loaded: () => ComponentType | undefined;
  // Renders the page; suspends while its code is still loading.
  Page: ComponentType;
}

export function lazyPage(loader: () => Promise<PageModule>): LazyPage {
  let pending: Promise<ComponentType> | null = null;
  let component: ComponentType | undefined;
  const load = () => {
    if (pending) return pending;
    const loading: Promise<ComponentType> = loader().then(
      (m) => {
        component = m.default;
        // The fields React's use() reads: a promise marked fulfilled gives
        // its value in the same render.
        Object.assign(loading, { status: 'fulfilled', value: component });
        return component;
      },
      (e: unknown) => {
        pending = null;
        throw e;
      },
    );
    pending = loading;
    return loading;
  };
  function Page() {
    const Loaded = use(load());
    return <Loaded />;
  }
  return { load, loaded: () => component, Page };
}
