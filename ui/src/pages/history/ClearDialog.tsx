// The confirmation before the whole history is deleted; a click outside the
// dialog or Escape cancels.
import { useEffect, useId, useRef } from 'react';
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
    cancelRef.current?.focus();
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
            className="jelly-btn border-error/40 bg-error px-3.5 py-1.5 text-sm font-medium text-white"
          >
            {t('history.clearConfirmBtn')}
          </button>
        </div>
      </div>
    </div>
  );
}
