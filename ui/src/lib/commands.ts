// Typed wrappers of the program's named commands. Each call resolves with the
// command's JSON result or rejects with its error text (a plain string);
// pages show their own texts for failures, never that string.
import { invoke } from '../bridge';
import type {
  DictionaryEntry,
  HistoryEntry,
  PromoItemView,
  SettingsFileProblem,
  Snippet,
  StatsSummary,
  TimeStats,
  ZodConfig,
} from '../store/types';

export const commands = {
  startRecording: () => invoke<null>('start_recording'),
  stopRecording: () => invoke<null>('stop_recording'),
  abortRecording: () => invoke<null>('abort_recording'),

  getConfig: () => invoke<ZodConfig>('get_config'),
  updateConfig: (config: ZodConfig) => invoke<null>('update_config', { config }),
  openRecordingsDir: () => invoke<null>('open_recordings_dir'),
  openLogDir: () => invoke<null>('open_log_dir'),
  openDataDir: () => invoke<null>('open_data_dir'),
  // Null while the settings file can be used (it is read again first when
  // it could not be until now), else why not.
  reopenSettingsFile: () => invoke<SettingsFileProblem | null>('reopen_settings_file'),
  updateHotkey: (hotkey: string) => invoke<null>('update_hotkey', { hotkey }),
  pauseHotkey: () => invoke<null>('pause_hotkey'),
  resumeHotkey: () => invoke<null>('resume_hotkey'),
  setAutoStart: (enabled: boolean) => invoke<null>('set_auto_start', { enabled }),
  getHotkeyConflict: () => invoke<string | null>('get_hotkey_conflict'),

  getHistory: (limit: number, offset: number) => invoke<HistoryEntry[]>('get_history', { limit, offset }),
  clearHistory: () => invoke<null>('clear_history'),
  getDictionary: () => invoke<DictionaryEntry[]>('get_dictionary'),
  addDictionaryEntry: (word: string, pronunciation: string | null) =>
    invoke<null>('add_dictionary_entry', { word, pronunciation }),
  removeDictionaryEntry: (id: number) => invoke<null>('remove_dictionary_entry', { id }),
  getSnippets: () => invoke<Snippet[]>('get_snippets'),
  addSnippet: (trigger: string, body: string) => invoke<null>('add_snippet', { trigger, body }),
  removeSnippet: (trigger: string) => invoke<null>('remove_snippet', { trigger }),

  getStats: () => invoke<StatsSummary>('get_stats'),
  getTimeStats: () => invoke<TimeStats>('get_time_stats'),

  testSttConnection: (apiKey: string, provider: string) =>
    invoke<boolean>('test_stt_connection', { apiKey, provider }),
  testLlmConnection: (apiKey: string, provider: string, baseUrl: string, model: string) =>
    invoke<boolean>('test_llm_connection', { apiKey, provider, baseUrl, model }),
  benchSttConnection: (apiKey: string, provider: string) =>
    invoke<number>('bench_stt_connection', { apiKey, provider }),
  benchLlmConnection: (apiKey: string, provider: string, baseUrl: string, model: string) =>
    invoke<number>('bench_llm_connection', { apiKey, provider, baseUrl, model }),
  fetchLlmModels: (apiKey: string, baseUrl: string) => invoke<string[]>('fetch_llm_models', { apiKey, baseUrl }),

  getPromo: (placement: string) => invoke<PromoItemView[]>('get_promo', { placement }),
  sendFeedback: (message: string, zodVersion: string) => invoke<null>('send_feedback', { message, zodVersion }),
};

// The history as the page keeps it: the newest 200 entries.
export const HISTORY_PAGE_LIMIT = 200;
export const fetchRecentHistory = () => commands.getHistory(HISTORY_PAGE_LIMIT, 0);
