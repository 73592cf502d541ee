import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { i18n } from '../i18n';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { defaultAnswers, STORED_CONFIG } from '../test/fixtures';
import type { RoundedBox } from '../lib/capsulePlacement';
import { useZodStore } from '../store/zodStore';
import type { PipelineState, ZodConfig } from '../store/types';
import CapsuleZod from './CapsuleZod';
import { errorText } from './errorText';
import { formatTimer } from './timers';

let bridge: FakeBridge;

async function settle(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function mount(config: Partial<ZodConfig> = {}) {
  bridge = installFakeBridge({ answers: defaultAnswers() });
  bridge.answer('get_config', { ...STORED_CONFIG, ui_language: 'en', ...config });
  render(<CapsuleZod />);
  await settle();
  bridge.calls.length = 0;
}

async function emit(event: string, payload?: unknown) {
  await act(async () => {
    bridge.emit(event, payload);
  });
  await settle();
}

// jsdom lays nothing out: boxes as their style sizes them, the pill's at
// (12, 12); the menu, sized by its entries, as drawn.
function layOutAsStyled() {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const menu = this.getAttribute('role') === 'menu';
    const width = menu ? 140 : parseFloat(this.style.width) || 0;
    return DOMRect.fromRect({ x: 12, y: menu ? 46 : 12, width, height: menu ? 152 : parseFloat(this.style.height) || 0 });
  });
}

const pill = () => screen.getByTestId('capsule-pill');
// The view being shown (an older one may still be fading out).
const shown = () => pill().querySelector<HTMLElement>(`[data-key="${pill().dataset.view}"]`)!;

async function press(dx = 0, dy = 0) {
  fireEvent.pointerDown(pill(), { button: 0, clientX: 20, clientY: 20, pointerId: 1 });
  if (dx || dy) fireEvent.pointerMove(pill(), { button: 0, clientX: 20 + dx, clientY: 20 + dy, pointerId: 1 });
  fireEvent.pointerUp(pill(), { button: 0, clientX: 20 + dx, clientY: 20 + dy, pointerId: 1 });
  await settle();
}

const names = () => bridge.calls.map((c) => c.name);
const count = (name: string) => bridge.callsOf(name).length;

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.clearAllTimers();
  vi.useRealTimers();
});

describe('capsule start', () => {
  it('loads the settings and places the idle window bottom-centre, then shows it', async () => {
    bridge = installFakeBridge({ answers: defaultAnswers() });
    render(<CapsuleZod />);
    await settle();
    // (Besides the idle mark's slot and what shows without a compositor.)
    const others = ['plugin:window|set_idle_mark', 'plugin:window|set_visible_shape'];
    expect(names().filter((n) => n.startsWith('plugin:window') && !others.includes(n))).toEqual([
      'plugin:window|set_size',
      'plugin:window|current_monitor',
      'plugin:window|set_position',
      'plugin:window|show',
    ]);
    expect(bridge.callsOf('plugin:window|set_size')[0]).toEqual({ width: 60, height: 60 });
    expect(bridge.callsOf('plugin:window|set_position')[0]).toEqual({ x: 930, y: 940 });
    expect(count('get_config')).toBe(1);
    expect(useZodStore.getState().config.stt_api_key).toBe(STORED_CONFIG.stt_api_key);
  });

  it('keeps the page defaults when the settings cannot be loaded', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge = installFakeBridge({ answers: { ...defaultAnswers(), get_config: { error: 'no settings' } } });
    render(<CapsuleZod />);
    await settle();
    expect(useZodStore.getState().config.capsule_opacity).toBe(1);
    expect(error).toHaveBeenCalled();
  });

  it('follows the language of the loaded settings and of later ones', async () => {
    await mount({ ui_language: 'ru' });
    expect(i18n.language).toBe('ru');
    expect(localStorage.getItem('ui_language')).toBe('ru');
    await emit('config:updated', { ...STORED_CONFIG, ui_language: 'en', capsule_opacity: 0.5 });
    expect(i18n.language).toBe('en');
    expect(pill().style.opacity).toBe('0.5');
  });
});

