// The main window's Russian table, merged from every module of texts.
// Loaded only while the interface is Russian (./languages.ts).
import shell from './shell.texts.ru';
import home from '../pages/home/texts.ru';
import settings from '../pages/settings/texts.ru';
import history from '../pages/history/texts.ru';
import dictionary from '../pages/dictionary/texts.ru';
import snippets from '../pages/snippets/texts.ru';
import privacy from '../pages/privacy/texts.ru';
import method from '../pages/method/texts.ru';
import about from '../pages/about/texts.ru';
import report from '../pages/report/texts.ru';
import onboarding from '../pages/onboarding/texts.ru';
import { mergeTables, type TextTree } from './merge';

// Each module's part of this table, by module.
export const MODULES: Record<string, TextTree> = {
  shell,
  home,
  settings,
  history,
  dictionary,
  snippets,
  privacy,
  method,
  about,
  report,
  onboarding,
};

const table: TextTree = mergeTables(Object.values(MODULES));

export default table;
