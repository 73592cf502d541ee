// The stack of toasts in the top right corner of the main window. The
// animated list is part of the shell's animation chunk (./shellMotion.tsx).
import { useEffect } from 'react';

import { attachToastHost, useToastStore } from '../lib/toast';
import { loadShellMotion, useShellMotion } from './shellMotionLoader';

export function ToastHost() {
  const toasts = useToastStore((s) => s.toasts);
  const motion = useShellMotion();
  useEffect(() => attachToastHost(), []);
  const waiting = !motion && toasts.length > 0;
  useEffect(() => {
    if (waiting) loadShellMotion().catch((e: unknown) => console.error('cannot load the toasts', e));
  }, [waiting]);
  return (
    <div
      aria-live="polite"
      className="pointer-events-none fixed top-3 right-3 z-50 flex w-[320px] max-w-[calc(100vw-24px)] flex-col gap-2"
    >
      {motion && <motion.ToastList toasts={toasts} />}
    </div>
  );
}
