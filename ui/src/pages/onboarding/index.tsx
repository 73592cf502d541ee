// The first-run wizard of the main window: language, speech key, chat key, a
// demonstration of one dictation, tips. On a first start (the settings file
// holds no "zod_config" record) it starts from the page's defaults. When the
// file holds a record, or cannot be read, it starts from the settings the
// program holds, so an existing user whose "onboarding_completed" could not
// be read keeps everything. It saves the record at every step change.
import { X } from 'lucide-react';
import { AnimatePresence } from 'motion/react';
import * as m from 'motion/react-m';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { currentWindow, exitProgram, settingsStore } from '../../bridge';
import { i18n, LANGUAGE_STORAGE_KEY, syncLanguageFromConfig } from '../../i18n';
import { commands } from '../../lib/commands';
import type { ZodConfig } from '../../store/types';
import { DEFAULT_UI_CONFIG, useZodStore } from '../../store/zodStore';
import { DemoStep } from './DemoStep';
import { DoneStep, PolishStep, SpeechStep, WelcomeStep } from './steps';
import { finishWizard, goBack, goNext, LAST_STEP, nextEnabled, startWizardSession, STEP_COUNT } from './wizard';

const STEP_TEXTS: ReadonlyArray<{ title: string; subtitle?: string }> = [
  { title: 'onboarding.welcomeTitle', subtitle: 'onboarding.welcomeSubtitle' },
  { title: 'onboarding.speechRecognition', subtitle: 'onboarding.speechRecognitionDesc' },
  { title: 'onboarding.aiPolish', subtitle: 'onboarding.aiPolishDesc' },
  { title: 'onboarding.tryItOut', subtitle: 'onboarding.tryItOutDesc' },
  { title: 'onboarding.setupComplete' },
];

type Load = 'loading' | 'ready' | 'failed';

function storedLanguage(): string | null {
  try {
    return localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    return null;
  }
}

// The settings file's record of the settings.
const SETTINGS_RECORD_KEY = 'zod_config';

// True only when the settings file is known to hold no record: a file that
// cannot be read may hold an existing user's settings.
async function isFirstStart(): Promise<boolean> {
  try {
    const record = await settingsStore.get(SETTINGS_RECORD_KEY);
    return record == null;
  } catch (e) {
    console.warn('cannot read zod_config; starting from the settings the program holds', e);
    return false;
  }
}

// The page's defaults on a first start, else the settings the program holds.
// The interface keeps the language last chosen on this machine; without one
// it follows the settings.
async function loadSettings(): Promise<void> {
  const config: ZodConfig = (await isFirstStart()) ? { ...DEFAULT_UI_CONFIG } : await commands.getConfig();
  const s = useZodStore.getState();
  s.setConfig(config);
  if (storedLanguage()) s.updateConfig({ ui_language: i18n.language });
  else syncLanguageFromConfig(config.ui_language);
}