describe('a click on the pill', () => {
  it.each<[PipelineState, string[]]>([
    ['idle', ['start_recording']],
    ['preparing', []],
    ['recording', ['stop_recording']],
    ['transcribing', []],
    ['polishing', []],
    ['outputting', []],
  ])('in %s calls %j', async (state, calls) => {
    await mount();
    await emit('pipeline:state', state);
    bridge.calls.length = 0;
    await press();
    expect(names().filter((n) => !n.startsWith('plugin:'))).toEqual(calls);
  });

  it('does not start while an error shows', async () => {
    await mount();
    await emit('pipeline:error', 'No speech detected. Please try again.');
    await press();
    expect(count('start_recording')).toBe(0);
  });

  it('clears the last dictation before starting one', async () => {
    await mount();
    useZodStore.setState({ partialTranscript: 'old words', audioVolume: 0.7 });
    await press();
    expect(useZodStore.getState()).toMatchObject({ partialTranscript: '', audioVolume: 0 });
    expect(count('start_recording')).toBe(1);
  });

  it.each<[PipelineState, string]>([
    ['recording', 'Cancel recording'],
    ['transcribing', 'Cancel transcription'],
    ['polishing', 'Cancel polishing'],
  ])('Cancel in %s aborts and never stops', async (state, label) => {
    await mount();
    await emit('pipeline:state', state);
    const cancel = within(shown()).getByRole('button', { name: label });
    fireEvent.pointerDown(cancel, { button: 0, pointerId: 1 });
    fireEvent.pointerUp(cancel, { button: 0, pointerId: 1 });
    fireEvent.click(cancel);
    await settle();
    expect(count('abort_recording')).toBe(1);
    expect(count('stop_recording')).toBe(0);
    expect(count('start_recording')).toBe(0);
  });

  it.each([
    [5, 0, 'a click', ['start_recording']],
    [0, 5, 'a click', ['start_recording']],
    [6, 0, 'a drag', ['plugin:window|start_dragging']],
    [0, -6, 'a drag', ['plugin:window|start_dragging']],
  ])('a move of (%s, %s) px is %s', async (dx, dy, _what, calls) => {
    await mount();
    await press(dx, dy);
    expect(names().filter((n) => n === 'start_recording' || n === 'plugin:window|start_dragging')).toEqual(calls);
  });

  it('a right button press is no click', async () => {
    await mount();
    fireEvent.pointerDown(pill(), { button: 2, pointerId: 1 });
    fireEvent.pointerUp(pill(), { button: 2, pointerId: 1 });
    await settle();
    expect(count('start_recording')).toBe(0);
  });
});

