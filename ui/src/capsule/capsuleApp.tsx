// The capsule window's application, loaded by the page's entry
// (src/main.tsx): the capsule's own texts and CapsuleZod, nothing of the
// main window's.
import type { ReactNode } from 'react';

import { ErrorBoundary } from '../components/ErrorBoundary';
import { addTexts } from '../i18n';
import CapsuleZod from './CapsuleZod';
import capsuleTexts from './texts';

addTexts(capsuleTexts);

export function app(): ReactNode {
  return (
    <ErrorBoundary>
      <CapsuleZod />
    </ErrorBoundary>
  );
}
