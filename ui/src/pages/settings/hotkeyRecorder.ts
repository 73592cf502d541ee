// The hotkey recorder as a state machine. recorderStep() is pure: given the
// state and one event it returns the next state and the effects to run
// (calls to the program, timers); HotkeyRecorderMachine runs the effects.
//
// While listening the program's hotkey is paused (pause_hotkey), so the old
// combination does not start a dictation while the user presses keys. A
// captured combination is committed 1500 ms after it was pressed (a newer
// one restarts the wait), or at once by Save or a click on the recorder.
// Committing calls update_hotkey; a refusal shows the program's text and
// resumes the stored hotkey. Cancel, 60 s without a capture, and leaving the
// page while listening all resume it.
import {
  allowedWithoutModifier,
  joinCombination,
  keyName,
  MODIFIER_ORDER,
  modifierOfKey,
  type Modifier,
} from './hotkeyNames';

export const COMMIT_DELAY_MS = 1500;
export const LISTEN_TIMEOUT_MS = 60_000;

export type RecorderPhase = 'idle' | 'listening' | 'committing';

// A text-table key with its values, or the program's own text.
export type RecorderError =
  | { key: 'settings.hotkeyNeedsModifier'; values: { key: string } }
  | { key: 'settings.hotkeyNeedsSecondModifier'; values: { combo: string } }
  | { text: string };

export interface RecorderState {
  phase: RecorderPhase;
  captured: string | null;
  preview: string | null;
  error: RecorderError | null;
  // A combination of modifiers alone, taken when they are all released.
  pending: string | null;
}

export const IDLE_RECORDER: RecorderState = {
  phase: 'idle',
  captured: null,
  preview: null,
  error: null,
  pending: null,
};

export interface KeyInput {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  repeat?: boolean;
}

export type RecorderEvent =
  | { type: 'click' } // the recorder's own button
  | { type: 'save' }
  | { type: 'cancel' }
  | { type: 'keydown'; input: KeyInput }
  | { type: 'keyup'; input: KeyInput }
  | { type: 'commitTimer' }
  | { type: 'listenTimeout' }
  | { type: 'stored'; hotkey: string } // update_hotkey succeeded
  | { type: 'refused'; message: string } // update_hotkey rejected
  | { type: 'leave' }; // the page unmounts

export type RecorderEffect =
  | { type: 'pause' }
  | { type: 'resume' }
  | { type: 'armCommitTimer' } // (re)starts the 1500 ms wait
  | { type: 'cancelCommitTimer' }
  | { type: 'armListenTimer' }
  | { type: 'cancelListenTimer' }
  | { type: 'update'; hotkey: string } // call update_hotkey
  | { type: 'apply'; hotkey: string }; // the program took it: the settings follow

export interface RecorderStep {
  state: RecorderState;
  effects: RecorderEffect[];
}

// The modifiers held, from the event's flags; a modifier key's own event
// counts its key as held on press and as released on release, whatever the
// flags say (web views differ in that).
function heldModifiers(input: KeyInput, phase: 'down' | 'up'): Modifier[] {
  const held = new Set<Modifier>();
  if (input.ctrlKey) held.add('Ctrl');
  if (input.altKey) held.add('Alt');
  if (input.shiftKey) held.add('Shift');
  if (input.metaKey) held.add('Meta');
  const own = modifierOfKey(input.key, input.code);
  if (own) {
    if (phase === 'down') held.add(own);
    else held.delete(own);
  }
  return MODIFIER_ORDER.filter((m) => held.has(m));
}

const stopTimers: RecorderEffect[] = [{ type: 'cancelCommitTimer' }, { type: 'cancelListenTimer' }];

function stopListening(): RecorderStep {
  return { state: IDLE_RECORDER, effects: [...stopTimers, { type: 'resume' }] };
}

function commit(state: RecorderState, hotkey: string): RecorderStep {
  return {
    state: { ...state, phase: 'committing', captured: hotkey, preview: null, error: null, pending: null },
    effects: [...stopTimers, { type: 'update', hotkey }],
  };
}

function keyDown(state: RecorderState, input: KeyInput): RecorderStep {
  if (input.repeat) return { state, effects: [] };
  const held = heldModifiers(input, 'down');
  if (modifierOfKey(input.key, input.code)) {
    const combo = held.length > 0 ? joinCombination(held) : null;
    return { state: { ...state, preview: combo ? `${combo}+...` : null, pending: combo }, effects: [] };
  }
  const name = keyName(input.key, input.code);
  const cleared = { ...state, preview: null, pending: null };
  if (held.length === 0 && !allowedWithoutModifier(name)) {
    const error: RecorderError = { key: 'settings.hotkeyNeedsModifier', values: { key: name } };
    return { state: { ...cleared, error }, effects: [] };
  }
  return {
    state: { ...cleared, error: null, captured: joinCombination(held, name) },
    effects: [{ type: 'armCommitTimer' }],
  };
}

