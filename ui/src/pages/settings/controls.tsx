// Controls of the service settings, shared by the settings page and the
// onboarding: a drop-down, the key field with its test button and the result
// line of a connection test (the model field is ModelField.tsx). They take
// their texts as props, so each caller uses its own text keys.
import { CircleCheck, CircleX, LoaderCircle } from 'lucide-react';

import type { TestStatus } from '../../store/types';
import { SelectField as SelectFieldBase, type SelectFieldProps as SelectFieldBaseProps } from './SelectField';

export function Spinner({ size = 14 }: { size?: number }) {
  return <LoaderCircle size={size} className="shrink-0 animate-spin" aria-hidden="true" />;
}

const FIELD =
  'min-w-0 rounded-[10px] border border-line bg-bg px-3 py-2 text-sm text-fg outline-none transition-colors ' +
  'placeholder:text-fg-3 focus:border-line-focus disabled:opacity-50';

export const fieldClass = FIELD;

type SelectFieldProps = Omit<SelectFieldBaseProps, 'className'>;

// A drop-down (drawn by the page, see SelectField.tsx) in the look of the
// other fields.
export function SelectField(props: SelectFieldProps) {
  return <SelectFieldBase {...props} className={FIELD} />;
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
