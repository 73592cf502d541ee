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

  // The fixtures' figures do not add up (saved > typed); each shows as the
  // program counted it.
  it.each([
    ['Today', 'Saved today', '40 min', ['13 min', '4 min', '40 min']],
    ['Week', 'Saved this week', '1 h 30 min', ['28 min', '9 min', '1 h 30 min']],
    ['All time', 'Saved in total', '1 h 30 min', ['28 min', '9 min', '1 h 30 min']],
  ])('the period %s shows %s = %s, and typed − spoken = saved as counted', async (button, title, time, equation) => {
    const u = userEvent.setup();
    renderPage(<HomePage />);
    await waitFor(() => expect(bridge.callsOf('get_time_stats')).toHaveLength(1));
    await u.click(screen.getByRole('radio', { name: button }));
    await waitFor(() => expect(within(hero()).getByText(time)).toBeTruthy());
    expect(within(hero()).getByText(title)).toBeTruthy();
    const figure = (label: string) => screen.getByText(label).querySelector('b')?.textContent;
    expect([figure('Typing would take'), figure('you spoke'), figure('saved')]).toEqual(equation);
  });

  it('shows zeros until the statistics answer, then their figures', async () => {
    const summary = bridge.hold('get_stats');
    const timeStats = bridge.hold('get_time_stats');
    store().setConfig({ ...STORED_CONFIG, hourly_rate: 1000 });
    const { container } = renderPage(<HomePage />);
    await waitFor(() => expect(bridge.callsOf('get_time_stats')).toHaveLength(1));
    expect(within(hero()).getByText('0 min')).toBeTruthy();
    expect(within(hero()).getByText("That's 0.0 working days back in your hands.")).toBeTruthy();
    expect(screen.getByText('≈ 0 ₽ of your time')).toBeTruthy();
    expect(screen.getAllByText('0')).toHaveLength(5); // words of the period and the four counters
    expect(container.querySelectorAll('[data-date]')).toHaveLength(30);
    await act(async () => {
      summary.release();
      timeStats.release();
    });
    await waitFor(() => expect(within(hero()).getByText('1 h 30 min')).toBeTruthy());
    expect(screen.getByText('≈ 1,500 ₽ of your time')).toBeTruthy();
    expect(screen.getByText('18')).toBeTruthy();
    expect(container.querySelectorAll('[data-date]')).toHaveLength(4);
  });

  it('shows zeros when the statistics fail from the start, and logs the failures', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('get_stats', 'database is locked');
    bridge.reject('get_time_stats', 'database is locked');
    renderPage(<HomePage />);
    await waitFor(() => expect(error).toHaveBeenCalledTimes(2));
    expect(within(hero()).getByText('0 min')).toBeTruthy();
    expect(screen.getAllByText('0')).toHaveLength(5);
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

  // The entry shows only while no rate above 0 is set; the money line is no
  // way to change a set rate.
  it.each<[number, string | null]>([
    [1000, '≈ 1,500 $ of your time'],
    [0.5, '≈ 1 $ of your time'],
    [0, null],
    [-5, null],
    [Number.NaN, null],
  ])('with the hourly rate %s the page shows %s, else the entry', async (rate, money) => {
    store().setConfig({ ...STORED_CONFIG, hourly_rate: rate, currency: '$' });
    renderPage(<HomePage />);
    await waitFor(() => expect(within(hero()).getByText('1 h 30 min')).toBeTruthy());
    if (money === null) {
      expect(screen.queryByText(/≈/)).toBeNull();
      expect(screen.getByLabelText('Hourly rate')).toBeTruthy();
    } else {
      expect(screen.getByText(money)).toBeTruthy();
      expect(screen.queryByRole('button', { name: /of your time/ })).toBeNull();
      expect(screen.queryByLabelText('Hourly rate')).toBeNull();
    }
  });
});

describe('hourly rate entry', () => {
  it('stores "12,5" as 12.5 in a copy of the edited record, which both records become', async () => {
    store().updateConfig({ output_mode: 'keyboard' }); // left unsaved on the settings page
    const u = userEvent.setup();
    renderPage(<HomePage />);
    await u.type(screen.getByLabelText('Hourly rate'), '12,5');
    await u.click(screen.getByRole('button', { name: 'Save' }));
    const record = { ...STORED_CONFIG, output_mode: 'keyboard', hourly_rate: 12.5, currency: '₽' };
    await waitFor(() => expect(bridge.callsOf('update_config')).toEqual([{ config: record }]));
    await waitFor(() => expect(store().savedConfig).toEqual(record));
    expect(store().config).toEqual(record);
    expect(await screen.findByText('≈ 19 ₽ of your time')).toBeTruthy();
    expect(screen.queryByLabelText('Hourly rate')).toBeNull();
  });

  it.each(['0', '0,0', '-5', 'abc', 'Infinity'])('ignores %j without a message', async (text) => {
    const u = userEvent.setup();
    const { container } = renderPage(<HomePage />);
    await waitFor(() => expect(within(hero()).getByText('1 h 30 min')).toBeTruthy());
    const before = container.textContent;
    await u.type(screen.getByLabelText('Hourly rate'), text);
    await u.click(screen.getByRole('button', { name: 'Save' }));
    expect(bridge.callsOf('update_config')).toEqual([]);
    expect((screen.getByLabelText('Hourly rate') as HTMLInputElement).value).toBe(text);
    expect(container.textContent).toBe(before);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('is disabled while blank, and a rejected save is logged and keeps the entry', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('update_config', 'Failed to save settings file');
    const u = userEvent.setup();
    const { container } = renderPage(<HomePage />);
    const save = screen.getByRole('button', { name: 'Save' }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    await u.type(screen.getByLabelText('Hourly rate'), '30');
    await u.click(save);
    await waitFor(() => expect(error).toHaveBeenCalledWith('saving the hourly rate failed', 'Failed to save settings file'));
    expect((screen.getByLabelText('Hourly rate') as HTMLInputElement).value).toBe('30');
    expect(container.textContent).not.toContain('Failed to save settings file');
    expect(store().config.hourly_rate).toBe(0);
    expect(store().savedConfig?.hourly_rate).toBe(0);
  });
});
