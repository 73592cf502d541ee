// The main window's application: start-up, then the onboarding or the shell
// with the page of the current route.
import { lazy, Suspense, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { ZodShell } from '../components/ZodShell';
import { useTheme } from '../lib/theme';
import { useEventListeners } from '../store/events';
import { useZodStore } from '../store/zodStore';
import { routeFromHash } from '../lib/routes';
import { animated, ROUTE_PAGES } from './routes';
import { SettingsFileScreen } from './SettingsFileScreen';
import { runMainStartup, takeSettledStartup } from './startup';

const OnboardingWizard = lazy(() => animated(import('../pages/onboarding')));

type Phase = 'loading' | 'deciding-done' | 'ready' | 'failed' | 'unreadable';

export default function MainZod() {
  // First, before anything reads the store or the language: answers that are
  // already in are drawn in this very render.
  const [settled] = useState(takeSettledStartup);
  const { t } = useTranslation();
  useEventListeners('main');
  useTheme();
  const completed = useZodStore((s) => s.onboardingCompleted);
  const [phase, setPhase] = useState<Phase>(settled === 'unreadable' ? 'unreadable' : settled ? 'ready' : 'loading');
  // Start-ups run so far beyond the first: one more after the settings file
  // became readable.
  const [restarts, setRestarts] = useState(0);

  useEffect(() => {
    if (settled && restarts === 0) return;
    let live = true;
    // Fetch the current route's page while the start-up's commands run.
    ROUTE_PAGES[routeFromHash(location.hash)].load().catch(() => {});
    runMainStartup((done) => {
      if (live && done) setPhase('deciding-done');
      else if (live) setPhase('ready');
    }).then((result) => {
      if (!live) return;
      setPhase(result === 'failed' || result === 'unreadable' ? result : 'ready');
    });
    return () => {
      live = false;
    };
  }, [settled, restarts]);

  if (phase === 'loading') return <Centered>{t('zod.loading')}</Centered>;
  if (phase === 'unreadable') {
    return (
      <SettingsFileScreen
        onReadable={() => {
          setPhase('loading');
          setRestarts((n) => n + 1);
        }}
      />
    );
  }
  if (phase === 'failed') {
    return (
      <Centered>
        <p>{t('zod.failedToLoad')}</p>
        <button type="button" className="jelly-btn jelly-accent px-4 py-2 text-sm" onClick={() => location.reload()}>
          {t('zod.retry')}
        </button>
      </Centered>
    );
  }
  if (!completed) {
    return (
      <div className="h-full bg-bg text-fg">
        <Suspense fallback={null}>
          <OnboardingWizard />
        </Suspense>
      </div>
    );
  }
  // Done, but the four start-up commands still run: keep the loading text
  // rather than flash the pages with the page's defaults.
  if (phase === 'deciding-done') return <Centered>{t('zod.loading')}</Centered>;
  return <ZodShell />;
}

function Centered({ children }: { children: React.ReactNode }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 bg-bg p-6 text-center text-sm text-fg-2">
      {children}
    </div>
  );
}
