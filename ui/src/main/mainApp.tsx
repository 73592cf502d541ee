// The main window's application, loaded by the page's entry (src/main.tsx):
// every text table and MainZod. The animation library is not part of it:
// the parts that animate load it with their own chunks
// (components/MotionScope.tsx).
import type { ReactNode } from 'react';

import { ErrorBoundary } from '../components/ErrorBoundary';
import { addTexts } from '../i18n';
import { TABLES } from '../i18n/tables';
import MainZod from './MainZod';

addTexts(TABLES);

export function app(): ReactNode {
  return (
    <ErrorBoundary>
      <MainZod />
    </ErrorBoundary>
  );
}
