import { describe, expect, it } from 'vitest';

import type { PipelineState } from '../store/types';
import type { CapsuleView } from './capsulePlacement';
import { capsuleView, clickAction, displayHotkey, exceedsDragThreshold, pillOpacity, type DonePhase } from './capsulePointer';

describe('drag threshold', () => {
  it.each([
    [5, 0, false],
    [0, 5, false],
    [-5, -5, false],
    [6, 0, true],
    [0, -6, true],
    [5.5, 0, true],
  ])('a move of (%s, %s) drags: %s', (dx, dy, drags) => {
    expect(exceedsDragThreshold({ x: 100, y: 100 }, { x: 100 + dx, y: 100 + dy })).toBe(drags);
  });
});

describe('a click on the pill', () => {
  it.each<[CapsuleView, PipelineState, string]>([
    ['idle', 'idle', 'start'],
    ['preparing', 'preparing', 'none'],
    ['recording', 'recording', 'stop'],
    ['transcribing', 'transcribing', 'none'],
    ['polishing', 'polishing', 'none'],
    ['outputting', 'outputting', 'none'],
    // "Done" held while the program already reports idle
    ['outputting', 'idle', 'none'],
    ['error', 'idle', 'none'],
    // an error shown over a running recording: the click still stops it
    ['error', 'recording', 'stop'],
    // "Done" over while the program still delivers: the pill looks idle
    ['idle', 'outputting', 'start'],
  ])('view %s, state %s → %s', (view, state, action) => {
    expect(clickAction(view, state)).toBe(action);
  });
});

describe('the view', () => {
  it.each<[PipelineState, string | null, DonePhase, CapsuleView]>([
    ['recording', null, 'none', 'recording'],
    ['recording', 'STT_RATE_LIMIT', 'none', 'error'],
    ['idle', '', 'none', 'error'],
    ['outputting', null, 'showing', 'outputting'],
    ['idle', null, 'showing', 'outputting'],
    ['outputting', null, 'over', 'idle'],
    ['idle', null, 'over', 'idle'],
    ['preparing', null, 'showing', 'preparing'],
    ['outputting', 'LLM_POLISH_ERROR', 'showing', 'error'],
  ])('state %s, error %j, done %s → %s', (state, error, done, view) => {
    expect(capsuleView(state, error, done)).toBe(view);
  });
});

describe('the hotkey on the hovered pill', () => {
  it.each([
    ['Ctrl+Space', 'Ctrl + Space'],
    ['CommandOrControl+Shift+D', 'Ctrl + Shift + D'],
    ['CmdOrCtrl+Alt', 'Ctrl + Alt'],
    ['F9', 'F9'],
  ])('%s → %s', (hotkey, shown) => {
    expect(displayHotkey(hotkey)).toBe(shown);
  });
});

describe('the pill opacity', () => {
  it.each<[CapsuleView, boolean, unknown, number]>([
    ['idle', false, 0.4, 0.4],
    ['idle', true, 0.4, 1],
    ['recording', false, 0.4, 0.85],
    ['recording', false, 0.95, 0.95],
    ['error', false, 0.2, 0.85],
    ['idle', false, undefined, 1],
    ['idle', false, Number.NaN, 1],
    ['recording', false, '0.5', 1],
  ])('%s, hovered %s, setting %s → %s', (view, hovered, setting, opacity) => {
    expect(pillOpacity(view, hovered, setting)).toBe(opacity);
  });
});
