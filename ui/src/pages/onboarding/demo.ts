// The demonstration of one dictation on the "try it out" step, as a pure
// function of the time since the loop began: which phase shows, how many
// characters of the sample are typed out, how many seconds the recording
// timer reads, and when any of that next changes.

export const DEMO_PHASES = ['idle', 'recording', 'transcribing', 'polishing', 'complete'] as const;
export type DemoPhase = (typeof DEMO_PHASES)[number];
export const DEMO_DURATIONS_MS: Readonly<Record<DemoPhase, number>> = {
  idle: 2000,
  recording: 3000,
  transcribing: 2200,
  polishing: 2200,
  complete: 2000,
};
export const DEMO_CYCLE_MS = DEMO_PHASES.reduce((sum, p) => sum + DEMO_DURATIONS_MS[p], 0);

// The level meter of the recording phase: each bar's peak in pixels.
export const DEMO_BAR_PEAKS = [6, 12, 8, 15, 5, 11, 4];

export interface DemoSamples {
  raw: string;
  polished: string;
}

export function demoSamples(language: string): DemoSamples {
  return language === 'ru'
    ? { raw: 'эээ привет можешь помочь мне с этим', polished: 'Привет! Можешь помочь мне с этим?' }
    : { raw: 'hello um can you help me with this', polished: 'Hello, can you help me with this?' };
}

// One character every 2200 / (length + 4) ms, so the text is typed out with
// a little time to spare before the phase ends.
export function typingIntervalMs(text: string): number {
  return DEMO_DURATIONS_MS.transcribing / ([...text].length + 4);
}

export interface DemoState {
  phase: DemoPhase;
  // Whole seconds since the recording phase began (0 elsewhere).
  seconds: number;
  // Characters typed out of the raw sample (transcribing) or of the
  // polished one (polishing); 0 elsewhere.
  typed: number;
  // Milliseconds from `elapsed` until the state changes next.
  nextChangeInMs: number;
}

export function demoStateAt(elapsedMs: number, samples: DemoSamples): DemoState {
  let t = ((elapsedMs % DEMO_CYCLE_MS) + DEMO_CYCLE_MS) % DEMO_CYCLE_MS;
  for (const phase of DEMO_PHASES) {
    const duration = DEMO_DURATIONS_MS[phase];
    if (t >= duration) {
      t -= duration;
      continue;
    }
    const untilEnd = duration - t;
    if (phase === 'recording') {
      const seconds = Math.floor(t / 1000);
      return { phase, seconds, typed: 0, nextChangeInMs: Math.min(untilEnd, (seconds + 1) * 1000 - t) };
    }
    if (phase === 'transcribing' || phase === 'polishing') {
      const text = phase === 'transcribing' ? samples.raw : samples.polished;
      const step = typingIntervalMs(text);
      const length = [...text].length;
      const typed = Math.min(length, Math.floor(t / step));
      const nextChar = typed < length ? (typed + 1) * step - t : untilEnd;
      return { phase, seconds: 0, typed, nextChangeInMs: Math.max(1, Math.min(untilEnd, nextChar)) };
    }
    return { phase, seconds: 0, typed: 0, nextChangeInMs: untilEnd };
  }
  return { phase: 'idle', seconds: 0, typed: 0, nextChangeInMs: DEMO_DURATIONS_MS.idle };
}

// The four stages under the capsule and the phase each stands for.
export const DEMO_STAGES: ReadonlyArray<{ phase: DemoPhase; key: string }> = [
  { phase: 'recording', key: 'onboarding.record' },
  { phase: 'transcribing', key: 'onboarding.stt' },
  { phase: 'polishing', key: 'onboarding.llm' },
  { phase: 'complete', key: 'onboarding.output' },
];

export type StageLook = 'current' | 'passed' | 'ahead';

export function stageLook(stage: DemoPhase, current: DemoPhase): StageLook {
  const at = DEMO_PHASES.indexOf(current);
  const s = DEMO_PHASES.indexOf(stage);
  if (s === at) return 'current';
  return s < at ? 'passed' : 'ahead';
}
