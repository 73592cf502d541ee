// The shell's animated parts, a chunk of their own that loads once the first
// screen is drawn (./shellMotionLoader.ts), so the animation library is not
// part of the code run before it: the sidebar's sliding highlight and the
// toasts' stack. Each draws inside its own MotionScope.
import { AnimatePresence } from 'motion/react';
import * as m from 'motion/react-m';
import { CircleAlert, CircleCheck, Info } from 'lucide-react';

import type { Toast, ToastKind } from '../lib/toast';
import { MotionScope } from './MotionScope';

export function SidebarHighlight({ y, height }: { y: number; height: number }) {
  return (
    <MotionScope>
      <m.div
        aria-hidden="true"
        className="jelly-accent absolute right-2.5 left-2.5 top-0 z-0 rounded-[12px]"
        initial={false}
        animate={{ y, height }}
        transition={{ type: 'spring', stiffness: 500, damping: 38 }}
      />
    </MotionScope>
  );
}

const LOOK: Record<ToastKind, { icon: typeof Info; colour: string }> = {
  success: { icon: CircleCheck, colour: 'text-success' },
  error: { icon: CircleAlert, colour: 'text-error' },
  info: { icon: Info, colour: 'text-accent' },
};

export function ToastList({ toasts }: { toasts: readonly Toast[] }) {
  return (
    <MotionScope>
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
    </MotionScope>
  );
}
