import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';

import { SelectField } from './SelectField';
import { LLM_PROVIDERS } from './providers';

function renderField(value = 'groq') {
  const onChange = vi.fn();
  render(<SelectField value={value} options={LLM_PROVIDERS} onChange={onChange} ariaLabel="Provider" className="" />);
  return { onChange, field: screen.getByRole('combobox', { name: 'Provider' }) };
}

describe('the page-drawn drop-down', () => {
  it.each([
    ['Enter on the next option', '{ArrowDown}{ArrowDown}{Enter}', 'openai'],
    ['Space on the last option', '{ArrowDown}{End} ', 'ollama'],
    ['the arrows back to the first', '{Enter}{ArrowDown}{ArrowUp}{Home}{Enter}', null],
    ['Escape', '{ArrowDown}{ArrowDown}{Escape}', null],
  ])('from the keyboard: %s', async (_name, keys, chosen) => {
    const u = userEvent.setup();
    const { onChange, field } = renderField();
    field.focus();
    await u.keyboard(keys);
    expect(onChange.mock.calls).toEqual(chosen ? [[chosen]] : []);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(field.getAttribute('aria-expanded')).toBe('false');
    expect(document.activeElement).toBe(field);
  });

  it('opens on a click with the current value selected, and a click picks an option', async () => {
    const u = userEvent.setup();
    const { onChange, field } = renderField('openai');
    await u.click(field);
    expect(screen.getByRole('option', { selected: true }).textContent).toBe('OpenAI');
    expect(field.getAttribute('aria-activedescendant')).toBe(screen.getByRole('option', { selected: true }).id);
    await u.click(screen.getByRole('option', { name: 'Ollama (Local)' }));
    expect(onChange.mock.calls).toEqual([['ollama']]);
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('a press outside closes it; a value outside the options is shown as it is', async () => {
    const u = userEvent.setup();
    const { onChange, field } = renderField('lmstudio');
    expect(field.textContent).toBe('lmstudio');
    await u.click(field);
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['lmstudio', 'Groq', 'OpenAI', 'Ollama (Local)']);
    await u.click(document.body);
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });
});
