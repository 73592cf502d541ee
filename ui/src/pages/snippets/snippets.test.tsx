import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { defaultAnswers } from '../../test/fixtures';
import { useZodStore } from '../../store/zodStore';
import { renderPage } from '../settings/testing';
import SnippetsPage from './index';

let bridge: FakeBridge;
const store = () => useZodStore.getState();

beforeEach(() => {
  bridge = installFakeBridge({ answers: defaultAnswers() });
  store().setSnippets([{ trigger: 'подпись', body: 'Best regards,\nAnna' }]);
});

describe('snippets page', () => {
  it('shows the spoken command and keeps the body\'s line breaks', () => {
    renderPage(<SnippetsPage />);
    expect(screen.getByText('Say: добавь подпись')).toBeTruthy();
    const body = screen.getByText((_, el) => el?.textContent === 'Best regards,\nAnna' && el.tagName === 'P');
    expect(body.className).toContain('whitespace-pre-wrap');
  });

  it('says so when there are none', () => {
    store().setSnippets([]);
    renderPage(<SnippetsPage />);
    expect(screen.getByText('No snippets yet.')).toBeTruthy();
  });

  it('adds with both texts trimmed, inner line breaks kept, then reloads', async () => {
    const added = { trigger: 'адрес', body: 'Moscow,\nTverskaya 1' };
    bridge.answer('get_snippets', [added]);
    const u = userEvent.setup();
    renderPage(<SnippetsPage />);
    await u.type(screen.getByLabelText('Trigger phrase'), '  адрес ');
    await u.type(screen.getByLabelText('Text to insert'), '{Enter}{Enter}Moscow,{Enter}Tverskaya 1  ');
    await u.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(store().snippets).toEqual([added]));
    expect(bridge.callsOf('add_snippet')).toEqual([{ trigger: 'адрес', body: 'Moscow,\nTverskaya 1' }]);
    expect((screen.getByLabelText('Trigger phrase') as HTMLInputElement).value).toBe('');
    expect((screen.getByLabelText('Text to insert') as HTMLTextAreaElement).value).toBe('');
  });

  it.each([
    ['', 'text'],
    ['trigger', '  \n '],
  ])('Add is disabled with trigger %j and body %j', async (trigger, body) => {
    const u = userEvent.setup();
    renderPage(<SnippetsPage />);
    if (trigger) await u.type(screen.getByLabelText('Trigger phrase'), trigger);
    await u.type(screen.getByLabelText('Text to insert'), body.replace(/\n/g, '{Enter}'));
    expect((screen.getByRole('button', { name: 'Add' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a repeated trigger raises the toast and keeps the fields', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('add_snippet', 'UNIQUE constraint failed: snippets.trigger');
    const u = userEvent.setup();
    renderPage(<SnippetsPage />);
    await u.type(screen.getByLabelText('Trigger phrase'), 'Подпись');
    await u.type(screen.getByLabelText('Text to insert'), 'Other');
    await u.click(screen.getByRole('button', { name: 'Add' }));
    expect(await screen.findByText(/Could not add the snippet/)).toBeTruthy();
    expect(screen.queryByText(/UNIQUE/)).toBeNull();
    expect((screen.getByLabelText('Trigger phrase') as HTMLInputElement).value).toBe('Подпись');
  });

  // The fields hold a snippet being typed in both cases: the added one is
  // cleared, a removal leaves it.
  it.each<[string, string, [string, string]]>([
    ['an added snippet', 'Add', ['', '']],
    ['a removed snippet', 'Remove: подпись', ['адрес', 'Moscow']],
  ])('%s the program stored, when only the reload fails, is not reported as refused', async (_case, button, fields) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('get_snippets', 'database is locked');
    const u = userEvent.setup();
    renderPage(<SnippetsPage />);
    await u.type(screen.getByLabelText('Trigger phrase'), 'адрес');
    await u.type(screen.getByLabelText('Text to insert'), 'Moscow');
    await u.click(screen.getByRole('button', { name: button }));
    expect(await screen.findByText('The change is saved, but the list could not be reloaded, so it may not show it yet.')).toBeTruthy();
    expect(screen.queryByText(/Could not/)).toBeNull();
    const value = (label: string) => (screen.getByLabelText(label) as HTMLInputElement | HTMLTextAreaElement).value;
    expect([value('Trigger phrase'), value('Text to insert')]).toEqual(fields);
  });

  it.each([
    [null, []],
    ['database is locked', [{ trigger: 'подпись', body: 'Best regards,\nAnna' }]],
  ])('removes by trigger (failure %s)', async (error, left) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    if (error) bridge.reject('remove_snippet', error);
    bridge.answer('get_snippets', []);
    const u = userEvent.setup();
    renderPage(<SnippetsPage />);
    await u.click(screen.getByRole('button', { name: 'Remove: подпись' }));
    expect(bridge.callsOf('remove_snippet')).toEqual([{ trigger: 'подпись' }]);
    if (error) expect(await screen.findByText('Could not remove the snippet.')).toBeTruthy();
    await waitFor(() => expect(store().snippets).toEqual(left));
  });
});
