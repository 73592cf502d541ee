import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { i18n } from '../i18n';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { defaultAnswers, SAMPLE_HISTORY, STORED_CONFIG } from '../test/fixtures';
import { useZodStore } from '../store/zodStore';
import MainZod from './MainZod';
import { peekStartupCommands, sendStartupCommandsEarly, takeStartupCommands } from './startupCommands';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge({ answers: defaultAnswers() });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  if (peekStartupCommands()) takeStartupCommands();
  vi.restoreAllMocks();
});

describe('MainZod start-up', () => {
  it('shows only the loading text until it knows whether the onboarding is done', async () => {
    const held = bridge.hold('plugin:store|get');
    render(<MainZod />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    expect(screen.queryByRole('navigation')).toBeNull();
    await act(async () => held.release());
    await screen.findByRole('navigation', { name: 'Main navigation' });
  });

  it('loads the settings and the three lists when the onboarding is done', async () => {
    bridge.answer('get_config', { ...STORED_CONFIG, ui_language: 'ru', hotkey: 'Ctrl+Alt' });
    bridge.answer('get_hotkey_conflict', 'Ctrl+Alt');
    render(<MainZod />);
    await screen.findByRole('navigation', { name: 'Main navigation' });
    const s = useZodStore.getState();
    expect(s.onboardingCompleted).toBe(true);
    expect(s.config.hotkey).toBe('Ctrl+Alt');
    expect(s.savedConfig).toEqual(s.config);
    expect(s.history).toEqual(SAMPLE_HISTORY);
    expect(s.dictionary).toHaveLength(1);
    expect(s.snippets).toHaveLength(1);
    expect(s.hotkeyConflict).toBe('Ctrl+Alt');
    expect(bridge.callsOf('get_history')).toContainEqual({ limit: 200, offset: 0 });
    expect(bridge.callsOf('plugin:store|get')).toEqual([{ key: 'onboarding_completed' }]);
    // The loaded record's language wins over the page's and is remembered.
    expect(i18n.language).toBe('ru');
    expect(localStorage.getItem('ui_language')).toBe('ru');
  });

  it.each([
    ['false', false],
    ['a string', 'true'],
    ['no value', null],
  ])('treats %s in onboarding_completed as not done', async (_name, value) => {
    bridge.answer('plugin:store|get', value);
    render(<MainZod />);
    await waitFor(() => expect(screen.queryByText('Loading…')).toBeNull());
    expect(screen.queryByRole('navigation')).toBeNull();
    expect(useZodStore.getState().onboardingCompleted).toBe(false);
    expect(bridge.callsOf('get_config')).toEqual([]);
  });

  it('names a settings file that cannot be read instead of the set-up, and goes on once Retry finds it repaired', async () => {
    const path = '/home/anna/.local/share/red.ororodav.odurode/settings.json';
    bridge.reject('plugin:store|get', `cannot read ${path}: parse error at line 6, column 12`);
    bridge.answer('reopen_settings_file', {
      path,
      line: 6,
      column: 12,
      reason: "parse error at line 6, column 12: syntax error while parsing object - unexpected string literal; expected '}'",
    });
    render(<MainZod />);
    await screen.findByRole('heading', { name: 'The settings file cannot be read' });
    expect(screen.getByTestId('settings-file-where').textContent).toBe(`${path}, line 6, column 12`);
    expect(screen.getByText(/will not change this file and runs on its default settings until it is fixed/)).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Skip' })).toBeNull();
    expect(screen.queryByRole('navigation')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Open folder' }));
    await waitFor(() => expect(bridge.callsOf('open_data_dir')).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByText('The file still cannot be read.');

    // Repaired by hand: the program reads it again and the start-up goes on.
    bridge.answer('reopen_settings_file', null);
    bridge.answer('plugin:store|get', true);
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await screen.findByRole('navigation', { name: 'Main navigation' });
    expect(useZodStore.getState().settingsFileProblem).toBeNull();
    expect(bridge.callsOf('get_config')).toHaveLength(1);
    expect(bridge.callsOf('update_config')).toEqual([]);
    expect(bridge.callsOf('plugin:store|set')).toEqual([]);
  });

  it('reads onboarding_completed again when the settings file has become readable', async () => {
    let reads = 0;
    bridge.answerWith('plugin:store|get', () => {
      if (reads++ === 0) throw { bridgeError: 'cannot read settings.json' };
      return true;
    });
    render(<MainZod />);
    await screen.findByRole('navigation', { name: 'Main navigation' });
    expect(bridge.callsOf('reopen_settings_file')).toHaveLength(1);
  });

  it.each(['get_config', 'get_history', 'get_dictionary', 'get_snippets'])(
    'shows the failure screen with retry when %s fails',
    async (command) => {
      bridge.reject(command, 'database is locked');
      render(<MainZod />);
      await screen.findByText('Quor Dive could not load your settings and lists.');
      expect(screen.getByRole('button', { name: 'Try again' })).toBeTruthy();
      expect(screen.queryByRole('navigation')).toBeNull();
      expect(screen.queryByText('database is locked')).toBeNull();
    },
  );

  it('a failing conflict query only leaves the banner hidden', async () => {
    bridge.reject('get_hotkey_conflict', 'no such state');
    render(<MainZod />);
    await screen.findByRole('navigation', { name: 'Main navigation' });
    expect(useZodStore.getState().hotkeyConflict).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the shell with the edited record once the wizard finishes', async () => {
    bridge.answer('plugin:store|get', false);
    render(<MainZod />);
    await waitFor(() => expect(screen.queryByText('Loading…')).toBeNull());
    // The wizard reads the settings once when it mounts; finishing it must
    // not make the shell read them again over the edited record.
    await waitFor(() => expect(bridge.callsOf('get_config')).toHaveLength(1));
    await act(async () => {});
    const readsBefore = bridge.callsOf('get_config').length;
    // What the wizard does when it ends.
    act(() => {
      useZodStore.getState().updateConfig({ hotkey: 'Ctrl+Alt' });
      useZodStore.getState().setOnboardingCompleted(true);
    });
    await screen.findByRole('navigation', { name: 'Main navigation' });
    expect(useZodStore.getState().config.hotkey).toBe('Ctrl+Alt');
    expect(useZodStore.getState().savedConfig).toBeNull();
    expect(bridge.callsOf('get_config')).toHaveLength(readsBefore);
  });

  it('routes with the hash and sends unknown hashes home', async () => {
    render(<MainZod />);
    await screen.findByRole('navigation', { name: 'Main navigation' });
    const current = () => document.querySelector('nav [aria-current="page"]')?.getAttribute('data-route');
    expect(current()).toBe('home');
    for (const [hash, route] of [
      ['#/history', 'history'],
      ['#/nope', 'home'],
      ['#/about', 'about'],
    ]) {
      await act(async () => {
        location.hash = hash;
        window.dispatchEvent(new HashChangeEvent('hashchange'));
      });
      await waitFor(() => expect(current()).toBe(route));
      await waitFor(() => expect(document.querySelector(`main [data-route="${route}"]`)).toBeTruthy());
    }
  });

  it('opens the about page on the tray item', async () => {
    render(<MainZod />);
    await screen.findByRole('navigation', { name: 'Main navigation' });
    await act(async () => {
      bridge.emit('tray:about');
      window.dispatchEvent(new HashChangeEvent('hashchange'));
    });
    expect(location.hash).toBe('#/about');
    await waitFor(() => expect(document.querySelector('nav [aria-current="page"]')?.getAttribute('data-route')).toBe('about'));
  });
});

describe('MainZod with the start-up commands sent before it loads', () => {
  const settledNow = () => {
    const settled = peekStartupCommands()?.settled;
    return settled?.completed === false || settled?.data !== undefined;
  };

  it.each([
    ['done', true],
    ['not done', false],
  ] as const)('draws the screen in its first render when the answers are in (%s)', async (_name, done) => {
    bridge.answer('plugin:store|get', done);
    bridge.answer('get_config', { ...STORED_CONFIG, hotkey: 'Ctrl+Alt' });
    sendStartupCommandsEarly();
    await waitFor(() => expect(settledNow()).toBe(true));

    // No awaiting after render: what the first render drew.
    const { container } = render(<MainZod />);
    if (done) {
      expect(screen.queryByText('Loading…')).toBeNull();
      expect(screen.getByRole('navigation', { name: 'Main navigation' })).toBeTruthy();
    } else {
      // The wizard's frame (the wizard itself is a chunk that may still load).
      expect(container.firstElementChild?.className).toContain('h-full');
      expect(screen.queryByRole('navigation')).toBeNull();
    }
    const s = useZodStore.getState();
    expect(s.onboardingCompleted).toBe(done);
    expect(s.config.hotkey).toBe(done ? 'Ctrl+Alt' : useZodStore.getInitialState().config.hotkey);
    expect(peekStartupCommands()).toBeNull();

    // Nothing is asked for twice once the screen has settled (the wizard,
    // drawn once it has read "zod_config" and the settings): no key of the
    // settings file, and not the settings.
    if (!done) await waitFor(() => expect(container.querySelector('[data-step="0"]')).toBeTruthy());
    await act(async () => {});
    const keys = bridge.callsOf('plugin:store|get').map((a) => String(a.key));
    expect(keys).toContain('onboarding_completed');
    expect(keys.filter((key, i) => keys.indexOf(key) !== i)).toEqual([]);
    expect(bridge.callsOf('get_config')).toHaveLength(1);
  });

  it('shows the loading text while an answer is still out, then the shell', async () => {
    const held = bridge.hold('get_snippets');
    sendStartupCommandsEarly();
    await waitFor(() => expect(peekStartupCommands()?.settled.completed).toBe(true));
    render(<MainZod />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    await act(async () => held.release());
    await screen.findByRole('navigation', { name: 'Main navigation' });
    expect(useZodStore.getState().snippets).toHaveLength(1);
    expect(bridge.callsOf('get_snippets')).toHaveLength(1);
  });

  it('a failed answer leaves the decision to the start-up, which shows the failure screen', async () => {
    bridge.reject('get_dictionary', 'database is locked');
    sendStartupCommandsEarly();
    await waitFor(() => expect(peekStartupCommands()?.settled.completed).toBe(true));
    await act(async () => {});
    render(<MainZod />);
    await screen.findByText('Quor Dive could not load your settings and lists.');
    expect(bridge.callsOf('get_dictionary')).toHaveLength(1);
  });
});
