// The built page (dist/) in Debian's chromium with the fake bridge: the
// home, settings, history, dictionary and snippets pages in English and
// Russian, light and dark, with data and empty, and in their passing states
// (the settings panes, the save bar, the recorder's messages, the clear
// dialog); then a dictionary word and a snippet added and removed, a history
// search, and a hotkey recorded with real key events.
// QUOR_SCREENSHOTS=<dir> also saves a picture of each.
import { join } from 'node:path';

import { type Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';

import { TABLES, type Language } from '../src/i18n/tables';
import { type Answer } from '../src/test/fakeBridge';
import { defaultAnswers, STORED_CONFIG } from '../src/test/fixtures';
import {
  findClippedPlaceholders,
  findLayoutProblems,
  findThemeProblems,
  measureTextContrast,
  type TextContrast,
} from './layout';
import { SHOTS, useBrowser } from './harness';

const VIEWPORT = { width: 900, height: 700 };
// The main window's smallest size.
const SMALLEST = { width: 720, height: 480 };

const session = useBrowser();

// Answers of a program whose history, dictionary and snippets are empty.
function emptyAnswers(): Record<string, Answer> {
  return {
    get_history: { value: [] },
    get_dictionary: { value: [] },
    get_snippets: { value: [] },
    get_stats: { value: { total_dictations: 0, total_words: 0, today: 0, streak: 0 } },
    get_time_stats: { value: { days: [], since: null } },
  };
}

// A history of `n` dictations over the last days, newest first, as
// get_history answers it; "today" is the browser's today.
function historyRows(n: number): unknown[] {
  const rows = [];
  const now = Date.now();
  for (let i = 0; i < n; i++) {
    const at = new Date(now - i * 37 * 60_000);
    const p2 = (v: number) => String(v).padStart(2, '0');
    const stamp = `${at.getFullYear()}-${p2(at.getMonth() + 1)}-${p2(at.getDate())}T${p2(at.getHours())}:${p2(at.getMinutes())}:00`;
    rows.push({
      id: n - i,
      created_at: stamp,
      zod_name: i % 3 === 0 ? 'firefox' : i % 3 === 1 ? 'code' : 'telegram-desktop',
      zod_dera: 'Chat',
      raw_text: `raw number ${i}`,
      polished_text:
        i % 4 === 0
          ? `Dictation number ${i}: a longer sentence that wraps over more than one line of the history page.`
          : `Диктовка номер ${i}.`,
      language: 'en',
      duration_ms: 2000,
    });
  }
  return rows;
}

// Statistics of a few weeks of dictations up to today.
function recentTimeStats(): unknown {
  const days = [];
  const now = new Date();
  const p2 = (v: number) => String(v).padStart(2, '0');
  for (let i = 40; i >= 0; i -= 1 + (i % 3)) {
    const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - i);
    const words = 150 + ((i * 37) % 400);
    days.push({
      date: `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`,
      saved_seconds: words * 1.1,
      words,
      dictations: 3 + (i % 7),
      typed_seconds: words * 1.5,
      spoke_seconds: words * 0.4,
      measured_seconds: words * 0.4,
      measured_words: words,
    });
  }
  return { days, since: days[0].date };
}

interface Opened {
  page: Page;
  errors: string[];
  close: () => Promise<void>;
}

async function open(
  hash: string,
  language: string,
  theme: string,
  overrides: Record<string, Answer> = {},
  configPatch: Record<string, unknown> = {},
  viewport = VIEWPORT,
): Promise<Opened> {
  const answers: Record<string, Answer> = {
    ...defaultAnswers(),
    get_history: { value: historyRows(12) },
    ...overrides,
  };
  answers.get_config = { value: { ...STORED_CONFIG, ui_language: language, theme, ...configPatch } };
  const { page, errors, context } = await session.open({ hash, language, theme, viewport: viewport }, answers);
  return { page, errors, close: () => context.close() };
}

