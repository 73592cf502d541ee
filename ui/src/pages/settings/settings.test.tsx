import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { defaultAnswers, STORED_CONFIG } from '../../test/fixtures';
import { useZodStore } from '../../store/zodStore';
import { durationLabel, opacityPercent } from './format';
import SettingsPage from './index';
import { isDirty } from './settingsState';
import { chooseOption, renderPage } from './testing';

let bridge: FakeBridge;
const store = () => useZodStore.getState();

function loadStored(patch: Partial<typeof STORED_CONFIG> = {}) {
  const config = { ...STORED_CONFIG, ...patch };
  store().setConfig(config);
  store().setSavedConfig(config);
}

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  bridge = installFakeBridge({ answers: defaultAnswers() });
  loadStored();
});

afterEach(() => {
  vi.useRealTimers();
});

const user = () => userEvent.setup({ advanceTimers: vi.advanceTimersByTime });
// Lets the fake bridge's answers and the page's reactions run.
const flush = async () => {
  for (let i = 0; i < 20; i++) {
    await act(async () => {
      await Promise.resolve();
    });
  }
};
const names = () => bridge.calls.map((c) => c.name);

describe('baseline', () => {
  it('opening the page keeps unsaved edits unsaved', () => {
    store().updateConfig({ output_mode: 'keyboard' });
    renderPage(<SettingsPage />);
    expect(store().savedConfig?.output_mode).toBe('clipboard');
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
  });

  it('without a baseline (after the onboarding) the record shown becomes it', () => {
    store().setSavedConfig(null);
    store().updateConfig({ output_mode: 'keyboard' });
    renderPage(<SettingsPage />);
    expect(store().savedConfig).toEqual(store().config);
    expect(screen.queryByText('Unsaved changes')).toBeNull();
  });
});

describe('save bar', () => {
  async function editAndSave(u: ReturnType<typeof user>) {
    await u.click(screen.getByText('Save'));
  }

  it('appears on an edit and goes on Reset', async () => {
    const u = user();
    renderPage(<SettingsPage />);
    expect(screen.queryByText('Unsaved changes')).toBeNull();
    await u.click(screen.getByRole('radio', { name: 'Keyboard Simulation' }));
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    await u.click(screen.getByText('Reset'));
    expect(store().config).toEqual(store().savedConfig);
    await waitFor(() => expect(screen.queryByText('Unsaved changes')).toBeNull());
  });

  it('saves the record, shows "Settings saved" for 1500 ms, then slides away', async () => {
    // Time moves only when the test moves it.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    renderPage(<SettingsPage />);
    fireEvent.click(screen.getByRole('radio', { name: 'Keyboard Simulation' }));
    fireEvent.click(screen.getByText('Save'));
    await flush();
    expect(screen.getByText('Settings saved')).toBeTruthy();
    expect(names()).toEqual(['update_config']);
    expect(bridge.callsOf('update_config')[0].config).toEqual({ ...STORED_CONFIG, output_mode: 'keyboard' });
    expect(store().savedConfig?.output_mode).toBe('keyboard');
    expect(screen.queryByText('Reset')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1499);
    });
    expect(screen.getByText('Settings saved')).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(screen.queryByText('Settings saved')).toBeNull();
  });

  it.each([
    ['on', false, true],
    ['off', true, false],
  ])('turning start at login %s calls update_config, then set_auto_start', async (_name, from, to) => {
    loadStored({ auto_start: from });
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByRole('switch', { name: 'Launch at Startup' }));
    await editAndSave(u);
    await screen.findByText('Settings saved');
    expect(names()).toEqual(['update_config', 'set_auto_start']);
    expect(bridge.callsOf('set_auto_start')).toEqual([{ enabled: to }]);
    expect(bridge.callsOf('update_config')[0].config).toMatchObject({ auto_start: to });
  });

  it.each([
    ['update_config succeeded, set_auto_start', 'set_auto_start', ['update_config', 'set_auto_start']],
    ['update_config', 'update_config', ['update_config']],
  ])('%s rejected: "Failed to save settings", not its reason, and the edits stay unsaved', async (_name, failing, called) => {
    bridge.reject(failing, 'cannot write settings.json: disk full');
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByRole('switch', { name: 'Launch at Startup' }));
    await editAndSave(u);
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Failed to save settings'));
    expect(screen.queryByText(/disk full/)).toBeNull();
    expect(names()).toEqual(called);
    expect(store().savedConfig?.auto_start).toBe(false);
    expect(isDirty(store().config, store().savedConfig)).toBe(true);
    expect(screen.getByText('Save')).toBeTruthy();
  });

  it('a second Save while one runs is ignored', async () => {
    const held = bridge.hold('update_config');
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByRole('radio', { name: 'Keyboard Simulation' }));
    await u.click(screen.getByText('Save'));
    expect(screen.getByText('Saving...')).toBeTruthy();
    fireEvent.click(screen.getByText('Saving...'));
    held.release();
    await screen.findByText('Settings saved');
    expect(bridge.callsOf('update_config')).toHaveLength(1);
  });

  it('an edit while "Settings saved" shows brings back the buttons', async () => {
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByRole('radio', { name: 'Keyboard Simulation' }));
    await editAndSave(u);
    await screen.findByText('Settings saved');
    await u.click(screen.getByRole('radio', { name: 'Clipboard Paste' }));
    expect(await screen.findByText('Unsaved changes')).toBeTruthy();
    expect(screen.getByText('Save')).toBeTruthy();
  });
});

