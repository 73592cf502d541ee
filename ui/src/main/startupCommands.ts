// The commands of the main window's start-up, apart from what is done with
// their answers (./startup.ts), so that the page's entry can send them while
// React and the application's code are still loading. Only the bridge and
// the command wrappers are imported here: this module is part of the entry.
import { settingsStore } from '../bridge';
import { commands, fetchRecentHistory } from '../lib/commands';
import type { DictionaryEntry, HistoryEntry, Snippet, ZodConfig } from '../store/types';

export const ONBOARDING_KEY = 'onboarding_completed';

export interface StartupData {
  config: ZodConfig;
  history: HistoryEntry[];
  dictionary: DictionaryEntry[];
  snippets: Snippet[];
}

export interface StartupCommands {
  conflict: Promise<string | null>;
  // Whether the onboarding is done; never rejects.
  completed: Promise<boolean>;
  // The settings and the three lists, asked for only once the onboarding is
  // known to be done (null when it is not); rejects with the first failure.
  data: Promise<StartupData | null>;
  // What has already been answered, filled in as the answers arrive, so that
  // the first render can use answers that came in before it.
  settled: { completed?: boolean; data?: StartupData | null };
}

// Only the stored boolean true counts as done; any failure as not done.
export async function readOnboardingCompleted(): Promise<boolean> {
  try {
    return (await settingsStore.get(ONBOARDING_KEY)) === true;
  } catch (e) {
    console.error('cannot read onboarding_completed', e);
    return false;
  }
}

export function sendStartupCommands(): StartupCommands {
  const conflict = commands.getHotkeyConflict().then((c) => (typeof c === 'string' ? c : null));
  const completed = readOnboardingCompleted();
  const data = completed.then(async (done): Promise<StartupData | null> => {
    if (!done) return null;
    const [config, history, dictionary, snippets] = await Promise.all([
      commands.getConfig(),
      fetchRecentHistory(),
      commands.getDictionary(),
      commands.getSnippets(),
    ]);
    return { config, history, dictionary, snippets };
  });
  // Answers wait here until the application takes them; a failure is
  // reported by whoever takes it, not as an unhandled rejection meanwhile.
  conflict.catch(() => {});
  const settled: StartupCommands['settled'] = {};
  void completed.then((done) => (settled.completed = done));
  data.then(
    (d) => (settled.data = d),
    () => {},
  );
  return { conflict, completed, data, settled };
}

let early: StartupCommands | null = null;

// The entry calls this for the main window before the application loads.
export function sendStartupCommandsEarly(): void {
  early ??= sendStartupCommands();
}

// The commands sent early while they are not yet taken, else null.
export function peekStartupCommands(): StartupCommands | null {
  return early;
}

// The commands sent early, once; after that (or without them) sends them anew.
export function takeStartupCommands(): StartupCommands {
  const taken = early ?? sendStartupCommands();
  early = null;
  return taken;
}
