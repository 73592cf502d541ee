// The first module the page's entry evaluates, before React and i18next: in
// the main window the start-up commands go out and the application's chunk
// starts loading while the rest of the entry is still being evaluated, and so
// does the table of the language the page starts in.
import { initialLanguage, loadTable, registerTableLoaders } from '../i18n/languages';
import { sendStartupCommandsEarly } from './startupCommands';

const isMain = location.hash !== '#capsule';
if (isMain) {
  sendStartupCommandsEarly();
  // English is part of the application's chunk; another language's table
  // loads on its own, only when it is shown.
  registerTableLoaders({ ru: () => import('../i18n/tables.ru') });
  loadTable(initialLanguage())?.catch(() => {});
}

// The main window's application, once its texts are in; null in the capsule.
export const mainApp = isMain ? import('./mainApp').then((m) => m.textsReady.then(() => m)) : null;
