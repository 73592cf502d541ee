import { defineConfig } from 'vitest/config';

// Speed figures of the built page (dist/) in Debian's chromium: printed,
// never asserted (npm run speed:browser).
export default defineConfig({
  test: {
    environment: 'node',
    include: ['browser-check/**/*.speed.ts'],
    testTimeout: 600_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
