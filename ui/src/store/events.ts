// The program's events and what each does to the page. Both windows listen
// to every event of the table for as long as MainZod or CapsuleZod is
// mounted; rules marked for one window only are skipped in the other.
import { useEffect } from 'react';

import { listen, type Unlisten } from '../bridge';
import { i18n } from '../i18n';
import { fetchRecentHistory } from '../lib/commands';
import { toast } from '../lib/toast';
import { useZodStore } from './zodStore';
import type { ChunkProgress, PipelineState, ZodConfig } from './types';

export type WindowKind = 'main' | 'capsule';

export interface EventRule {
  event: string;
  only?: WindowKind;
  apply: (payload: unknown) => void;
}

const store = () => useZodStore.getState();

function goTo(hash: string): void {
  location.hash = hash;
}

export const EVENT_TABLE: readonly EventRule[] = [
  { event: 'audio:volume', apply: (p) => store().setAudioVolume(Number(p) || 0) },
  { event: 'stt:partial', apply: (p) => store().setPartialTranscript(String(p ?? '')) },
  { event: 'stt:final', apply: (p) => store().setFinalTranscript(String(p ?? '')) },
  { event: 'llm:chunk', apply: (p) => store().appendPolishedChunk(String(p ?? '')) },
  { event: 'stt:chunk_progress', apply: (p) => store().setSttChunkProgress(p as ChunkProgress) },
  {
    event: 'pipeline:state',
    apply: (p) => {
      const state = p as PipelineState;
      store().setPipelineState(state);
      if (state === 'preparing' || state === 'recording') {
        store().setPipelineError(null);
        store().setSttChunkProgress(null);
      } else if (state === 'idle') {
        fetchRecentHistory().then(
          (history) => store().setHistory(history),
          (e) => console.error('history refresh failed', e),
        );
      }
    },
  },
  { event: 'audio:saved', apply: () => toast.info(i18n.t('toast.audioSaved')) },
  {
    event: 'llm:notice',
    apply: (p) => {
      if (p === 'LLM_FALLBACK_RATE') toast.info(i18n.t('toast.llmFallbackRate'));
    },
  },
  { event: 'pipeline:target_zod', apply: (p) => store().setTargetZod(String(p ?? '')) },
  { event: 'pipeline:error', apply: (p) => store().setPipelineError(typeof p === 'string' ? p : String(p ?? '')) },
  { event: 'tray:settings', apply: () => goTo('#/settings') },
  { event: 'tray:history', apply: () => goTo('#/history') },
  { event: 'tray:about', apply: () => goTo('#/about') },
  {
    event: 'navigate',
    apply: (p) => {
      if (typeof p === 'string') goTo(p);
    },
  },
  { event: 'config:updated', only: 'capsule', apply: (p) => store().setConfig(p as ZodConfig) },
];

// Registers the table's listeners; the returned function removes them, also
// those whose registration was still under way. A registration that fails
// is logged and the others go on.
export function mountEventListeners(kind: WindowKind): () => void {
  let stopped = false;
  const unlisteners: Unlisten[] = [];
  for (const rule of EVENT_TABLE) {
    if (rule.only && rule.only !== kind) continue;
    listen(rule.event, rule.apply).then(
      (unlisten) => {
        if (stopped) unlisten();
        else unlisteners.push(unlisten);
      },
      (e) => console.error(`cannot listen to ${rule.event}`, e),
    );
  }
  return () => {
    stopped = true;
    for (const unlisten of unlisteners.splice(0)) unlisten();
  };
}

export function useEventListeners(kind: WindowKind): void {
  useEffect(() => mountEventListeners(kind), [kind]);
}
