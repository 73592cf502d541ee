// The built page (dist/) in Debian's chromium with the fake bridge: every
// route, the onboarding and the capsule, in light and dark, English and
// Russian, at the main window's default and smallest size: no console errors,
// no labelled control whose text is clipped or runs out of it, and no text
// that can be selected.
// QUOR_SCREENSHOTS=<dir> also saves a picture of each.
import { join } from 'node:path';

import { type Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';

import { ROUTE_IDS } from '../src/lib/routes';
import { defaultAnswers, STORED_CONFIG } from '../src/test/fixtures';
import { findBrokenWords, findLayoutProblems, findSelectableText } from './layout';
import { SHOTS, useBrowser } from './harness';


const ROUTES = ['home', ...ROUTE_IDS];

const SIZES = [
  { name: 'default', width: 900, height: 700 },
  { name: 'smallest', width: 720, height: 480 },
];

const session = useBrowser();

interface Opened {
  page: Page;
  errors: string[];
  close: () => Promise<void>;
}

async function open(
  hash: string,
  language: string,
  theme: string,
  size: { width: number; height: number },
  onboarding = false,
): Promise<Opened> {
  const answers = defaultAnswers();
  answers.get_config = { value: { ...STORED_CONFIG, ui_language: language, theme } };
  if (onboarding) answers['plugin:store|get'] = { value: null };
  const { page, errors, context } = await session.open({ hash, language, theme, viewport: size }, answers);
  return { page, errors, close: () => context.close() };
}

// Waits for `selector`, then lets fonts, late answers and the first
// animations settle.
async function settle(page: Page, selector: string) {
  await page.waitForSelector(selector, { timeout: 10_000 });
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((r) => setTimeout(r, 250));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
}

async function shoot(page: Page, label: string) {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${label.replaceAll(' ', '-')}.png`) });
}

const COMBOS = (['en', 'ru'] as const).flatMap((language) =>
  (['light', 'dark'] as const).flatMap((theme) =>
    (theme === 'light' ? SIZES : SIZES.slice(0, 1)).map((size) => ({ language, theme, size })),
  ),
);

describe.each(COMBOS.map((c) => [`${c.language} ${c.theme} ${c.size.name}`, c] as const))('%s', (_, combo) => {
  const { language, theme, size } = combo;

  it('every route of the main window renders cleanly', async () => {
    const { page, errors, close } = await open('#/', language, theme, size);
    try {
      await settle(page, 'main [data-route="home"] > *');
      expect(await page.title()).toBe('Quor-Varnu');
      expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(theme === 'dark');
      for (const route of ROUTES) {
        await page.evaluate((hash) => (location.hash = hash), route === 'home' ? '#/' : `#/${route}`);
        await settle(page, `main [data-route="${route}"] > *`);
        const label = `${route} ${language} ${theme} ${size.name}`;
        await shoot(page, label);
        expect(errors, label).toEqual([]);
        expect(await page.evaluate(findLayoutProblems), label).toEqual([]);
        expect(await page.evaluate(findSelectableText), label).toEqual([]);
      }
    } finally {
      await close();
    }
  });

  it('the onboarding renders cleanly', async () => {
    const { page, errors, close } = await open('#/', language, theme, size, true);
    try {
      await settle(page, '#root button');
      await shoot(page, `onboarding ${language} ${theme} ${size.name}`);
      expect(errors).toEqual([]);
      expect(await page.evaluate(findLayoutProblems)).toEqual([]);
      expect(await page.evaluate(findSelectableText)).toEqual([]);
    } finally {
      await close();
    }
  });

  // Paths of several lengths put the end of a line at every place of the
  // words after the path.
  it('the settings-file screen breaks the path anywhere and the words after it only between words', async () => {
    const problem = (n: number) => ({
      path: `/home/${'anna'.padEnd(4 + n, 'x')}/.local/share/red.ororodav.odurode/settings.json`,
      line: 6,
      column: 12,
      reason: "parse error at line 6, column 12: syntax error while parsing object - unexpected string literal; expected '}'",
    });
    const answers = defaultAnswers();
    answers['plugin:store|get'] = { error: 'cannot read settings.json: parse error at line 6, column 12' };
    answers.reopen_settings_file = { value: problem(0) };
    const { page, errors, context } = await session.open({ hash: '#/', language, theme, viewport: size }, answers);
    try {
      await settle(page, '#settings-file-title');
      // The start-up logs the unreadable key; nothing else may be logged.
      expect(errors.filter((e) => !e.startsWith('cannot read onboarding_completed'))).toEqual([]);
      for (let n = 0; n <= 30; n += 2) {
        const path = problem(n).path;
        await page.evaluate((answer) => {
          type Bridge = { answerWith: (name: string, fn: () => unknown) => void };
          (globalThis as unknown as { __fakeBridge: Bridge }).__fakeBridge.answerWith('reopen_settings_file', () => answer);
        }, problem(n));
        await page.locator('section[aria-labelledby="settings-file-title"] button').last().click();
        await page.waitForFunction(
          (p) => document.querySelector('[data-testid="settings-file-where"]')?.textContent?.startsWith(p),
          path,
        );
        const label = `settings file, path of ${path.length} ${language} ${theme} ${size.name}`;
        const broken = await page.evaluate(findBrokenWords, {
          selector: 'section[aria-labelledby="settings-file-title"]',
          anywhere: [path],
        });
        expect(broken, label).toEqual([]);
        expect(await page.evaluate(findLayoutProblems), label).toEqual([]);
      }
      expect(await page.evaluate(findSelectableText)).toEqual([]);
      await shoot(page, `settings-file ${language} ${theme} ${size.name}`);
      expect(errors.filter((e) => !e.startsWith('cannot read onboarding_completed'))).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('the capsule renders cleanly', async () => {
    const { page, errors, close } = await open('#capsule', language, theme, { width: 260, height: 260 });
    try {
      await settle(page, '#root > *');
      await shoot(page, `capsule ${language} ${theme}`);
      expect(errors).toEqual([]);
      expect(await page.evaluate(findSelectableText)).toEqual([]);
    } finally {
      await close();
    }
  });
});

describe('the error screen', () => {
  it('shows the message and allows no text selection', async () => {
    // A history list the page cannot draw: rendering the history page throws.
    const answers = defaultAnswers();
    answers.get_history = { value: [null] };
    const { page, context } = await session.open(
      { hash: '#/history', language: 'en', theme: 'light', viewport: SIZES[0] },
      answers,
    );
    try {
      await settle(page, '[role="alert"] button');
      await shoot(page, 'error screen');
      expect(await page.locator('[role="alert"] h1').innerText()).toBe('Something went wrong');
      expect(await page.evaluate(findSelectableText)).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
