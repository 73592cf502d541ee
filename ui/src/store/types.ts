// The records the program hands to the page, in their JSON forms (keys are
// the program's field names).

export type PipelineState = 'idle' | 'preparing' | 'recording' | 'transcribing' | 'polishing' | 'outputting';

export const PIPELINE_STATES: readonly PipelineState[] = [
  'idle',
  'preparing',
  'recording',
  'transcribing',
  'polishing',
  'outputting',
];

// The settings record. `is_supporter` and `output_mode_migrated` are absent
// from the page's own defaults (the program's reader fills them).
export interface ZodConfig {
  stt_provider: string;
  stt_api_key: string;
  stt_language: string;
  llm_provider: string;
  llm_api_key: string;
  llm_model: string;
  llm_base_url: string;
  polish_enabled: boolean;
  translate_enabled: boolean;
  target_lang: string;
  hotkey: string;
  hotkey_mode: string;
  output_mode: string;
  selected_text_enabled: boolean;
  theme: string;
  auto_start: boolean;
  close_to_tray: boolean;
  start_minimized: boolean;
  max_recording_seconds: number;
  ui_language: string;
  capsule_auto_hide: boolean;
  capsule_opacity: number;
  hourly_rate: number;
  currency: string;
  is_supporter?: boolean;
  output_mode_migrated?: boolean;
}

export interface HistoryEntry {
  id: number;
  created_at: string; // local time "%Y-%m-%dT%H:%M:%S"
  zod_name: string;
  zod_dera: string;
  raw_text: string;
  polished_text: string;
  language: string;
  duration_ms: number | null;
}

export interface DictionaryEntry {
  id: number;
  word: string;
  pronunciation: string | null;
}

export interface Snippet {
  trigger: string;
  body: string;
}

export interface StatsSummary {
  total_dictations: number;
  total_words: number;
  today: number;
  streak: number;
}

export interface DayStats {
  date: string; // "%Y-%m-%d"
  saved_seconds: number;
  words: number;
  dictations: number;
  typed_seconds: number;
  spoke_seconds: number;
  measured_seconds: number;
  measured_words: number;
}

export interface TimeStats {
  days: DayStats[];
  since: string | null;
}

export interface PromoItemView {
  id: string;
  format: string;
  title: string;
  description: string;
  action: string;
  url: string;
  icon?: string; // data URL
  image?: string; // data URL
}

export interface ChunkProgress {
  current: number;
  total: number;
}

export type TestStatus = 'idle' | 'testing' | 'success' | 'error';

// Why "settings.json" cannot be read (reopen_settings_file): the file, where
// the parser stopped (null when the cause is not in its text) and the cause.
export interface SettingsFileProblem {
  path: string;
  line: number | null;
  column: number | null;
  reason: string;
}
