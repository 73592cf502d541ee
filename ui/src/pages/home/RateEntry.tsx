// The hourly-rate entry of the home page: shown while no rate is set, and
// when the user opens the money line to change or remove the rate.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { i18n } from '../../i18n';
import { commands } from '../../lib/commands';
import { useZodStore } from '../../store/zodStore';
import { readRate } from './stats';

export type RateOutcome = { ok: true } | { ok: false; message: string };

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

// Stores the rate read from `text` (0 when the field is empty or 0, which
// removes the rate) and the currency shown on top of the saved settings, so
// that edits left unsaved on the settings page are not saved with them. The
// edited record takes the two fields as well. A value that is not a rate,
// and a failed save, resolve with the message to show; nothing is stored.
export async function saveHourlyRate(text: string, currency: string): Promise<RateOutcome> {
  const input = readRate(text);
  if (input.kind === 'invalid') return { ok: false, message: i18n.t('home.rate.invalid') };
  const rate = input.kind === 'rate' ? input.rate : 0;
  const { config, savedConfig } = useZodStore.getState();
  const base = savedConfig ?? config;
  if (rate === 0 && !(base.hourly_rate > 0)) return { ok: true };
  const patch = { hourly_rate: rate, currency };
  const record = { ...base, ...patch };
  try {
    await commands.updateConfig(record);
  } catch (e) {
    console.error('saving the hourly rate failed', e);
    return { ok: false, message: i18n.t('home.rate.saveFailed', { error: errorText(e) }) };
  }
  const s = useZodStore.getState();
  s.setSavedConfig(record);
  s.updateConfig(patch);
  return { ok: true };
}

interface RateEntryProps {
  currency: string;
  // The rate being changed; absent while none is set.
  rate?: number;
  // Called once the rate is stored, or the change is cancelled.
  onDone?: () => void;
}

// A text field with the decimal keypad: a number field would drop "12,5"
// before the page could read it.
export function RateEntry({ currency, rate, onDone }: RateEntryProps) {
  const { t } = useTranslation();
  const changing = rate !== undefined;
  const [text, setText] = useState(changing ? String(rate) : '');
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState('');

  const save = async () => {
    if (saving) return;
    setSaving(true);
    setMessage('');
    const outcome = await saveHourlyRate(text, currency);
    setSaving(false);
    if (!outcome.ok) {
      setMessage(outcome.message);
      return;
    }
    setText('');
    onDone?.();
  };

  return (
    <form
      className="mt-1 flex flex-col gap-1.5"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-sm text-fg-2">{t('home.rate.prompt')}</span>
        <input
          type="text"
          inputMode="decimal"
          aria-label={t('home.rate.placeholder')}
          aria-invalid={message !== ''}
          aria-describedby={message ? 'rate-message' : undefined}
          placeholder={t('home.rate.placeholder')}
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setMessage('');
          }}
          onKeyDown={(e) => {
            if (e.key === 'Escape' && changing) onDone?.();
          }}
          autoFocus={changing}
          className="w-32 rounded-[10px] border border-line bg-bg px-3 py-1.5 text-sm text-fg outline-none placeholder:text-fg-3 focus:border-line-focus"
        />
        <span className="text-sm text-fg-2">{currency}</span>
        <button
          type="submit"
          disabled={saving || (!changing && !text.trim())}
          className="jelly-btn jelly-accent px-3.5 py-1.5 text-sm font-medium"
        >
          {t('home.rate.save')}
        </button>
        {changing && (
          <button type="button" onClick={onDone} disabled={saving} className="jelly-btn px-3.5 py-1.5 text-sm text-fg">
            {t('home.rate.cancel')}
          </button>
        )}
      </div>
      {message && (
        <p id="rate-message" role="alert" className="text-xs break-words text-error">
          {message}
        </p>
      )}
    </form>
  );
}
