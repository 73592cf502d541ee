import { act, render, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { defaultAnswers } from '../../test/fixtures';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { useZodStore } from '../../store/zodStore';
import { benchLlm, benchStt, resetConnectionTest, runConnectionTest } from './connectionTest';
import { ConnectionResult } from './controls';
import { useModelList, type ModelListOptions } from './modelList';
import { llmProviderPatch } from './providers';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge({ answers: defaultAnswers() });
});

describe('chat provider presets', () => {
  const current = { llm_base_url: 'https://example.test/v1', llm_model: 'mine' };
  it.each([
    ['groq', 'https://api.groq.com/openai/v1', 'openai/gpt-oss-120b'],
    ['openai', 'https://api.openai.com/v1', 'gpt-4o-mini'],
    ['ollama', 'http://localhost:11434/v1', 'llama3.2'],
    ['custom', 'https://example.test/v1', 'mine'],
  ])('%s gives base %s and model %s', (provider, base, model) => {
    expect(llmProviderPatch(provider, current)).toEqual({
      llm_provider: provider,
      llm_base_url: base,
      llm_model: model,
    });
  });
});

describe('connection tests', () => {
  const s = () => useZodStore.getState();

  it.each([
    ['a number is the latency', 240, 'success', 240],
    ['true is success without a latency', true, 'success', null],
    ['false is a failure', false, 'error', null],
  ] as const)('%s', async (_name, answer, status, latency) => {
    await runConnectionTest('stt', async () => answer);
    expect(s().sttTestStatus).toBe(status);
    expect(s().sttLatencyMs).toBe(latency);
  });

  it('a rejection is a failure and clears an earlier latency', async () => {
    s().setLlmLatencyMs(99);
    await runConnectionTest('llm', () => Promise.reject('HTTP 401 Unauthorized'));
    expect(s().llmTestStatus).toBe('error');
    expect(s().llmLatencyMs).toBeNull();
  });

  it('shows "testing" while the command runs', async () => {
    const held = bridge.hold('bench_stt_connection');
    const done = benchStt();
    await vi.waitFor(() => expect(bridge.callsOf('bench_stt_connection')).toHaveLength(1));
    expect(s().sttTestStatus).toBe('testing');
    held.release();
    await done;
    expect(s().sttTestStatus).toBe('success');
    expect(s().sttLatencyMs).toBe(240);
  });

  it('a result that arrives after a reset is dropped', async () => {
    const held = bridge.hold('bench_stt_connection');
    const done = benchStt();
    await vi.waitFor(() => expect(bridge.callsOf('bench_stt_connection')).toHaveLength(1));
    resetConnectionTest('stt');
    held.release();
    await done;
    expect(s().sttTestStatus).toBe('idle');
    expect(s().sttLatencyMs).toBeNull();
  });

  it('benchmarks with the values of config as they stand', async () => {
    s().updateConfig({
      stt_api_key: 'k1',
      stt_provider: 'openai-whisper',
      llm_api_key: 'k2',
      llm_provider: 'ollama',
      llm_base_url: 'http://localhost:11434/v1',
      llm_model: 'llama3.2',
    });
    await benchStt();
    await benchLlm();
    expect(bridge.callsOf('bench_stt_connection')).toEqual([{ apiKey: 'k1', provider: 'openai-whisper' }]);
    expect(bridge.callsOf('bench_llm_connection')).toEqual([
      { apiKey: 'k2', provider: 'ollama', baseUrl: 'http://localhost:11434/v1', model: 'llama3.2' },
    ]);
  });

  it.each([
    ['success', 240, '240 ms'],
    ['success', null, 'ok'],
    ['error', null, 'failed'],
    ['idle', null, ''],
    ['testing', null, ''],
  ] as const)('result line for %s with latency %s reads "%s"', (status, latency, text) => {
    const { container } = render(
      <ConnectionResult status={status} latencyMs={latency} successText="ok" failedText="failed" />,
    );
    expect(container.textContent).toBe(text);
  });
});

