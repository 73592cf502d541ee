// The capsule window's application. For now: the listeners, the theme and
// the settings it follows, and the idle pill.
import { useEffect } from 'react';

import { syncLanguageFromConfig } from '../i18n';
import { commands } from '../lib/commands';
import { useTheme } from '../lib/theme';
import { useEventListeners } from '../store/events';
import { useZodStore } from '../store/zodStore';
import { LogoMark } from '../components/LogoMark';

export default function CapsuleZod() {
  useEventListeners('capsule');
  useTheme();
  useEffect(() => {
    commands.getConfig().then(
      (config) => {
        useZodStore.getState().setConfig(config);
        syncLanguageFromConfig(config.ui_language);
      },
      (e) => console.error('cannot load the settings', e),
    );
  }, []);
  return (
    <div className="flex h-full items-center pl-3">
      <div className="flex h-9 w-9 items-center justify-center rounded-full bg-[#141414] text-accent shadow-[0_2px_8px_rgb(0_0_0/35%)]">
        <LogoMark size={18} />
      </div>
    </div>
  );
}
