// Runs before every test file: a clean DOM, store, storage and bridge
// between tests.
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach } from 'vitest';

import { i18n } from '../i18n';
import { resetZodStore } from '../store/zodStore';
import { useToastStore } from '../lib/toast';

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
