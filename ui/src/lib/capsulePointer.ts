// What a press, a move and a release on the capsule's pill mean, and which
// view the pill shows, as pure functions.
import type { PipelineState } from '../store/types';
import type { CapsuleView } from './capsulePlacement';

// A press becomes a drag of the window once the pointer has moved more than
// this many pixels from it, horizontally or vertically.
export const DRAG_THRESHOLD_PX = 5;

export function exceedsDragThreshold(start: { x: number; y: number }, now: { x: number; y: number }): boolean {
  return Math.abs(now.x - start.x) > DRAG_THRESHOLD_PX || Math.abs(now.y - start.y) > DRAG_THRESHOLD_PX;
}

export type ClickAction = 'stop' | 'start' | 'none';

// A click (a release that was no drag) on the pill: a recording stops (also
// while an error shows over it); an idle pill with no error starts a
// dictation, unless the program is still transcribing or polishing the last
// one; anything else does nothing.
export function clickAction(view: CapsuleView, state: PipelineState): ClickAction {
  if (state === 'recording') return 'stop';
  if (view === 'idle' && state !== 'transcribing' && state !== 'polishing') return 'start';
  return 'none';
}

// How long "Done" shows before the pill looks idle again, and how long an
// error shows.
export const DONE_VIEW_MS = 1200;
export const ERROR_VIEW_MS = 2500;

// Where the "Done" view stands: not shown, shown (for DONE_VIEW_MS from its
// first showing), or over.
export type DonePhase = 'none' | 'showing' | 'over';

// The pill's view. "Done" stays for its whole time even when the program
// reports idle sooner, and once over the pill looks idle while the program
// may still be delivering text: only the view reverts, the state stays what
// the program last reported.
export function capsuleView(state: PipelineState, error: string | null, done: DonePhase): CapsuleView {
  if (error !== null) return 'error';
  if (done === 'showing' && (state === 'outputting' || state === 'idle')) return 'outputting';
  if (done === 'over' && state === 'outputting') return 'idle';
  return state;
}

// The hotkey as the idle pill shows it: "CommandOrControl" and "CmdOrCtrl"
// read "Ctrl", and the keys are spaced around "+".
export function displayHotkey(hotkey: string): string {
  return hotkey.replaceAll('CommandOrControl', 'Ctrl').replaceAll('CmdOrCtrl', 'Ctrl').replaceAll('+', ' + ');
}

// The pill's opacity: full while the idle pill is hovered, the setting while
// idle, at least 0.85 while anything else shows; full when the setting is
// not a number.
export function pillOpacity(view: CapsuleView, hovered: boolean, setting: unknown): number {
  if (typeof setting !== 'number' || Number.isNaN(setting)) return 1;
  if (view === 'idle') return hovered ? 1 : setting;
  return Math.max(setting, 0.85);
}
