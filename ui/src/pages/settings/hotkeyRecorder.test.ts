import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { keyName } from './hotkeyNames';
import {
  HotkeyRecorderMachine,
  IDLE_RECORDER,
  recorderStep,
  type KeyInput,
  type RecorderEffect,
  type RecorderEvent,
  type RecorderState,
} from './hotkeyRecorder';

// A keyboard that reports modifier flags the way browsers do: a modifier's
// own keydown already carries its flag, its keyup no longer does. With
// `ownFlagLate` the own flag is missing on keydown and still set on keyup
// (as some web views report it).
type Mod = 'ctrl' | 'alt' | 'shift' | 'meta';
const MOD_KEYS: Record<string, { key: string; code: string; mod: Mod }> = {
  Ctrl: { key: 'Control', code: 'ControlLeft', mod: 'ctrl' },
  Alt: { key: 'Alt', code: 'AltLeft', mod: 'alt' },
  Shift: { key: 'Shift', code: 'ShiftLeft', mod: 'shift' },
  Meta: { key: 'Meta', code: 'MetaLeft', mod: 'meta' },
};

function keyboard(ownFlagLate = false) {
  const held = new Set<Mod>();
  const flags = (): Omit<KeyInput, 'key' | 'code'> => ({
    ctrlKey: held.has('ctrl'),
    altKey: held.has('alt'),
    shiftKey: held.has('shift'),
    metaKey: held.has('meta'),
  });
  const down = (name: string, key?: string, code?: string): RecorderEvent => {
    const m = MOD_KEYS[name];
    if (m) {
      const before = flags();
      held.add(m.mod);
      return { type: 'keydown', input: { key: m.key, code: m.code, ...(ownFlagLate ? before : flags()) } };
    }
    return { type: 'keydown', input: { key: key ?? name, code: code ?? name, ...flags() } };
  };
  const up = (name: string, key?: string, code?: string): RecorderEvent => {
    const m = MOD_KEYS[name];
    if (m) {
      const before = flags();
      held.delete(m.mod);
      return { type: 'keyup', input: { key: m.key, code: m.code, ...(ownFlagLate ? before : flags()) } };
    }
    return { type: 'keyup', input: { key: key ?? name, code: code ?? name, ...flags() } };
  };
  // Presses the keys in order, then releases them in reverse order.
  const chord = (...keys: Array<string | [string, string]>): RecorderEvent[] => {
    const parts = keys.map((k) => (Array.isArray(k) ? k : [k, k]));
    return [
      ...parts.map(([code, key]) => (MOD_KEYS[code] ? down(code) : down(code, key, code))),
      ...[...parts].reverse().map(([code, key]) => (MOD_KEYS[code] ? up(code) : up(code, key, code))),
    ];
  };
  return { down, up, chord };
}

type Keyboard = ReturnType<typeof keyboard>;

function run(events: RecorderEvent[], from: RecorderState = IDLE_RECORDER) {
  let state = from;
  const effects: RecorderEffect[] = [];
  for (const e of events) {
    const step = recorderStep(state, e);
    state = step.state;
    effects.push(...step.effects);
  }
  return { state, effects };
}

const click: RecorderEvent = { type: 'click' };
const commitTimer: RecorderEvent = { type: 'commitTimer' };
const listenTimeout: RecorderEvent = { type: 'listenTimeout' };
const START: RecorderEffect[] = [{ type: 'pause' }, { type: 'armListenTimer' }];
const STOP: RecorderEffect[] = [{ type: 'cancelCommitTimer' }, { type: 'cancelListenTimer' }];
const ARM: RecorderEffect = { type: 'armCommitTimer' };
const commitOf = (hotkey: string): RecorderEffect[] => [...STOP, { type: 'update', hotkey }];

interface Row {
  name: string;
  // Each row gets a fresh keyboard (`kb`) and one with late modifier flags.
  events: (kb: Keyboard, late: Keyboard) => RecorderEvent[];
  state: Partial<RecorderState>;
  effects: RecorderEffect[];
}

