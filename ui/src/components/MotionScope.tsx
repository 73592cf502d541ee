// The animation settings of the parts that animate (the shell's animated
// parts, the settings page, the onboarding): reduced motion follows the
// desktop's preference, and components animate with `m` from
// "motion/react-m" under LazyMotion. Only chunks loaded after the first
// screen import this module, so the animation library is never part of the
// code that runs before the main window's first screen is drawn.
import { LazyMotion, MotionConfig } from 'motion/react';
import type { ComponentType, ReactNode } from 'react';

import { loadOnce } from '../lib/loadOnce';
import { browserClock } from '../lib/preload';

type Features = typeof import('../lib/motionFeatures').default;

// The animation features load once for the page, after the window's next
// frame, not in the way of what is being drawn; every scope shares them.
const loadFeatures = loadOnce(() =>
  new Promise<void>((resolve) => browserClock.afterFrame(resolve))
    .then(() => import('../lib/motionFeatures'))
    .then((m): Features => m.default),
);

export function MotionScope({ children }: { children: ReactNode }) {
  return (
    <MotionConfig reducedMotion="user">
      <LazyMotion features={loadFeatures} strict>
        {children}
      </LazyMotion>
    </MotionConfig>
  );
}

// `Page` drawn inside its own MotionScope.
export function withMotion<P extends object>(Page: ComponentType<P>): ComponentType<P> {
  function Animated(props: P) {
    return (
      <MotionScope>
        <Page {...props} />
      </MotionScope>
    );
  }
  Animated.displayName = `withMotion(${Page.displayName ?? Page.name})`;
  return Animated;
}