// Waits for `selector`, then lets fonts, late answers and animations settle.
async function settle(page: Page, selector: string) {
  await page.waitForSelector(selector, { timeout: 10_000 });
  await page.evaluate(async () => {
    await document.fonts.ready;
    await new Promise((r) => setTimeout(r, 350));
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
}

async function expectClean(page: Page, errors: string[], label: string) {
  if (SHOTS) await page.screenshot({ path: join(SHOTS, `${label.replaceAll(' ', '-')}.png`) });
  expect(errors, label).toEqual([]);
  expect(await page.evaluate(findLayoutProblems), label).toEqual([]);
  expect(await page.evaluate(findThemeProblems), label).toEqual([]);
}

const go = (page: Page, hash: string) => page.evaluate((h) => (location.hash = h), hash);

// The one-line fields with a placeholder on each page, by the text key of
// their label.
const PLACEHOLDER_FIELDS: Record<string, string[]> = {
  dictionary: ['dictionary.word', 'dictionary.pronunciation'],
  snippets: ['snippets.triggerPlaceholder'],
};

// A text of the table of `language`, by its key.
function textOf(language: Language, key: string): string {
  const text = key.split('.').reduce<unknown>((at, part) => (at as Record<string, unknown> | undefined)?.[part], TABLES[language]);
  if (typeof text !== 'string') throw new Error(`no text ${key} in ${language}`);
  return text;
}

const COMBOS = (['en', 'ru'] as const).flatMap((language) =>
  (['light', 'dark'] as const).map((theme) => ({ language, theme })),
);

describe.each(COMBOS.map((c) => [`${c.language} ${c.theme}`, c] as const))('%s', (_, { language, theme }) => {
  it.each([
    ['with data', { get_time_stats: { value: recentTimeStats() } }, {}],
    ['empty', emptyAnswers(), {}],
    ['with an hourly rate', { get_time_stats: { value: recentTimeStats() } }, { hourly_rate: 2500, currency: '₽' }],
  ])('the home page renders %s in every period', async (name, overrides, configPatch) => {
    const { page, errors, close } = await open('#/', language, theme, overrides, configPatch);
    try {
      await settle(page, 'main [data-route="home"] [role="radiogroup"]');
      const periods = page.locator('main [data-route="home"] [role="radiogroup"] [role="radio"]');
      const count = await periods.count();
      expect(count).toBe(5);
      // The periods change texts, not colours: every one in light, one in dark.
      const checked = theme === 'light' ? count : 1;
      for (let i = 0; i < checked; i++) {
        await periods.nth(i).click();
        await settle(page, 'main [data-route="home"] section');
        await expectClean(page, errors, `home ${name} period ${i} ${language} ${theme}`);
      }
      await page.locator('main details summary').click();
      await settle(page, 'main details[open]');
      await expectClean(page, errors, `home ${name} method ${language} ${theme}`);
    } finally {
      await close();
    }
  });

  it.each([
    ['default', VIEWPORT],
    ['smallest', SMALLEST],
  ])('the settings panes, the save bar and the recorder render cleanly at the %s size', async (size, viewport) => {
    const patch = { auto_start: true, translate_enabled: true, selected_text_enabled: true };
    const { page, errors, close } = await open('#/settings', language, theme, {}, patch, viewport);
    try {
      await settle(page, 'main [data-route="settings"] nav button');
      await expectClean(page, errors, `settings general ${language} ${theme} ${size}`);
      const panes = page.locator('main [data-route="settings"] nav button');
      for (let i = 1; i < 3; i++) {
        await panes.nth(i).click();
        await settle(page, 'main [data-route="settings"] section');
        await expectClean(page, errors, `settings pane ${i} ${language} ${theme} ${size}`);
        // Each drop-down's open list.
        const dropDowns = page.locator('main [data-route="settings"] [role="combobox"][aria-haspopup="listbox"]');
        for (let d = 0; d < (await dropDowns.count()); d++) {
          await dropDowns.nth(d).click();
          await settle(page, 'body > [role="listbox"]');
          await expectClean(page, errors, `settings pane ${i} list ${d} ${language} ${theme} ${size}`);
          await page.keyboard.press('Escape');
        }
      }
      // The tests' results and the model count.
      await page.locator('main [data-route="settings"] button:has(svg.lucide-refresh-cw)').click();
      await page.locator('main [data-route="settings"] input[type="password"] + button').click();
      await settle(page, 'main [data-route="settings"] [role="status"]');
      // An edit: the save bar.
      await page.locator('main [role="switch"]').first().click();
      await settle(page, 'main [role="region"][aria-label="Save settings"]');
      await expectClean(page, errors, `settings llm tested and dirty ${language} ${theme} ${size}`);
      // The model list opened from a field just above the save bar: every
      // name on top, neither under the bar nor cut by the pane.
      const model = page.locator('main [data-route="settings"] input[role="combobox"]');
      await model.evaluate((el) => el.scrollIntoView({ block: 'end' }));
      await model.click();
      await page.waitForSelector('[role="listbox"] [role="option"]');
      // (Of each name, the part the list shows where it scrolls.)
      const hidden = await model.evaluate((field) => {
        const list = document.getElementById(field.getAttribute('aria-controls') ?? '');
        if (!list) return ['no list'];
        const box = list.getBoundingClientRect();
        if (box.top < 0 || box.bottom > innerHeight) return [`the list (${box.top}..${box.bottom}) is out of the window`];
        const options = [...list.querySelectorAll<HTMLElement>('[role="option"]')];
        return options.length === 0
          ? ['no options']
          : options.flatMap((option) => {
              const r = option.getBoundingClientRect();
              const top = Math.max(r.top, box.top);
              const bottom = Math.min(r.bottom, box.bottom);
              if (bottom - top < 1) return [];
              const hit = document.elementFromPoint(r.left + r.width / 2, (top + bottom) / 2);
              return hit && option.contains(hit) ? [] : [`${option.innerText} is under ${hit?.outerHTML.slice(0, 80)}`];
            });
      });
      expect(hidden, `settings model list ${language} ${theme} ${size}`).toEqual([]);
      await expectClean(page, errors, `settings model list ${language} ${theme} ${size}`);
      await page.keyboard.press('Escape');
      // The recorder's longest message.
      await panes.nth(0).click();
      await settle(page, 'main [data-route="settings"] [aria-pressed]');
      await page.locator('main [aria-pressed]').click();
      await page.keyboard.down('Alt');
      await page.keyboard.up('Alt');
      await settle(page, 'main [data-route="settings"] [role="alert"]');
      await expectClean(page, errors, `settings recorder message ${language} ${theme} ${size}`);
    } finally {
      await close();
    }
  });

  it.each([
    ['with data', {}],
    ['empty', emptyAnswers()],
  ])('history, dictionary and snippets render %s', async (name, overrides) => {
    const { page, errors, close } = await open('#/history', language, theme, overrides);
    try {
      await settle(page, 'main [data-route="history"] input[type="search"]');
      await expectClean(page, errors, `history ${name} ${language} ${theme}`);
      if (name === 'with data') {
        await page.locator('main footer button').click();
        await settle(page, '[role="alertdialog"]');
        await expectClean(page, errors, `history clear dialog ${language} ${theme}`);
        await page.keyboard.press('Escape');
      }
      for (const route of ['dictionary', 'snippets']) {
        await go(page, `#/${route}`);
        await settle(page, `main [data-route="${route}"] form`);
        await expectClean(page, errors, `${route} ${name} ${language} ${theme}`);
        // The fields' placeholders in full, at the default and the smallest size.
        for (const [size, viewport] of [
          ['smallest', SMALLEST],
          ['default', VIEWPORT],
        ] as const) {
          await page.setViewportSize(viewport);
          await settle(page, `main [data-route="${route}"] form`);
          const label = `${route} ${name} ${language} ${theme} ${size}`;
          const { measured, problems } = await page.evaluate(findClippedPlaceholders, 'main form');
          expect(measured, label).toEqual(PLACEHOLDER_FIELDS[route].map((key) => textOf(language, key)));
          expect(problems, label).toEqual([]);
          if (size === 'smallest') await expectClean(page, errors, label);
        }
      }
    } finally {
      await close();
    }
  });
});

describe('the clear-history dialog', () => {
  it.each(['light', 'dark'])('its confirm button reads at 4.5:1 at least in the %s theme', async (theme) => {
    const { page, errors, close } = await open('#/history', 'en', theme);
    try {
      await settle(page, 'main [data-route="history"] input[type="search"]');
      await page.locator('main footer button').click();
      await settle(page, '[role="alertdialog"]');
      const confirm = page.getByRole('alertdialog').getByRole('button', { name: 'Clear', exact: true });
      const measured = await confirm.evaluate(measureTextContrast);
      expect(measured).not.toHaveProperty('problem');
      expect((measured as TextContrast).ratio, JSON.stringify(measured)).toBeGreaterThanOrEqual(4.5);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});

describe('the sidebar', () => {
  // Runs inside the page: the highlight's box and the current entry's box,
  // once they agree (the highlight slides) or after two seconds.
  const highlightAndEntry = () =>
    new Promise<{ highlight: number[]; entry: number[]; hidden: string[] }>((resolve) => {
      const started = performance.now();
      const box = (el: Element | null) => {
        const r = el?.getBoundingClientRect();
        return r ? [r.top, r.height] : [];
      };
      const look = () => {
        const nav = document.querySelector('nav[aria-label="Main navigation"]');
        const highlight = box(nav?.querySelector(':scope > div[aria-hidden="true"]') ?? null);
        const entry = box(nav?.querySelector('[aria-current="page"]') ?? null);
        // The highlight spans the nav's width: the top and the height count.
        const same = highlight.length > 0 && highlight.every((v, i) => Math.abs(v - entry[i]) <= 1);
        // Entries the nav would have to scroll to (it fits the smallest window).
        const bottom = nav?.getBoundingClientRect().bottom ?? 0;
        const hidden = [...(nav?.querySelectorAll<HTMLElement>('a[data-route]') ?? [])]
          .filter((a) => a.getBoundingClientRect().bottom > bottom + 1)
          .map((a) => a.innerText);
        if (same || performance.now() - started > 2000) resolve({ highlight, entry, hidden });
        else requestAnimationFrame(look);
      };
      look();
    });

  it('the highlight sits on the current entry after language switches and window resizes; every entry is in sight', async () => {
    const { page, errors, close } = await open('#/about', 'en', 'light');
    try {
      await settle(page, 'main [data-route="about"] [role="radiogroup"]');
      const check = async (after: string) => {
        const { highlight, entry, hidden } = await page.evaluate(highlightAndEntry);
        const close = highlight.length === 2 && highlight.every((v, i) => Math.abs(v - entry[i]) <= 1);
        expect(close, `${after}: highlight ${highlight} (top, height), entry ${entry}`).toBe(true);
        expect(hidden, after).toEqual([]);
      };
      await check('opening');
      for (const [language, size] of [
        ['Русский', VIEWPORT],
        ['English', SMALLEST],
        ['Русский', SMALLEST],
        ['English', VIEWPORT],
      ] as const) {
        await page.getByRole('radio', { name: language }).click();
        await settle(page, 'main [data-route="about"] [role="radiogroup"]');
        await check(`switching to ${language}`);
        await page.setViewportSize(size);
        await settle(page, 'main [data-route="about"] [role="radiogroup"]');
        await check(`${language} at ${size.width}×${size.height}`);
      }
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});

describe('editing in the browser', () => {
  it('a dictionary word is added and removed', async () => {
    const { page, errors, close } = await open('#/dictionary', 'en', 'light', emptyAnswers());
    try {
      await page.evaluate(() => {
        type Bridge = { answerWith: (name: string, fn: (a: Record<string, unknown>) => unknown) => void };
        const bridge = (globalThis as unknown as { __fakeBridge: Bridge }).__fakeBridge;
        let words: Array<{ id: number; word: unknown; pronunciation: unknown }> = [];
        let next = 1;
        bridge.answerWith('add_dictionary_entry', (a) => {
          words.push({ id: next++, word: a.word, pronunciation: a.pronunciation });
          return null;
        });
        bridge.answerWith('remove_dictionary_entry', (a) => {
          words = words.filter((w) => w.id !== a.id);
          return null;
        });
        bridge.answerWith('get_dictionary', () => words);
      });
      await settle(page, 'main form');
      await page.getByLabel('Word', { exact: true }).fill('  Kubernetes ');
      await page.getByLabel('Pronunciation', { exact: true }).fill('koo-ber-net-eez');
      await page.getByRole('button', { name: 'Add' }).click();
      await page.getByRole('cell', { name: 'Kubernetes', exact: true }).waitFor();
      expect(await page.getByRole('cell', { name: 'koo-ber-net-eez' }).count()).toBe(1);
      expect(await page.getByLabel('Word', { exact: true }).inputValue()).toBe('');
      await page.getByRole('button', { name: 'Remove: Kubernetes' }).click();
      await page.getByText('No words yet.').waitFor();
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('a snippet is added with its line breaks and removed', async () => {
    const { page, errors, close } = await open('#/snippets', 'en', 'light', emptyAnswers());
    try {
      await page.evaluate(() => {
        type Bridge = { answerWith: (name: string, fn: (a: Record<string, unknown>) => unknown) => void };
        const bridge = (globalThis as unknown as { __fakeBridge: Bridge }).__fakeBridge;
        let snippets: Array<{ trigger: string; body: unknown }> = [];
        bridge.answerWith('add_snippet', (a) => {
          snippets.push({ trigger: String(a.trigger).toLowerCase(), body: a.body });
          return null;
        });
        bridge.answerWith('remove_snippet', (a) => {
          snippets = snippets.filter((s) => s.trigger !== String(a.trigger).toLowerCase());
          return null;
        });
        bridge.answerWith('get_snippets', () => snippets);
      });
      await settle(page, 'main form');
      await page.getByLabel('Trigger phrase').fill('Signature ');
      await page.getByLabel('Text to insert').fill('\nBest regards,\nAnna\n');
      await page.getByRole('button', { name: 'Add' }).click();
      await page.getByText('Say: добавь signature').waitFor();
      const body = page.locator('main li p').nth(1);
      expect(await body.evaluate((el) => (el as HTMLElement).innerText)).toBe('Best regards,\nAnna');
      await page.getByRole('button', { name: 'Remove: signature' }).click();
      await page.getByText('No snippets yet.').waitFor();
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('the history search narrows the list as the user types', async () => {
    const { page, errors, close } = await open('#/history', 'en', 'light', { get_history: { value: historyRows(200) } });
    try {
      await settle(page, 'main [data-route="history"] li');
      expect(await page.locator('main li').count()).toBe(200);
      await page.getByRole('searchbox').pressSequentially('number 1');
      // Every raw text reads "raw number <i>": rows 1, 10-19 and 100-199.
      await page.waitForFunction(() => document.querySelectorAll('main li').length === 111);
      await page.getByRole('searchbox').fill('Диктовка номер 7.');
      await page.waitForFunction(() => document.querySelectorAll('main li').length === 1);
      await page.getByRole('searchbox').fill('NUMBER');
      await page.getByText('Nothing found.').waitFor();
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it('the hotkey recorder takes real key events and stores the combination', async () => {
    const { page, errors, close } = await open('#/settings', 'ru', 'light');
    try {
      await settle(page, 'main [aria-pressed]');
      await page.locator('main [aria-pressed]').click();
      await page.keyboard.down('Control');
      await page.keyboard.down('Shift');
      await page.keyboard.press('KeyK');
      await page.keyboard.up('Shift');
      await page.keyboard.up('Control');
      await page.waitForFunction(() => document.querySelector('main [aria-pressed]')?.textContent === 'Ctrl+Shift+K');
      await page.waitForFunction(
        () => document.querySelector('main [aria-pressed="false"]')?.textContent === 'Ctrl+Shift+K',
        undefined,
        { timeout: 5000 },
      );
      const calls = await page.evaluate(() => {
        type Bridge = { calls: Array<{ name: string; args: unknown }> };
        return (globalThis as unknown as { __fakeBridge: Bridge }).__fakeBridge.calls
          .filter((c) => c.name.endsWith('_hotkey'))
          .map((c) => [c.name, c.args]);
      });
      expect(calls).toEqual([
        ['pause_hotkey', {}],
        ['update_hotkey', { hotkey: 'Ctrl+Shift+K' }],
      ]);
      expect(await page.locator('main [role="region"][aria-label="Save settings"]').count()).toBe(0);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