function press(type: 'keyDown' | 'keyUp', key: string, code: string, mods: Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>> = {}) {
  fireEvent[type](document.body, { key, code, ...mods });
}

// Ctrl+Shift+K typed under a Russian layout (the key types "Л").
function typeCtrlShiftK() {
  press('keyDown', 'Control', 'ControlLeft', { ctrlKey: true });
  press('keyDown', 'Shift', 'ShiftLeft', { ctrlKey: true, shiftKey: true });
  press('keyDown', 'Л', 'KeyK', { ctrlKey: true, shiftKey: true });
  press('keyUp', 'Л', 'KeyK', { ctrlKey: true, shiftKey: true });
  press('keyUp', 'Shift', 'ShiftLeft', { ctrlKey: true });
  press('keyUp', 'Control', 'ControlLeft');
}

describe('hotkey recorder on the page', () => {
  const recorder = () => screen.getByRole('button', { name: /^Hotkey: / });

  it('the button is named by the combination it shows', async () => {
    const u = user();
    renderPage(<SettingsPage />);
    const names = [recorder().getAttribute('aria-label')];
    await u.click(recorder());
    names.push(recorder().getAttribute('aria-label'));
    typeCtrlShiftK();
    names.push(recorder().getAttribute('aria-label'));
    expect(names).toEqual(['Hotkey: Ctrl+Space', 'Hotkey: Press a key combination…', 'Hotkey: Ctrl+Shift+K']);
  });

  it('pauses the hotkey, records, and stores it 1500 ms later in config and the baseline', async () => {
    store().setHotkeyConflict('Ctrl+Space');
    const u = user();
    renderPage(<SettingsPage />);
    expect(recorder().textContent).toBe('Ctrl+Space');
    await u.click(recorder());
    expect(names()).toEqual(['pause_hotkey']);
    expect(recorder().textContent).toBe('Press a key combination…');
    typeCtrlShiftK();
    expect(recorder().textContent).toBe('Ctrl+Shift+K');
    expect(bridge.callsOf('update_hotkey')).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1500);
    });
    expect(bridge.callsOf('update_hotkey')).toEqual([{ hotkey: 'Ctrl+Shift+K' }]);
    await waitFor(() => expect(store().config.hotkey).toBe('Ctrl+Shift+K'));
    expect(store().savedConfig?.hotkey).toBe('Ctrl+Shift+K');
    expect(store().hotkeyConflict).toBeNull();
    expect(screen.queryByText('Unsaved changes')).toBeNull();
    expect(bridge.callsOf('resume_hotkey')).toHaveLength(0);
  });

  it('Reset after a hotkey change keeps the hotkey the program holds', async () => {
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByRole('radio', { name: 'Keyboard Simulation' }));
    await u.click(recorder());
    typeCtrlShiftK();
    await u.click(screen.getByText('Save now'));
    await waitFor(() => expect(store().savedConfig?.hotkey).toBe('Ctrl+Shift+K'));
    await u.click(screen.getByText('Reset'));
    expect(store().config.hotkey).toBe('Ctrl+Shift+K');
    expect(store().config.output_mode).toBe('clipboard');
    await u.click(screen.getByRole('radio', { name: 'Keyboard Simulation' }));
    await u.click(screen.getByText('Save'));
    await screen.findByText('Settings saved');
    expect(bridge.callsOf('update_config')[0].config).toMatchObject({ hotkey: 'Ctrl+Shift+K' });
  });

  it('a refused hotkey shows the program\'s text and resumes the stored one', async () => {
    bridge.reject('update_hotkey', 'HotKey already registered');
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(recorder());
    typeCtrlShiftK();
    await u.click(recorder());
    expect(await screen.findByText('HotKey already registered')).toBeTruthy();
    expect(names()).toEqual(['pause_hotkey', 'update_hotkey', 'resume_hotkey']);
    expect(store().config.hotkey).toBe('Ctrl+Space');
    expect(recorder().textContent).toBe('Ctrl+Space');
  });

  it('keys while listening never reach the page', async () => {
    const u = user();
    const onKey = vi.fn();
    renderPage(<SettingsPage />);
    document.body.addEventListener('keydown', onKey);
    await u.click(recorder());
    press('keyDown', 'a', 'KeyA');
    expect(onKey).not.toHaveBeenCalled();
    expect(screen.getByRole('alert').textContent).toBe(
      'A alone would take that key away from every app. Add Ctrl, Alt or Shift.',
    );
  });

  it.each([
    ['60 s pass', async () => {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(10_000);
      });
    }],
    ['the page is left', async (unmount: () => void) => unmount()],
  ])('listening ends with resume_hotkey when %s', async (_name, end) => {
    const u = user();
    const { unmount } = renderPage(<SettingsPage />);
    await u.click(recorder());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(50_000);
    });
    expect(bridge.callsOf('resume_hotkey')).toHaveLength(0);
    await end(unmount);
    await waitFor(() => expect(bridge.callsOf('resume_hotkey')).toHaveLength(1));
  });

  it('leaving the page while not listening does not touch the hotkey', () => {
    const { unmount } = renderPage(<SettingsPage />);
    unmount();
    expect(bridge.calls).toHaveLength(0);
  });
});

