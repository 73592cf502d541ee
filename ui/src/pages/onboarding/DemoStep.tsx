// "Try it out": an animated demonstration of one dictation, looping through
// its phases (no recording happens). The state is a pure function of the
// time since the step opened (demo.ts); one timer wakes the step when that
// state next changes.
import './onboarding.css';

import { Check } from 'lucide-react';
import { Fragment, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { LogoMark } from '../../components/LogoMark';
import { HotkeyHint } from './HotkeyHint';
import { DEMO_BAR_PEAKS, DEMO_STAGES, demoSamples, demoStateAt, stageLook, type DemoState } from './demo';

const PHASE_CAPTIONS = {
  idle: 'onboarding.phaseIdle',
  recording: 'onboarding.phaseRecording',
  transcribing: 'onboarding.phaseTranscribing',
  polishing: 'onboarding.phasePolishing',
  complete: 'onboarding.phaseComplete',
} as const;

function useDemoState(samples: { raw: string; polished: string }): DemoState {
  const [start] = useState(() => Date.now());
  const [now, setNow] = useState(start);
  const state = demoStateAt(now - start, samples);
  // The wake-up is due at a fixed moment, so a late render never shifts the
  // timing of the rest of the loop.
  const dueAt = now + state.nextChangeInMs;
  useEffect(() => {
    const timer = setTimeout(() => setNow(Date.now()), Math.max(0, dueAt - Date.now()));
    return () => clearTimeout(timer);
  }, [dueAt]);
  return state;
}

export function DemoStep() {
  const { t, i18n } = useTranslation();
  const samples = demoSamples(i18n.language);
  const state = useDemoState(samples);
  const { phase } = state;
  const active = phase !== 'idle';
  const raw = [...samples.raw];
  const polished = [...samples.polished];

  return (
    <div className="flex flex-col items-center gap-5" data-phase={phase} data-testid="demo">
      <div className={`rounded-full border border-line bg-bg-2 px-3 py-1.5 ${phase === 'idle' ? 'qd-demo-pulse' : ''}`}>
        <HotkeyHint />
      </div>

      <div className="flex flex-col items-center gap-2">
        <div className="relative flex h-12 w-12 items-center justify-center">
          {phase === 'recording' && (
            <span className="qd-demo-ring absolute inset-0 rounded-full border-2 border-accent" aria-hidden="true" />
          )}
          <span
            className={`qd-demo-pulse flex h-12 w-12 items-center justify-center rounded-full shadow-[0_4px_12px_rgb(0_0_0/30%)] ${
              active
                ? 'text-white [background:linear-gradient(180deg,#454545,#2a2a2a)]'
                : 'text-accent [background:linear-gradient(180deg,#262626,#0d0d0d)]'
            }`}
          >
            {phase === 'complete' ? <Check size={22} strokeWidth={2.6} aria-hidden="true" /> : <LogoMark size={22} />}
          </span>
        </div>
        <p className="text-sm text-fg-2" data-testid="demo-caption">
          {t(PHASE_CAPTIONS[phase])}
        </p>
      </div>

      <ol className="flex w-full items-center justify-center gap-1.5 text-xs">
        {DEMO_STAGES.map((stage, i) => {
          const look = stageLook(stage.phase, phase);
          const color =
            look === 'current' ? 'text-accent font-semibold' : look === 'passed' ? 'text-success' : 'text-fg-3';
          return (
            <Fragment key={stage.key}>
              {i > 0 && <span className="h-px w-3 shrink-0 bg-[var(--qd-line)]" aria-hidden="true" />}
              <li className={`whitespace-nowrap ${color}`} data-look={look}>
                {t(stage.key)}
              </li>
            </Fragment>
          );
        })}
      </ol>

      {active && (
        <div className="w-full rounded-[14px] border border-line bg-bg-2 p-3 text-sm" data-testid="demo-detail">
          {phase === 'recording' && (
            <div className="flex items-center gap-3">
              <span className="h-2 w-2 rounded-full bg-error" aria-hidden="true" />
              <span className="flex h-4 items-center gap-[3px]" aria-hidden="true">
                {DEMO_BAR_PEAKS.map((peak, i) => (
                  <span
                    key={i}
                    className="qd-demo-bar w-[3px] rounded-full bg-accent"
                    style={{ ['--qd-peak' as string]: `${peak}px`, animationDelay: `${(0.09 * i).toFixed(2)}s` }}
                  />
                ))}
              </span>
              <span className="ml-auto font-mono text-xs text-fg-2 tabular-nums" data-testid="demo-timer">
                0:{String(state.seconds).padStart(2, '0')}
              </span>
            </div>
          )}
          {phase === 'transcribing' && (
            <div className="flex flex-col gap-1">
              <span className="text-xs text-fg-3">{t('onboarding.stageTranscribing')}</span>
              <span className="text-fg" data-testid="demo-typed">
                {raw.slice(0, state.typed).join('')}
                <span className="qd-demo-caret ml-px inline-block h-3.5 w-px translate-y-0.5 bg-fg" aria-hidden="true" />
              </span>
            </div>
          )}
          {(phase === 'polishing' || phase === 'complete') && (
            <div className="flex flex-col gap-2">
              <div className="flex flex-col gap-0.5">
                <span className="text-xs text-fg-3">{t('onboarding.stageRaw')}</span>
                <s className="text-fg-3">{samples.raw}</s>
              </div>
              <div className="flex flex-col gap-0.5">
                <span className="text-xs text-fg-3">
                  {phase === 'polishing' ? t('onboarding.stagePolished') : t('onboarding.stageResult')}
                </span>
                <span className="font-medium text-fg" data-testid="demo-typed">
                  {phase === 'polishing' ? polished.slice(0, state.typed).join('') : samples.polished}
                  {phase === 'polishing' && (
                    <span className="qd-demo-caret ml-px inline-block h-3.5 w-px translate-y-0.5 bg-fg" aria-hidden="true" />
                  )}
                </span>
              </div>
            </div>
          )}
        </div>
      )}
    </div>
  );
}
