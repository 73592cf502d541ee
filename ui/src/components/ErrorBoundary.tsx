// When rendering throws, the window shows the error screen with a reload
// button. Its three texts are English in both languages, since the text
// tables themselves may be what failed.
import { Component, type ErrorInfo, type ReactNode } from 'react';

interface State {
  error: unknown;
  failed: boolean;
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  return 'An unexpected error occurred.';
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('rendering failed', error, info.componentStack);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div role="alert" className="flex h-full flex-col items-center justify-center gap-3 bg-bg p-6 text-center">
        <h1 className="text-lg font-semibold text-fg">Something went wrong</h1>
        <p className="max-w-md text-sm break-words text-fg-2">{errorMessage(this.state.error)}</p>
        <button type="button" className="jelly-btn jelly-accent px-4 py-2 text-sm" onClick={() => location.reload()}>
          Reload
        </button>
      </div>
    );
  }
}
