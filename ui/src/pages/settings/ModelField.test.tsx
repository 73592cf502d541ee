import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { describe, expect, it } from 'vitest';

import { ModelField } from './ModelField';
import { modelSuggestions } from './modelList';

const MODELS = ['llama-3.3-70b-versatile', 'openai/gpt-oss-120b', 'openai/gpt-oss-20b'];

function Field({ initial }: { initial: string }) {
  const [value, setValue] = useState(initial);
  return (
    <ModelField
      value={value}
      onChange={setValue}
      models={MODELS}
      loading={false}
      onRefresh={() => {}}
      canRefresh
      refreshLabel="Fetch models"
      countText={`${MODELS.length} models available`}
      placeholder=""
      ariaLabel="Model"
    />
  );
}

const offered = () => screen.queryAllByRole('option').map((o) => o.textContent);

describe('model field', () => {
  it('offers every model on opening, whatever the value; typing narrows the list', async () => {
    const u = userEvent.setup();
    render(<Field initial="openai/gpt-oss-120b" />);
    const field = screen.getByRole('combobox', { name: 'Model' });
    expect(screen.getByText('3 models available')).toBeTruthy();
    await u.click(field);
    expect(field.getAttribute('aria-expanded')).toBe('true');
    expect(offered()).toEqual(MODELS);
    expect(screen.getByRole('option', { selected: true }).textContent).toBe('openai/gpt-oss-120b');
    await u.click(screen.getByRole('option', { name: 'llama-3.3-70b-versatile' }));
    expect((field as HTMLInputElement).value).toBe('llama-3.3-70b-versatile');
    expect(offered()).toEqual([]);
    await u.clear(field);
    await u.type(field, 'OSS');
    expect(offered()).toEqual(['openai/gpt-oss-120b', 'openai/gpt-oss-20b']);
    await u.keyboard('{ArrowDown}{ArrowDown}{Enter}');
    expect((field as HTMLInputElement).value).toBe('openai/gpt-oss-20b');
    expect(field.getAttribute('aria-expanded')).toBe('false');
    await u.keyboard('{ArrowDown}');
    expect(offered()).toEqual(MODELS);
    await u.keyboard('{Escape}');
    expect(offered()).toEqual([]);
  });

  it.each<[string | null, string[]]>([
    [null, MODELS],
    ['', MODELS],
    ['  ', MODELS],
    ['gpt', ['openai/gpt-oss-120b', 'openai/gpt-oss-20b']],
    ['LLAMA', ['llama-3.3-70b-versatile']],
    ['mistral', []],
  ])('typed %j offers %j', (typed, names) => {
    expect(modelSuggestions(MODELS, typed)).toEqual(names);
  });
});
