// The settings page's edits against its baseline: `config` of ZodStore is
// the record being edited, `savedConfig` the record the program holds.
import { commands } from '../../lib/commands';
import type { ZodConfig } from '../../store/types';
import { useZodStore } from '../../store/zodStore';

// Dirty while a baseline is set and the JSON of the two records differs.
export function isDirty(config: ZodConfig, saved: ZodConfig | null): boolean {
  return saved !== null && JSON.stringify(config) !== JSON.stringify(saved);
}

// On opening the page: the record being shown becomes the baseline only when
// there is none yet (after the onboarding). An existing baseline stays, so
// edits left unsaved on an earlier visit still count as unsaved.
export function adoptBaseline(): void {
  const s = useZodStore.getState();
  if (s.savedConfig === null) s.setSavedConfig(s.config);
}

// The program registered and stored `hotkey` (update_hotkey): the edited
// record and the baseline both take it, so neither Reset nor a later Save
// writes the old hotkey back while the new one is registered. The conflict
// banner goes away.
export function applyStoredHotkey(hotkey: string): void {
  const s = useZodStore.getState();
  s.updateConfig({ hotkey });
  if (s.savedConfig) s.setSavedConfig({ ...s.savedConfig, hotkey });
  s.setHotkeyConflict(null);
}

export const SAVE_FAILED_TEXT = 'Failed to save settings';

export type SaveOutcome = { ok: true } | { ok: false; message: string };

// Saves the edited record: the whole record first (update_config), then,
// when the start-at-login choice changed, the login entry (set_auto_start).
// Only when both went through does the saved record become the baseline; a
// refused login entry after a stored record keeps the page unsaved, so Save
// tries again. A thrown error shows its own message; a command's rejection
// is a plain string, whose text is not shown.
export async function saveSettings(): Promise<SaveOutcome> {
  const { config, savedConfig } = useZodStore.getState();
  try {
    await commands.updateConfig(config);
    if (savedConfig?.auto_start !== config.auto_start) await commands.setAutoStart(config.auto_start);
  } catch (e) {
    console.error('saving the settings failed', e);
    return { ok: false, message: e instanceof Error ? e.message : SAVE_FAILED_TEXT };
  }
  useZodStore.getState().setSavedConfig(config);
  return { ok: true };
}