const ROWS: Row[] = [
  {
    name: 'Ctrl, then Shift, both released: captured, committed by the timer',
    events: (kb) => [click, kb.down('Ctrl'), kb.down('Shift'), kb.up('Shift'), kb.up('Ctrl'), commitTimer],
    state: { phase: 'committing', captured: 'Ctrl+Shift', error: null },
    effects: [...START, ARM, ...commitOf('Ctrl+Shift')],
  },
  {
    name: 'Ctrl+Shift released Ctrl first, with late modifier flags',
    events: (_kb, late) => [click, late.down('Ctrl'), late.down('Shift'), late.up('Ctrl'), late.up('Shift')],
    state: { phase: 'listening', captured: 'Ctrl+Shift', pending: null },
    effects: [...START, ARM],
  },
  {
    name: 'while modifiers are held the preview shows them',
    events: (kb) => [click, kb.down('Shift'), kb.down('Ctrl')],
    state: { phase: 'listening', preview: 'Ctrl+Shift+...', pending: 'Ctrl+Shift', captured: null },
    effects: START,
  },
  {
    name: 'Alt alone asks for a second modifier',
    events: (kb) => [click, ...kb.chord('Alt')],
    state: {
      phase: 'listening',
      captured: null,
      preview: null,
      error: { key: 'settings.hotkeyNeedsSecondModifier', values: { combo: 'Alt' } },
    },
    effects: START,
  },
  {
    name: '"a" alone asks for a modifier',
    events: (kb) => [click, ...kb.chord(['KeyA', 'a'])],
    state: { phase: 'listening', captured: null, error: { key: 'settings.hotkeyNeedsModifier', values: { key: 'A' } } },
    effects: START,
  },
  {
    name: 'F5 alone is taken',
    events: (kb) => [click, ...kb.chord('F5')],
    state: { phase: 'listening', captured: 'F5', error: null },
    effects: [...START, ARM],
  },
  {
    name: 'Ctrl+Shift+A under a Russian layout is named by its position',
    events: (kb) => [click, ...kb.chord('Ctrl', 'Shift', ['KeyA', 'Ф'])],
    state: { captured: 'Ctrl+Shift+A' },
    effects: [...START, ARM],
  },
  {
    name: 'Ctrl+Space',
    events: (kb) => [click, ...kb.chord('Ctrl', ['Space', ' '])],
    state: { captured: 'Ctrl+Space' },
    effects: [...START, ARM],
  },
  {
    name: 'Ctrl with the up arrow',
    events: (kb) => [click, ...kb.chord('Ctrl', 'ArrowUp')],
    state: { captured: 'Ctrl+Up' },
    effects: [...START, ARM],
  },
  {
    name: 'modifiers are written Ctrl, Alt, Shift, Meta whatever the order pressed',
    events: (kb) => [click, ...kb.chord('Meta', 'Shift', 'Alt', 'Ctrl', ['KeyK', 'k'])],
    state: { captured: 'Ctrl+Alt+Shift+Meta+K' },
    effects: [...START, ARM],
  },
  {
    name: 'Ctrl+Shift+= stays "=" though the key types "+"',
    events: (kb) => [click, ...kb.chord('Ctrl', 'Shift', ['Equal', '+'])],
    state: { captured: 'Ctrl+Shift+=' },
    effects: [...START, ARM],
  },
  {
    name: 'a second combination replaces the first and restarts the timer',
    events: (kb) => [click, ...kb.chord('Ctrl', ['KeyA', 'a']), ...kb.chord('Ctrl', 'Alt', ['KeyB', 'b']), commitTimer],
    state: { phase: 'committing', captured: 'Ctrl+Alt+B' },
    effects: [...START, ARM, ARM, ...commitOf('Ctrl+Alt+B')],
  },
  {
    name: 'modifiers released after a capture do not replace it',
    events: (kb) => [click, ...kb.chord('Ctrl', ['KeyA', 'a']), ...kb.chord('Ctrl', 'Alt')],
    state: { captured: 'Ctrl+A', pending: null },
    effects: [...START, ARM],
  },
  {
    name: 'a held key repeating does not postpone the commit',
    events: (kb) => {
      const ctrl = kb.down('Ctrl');
      const first = kb.down('KeyJ', 'j') as Extract<RecorderEvent, { type: 'keydown' }>;
      const repeat: RecorderEvent = { type: 'keydown', input: { ...first.input, repeat: true } };
      return [click, ctrl, first, repeat, repeat];
    },
    state: { captured: 'Ctrl+J' },
    effects: [...START, ARM],
  },
  {
    name: 'a valid key after a refused one clears the error',
    events: (kb) => [click, ...kb.chord(['KeyA', 'a']), ...kb.chord('Ctrl', ['KeyA', 'a'])],
    state: { captured: 'Ctrl+A', error: null },
    effects: [...START, ARM],
  },
  {
    name: '60 s without a capture stops listening and resumes the hotkey',
    events: (kb) => [click, ...kb.chord(['KeyA', 'a']), listenTimeout],
    state: IDLE_RECORDER,
    effects: [...START, ...STOP, { type: 'resume' }],
  },
  {
    name: 'the time-out does nothing once a combination is captured',
    events: (kb) => [click, ...kb.chord('F2'), listenTimeout],
    state: { phase: 'listening', captured: 'F2' },
    effects: [...START, ARM],
  },
  {
    name: 'leaving the page while listening resumes the hotkey',
    events: (kb) => [click, ...kb.chord('Ctrl', ['KeyA', 'a']), { type: 'leave' }],
    state: IDLE_RECORDER,
    effects: [...START, ARM, ...STOP, { type: 'resume' }],
  },
  {
    name: 'leaving the page while idle changes nothing',
    events: () => [{ type: 'leave' }],
    state: IDLE_RECORDER,
    effects: [],
  },
  {
    name: 'a click with nothing captured stops listening and resumes',
    events: (kb) => [click, kb.down('Ctrl'), click],
    state: IDLE_RECORDER,
    effects: [...START, ...STOP, { type: 'resume' }],
  },
  {
    name: 'a click with a capture commits at once',
    events: (kb) => [click, ...kb.chord('Ctrl', ['KeyA', 'a']), click],
    state: { phase: 'committing', captured: 'Ctrl+A' },
    effects: [...START, ARM, ...commitOf('Ctrl+A')],
  },
  {
    name: 'Save commits at once',
    events: (kb) => [click, ...kb.chord('Ctrl', ['KeyA', 'a']), { type: 'save' }],
    state: { phase: 'committing', captured: 'Ctrl+A' },
    effects: [...START, ARM, ...commitOf('Ctrl+A')],
  },
  {
    name: 'Cancel drops the capture and resumes',
    events: (kb) => [click, ...kb.chord('Ctrl', ['KeyA', 'a']), { type: 'cancel' }],
    state: IDLE_RECORDER,
    effects: [...START, ARM, ...STOP, { type: 'resume' }],
  },
  {
    name: 'the program took it: the settings follow',
    events: (kb) => [click, ...kb.chord('Ctrl', ['KeyA', 'a']), commitTimer, { type: 'stored', hotkey: 'Ctrl+A' }],
    state: IDLE_RECORDER,
    effects: [...START, ARM, ...commitOf('Ctrl+A'), { type: 'apply', hotkey: 'Ctrl+A' }],
  },
  {
    name: 'the program refused it: its text shows and the stored hotkey resumes',
    events: (kb) => [
      click,
      ...kb.chord('Ctrl', ['KeyA', 'a']),
      commitTimer,
      { type: 'refused', message: 'Invalid hotkey: Ctrl+A' },
    ],
    state: { ...IDLE_RECORDER, error: { text: 'Invalid hotkey: Ctrl+A' } },
    effects: [...START, ARM, ...commitOf('Ctrl+A'), { type: 'resume' }],
  },
  {
    name: 'keys are ignored while not listening',
    events: (kb) => [...kb.chord('Ctrl', ['KeyA', 'a']), commitTimer],
    state: IDLE_RECORDER,
    effects: [],
  },
  {
    name: 'keys and clicks are ignored while committing',
    events: (kb) => [click, ...kb.chord('F4'), commitTimer, ...kb.chord('Ctrl', ['KeyB', 'b']), click, listenTimeout],
    state: { phase: 'committing', captured: 'F4' },
    effects: [...START, ARM, ...commitOf('F4')],
  },
];

