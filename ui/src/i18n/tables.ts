// Every module of texts in both languages, merged into the English and the
// Russian table: what the tests and the table checks see. The main window
// loads one table per language (./tables.en.ts, ./tables.ru.ts; see
// ./languages.ts), the capsule only its own texts. A page folder adds its
// texts in its own texts.en.ts and texts.ru.ts (the same keys) and is listed
// in both tables once.
import capsuleTexts from '../capsule/texts';
import { MODULES as EN_MODULES } from './tables.en';
import { MODULES as RU_MODULES } from './tables.ru';
import { mergeTables, type TextModule, type TextTree } from './merge';

export const TEXT_MODULES: Record<string, TextModule> = {
  ...Object.fromEntries(Object.keys(EN_MODULES).map((name) => [name, { en: EN_MODULES[name], ru: RU_MODULES[name] ?? {} }])),
  capsule: capsuleTexts,
};

export const LANGUAGES = ['en', 'ru'] as const;
export type Language = (typeof LANGUAGES)[number];

export const TABLES: Record<Language, TextTree> = {
  en: mergeTables(Object.values(TEXT_MODULES).map((m) => m.en)),
  ru: mergeTables(Object.values(TEXT_MODULES).map((m) => m.ru)),
};
