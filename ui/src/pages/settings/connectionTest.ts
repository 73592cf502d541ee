// Connection tests of the two services: the status and the measured round
// trip live in ZodStore (sttTestStatus/sttLatencyMs, llmTestStatus/
// llmLatencyMs), so the settings page and the onboarding show the same
// result. A test answered after its inputs changed (the status was reset in
// between) is dropped.
import { useEffect } from 'react';

import { commands } from '../../lib/commands';
import type { ZodConfig } from '../../store/types';
import { useZodStore } from '../../store/zodStore';

export type ServiceKind = 'stt' | 'llm';

const generation: Record<ServiceKind, number> = { stt: 0, llm: 0 };

function setters(kind: ServiceKind) {
  const s = useZodStore.getState();
  return kind === 'stt'
    ? { status: s.setSttTestStatus, latency: s.setSttLatencyMs }
    : { status: s.setLlmTestStatus, latency: s.setLlmLatencyMs };
}

// Back to "idle" with no latency; a test still running is forgotten.
export function resetConnectionTest(kind: ServiceKind): void {
  generation[kind] += 1;
  const set = setters(kind);
  set.status('idle');
  set.latency(null);
}

// Runs one test: "testing" with the latency cleared, then "success" (a
// number answer is the latency in milliseconds, true is success without
// one) or "error" (false, or any rejection, whose text is only logged).
export async function runConnectionTest(kind: ServiceKind, call: () => Promise<number | boolean>): Promise<void> {
  const mine = ++generation[kind];
  const set = setters(kind);
  set.status('testing');
  set.latency(null);
  let outcome: { ok: boolean; ms: number | null };
  try {
    const answer = await call();
    if (typeof answer === 'number' && Number.isFinite(answer)) outcome = { ok: true, ms: answer };
    else outcome = { ok: answer === true, ms: null };
  } catch (e) {
    console.warn(`${kind} connection test failed`, e);
    outcome = { ok: false, ms: null };
  }
  if (generation[kind] !== mine) return;
  set.latency(outcome.ms);
  set.status(outcome.ok ? 'success' : 'error');
}

// The settings page's tests: benchmarks with the values as they stand in
// `config`, saved or not.
export function benchStt(): Promise<void> {
  const c = useZodStore.getState().config;
  return runConnectionTest('stt', () => commands.benchSttConnection(c.stt_api_key, c.stt_provider));
}

export function benchLlm(): Promise<void> {
  const c = useZodStore.getState().config;
  return runConnectionTest('llm', () =>
    commands.benchLlmConnection(c.llm_api_key, c.llm_provider, c.llm_base_url, c.llm_model),
  );
}

// What each test was run with: once any of it changes, the result shown no
// longer tells anything about the values in the fields.
const TESTED_INPUTS: Readonly<Record<ServiceKind, (c: ZodConfig) => readonly string[]>> = {
  stt: (c) => [c.stt_provider, c.stt_api_key],
  llm: (c) => [c.llm_provider, c.llm_api_key, c.llm_base_url],
};

function sameInputs(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((v, i) => v === b[i]);
}

// While mounted, resets a service's test whenever its provider, key or base
// address changes in `config`, whatever changed it (a field, Reset, a preset).
export function useTestResetOnInputChange(): void {
  useEffect(
    () =>
      useZodStore.subscribe((now, before) => {
        if (now.config === before.config) return;
        for (const kind of ['stt', 'llm'] as const) {
          const inputs = TESTED_INPUTS[kind];
          if (!sameInputs(inputs(now.config), inputs(before.config))) resetConnectionTest(kind);
        }
      }),
    [],
  );
}
