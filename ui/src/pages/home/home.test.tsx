import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { defaultAnswers, SAMPLE_HISTORY, STORED_CONFIG } from '../../test/fixtures';
import { useZodStore } from '../../store/zodStore';
import { renderPage } from '../settings/testing';
import HomePage from './index';

let bridge: FakeBridge;
const store = () => useZodStore.getState();

beforeEach(() => {
  // The fixtures' days are 2026-03-01 and 2026-03-02 (3000 s and 2400 s saved).
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 2, 18, 0));
  bridge = installFakeBridge({ answers: defaultAnswers() });
  store().setConfig({ ...STORED_CONFIG });
  store().setSavedConfig({ ...STORED_CONFIG });
});
afterEach(() => {
  vi.useRealTimers();
});

const hero = () => screen.getByRole('region', { name: /^Saved/ });

describe('home page', () => {
  it('shows the month, its arithmetic and the counters', async () => {
    renderPage(<HomePage />);
    await waitFor(() => expect(within(hero()).getByText('1 h 30 min')).toBeTruthy());
    expect(within(hero()).getByText('Saved in 30 days')).toBeTruthy();
    expect(within(hero()).getByText("That's 0.2 working days back in your hands.")).toBeTruthy();
    expect(screen.getAllByText('1,100')).toHaveLength(2); // words of the period and in total
    expect(screen.getByText('18')).toBeTruthy(); // dictations
    expect(screen.getByText('Last 4 days')).toBeTruthy(); // Mar 1 after two empty days, and today
    expect(screen.getByText('120')).toBeTruthy(); // words per minute
  });

  it.each([
    ['Today', 'Saved today', '40 min'],
    ['Week', 'Saved this week', '1 h 30 min'],
    ['All time', 'Saved in total', '1 h 30 min'],
  ])('the period %s shows %s = %s', async (button, title, time) => {
    const u = userEvent.setup();
    renderPage(<HomePage />);
    await waitFor(() => expect(bridge.callsOf('get_time_stats')).toHaveLength(1));
    await u.click(screen.getByRole('radio', { name: button }));
    await waitFor(() => expect(within(hero()).getByText(time)).toBeTruthy());
    expect(within(hero()).getByText(title)).toBeTruthy();
  });

  it('draws no figure before the statistics are answered, and keeps the space for them', async () => {
    const summary = bridge.hold('get_stats');
    const timeStats = bridge.hold('get_time_stats');
    store().setConfig({ ...STORED_CONFIG, hourly_rate: 1000 });
    const { container } = renderPage(<HomePage />);
    await waitFor(() => expect(bridge.callsOf('get_time_stats')).toHaveLength(1));
    expect(container.textContent).not.toMatch(/\d+ (h|min)\b|≈|working days/);
    expect(screen.queryAllByText(/^\d[\d,. ]*$/).map((e) => e.outerHTML)).toEqual([]);
    expect(container.querySelectorAll('[data-date]')).toHaveLength(0);
    expect(hero().getAttribute('aria-busy')).toBe('true');
    await act(async () => {
      summary.release();
      timeStats.release();
    });
    await waitFor(() => expect(within(hero()).getByText('1 h 30 min')).toBeTruthy());
    expect(hero().getAttribute('aria-busy')).toBe('false');
    expect(screen.getByText('≈ 1,500 ₽ of your time')).toBeTruthy();
    expect(container.querySelectorAll('[data-date]')).toHaveLength(4);
  });

  it('"All time" tells since when', async () => {
    const u = userEvent.setup();
    renderPage(<HomePage />);
    await u.click(screen.getByRole('radio', { name: 'All time' }));
    expect(await screen.findByText('Since you started — Mar 1')).toBeTruthy();
  });

  it('with no history every figure is zero and the speed card is absent', async () => {
    bridge.answer('get_stats', { total_dictations: 0, total_words: 0, today: 0, streak: 0 });
    bridge.answer('get_time_stats', { days: [], since: null });
    renderPage(<HomePage />);
    await waitFor(() => expect(bridge.callsOf('get_time_stats')).toHaveLength(1));
    expect(within(hero()).getByText('0 min')).toBeTruthy();
    expect(screen.getAllByText('0')).toHaveLength(5);
    expect(screen.queryByText('Your speaking speed')).toBeNull();
    expect(screen.getByText('Last 30 days')).toBeTruthy();
  });

  it('fetches the figures again when the history changes, keeping them on a failure', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    renderPage(<HomePage />);
    await waitFor(() => expect(within(hero()).getByText('1 h 30 min')).toBeTruthy());
    bridge.reject('get_stats', 'database is locked');
    bridge.reject('get_time_stats', 'database is locked');
    act(() => store().setHistory(SAMPLE_HISTORY.slice(1)));
    await waitFor(() => expect(bridge.callsOf('get_time_stats')).toHaveLength(2));
    await waitFor(() => expect(error).toHaveBeenCalledTimes(2));
    expect(within(hero()).getByText('1 h 30 min')).toBeTruthy();
    bridge.answer('get_time_stats', { days: [], since: null });
    act(() => store().setHistory([]));
    await waitFor(() => expect(within(hero()).getByText('0 min')).toBeTruthy());
  });

  it('shows the money value at the hourly rate', async () => {
    store().setConfig({ ...STORED_CONFIG, hourly_rate: 1000, currency: '$' });
    renderPage(<HomePage />);
    expect(await screen.findByText('≈ 1,500 $ of your time')).toBeTruthy();
    expect(screen.queryByLabelText('Hourly rate')).toBeNull();
  });
});