describe('the idle mark', () => {
  it.each([
    [false, 'moving'],
    [true, 'still (reduced motion)'],
  ])('the program draws it in its slot while idle, hidden while hovered or busy (reduce %s: %s)', async (reduce) => {
    vi.spyOn(window, 'matchMedia').mockImplementation(
      (query: string) =>
        ({ matches: reduce && query.includes('reduce'), media: query, addEventListener() {}, removeEventListener() {} }) as unknown as MediaQueryList,
    );
    bridge = installFakeBridge({ answers: defaultAnswers() });
    bridge.answer('get_config', { ...STORED_CONFIG, ui_language: 'en', capsule_opacity: 0.5 });
    render(<CapsuleZod />);
    await settle();
    const slot = (opacity: number) => ({ mark: { x: 0, y: 0, width: 0, height: 0, opacity, still: reduce } });
    const marks = () => bridge.callsOf('plugin:window|set_idle_mark');
    // The pill on screen places it (the page defaults' opacity until the
    // settings are in); the same slot again is not sent.
    expect(marks()).toEqual([slot(1), slot(0.5)]);
    await act(async () => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(marks()).toHaveLength(2);
    // The hover view draws the mark itself.
    fireEvent.pointerEnter(pill());
    await settle();
    expect(marks().at(-1)).toEqual({ mark: null });
    fireEvent.pointerLeave(pill());
    await settle();
    expect(marks().at(-1)).toEqual(slot(0.5));
    await emit('pipeline:state', 'recording');
    expect(marks().at(-1)).toEqual({ mark: null });
    expect(marks()).toHaveLength(5);
  });
});

describe('the open menu', () => {
  it('has nothing of the pill drawn over it: the idle mark and the level meter go while it shows', async () => {
    await mount();
    fireEvent.contextMenu(pill());
    await settle();
    expect(bridge.callsOf('plugin:window|set_idle_mark').at(-1)).toEqual({ mark: null });
    fireEvent.keyDown(document, { key: 'Escape' });
    await settle();
    expect(bridge.callsOf('plugin:window|set_idle_mark').at(-1)).not.toEqual({ mark: null });
    await emit('pipeline:state', 'recording');
    expect(bridge.callsOf('plugin:window|set_level_meter').at(-1)).not.toEqual({ meter: null });
    fireEvent.contextMenu(pill());
    await settle();
    expect(bridge.callsOf('plugin:window|set_level_meter').at(-1)).toEqual({ meter: null });
  });
});

describe('the recording timer', () => {
  it('has the program draw the level meter in its slot while recording, and hide it after', async () => {
    await mount({ capsule_opacity: 0.5 });
    await emit('pipeline:state', 'recording');
    // One slot, from the pill on screen (the copy that measures the view
    // places nothing), at the pill's opacity while recording.
    expect(bridge.callsOf('plugin:window|set_level_meter')).toEqual([
      { meter: { x: 0, y: 0, width: 0, height: 0, opacity: 0.85, still: false } },
    ]);
    // The same slot again is not sent.
    await act(async () => {
      window.dispatchEvent(new Event('resize'));
    });
    expect(count('plugin:window|set_level_meter')).toBe(1);
    await emit('config:updated', { ...STORED_CONFIG, ui_language: 'en', capsule_opacity: 0.95 });
    expect(bridge.callsOf('plugin:window|set_level_meter').at(-1)).toEqual({
      meter: expect.objectContaining({ opacity: 0.95 }),
    });
    await emit('pipeline:state', 'transcribing');
    expect(bridge.callsOf('plugin:window|set_level_meter').at(-1)).toEqual({ meter: null });
    expect(bridge.callsOf('plugin:window|set_level_meter').filter((c) => c.meter === null)).toHaveLength(1);
  });

  it('pulses the recording dot in six steps a second from a timer', async () => {
    await mount();
    await emit('pipeline:state', 'recording');
    const dot = screen.getByTestId('recording-dot');
    const seen: string[] = [];
    for (let i = 0; i < 6; i++) {
      await settle(1000 / 6);
      seen.push(dot.style.opacity);
    }
    expect(seen).toEqual(['0.85', '0.7', '0.55', '0.7', '0.85', '1']);
  });

  it('stops the recording once when it reaches the longest duration', async () => {
    await mount({ max_recording_seconds: 3 });
    await emit('pipeline:state', 'recording');
    await settle(2999);
    expect(screen.getByTestId('recording-timer').textContent).toBe('00:02');
    expect(count('stop_recording')).toBe(0);
    await settle(1);
    expect(count('stop_recording')).toBe(1);
    await settle(4000);
    expect(count('stop_recording')).toBe(1);
    expect(screen.getByTestId('recording-timer').textContent).toBe('00:07');

    // The next recording counts from 0 and may be stopped again.
    await emit('pipeline:state', 'transcribing');
    await emit('pipeline:state', 'idle');
    await emit('pipeline:state', 'recording');
    expect(screen.getByTestId('recording-timer').textContent).toBe('00:00');
    await settle(3000);
    expect(count('stop_recording')).toBe(2);
  });

  it.each([
    [0, '00:00'],
    [59, '00:59'],
    [61, '01:01'],
    [3599, '59:59'],
    [3600, '60:00'],
  ])('%s s reads %s', (seconds, text) => {
    expect(formatTimer(seconds)).toBe(text);
  });

  it('a rejected stop is logged', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await mount({ max_recording_seconds: 1 });
    bridge.reject('stop_recording', 'not recording');
    await emit('pipeline:state', 'recording');
    await settle(1000);
    expect(count('stop_recording')).toBe(1);
    expect(error).toHaveBeenCalled();
  });
});

describe('the transcribing text', () => {
  it.each([
    [{ current: 1, total: 1 }, 'hello there', 'hello there'],
    [{ current: 2, total: 3 }, 'hello there', 'Transcribing part 2 of 3'],
    [null, '', 'Transcribing…'],
    [null, 'some words', 'some words'],
  ])('progress %j with partial %j shows %j', async (progress, partial, text) => {
    await mount();
    await emit('pipeline:state', 'transcribing');
    await emit('stt:partial', partial);
    await emit('stt:chunk_progress', progress);
    expect(screen.getByTestId('transcribing-text').textContent).toBe(text);
  });
});

