import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { defaultAnswers, SAMPLE_HISTORY } from '../../test/fixtures';
import type { HistoryEntry } from '../../store/types';
import { useZodStore } from '../../store/zodStore';
import { renderPage } from '../settings/testing';
import HistoryPage from './index';

let bridge: FakeBridge;
let writeText: ReturnType<typeof vi.fn>;
const store = () => useZodStore.getState();

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  vi.setSystemTime(new Date(2026, 2, 2, 18, 0)); // the fixtures: 2026-03-02 and 2026-03-01
  bridge = installFakeBridge({ answers: defaultAnswers() });
  store().setHistory(SAMPLE_HISTORY);
});
afterEach(() => {
  vi.useRealTimers();
});

// user-event puts a clipboard of its own on navigator: the web view's
// clipboard stand-in goes on top of it.
const user = () => {
  const u = userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
  writeText = vi.fn(async (_text: string) => {});
  Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  return u;
};

describe('history page', () => {
  it('groups by day with Today and Yesterday, each entry with its time and application', () => {
    renderPage(<HistoryPage />);
    const today = screen.getByRole('region', { name: 'Today' });
    expect(within(today).getByText('Hello, world.')).toBeTruthy();
    expect(within(today).getByText('10:15 · firefox')).toBeTruthy();
    const yesterday = screen.getByRole('region', { name: 'Yesterday' });
    expect(within(yesterday).getByText('09:00 · code')).toBeTruthy();
  });

  it('an entry with an empty polished text still shows its line', () => {
    store().setHistory([{ ...SAMPLE_HISTORY[0], polished_text: '' }]);
    renderPage(<HistoryPage />);
    expect(screen.getByText('10:15 · firefox')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Copy text:' })).toBeTruthy();
  });

  it('searches case-sensitively, with its own empty text', async () => {
    const u = user();
    renderPage(<HistoryPage />);
    const search = screen.getByRole('searchbox', { name: 'Search dictations' });
    await u.type(search, 'Привет');
    expect(screen.getByText('Привет, мир.')).toBeTruthy();
    expect(screen.queryByText('Hello, world.')).toBeNull();
    await u.clear(search);
    await u.type(search, 'HELLO');
    expect(screen.getByText('Nothing found.')).toBeTruthy();
    expect(screen.queryByText('No dictations yet.')).toBeNull();
  });

  it('without history it says so, with a hint, and offers no clearing', () => {
    store().setHistory([]);
    renderPage(<HistoryPage />);
    expect(screen.getByText('No dictations yet.')).toBeTruthy();
    expect(screen.getByText('Press your hotkey and speak — the text will show up here.')).toBeTruthy();
    expect(screen.queryByText('Clear history')).toBeNull();
  });

  it('copies the polished text and marks the entry for 1500 ms', async () => {
    // Time moves only when the test moves it: a slow machine must not eat
    // the 1500 ms before the mark is looked at.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    vi.setSystemTime(new Date(2026, 2, 2, 18, 0));
    user();
    renderPage(<HistoryPage />);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy text: Hello, world.' }));
    });
    expect(writeText).toHaveBeenCalledWith('Hello, world.');
    expect(screen.getByText('Copied')).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1499);
    });
    expect(screen.getByText('Copied')).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(screen.queryByText('Copied')).toBeNull();
  });

  it('a refused copy raises the error toast', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const u = user();
    writeText.mockRejectedValue(new DOMException('denied', 'NotAllowedError'));
    renderPage(<HistoryPage />);
    await u.click(screen.getByRole('button', { name: 'Copy text: Привет, мир.' }));
    expect(await screen.findByText('Could not copy the text.')).toBeTruthy();
    expect(screen.queryByText('Copied')).toBeNull();
  });

  it('clears everything after confirmation', async () => {
    const u = user();
    renderPage(<HistoryPage />);
    await u.click(screen.getByText('Clear history'));
    const dialog = screen.getByRole('alertdialog', { name: 'Clear the whole history?' });
    await u.click(within(dialog).getByText('Clear'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    await waitFor(() => expect(store().history).toEqual([]));
    expect(bridge.callsOf('clear_history')).toHaveLength(1);
    expect(screen.getByText('No dictations yet.')).toBeTruthy();
  });

  it.each([
    ['Cancel', (dialog: HTMLElement) => fireEvent.click(within(dialog).getByText('Cancel'))],
    ['a click outside', (dialog: HTMLElement) => fireEvent.mouseDown(dialog.parentElement!)],
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
  ])('%s closes the dialog and keeps the history', async (_name, close) => {
    const u = user();
    renderPage(<HistoryPage />);
    await u.click(screen.getByText('Clear history'));
    close(screen.getByRole('alertdialog'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(bridge.callsOf('clear_history')).toHaveLength(0);
    expect(store().history).toHaveLength(2);
  });

  it.each([
    ['Cancel', (u: ReturnType<typeof user>) => u.click(within(screen.getByRole('alertdialog')).getByText('Cancel'))],
    ['Escape', (u: ReturnType<typeof user>) => u.keyboard('{Escape}')],
  ])('Tab stays inside the dialog; %s gives the focus back to the button that opened it', async (_name, close) => {
    const u = user();
    renderPage(<HistoryPage />);
    const opener = screen.getByRole('button', { name: 'Clear history' });
    await u.click(opener);
    const dialog = screen.getByRole('alertdialog');
    const focused = () => document.activeElement?.textContent;
    expect(focused()).toBe('Cancel');
    const moves = [];
    for (const key of ['{Tab}', '{Tab}', '{Shift>}{Tab}{/Shift}', '{Shift>}{Tab}{/Shift}']) {
      await u.keyboard(key);
      expect(dialog.contains(document.activeElement)).toBe(true);
      moves.push(focused());
    }
    expect(moves).toEqual(['Clear', 'Cancel', 'Clear', 'Cancel']);
    await close(u);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it('a failed clear raises the error toast and keeps the list', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('clear_history', 'database is locked');
    const u = user();
    renderPage(<HistoryPage />);
    await u.click(screen.getByText('Clear history'));
    await u.click(within(screen.getByRole('alertdialog')).getByText('Clear'));
    expect(await screen.findByText('Could not clear the history.')).toBeTruthy();
    expect(screen.getByText('Hello, world.')).toBeTruthy();
  });

  it('follows a history refresh', () => {
    renderPage(<HistoryPage />);
    const newer: HistoryEntry = {
      ...SAMPLE_HISTORY[0],
      id: 3,
      created_at: '2026-03-02T17:59:00',
      polished_text: 'Fresh.',
    };
    act(() => store().setHistory([newer, ...SAMPLE_HISTORY]));
    expect(within(screen.getByRole('region', { name: 'Today' })).getByText('Fresh.')).toBeTruthy();
  });
});
