// The commands of the main window's start-up, apart from what is done with
// their answers (./startup.ts), so that the page's entry can send them while
// React and the application's code are still loading. Only the bridge and
// the command wrappers are imported here: this module is part of the entry.
import { settingsStore } from '../bridge';
import { commands, fetchRecentHistory } from '../lib/commands';
import type { DictionaryEntry, HistoryEntry, SettingsFileProblem, Snippet, ZodConfig } from '../store/types';

export const ONBOARDING_KEY = 'onboarding_completed';

export interface StartupData {
  config: ZodConfig;
  history: HistoryEntry[];
  dictionary: DictionaryEntry[];
  snippets: Snippet[];
}

export interface StartupCommands {
  conflict: Promise<string | null>;
  // Whether the onboarding is done; never rejects. False while the settings
  // file cannot be read, and then `problem` says why.
  completed: Promise<boolean>;
  problem: Promise<SettingsFileProblem | null>;
  // The settings and the three lists, asked for only once the onboarding is
  // known to be done (null when it is not); rejects with the first failure.
  data: Promise<StartupData | null>;
  // What has already been answered, filled in as the answers arrive, so that
  // the first render can use answers that came in before it.
  settled: { completed?: boolean; problem?: SettingsFileProblem | null; data?: StartupData | null };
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

interface Onboarding {
  completed: boolean;
  problem: SettingsFileProblem | null;
}

// Whether the onboarding is done, or why the settings file cannot be read.
// A key that cannot be read may come from a file the user broke by hand:
// the program then says what is wrong with it. When it has become readable
// meanwhile, the key is read once more.
export async function readOnboarding(): Promise<Onboarding> {
  try {
    return { completed: (await settingsStore.get(ONBOARDING_KEY)) === true, problem: null };
  } catch (e) {
    console.error('cannot read onboarding_completed', e);
  }
  let problem: SettingsFileProblem | null;
  try {
    problem = await commands.reopenSettingsFile();
  } catch (e) {
    console.error('cannot learn why the settings file cannot be read', e);
    return { completed: false, problem: null };
  }
  if (problem) return { completed: false, problem };
  return { completed: await readOnboardingCompleted(), problem: null };
}

export function sendStartupCommands(): StartupCommands {
  const conflict = commands.getHotkeyConflict().then((c) => (typeof c === 'string' ? c : null));
  const onboarding = readOnboarding();
  const completed = onboarding.then((o) => o.completed);
  const problem = onboarding.then((o) => o.problem);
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
  void onboarding.then((o) => {
    settled.problem = o.problem;
    settled.completed = o.completed;
  });
  data.then(
    (d) => (settled.data = d),
    () => {},
  );
  return { conflict, completed, problem, data, settled };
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
