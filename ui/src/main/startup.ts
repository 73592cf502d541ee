// The start-up of the main window's page: the hotkey conflict, whether the
// onboarding is done, and when it is, the settings and the three lists. The
// commands themselves are sent by ./startupCommands.ts, as early as the
// page's entry can.
import { syncLanguageFromConfig } from '../i18n';
import { useZodStore } from '../store/zodStore';
import { takeStartupCommands } from './startupCommands';

export { ONBOARDING_KEY, readOnboardingCompleted } from './startupCommands';

export type StartupResult = 'onboarding' | 'ready' | 'failed';

// `onDecided` runs as soon as it is known whether the onboarding is done
// (the page stops showing its loading text then).
export async function runMainStartup(onDecided: (completed: boolean) => void): Promise<StartupResult> {
  const store = useZodStore.getState();
  const sent = takeStartupCommands();
  sent.conflict.then(
    (conflict) => useZodStore.getState().setHotkeyConflict(conflict),
    (e) => console.error('cannot read the hotkey conflict', e),
  );

  const completed = await sent.completed;
  store.setOnboardingCompleted(completed);
  if (!completed) {
    onDecided(false);
    return 'onboarding';
  }
  onDecided(true);
  try {
    const data = await sent.data;
    if (!data) return 'onboarding';
    const s = useZodStore.getState();
    s.setConfig(data.config);
    s.setSavedConfig(data.config);
    s.setHistory(data.history);
    s.setDictionary(data.dictionary);
    s.setSnippets(data.snippets);
    syncLanguageFromConfig(data.config.ui_language);
    return 'ready';
  } catch (e) {
    console.error('start-up failed', e);
    return 'failed';
  }
}
