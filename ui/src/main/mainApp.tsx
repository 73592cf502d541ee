// The main window's application, loaded by the page's entry (src/main.tsx):
// the English table (the fallback of every other), the current language's,
// and MainZod. The animation library is not part of it:
// the parts that animate load it with their own chunks
// (components/MotionScope.tsx).
import type { ReactNode } from 'react';

import { ErrorBoundary } from '../components/ErrorBoundary';
import { addTable, ensureTable, i18n } from '../i18n';
import en from '../i18n/tables.en';
import MainZod from './MainZod';

addTable('en', en);
// The current language's table, loading since the entry started
// (./early.ts), which renders once this has settled. Never rejects: without
// the table the page shows the English texts.
export const textsReady: Promise<void> = ensureTable(i18n.language).catch((e: unknown) =>
  console.error('cannot load the texts of', i18n.language, e),
);

export function app(): ReactNode {
  return (
    <ErrorBoundary>
      <MainZod />
    </ErrorBoundary>
  );
}
