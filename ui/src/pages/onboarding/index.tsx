// Placeholder until the onboarding is built: Skip stores the page's settings
// and marks the onboarding done, as the real wizard's Skip does.
import { settingsStore } from '../../bridge';
import { commands } from '../../lib/commands';
import { ONBOARDING_KEY } from '../../main/startup';
import { useZodStore } from '../../store/zodStore';

export default function OnboardingWizard() {
  const skip = async () => {
    try {
      await commands.updateConfig(useZodStore.getState().config);
    } catch {
      return;
    }
    await settingsStore.set(ONBOARDING_KEY, true).catch((e) => console.error('cannot store onboarding_completed', e));
    useZodStore.getState().setOnboardingCompleted(true);
  };
  return (
    <div className="flex h-full flex-col items-center justify-center gap-4">
      <button type="button" className="jelly-btn jelly-accent px-4 py-2 text-sm" onClick={() => void skip()}>
        Skip
      </button>
    </div>
  );
}