export default function OnboardingWizard() {
  const { t } = useTranslation();
  const step = useZodStore((s) => s.onboardingStep);
  const stt = useZodStore((s) => s.sttTestStatus);
  const llm = useZodStore((s) => s.llmTestStatus);
  const [load, setLoad] = useState<Load>('loading');
  const [busy, setBusy] = useState(false);
  // The text of the last refused save, shown until the next step change.
  const [saveError, setSaveError] = useState<string | null>(null);
  const headingRef = useRef<HTMLHeadingElement>(null);
  const shownStep = useRef(step);

  // Next and Back move the keyboard focus (and a screen reader) to the new
  // step's heading.
  useEffect(() => {
    if (shownStep.current === step) return;
    shownStep.current = step;
    headingRef.current?.focus();
  }, [step]);

  useEffect(() => {
    startWizardSession();
    useZodStore.getState().setOnboardingStep(0);
    loadSettings().then(
      () => setLoad('ready'),
      (e) => {
        console.error('cannot load the settings for the onboarding', e);
        setLoad('failed');
      },
    );
  }, []);

  const run = (action: () => Promise<string | null>) => async () => {
    if (busy) return;
    setBusy(true);
    setSaveError(null);
    try {
      setSaveError(await action());
    } finally {
      setBusy(false);
    }
  };

  const texts = STEP_TEXTS[step] ?? STEP_TEXTS[0];
  const canGoOn = nextEnabled(step, stt, llm);

  return (
    <div className="flex h-full flex-col bg-bg text-fg">
      <div
        className="flex h-11 shrink-0 items-center justify-end px-3"
        onMouseDown={(e) => {
          if (e.button === 0 && e.target === e.currentTarget) void currentWindow.startDragging().catch(() => {});
        }}
      >
        <button
          type="button"
          aria-label={t('onboarding.close')}
          title={t('onboarding.close')}
          onClick={() => void exitProgram(0).catch(() => {})}
          className="flex h-8 w-8 items-center justify-center rounded-full text-fg-2 transition-colors hover:bg-bg-3 hover:text-fg"
        >
          <X size={16} aria-hidden="true" />
        </button>
      </div>

      {load === 'loading' && <Centered>{t('zod.loading')}</Centered>}
      {load === 'failed' && (
        <Centered>
          <p>{t('zod.failedToLoad')}</p>
          <button type="button" className="jelly-btn jelly-accent px-4 py-2 text-sm" onClick={() => location.reload()}>
            {t('zod.retry')}
          </button>
        </Centered>
      )}
      {load === 'ready' && (
        <>
          <div className="mx-auto flex w-full max-w-[420px] shrink-0 items-center justify-between px-6">
            <div className="flex items-center gap-1.5" aria-hidden="true" data-testid="progress-dots">
              {Array.from({ length: STEP_COUNT }, (_, i) => (
                <span
                  key={i}
                  className={`h-2 rounded-full transition-all duration-200 ${
                    i === step ? 'w-2.5 bg-accent' : i < step ? 'w-2 bg-accent/40' : 'w-2 bg-[var(--qd-line)]'
                  }`}
                />
              ))}
            </div>
            <button
              type="button"
              disabled={busy}
              onClick={run(finishWizard)}
              className="rounded-[8px] px-2 py-1 text-sm text-fg-2 transition-colors hover:text-fg"
            >
              {t('onboarding.skip')}
            </button>
          </div>

          <div className="mx-auto mt-4 flex w-full max-w-[420px] shrink-0 flex-col items-center gap-1 px-6 text-center">
            <h1 ref={headingRef} tabIndex={-1} className="text-xl font-semibold text-fg outline-none">
              {t(texts.title)}
            </h1>
            {texts.subtitle && <p className="text-sm text-fg-2">{t(texts.subtitle)}</p>}
          </div>

          <div className="relative min-h-0 flex-1 overflow-x-hidden overflow-y-auto">
            <AnimatePresence mode="wait" initial={false}>
              <m.div
                key={step}
                initial={{ opacity: 0, x: 12 }}
                animate={{ opacity: 1, x: 0 }}
                exit={{ opacity: 0, x: -12 }}
                transition={{ duration: 0.2 }}
                className="mx-auto w-full max-w-[340px] px-1 py-5"
                data-step={step}
              >
                <StepContent step={step} />
              </m.div>
            </AnimatePresence>
          </div>

          {saveError !== null && (
            <p role="alert" className="mx-auto w-full max-w-[420px] shrink-0 px-6 pt-2 text-center text-sm break-words text-error">
              {t('onboarding.saveFailed', { error: saveError })}
            </p>
          )}
          <div className="mx-auto flex w-full max-w-[420px] shrink-0 items-center justify-between px-6 pt-2 pb-5">
            <button
              type="button"
              onClick={run(goBack)}
              disabled={busy}
              className={`jelly-btn px-4 py-2 text-sm text-fg ${step === 0 ? 'invisible' : ''}`}
              aria-hidden={step === 0}
              tabIndex={step === 0 ? -1 : undefined}
            >
              {t('onboarding.back')}
            </button>
            <button
              type="button"
              onClick={run(step === LAST_STEP ? finishWizard : goNext)}
              disabled={!canGoOn || busy}
              className="jelly-btn jelly-accent px-5 py-2 text-sm font-semibold"
            >
              {step === LAST_STEP ? t('onboarding.getStarted') : t('onboarding.next')}
            </button>
          </div>
        </>
      )}
    </div>
  );
}

function StepContent({ step }: { step: number }) {
  switch (step) {
    case 1:
      return <SpeechStep />;
    case 2:
      return <PolishStep />;
    case 3:
      return <DemoStep />;
    case 4:
      return <DoneStep />;
    default:
      return <WelcomeStep />;
  }
}

function Centered({ children }: { children: ReactNode }) {
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center text-sm text-fg-2">
      {children}
    </div>
  );
}
