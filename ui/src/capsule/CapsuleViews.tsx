// What the pill shows in each view. The pointer handling and the sizes are
// CapsuleZod's; these only draw.
import { Check, Loader2, Mic, X } from 'lucide-react';
import { useEffect, useRef, type PointerEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { currentWindow } from '../bridge';
import { LogoMark } from '../components/LogoMark';
import { commands } from '../lib/commands';
import type { CapsuleView } from '../lib/capsulePlacement';
import { displayHotkey } from '../lib/capsulePointer';
import { usePrefersReducedMotion } from '../lib/reducedMotion';
import { useZodStore } from '../store/zodStore';
import type { ChunkProgress } from '../store/types';
import { errorText } from './errorText';
import { ProgramSlot } from './ProgramSlot';
import { PULSE_PERIOD_MS, PULSE_STEPS, pulseStep } from './pulse';
import { formatTimer } from './timers';
import { VolumeMeter } from './VolumeMeter';

// Keeps a press on a cancel button from counting as a press on the pill.
const keepFromPill = (e: PointerEvent) => e.stopPropagation();

function CancelButton({ label }: { label: string }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onPointerDown={keepFromPill}
      onPointerUp={keepFromPill}
      onClick={(e) => {
        e.stopPropagation();
        commands.abortRecording().catch((err) => console.error('abort failed', err));
      }}
      className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-white/12 text-white/80 transition-colors hover:bg-white/25 hover:text-white"
    >
      <X size={12} strokeWidth={2.6} aria-hidden="true" />
    </button>
  );
}

function Row({ children, className = '' }: { children: ReactNode; className?: string }) {
  return <div className={`flex h-full w-full items-center gap-2 pr-2 pl-3 ${className}`}>{children}</div>;
}

function IdleView({ hovered }: { hovered: boolean }) {
  const { t } = useTranslation();
  const hotkey = useZodStore((s) => s.config.hotkey);
  if (hovered) {
    return (
      <div className="flex h-full w-full items-center gap-2 px-[9px] text-accent" data-testid="idle-hover">
        <LogoMark size={18} className="shrink-0" />
        <span className="text-[12px] font-semibold whitespace-nowrap">{t('capsule.dictate')}</span>
        <span className="font-mono text-[11px] whitespace-nowrap opacity-80">{displayHotkey(hotkey ?? '')}</span>
      </div>
    );
  }
  return (
    // The slot at a fixed place from the pill's left edge, so that it is
    // right at once while the pill narrows back from the hover size.
    <div className="flex h-full w-full items-center pl-[2px]">
      <IdleMark />
    </div>
  );
}

// The idle mark's slot, 32 px: the program draws the logo mark breathing
// and its two growing rings over it. The capsule sits on screen all day,
// and a looping animation of the page would keep the web view rendering
// frames at the display's rate.
const IDLE_MARK_SLOT = 32;

function IdleMark() {
  return (
    <ProgramSlot
      width={IDLE_MARK_SLOT}
      height={IDLE_MARK_SLOT}
      place={currentWindow.setIdleMark}
      what="idle mark"
      testId="idle-mark"
    />
  );
}

function PreparingView() {
  const { t } = useTranslation();
  return (
    <Row className="pl-3.5">
      <Mic size={14} className="qd-blink-soft shrink-0" aria-hidden="true" />
      <span className="truncate text-[12px]">{t('capsule.preparing')}</span>
    </Row>
  );
}

// Pulses only while shown and without reduced motion; the steps change the
// element's style directly, without a render.
function PulseDot() {
  const dot = useRef<HTMLSpanElement>(null);
  const reduced = usePrefersReducedMotion();
  useEffect(() => {
    const el = dot.current;
    if (reduced || !el) return;
    let step = 0;
    let timer: number | undefined;
    const show = (k: number) => {
      const { scale, opacity } = pulseStep(k);
      el.style.transform = `scale(${scale})`;
      el.style.opacity = String(opacity);
    };
    const run = () => {
      window.clearInterval(timer);
      timer = document.hidden ? undefined : window.setInterval(() => show(++step), PULSE_PERIOD_MS / PULSE_STEPS);
    };
    run();
    document.addEventListener('visibilitychange', run);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', run);
      show(0);
    };
  }, [reduced]);
  return <span ref={dot} className="h-2 w-2 shrink-0 rounded-full bg-error" aria-hidden="true" data-testid="recording-dot" />;
}

function RecordingView({ seconds }: { seconds: number }) {
  return (
    <Row>
      <PulseDot />
      <VolumeMeter />
      <span className="ml-auto font-mono text-[11px] text-white/90 tabular-nums" data-testid="recording-timer">
        {formatTimer(seconds)}
      </span>
      <CancelButton label="Cancel recording" />
    </Row>
  );
}