function keyUp(state: RecorderState, input: KeyInput): RecorderStep {
  const next = { ...state, preview: null };
  if (heldModifiers(input, 'up').length > 0) return { state: next, effects: [] };
  const pending = next.pending;
  next.pending = null;
  if (pending === null || next.captured !== null) return { state: next, effects: [] };
  if (pending.includes('+')) {
    return { state: { ...next, error: null, captured: pending }, effects: [{ type: 'armCommitTimer' }] };
  }
  return {
    state: { ...next, error: { key: 'settings.hotkeyNeedsSecondModifier', values: { combo: pending } } },
    effects: [],
  };
}

export function recorderStep(state: RecorderState, event: RecorderEvent): RecorderStep {
  const listening = state.phase === 'listening';
  switch (event.type) {
    case 'click':
      if (state.phase === 'idle') {
        return {
          state: { ...IDLE_RECORDER, phase: 'listening' },
          effects: [{ type: 'pause' }, { type: 'armListenTimer' }],
        };
      }
      if (!listening) return { state, effects: [] };
      return state.captured !== null ? commit(state, state.captured) : stopListening();
    case 'save':
    case 'commitTimer':
      return listening && state.captured !== null ? commit(state, state.captured) : { state, effects: [] };
    case 'cancel':
      return listening ? stopListening() : { state, effects: [] };
    case 'listenTimeout':
      return listening && state.captured === null ? stopListening() : { state, effects: [] };
    case 'leave':
      return listening ? stopListening() : { state, effects: [] };
    case 'keydown':
      return listening ? keyDown(state, event.input) : { state, effects: [] };
    case 'keyup':
      return listening ? keyUp(state, event.input) : { state, effects: [] };
    case 'stored':
      if (state.phase !== 'committing') return { state, effects: [] };
      return { state: IDLE_RECORDER, effects: [{ type: 'apply', hotkey: event.hotkey }] };
    case 'refused':
      if (state.phase !== 'committing') return { state, effects: [] };
      return { state: { ...IDLE_RECORDER, error: { text: event.message } }, effects: [{ type: 'resume' }] };
  }
}

export interface RecorderPorts {
  pause: () => Promise<unknown>;
  resume: () => Promise<unknown>;
  update: (hotkey: string) => Promise<unknown>;
  // The program registered and stored `hotkey`.
  apply: (hotkey: string) => void;
}

function rejectionText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

// Runs the machine: holds the state and the two timers, calls the program.
// It lives outside React so that a commit under way when the page unmounts
// still reaches the settings (or resumes the stored hotkey).
export class HotkeyRecorderMachine {
  private state: RecorderState = IDLE_RECORDER;
  private readonly listeners = new Set<() => void>();
  private commitTimer: ReturnType<typeof setTimeout> | undefined;
  private listenTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly ports: RecorderPorts) {}

  getState = (): RecorderState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  dispatch = (event: RecorderEvent): void => {
    const { state, effects } = recorderStep(this.state, event);
    if (state !== this.state) {
      this.state = state;
      for (const l of [...this.listeners]) l();
    }
    for (const effect of effects) this.run(effect);
  };

  private run(effect: RecorderEffect): void {
    switch (effect.type) {
      case 'pause':
        this.ports.pause().catch((e) => console.warn('pause_hotkey failed', e));
        break;
      case 'resume':
        this.ports.resume().catch((e) => console.warn('resume_hotkey failed', e));
        break;
      case 'armCommitTimer':
        clearTimeout(this.commitTimer);
        this.commitTimer = setTimeout(() => this.dispatch({ type: 'commitTimer' }), COMMIT_DELAY_MS);
        break;
      case 'cancelCommitTimer':
        clearTimeout(this.commitTimer);
        this.commitTimer = undefined;
        break;
      case 'armListenTimer':
        clearTimeout(this.listenTimer);
        this.listenTimer = setTimeout(() => this.dispatch({ type: 'listenTimeout' }), LISTEN_TIMEOUT_MS);
        break;
      case 'cancelListenTimer':
        clearTimeout(this.listenTimer);
        this.listenTimer = undefined;
        break;
      case 'update':
        this.ports.update(effect.hotkey).then(
          () => this.dispatch({ type: 'stored', hotkey: effect.hotkey }),
          (e) => this.dispatch({ type: 'refused', message: rejectionText(e) }),
        );
        break;
      case 'apply':
        this.ports.apply(effect.hotkey);
        break;
    }
  }
}
