// A page with a header (the title) and a scrolling body that starts with a
// short description in small tertiary text.
import type { ReactNode } from 'react';

interface PageFrameProps {
  title: ReactNode;
  description?: ReactNode;
  children: ReactNode;
}

export function PageFrame({ title, description, children }: PageFrameProps) {
  return (
    <div className="flex h-full flex-col">
      <header className="shrink-0 border-b border-line px-8 pt-6 pb-4">
        <h1 className="text-xl font-semibold text-fg">{title}</h1>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto px-8 py-5">
        {description && <p className="mb-5 max-w-[560px] text-xs leading-relaxed text-fg-3">{description}</p>}
        {children}
      </div>
    </div>
  );
}
