import { defineConfig } from 'vite';

// The page is served from the program's own origin (quor://app/), so every
// asset path is relative to index.html; no inline scripts (the
// content-security policy forbids them).
export default defineConfig({
  base: './',
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
  },
});
