import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { defaultAnswers } from '../../test/fixtures';
import { useZodStore } from '../../store/zodStore';
import { renderPage } from '../settings/testing';
import DictionaryPage from './index';

let bridge: FakeBridge;
const store = () => useZodStore.getState();

beforeEach(() => {
  bridge = installFakeBridge({ answers: defaultAnswers() });
  store().setDictionary([
    { id: 1, word: 'Quor Dive', pronunciation: 'kvor dive' },
    { id: 2, word: 'Kubernetes', pronunciation: null },
  ]);
});

describe('dictionary page', () => {
  it('lists words with their pronunciation or "-"', () => {
    renderPage(<DictionaryPage />);
    expect(screen.getByText('kvor dive')).toBeTruthy();
    expect(screen.getByText('Kubernetes').closest('tr')?.textContent).toBe('Kubernetes-');
  });

  it('says so when there are no words', () => {
    store().setDictionary([]);
    renderPage(<DictionaryPage />);
    expect(screen.getByText('No words yet.')).toBeTruthy();
  });

  it.each([
    ['  Anna Karenina  ', '', 'Anna Karenina', null],
    ['ZFS', '  zed eff ess ', 'ZFS', 'zed eff ess'],
    ['Тёма', '   ', 'Тёма', null],
  ])('adds %j with %j as %j and %j, clears the fields and reloads', async (word, pron, sentWord, sentPron) => {
    bridge.answer('get_dictionary', [{ id: 9, word: sentWord, pronunciation: sentPron }]);
    const u = userEvent.setup();
    renderPage(<DictionaryPage />);
    await u.type(screen.getByLabelText('Word'), word);
    if (pron) await u.type(screen.getByLabelText('Pronunciation'), pron);
    await u.click(screen.getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(store().dictionary).toEqual([{ id: 9, word: sentWord, pronunciation: sentPron }]));
    expect(bridge.callsOf('add_dictionary_entry')).toEqual([{ word: sentWord, pronunciation: sentPron }]);
    expect((screen.getByLabelText('Word') as HTMLInputElement).value).toBe('');
    // (A field left empty says nothing about clearing.)
    if (pron) expect((screen.getByLabelText('Pronunciation') as HTMLInputElement).value).toBe('');
  });

  it('Add is disabled while the word is blank', async () => {
    const u = userEvent.setup();
    renderPage(<DictionaryPage />);
    const add = screen.getByRole('button', { name: 'Add' }) as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    await u.type(screen.getByLabelText('Word'), '   ');
    expect(add.disabled).toBe(true);
    await u.type(screen.getByLabelText('Word'), '{Enter}');
    expect(bridge.callsOf('add_dictionary_entry')).toHaveLength(0);
  });

  it('a refused word raises its toast, not the program\'s text, and keeps the fields', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('add_dictionary_entry', 'Word is too long (max 100 characters)');
    const u = userEvent.setup();
    renderPage(<DictionaryPage />);
    await u.type(screen.getByLabelText('Word'), 'x'.repeat(101));
    await u.click(screen.getByRole('button', { name: 'Add' }));
    expect(
      await screen.findByText('Could not add the word. Words and pronunciations may be up to 100 characters.'),
    ).toBeTruthy();
    expect(screen.queryByText(/max 100/)).toBeNull();
    expect((screen.getByLabelText('Word') as HTMLInputElement).value).toHaveLength(101);
    expect(store().dictionary).toHaveLength(2);
  });

  // The fields hold a word being typed in both cases: the added one is
  // cleared, a removal leaves it.
  it.each<[string, string, [string, string]]>([
    ['an added word', 'Add', ['', '']],
    ['a removed word', 'Remove: Quor Dive', ['ZFS', 'zed eff ess']],
  ])('%s the program stored, when only the reload fails, is not reported as refused', async (_case, button, fields) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('get_dictionary', 'database is locked');
    const u = userEvent.setup();
    renderPage(<DictionaryPage />);
    await u.type(screen.getByLabelText('Word'), 'ZFS');
    await u.type(screen.getByLabelText('Pronunciation'), 'zed eff ess');
    await u.click(screen.getByRole('button', { name: button }));
    expect(await screen.findByText('The change is saved, but the list could not be reloaded, so it may not show it yet.')).toBeTruthy();
    expect(screen.queryByText(/Could not/)).toBeNull();
    const value = (label: string) => (screen.getByLabelText(label) as HTMLInputElement).value;
    expect([value('Word'), value('Pronunciation')]).toEqual(fields);
  });

  it('removes a word by its id and reloads', async () => {
    bridge.answer('get_dictionary', [{ id: 2, word: 'Kubernetes', pronunciation: null }]);
    const u = userEvent.setup();
    renderPage(<DictionaryPage />);
    await u.click(screen.getByRole('button', { name: 'Remove: Quor Dive' }));
    await waitFor(() => expect(screen.queryByText('Quor Dive')).toBeNull());
    expect(bridge.callsOf('remove_dictionary_entry')).toEqual([{ id: 1 }]);
  });

  it('a failed removal raises its toast and keeps the list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('remove_dictionary_entry', 'database is locked');
    const u = userEvent.setup();
    renderPage(<DictionaryPage />);
    await u.click(screen.getByRole('button', { name: 'Remove: Quor Dive' }));
    expect(await screen.findByText('Could not remove the word.')).toBeTruthy();
    expect(screen.getByText('Quor Dive')).toBeTruthy();
  });
});
