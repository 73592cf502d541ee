// The onboarding as a step machine: which step may go on, what each step
// change saves, and how the wizard ends. Components call these; the state
// lives in ZodStore (onboardingStep, config, the two test statuses).
import { settingsStore } from '../../bridge';
import { i18n } from '../../i18n';
import { commands } from '../../lib/commands';
import { toast, useToastStore } from '../../lib/toast';
import { ONBOARDING_KEY } from '../../main/startup';
import { useZodStore } from '../../store/zodStore';
import type { TestStatus, ZodConfig } from '../../store/types';

export const STEP_COUNT = 5;
export const LAST_STEP = STEP_COUNT - 1;

// Next is open on every step but the two service steps, which need a passed
// connection test.
export function nextEnabled(step: number, stt: TestStatus, llm: TestStatus): boolean {
  if (step === 1) return stt === 'success';
  if (step === 2) return llm === 'success';
  return true;
}

export type KeyField = 'stt_api_key' | 'llm_api_key';

// The service keys the user has typed into (or cleared) during this run of
// the wizard. A key that is empty and untouched is left out of what the
// wizard saves, so the stored one stays: the settings may have come back
// without keys (a locked keyring), and an existing user must not lose them.
const edited = new Set<KeyField>();

export function startWizardSession(): void {
  edited.clear();
}

export function markKeyEdited(field: KeyField): void {
  edited.add(field);
}

export function recordToSave(config: ZodConfig, editedKeys: ReadonlySet<KeyField> = edited): Partial<ZodConfig> {
  const record: Partial<ZodConfig> = { ...config };
  for (const field of ['stt_api_key', 'llm_api_key'] as const) {
    if (!config[field] && !editedKeys.has(field)) delete record[field];
  }
  return record;
}

function save(): Promise<null> {
  // The program reads the record over its stored one: keys left out keep
  // their stored values.
  return commands.updateConfig(recordToSave(useZodStore.getState().config) as ZodConfig);
}

function moveTo(step: number): void {
  useZodStore.getState().setOnboardingStep(Math.max(0, Math.min(LAST_STEP, step)));
}

// Saves the record; the refusal's text when the program refused it, else
// null.
async function trySave(): Promise<string | null> {
  try {
    await save();
    return null;
  } catch (e) {
    console.error('the settings were not saved', e);
    return String(e);
  }
}

// Next on steps 0 to 3 and Back on steps 1 to 4: save, then change the step
// also when the save was refused; the refusal's text is returned for the
// wizard to show.
export async function goNext(): Promise<string | null> {
  const refused = await trySave();
  moveTo(useZodStore.getState().onboardingStep + 1);
  return refused;
}

export async function goBack(): Promise<string | null> {
  const refused = await trySave();
  moveTo(useZodStore.getState().onboardingStep - 1);
  return refused;
}

// An error toast raised once the pages' toast host is there: the wizard has
// none, and toasts raised without one are dropped.
function toastOncePagesShow(text: string): void {
  if (useToastStore.getState().hosts > 0) {
    toast.error(text);
    return;
  }
  const stop = useToastStore.subscribe((s) => {
    if (s.hosts === 0) return;
    stop();
    toast.error(text);
  });
}

// Get Started and Skip: save, bring the login entry in line with the saved
// choice, mark the onboarding done and show the pages. A refused save keeps
// the wizard where it is and returns the refusal's text; a login entry or a
// store key that cannot be written does not stop the wizard from ending (it
// shows again at the next start when the key was not stored), and the pages
// then say what was not saved.
export async function finishWizard(): Promise<string | null> {
  const refused = await trySave();
  if (refused !== null) return refused;
  const { auto_start } = useZodStore.getState().config;
  await commands.setAutoStart(auto_start === true).catch((e) => {
    console.error('the login entry was not changed', e);
    toastOncePagesShow(i18n.t('onboarding.loginEntryNotChanged', { error: String(e) }));
  });
  await settingsStore.set(ONBOARDING_KEY, true).catch((e) => {
    console.error('cannot store onboarding_completed', e);
    toastOncePagesShow(i18n.t('onboarding.completionNotStored', { error: String(e) }));
  });
  useZodStore.getState().setOnboardingCompleted(true);
  return null;
}
