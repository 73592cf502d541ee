// The page's entry, shared by both windows: "#capsule" gives the capsule's
// application, any other hash the main window's. Each loads as its own
// chunk, so the capsule never loads the main window's code.
import './styles.css';
import './i18n';

import { LazyMotion, MotionConfig } from 'motion/react';
import { lazy, Suspense } from 'react';
import { createRoot } from 'react-dom/client';

import { ErrorBoundary } from './components/ErrorBoundary';

const isCapsule = location.hash === '#capsule';
const App = isCapsule ? lazy(() => import('./capsule/CapsuleZod')) : lazy(() => import('./main/MainZod'));
const motionFeatures = () => import('./lib/motionFeatures').then((m) => m.default);

createRoot(document.getElementById('root')!).render(
  <ErrorBoundary>
    <MotionConfig reducedMotion="user">
      <LazyMotion features={motionFeatures} strict>
        <Suspense fallback={null}>
          <App />
        </Suspense>
      </LazyMotion>
    </MotionConfig>
  </ErrorBoundary>,
);
