/// <reference types="vitest/config" />
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vite';

// The maker's site (promotions, the about page's links) is a build setting:
// cmake passes it as QUOR_SITE_URL; empty means the page shows no site links.
const siteUrl = (process.env.QUOR_SITE_URL ?? '').trim().replace(/\/+$/, '');

// The page is served from the program's own origin (quor://app/), so every
// asset path is relative to index.html; no inline scripts (the
// content-security policy forbids them). The entry (src/main.tsx) only picks
// the window's application; the capsule's and the main window's, and each
// route of the main window, load as their own chunks (dynamic imports in
// src/main.tsx and src/main/routes.ts). The libraries both windows use are
// chunks of their own, so that size reports name them.
// The main window's start-up commands and the loading of its language's
// table (src/main/early.ts and what it needs)
// are a chunk of their own that the entry imports first: the entry's own code
// would run only after the React and i18next chunks are evaluated.
const STARTUP_MODULES = /[\\/]src[\\/](main[\\/](early|startupCommands)|i18n[\\/]languages|lib[\\/]commands|bridge)\.ts$/;

export default defineConfig({
  base: './',
  plugins: [tailwindcss()],
  define: {
    __QUOR_SITE_URL__: JSON.stringify(siteUrl),
  },
  esbuild: {
    jsx: 'automatic',
  },
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    chunkSizeWarningLimit: 400,
    rollupOptions: {
      output: {
        manualChunks: (id) => {
          if (/[\\/]node_modules[\\/](react|react-dom|scheduler)[\\/]/.test(id)) return 'react';
          if (/[\\/]node_modules[\\/](i18next|react-i18next)[\\/]/.test(id)) return 'i18next';
          if (STARTUP_MODULES.test(id)) return 'startup';
          return undefined;
        },
      },
      onwarn(warning, warn) {
        // Libraries mark their React modules "use client"; the page has no server.
        if (warning.code === 'MODULE_LEVEL_DIRECTIVE') return;
        warn(warning);
      },
    },
  },
  test: {
    environment: 'happy-dom',
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
