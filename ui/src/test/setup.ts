// Runs before every test file: a clean DOM, store, storage and bridge
// between tests.
import { cleanup } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import { afterEach, beforeEach } from 'vitest';

import { addTexts, i18n } from '../i18n';
import { TABLES } from '../i18n/tables';
import { resetZodStore } from '../store/zodStore';
import { useToastStore } from '../lib/toast';

// Animations end at once: the test DOM's own animations would be cancelled
// half-way by the clean-up between tests.
MotionGlobalConfig.skipAnimations = true;

// Every text table, as the main window has them.
addTexts(TABLES);

beforeEach(() => {
  localStorage.clear();
  resetZodStore();
  void i18n.changeLanguage('en');
  location.hash = '';
  document.documentElement.className = '';
});

afterEach(() => {
  cleanup();
  useToastStore.setState({ toasts: [] });
  const g = globalThis as Record<string, unknown>;
  delete g.webkit;
});
