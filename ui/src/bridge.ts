// The page's only way out: named commands of the program and its events.
// Nothing else in the page touches the web view's globals.
//
// invoke() posts {name, args} to the program's "ipc" message handler; the
// program answers {ok: true, value} or {ok: false, error}, and the promise
// settles with the value or rejects with the error text (a plain string).
// Events arrive through window.__quorEvent(event, payloadJson).

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface BridgeWindow {
  webkit?: { messageHandlers?: { ipc?: MessageHandler } };
  __quorEvent?: (event: string, payload: string) => void;
}

export type Unlisten = () => void;

const listeners = new Map<string, Set<(payload: unknown) => void>>();

function host(): BridgeWindow {
  return globalThis as unknown as BridgeWindow;
}

function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const ipc = host().webkit?.messageHandlers?.ipc;
  if (!ipc) throw 'the command bridge is not available';
  let reply: Reply;
  try {
    reply = (await ipc.postMessage({ name, args })) as Reply;
  } catch (e) {
    throw errorText(e);
  }
  if (reply && typeof reply === 'object' && reply.ok === true) return reply.value as T;
  if (reply && typeof reply === 'object' && reply.ok === false) throw errorText(reply.error);
  throw 'the program gave no answer';
}

function deliver(event: string, payloadJson: string): void {
  const handlers = listeners.get(event);
  if (!handlers || handlers.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    return;
  }
  for (const handler of [...handlers]) {
    try {
      handler(payload);
    } catch (e) {
      console.error(`listener of ${event} failed`, e);
    }
  }
}

// Calls `handler` with the payload of every `event` until the returned
// function is called.
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const w = host();
  if (!w.__quorEvent) w.__quorEvent = deliver;
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const h = handler as (payload: unknown) => void;
  set.add(h);
  return () => {
    listeners.get(event)?.delete(h);
  };
}

// listen() for a component's lifetime: the returned function stops the
// listening at once, also while the registration is still under way; a
// registration that fails is ignored.
export function listenUntilStopped<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  let stopped = false;
  let unlisten: Unlisten | null = null;
  listen(event, handler).then(
    (u) => (stopped ? u() : (unlisten = u)),
    () => {},
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface Monitor {
  position: PhysicalPosition;
  size: { width: number; height: number };
  scaleFactor: number;
}

// A box the page keeps empty for something the program draws over it (the
// capsule's level meter and idle mark), in CSS pixels from the window's
// top-left corner, with the opacity of the pill it sits in and whether it
// stands still (reduced motion).
export interface PageSlot {
  x: number;
  y: number;
  width: number;
  height: number;
  opacity: number;
  still: boolean;
}

// A rounded box in CSS pixels from the window's top-left corner.
export interface RoundedBox {
  x: number;
  y: number;
  width: number;
  height: number;
  radius: number;
}

// The window this page runs in.
export const currentWindow = {
  show: () => invoke<null>('plugin:window|show'),
  hide: () => invoke<null>('plugin:window|hide'),
  setFocus: () => invoke<null>('plugin:window|set_focus'),
  // Logical pixels.
  setSize: (width: number, height: number) => invoke<null>('plugin:window|set_size', { width, height }),
  setPosition: (x: number, y: number) => invoke<null>('plugin:window|set_position', { x, y }),
  startDragging: () => invoke<null>('plugin:window|start_dragging'),
  // What shows of the window while the screen draws no transparency (no
  // compositor); null: all of it.
  setVisibleShape: (shape: RoundedBox | null) => invoke<null>('plugin:window|set_visible_shape', { shape }),
  // Holds the pointer and keyboard as an open menu does, until a press
  // outside the window or Escape ("window:dismiss"), or until released.
  setPopupGrab: (grab: boolean) => invoke<null>('plugin:window|set_popup_grab', { grab }),
  currentMonitor: () => invoke<Monitor | null>('plugin:window|current_monitor'),
  // Where the program draws the capsule's level meter and its idle mark (CSS
  // pixels), or null to hide them.
  setLevelMeter: (meter: PageSlot | null) => invoke<null>('plugin:window|set_level_meter', { meter }),
  setIdleMark: (mark: PageSlot | null) => invoke<null>('plugin:window|set_idle_mark', { mark }),
};

// Another window, by label.
export function windowByLabel(label: string) {
  return {
    show: () => invoke<null>('plugin:window|show', { label }),
    setFocus: () => invoke<null>('plugin:window|set_focus', { label }),
  };
}

export const emitTo = (target: string, event: string, payload?: unknown) =>
  invoke<null>('plugin:event|emit_to', { target, event, payload: payload ?? null });

export const getVersion = () => invoke<string>('plugin:app|version');

export const openUrl = (url: string) => invoke<null>('plugin:opener|open_url', { url });

// The settings file "settings.json". The page may write its own key only; it
// may also read "zod_config" (null while the file holds no settings record).
export const settingsStore = {
  get: <T = unknown>(key: string) => invoke<T | null>('plugin:store|get', { key }),
  set: (key: string, value: unknown) => invoke<null>('plugin:store|set', { key, value }),
};

export const exitProgram = (code: number) => invoke<null>('plugin:process|exit', { code });
