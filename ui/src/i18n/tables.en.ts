// The main window's English table, merged from every module of texts.
// English is always loaded: it is the fallback for a key missing in Russian.
import shell from './shell.texts.en';
import home from '../pages/home/texts.en';
import settings from '../pages/settings/texts.en';
import history from '../pages/history/texts.en';
import dictionary from '../pages/dictionary/texts.en';
import snippets from '../pages/snippets/texts.en';
import privacy from '../pages/privacy/texts.en';
import method from '../pages/method/texts.en';
import about from '../pages/about/texts.en';
import report from '../pages/report/texts.en';
import onboarding from '../pages/onboarding/texts.en';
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
