// The interface language as stored, and the loading of a language's table,
// without i18next: the main window's entry (src/main/early.ts) uses this to
// start loading the table of the language it will show while React and
// i18next are still loading.
import { loadOnce } from '../lib/loadOnce';
import type { TextTree } from './merge';

export const LANGUAGE_STORAGE_KEY = 'ui_language';
export const DEFAULT_LANGUAGE = 'ru';
export const FALLBACK_LANGUAGE = 'en';

function storedLanguage(): string | null {
  try {
    return localStorage.getItem(LANGUAGE_STORAGE_KEY);
  } catch {
    return null;
  }
}

export function initialLanguage(): string {
  return storedLanguage() || DEFAULT_LANGUAGE;
}

type TableLoader = () => Promise<{ default: TextTree }>;

// Set by a window whose tables load per language (the main window); none in
// the capsule, which adds its texts in both languages at once.
const loaders = new Map<string, () => Promise<TextTree>>();

export function registerTableLoaders(tables: Record<string, TableLoader>): void {
  for (const [language, load] of Object.entries(tables)) {
    loaders.set(language, loadOnce(() => load().then((m) => m.default)));
  }
}

export function hasTableLoader(language: string): boolean {
  return loaders.has(language);
}

// The table of `language`, loaded once (again after a failure); null for a
// language without a loader.
export function loadTable(language: string): Promise<TextTree> | null {
  return loaders.get(language)?.() ?? null;
}
