// Controls of the service settings, shared by the settings page and the
// onboarding: a drop-down, the key field with its test button, the result
// line of a connection test and the model field with its suggestions and
// refresh button. They take their texts as props, so each caller uses its
// own text keys.
import { CircleCheck, CircleX, LoaderCircle, RefreshCw } from 'lucide-react';
import { useId, type ReactNode } from 'react';

import type { TestStatus } from '../../store/types';
import type { ProviderOption } from './providers';

export function Spinner({ size = 14 }: { size?: number }) {
  return <LoaderCircle size={size} className="shrink-0 animate-spin" aria-hidden="true" />;
}

const FIELD =
  'min-w-0 rounded-[10px] border border-line bg-bg px-3 py-2 text-sm text-fg outline-none transition-colors ' +
  'placeholder:text-fg-3 focus:border-line-focus disabled:opacity-50';

export const fieldClass = FIELD;

interface SelectFieldProps {
  value: string;
  options: readonly ProviderOption[];
  onChange: (value: string) => void;
  ariaLabel: string;
  id?: string;
}

// A drop-down; a value outside the options is shown as it is, so a setting
// written by hand is never silently replaced.
export function SelectField({ value, options, onChange, ariaLabel, id }: SelectFieldProps) {
  const known = options.some((o) => o.value === value);
  return (
    <select
      id={id}
      aria-label={ariaLabel}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      className={`${FIELD} w-full cursor-pointer`}
    >
      {!known && <option value={value}>{value}</option>}
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

interface ApiKeyFieldProps {
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  ariaLabel: string;
  testLabel: string;
  onTest: () => void;
  testing: boolean;
  id?: string;
}

// A password field for a service key and the button that tests it; the
// button is disabled while the key is empty or a test runs.
export function ApiKeyField({ value, onChange, placeholder, ariaLabel, testLabel, onTest, testing, id }: ApiKeyFieldProps) {
  return (
    <div className="flex gap-2">
      <input
        id={id}
        type="password"
        autoComplete="off"
        spellCheck={false}
        aria-label={ariaLabel}
        value={value}
        placeholder={placeholder}
        onChange={(e) => onChange(e.target.value)}
        className={`${FIELD} flex-1 font-mono`}
      />
      <button
        type="button"
        onClick={onTest}
        disabled={!value || testing}
        className="jelly-btn flex shrink-0 items-center gap-1.5 px-3.5 py-2 text-sm font-medium whitespace-nowrap text-fg"
      >
        {testing && <Spinner />}
        {testLabel}
      </button>
    </div>
  );
}

interface ConnectionResultProps {
  status: TestStatus;
  latencyMs?: number | null;
  successText: string;
  failedText: string;
}

// The result line under a key field: a check mark with the round trip in
// milliseconds (or the success text when none is known), or the failure
// text; nothing while idle or testing.
export function ConnectionResult({ status, latencyMs, successText, failedText }: ConnectionResultProps) {
  if (status === 'success') {
    return (
      <p role="status" className="flex items-center gap-1.5 text-xs text-success">
        <CircleCheck size={14} aria-hidden="true" />
        {latencyMs !== null && latencyMs !== undefined ? `${latencyMs} ms` : successText}
      </p>
    );
  }
  if (status === 'error') {
    return (
      <p role="alert" className="flex items-center gap-1.5 text-xs text-error">
        <CircleX size={14} aria-hidden="true" />
        {failedText}
      </p>
    );
  }
  return null;
}

interface ModelFieldProps {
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

// A text field for the model with the fetched names as suggestions, and the
// refresh button that spins while a fetch runs.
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
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex gap-2">
        <input
          type="text"
          list={listId}
          autoComplete="off"
          spellCheck={false}
          aria-label={ariaLabel}
          value={value}
          placeholder={placeholder}
          onChange={(e) => onChange(e.target.value)}
          className={`${FIELD} flex-1 font-mono`}
        />
        <datalist id={listId}>
          {models.map((name, i) => (
            <option key={`${i}:${name}`} value={name} />
          ))}
        </datalist>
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