describe('general pane', () => {
  it.each([
    [30, '30s'],
    [50, '50s'],
    [60, '1m'],
    [90, '2m'],
    [3600, '60m'],
  ])('%i seconds read %s', (seconds, label) => {
    expect(durationLabel(seconds, 'm')).toBe(label);
  });

  it.each([
    [0.7, 70],
    [1, 100],
    [undefined, 100],
    [0.2, 20],
  ])('capsule opacity %s shows %i %%', (opacity, percent) => {
    expect(opacityPercent(opacity)).toBe(percent);
  });

  it('shows the recording length in minutes and stores the opacity as a fraction', () => {
    loadStored({ max_recording_seconds: 90, capsule_opacity: 0.7 });
    renderPage(<SettingsPage />);
    expect(screen.getByText('2m')).toBeTruthy();
    fireEvent.change(screen.getByRole('slider', { name: 'Capsule opacity' }), { target: { value: '45' } });
    expect(store().config.capsule_opacity).toBe(0.45);
    expect(screen.getByText('45%')).toBeTruthy();
  });

  it('turning start at login off hides "start minimized" and keeps its value', async () => {
    loadStored({ auto_start: true, start_minimized: true });
    const u = user();
    renderPage(<SettingsPage />);
    expect(screen.getByRole('switch', { name: 'Start minimized to tray' })).toBeTruthy();
    await u.click(screen.getByRole('switch', { name: 'Launch at Startup' }));
    expect(screen.queryByRole('switch', { name: 'Start minimized to tray' })).toBeNull();
    expect(store().config.start_minimized).toBe(true);
  });

  it.each([
    ['Open recordings folder', 'open_recordings_dir'],
    ['Open log folder', 'open_log_dir'],
  ])('%s calls %s; a failure is only logged', async (label, command) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    bridge.reject(command, 'no file manager');
    const u = user();
    const { container } = renderPage(<SettingsPage />);
    const before = container.textContent;
    await u.click(screen.getByText(label));
    expect(names()).toEqual([command]);
    await waitFor(() => expect(warn).toHaveBeenCalledWith('cannot open the folder', 'no file manager'));
    await flush();
    expect(container.textContent).toBe(before);
  });
});

