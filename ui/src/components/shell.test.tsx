import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { i18n } from '../i18n';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { defaultAnswers, SAMPLE_HISTORY } from '../test/fixtures';
import { useZodStore } from '../store/zodStore';
import { ErrorBoundary } from './ErrorBoundary';
import { PromoBlock } from './PromoBlock';
import { SegmentedControl } from './SegmentedControl';
import { Sidebar } from './Sidebar';
import { Switch } from './Switch';
import { ZodShell } from './ZodShell';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge({ answers: defaultAnswers() });
});

describe('ErrorBoundary', () => {
  function Boom({ error }: { error: unknown }): never {
    throw error;
  }

  it.each([
    [new Error('the table is missing'), 'the table is missing'],
    [new Error(''), 'An unexpected error occurred.'],
    [{ weird: true }, 'An unexpected error occurred.'],
  ])('shows the error screen for %s', async (error, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await i18n.changeLanguage('ru');
    render(
      <ErrorBoundary>
        <Boom error={error} />
      </ErrorBoundary>,
    );
    expect(screen.getByText('Something went wrong')).toBeTruthy();
    expect(screen.getByText(message)).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Reload' })).toBeTruthy();
  });
});

describe('ZodShell', () => {
  // The sidebar alone: the home page of the shell fetches the statistics too.
  it('shows the total saved time and the version in the footer, and refreshes it when the history changes', async () => {
    const first = bridge.hold('get_time_stats');
    render(<Sidebar route="about" />);
    expect(screen.getByText('Saved in total: 0 min')).toBeTruthy(); // until the first answer
    await act(async () => first.release());
    await screen.findByText('Saved in total: 1 h 30 min');
    await screen.findByText('Quor Dive v0.7.11');
    bridge.reject('get_time_stats', 'database is locked');
    act(() => useZodStore.getState().setHistory(SAMPLE_HISTORY));
    await waitFor(() => expect(bridge.callsOf('get_time_stats')).toHaveLength(2));
    await act(() => new Promise((r) => setTimeout(r, 0))); // the rejection is handled
    expect(screen.getByText('Saved in total: 1 h 30 min')).toBeTruthy(); // the last figure stays
    bridge.answer('get_time_stats', { days: [], since: null });
    act(() => useZodStore.getState().setHistory(SAMPLE_HISTORY.slice(1)));
    await screen.findByText('Saved in total: 0 min');
    expect(bridge.callsOf('get_time_stats')).toHaveLength(3);
  });

  it('shows a zero total and no version while they cannot be read', async () => {
    bridge.reject('get_time_stats', 'database is locked');
    bridge.reject('plugin:app|version', 'no version');
    render(<Sidebar route="about" />);
    await waitFor(() => expect(bridge.callsOf('get_time_stats')).toHaveLength(1));
    await waitFor(() => expect(bridge.callsOf('plugin:app|version')).toHaveLength(1));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(screen.getByText('Saved in total: 0 min')).toBeTruthy();
    expect(screen.queryByText(/Quor Dive v/)).toBeNull();
  });

  it('lists the pages in order, with report and about below the rule', async () => {
    render(<ZodShell />);
    const nav = await screen.findByRole('navigation', { name: 'Main navigation' });
    const routes = [...nav.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    expect(routes).toEqual([
      '#/',
      '#/settings',
      '#/history',
      '#/dictionary',
      '#/snippets',
      '#/privacy',
      '#/method',
      '#/report',
      '#/about',
    ]);
  });

  it('shows the conflict banner as text, routes to settings from it, and hides it on dismissal', async () => {
    const hostile = '<img src=x onerror="window.__pwned=1">';
    useZodStore.setState({ hotkeyConflict: hostile });
    render(<ZodShell />);
    const banner = await screen.findByRole('alert');
    expect(banner.textContent).toContain(`The ${hostile} shortcut is taken by another app`);
    expect(banner.querySelector('img')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Choose another' }));
    expect(location.hash).toBe('#/settings');
    fireEvent.click(screen.getByRole('button', { name: '✕' }));
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => useZodStore.setState({ hotkeyConflict: 'Alt+Q' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Alt+Q');
  });

  it('shows toasts raised by events', async () => {
    render(<ZodShell />);
    const { mountEventListeners } = await import('../store/events');
    const stop = mountEventListeners('main');
    await act(async () => {});
    act(() => bridge.emit('audio:saved', '/tmp/x.wav'));
    expect((await screen.findByRole('status')).textContent).toContain('the recording was saved');
    stop();
  });
});

describe('shared widgets', () => {
  it('switch toggles and slides its knob', () => {
    const changes: boolean[] = [];
    const { rerender } = render(<Switch checked={false} onChange={(v) => changes.push(v)} label="Launch" />);
    const sw = screen.getByRole('switch', { name: 'Launch' });
    const knob = sw.querySelector('span') as HTMLElement;
    expect(knob.style.transform).toBe('translateX(2px)');
    fireEvent.click(sw);
    rerender(<Switch checked onChange={(v) => changes.push(v)} label="Launch" />);
    expect(knob.style.transform).toBe('translateX(20px)');
    fireEvent.click(sw);
    expect(changes).toEqual([true, false]);
  });

  it('segmented control marks the selected option and reports choices', () => {
    const chosen: string[] = [];
    render(
      <SegmentedControl
        options={[
          { value: 'hold', label: 'Hold' },
          { value: 'toggle', label: 'Toggle' },
        ]}
        value="hold"
        onChange={(v) => chosen.push(v)}
      />,
    );
    expect(screen.getByRole('radio', { name: 'Hold' }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('radio', { name: 'Toggle' }).getAttribute('aria-checked')).toBe('false');
    fireEvent.click(screen.getByRole('radio', { name: 'Toggle' }));
    expect(chosen).toEqual(['toggle']);
  });
});

describe('PromoBlock', () => {
  const item = (over: Record<string, unknown>) => ({
    id: 'a',
    format: 'card',
    title: 'Other app',
    description: 'Does things',
    action: 'Open',
    url: 'https://example.test/a?ref=quor',
    ...over,
  });

  it('renders nothing without items or when the fetch fails', async () => {
    bridge.reject('get_promo', 'offline');
    const { container } = render(<PromoBlock placement="dashboard" />);
    await waitFor(() => expect(bridge.callsOf('get_promo')).toEqual([{ placement: 'dashboard' }]));
    expect(container.innerHTML).toBe('');
  });

  it('shows the cards in order by format and opens a card link', async () => {
    const pic = 'data:image/png;base64,AAAA';
    bridge.answer('get_promo', [
      item({ id: 'img', format: 'card_image', title: '<b>Image</b>', icon: pic, image: pic }),
      item({ id: 'line', format: 'line', title: 'Line', icon: pic }),
      item({ id: 'card', title: 'Card', icon: pic }),
    ]);
    render(<PromoBlock placement="dashboard" />);
    await screen.findByText('Other projects by the author');
    const cards = screen.getAllByRole('button');
    expect(cards.map((c) => c.querySelector('.font-semibold')?.textContent)).toEqual(['<b>Image</b>', 'Line', 'Card']);
    // card_image: the picture on top, never the icon; line: small icon, no description.
    expect(cards[0].querySelectorAll('img')).toHaveLength(1);
    expect(cards[0].querySelector('img')?.className).toContain('aspect-[8/3]');
    expect(cards[1].querySelector('img')?.className).toContain('h-6');
    expect(cards[1].textContent).not.toContain('Does things');
    expect(cards[2].querySelector('img')?.className).toContain('h-10');
    expect(cards[2].textContent).toContain('Does things');
    fireEvent.click(cards[2]);
    await waitFor(() =>
      expect(bridge.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://example.test/a?ref=quor' }]),
    );
  });
});
