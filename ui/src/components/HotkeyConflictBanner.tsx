// Shown while the configured hotkey could not be registered (another program
// holds it) until the user dismisses it; a different conflict brings it back.
import { TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { bannerVisible, INITIAL_BANNER, observeConflict } from '../lib/banner';
import { navigate } from '../lib/routes';
import { useZodStore } from '../store/zodStore';

export function HotkeyConflictBanner() {
  const { t } = useTranslation();
  const conflict = useZodStore((s) => s.hotkeyConflict);
  const [banner, setBanner] = useState(INITIAL_BANNER);
  const observed = observeConflict(banner, conflict);
  if (observed !== banner) setBanner(observed);
  if (!bannerVisible(observed, conflict)) return null;
  return (
    <div
      role="alert"
      className="flex shrink-0 items-start gap-3 border-b border-line bg-warning/12 px-5 py-3 text-sm text-fg"
    >
      <TriangleAlert size={18} className="mt-0.5 shrink-0 text-warning" aria-hidden="true" />
      <p className="min-w-0 flex-1 break-words">{t('settings.hotkeyOccupied', { hotkey: conflict })}</p>
      <button
        type="button"
        onClick={() => navigate('settings')}
        className="jelly-btn shrink-0 px-3 py-1 text-xs font-medium whitespace-nowrap text-fg"
      >
        {t('settings.hotkeyOccupiedAction')}
      </button>
      <button
        type="button"
        onClick={() => setBanner({ ...observed, dismissed: true })}
        className="shrink-0 rounded-md px-1.5 py-0.5 text-fg-2 hover:text-fg"
      >
        ✕
      </button>
    </div>
  );
}
