import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ToastHost } from '../../components/ToastHost';
import { i18n } from '../../i18n';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { defaultAnswers, STORED_CONFIG } from '../../test/fixtures';
import { DEFAULT_UI_CONFIG, useZodStore } from '../../store/zodStore';
import type { ZodConfig } from '../../store/types';
import OnboardingWizard from '.';
import { nextEnabled, recordToSave } from './wizard';

let bridge: FakeBridge;

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// The program's record on a first start (its own defaults) or an existing
// user's settings.
const PROGRAM_DEFAULTS: ZodConfig = {
  ...DEFAULT_UI_CONFIG,
  output_mode: 'keyboard',
  auto_start: true,
  max_recording_seconds: 900,
  capsule_opacity: 0.7,
  ui_language: 'en',
  is_supporter: false,
  output_mode_migrated: false,
};

// The settings file's "zod_config": a record for an existing user, null on
// a first start, or an error text when the file cannot be read.
type StoredRecord = { value: unknown } | { error: string };
const A_RECORD: StoredRecord = { value: { output_mode: 'keyboard' } };

async function open(config: ZodConfig = PROGRAM_DEFAULTS, record: StoredRecord = A_RECORD) {
  bridge = installFakeBridge({ answers: defaultAnswers() });
  bridge.answer('get_config', config);
  bridge.answerWith('plugin:store|get', ({ key }) => {
    if (key !== 'zod_config') return true;
    if ('error' in record) throw record.error;
    return record.value;
  });
  render(<OnboardingWizard />);
  await settle();
}

const button = (name: string | RegExp) => screen.getByRole('button', { name });
async function click(name: string | RegExp) {
  fireEvent.click(button(name));
  await settle();
}
async function choose(label: string, option: string) {
  fireEvent.click(screen.getByRole('combobox', { name: label }));
  fireEvent.click(screen.getByRole('option', { name: option }));
  await settle();
}
const saved = () => bridge.callsOf('update_config').map((a) => a.config as Partial<ZodConfig>);
const step = () => useZodStore.getState().onboardingStep;

async function typeKey(value: string) {
  fireEvent.change(screen.getByLabelText('API key'), { target: { value } });
  await settle();
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
});

describe('the step machine', () => {
  it.each([
    [0, 'idle', 'idle', true],
    [1, 'idle', 'success', false],
    [1, 'testing', 'idle', false],
    [1, 'error', 'idle', false],
    [1, 'success', 'idle', true],
    [2, 'success', 'error', false],
    [2, 'idle', 'success', true],
    [3, 'idle', 'idle', true],
    [4, 'idle', 'idle', true],
  ] as const)('step %s with tests %s/%s: Next open %s', (at, stt, llm, open) => {
    expect(nextEnabled(at, stt, llm)).toBe(open);
  });

  it.each([
    ['empty keys nobody touched are left out', { stt_api_key: '', llm_api_key: '' }, [], []],
    ['keys that are set are sent', { stt_api_key: 'a', llm_api_key: 'b' }, [], ['stt_api_key', 'llm_api_key']],
    ['a key the user cleared is sent empty', { stt_api_key: '', llm_api_key: '' }, ['llm_api_key'], ['llm_api_key']],
  ] as const)('%s', (_name, keys, edited, sent) => {
    const record = recordToSave({ ...PROGRAM_DEFAULTS, ...keys }, new Set(edited));
    expect(['stt_api_key', 'llm_api_key'].filter((k) => k in record)).toEqual(sent);
    expect(record.output_mode).toBe('keyboard');
  });
});

