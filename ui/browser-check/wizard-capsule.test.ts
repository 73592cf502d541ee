// The built page (dist/) in Debian's chromium with the fake bridge: every
// step of the onboarding and every view of the capsule, in English and
// Russian, light and dark. No console errors; no text clipped or running out
// of its control, its pill or its window. The capsule's window is as large as
// the page asked for last (plugin:window|set_size), as in the program.
// QUOR_SCREENSHOTS=<dir> also saves a picture of each.
import { join } from 'node:path';

import { type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import { defaultAnswers, STORED_CONFIG } from '../src/test/fixtures';
import { findLayoutProblems, findThemeProblems } from './layout';
import { SHOTS, useBrowser } from './harness';


const session = useBrowser();

interface Opened {
  page: Page;
  errors: string[];
  context: BrowserContext;
}

async function open(
  hash: string,
  language: string,
  theme: string,
  viewport: { width: number; height: number },
  patch: (answers: ReturnType<typeof defaultAnswers>) => void = () => {},
): Promise<Opened> {
  const answers = defaultAnswers();
  answers.get_config = { value: { ...STORED_CONFIG, ui_language: language, theme } };
  patch(answers);
  const { page, errors, context } = await session.open({ hash, language, theme, viewport: viewport }, answers);
  return { page, errors, context };
}

// Lets late answers, fonts and the 200 ms transitions settle.
async function settle(page: Page, ms = 400) {
  await page.evaluate(async (wait) => {
    await document.fonts.ready;
    await new Promise((r) => setTimeout(r, wait));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }, ms);
}

async function shot(page: Page, label: string) {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${label.replaceAll(' ', '-')}.png`) });
}

// Runs inside the page: text inside `selector` that is clipped by its own
// box, or that runs out of the container or the window. `scrolls`: the
// container scrolls vertically, so only running out sideways counts.
function findClippedText(target: string | { selector: string; scrolls: boolean }): string[] {
  const selector = typeof target === 'string' ? target : target.selector;
  const scrolls = typeof target !== 'string' && target.scrolls;
  const problems: string[] = [];
  const root = document.querySelector<HTMLElement>(selector);
  if (!root) return [`nothing matches ${selector}`];
  const box = root.getBoundingClientRect();
  const view = { width: document.documentElement.clientWidth, height: document.documentElement.clientHeight };
  if (box.right > view.width + 1 || box.bottom > view.height + 1 || box.left < -1 || box.top < -1) {
    problems.push(`${selector} runs out of the window: ${JSON.stringify(box)} in ${JSON.stringify(view)}`);
  }
  for (const el of [root, ...root.querySelectorAll<HTMLElement>('*')]) {
    // A live transcript shows its newest words and lets the oldest go.
    if (el.closest('[data-tail]')) continue;
    const ownText = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent?.trim());
    if (!ownText) continue;
    const name = `"${el.textContent?.trim().slice(0, 50)}"`;
    const style = getComputedStyle(el);
    if (style.visibility === 'hidden' || Number(style.opacity) === 0) continue;
    const r = el.getBoundingClientRect();
    if (style.overflowX !== 'visible' || style.textOverflow === 'ellipsis') {
      // The text's own width, unrounded: an ellipsis shows for a fraction
      // of a pixel too.
      const range = document.createRange();
      range.selectNodeContents(el);
      const textWidth = range.getBoundingClientRect().width;
      const room = r.width - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      if (textWidth > room + 0.01 || el.scrollWidth > el.clientWidth) {
        problems.push(`${name} clipped: ${textWidth} > ${room}`);
        continue;
      }
    }
    if (el.scrollHeight > el.clientHeight + 1 && style.overflowY !== 'visible') {
      problems.push(`${name} cut: ${el.scrollHeight} > ${el.clientHeight}`);
      continue;
    }
    const outY = !scrolls && (r.top < box.top - 1 || r.bottom > box.bottom + 1);
    if (r.left < box.left - 1 || r.right > box.right + 1 || outY) {
      problems.push(`${name} runs out of ${selector}: ${JSON.stringify(r)} in ${JSON.stringify(box)}`);
    }
  }
  return problems;
}

const LANGUAGES = ['en', 'ru'];
const THEMES = ['light', 'dark'];

// --- The capsule -------------------------------------------------------------

interface CapsuleCase {
  name: string;
  // Events sent in order, then an optional pointer action.
  events: Array<[string, unknown]>;
  hover?: boolean;
  menu?: boolean;
  view: string;
}

const CAPSULE_CASES: CapsuleCase[] = [
  { name: 'idle', events: [], view: 'idle' },
  { name: 'idle hovered', events: [], hover: true, view: 'idle' },
  { name: 'preparing', events: [['pipeline:state', 'preparing']], view: 'preparing' },
  {
    name: 'recording',
    events: [['pipeline:state', 'recording']],
    view: 'recording',
  },
  { name: 'transcribing', events: [['pipeline:state', 'transcribing']], view: 'transcribing' },
  {
    name: 'transcribing a part',
    events: [
      ['pipeline:state', 'transcribing'],
      ['stt:chunk_progress', { current: 12, total: 13 }],
    ],
    view: 'transcribing',
  },
  {
    name: 'transcribing with words',
    events: [
      ['pipeline:state', 'transcribing'],
      ['stt:partial', 'hello world this is a rather long dictation that keeps going on and on'],
    ],
    view: 'transcribing',
  },
  { name: 'polishing', events: [['pipeline:state', 'polishing']], view: 'polishing' },
  { name: 'done', events: [['pipeline:state', 'outputting']], view: 'outputting' },
  ...[
    'STT_AUTH_ERROR',
    'STT_RATE_LIMIT',
    'AUDIO_START_TIMEOUT',
    'LLM_AUTH_ERROR',
    'LLM_RATE_LIMIT',
    'LLM_POLISH_ERROR',
    'No speech detected. Please try again.',
    '',
  ].map((code) => ({ name: `error ${code || 'empty'}`, events: [['pipeline:error', code]] as Array<[string, unknown]>, view: 'error' })),
  { name: 'menu', events: [], menu: true, view: 'idle' },
];

// Sends the page an event as the program would.
async function emit(page: Page, event: string, payload: unknown): Promise<void> {
  await page.evaluate(
    ([e, p]) => (globalThis as unknown as { __fakeBridge: { emit(e: string, p: unknown): void } }).__fakeBridge.emit(e, p),
    [event, payload] as const,
  );
}

async function windowSize(page: Page): Promise<{ width: number; height: number }> {
  return page.evaluate(() => {
    const calls = (globalThis as unknown as { __fakeBridge: { callsOf(n: string): Array<{ width: number; height: number }> } })
      .__fakeBridge.callsOf('plugin:window|set_size');
    return calls[calls.length - 1];
  });
}

describe.each(LANGUAGES)('capsule, %s', (language) => {
  describe.each(THEMES)('%s theme', (theme) => {
    // One browser context per language and theme; each case loads the page
    // afresh (a new fake bridge, a 60×60 window).
    let opened: Opened;
    beforeAll(async () => {
      opened = await open('about:blank', language, theme, { width: 60, height: 60 });
    });
    afterAll(async () => {
      await opened?.context.close();
    });

    it.each(CAPSULE_CASES.map((c) => [c.name, c] as const))('%s fits its window', async (_name, c) => {
      const { page, errors } = opened;
      errors.length = 0;
      await page.setViewportSize({ width: 60, height: 60 });
      await page.goto('about:blank');
      await page.goto(session.server.url + '#capsule');
      await page.waitForSelector('[data-testid="capsule-pill"]');
      await settle(page, 100);
      for (const [event, payload] of c.events) await emit(page, event, payload);
      if (c.hover) await page.hover('[data-testid="capsule-pill"]', { position: { x: 18, y: 18 } });
      if (c.menu) await page.click('[data-testid="capsule-pill"]', { button: 'right', position: { x: 18, y: 18 } });
      await settle(page);
      // The window takes the size the page asked for.
      await page.setViewportSize(await windowSize(page));
      if (c.menu) {
        await page.waitForSelector('[role="menu"]');
        // The pointer goes on to the menu: the pill shows its idle view,
        // mark slot included, under the open menu.
        await emit(page, 'window:pointer-out', null);
      }
      await settle(page, 100);
      const label = `capsule ${c.name} ${language} ${theme}`;
      await shot(page, label);
      expect(await page.getAttribute('[data-testid="capsule-pill"]', 'data-view'), label).toBe(c.view);
      expect(errors, label).toEqual([]);
      const selector = c.menu ? '[role="menu"]' : `[data-testid="capsule-pill"]`;
      expect(await page.evaluate(findClippedText, selector), label).toEqual([]);
      expect(await page.evaluate(findLayoutProblems), label).toEqual([]);
      // The program draws the level meter and the idle mark where the page
      // last placed them: over their empty slots, after the window took its
      // size, and nowhere while the menu shows.
      for (const [command, key, testId] of [
        ['plugin:window|set_level_meter', 'meter', 'volume-meter'],
        ['plugin:window|set_idle_mark', 'mark', 'idle-mark'],
      ] as const) {
        const drawn = await page.evaluate(
          ([command, key, testId]) => {
            const calls = (globalThis as unknown as { __fakeBridge: { callsOf(n: string): Array<Record<string, unknown>> } })
              .__fakeBridge.callsOf(command);
            const slot = document.querySelector(`[data-testid="${testId}"]`)?.getBoundingClientRect();
            return {
              placed: calls.at(-1)?.[key] ?? null,
              slot: slot ? { x: slot.x, y: slot.y, width: slot.width, height: slot.height } : null,
            };
          },
          [command, key, testId] as const,
        );
        const expected = drawn.slot && !c.menu ? { ...drawn.slot, opacity: 1, still: false } : null;
        expect(drawn.placed, `${label} ${key}`).toEqual(expected);
      }
    });
  });
});

describe('a long error in the capsule', () => {
  // A failed connection as the program reports it: the address and the
  // network library's own words.
  const message =
    'STT error: request to https://api.groq.com/openai/v1/audio/transcriptions failed: ' +
    "Couldn't resolve host name (Could not resolve host: api.groq.com; Temporary failure in name resolution)";

  it.each(LANGUAGES)('keeps to two lines, cut with an ellipsis (%s)', async (language) => {
    const { page, errors, context } = await open('#capsule', language, 'dark', { width: 60, height: 60 });
    try {
      await page.waitForSelector('[data-testid="capsule-pill"]');
      await emit(page, 'pipeline:error', message);
      await settle(page);
      await page.setViewportSize(await windowSize(page));
      await settle(page, 100);
      await shot(page, `capsule long error ${language}`);
      const seen = await page.evaluate(() => {
        const text = document.querySelector<HTMLElement>('[data-testid="error-text"]')!;
        const pill = document.querySelector<HTMLElement>('[data-testid="capsule-pill"]')!.getBoundingClientRect();
        return { lines: Math.round(text.clientHeight / 14), cut: text.scrollHeight > text.clientHeight, pill: pill.height };
      });
      // Two lines of 14 px and 8 px above and below, on the widest pill.
      expect(seen).toEqual({ lines: 2, cut: true, pill: 44 });
      expect(await windowSize(page)).toEqual({ width: 344, height: 68 });
      expect(errors).toEqual([]);
    } finally {
      await context.close();
    }
  });
});

// --- The onboarding ----------------------------------------------------------

const BUTTONS: Record<string, { next: string; test: string }> = {
  en: { next: 'Next', test: 'Test' },
  ru: { next: 'Далее', test: 'Проверить' },
};

const WIZARD_SIZES = [
  { name: 'default', width: 900, height: 700 },
  { name: 'smallest', width: 720, height: 480 },
];

describe.each(LANGUAGES)('onboarding, %s', (language) => {
  describe.each(THEMES)('%s theme', (theme) => {
    const sizes = theme === 'light' ? WIZARD_SIZES : WIZARD_SIZES.slice(0, 1);
    it.each(sizes.map((s) => [s.name, s] as const))('every step at the %s size', async (_name, size) => {
      // A first start: the settings file holds nothing, so the wizard starts
      // from the page's defaults (the theme follows the desktop's).
      const { page, errors, context } = await open('#/', language, theme, size, (answers) => {
        answers['plugin:store|get'] = { value: null };
      });
      const names = BUTTONS[language];
      const check = async (label: string) => {
        await settle(page, 300);
        const full = `onboarding ${label} ${language} ${theme} ${size.name}`;
        await shot(page, full);
        expect(errors, full).toEqual([]);
        expect(await page.evaluate(findLayoutProblems), full).toEqual([]);
        expect(await page.evaluate(findClippedText, { selector: '#root', scrolls: true }), full).toEqual([]);
        expect(await page.evaluate(findThemeProblems), full).toEqual([]);
      };
      // The step's drop-down with its list open.
      const checkOpenList = async (label: string) => {
        await page.locator('[data-step] [role="combobox"][aria-haspopup="listbox"]').first().click();
        await page.waitForSelector('body > [role="listbox"]');
        await check(`${label} list open`);
        await page.keyboard.press('Escape');
      };
      const next = () => page.getByRole('button', { name: names.next, exact: true }).click();
      try {
        await page.waitForSelector('[data-step="0"]');
        await check('step 0');
        await next();
        await page.waitForSelector('[data-step="1"]');
        await page.getByRole('textbox').or(page.locator('input[type="password"]')).first().fill('gsk_browser');
        await page.getByRole('button', { name: names.test, exact: true }).click();
        await page.waitForSelector('[role="status"]');
        await check('step 1');
        await checkOpenList('step 1');
        await next();
        await page.waitForSelector('[data-step="2"]');
        await page.getByRole('button', { name: names.test, exact: true }).click();
        await page.waitForSelector('[role="status"]');
        await settle(page, 600); // the model list arrives 500 ms after the key copy
        await check('step 2');
        await checkOpenList('step 2');
        await next();
        await page.waitForSelector('[data-step="3"]');
        await check('step 3 idle');
        await page.waitForSelector('[data-testid="demo"][data-phase="polishing"]', { timeout: 12_000 });
        await settle(page, 1800);
        await check('step 3 polishing');
        await next();
        await page.waitForSelector('[data-step="4"]');
        await check('step 4');
      } finally {
        await context.close();
      }
    });
  });
});