describe('errors', () => {
  it.each([
    ['STT_AUTH_ERROR', { key: 'capsule.sttAuthError' }],
    ['LLM_POLISH_ERROR', { key: 'capsule.llmPolishError' }],
    ['No speech detected. Please try again.', { text: 'No speech detected. Please try again.' }],
    ['STT error: HTTP 500 Internal Server Error', { text: 'STT error: HTTP 500 Internal Server Error' }],
    ['', { key: 'capsule.errorOccurred' }],
    ['   ', { key: 'capsule.errorOccurred' }],
    [null, { key: 'capsule.errorOccurred' }],
    [{ code: 'STT_AUTH_ERROR' }, { key: 'capsule.errorOccurred' }],
    ['toString', { text: 'toString' }],
  ])('%j shows %j', (payload, text) => {
    expect(errorText(payload)).toEqual(text);
  });

  it('shows the code text in the current language, for 2.5 s', async () => {
    await mount({ ui_language: 'ru' });
    await emit('pipeline:state', 'recording');
    await emit('pipeline:error', 'STT_RATE_LIMIT');
    expect(screen.getByTestId('error-text').textContent).toBe('Лимит Groq исчерпан — подождите минуту и повторите');
    await settle(2499);
    expect(useZodStore.getState().pipelineError).toBe('STT_RATE_LIMIT');
    await settle(1);
    expect(useZodStore.getState().pipelineError).toBeNull();
  });

  it('a changed error shows for 2.5 s from its change; idle then clears the recording fields', async () => {
    await mount();
    await emit('pipeline:error', 'LLM_RATE_LIMIT');
    await settle(2000);
    await emit('pipeline:error', 'Output failed: no display');
    useZodStore.setState({ partialTranscript: 'words' });
    await settle(2499);
    expect(screen.getByTestId('error-text').textContent).toBe('Output failed: no display');
    await settle(1);
    expect(useZodStore.getState()).toMatchObject({ pipelineError: null, partialTranscript: '' });
  });

  it('an unknown payload shows as it arrived', async () => {
    await mount();
    await emit('pipeline:error', 'No speech detected. Please try again.');
    expect(screen.getByTestId('error-text').textContent).toBe('No speech detected. Please try again.');
    await emit('pipeline:error', '');
    expect(screen.getByTestId('error-text').textContent).toBe('Something went wrong');
  });
});

describe('"Done"', () => {
  it('shows for 1200 ms, then only the view turns idle', async () => {
    await mount();
    await emit('pipeline:state', 'outputting');
    expect(shown().textContent).toContain('Done');
    useZodStore.setState({ partialTranscript: 'words', polishedText: 'Words.' });
    await settle(1199);
    expect(pill().dataset.view).toBe('outputting');
    await settle(1);
    expect(pill().dataset.view).toBe('idle');
    // The program may still be typing: its state is not overwritten.
    expect(useZodStore.getState()).toMatchObject({ pipelineState: 'outputting', partialTranscript: '', polishedText: '' });
    // The pill looks idle, so a click asks for a new dictation.
    await press();
    expect(count('start_recording')).toBe(1);
  });

  it('stays for its 1200 ms when the program reports idle sooner', async () => {
    await mount();
    await emit('pipeline:state', 'outputting');
    await emit('pipeline:state', 'idle');
    await settle(600);
    expect(pill().dataset.view).toBe('outputting');
    await press();
    expect(count('start_recording')).toBe(0);
    await settle(600);
    expect(pill().dataset.view).toBe('idle');
  });

  it('gives way at once to the next dictation', async () => {
    await mount();
    await emit('pipeline:state', 'outputting');
    await emit('pipeline:state', 'idle');
    await emit('pipeline:state', 'preparing');
    expect(pill().dataset.view).toBe('preparing');
  });
});

