// The main window's application, loaded by the page's entry (src/main.tsx):
// every text table, the animation settings of the pages and MainZod.
import { LazyMotion, MotionConfig } from 'motion/react';
import type { ReactNode } from 'react';

import { ErrorBoundary } from '../components/ErrorBoundary';
import { browserClock } from '../lib/preload';
import { addTexts } from '../i18n';
import { TABLES } from '../i18n/tables';
import MainZod from './MainZod';

addTexts(TABLES);

// The animation features load once the first screen is on screen (the
// window's first frame after LazyMotion mounts), not in its way.
const motionFeatures = () =>
  new Promise<void>((resolve) => browserClock.afterFrame(resolve))
    .then(() => import('../lib/motionFeatures'))
    .then((m) => m.default);

export function app(): ReactNode {
  return (
    <ErrorBoundary>
      <MotionConfig reducedMotion="user">
        <LazyMotion features={motionFeatures} strict>
          <MainZod />
        </LazyMotion>
      </MotionConfig>
    </ErrorBoundary>
  );
}
