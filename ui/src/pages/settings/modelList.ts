// The chat service's model list for the model field's suggestions: fetched
// on the refresh button, and by itself 500 ms after the key or the base URL
// last changed while both are set (each change within the 500 ms restarts
// the wait). The settings page keeps its list in ZodStore (llmModels) and
// fetches by itself only while that list is empty; the onboarding keeps a
// list of its own and fetches after every change.
import { useCallback, useEffect, useRef, useState } from 'react';

import { commands } from '../../lib/commands';

export const MODEL_FETCH_DELAY_MS = 500;

export interface ModelListOptions {
  apiKey: string;
  baseUrl: string;
  models: readonly string[];
  setModels: (models: string[]) => void;
  // 'whenEmpty': the delayed fetch runs only while `models` is empty.
  autoFetch: 'whenEmpty' | 'always';
  // What a rejected fetch does to the list: keep it, or empty it.
  onFailure: 'keep' | 'empty';
}

export interface ModelList {
  loading: boolean;
  // Fetches now; nothing happens while the base URL is empty.
  refresh: () => void;
}

export function useModelList(options: ModelListOptions): ModelList {
  const latest = useRef(options);
  latest.current = options;
  const [loading, setLoading] = useState(false);
  // Only the newest fetch may change the list and the loading mark.
  const fetchGeneration = useRef(0);

  const refresh = useCallback(() => {
    const { apiKey, baseUrl } = latest.current;
    if (!baseUrl) return;
    const mine = ++fetchGeneration.current;
    setLoading(true);
    commands.fetchLlmModels(apiKey, baseUrl).then(
      (names) => {
        if (fetchGeneration.current === mine) latest.current.setModels(Array.isArray(names) ? names : []);
      },
      (e) => {
        console.warn('cannot fetch the model list', e);
        if (fetchGeneration.current === mine && latest.current.onFailure === 'empty') latest.current.setModels([]);
      },
    ).finally(() => {
      if (fetchGeneration.current === mine) setLoading(false);
    });
  }, []);

  // The delayed fetch follows changes only, not the values found on mount.
  const seen = useRef({ apiKey: options.apiKey, baseUrl: options.baseUrl });
  const { apiKey, baseUrl } = options;
  useEffect(() => {
    if (seen.current.apiKey === apiKey && seen.current.baseUrl === baseUrl) return;
    seen.current = { apiKey, baseUrl };
    const timer = setTimeout(() => {
      const o = latest.current;
      if (!o.apiKey || !o.baseUrl) return;
      if (o.autoFetch === 'whenEmpty' && o.models.length > 0) return;
      refresh();
    }, MODEL_FETCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [apiKey, baseUrl, refresh]);

  // A fetch answered after the page went away changes nothing of it.
  useEffect(
    () => () => {
      fetchGeneration.current += 1;
    },
    [],
  );

  return { loading, refresh };
}

// The names the model field offers: every name while the list was opened
// without typing (`typed` null), else the names holding the typed text,
// ignoring case. The field's own value does not filter: it is usually one
// of the names, and would hide all the others.
export function modelSuggestions(models: readonly string[], typed: string | null): readonly string[] {
  const needle = typed?.trim().toLowerCase() ?? '';
  if (!needle) return models;
  return models.filter((name) => name.toLowerCase().includes(needle));
}
