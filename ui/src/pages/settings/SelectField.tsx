// A drop-down drawn by the page: a combobox that opens a list of options.
// The web view draws a native <select>'s open list with the desktop
// toolkit's theme, whatever the page's theme is; this list is the page's
// own, so it follows the page's colours. Keyboard as in a native drop-down:
// the arrows, Home and End move through the list (and open it), Enter or
// Space choose, Escape closes it, Tab closes it and moves on.
import { Check, ChevronDown } from 'lucide-react';
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { createPortal } from 'react-dom';

import { placeList, useCloseWhenFieldMoves, type Placement } from './floatingList';
import type { ProviderOption } from './providers';

export interface SelectFieldProps {
  value: string;
  options: readonly ProviderOption[];
  onChange: (value: string) => void;
  ariaLabel: string;
  id?: string;
  className: string;
}

const ROW_HEIGHT = 36;

// A value outside the options is shown as it is (first in the list), so a
// setting written by hand is never silently replaced.
export function SelectField({ value, options, onChange, ariaLabel, id, className }: SelectFieldProps) {
  const items = options.some((o) => o.value === value) ? options : [{ value, label: value }, ...options];
  const selected = Math.max(
    0,
    items.findIndex((o) => o.value === value),
  );
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(selected);
  const [placement, setPlacement] = useState<Placement | null>(null);
  const fieldRef = useRef<HTMLDivElement>(null);
  // Where the field was when the list opened.
  const openedAt = useRef({ left: 0, top: 0 });
  const listRef = useRef<HTMLUListElement>(null);
  const listId = useId();
  const optionId = (i: number) => `${listId}-${i}`;

  const show = (at: number) => {
    const field = fieldRef.current?.getBoundingClientRect();
    if (field) {
      openedAt.current = { left: field.left, top: field.top };
      setPlacement(placeList(field, items.length * ROW_HEIGHT + 10, window.innerHeight));
    }
    setActive(at);
    setOpen(true);
  };
  const choose = (i: number) => {
    setOpen(false);
    fieldRef.current?.focus();
    if (items[i] && items[i].value !== value) onChange(items[i].value);
  };

  // A press outside, a scroll that moves the field, or a window resize
  // closes the list, as the desktop's own lists do.
  const close = useCallback(() => setOpen(false), []);
  useCloseWhenFieldMoves(open, fieldRef, openedAt, close);
  useEffect(() => {
    if (!open) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node && (fieldRef.current?.contains(target) || listRef.current?.contains(target));
    const onPress = (e: Event) => {
      if (!inside(e.target)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress, true);
    return () => document.removeEventListener('mousedown', onPress, true);
  }, [open]);

  // The active option stays in view while the keys move through a list
  // that scrolls.
  useLayoutEffect(() => {
    if (open) listRef.current?.children[active]?.scrollIntoView?.({ block: 'nearest' });
  }, [open, active]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    const last = items.length - 1;
    const move: Record<string, number> = {
      ArrowDown: Math.min(last, active + 1),
      ArrowUp: Math.max(0, active - 1),
      Home: 0,
      End: last,
    };
    if (!open) {
      if (e.key in move || e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        show(selected);
      }
      return;
    }
    if (e.key in move) {
      e.preventDefault();
      setActive(move[e.key]);
    } else if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      choose(active);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
    } else if (e.key === 'Tab') {
      setOpen(false);
    }
  };

  return (
    <>
      <div
        ref={fieldRef}
        id={id}
        role="combobox"
        tabIndex={0}
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        aria-activedescendant={open ? optionId(active) : undefined}
        onClick={() => (open ? setOpen(false) : show(selected))}
        onKeyDown={onKeyDown}
        className={`${className} flex w-full cursor-pointer items-center gap-2 text-left`}
      >
        <span className="min-w-0 flex-1 break-words">{items[selected]?.label}</span>
        <ChevronDown
          size={15}
          aria-hidden="true"
          className={`shrink-0 text-fg-3 transition-transform duration-150 ${open ? 'rotate-180' : ''}`}
        />
      </div>
      {open &&
        createPortal(
          <ul
            ref={listRef}
            id={listId}
            role="listbox"
            aria-label={ariaLabel}
            style={placement ?? undefined}
            className="fixed z-50 flex flex-col overflow-y-auto rounded-[10px] border border-line bg-bg p-1 text-sm text-fg shadow-[0_8px_24px_-6px_var(--qd-shadow)]"
          >
            {items.map((o, i) => (
              <li
                key={o.value}
                id={optionId(i)}
                role="option"
                aria-selected={i === selected}
                onMouseDown={(e) => e.preventDefault()}
                onMouseEnter={() => setActive(i)}
                onClick={() => choose(i)}
                className={`flex min-h-[32px] cursor-pointer items-center gap-2 rounded-[7px] px-2.5 py-1.5 ${
                  i === active ? 'bg-bg-3' : ''
                }`}
              >
                <span className="min-w-0 flex-1 break-words">{o.label}</span>
                {i === selected && <Check size={14} aria-hidden="true" className="shrink-0 text-accent" />}
              </li>
            ))}
          </ul>,
          document.body,
        )}
    </>
  );
}
