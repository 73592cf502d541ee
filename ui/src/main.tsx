// The page's entry, shared by both windows: "#capsule" gives the capsule's
// application, any other hash the main window's. The entry holds only what
// both need: React and i18next are chunks of their own that index.html
// fetches beside this script, and each application loads as a chunk of its
// own, so the capsule never loads the main window's code. The main window's
// start-up commands and its application's chunk are asked for first
// (./main/early.ts), so that both are in by the time React is ready.
import { mainApp } from './main/early';
import './styles.css';
import './i18n';

import { createRoot } from 'react-dom/client';

const root = document.getElementById('root')!;
const app = mainApp ?? import('./capsule/capsuleApp');
app.then(
  (m) => createRoot(root).render(m.app()),
  (e: unknown) => {
    // Only a page built wrong gets here: say so rather than stay blank.
    console.error('the page failed to start', e);
    root.textContent = 'Something went wrong';
  },
);
