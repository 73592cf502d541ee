// The start-up of the main window's page: the hotkey conflict, whether the
// onboarding is done, and when it is, the settings and the three lists.
import { settingsStore } from '../bridge';
import { syncLanguageFromConfig } from '../i18n';
import { commands, fetchRecentHistory } from '../lib/commands';
import { useZodStore } from '../store/zodStore';

export const ONBOARDING_KEY = 'onboarding_completed';

export type StartupResult = 'onboarding' | 'ready' | 'failed';

// Only the stored boolean true counts as done; any failure as not done.
export async function readOnboardingCompleted(): Promise<boolean> {
  try {
    return (await settingsStore.get(ONBOARDING_KEY)) === true;
  } catch (e) {
    console.error('cannot read onboarding_completed', e);
    return false;
  }
}

// `onDecided` runs as soon as it is known whether the onboarding is done
// (the page stops showing its loading text then).
export async function runMainStartup(onDecided: (completed: boolean) => void): Promise<StartupResult> {
  const store = useZodStore.getState();
  commands.getHotkeyConflict().then(
    (conflict) => useZodStore.getState().setHotkeyConflict(typeof conflict === 'string' ? conflict : null),
    (e) => console.error('cannot read the hotkey conflict', e),
  );

  const completed = await readOnboardingCompleted();
  store.setOnboardingCompleted(completed);
  if (!completed) {
    onDecided(false);
    return 'onboarding';
  }
  onDecided(true);
  try {
    const [config, history, dictionary, snippets] = await Promise.all([
      commands.getConfig(),
      fetchRecentHistory(),
      commands.getDictionary(),
      commands.getSnippets(),
    ]);
    const s = useZodStore.getState();
    s.setConfig(config);
    s.setSavedConfig(config);
    s.setHistory(history);
    s.setDictionary(dictionary);
    s.setSnippets(snippets);
    syncLanguageFromConfig(config.ui_language);
    return 'ready';
  } catch (e) {
    console.error('start-up failed', e);
    return 'failed';
  }
}
