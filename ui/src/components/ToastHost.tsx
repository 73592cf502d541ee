// The stack of toasts in the top right corner of the main window.
import { AnimatePresence } from 'motion/react';
import * as m from 'motion/react-m';
import { CircleAlert, CircleCheck, Info } from 'lucide-react';
import { useEffect } from 'react';

import { attachToastHost, type ToastKind, useToastStore } from '../lib/toast';

const LOOK: Record<ToastKind, { icon: typeof Info; colour: string }> = {
  success: { icon: CircleCheck, colour: 'text-success' },
  error: { icon: CircleAlert, colour: 'text-error' },
  info: { icon: Info, colour: 'text-accent' },
};

export function ToastHost() {
  const toasts = useToastStore((s) => s.toasts);
  useEffect(() => attachToastHost(), []);
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed top-3 right-3 z-50 flex w-[320px] max-w-[calc(100vw-24px)] flex-col gap-2"
    >
      <AnimatePresence initial={false}>
        {toasts.map((toast) => {
          const { icon: Icon, colour } = LOOK[toast.kind];
          return (
            <m.div
              key={toast.id}
              role={toast.kind === 'error' ? 'alert' : 'status'}
              data-kind={toast.kind}
              initial={{ opacity: 0, x: 40 }}
              animate={{ opacity: 1, x: 0 }}
              exit={{ opacity: 0, x: 40 }}
              transition={{ type: 'spring', stiffness: 420, damping: 32 }}
              className="jelly-card pointer-events-auto flex items-start gap-2.5 bg-bg px-3.5 py-3 text-sm text-fg"
            >
              <Icon size={18} className={`mt-px shrink-0 ${colour}`} aria-hidden="true" />
              <span className="min-w-0 break-words">{toast.text}</span>
            </m.div>
          );
        })}
      </AnimatePresence>
    </div>
  );
}
