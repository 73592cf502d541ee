import { defineConfig } from 'vitest/config';

// The browser check: the built page (dist/) in Debian's chromium.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['browser-check/**/*.test.ts'],
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