// The text of the transcribing view: which part of a long recording is being
// recognised, else the latest words heard (`tail`: shown from their end, the
// start running out of the pill), else a plain "transcribing".
export function transcribingText(
  t: (key: string, options?: Record<string, unknown>) => string,
  progress: ChunkProgress | null,
  partial: string,
): { text: string; tail: boolean } {
  if (progress && progress.total > 1) {
    return { text: t('capsule.transcribingChunk', { current: progress.current, total: progress.total }), tail: false };
  }
  const words = partial.trim();
  if (words) return { text: words, tail: true };
  return { text: t('capsule.transcribing'), tail: false };
}

function TranscribingView() {
  const { t } = useTranslation();
  const progress = useZodStore((s) => s.sttChunkProgress);
  const partial = useZodStore((s) => s.partialTranscript);
  const { text, tail } = transcribingText(t, progress, partial);
  return (
    <>
      <span className="pointer-events-none absolute inset-0 overflow-hidden rounded-full" aria-hidden="true">
        <span className="qd-sweep absolute inset-y-0 w-1/3 bg-gradient-to-r from-transparent via-white/10 to-transparent" />
      </span>
      <Row>
        <Loader2 size={14} className="qd-spin shrink-0" aria-hidden="true" />
        {tail ? (
          // The newest words stay in view; older ones fade out at the left.
          <span
            className="flex min-w-0 flex-1 justify-end overflow-hidden text-[12px] [mask-image:linear-gradient(to_right,transparent,black_14px)]"
            data-tail=""
          >
            <span className="shrink-0 whitespace-nowrap" data-testid="transcribing-text">
              {text}
            </span>
          </span>
        ) : (
          <span className="min-w-0 flex-1 truncate text-[12px]" data-testid="transcribing-text">
            {text}
          </span>
        )}
        <span className="qd-blink -ml-1 h-3 w-px shrink-0 bg-white/80" aria-hidden="true" />
        <CancelButton label={t('capsule.cancelProcessing')} />
      </Row>
    </>
  );
}

function PolishingView() {
  const { t } = useTranslation();
  return (
    <>
      <span className="pointer-events-none absolute inset-x-3 bottom-[3px] h-[2px] overflow-hidden rounded-full" aria-hidden="true">
        <span className="qd-sweep absolute inset-y-0 w-1/3 rounded-full bg-white/50" />
      </span>
      <Row>
        <span className="flex shrink-0 items-center gap-[3px]" aria-hidden="true">
          {[0, 1, 2].map((i) => (
            <span key={i} className="qd-pulse h-1.5 w-1.5 rounded-full bg-white" style={{ animationDelay: `${i * 0.2}s` }} />
          ))}
        </span>
        <span className="min-w-0 flex-1 truncate text-[12px]">{t('capsule.thinking')}</span>
        <CancelButton label={t('capsule.cancelPolishing')} />
      </Row>
    </>
  );
}

function DoneView() {
  return (
    <Row className="justify-center pr-3">
      <Check size={15} strokeWidth={2.6} className="shrink-0 text-success" aria-hidden="true" />
      <span className="text-[12px] font-semibold">Done</span>
    </Row>
  );
}

function ErrorView({ error }: { error: string | null }) {
  const { t } = useTranslation();
  const shown = errorText(error);
  return (
    <div className="flex h-full w-full items-center gap-2 px-3.5 py-2" role="alert">
      <span className="h-1.5 w-1.5 shrink-0 rounded-full bg-[#ff8a80]" aria-hidden="true" />
      {/* Two lines at most, the rest cut with an ellipsis: a failure's whole
          text (an address, the network library's words) is in the log. */}
      <span className="line-clamp-2 min-w-0 flex-1 text-[11.5px] leading-[14px] break-words" data-testid="error-text">
        {'key' in shown ? t(shown.key) : shown.text}
      </span>
    </div>
  );
}

export function ViewContent({
  view,
  hovered,
  seconds,
  error,
}: {
  view: CapsuleView;
  hovered: boolean;
  seconds: number;
  error: string | null;
}) {
  switch (view) {
    case 'idle':
      return <IdleView hovered={hovered} />;
    case 'preparing':
      return <PreparingView />;
    case 'recording':
      return <RecordingView seconds={seconds} />;
    case 'transcribing':
      return <TranscribingView />;
    case 'polishing':
      return <PolishingView />;
    case 'outputting':
      return <DoneView />;
    case 'error':
      return <ErrorView error={error} />;
  }
}
