// The frame of the mostly-text pages (privacy, method): a header with an
// icon tile, title and subtitle, an optional centred formula, one card per
// point and the footnote in an accent-tinted card.
import type { LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';

export interface InfoPoint {
  title: string;
  body: string;
}

interface InfoPageProps {
  icon: LucideIcon;
  title: string;
  subtitle: string;
  formula?: string;
  points: { point: InfoPoint; icon: LucideIcon }[];
  footnote: string;
  children?: ReactNode;
}

export function InfoPage({ icon: Icon, title, subtitle, formula, points, footnote, children }: InfoPageProps) {
  return (
    <div className="mx-auto flex max-w-[720px] flex-col gap-4 px-8 py-7">
      <header className="flex items-center gap-4">
        <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-[14px] bg-accent-light text-accent">
          <Icon size={22} aria-hidden="true" />
        </div>
        <div className="min-w-0">
          <h1 className="text-xl font-semibold break-words text-fg">{title}</h1>
          <p className="mt-0.5 text-sm text-fg-2">{subtitle}</p>
        </div>
      </header>
      {formula && (
        <div className="jelly-card px-5 py-4 text-center font-mono text-[15px] font-medium break-words text-fg">
          {formula}
        </div>
      )}
      {points.map(({ point, icon: PointIcon }) => (
        <section key={point.title} className="jelly-card p-5">
          <h2 className="flex items-center gap-2.5 text-[15px] font-semibold text-fg">
            <PointIcon size={18} className="shrink-0 text-accent" aria-hidden="true" />
            <span className="min-w-0 break-words">{point.title}</span>
          </h2>
          <p className="mt-2 text-sm leading-relaxed text-fg-2">{point.body}</p>
        </section>
      ))}
      {children}
      <p className="rounded-[18px] border border-accent/30 bg-accent-light px-5 py-4 text-sm leading-relaxed text-fg">
        {footnote}
      </p>
    </div>
  );
}

// A list of points from the text tables; anything else reads as no points.
export function asPoints(value: unknown): InfoPoint[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (p): p is InfoPoint => !!p && typeof p === 'object' && typeof p.title === 'string' && typeof p.body === 'string',
  );
}