describe('service panes', () => {
  it('the speech test benchmarks the typed key and shows the round trip', async () => {
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByText('Speech Recognition'));
    const key = screen.getByLabelText('API key');
    await u.clear(key);
    expect((screen.getByText('Test') as HTMLButtonElement).disabled).toBe(true);
    await u.type(key, 'gsk_new');
    await u.click(screen.getByText('Test'));
    expect(await screen.findByText('240 ms')).toBeTruthy();
    expect(bridge.callsOf('bench_stt_connection')).toEqual([{ apiKey: 'gsk_new', provider: 'groq-whisper' }]);
    await chooseOption(u, 'Provider', 'OpenAI Whisper');
    expect(screen.queryByText('240 ms')).toBeNull();
    expect(store().sttTestStatus).toBe('idle');
  });

  it.each([
    ['Speech Recognition', 'OpenAI Whisper', 'sttTestStatus', 'llmTestStatus', { stt_provider: 'openai-whisper', stt_api_key: 'gsk_testx' }],
    ['AI Polish', 'OpenAI', 'llmTestStatus', 'sttTestStatus', {
      llm_provider: 'openai',
      llm_base_url: 'https://api.openai.com/v1',
      llm_model: 'gpt-4o-mini',
      llm_api_key: 'gsk_testx',
    }],
  ] as const)('%s: provider and key edits change its own fields and reset only its own test', async (pane, provider, own, other, changed) => {
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByText(pane));
    const before = store().config;
    for (const edit of [
      () => chooseOption(u, 'Provider', provider),
      () => u.type(screen.getByLabelText('API key'), 'x'),
    ]) {
      store().setSttTestStatus('success');
      store().setLlmTestStatus('success');
      await edit();
      expect(store()[own]).toBe('idle');
      expect(store()[other]).toBe('success');
    }
    expect(store().config).toEqual({ ...before, ...changed });
  });

  it('a base URL is saved as typed, and a passed test goes once the address changes', async () => {
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByText('AI Polish'));
    await u.click(screen.getByText('Test'));
    expect(await screen.findByText('380 ms')).toBeTruthy();
    const field = screen.getByLabelText('Base URL');
    await u.clear(field);
    await u.type(field, 'htp:/bad url');
    expect(screen.queryByText('380 ms')).toBeNull();
    expect(store().llmTestStatus).toBe('idle');
    await u.click(screen.getByText('Save'));
    await screen.findByText('Settings saved');
    expect(bridge.callsOf('update_config')).toEqual([{ config: { ...STORED_CONFIG, llm_base_url: 'htp:/bad url' } }]);
  });

  it('a failed chat test shows the failure text, not the program\'s', async () => {
    bridge.reject('bench_llm_connection', 'HTTP 401 Unauthorized');
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByText('AI Polish'));
    await u.click(screen.getByText('Test'));
    expect(await screen.findByText('Connection failed — check the key and the provider.')).toBeTruthy();
    expect(screen.queryByText(/401/)).toBeNull();
  });

  it('switching to Ollama applies its preset and fetches the models 500 ms later', async () => {
    store().setLlmModels(['openai/gpt-oss-120b']);
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByText('AI Polish'));
    await chooseOption(u, 'Provider', 'Ollama (Local)');
    expect(store().config).toMatchObject({
      llm_provider: 'ollama',
      llm_base_url: 'http://localhost:11434/v1',
      llm_model: 'llama3.2',
    });
    expect(store().llmModels).toEqual([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(bridge.callsOf('fetch_llm_models')).toEqual([{ apiKey: 'gsk_test', baseUrl: 'http://localhost:11434/v1' }]);
    expect(await screen.findByText('2 models available')).toBeTruthy();
  });

  it('translation shows the target language; selected-text shows its note only while on', async () => {
    const u = user();
    renderPage(<SettingsPage />);
    await u.click(screen.getByText('AI Polish'));
    expect(screen.queryByLabelText('Target language')).toBeNull();
    await u.click(screen.getByRole('switch', { name: 'Translation Mode' }));
    await chooseOption(u, 'Target language', 'Русский');
    expect(store().config.target_lang).toBe('ru');
    expect(screen.queryByText(/your words are an instruction/)).toBeNull();
    await u.click(screen.getByRole('switch', { name: 'Selected Text Context' }));
    expect(screen.getByText(/your words are an instruction/)).toBeTruthy();
  });
});