describe('the onboarding', () => {
  const { stt_api_key: _stt, llm_api_key: _llm, ...PAGE_DEFAULTS_WITHOUT_KEYS } = DEFAULT_UI_CONFIG;
  const HELD = { ...STORED_CONFIG, output_mode: 'keyboard', auto_start: true, max_recording_seconds: 900, ui_language: 'en' } as const;

  // What the wizard starts from: the page's defaults on a first start (the
  // settings file holds no record), else what the program holds. Skip at
  // step 0 stores it and brings the login entry in line with it.
  it.each([
    ['existing user keeps every setting and key', A_RECORD, HELD, HELD, true],
    [
      'first start (no record)',
      { value: null },
      PROGRAM_DEFAULTS,
      {
        ...PAGE_DEFAULTS_WITHOUT_KEYS,
        output_mode: 'clipboard',
        auto_start: false,
        max_recording_seconds: 30,
        capsule_opacity: 1,
        ui_language: 'en',
      },
      false,
    ],
    ['the record cannot be read: as an existing user', { error: 'cannot read settings.json' }, HELD, HELD, true],
  ] as const)('%s: Skip at step 0 stores it', async (_name, record, held, stored, loginEntry) => {
    localStorage.setItem('ui_language', 'en');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await open(held as ZodConfig, record);
    expect(bridge.callsOf('plugin:store|get')).toEqual([{ key: 'zod_config' }]);
    await click('Skip');
    expect(saved()).toEqual([stored]);
    expect(bridge.callsOf('set_auto_start')).toEqual([{ enabled: loginEntry }]);
    expect(useZodStore.getState().onboardingCompleted).toBe(true);
  });

  it('a first start without a language chosen here follows the page\'s defaults', async () => {
    await open(PROGRAM_DEFAULTS, { value: null });
    expect(bridge.callsOf('get_config')).toHaveLength(0);
    expect(useZodStore.getState().config).toEqual(DEFAULT_UI_CONFIG);
    expect(i18n.language).toBe(DEFAULT_UI_CONFIG.ui_language);
  });

  it('finishing saves, then switches the login entry, then stores the end of the set-up', async () => {
    await open();
    expect(bridge.callsOf('get_config')).toHaveLength(1);
    await click('Skip');
    expect(bridge.callsOf('plugin:store|set')).toEqual([{ key: 'onboarding_completed', value: true }]);
    expect(useZodStore.getState().onboardingCompleted).toBe(true);
    const order = bridge.calls.map((c) => c.name).filter((n) => n !== 'get_config' && n !== 'plugin:store|get');
    expect(order).toEqual(['update_config', 'set_auto_start', 'plugin:store|set']);
  });

  it('an existing user whose keys did not come back keeps the stored keys', async () => {
    await open({ ...STORED_CONFIG, stt_api_key: '', llm_api_key: '', hotkey: 'Ctrl+Alt+J', ui_language: 'en' });
    await click('Skip');
    expect(saved()).toHaveLength(1);
    expect(saved()[0]).not.toHaveProperty('stt_api_key');
    expect(saved()[0]).not.toHaveProperty('llm_api_key');
    expect(saved()[0].hotkey).toBe('Ctrl+Alt+J');
  });

  it('a refused save shows its reason; a refused finish keeps the wizard on its step', async () => {
    await open();
    bridge.reject('update_config', 'disk full');
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await click('Next');
    expect(step()).toBe(1);
    expect(screen.getByRole('alert').textContent).toBe('Your settings were not saved: disk full');
    await click('Skip');
    expect(useZodStore.getState().onboardingCompleted).toBe(false);
    expect(step()).toBe(1);
    expect(bridge.callsOf('plugin:store|set')).toHaveLength(0);
    expect(screen.getByRole('alert').textContent).toBe('Your settings were not saved: disk full');
    // A save that goes through clears it.
    bridge.answer('update_config', null);
    await click('Back');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a login entry or a store key that cannot be written still ends it, and the pages say so', async () => {
    await open();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('set_auto_start', 'no autostart folder');
    bridge.reject('plugin:store|set', 'read-only');
    await click('Skip');
    expect(useZodStore.getState().onboardingCompleted).toBe(true);
    // The pages' toast host comes with the shell (its list loads as a chunk).
    vi.useRealTimers();
    render(<ToastHost />);
    expect((await screen.findAllByRole('alert')).map((a) => a.textContent)).toEqual([
      'Start at login was not changed: no autostart folder',
      'The end of the set-up was not saved, so it shows again at the next start: read-only',
    ]);
  });

  it('cannot start without the settings the program holds', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge = installFakeBridge({ answers: { ...defaultAnswers(), get_config: { error: 'bridge gone' } } });
    render(<OnboardingWizard />);
    await settle();
    expect(screen.queryByRole('button', { name: 'Skip' })).toBeNull();
    expect(button('Try again')).toBeTruthy();
    expect(bridge.callsOf('update_config')).toHaveLength(0);
  });

  it('saves at every step change and gates Next on the two service steps', async () => {
    await open();
    const next = () => button('Next') as HTMLButtonElement;
    await click('Next');
    expect(step()).toBe(1);
    expect(next().disabled).toBe(true);

    await typeKey('gsk_mine');
    bridge.answer('test_stt_connection', false);
    await click('Test');
    expect(screen.getByText('Could not connect. Check the key.')).toBeTruthy();
    expect(next().disabled).toBe(true);
    bridge.answer('test_stt_connection', true);
    await click('Test');
    expect(bridge.callsOf('test_stt_connection').at(-1)).toEqual({ apiKey: 'gsk_mine', provider: 'groq-whisper' });
    expect(screen.getByText('Connected')).toBeTruthy();
    expect(next().disabled).toBe(false);
    // A changed key needs a new test.
    await typeKey('gsk_mine2');
    expect(next().disabled).toBe(true);
    await click('Test');
    await click('Back');
    expect(step()).toBe(0);
    await click('Next');
    await click('Next');
    expect(step()).toBe(2);
    expect(saved()).toHaveLength(4);
    expect(saved().at(-1)?.stt_api_key).toBe('gsk_mine2');
    expect(next().disabled).toBe(true);
  });

  it('Next and Back move the focus to the new step\'s heading', async () => {
    await open({ ...PROGRAM_DEFAULTS, stt_api_key: 'gsk_mine' });
    const focused = () => [document.activeElement?.tagName, document.activeElement?.textContent];
    const moves = [];
    for (const name of ['Next', 'Back', 'Next']) {
      button(name).focus();
      await click(name);
      moves.push(focused());
    }
    expect(moves).toEqual([
      ['H1', 'Speech recognition'],
      ['H1', 'Welcome to Quor Dive'],
      ['H1', 'Speech recognition'],
    ]);
  });

  it('step 2 copies the Groq speech key and fetches the model list 500 ms later', async () => {
    await open({ ...PROGRAM_DEFAULTS, stt_api_key: 'gsk_speech' });
    useZodStore.getState().setOnboardingStep(2);
    await settle();
    expect(useZodStore.getState().config.llm_api_key).toBe('gsk_speech');
    await settle(499);
    expect(bridge.callsOf('fetch_llm_models')).toHaveLength(0);
    await settle(1);
    expect(bridge.callsOf('fetch_llm_models')).toEqual([
      { apiKey: 'gsk_speech', baseUrl: 'https://api.groq.com/openai/v1' },
    ]);
    expect(screen.getByText('2 models available')).toBeTruthy();
    await click('Test');
    expect(bridge.callsOf('test_llm_connection')).toEqual([
      { apiKey: 'gsk_speech', provider: 'groq', baseUrl: 'https://api.groq.com/openai/v1', model: 'openai/gpt-oss-120b' },
    ]);
    expect((button('Next') as HTMLButtonElement).disabled).toBe(false);
  });

  it('step 2 keeps a chat key of its own and copies nothing for another provider', async () => {
    await open({ ...PROGRAM_DEFAULTS, stt_api_key: 'gsk_speech', llm_provider: 'openai', llm_api_key: '' });
    useZodStore.getState().setOnboardingStep(2);
    await settle(600);
    expect(useZodStore.getState().config.llm_api_key).toBe('');
    expect(bridge.callsOf('fetch_llm_models')).toHaveLength(0);
  });

  it('a provider change applies its preset and empties the model list; a failed fetch empties it', async () => {
    await open({ ...PROGRAM_DEFAULTS, llm_api_key: 'k' });
    useZodStore.getState().setOnboardingStep(2);
    await settle();
    await click(/Fetch the model list/);
    expect(screen.getByText('2 models available')).toBeTruthy();
    await choose('AI service', 'Ollama (Local)');
    expect(useZodStore.getState().config).toMatchObject({
      llm_provider: 'ollama',
      llm_base_url: 'http://localhost:11434/v1',
      llm_model: 'llama3.2',
    });
    expect(screen.queryByText(/models available/)).toBeNull();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    bridge.reject('fetch_llm_models', 'refused');
    await settle(500);
    expect(bridge.callsOf('fetch_llm_models').at(-1)).toEqual({ apiKey: 'k', baseUrl: 'http://localhost:11434/v1' });
    expect(screen.queryByText(/models available/)).toBeNull();
  });

  it('a base URL change clears a passed test; the address is not judged by the page', async () => {
    await open({ ...PROGRAM_DEFAULTS, llm_api_key: 'k' });
    useZodStore.getState().setOnboardingStep(2);
    useZodStore.getState().setLlmTestStatus('success');
    await settle();
    fireEvent.change(screen.getByLabelText('Base URL'), { target: { value: 'htp:/bad url' } });
    await settle();
    expect(useZodStore.getState().llmTestStatus).toBe('idle');
    expect(screen.getByLabelText('Base URL').getAttribute('aria-invalid')).toBeNull();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  // Whatever the step holds, even an address the program's tests would refuse.
  it.each([0, 1, 2, 3, 4])('Skip on step %s saves the record as it stands and ends the set-up', async (at) => {
    await open({ ...PROGRAM_DEFAULTS, llm_base_url: 'htp:/bad url' });
    useZodStore.getState().setOnboardingStep(at);
    await settle();
    await click('Skip');
    expect(saved()).toHaveLength(1);
    expect(saved()[0].llm_base_url).toBe('htp:/bad url');
    expect(useZodStore.getState().onboardingCompleted).toBe(true);
  });

  it('the Groq help shows for Groq only and opens the console', async () => {
    await open();
    await click('Next');
    expect(screen.getByTestId('groq-key-help')).toBeTruthy();
    await click('Open the Groq console');
    expect(bridge.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://console.groq.com/keys' }]);
    await choose('Speech service', 'OpenAI Whisper');
    await settle();
    expect(screen.queryByTestId('groq-key-help')).toBeNull();
  });

  it('choosing a language switches the wizard at once and keeps it in local storage', async () => {
    await open({ ...PROGRAM_DEFAULTS, ui_language: 'en' });
    fireEvent.click(screen.getByRole('radio', { name: /Русский/ }));
    await settle();
    expect(i18n.language).toBe('ru');
    expect(localStorage.getItem('ui_language')).toBe('ru');
    expect(useZodStore.getState().config.ui_language).toBe('ru');
    expect(button('Далее')).toBeTruthy();
  });

  it('the close button ends the program without saving', async () => {
    await open();
    await click('Close');
    expect(bridge.callsOf('plugin:process|exit')).toEqual([{ code: 0 }]);
    expect(bridge.callsOf('update_config')).toHaveLength(0);
  });

  it('Get Started on the last step ends it; Back is hidden on the first', async () => {
    await open();
    expect(screen.getByText('Back').className).toContain('invisible');
    useZodStore.getState().setOnboardingStep(4);
    await settle();
    expect(screen.getByText('Quor Dive is ready')).toBeTruthy();
    expect(bridge.callsOf('get_promo').at(-1)).toEqual({ placement: 'onboarding' });
    await click('Get Started');
    expect(useZodStore.getState().onboardingCompleted).toBe(true);
  });

  it('the demonstration step shows the hotkey and runs its phases', async () => {
    await open({ ...PROGRAM_DEFAULTS, hotkey: 'Ctrl+Alt+J', hotkey_mode: 'toggle', ui_language: 'en' });
    useZodStore.getState().setOnboardingStep(3);
    await settle();
    expect(screen.getByTestId('hotkey-hint').textContent).toBe('PressCtrl + Alt + Jto start and stop');
    const phase = () => screen.getByTestId('demo').dataset.phase;
    // The step wakes itself at each change: let time pass in small steps.
    const pass = async (ms: number) => {
      for (let left = ms; left > 0; left -= 50) await settle(Math.min(50, left));
    };
    expect(phase()).toBe('idle');
    await pass(2000);
    expect(phase()).toBe('recording');
    await pass(1000);
    expect(screen.getByTestId('demo-timer').textContent).toBe('0:01');
    await pass(2000);
    expect(phase()).toBe('transcribing');
    await pass(2150);
    expect(screen.getByTestId('demo-typed').textContent).toBe('hello um can you help me with this');
    await pass(50);
    expect(phase()).toBe('polishing');
    await pass(2200);
    expect(phase()).toBe('complete');
    expect(screen.getByTestId('demo-typed').textContent).toBe('Hello, can you help me with this?');
    await pass(2000);
    expect(phase()).toBe('idle');
  });
});
