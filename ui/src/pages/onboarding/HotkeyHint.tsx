// "Hold Ctrl + Space to talk" or "Press … to start and stop", after the
// hotkey mode, with the hotkey in a key cap.
import { useTranslation } from 'react-i18next';

import { displayHotkey } from '../../lib/capsulePointer';
import { useZodStore } from '../../store/zodStore';

export function HotkeyHint({ className = '' }: { className?: string }) {
  const { t } = useTranslation();
  const hotkey = useZodStore((s) => s.config.hotkey);
  const toggle = useZodStore((s) => s.config.hotkey_mode) === 'toggle';
  return (
    <span className={`inline-flex flex-wrap items-center gap-1.5 text-sm text-fg ${className}`} data-testid="hotkey-hint">
      <span>{toggle ? t('onboarding.press') : t('onboarding.hold')}</span>
      <kbd className="rounded-[6px] border border-line bg-bg-3 px-1.5 py-0.5 font-mono text-xs text-fg shadow-[inset_0_-1px_0_var(--qd-line)]">
        {displayHotkey(hotkey ?? '')}
      </kbd>
      <span>{toggle ? t('onboarding.toStartStop') : t('onboarding.toTalk')}</span>
    </span>
  );
}
