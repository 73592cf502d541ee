import { beforeEach, describe, expect, it } from 'vitest';

import { currentWindow, invoke, listen, settingsStore } from './bridge';

type Posted = { name: string; args: Record<string, unknown> };

// A stand-in for the program's side of the message handler.
function installHost(answer: (m: Posted) => unknown) {
  const posted: Posted[] = [];
  (globalThis as any).webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async (m: Posted) => {
          posted.push(m);
          return answer(m);
        },
      },
    },
  };
  return posted;
}

beforeEach(() => {
  delete (globalThis as any).webkit;
  delete (globalThis as any).__quorEvent;
});

describe('invoke', () => {
  it('sends the name and arguments and resolves with the value', async () => {
    const posted = installHost((m) => ({ ok: true, value: { echo: m.args } }));
    await expect(invoke('get_history', { limit: 200, offset: 0 })).resolves.toEqual({
      echo: { limit: 200, offset: 0 },
    });
    await invoke('get_config');
    expect(posted).toEqual([
      { name: 'get_history', args: { limit: 200, offset: 0 } },
      { name: 'get_config', args: {} },
    ]);
  });

  it('rejects with the error text as a plain string', async () => {
    const cases: [unknown, string][] = [
      [{ ok: false, error: 'command nope not found' }, 'command nope not found'],
      [undefined, 'the program gave no answer'],
      [{ something: 1 }, 'the program gave no answer'],
    ];
    for (const [reply, text] of cases) {
      installHost(() => reply);
      await expect(invoke('nope')).rejects.toBe(text);
    }
    (globalThis as any).webkit = {
      messageHandlers: { ipc: { postMessage: () => Promise.reject(new Error('commands are refused')) } },
    };
    await expect(invoke('x')).rejects.toBe('commands are refused');
  });

  it('rejects without a bridge', async () => {
    await expect(invoke('get_config')).rejects.toBe('the command bridge is not available');
  });

  it('wraps the shell operations', async () => {
    const posted = installHost(() => ({ ok: true, value: null }));
    await currentWindow.setSize(80, 240);
    await settingsStore.set('onboarding_completed', true);
    expect(posted).toEqual([
      { name: 'plugin:window|set_size', args: { width: 80, height: 240 } },
      { name: 'plugin:store|set', args: { key: 'onboarding_completed', value: true } },
    ]);
  });
});

describe('listen', () => {
  it('delivers parsed payloads until unlistened', async () => {
    const got: unknown[] = [];
    const other: unknown[] = [];
    const stop = await listen('pipeline:state', (p) => got.push(p));
    await listen('audio:volume', (p) => other.push(p));
    const emit = (globalThis as any).__quorEvent as (e: string, p: string) => void;
    emit('pipeline:state', '"recording"');
    emit('audio:volume', '0.5');
    emit('pipeline:state', 'not json');
    stop();
    emit('pipeline:state', '"idle"');
    expect(got).toEqual(['recording']);
    expect(other).toEqual([0.5]);
  });

  it('keeps delivering when one listener throws', async () => {
    const got: unknown[] = [];
    await listen('tray:about', () => {
      throw new Error('bad listener');
    });
    await listen('tray:about', (p) => got.push(p));
    const origError = console.error;
    console.error = () => {};
    ((globalThis as any).__quorEvent as (e: string, p: string) => void)('tray:about', 'null');
    console.error = origError;
    expect(got).toEqual([null]);
  });
});
