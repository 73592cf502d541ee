// A stand-in for the program's side of the command bridge, for unit tests and
// the browser check. It records every command, answers as scripted (a value,
// a function of the arguments, or a rejection text) and fires events.
//
// installFakeBridge() must stay self-contained (no imports, no outer
// variables): the browser check hands its source text to the browser.

export interface PostedCommand {
  name: string;
  args: Record<string, unknown>;
}

export type Answer = { value: unknown } | { error: string };

export interface FakeBridgeScript {
  // Command name → answer (plain data, so that it can cross into a browser).
  // Commands without an answer are rejected with the bridge's not-found text.
  answers?: Record<string, Answer>;
  // Answers in milliseconds later instead of at once.
  delayMs?: number;
}

export interface FakeBridge {
  calls: PostedCommand[];
  callsOf(name: string): Record<string, unknown>[];
  answer(name: string, value: unknown): void;
  answerWith(name: string, fn: (args: Record<string, unknown>) => unknown): void;
  reject(name: string, error: string): void;
  // Hold the answers of `name` until release() is called.
  hold(name: string): { release: () => void };
  emit(event: string, payload?: unknown): void;
}

export function installFakeBridge(script: FakeBridgeScript = {}): FakeBridge {
  type Handler = (args: Record<string, unknown>) => unknown;
  const g = globalThis as unknown as Record<string, unknown>;
  const calls: PostedCommand[] = [];
  const handlers = new Map<string, Handler>();
  const held = new Map<string, Array<() => void>>();
  const rejectWith = (error: string): Handler => () => {
    throw { bridgeError: error };
  };
  for (const [name, a] of Object.entries(script.answers ?? {})) {
    if ('error' in a) handlers.set(name, rejectWith(a.error));
    else handlers.set(name, () => a.value);
  }
  const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
  g.webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async (message: PostedCommand) => {
          const m = JSON.parse(JSON.stringify(message)) as PostedCommand;
          calls.push(m);
          if (script.delayMs) await wait(script.delayMs);
          const queue = held.get(m.name);
          if (queue) await new Promise<void>((r) => queue.push(r));
          const handler = handlers.get(m.name);
          if (!handler) return { ok: false, error: `command ${m.name} not found` };
          try {
            const value = await handler(m.args);
            return { ok: true, value: value === undefined ? null : JSON.parse(JSON.stringify(value)) };
          } catch (e) {
            const error = e && typeof e === 'object' && 'bridgeError' in e ? (e as { bridgeError: string }).bridgeError : String(e);
            return { ok: false, error };
          }
        },
      },
    },
  };
  return {
    calls,
    callsOf: (name) => calls.filter((c) => c.name === name).map((c) => c.args),
    answer: (name, value) => handlers.set(name, () => value),
    answerWith: (name, fn) => handlers.set(name, fn),
    reject: (name, error) => handlers.set(name, rejectWith(error)),
    hold: (name) => {
      const queue: Array<() => void> = [];
      held.set(name, queue);
      return {
        release: () => {
          held.delete(name);
          for (const r of queue.splice(0)) r();
        },
      };
    },
    emit: (event, payload) => {
      const deliver = g.__quorEvent as ((e: string, p: string) => void) | undefined;
      deliver?.(event, JSON.stringify(payload ?? null));
    },
  };
}
