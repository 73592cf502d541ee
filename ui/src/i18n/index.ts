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
// renders: the capsule adds only its own (`addTexts`); the main window adds
// the English table and the current language's (`addTable`), and loads
// another language's table on a switch (./languages.ts), so that neither
// loads what it never shows.
import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';

import { FALLBACK_LANGUAGE, hasTableLoader, initialLanguage, LANGUAGE_STORAGE_KEY, loadTable } from './languages';
import type { TextModule, TextTree } from './merge';

export { DEFAULT_LANGUAGE, FALLBACK_LANGUAGE, initialLanguage, LANGUAGE_STORAGE_KEY } from './languages';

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

// Adds one language's table; a key already there keeps its text.
export function addTable(language: string, table: TextTree): void {
  i18n.addResourceBundle(language, 'translation', table, true, false);
}

// Resolves once the table of `language` is in (at once when it already is,
// or when the window loads no tables per language).
export async function ensureTable(language: string): Promise<void> {
  if (i18n.hasResourceBundle(language, 'translation')) return;
  const table = loadTable(language);
  if (table) addTable(language, await table);
}

// The language of the latest switch: a switch waiting for its table is
// dropped when another has come after it.
let latestSwitch = '';

// Switches the interface language and remembers it in local storage. A
// language whose table is not in yet switches once it has loaded (until
// then the page keeps its texts; a table that cannot load leaves the
// English fallback).
export function setLanguage(code: string): void {
  if (!code) return;
  try {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // Storage refused: the language still changes for this page's life.
  }
  const apply = () => {
    // A later switch wins over this one.
    if (latestSwitch !== code) return;
    if (i18n.language !== code) void i18n.changeLanguage(code);
    document.documentElement.lang = code;
  };
  latestSwitch = code;
  if (i18n.hasResourceBundle(code, 'translation') || !hasTableLoader(code)) apply();
  else {
    ensureTable(code).then(apply, (e: unknown) => {
      console.error('cannot load the texts of', code, e);
      apply();
    });
  }
}

// MainZod and CapsuleZod: follow the loaded settings' ui_language when it is
// set and differs from the current language.
export function syncLanguageFromConfig(uiLanguage: string | undefined): void {
  if (uiLanguage && uiLanguage !== i18n.language) setLanguage(uiLanguage);
}

export function currentLanguage(): string {
  return i18n.language;
}
