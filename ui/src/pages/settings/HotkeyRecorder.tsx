// The hotkey field of the settings page: a click starts listening for a new
// combination (the machine in hotkeyRecorder.ts decides what each key
// does); while listening, key presses and releases of the whole window are
// taken in the capture phase and kept from the page.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { useTranslation } from 'react-i18next';

import { commands } from '../../lib/commands';
import { useZodStore } from '../../store/zodStore';
import { HotkeyRecorderMachine, type KeyInput, type RecorderError } from './hotkeyRecorder';
import { applyStoredHotkey } from './settingsState';

function keyInput(e: KeyboardEvent): KeyInput {
  return {
    key: e.key,
    code: e.code,
    ctrlKey: e.ctrlKey,
    altKey: e.altKey,
    shiftKey: e.shiftKey,
    metaKey: e.metaKey,
    repeat: e.repeat,
  };
}

export function useRecorderErrorText(): (error: RecorderError) => string {
  const { t } = useTranslation();
  return (error) => ('text' in error ? error.text : t(error.key, error.values));
}

export function HotkeyRecorder() {
  const { t } = useTranslation();
  const errorText = useRecorderErrorText();
  const hotkey = useZodStore((s) => s.config.hotkey);
  const [machine] = useState(
    () =>
      new HotkeyRecorderMachine({
        pause: commands.pauseHotkey,
        resume: commands.resumeHotkey,
        update: commands.updateHotkey,
        apply: applyStoredHotkey,
      }),
  );
  const state = useSyncExternalStore(machine.subscribe, machine.getState);
  const listening = state.phase === 'listening';

  // Leaving the page while listening puts the stored hotkey back.
  useEffect(() => () => machine.dispatch({ type: 'leave' }), [machine]);

  useEffect(() => {
    if (!listening) return;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      machine.dispatch({ type: e.type === 'keydown' ? 'keydown' : 'keyup', input: keyInput(e) });
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('keyup', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('keyup', onKey, true);
    };
  }, [listening, machine]);

  let shown: string;
  if (listening) shown = state.captured ?? state.preview ?? t('settings.pressKeyCombination');
  else if (state.phase === 'committing') shown = state.captured ?? hotkey;
  else shown = hotkey;

  return (
    <div className="flex flex-col gap-2">
      <button
        type="button"
        // The name carries what the button shows: the combination, or the
        // request to press one.
        aria-label={`${t('settings.hotkey')}: ${shown}`}
        aria-pressed={listening}
        disabled={state.phase === 'committing'}
        onClick={() => machine.dispatch({ type: 'click' })}
        className={`w-full rounded-[12px] border px-4 py-3 text-center font-mono text-[15px] break-all transition-colors duration-150 ${
          listening
            ? 'border-line-focus bg-accent-light text-fg'
            : 'jelly-btn text-fg'
        }`}
      >
        {shown}
      </button>
      {listening && state.captured !== null && (
        <div className="flex gap-2">
          <button
            type="button"
            onClick={() => machine.dispatch({ type: 'save' })}
            className="jelly-btn jelly-accent flex-1 px-3 py-1.5 text-sm font-medium"
          >
            {t('settings.hotkeySave')}
          </button>
          <button
            type="button"
            onClick={() => machine.dispatch({ type: 'cancel' })}
            className="jelly-btn flex-1 px-3 py-1.5 text-sm text-fg"
          >
            {t('settings.hotkeyCancel')}
          </button>
        </div>
      )}
      {state.error && (
        <p role="alert" className="text-xs break-words text-error">
          {errorText(state.error)}
        </p>
      )}
    </div>
  );
}
