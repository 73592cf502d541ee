// Toasts: short notices in the top right corner of the main window, each
// removed 3000 ms after it was raised. Any module may raise one; only a
// mounted ToastHost (inside ZodShell) shows them, and toasts raised while no
// host is mounted (the capsule, the onboarding) are dropped.
import { create } from 'zustand';

export type ToastKind = 'success' | 'error' | 'info';

export interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
}

export const TOAST_LIFETIME_MS = 3000;

interface ToastState {
  toasts: Toast[];
  hosts: number;
}

export const useToastStore = create<ToastState>()(() => ({ toasts: [], hosts: 0 }));

let nextId = 1;
const timers = new Map<number, ReturnType<typeof setTimeout>>();

export function dismissToast(id: number): void {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(id);
  useToastStore.setState((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
}

export function showToast(kind: ToastKind, text: string): void {
  if (useToastStore.getState().hosts === 0) return;
  const id = nextId++;
  useToastStore.setState((s) => ({ toasts: [...s.toasts, { id, kind, text }] }));
  timers.set(
    id,
    setTimeout(() => dismissToast(id), TOAST_LIFETIME_MS),
  );
}

export const toast = {
  success: (text: string) => showToast('success', text),
  error: (text: string) => showToast('error', text),
  info: (text: string) => showToast('info', text),
};

// Called by ToastHost on mount; the returned function on unmount.
export function attachToastHost(): () => void {
  useToastStore.setState((s) => ({ hosts: s.hosts + 1 }));
  return () => {
    const hosts = useToastStore.getState().hosts - 1;
    useToastStore.setState({ hosts });
    if (hosts === 0) for (const t of useToastStore.getState().toasts) dismissToast(t.id);
  };
}
