// The two interface-language buttons (the native name over the English one),
// used by the about page and the onboarding. The selected one is the
// settings' ui_language, else the current language, else Russian.
import { useTranslation } from 'react-i18next';

import { useZodStore } from '../store/zodStore';

export const LANGUAGE_CHOICES = [
  { code: 'ru', native: 'Русский', english: 'Russian' },
  { code: 'en', native: 'English', english: 'English' },
] as const;

export function selectedLanguage(configLanguage: string | undefined, current: string | undefined): string {
  return configLanguage || current || 'ru';
}

export function LanguagePicker({ onChoose }: { onChoose: (code: string) => void }) {
  const { i18n } = useTranslation();
  const configLanguage = useZodStore((s) => s.config.ui_language);
  const selected = selectedLanguage(configLanguage, i18n.language);
  return (
    <div role="radiogroup" className="grid grid-cols-2 gap-2">
      {LANGUAGE_CHOICES.map((l) => {
        const on = l.code === selected;
        return (
          <button
            key={l.code}
            type="button"
            role="radio"
            aria-checked={on}
            lang={l.code}
            onClick={() => onChoose(l.code)}
            className={`jelly-btn flex flex-col items-center px-3 py-2.5 ${on ? 'jelly-accent' : 'text-fg'}`}
          >
            <span className="text-sm font-semibold">{l.native}</span>
            <span className={`text-xs ${on ? 'opacity-70' : 'text-fg-3'}`}>{l.english}</span>
          </button>
        );
      })}
    </div>
  );
}
