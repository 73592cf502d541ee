// ZodStore: the page's state, one store per window (each window runs its own
// copy of the page). Every field has a setter named "set" + the field name;
// the actions below cover the rest. Components read it with selectors
// (useZodStore((s) => s.config)); event handlers and plain modules use
// useZodStore.getState().
import { create } from 'zustand';

import type {
  ChunkProgress,
  DictionaryEntry,
  HistoryEntry,
  PipelineState,
  SettingsFileProblem,
  Snippet,
  TestStatus,
  ZodConfig,
} from './types';

// The page's own default settings record. It differs from the program's
// defaults in output_mode, auto_start, max_recording_seconds and
// capsule_opacity, and lacks is_supporter and output_mode_migrated; the
// onboarding stores it as it stands on a first run.
export const DEFAULT_UI_CONFIG: Readonly<ZodConfig> = Object.freeze({
  stt_provider: 'groq-whisper',
  stt_api_key: '',
  stt_language: 'multi',
  llm_provider: 'groq',
  llm_api_key: '',
  llm_model: 'openai/gpt-oss-120b',
  llm_base_url: 'https://api.groq.com/openai/v1',
  polish_enabled: true,
  translate_enabled: false,
  target_lang: 'en',
  hotkey: 'Ctrl+Space',
  hotkey_mode: 'hold',
  output_mode: 'clipboard',
  selected_text_enabled: false,
  theme: 'system',
  auto_start: false,
  close_to_tray: true,
  start_minimized: false,
  max_recording_seconds: 30,
  ui_language: 'ru',
  capsule_auto_hide: false,
  capsule_opacity: 1,
  hourly_rate: 0,
  currency: '₽',
});

export interface ZodFields {
  pipelineState: PipelineState;
  audioVolume: number;
  partialTranscript: string;
  finalTranscript: string;
  polishedText: string;
  sttChunkProgress: ChunkProgress | null;
  targetZod: string;
  config: ZodConfig;
  savedConfig: ZodConfig | null;
  history: HistoryEntry[];
  dictionary: DictionaryEntry[];
  snippets: Snippet[];
  onboardingCompleted: boolean;
  onboardingStep: number;
  sttTestStatus: TestStatus;
  llmTestStatus: TestStatus;
  sttLatencyMs: number | null;
  llmLatencyMs: number | null;
  llmModels: string[];
  pipelineError: string | null;
  hotkeyConflict: string | null;
  // Set while the settings file cannot be read: the main window says so
  // instead of showing the onboarding or the pages.
  settingsFileProblem: SettingsFileProblem | null;
  contextMenuOpen: boolean;
  contextMenuReady: boolean;
  // The report form's text, kept until it is sent (also when the user leaves the page).
  reportDraft: string;
}

type Setters = {
  [K in keyof ZodFields as `set${Capitalize<K & string>}`]: (value: ZodFields[K]) => void;
};

export interface ZodActions {
  // Merges the given keys into `config`.
  updateConfig: (patch: Partial<ZodConfig>) => void;
  appendPolishedChunk: (chunk: string) => void;
  // Level 0, the three transcript texts empty, no chunk progress.
  resetRecording: () => void;
  // Copies `savedConfig` into `config` when it is set.
  resetConfig: () => void;
}

export type ZodStore = ZodFields & Setters & ZodActions;

export function initialZodFields(): ZodFields {
  return {
    pipelineState: 'idle',
    audioVolume: 0,
    partialTranscript: '',
    finalTranscript: '',
    polishedText: '',
    sttChunkProgress: null,
    targetZod: '',
    config: { ...DEFAULT_UI_CONFIG },
    savedConfig: null,
    history: [],
    dictionary: [],
    snippets: [],
    onboardingCompleted: false,
    onboardingStep: 0,
    sttTestStatus: 'idle',
    llmTestStatus: 'idle',
    sttLatencyMs: null,
    llmLatencyMs: null,
    llmModels: [],
    pipelineError: null,
    hotkeyConflict: null,
    settingsFileProblem: null,
    contextMenuOpen: false,
    contextMenuReady: false,
    reportDraft: '',
  };
}

function setterName(field: string): string {
  return `set${field[0].toUpperCase()}${field.slice(1)}`;
}

export const useZodStore = create<ZodStore>()((set) => {
  const fields = initialZodFields();
  const setters: Record<string, (value: unknown) => void> = {};
  for (const key of Object.keys(fields)) {
    setters[setterName(key)] = (value: unknown) => set({ [key]: value } as Partial<ZodStore>);
  }
  return {
    ...fields,
    ...(setters as unknown as Setters),
    updateConfig: (patch) => set((s) => ({ config: { ...s.config, ...patch } })),
    appendPolishedChunk: (chunk) => set((s) => ({ polishedText: s.polishedText + chunk })),
    resetRecording: () =>
      set({ audioVolume: 0, partialTranscript: '', finalTranscript: '', polishedText: '', sttChunkProgress: null }),
    resetConfig: () => set((s) => (s.savedConfig ? { config: { ...s.savedConfig } } : {})),
  };
});

// Tests: back to the state of a freshly loaded page.
export function resetZodStore(): void {
  useZodStore.setState(initialZodFields());
}
