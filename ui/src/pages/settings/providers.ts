// The services the settings offer and the chat-model presets. The onboarding
// uses the same lists.
import type { ZodConfig } from '../../store/types';

export interface ProviderOption {
  value: string;
  label: string;
}

export const STT_PROVIDERS: readonly ProviderOption[] = [
  { value: 'groq-whisper', label: 'Groq Whisper' },
  { value: 'openai-whisper', label: 'OpenAI Whisper' },
];

export const LLM_PROVIDERS: readonly ProviderOption[] = [
  { value: 'groq', label: 'Groq' },
  { value: 'openai', label: 'OpenAI' },
  { value: 'ollama', label: 'Ollama (Local)' },
];

// Speech and target languages; the labels are the same in both interface
// languages.
export const STT_LANGUAGES: readonly ProviderOption[] = [
  { value: 'multi', label: 'Авто (Auto)' },
  { value: 'ru', label: 'Русский' },
  { value: 'en', label: 'English' },
];

export const TARGET_LANGUAGES: readonly ProviderOption[] = [
  { value: 'en', label: 'English' },
  { value: 'ru', label: 'Русский' },
];

export const GROQ_BASE_URL = 'https://api.groq.com/openai/v1';

export interface LlmPreset {
  llm_base_url: string;
  llm_model: string;
}

export const LLM_PRESETS: Readonly<Record<string, LlmPreset>> = {
  groq: { llm_base_url: GROQ_BASE_URL, llm_model: 'openai/gpt-oss-120b' },
  openai: { llm_base_url: 'https://api.openai.com/v1', llm_model: 'gpt-4o-mini' },
  ollama: { llm_base_url: 'http://localhost:11434/v1', llm_model: 'llama3.2' },
};

// The settings patch of choosing the chat provider `provider`: the provider
// and its preset's base URL and model; a provider without a preset keeps the
// current base URL and model.
export function llmProviderPatch(
  provider: string,
  current: Pick<ZodConfig, 'llm_base_url' | 'llm_model'>,
): Pick<ZodConfig, 'llm_provider' | 'llm_base_url' | 'llm_model'> {
  const preset = LLM_PRESETS[provider];
  return {
    llm_provider: provider,
    llm_base_url: preset ? preset.llm_base_url : current.llm_base_url,
    llm_model: preset ? preset.llm_model : current.llm_model,
  };
}
