// Plausible answers of every command for tests and the browser check: a
// configured program after its onboarding, with a little history.
import type { Answer } from './fakeBridge';
import { DEFAULT_UI_CONFIG } from '../store/zodStore';
import type { HistoryEntry, TimeStats, ZodConfig } from '../store/types';

export const STORED_CONFIG: ZodConfig = {
  ...DEFAULT_UI_CONFIG,
  stt_api_key: 'gsk_test',
  llm_api_key: 'gsk_test',
  is_supporter: false,
  output_mode_migrated: true,
};

export const SAMPLE_HISTORY: HistoryEntry[] = [
  {
    id: 2,
    created_at: '2026-03-02T10:15:00',
    zod_name: 'firefox',
    zod_dera: 'Chat',
    raw_text: 'hello um world',
    polished_text: 'Hello, world.',
    language: 'en',
    duration_ms: 2100,
  },
  {
    id: 1,
    created_at: '2026-03-01T09:00:00',
    zod_name: 'code',
    zod_dera: 'Code',
    raw_text: 'привет мир',
    polished_text: 'Привет, мир.',
    language: 'ru',
    duration_ms: 1500,
  },
];

export const SAMPLE_TIME_STATS: TimeStats = {
  days: [
    {
      date: '2026-03-01',
      saved_seconds: 3000,
      words: 600,
      dictations: 10,
      typed_seconds: 900,
      spoke_seconds: 300,
      measured_seconds: 300,
      measured_words: 600,
    },
    {
      date: '2026-03-02',
      saved_seconds: 2400,
      words: 500,
      dictations: 8,
      typed_seconds: 750,
      spoke_seconds: 250,
      measured_seconds: 250,
      measured_words: 500,
    },
  ],
  since: '2026-03-01',
};

export function defaultAnswers(): Record<string, Answer> {
  return {
    get_config: { value: STORED_CONFIG },
    update_config: { value: null },
    get_history: { value: SAMPLE_HISTORY },
    clear_history: { value: null },
    get_dictionary: { value: [{ id: 1, word: 'Quor Dive', pronunciation: 'kvor dive' }] },
    add_dictionary_entry: { value: null },
    remove_dictionary_entry: { value: null },
    get_snippets: { value: [{ trigger: 'подпись', body: 'Best regards,\nAnna' }] },
    add_snippet: { value: null },
    remove_snippet: { value: null },
    get_stats: { value: { total_dictations: 18, total_words: 1100, today: 3, streak: 2 } },
    get_time_stats: { value: SAMPLE_TIME_STATS },
    get_hotkey_conflict: { value: null },
    pause_hotkey: { value: null },
    resume_hotkey: { value: null },
    update_hotkey: { value: null },
    set_auto_start: { value: null },
    open_recordings_dir: { value: null },
    open_log_dir: { value: null },
    open_data_dir: { value: null },
    reopen_settings_file: { value: null },
    start_recording: { value: null },
    stop_recording: { value: null },
    abort_recording: { value: null },
    test_stt_connection: { value: true },
    test_llm_connection: { value: true },
    bench_stt_connection: { value: 240 },
    bench_llm_connection: { value: 380 },
    fetch_llm_models: { value: ['openai/gpt-oss-120b', 'llama-3.3-70b-versatile'] },
    get_promo: { value: [] },
    send_feedback: { value: null },
    check_accessibility_permission: { value: true },
    request_accessibility_permission: { value: true },
    'plugin:app|version': { value: '0.7.11' },
    'plugin:store|get': { value: true },
    'plugin:store|set': { value: null },
    'plugin:opener|open_url': { value: null },
    'plugin:event|emit_to': { value: null },
    'plugin:process|exit': { value: null },
    'plugin:window|show': { value: null },
    'plugin:window|hide': { value: null },
    'plugin:window|set_focus': { value: null },
    'plugin:window|set_size': { value: null },
    'plugin:window|set_position': { value: null },
    'plugin:window|start_dragging': { value: null },
    'plugin:window|set_visible_shape': { value: null },
    'plugin:window|set_popup_grab': { value: null },
    'plugin:window|set_level_meter': { value: null },
    'plugin:window|set_idle_mark': { value: null },
    'plugin:window|current_monitor': {
      value: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 },
    },
  };
}
