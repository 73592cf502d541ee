// Every module of texts, merged into the English and the Russian table.
// A page folder adds its texts in its own texts.ts (keys in both languages)
// and is listed here once.
import aboutTexts from '../pages/about/texts';
import dictionaryTexts from '../pages/dictionary/texts';
import historyTexts from '../pages/history/texts';
import homeTexts from '../pages/home/texts';
import methodTexts from '../pages/method/texts';
import onboardingTexts from '../pages/onboarding/texts';
import privacyTexts from '../pages/privacy/texts';
import reportTexts from '../pages/report/texts';
import settingsTexts from '../pages/settings/texts';
import snippetsTexts from '../pages/snippets/texts';
import capsuleTexts from '../capsule/texts';
import shellTexts from './shell.texts';
import { mergeTables, type TextModule, type TextTree } from './merge';

export const TEXT_MODULES: Record<string, TextModule> = {
  shell: shellTexts,
  home: homeTexts,
  settings: settingsTexts,
  history: historyTexts,
  dictionary: dictionaryTexts,
  snippets: snippetsTexts,
  privacy: privacyTexts,
  method: methodTexts,
  about: aboutTexts,
  report: reportTexts,
  onboarding: onboardingTexts,
  capsule: capsuleTexts,
};

export const LANGUAGES = ['en', 'ru'] as const;
export type Language = (typeof LANGUAGES)[number];

export const TABLES: Record<Language, TextTree> = {
  en: mergeTables(Object.values(TEXT_MODULES).map((m) => m.en)),
  ru: mergeTables(Object.values(TEXT_MODULES).map((m) => m.ru)),
};
