// Connection tests of the two services: the status and the measured round
// trip live in ZodStore (sttTestStatus/sttLatencyMs, llmTestStatus/
// llmLatencyMs), so the settings page and the onboarding show the same
// result. A test answered after its inputs changed (the status was reset in
// between) is dropped.
import { commands } from '../../lib/commands';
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
