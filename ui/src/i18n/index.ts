// The interface language. At page load it is local storage "ui_language",
// or Russian when there is none; a key missing from the current table falls
// back to English. Placeholders ({{name}}) are filled without HTML escaping:
// React renders every text as text, and no text is ever set as HTML.
//
// Plurals follow i18next's suffixes, chosen by the `count` option:
// "key_one"/"key_other" in English, "key_one"/"key_few"/"key_many"/
// "key_other" in Russian (t('key', { count: n })).
//
// The texts themselves are added by each window's application before it
// renders (`addTexts`): the main window adds every table (./tables), the
// capsule only its own, so that neither loads what it never shows.
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';

import type { TextModule } from './merge';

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

export const i18n = i18next.createInstance();

i18n.use(initReactI18next).init({
  resources: {},
  lng: initialLanguage(),
  fallbackLng: FALLBACK_LANGUAGE,
  initAsync: false,
  interpolation: { escapeValue: false },
  returnNull: false,
  react: { useSuspense: false, transSupportBasicHtmlNodes: false },
});
document.documentElement.lang = i18n.language;

// Adds texts in both languages; a key already there keeps its text.
export function addTexts(texts: TextModule): void {
  for (const [language, table] of Object.entries(texts)) i18n.addResourceBundle(language, 'translation', table, true, false);
}

// Switches the interface language and remembers it in local storage.
export function setLanguage(code: string): void {
  if (!code) return;
  try {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // Storage refused: the language still changes for this page's life.
  }
  if (i18n.language !== code) void i18n.changeLanguage(code);
  document.documentElement.lang = code;
}

// MainZod and CapsuleZod: follow the loaded settings' ui_language when it is
// set and differs from the current language.
export function syncLanguageFromConfig(uiLanguage: string | undefined): void {
  if (uiLanguage && uiLanguage !== i18n.language) setLanguage(uiLanguage);
}

export function currentLanguage(): string {
  return i18n.language;
}