describe('hotkey recorder', () => {
  it.each(ROWS)('$name', ({ events, state, effects }) => {
    const got = run(events(keyboard(), keyboard(true)));
    expect(got.state).toMatchObject(state);
    expect(got.effects).toEqual(effects);
  });
});

describe('key names', () => {
  it.each([
    ['a', 'KeyA', 'A'],
    ['ф', 'KeyA', 'A'],
    ['1', 'Digit1', '1'],
    ['!', 'Digit1', '1'],
    [' ', 'Space', 'Space'],
    ['ArrowLeft', 'ArrowLeft', 'Left'],
    ['F12', 'F12', 'F12'],
    ['F13', 'F13', 'F13'],
    ['1', 'Numpad1', 'Numpad1'],
    ['х', 'BracketLeft', '['],
    ['ё', 'Backquote', '`'],
    ['Enter', 'Enter', 'Enter'],
    ['PageDown', 'PageDown', 'PageDown'],
    ['q', '', 'Q'],
    ['Escape', 'Unidentified', 'Escape'],
  ])('key %j with code %j is %j', (key, code, name) => {
    expect(keyName(key, code)).toBe(name);
  });
});

describe('recorder timers', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function machine() {
    const ports = {
      pause: vi.fn(async () => null),
      resume: vi.fn(async () => null),
      update: vi.fn(async (_hotkey: string) => null),
      apply: vi.fn(),
    };
    return { m: new HotkeyRecorderMachine(ports), ports };
  }

  it('commits 1500 ms after the last combination, not before', async () => {
    const { m, ports } = machine();
    const kb = keyboard();
    m.dispatch({ type: 'click' });
    kb.chord('Ctrl', ['KeyA', 'a']).forEach(m.dispatch);
    await vi.advanceTimersByTimeAsync(1000);
    kb.chord('Ctrl', ['KeyB', 'b']).forEach(m.dispatch);
    await vi.advanceTimersByTimeAsync(1499);
    expect(ports.update).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(ports.update.mock.calls).toEqual([['Ctrl+B']]);
    expect(ports.apply).toHaveBeenCalledWith('Ctrl+B');
    expect(m.getState()).toEqual(IDLE_RECORDER);
  });

  it('stops listening after exactly 60 s without a capture', async () => {
    const { m, ports } = machine();
    m.dispatch({ type: 'click' });
    await vi.advanceTimersByTimeAsync(59_999);
    expect(m.getState().phase).toBe('listening');
    await vi.advanceTimersByTimeAsync(1);
    expect(m.getState().phase).toBe('idle');
    expect(ports.resume).toHaveBeenCalledTimes(1);
  });

  it('a commit under way when the page is left still reaches the settings', async () => {
    const { m, ports } = machine();
    let answer!: () => void;
    ports.update.mockImplementation(() => new Promise((r) => (answer = () => r(null))));
    m.dispatch({ type: 'click' });
    keyboard().chord('F6').forEach(m.dispatch);
    m.dispatch({ type: 'save' });
    m.dispatch({ type: 'leave' });
    answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(ports.apply).toHaveBeenCalledWith('F6');
    expect(ports.resume).not.toHaveBeenCalled();
  });

  it('a failing pause or resume is only logged', async () => {
    const { m, ports } = machine();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    ports.pause.mockRejectedValue('cannot ungrab');
    ports.resume.mockRejectedValue('Invalid hotkey: x');
    m.dispatch({ type: 'click' });
    m.dispatch({ type: 'cancel' });
    await vi.advanceTimersByTimeAsync(0);
    expect(warn).toHaveBeenCalledTimes(2);
    expect(m.getState()).toEqual(IDLE_RECORDER);
  });
});
