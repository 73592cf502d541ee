// The capsule's timed behaviour: how long "Done" and an error show, and the
// recording timer that ends a dictation at the longest allowed duration.
import { useEffect, useRef, useState } from 'react';

import { commands } from '../lib/commands';
import { DONE_VIEW_MS, ERROR_VIEW_MS, type DonePhase } from '../lib/capsulePointer';
import { useZodStore } from '../store/zodStore';
import type { PipelineState } from '../store/types';

// "Done" shows from the moment the program reports outputting, for
// DONE_VIEW_MS; then the recording fields are cleared and the view may look
// idle. The pipeline state itself is never set here: it comes from the
// program, which may still be typing.
export function useDonePhase(state: PipelineState): DonePhase {
  const [phase, setPhase] = useState<DonePhase>('none');
  useEffect(() => {
    if (state === 'outputting') setPhase('showing');
    else if (state !== 'idle') setPhase('none');
  }, [state]);
  useEffect(() => {
    if (phase !== 'showing') return;
    const timer = setTimeout(() => {
      setPhase('over');
      useZodStore.getState().resetRecording();
    }, DONE_VIEW_MS);
    return () => clearTimeout(timer);
  }, [phase]);
  return phase;
}

// An error shows for ERROR_VIEW_MS from its arrival or its last change; then
// it is cleared, and when the pipeline is idle the recording fields too.
export function useErrorExpiry(error: string | null): void {
  useEffect(() => {
    if (error === null) return;
    const timer = setTimeout(() => {
      const s = useZodStore.getState();
      s.setPipelineError(null);
      if (s.pipelineState === 'idle') s.resetRecording();
    }, ERROR_VIEW_MS);
    return () => clearTimeout(timer);
  }, [error]);
}

function validLimit(seconds: unknown): number | null {
  return typeof seconds === 'number' && Number.isFinite(seconds) && seconds > 0 ? seconds : null;
}

// Whole seconds since the recording began (0 outside a recording). When the
// count reaches `maxSeconds` it calls stop_recording, once per recording: the
// only place that ends a dictation at its longest duration.
export function useRecordingTimer(state: PipelineState, maxSeconds: unknown): number {
  const [seconds, setSeconds] = useState(0);
  const stopped = useRef(false);
  const recording = state === 'recording';
  useEffect(() => {
    setSeconds(0);
    if (!recording) return;
    stopped.current = false;
    const timer = setInterval(() => setSeconds((s) => s + 1), 1000);
    return () => clearInterval(timer);
  }, [recording]);
  const limit = validLimit(maxSeconds);
  useEffect(() => {
    if (!recording || limit === null || seconds < limit || stopped.current) return;
    stopped.current = true;
    commands.stopRecording().catch((e) => console.error('stop at the recording limit failed', e));
  }, [recording, seconds, limit]);
  return recording ? seconds : 0;
}

export function formatTimer(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
}
