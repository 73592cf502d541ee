// The model field: a text field whose list, drawn by the page, offers the
// fetched model names, and the refresh button that spins while a fetch runs.
// Opening the list (a click on the field, or the down arrow) offers every
// name; typing narrows it to the names holding the text. The arrows move
// through the list, Enter takes the name marked, Escape and Tab close it.
// The list is drawn over the whole window (./floatingList), above the save
// bar and not cut by the pane.
import { Check, RefreshCw } from 'lucide-react';
import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { createPortal } from 'react-dom';

import { placeList, useCloseWhenFieldMoves, type Placement } from './floatingList';
import { modelSuggestions } from './modelList';

// The look of the other fields (fieldClass in ./controls).
const FIELD =
  'min-w-0 rounded-[10px] border border-line bg-bg px-3 py-2 text-sm text-fg outline-none transition-colors ' +
  'placeholder:text-fg-3 focus:border-line-focus disabled:opacity-50';

export interface ModelFieldProps {
  value: string;
  onChange: (value: string) => void;
  models: readonly string[];
  loading: boolean;
  onRefresh: () => void;
  // Refresh is disabled while this is false (no base URL) or while loading.
  canRefresh: boolean;
  refreshLabel: string;
  // Shown under the field while the list is not empty.
  countText?: ReactNode;
  placeholder: string;
  ariaLabel: string;
}

// Closed, or open with what the user typed since opening it (null: nothing,
// every name is offered) and the row marked by the arrows (-1: none).
type ListState = { open: false } | { open: true; typed: string | null; active: number };

const LIST_MAX_HEIGHT = 240;

export function ModelField({
  value,
  onChange,
  models,
  loading,
  onRefresh,
  canRefresh,
  refreshLabel,
  countText,
  placeholder,
  ariaLabel,
}: ModelFieldProps) {
  const listId = useId();
  const [list, setList] = useState<ListState>({ open: false });
  const shown = list.open ? modelSuggestions(models, list.typed) : [];
  const expanded = list.open && shown.length > 0;
  const active = list.open && list.active < shown.length ? list.active : -1;
  const optionId = (i: number) => `${listId}-${i}`;
  const fieldRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  // Where the field was when the list opened.
  const openedAt = useRef({ left: 0, top: 0 });
  const [placement, setPlacement] = useState<Placement | null>(null);

  // Placed on opening and whenever the names offered change, from the
  // height the names take at the field's width (a long name wraps).
  const names = shown.join('\n');
  useLayoutEffect(() => {
    const field = fieldRef.current?.getBoundingClientRect();
    const list = listRef.current;
    if (!expanded || !field || !list) return;
    openedAt.current = { left: field.left, top: field.top };
    list.style.width = `${field.width}px`;
    const wanted = list.scrollHeight + list.offsetHeight - list.clientHeight;
    setPlacement(placeList(field, Math.min(LIST_MAX_HEIGHT, wanted), window.innerHeight));
  }, [expanded, names]);

  // The marked row stays in sight as the arrows move through a long list.
  useEffect(() => {
    if (active >= 0) document.getElementById(`${listId}-${active}`)?.scrollIntoView?.({ block: 'nearest' });
  }, [active, listId]);

  const openAll = () => setList({ open: true, typed: null, active: models.indexOf(value) });
  const close = useCallback(() => setList({ open: false }), []);
  useCloseWhenFieldMoves(expanded, fieldRef, openedAt, close);
  const choose = (name: string) => {
    onChange(name);
    close();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!list.open) {
        openAll();
        return;
      }
      if (shown.length === 0) return;
      const step = e.key === 'ArrowDown' ? 1 : -1;
      const next = active < 0 ? (step > 0 ? 0 : shown.length - 1) : Math.min(shown.length - 1, Math.max(0, active + step));
      setList({ ...list, active: next });
    } else if (e.key === 'Enter' && expanded && active >= 0) {
      e.preventDefault();
      choose(shown[active]);
    } else if (e.key === 'Escape' && list.open) {
      e.preventDefault();
      e.stopPropagation();
      close();
    } else if (e.key === 'Tab') {
      close();
    }
  };

  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex gap-2">
        <div className="min-w-0 flex-1">
          <input
            ref={fieldRef}
            type="text"
            role="combobox"
            aria-autocomplete="list"
            aria-expanded={expanded}
            aria-controls={expanded ? listId : undefined}
            aria-activedescendant={expanded && active >= 0 ? optionId(active) : undefined}
            autoComplete="off"
            spellCheck={false}
            aria-label={ariaLabel}
            value={value}
            placeholder={placeholder}
            onClick={() => {
              if (!list.open) openAll();
            }}
            onChange={(e) => {
              onChange(e.target.value);
              setList({ open: true, typed: e.target.value, active: -1 });
            }}
            onKeyDown={onKeyDown}
            onBlur={close}
            className={`${FIELD} w-full font-mono`}
          />
          {expanded &&
            createPortal(
              <ul
                ref={listRef}
                id={listId}
                role="listbox"
                aria-label={ariaLabel}
                style={placement ? { ...placement, maxHeight: Math.min(LIST_MAX_HEIGHT, placement.maxHeight) } : undefined}
                className="fixed z-50 overflow-y-auto rounded-[10px] border border-line bg-bg py-1 shadow-lg"
              >
                {shown.map((name, i) => (
                  <li
                    key={`${i}:${name}`}
                    id={optionId(i)}
                    role="option"
                    aria-selected={name === value}
                    // Keeps the focus in the field, which would otherwise close the list first.
                    onMouseDown={(e) => e.preventDefault()}
                    onClick={() => choose(name)}
                    className={`flex cursor-pointer items-center gap-2 px-3 py-1.5 font-mono text-sm break-all text-fg ${
                      i === active ? 'bg-bg-3' : 'hover:bg-bg-3/60'
                    }`}
                  >
                    <span className="min-w-0 flex-1">{name}</span>
                    {name === value && <Check size={14} aria-hidden="true" className="shrink-0 text-accent" />}
                  </li>
                ))}
              </ul>,
              document.body,
            )}
        </div>
        <button
          type="button"
          title={refreshLabel}
          aria-label={refreshLabel}
          aria-busy={loading}
          onClick={onRefresh}
          disabled={loading || !canRefresh}
          className="jelly-btn flex h-[38px] w-[38px] shrink-0 items-center justify-center text-fg-2"
        >
          <RefreshCw size={15} className={loading ? 'animate-spin' : ''} aria-hidden="true" />
        </button>
      </div>
      {models.length > 0 && countText && <p className="text-xs text-fg-3">{countText}</p>}
    </div>
  );
}
