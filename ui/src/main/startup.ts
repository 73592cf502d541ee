// The start-up of the main window's page: the hotkey conflict, whether the
// onboarding is done, and when it is, the settings and the three lists. The
// commands themselves are sent by ./startupCommands.ts, as early as the
// page's entry can.
import { syncLanguageFromConfig } from '../i18n';
import { useZodStore } from '../store/zodStore';
import { peekStartupCommands, takeStartupCommands, type StartupCommands, type StartupData } from './startupCommands';

export { ONBOARDING_KEY, readOnboardingCompleted } from './startupCommands';

// 'unreadable': the settings file cannot be read; `settingsFileProblem` of
// ZodStore says why.
export type StartupResult = 'onboarding' | 'ready' | 'failed' | 'unreadable';

function followConflict(sent: StartupCommands): void {
  sent.conflict.then(
    (conflict) => useZodStore.getState().setHotkeyConflict(conflict),
    (e) => console.error('cannot read the hotkey conflict', e),
  );
}

function applyData(data: StartupData): void {
  const s = useZodStore.getState();
  s.setConfig(data.config);
  s.setSavedConfig(data.config);
  s.setHistory(data.history);
  s.setDictionary(data.dictionary);
  s.setSnippets(data.snippets);
  syncLanguageFromConfig(data.config.ui_language);
}

// When the commands sent early have all been answered already, takes their
// answers into the store at once and says what to show, so that the first
// render draws the screen rather than the loading text; else null (nothing
// taken: runMainStartup takes them).
export function takeSettledStartup(): Exclude<StartupResult, 'failed'> | null {
  const sent = peekStartupCommands();
  const { completed, problem, data } = sent?.settled ?? {};
  if (!sent || completed === undefined || (completed && data === undefined)) return null;
  takeStartupCommands();
  followConflict(sent);
  useZodStore.getState().setSettingsFileProblem(problem ?? null);
  if (problem) return 'unreadable';
  useZodStore.getState().setOnboardingCompleted(completed);
  if (!completed || !data) return 'onboarding';
  applyData(data);
  return 'ready';
}

// `onDecided` runs as soon as it is known whether the onboarding is done
// (the page stops showing its loading text then); not when the settings
// file cannot be read.
export async function runMainStartup(onDecided: (completed: boolean) => void): Promise<StartupResult> {
  const store = useZodStore.getState();
  const sent = takeStartupCommands();
  followConflict(sent);

  const completed = await sent.completed;
  const problem = await sent.problem;
  store.setSettingsFileProblem(problem);
  if (problem) return 'unreadable';
  store.setOnboardingCompleted(completed);
  if (!completed) {
    onDecided(false);
    return 'onboarding';
  }
  onDecided(true);
  try {
    const data = await sent.data;
    if (!data) return 'onboarding';
    applyData(data);
    return 'ready';
  } catch (e) {
    console.error('start-up failed', e);
    return 'failed';
  }
}
