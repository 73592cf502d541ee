import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { showToast, useToastStore, attachToastHost } from '../lib/toast';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { SAMPLE_HISTORY } from '../test/fixtures';
import { mountEventListeners } from './events';
import { DEFAULT_UI_CONFIG, useZodStore } from './zodStore';

let bridge: FakeBridge;
let unmount: () => void;
let detachHost: () => void;

const flush = () => new Promise((r) => setTimeout(r, 0));

async function mount(kind: 'main' | 'capsule') {
  unmount = mountEventListeners(kind);
  await flush();
}

beforeEach(() => {
  bridge = installFakeBridge({ answers: { get_history: { value: SAMPLE_HISTORY } } });
  detachHost = attachToastHost();
});

afterEach(() => {
  unmount?.();
  detachHost();
});

describe('event table', () => {
  it.each([
    ['audio:volume', 0.42, 'audioVolume', 0.42],
    ['stt:partial', 'hel', 'partialTranscript', 'hel'],
    ['stt:final', 'hello world', 'finalTranscript', 'hello world'],
    ['stt:chunk_progress', { current: 2, total: 3 }, 'sttChunkProgress', { current: 2, total: 3 }],
    ['pipeline:target_zod', 'firefox', 'targetZod', 'firefox'],
    ['pipeline:error', 'STT_AUTH_ERROR', 'pipelineError', 'STT_AUTH_ERROR'],
    ['pipeline:state', 'transcribing', 'pipelineState', 'transcribing'],
  ])('%s sets the store', async (event, payload, field, expected) => {
    await mount('main');
    bridge.emit(event, payload);
    expect((useZodStore.getState() as unknown as Record<string, unknown>)[field]).toEqual(expected);
  });

  it('appends llm:chunk pieces in arrival order', async () => {
    await mount('main');
    for (const piece of ['Hel', 'lo', '!']) bridge.emit('llm:chunk', piece);
    expect(useZodStore.getState().polishedText).toBe('Hello!');
  });

  it.each(['preparing', 'recording'])('pipeline:state %s clears a shown error and the chunk progress', async (state) => {
    await mount('main');
    useZodStore.setState({ pipelineError: 'STT_RATE_LIMIT', sttChunkProgress: { current: 1, total: 2 } });
    bridge.emit('pipeline:state', state);
    expect(useZodStore.getState()).toMatchObject({ pipelineError: null, sttChunkProgress: null });
  });

  it('pipeline:state idle refreshes the history with the newest 200', async () => {
    await mount('main');
    bridge.emit('pipeline:state', 'idle');
    await flush();
    expect(bridge.callsOf('get_history')).toEqual([{ limit: 200, offset: 0 }]);
    expect(useZodStore.getState().history).toEqual(SAMPLE_HISTORY);
  });

  it('a failed history refresh keeps the list and is logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reject('get_history', 'database is locked');
    useZodStore.setState({ history: SAMPLE_HISTORY.slice(1) });
    await mount('main');
    bridge.emit('pipeline:state', 'idle');
    await flush();
    expect(useZodStore.getState().history).toEqual(SAMPLE_HISTORY.slice(1));
    expect(error).toHaveBeenCalled();
  });

  it.each([
    ['tray:settings', null, '#/settings'],
    ['tray:history', null, '#/history'],
    ['tray:about', null, '#/about'],
    ['navigate', '#/snippets', '#/snippets'],
  ])('%s routes the window', async (event, payload, hash) => {
    await mount('main');
    bridge.emit(event, payload);
    expect(location.hash).toBe(hash);
  });

  it('raises toasts for audio:saved and the fallback-rate notice only', async () => {
    await mount('main');
    bridge.emit('audio:saved', '/tmp/rec_1.wav');
    bridge.emit('llm:notice', 'LLM_FALLBACK_RATE');
    bridge.emit('llm:notice', 'LLM_SOMETHING_ELSE');
    expect(useToastStore.getState().toasts.map((t) => [t.kind, t.text])).toEqual([
      ['info', 'Transcription failed, but the recording was saved — open the recordings folder in Settings.'],
      [
        'info',
        "Groq's daily limit for the main model is used up — until tomorrow a weaker backup model polishes your text.",
      ],
    ]);
  });

  it('config:updated replaces config in the capsule only', async () => {
    const updated = { ...DEFAULT_UI_CONFIG, capsule_opacity: 0.5 };
    await mount('main');
    bridge.emit('config:updated', updated);
    expect(useZodStore.getState().config.capsule_opacity).toBe(1);
    unmount();
    await mount('capsule');
    bridge.emit('config:updated', updated);
    expect(useZodStore.getState().config).toEqual(updated);
  });

  it('stops listening when unmounted, also before the registrations have settled', async () => {
    const early = mountEventListeners('main');
    early();
    await flush();
    bridge.emit('audio:volume', 0.9);
    expect(useZodStore.getState().audioVolume).toBe(0);
    await mount('main');
    unmount();
    bridge.emit('audio:volume', 0.9);
    expect(useZodStore.getState().audioVolume).toBe(0);
  });
});

describe('toasts', () => {
  it('are dropped while no host is mounted', () => {
    detachHost();
    showToast('error', 'nobody sees this');
    expect(useToastStore.getState().toasts).toEqual([]);
    detachHost = attachToastHost();
  });
});
