// The confirmation before the whole history is deleted; a click outside the
// dialog or Escape cancels. While it is open, Tab and Shift+Tab go round its
// own buttons; when it closes, the focus goes back to where it was when it
// opened (the button that opened it).
import { useEffect, useId, useRef, type KeyboardEvent as ReactKeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';

interface ClearDialogProps {
  onCancel: () => void;
  onConfirm: () => void;
}

export function ClearDialog({ onCancel, onConfirm }: ClearDialogProps) {
  const { t } = useTranslation();
  const titleId = useId();
  const bodyId = useId();
  const cancelRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    cancelRef.current?.focus();
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onCancel]);

  return (
    <div
      className="fixed inset-0 z-40 flex items-center justify-center bg-black/35 p-6"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div
        role="alertdialog"
        onKeyDown={keepFocusInside}
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={bodyId}
        className="jelly-card flex w-full max-w-[380px] flex-col gap-3 bg-bg p-5"
      >
        <h2 id={titleId} className="text-base font-semibold text-fg">
          {t('history.clearTitle')}
        </h2>
        <p id={bodyId} className="text-sm text-fg-2">
          {t('history.clearBody')}
        </p>
        <div className="mt-2 flex justify-end gap-2">
          <button ref={cancelRef} type="button" onClick={onCancel} className="jelly-btn px-3.5 py-1.5 text-sm text-fg">
            {t('history.clearCancel')}
          </button>
          <button
            type="button"
            onClick={onConfirm}
            className="jelly-btn jelly-danger px-3.5 py-1.5 text-sm font-medium"
          >
            {t('history.clearConfirmBtn')}
          </button>
        </div>
      </div>
    </div>
  );
}

// Tab on the last control goes to the first, Shift+Tab on the first to the
// last; the browser's own move would leave the dialog.
function keepFocusInside(e: ReactKeyboardEvent<HTMLElement>) {
  if (e.key !== 'Tab') return;
  const controls = [...e.currentTarget.querySelectorAll<HTMLElement>('button:not(:disabled)')];
  if (controls.length === 0) return;
  const at = controls.indexOf(document.activeElement as HTMLElement);
  const next = e.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : (at + 1) % controls.length;
  e.preventDefault();
  controls[next].focus();
}
