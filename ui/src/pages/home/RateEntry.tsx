// The hourly-rate entry of the home page, shown while no rate is set.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { commands } from '../../lib/commands';
import { useZodStore } from '../../store/zodStore';
import { parseRate } from './stats';

// Stores the rate and the currency shown in a copy of the edited record,
// which then becomes both the edited and the saved record. Resolves false
// when nothing was stored: a field that holds no rate above 0, or a failed
// save (logged).
export async function saveHourlyRate(text: string, currency: string): Promise<boolean> {
  const rate = parseRate(text);
  if (rate === null) return false;
  const record = { ...useZodStore.getState().config, hourly_rate: rate, currency };
  try {
    await commands.updateConfig(record);
  } catch (e) {
    console.error('saving the hourly rate failed', e);
    return false;
  }
  const s = useZodStore.getState();
  s.setConfig(record);
  s.setSavedConfig(record);
  return true;
}

// A text field with the decimal keypad: a number field would drop "12,5"
// before the page could read it.
export function RateEntry({ currency }: { currency: string }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);

  const save = async () => {
    if (saving) return;
    setSaving(true);
    if (await saveHourlyRate(text, currency)) setText('');
    setSaving(false);
  };

  return (
    <form
      className="mt-1 flex flex-wrap items-center gap-2"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <span className="text-sm text-fg-2">{t('home.rate.prompt')}</span>
      <input
        type="text"
        inputMode="decimal"
        aria-label={t('home.rate.placeholder')}
        placeholder={t('home.rate.placeholder')}
        value={text}
        onChange={(e) => setText(e.target.value)}
        className="w-32 rounded-[10px] border border-line bg-bg px-3 py-1.5 text-sm text-fg outline-none placeholder:text-fg-3 focus:border-line-focus"
      />
      <span className="text-sm text-fg-2">{currency}</span>
      <button
        type="submit"
        disabled={saving || !text.trim()}
        className="jelly-btn jelly-accent px-3.5 py-1.5 text-sm font-medium"
      >
        {t('home.rate.save')}
      </button>
    </form>
  );
}
