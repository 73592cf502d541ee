// The text the capsule shows for a "pipeline:error" payload: the program's
// codes have texts in both languages; any other payload is the program's own
// English message and shows as it arrived; an empty one shows a general text.

const CODE_KEYS: Record<string, string> = {
  STT_AUTH_ERROR: 'capsule.sttAuthError',
  STT_RATE_LIMIT: 'capsule.sttRateLimit',
  AUDIO_START_TIMEOUT: 'capsule.audioStartTimeout',
  LLM_AUTH_ERROR: 'capsule.llmAuthError',
  LLM_RATE_LIMIT: 'capsule.llmRateLimit',
  LLM_POLISH_ERROR: 'capsule.llmPolishError',
};

export type ErrorText = { key: string } | { text: string };

export function errorText(payload: unknown): ErrorText {
  if (typeof payload !== 'string' || payload.trim() === '') return { key: 'capsule.errorOccurred' };
  const key = Object.hasOwn(CODE_KEYS, payload) ? CODE_KEYS[payload] : undefined;
  return key ? { key } : { text: payload };
}