describe('hourly rate entry', () => {
  it('stores "12,5" as 12.5 on top of the saved settings, not the unsaved edits', async () => {
    store().updateConfig({ output_mode: 'keyboard' }); // left unsaved on the settings page
    const u = userEvent.setup();
    renderPage(<HomePage />);
    await u.type(screen.getByLabelText('Hourly rate'), '12,5');
    await u.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(bridge.callsOf('update_config')).toHaveLength(1));
    expect(bridge.callsOf('update_config')[0].config).toEqual({ ...STORED_CONFIG, hourly_rate: 12.5, currency: '₽' });
    await waitFor(() => expect(store().savedConfig?.hourly_rate).toBe(12.5));
    expect(store().config).toMatchObject({ hourly_rate: 12.5, currency: '₽', output_mode: 'keyboard' });
    expect(store().savedConfig?.output_mode).toBe('clipboard');
    expect(await screen.findByText('≈ 19 ₽ of your time')).toBeTruthy();
  });

  it.each<[string, string, { stored: number | null; shows: string }]>([
    ['a new rate', '1500', { stored: 1500, shows: '≈ 2,250 $ of your time' }],
    ['a decimal comma', '12,5', { stored: 12.5, shows: '≈ 19 $ of your time' }],
    ['an empty field removes the rate', '', { stored: 0, shows: 'What is an hour of your time worth?' }],
    ['zero removes the rate', '0', { stored: 0, shows: 'What is an hour of your time worth?' }],
    ['a negative rate', '-5', { stored: null, shows: 'Enter a number like 12.5, not below zero.' }],
    ['letters', 'abc', { stored: null, shows: 'Enter a number like 12.5, not below zero.' }],
  ])('a saved rate can be changed: %s', async (_case, text, { stored, shows }) => {
    const rated = { ...STORED_CONFIG, hourly_rate: 1000, currency: '$' };
    store().setConfig(rated);
    store().setSavedConfig(rated);
    const u = userEvent.setup();
    renderPage(<HomePage />);
    await u.click(await screen.findByRole('button', { name: /≈ 1,500 \$ of your time/ }));
    const field = screen.getByLabelText('Hourly rate') as HTMLInputElement;
    expect(field.value).toBe('1000');
    await u.clear(field);
    if (text) await u.type(field, text);
    await u.click(screen.getByRole('button', { name: 'Save' }));
    expect(await screen.findByText(shows)).toBeTruthy();
    if (stored === null) {
      expect(bridge.callsOf('update_config')).toEqual([]);
      expect(field.value).toBe(text);
    } else {
      expect(bridge.callsOf('update_config')).toEqual([{ config: { ...rated, hourly_rate: stored } }]);
      expect(store().savedConfig?.hourly_rate).toBe(stored);
    }
  });

  it('is disabled while blank, and a rejected save shows its error and keeps the entry', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('update_config', 'Failed to save settings file');
    const u = userEvent.setup();
    renderPage(<HomePage />);
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    await u.type(screen.getByLabelText('Hourly rate'), '30');
    await u.click(save);
    await waitFor(() => expect(error).toHaveBeenCalled());
    expect(await screen.findByText('The rate was not saved: Failed to save settings file')).toBeTruthy();
    expect((screen.getByLabelText('Hourly rate') as HTMLInputElement).value).toBe('30');
    expect(store().savedConfig?.hourly_rate).toBe(0);
  });
});
