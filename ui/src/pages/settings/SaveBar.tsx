// The bar at the bottom of the settings page, shown while the edits differ
// from the saved record: Reset and Save, then "Settings saved" for 1500 ms
// before it slides away, or the failure. Its texts are English in both
// interface languages.
import { AnimatePresence } from 'motion/react';
import * as m from 'motion/react-m';
import { useEffect, useRef, useState } from 'react';

import { useZodStore } from '../../store/zodStore';
import { Spinner } from './controls';
import { isDirty, saveSettings } from './settingsState';

export const SAVED_NOTICE_MS = 1500;

type Status = 'idle' | 'success' | 'error';

const LOOK: Record<Status, { text: string; tint: string }> = {
  idle: { text: 'text-warning', tint: 'border-warning/40 bg-warning/10' },
  success: { text: 'text-success', tint: 'border-success/40 bg-success/10' },
  error: { text: 'text-error', tint: 'border-error/40 bg-error/10' },
};

export function SaveBar() {
  const dirty = useZodStore((s) => isDirty(s.config, s.savedConfig));
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState<Status>('idle');
  const [message, setMessage] = useState('');
  const savingRef = useRef(false);
  const noticeTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  useEffect(() => () => clearTimeout(noticeTimer.current), []);

  // A new edit while "Settings saved" shows brings the buttons back.
  useEffect(() => {
    if (!dirty) return;
    clearTimeout(noticeTimer.current);
    setStatus((s) => (s === 'success' ? 'idle' : s));
  }, [dirty]);

  const reset = () => {
    setStatus('idle');
    setMessage('');
    useZodStore.getState().resetConfig();
  };

  const save = async () => {
    if (savingRef.current) return;
    savingRef.current = true;
    setSaving(true);
    setStatus('idle');
    setMessage('');
    clearTimeout(noticeTimer.current);
    const outcome = await saveSettings();
    if (outcome.ok) {
      setStatus('success');
      noticeTimer.current = setTimeout(() => setStatus('idle'), SAVED_NOTICE_MS);
    } else {
      setMessage(outcome.message);
      setStatus('error');
    }
    savingRef.current = false;
    setSaving(false);
  };

  let text = 'Unsaved changes';
  if (status === 'success') text = 'Settings saved';
  else if (status === 'error') text = message || 'Save failed';
  const look = LOOK[status];

  return (
    <AnimatePresence initial={false}>
      {(dirty || status === 'success') && (
        <m.div
          key="save-bar"
          role="region"
          aria-label="Save settings"
          initial={{ y: 80, opacity: 0 }}
          animate={{ y: 0, opacity: 1 }}
          exit={{ y: 80, opacity: 0 }}
          transition={{ type: 'spring', stiffness: 420, damping: 34 }}
          className={`jelly-card mx-6 mb-5 flex shrink-0 items-center gap-3 border px-4 py-3 ${look.tint}`}
        >
          <span role="status" className={`min-w-0 flex-1 text-sm font-medium break-words ${look.text}`}>
            {text}
          </span>
          {status !== 'success' && (
            <>
              <button
                type="button"
                onClick={reset}
                disabled={saving}
                className="jelly-btn shrink-0 px-3.5 py-1.5 text-sm text-fg"
              >
                Reset
              </button>
              <button
                type="button"
                onClick={() => void save()}
                disabled={saving}
                className="jelly-btn jelly-accent flex shrink-0 items-center gap-1.5 px-4 py-1.5 text-sm font-medium"
              >
                {saving && <Spinner />}
                {saving ? 'Saving...' : 'Save'}
              </button>
            </>
          )}
        </m.div>
      )}
    </AnimatePresence>
  );
}
