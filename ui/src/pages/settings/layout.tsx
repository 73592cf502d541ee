// Building blocks of the settings panes.
import type { ReactNode } from 'react';

// A section with a small upper-case title.
export function Section({ title, children }: { title: ReactNode; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2.5">
      <h3 className="text-[11px] font-semibold tracking-wider text-fg-3 uppercase">{title}</h3>
      {children}
    </section>
  );
}

export function Description({ children }: { children: ReactNode }) {
  return <p className="text-xs leading-relaxed break-words text-fg-3">{children}</p>;
}

// A slider with its value written beside it.
interface SliderProps {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  valueText: string;
  onChange: (value: number) => void;
}

export function Slider({ label, min, max, step, value, valueText, onChange }: SliderProps) {
  return (
    <div className="flex items-center gap-3">
      <input
        type="range"
        aria-label={label}
        aria-valuetext={valueText}
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
        className="min-w-0 flex-1 accent-accent"
      />
      <span className="w-14 shrink-0 text-right font-mono text-sm text-fg tabular-nums">{valueText}</span>
    </div>
  );
}
