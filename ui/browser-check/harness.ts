// What every browser check shares: the built page served on 127.0.0.1 and
// Debian's chromium started headless with no background traffic (this
// machine's network is closed, and the checks reach nothing but the page).
import { existsSync, mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';

import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';

import { installFakeBridge, type Answer, type FakeBridgeScript } from '../src/test/fakeBridge';
import { servePage } from './serve';

export const CHROMIUM = process.env.QUOR_CHROMIUM ?? '/usr/bin/chromium';
export const DIST = resolve(process.env.QUOR_DIST ?? resolve(__dirname, '../dist'));
// QUOR_SCREENSHOTS=<dir> also saves a picture of each view checked.
export const SHOTS = process.env.QUOR_SCREENSHOTS;

export type Served = Awaited<ReturnType<typeof servePage>>;

export async function startBrowser(): Promise<{ browser: Browser; server: Served }> {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error(`build the page first: no ${DIST}/index.html`);
  if (!existsSync(CHROMIUM)) throw new Error(`no browser at ${CHROMIUM} (scripts/deps installs Debian's chromium)`);
  const server = await servePage(DIST);
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    // Scroll bars shown, as in the program's web view (playwright hides
    // them by default), so that the room they take counts.
    ignoreDefaultArgs: ['--hide-scrollbars'],
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  if (SHOTS) mkdirSync(SHOTS, { recursive: true });
  return { browser, server };
}

export async function stopBrowser(browser: Browser | undefined, server: Served | undefined): Promise<void> {
  await browser?.close();
  await server?.close();
}

export interface PageOptions {
  hash: string;
  language: string;
  theme: string;
  viewport: { width: number; height: number };
}

export interface BrowserSession {
  // The served page; only inside the file's tests.
  readonly server: Served;
  open(options: PageOptions, answers: Record<string, Answer>): Promise<OpenedPage>;
}

// One chromium and one served page for the calling test file: started before
// its first test, stopped after its last.
export function useBrowser(): BrowserSession {
  let started: { browser: Browser; server: Served } | undefined;
  beforeAll(async () => {
    started = await startBrowser();
  });
  afterAll(async () => {
    await stopBrowser(started?.browser, started?.server);
  });
  const running = () => {
    if (!started) throw new Error('the browser starts before the first test');
    return started;
  };
  return {
    get server() {
      return running().server;
    },
    open: (options, answers) => openPage(running().browser, running().server, options, answers),
  };
}

export interface OpenedPage {
  page: Page;
  // Console errors, uncaught exceptions and failed requests, as they come.
  errors: string[];
  context: BrowserContext;
}

// A fresh browser context with the fake bridge answering `answers` and the
// interface language stored, then the page at `hash` (about:blank: none).
export async function openPage(
  browser: Browser,
  server: Served,
  options: PageOptions,
  answers: Record<string, Answer>,
): Promise<OpenedPage> {
  const { hash, language, theme, viewport } = options;
  const context = await browser.newContext({ viewport, colorScheme: theme === 'dark' ? 'dark' : 'light' });
  const script: FakeBridgeScript = { answers };
  await context.addInitScript({
    content:
      `globalThis.__fakeBridge = (${installFakeBridge.toString()})(${JSON.stringify(script)});` +
      `try { localStorage.setItem('ui_language', ${JSON.stringify(language)}); } catch {}`,
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('console', (m) => {
    if (m.type() === 'error') errors.push(m.text());
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push(`request failed: ${r.url()}`));
  if (hash !== 'about:blank') await page.goto(server.url + hash);
  return { page, errors, context };
}
