// The first module the page's entry evaluates, before React and i18next: in
// the main window the start-up commands go out and the application's chunk
// starts loading while the rest of the entry is still being evaluated.
import { sendStartupCommandsEarly } from './startupCommands';

const isMain = location.hash !== '#capsule';
if (isMain) sendStartupCommandsEarly();

// The main window's application; null in the capsule.
export const mainApp = isMain ? import('./mainApp') : null;
