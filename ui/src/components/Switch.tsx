// A 44×26 pill with a 22 px knob (2 px from the left when off, 20 px when
// on); clicking toggles. An optional label follows it and is part of the
// control.
import type { ReactNode } from 'react';

interface SwitchProps {
  checked: boolean;
  onChange: (checked: boolean) => void;
  label?: ReactNode;
  disabled?: boolean;
  // Accessible name when there is no visible label.
  ariaLabel?: string;
}

export function Switch({ checked, onChange, label, disabled, ariaLabel }: SwitchProps) {
  return (
    <label className={`inline-flex items-center gap-3 ${disabled ? 'opacity-50' : 'cursor-pointer'}`}>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label ? undefined : ariaLabel}
        disabled={disabled}
        onClick={() => onChange(!checked)}
        className={`relative h-[26px] w-[44px] shrink-0 rounded-full border border-line transition-colors duration-200 ${
          checked ? 'bg-accent' : 'bg-bg-3'
        }`}
      >
        <span
          className="absolute top-[1px] left-0 h-[22px] w-[22px] rounded-full bg-white shadow-[0_1px_3px_rgb(0_0_0/25%)] transition-transform duration-200 ease-[cubic-bezier(0.34,1.56,0.64,1)]"
          style={{ transform: `translateX(${checked ? 20 : 2}px)` }}
        />
      </button>
      {label !== undefined && <span className="text-sm text-fg">{label}</span>}
    </label>
  );
}