describe('window placement', () => {
  const isPlacement = (name: string) =>
    ['show', 'hide', 'set_size', 'set_position', 'outer_position', 'current_monitor'].some((op) => name === `plugin:window|${op}`);
  const setSizes = () => bridge.callsOf('plugin:window|set_size');
  const positions = () => bridge.callsOf('plugin:window|set_position');

  it.each<[PipelineState, number]>([
    ['preparing', 224],
    ['recording', 224],
    ['transcribing', 244],
    ['polishing', 244],
    ['outputting', 144],
  ])('%s sizes the window %s px wide, its left edge and centre kept', async (state, width) => {
    await mount();
    await emit('pipeline:state', state);
    expect(positions()).toEqual([{ x: 930, y: 940 }]);
    expect(setSizes()).toEqual([{ width, height: 60 }]);
  });

  it('hovering the idle pill widens it and keeps its place', async () => {
    await mount();
    fireEvent.pointerEnter(pill());
    await settle();
    expect(positions()).toEqual([{ x: 930, y: 940 }]);
    expect(setSizes()).toEqual([{ width: 192, height: 60 }]);
    expect(screen.getByTestId('idle-hover').textContent).toBe('DictateCtrl + Space');
    expect(pill().style.opacity).toBe('1');
    fireEvent.pointerLeave(pill());
    await settle();
    expect(setSizes().at(-1)).toEqual({ width: 60, height: 60 });
  });

  it('with auto-hide on, an error stays visible for its 2.5 s before the window hides', async () => {
    await mount({ capsule_auto_hide: true });
    expect(count('plugin:window|show')).toBe(0);
    await emit('pipeline:state', 'preparing');
    expect(count('plugin:window|show')).toBe(1);
    await emit('pipeline:error', 'AUDIO_START_TIMEOUT');
    await emit('pipeline:state', 'idle');
    await settle(2400);
    expect(count('plugin:window|hide')).toBe(0);
    await settle(100);
    expect(count('plugin:window|hide')).toBe(1);
    // Turning auto-hide off while idle shows the window at once.
    await emit('config:updated', { ...STORED_CONFIG, ui_language: 'en', capsule_auto_hide: false });
    expect(count('plugin:window|show')).toBe(2);
  });

  it('with auto-hide on, the window hides when a dictation is done and shows for the next', async () => {
    await mount({ capsule_auto_hide: true });
    for (const state of ['preparing', 'recording', 'transcribing', 'outputting', 'idle'] as const) {
      await emit('pipeline:state', state);
    }
    await settle(1200);
    expect(count('plugin:window|hide')).toBe(1);
    await emit('pipeline:state', 'preparing');
    expect(count('plugin:window|show')).toBe(2);
  });

  it('with auto-hide on, the window is never shown at start, however late the settings answer', async () => {
    bridge = installFakeBridge({ answers: defaultAnswers() });
    bridge.answer('get_config', { ...STORED_CONFIG, ui_language: 'en', capsule_auto_hide: true });
    const late = bridge.hold('get_config');
    render(<CapsuleZod />);
    await settle(500);
    expect(names().filter(isPlacement)).toEqual([]);
    late.release();
    await settle();
    expect(count('plugin:window|show')).toBe(0);
    // Placed all the same, for the first dictation.
    expect(positions()).toEqual([{ x: 930, y: 940 }]);
  });

  it('auto-hide turned on while idle hides at once; turned off, the window shows where it was, idle-sized', async () => {
    await mount();
    fireEvent.pointerEnter(pill());
    await settle();
    expect(setSizes().at(-1)).toEqual({ width: 192, height: 60 });
    // Hidden under the pointer: no leave comes.
    await emit('config:updated', { ...STORED_CONFIG, ui_language: 'en', capsule_auto_hide: true });
    expect(count('plugin:window|hide')).toBe(1);
    bridge.calls.length = 0;
    // A hidden window is placed before it shows.
    await emit('config:updated', { ...STORED_CONFIG, ui_language: 'en', capsule_auto_hide: false });
    expect(names().filter(isPlacement)).toEqual([
      'plugin:window|set_position',
      'plugin:window|set_size',
      'plugin:window|show',
    ]);
    expect(setSizes()).toEqual([{ width: 60, height: 60 }]);
    expect(positions()).toEqual([{ x: 930, y: 940 }]);
  });

  it('without a compositor only the pill shows, also while it is hovered or busy', async () => {
    layOutAsStyled();
    await mount();
    const shapes = () =>
      bridge
        .callsOf('plugin:window|set_visible_shape')
        .map((c) => c.shape as RoundedBox | null)
        .map((shape) => (shape === null ? 'window' : `${shape.width}×${shape.height}`));
    fireEvent.pointerEnter(pill());
    await settle();
    fireEvent.pointerLeave(pill());
    await settle();
    await emit('pipeline:state', 'recording');
    await emit('pipeline:state', 'idle');
    // The pointer left to the part of the window cut away.
    fireEvent.pointerEnter(pill());
    await settle();
    await emit('window:pointer-out', null);
    expect(shapes()).not.toContain('window');
    expect(shapes()).toContain('200×36');
    expect(shapes().at(-1)).toBe('36×36');
  });

  it.each<[string, () => void]>([
    ['Escape, then the pointer leaves', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press beside the menu, then the pointer leaves', () => fireEvent.click(screen.getByTestId('capsule-menu-layer'))],
    ['a menu entry, then the pointer leaves', () => fireEvent.click(screen.getByRole('menuitem', { name: 'Settings' }))],
  ])('%s: the pill is idle in its idle place', async (_name, close) => {
    await mount();
    for (let round = 0; round < 3; round++) {
      fireEvent.pointerEnter(pill());
      await settle();
      fireEvent.contextMenu(pill());
      await settle();
      await act(async () => close());
      await settle();
      await emit('window:pointer-out', null);
      expect(positions().at(-1)).toEqual({ x: 930, y: 940 });
      expect(setSizes().at(-1)).toEqual({ width: 60, height: 60 });
    }
  });

  it('a drag moves the place as far as the program says the window went; meanwhile the window only shrinks', async () => {
    await mount();
    fireEvent.pointerEnter(pill());
    await settle();
    expect(setSizes().at(-1)).toEqual({ width: 192, height: 60 });
    fireEvent.pointerDown(pill(), { button: 0, clientX: 20, clientY: 20, pointerId: 1 });
    fireEvent.pointerMove(pill(), { button: 0, clientX: 27, clientY: 20, pointerId: 1 });
    expect(count('plugin:window|start_dragging')).toBe(1);
    const placedBefore = positions().length;
    // The pill is dragged as the idle pill; a dictation that starts meanwhile
    // neither moves nor grows the window the window manager is moving.
    await settle();
    expect(setSizes().at(-1)).toEqual({ width: 60, height: 60 });
    await emit('pipeline:state', 'recording');
    expect(setSizes().at(-1)).toEqual({ width: 60, height: 60 });
    expect(positions()).toHaveLength(placedBefore);
    // Dropped 930 px right and 470 px up: the idle pill's place is then
    // (1860, 470), at the right edge; the recording view shows whole.
    await emit('window:dragged', { x: 930, y: -470 });
    expect(positions().at(-1)).toEqual({ x: 1920 - 224, y: 470 });
    expect(setSizes().at(-1)).toEqual({ width: 224, height: 60 });
    await emit('pipeline:state', 'idle');
    expect(positions().at(-1)).toEqual({ x: 1860, y: 470 });
    expect(setSizes().at(-1)).toEqual({ width: 60, height: 60 });
    // There the hovered pill has no room to grow; the menu opens on the
    // monitor and the pill comes back to its place.
    fireEvent.pointerEnter(pill());
    await settle();
    expect(setSizes().at(-1)).toEqual({ width: 60, height: 60 });
    fireEvent.contextMenu(pill());
    await settle();
    expect(positions().at(-1)).toEqual({ x: 1920 - 244, y: 378 });
    fireEvent.keyDown(document, { key: 'Escape' });
    await settle();
    expect(positions().at(-1)).toEqual({ x: 1860, y: 470 });
    expect(count('plugin:window|outer_position')).toBe(0);
  });

  it('a drag the program could not start moves nothing and holds nothing back', async () => {
    await mount();
    bridge.reject('plugin:window|start_dragging', 'no pointer device');
    fireEvent.pointerDown(pill(), { button: 0, clientX: 20, clientY: 20, pointerId: 1 });
    fireEvent.pointerMove(pill(), { button: 0, clientX: 27, clientY: 20, pointerId: 1 });
    await settle();
    await emit('pipeline:state', 'recording');
    expect(positions().at(-1)).toEqual({ x: 930, y: 940 });
    expect(setSizes().at(-1)).toEqual({ width: 224, height: 60 });
  });

  it('window operations that fail are ignored', async () => {
    bridge = installFakeBridge({ answers: defaultAnswers() });
    for (const op of ['set_size', 'current_monitor', 'set_position']) {
      bridge.reject(`plugin:window|${op}`, 'no window');
    }
    render(<CapsuleZod />);
    await settle();
    expect(count('plugin:window|show')).toBe(1);
    await emit('pipeline:state', 'recording');
    expect(count('plugin:window|set_size')).toBe(2);
  });
});

describe('the menu', () => {
  async function openMenu() {
    fireEvent.contextMenu(pill());
    await settle();
  }

  it('grows the window first, then draws', async () => {
    await mount();
    bridge.hold('plugin:window|set_size');
    fireEvent.contextMenu(pill());
    await settle();
    expect(useZodStore.getState().contextMenuOpen).toBe(true);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(bridge.callsOf('plugin:window|set_size').at(-1)).toEqual({ width: 244, height: 244 });
    bridge.answer('plugin:window|set_size', null);
  });

  it('shows once drawn, also when the page heard of the grown window before the grow was answered', async () => {
    layOutAsStyled();
    await mount();
    const grow = bridge.hold('plugin:window|set_size');
    await openMenu();
    window.dispatchEvent(new Event('resize'));
    await settle();
    grow.release();
    await settle();
    expect(screen.getByRole('menu')).toBeTruthy();
    expect(bridge.callsOf('plugin:window|set_visible_shape').at(-1)).toEqual({
      shape: { x: 12, y: 46, width: 140, height: 152, radius: 12 },
    });
  });

  it.each([
    ['Open Quor Dive', '#/'],
    ['Settings', '#/settings'],
    ['History', '#/history'],
  ])('%s shows main and sends it to %s', async (label, route) => {
    await mount();
    await openMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: label }));
    await settle();
    expect(bridge.callsOf('plugin:window|show')).toEqual([{ label: 'main' }]);
    expect(bridge.callsOf('plugin:window|set_focus')).toEqual([{ label: 'main' }]);
    expect(bridge.callsOf('plugin:event|emit_to')).toEqual([{ target: 'main', event: 'navigate', payload: route }]);
    expect(useZodStore.getState()).toMatchObject({ contextMenuOpen: false, contextMenuReady: false });
    expect(bridge.callsOf('plugin:window|set_size').at(-1)).toEqual({ width: 60, height: 60 });
  });

  it('Quit ends the program with code 0', async () => {
    await mount();
    await openMenu();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Quit' }));
    await settle();
    expect(bridge.callsOf('plugin:process|exit')).toEqual([{ code: 0 }]);
  });

  it('opens on the monitor and leaves the pill where it was', async () => {
    await mount();
    await openMenu();
    // Around the pill's centre, 848 + 244 would end 12 px past the bottom of
    // the screen.
    expect(bridge.callsOf('plugin:window|set_position')).toEqual([{ x: 930, y: 836 }]);
    fireEvent.click(screen.getByTestId('capsule-menu-layer'));
    await settle();
    expect(bridge.callsOf('plugin:window|set_position').at(-1)).toEqual({ x: 930, y: 940 });
    expect(bridge.callsOf('plugin:window|set_size').at(-1)).toEqual({ width: 60, height: 60 });
  });

  it.each<[string, () => void]>([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a press outside the window (the program ends its hold)', () => bridge.emit('window:dismiss', null)],
  ])('%s closes it; the window holds the pointer and keyboard only while it shows', async (_name, dismiss) => {
    await mount();
    await openMenu();
    expect(bridge.callsOf('plugin:window|set_popup_grab')).toEqual([{ grab: true }]);
    await act(async () => dismiss());
    await settle();
    expect(useZodStore.getState()).toMatchObject({ contextMenuOpen: false, contextMenuReady: false });
    expect(bridge.callsOf('plugin:window|set_popup_grab')).toEqual([{ grab: true }, { grab: false }]);
    expect(bridge.callsOf('plugin:window|set_size').at(-1)).toEqual({ width: 60, height: 60 });
  });

  it('a click beside the menu closes it; a second right click does not reopen it', async () => {
    await mount();
    await openMenu();
    await openMenu();
    expect(bridge.callsOf('plugin:window|set_size')).toHaveLength(1);
    fireEvent.click(screen.getByTestId('capsule-menu-layer'));
    await settle();
    expect(screen.queryByRole('menu')).toBeNull();
    expect(useZodStore.getState().contextMenuOpen).toBe(false);
  });
});