describe('model list', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function setup(initial: Partial<ModelListOptions>) {
    let models: string[] = [];
    const setModels = vi.fn((m: string[]) => {
      models = m;
    });
    const base: ModelListOptions = {
      apiKey: 'key',
      baseUrl: 'https://api.groq.com/openai/v1',
      models,
      setModels,
      autoFetch: 'whenEmpty',
      onFailure: 'keep',
      ...initial,
    };
    const hook = renderHook((props: ModelListOptions) => useModelList(props), { initialProps: base });
    const change = (patch: Partial<ModelListOptions>) => hook.rerender({ ...base, models, ...patch });
    return { hook, change, setModels, current: () => models };
  }

  const fetches = () => bridge.callsOf('fetch_llm_models');
  const flush = () => act(async () => {
    await vi.runOnlyPendingTimersAsync();
  });

  it('fetches nothing on mount, then once 500 ms after the last change', async () => {
    const { change } = setup({});
    await flush();
    expect(fetches()).toHaveLength(0);
    change({ apiKey: 'k' });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(300);
    });
    change({ apiKey: 'ke' });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(499);
    });
    expect(fetches()).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(fetches()).toEqual([{ apiKey: 'ke', baseUrl: 'https://api.groq.com/openai/v1' }]);
  });

  it.each([
    ['an empty key', { apiKey: '' }],
    ['an empty base URL', { baseUrl: '' }],
    ['a list already there (settings)', { models: ['m'], apiKey: 'other' }],
  ])('does not fetch by itself with %s', async (_name, patch) => {
    const { change } = setup({});
    change(patch);
    await flush();
    expect(fetches()).toHaveLength(0);
  });

  it('the onboarding fetches after a change even with a list', async () => {
    const { change } = setup({ autoFetch: 'always' });
    change({ models: ['m'], apiKey: 'other' });
    await flush();
    expect(fetches()).toHaveLength(1);
  });

  it.each([
    ['keep', ['old']],
    ['empty', []],
  ] as const)('a rejected fetch with onFailure %s leaves %j', async (onFailure, after) => {
    bridge.reject('fetch_llm_models', 'error sending request');
    const { hook, setModels } = setup({ onFailure, models: ['old'] });
    act(() => hook.result.current.refresh());
    await flush();
    if (onFailure === 'keep') expect(setModels).not.toHaveBeenCalled();
    else expect(setModels).toHaveBeenCalledWith(after);
    expect(hook.result.current.loading).toBe(false);
  });

  it('refresh replaces the list and shows loading meanwhile', async () => {
    const held = bridge.hold('fetch_llm_models');
    const { hook, current } = setup({});
    act(() => hook.result.current.refresh());
    expect(hook.result.current.loading).toBe(true);
    held.release();
    await flush();
    expect(hook.result.current.loading).toBe(false);
    expect(current()).toEqual(['openai/gpt-oss-120b', 'llama-3.3-70b-versatile']);
  });

  it('refresh does nothing without a base URL', async () => {
    const { hook } = setup({ baseUrl: '' });
    act(() => hook.result.current.refresh());
    await flush();
    expect(fetches()).toHaveLength(0);
    expect(hook.result.current.loading).toBe(false);
  });

  it('only the newest of two overlapping fetches sets the list', async () => {
    // The first (older) fetch answers last.
    bridge.answerWith('fetch_llm_models', (args) =>
      args.baseUrl === 'https://api.groq.com/openai/v1'
        ? new Promise((resolve) => setTimeout(() => resolve(['stale']), 100))
        : ['fresh'],
    );
    const { hook, change, current } = setup({});
    act(() => hook.result.current.refresh());
    change({ baseUrl: 'http://localhost:11434/v1' });
    act(() => hook.result.current.refresh());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(150);
    });
    expect(fetches()).toHaveLength(2);
    expect(current()).toEqual(['fresh']);
    expect(hook.result.current.loading).toBe(false);
  });
});
