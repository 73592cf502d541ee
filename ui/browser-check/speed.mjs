// Speed of the home and history pages in Debian's chromium, on the built
// page (QUOR_DIST, default dist/) with a stand-in for the program that
// answers at once:
//  - the home page's first draw with the statistics of a 5000-row history
//    (the commands' own time is bench_commands' BM_Command/get_stats and
//    get_time_stats), on the first visit (its code loads) and on a later one;
//  - the history search over 200 rows: from a key press to the frame after
//    the list changed, per keystroke.
// Prints figures; asserts nothing. Run: npm run build && node browser-check/speed.mjs
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';

import { chromium } from 'playwright-core';

const DIST = resolve(process.env.QUOR_DIST ?? new URL('../dist', import.meta.url).pathname);
const CHROMIUM = process.env.QUOR_CHROMIUM ?? '/usr/bin/chromium';
const RUNS = Number(process.env.QUOR_SPEED_RUNS ?? 15);
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

function serve(dir) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname)).replace(/^\/+/, '');
    const file = join(dir, path === '' ? 'index.html' : path);
    try {
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
      res.end(await readFile(file));
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

const p2 = (v) => String(v).padStart(2, '0');
const label = (d) => `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`;

// What get_stats and get_time_stats answer for 5000 dictations over the last
// 365 days, and what get_history answers (the newest 200).
function answers() {
  const rows = [];
  const now = new Date();
  for (let i = 0; i < 5000; i++) {
    const at = new Date(now.getFullYear(), now.getMonth(), now.getDate() - Math.floor(i / 14), 9 + (i % 10), i % 60);
    const words = 5 + (i % 40);
    rows.push({
      id: 5000 - i,
      created_at: `${label(at)}T${p2(at.getHours())}:${p2(at.getMinutes())}:00`,
      zod_name: ['firefox', 'code', 'telegram-desktop', 'thunderbird'][i % 4],
      zod_dera: 'Chat',
      raw_text: `raw text of dictation ${i} with ${words} words`,
      polished_text: `Dictation ${i}: ${'word '.repeat(words).trim()}.`,
      language: 'en',
      duration_ms: words * 300,
    });
  }
  const days = new Map();
  for (const r of rows) {
    const date = r.created_at.slice(0, 10);
    const words = r.polished_text.split(/\s+/).length;
    const typed = (words / 40) * 60;
    const spoke = r.duration_ms / 1000;
    const d = days.get(date) ?? {
      date,
      saved_seconds: 0,
      words: 0,
      dictations: 0,
      typed_seconds: 0,
      spoke_seconds: 0,
      measured_seconds: 0,
      measured_words: 0,
    };
    d.saved_seconds += Math.max(typed - spoke, 0);
    d.words += words;
    d.dictations += 1;
    d.typed_seconds += typed;
    d.spoke_seconds += spoke;
    d.measured_seconds += spoke;
    d.measured_words += words;
    days.set(date, d);
  }
  const sorted = [...days.values()].sort((a, b) => (a.date < b.date ? -1 : 1));
  const totalWords = sorted.reduce((s, d) => s + d.words, 0);
  return {
    get_config: {
      stt_provider: 'groq-whisper', stt_api_key: 'k', stt_language: 'multi', llm_provider: 'groq', llm_api_key: 'k',
      llm_model: 'openai/gpt-oss-120b', llm_base_url: 'https://api.groq.com/openai/v1', polish_enabled: true,
      translate_enabled: false, target_lang: 'en', hotkey: 'Ctrl+Space', hotkey_mode: 'hold', output_mode: 'keyboard',
      selected_text_enabled: false, theme: 'light', auto_start: false, close_to_tray: true, start_minimized: false,
      max_recording_seconds: 900, ui_language: 'en', capsule_auto_hide: false, capsule_opacity: 0.7, hourly_rate: 2000,
      currency: '₽', is_supporter: false, output_mode_migrated: true,
    },
    get_history: rows.slice(0, 200),
    get_dictionary: [],
    get_snippets: [],
    get_stats: { total_dictations: 5000, total_words: totalWords, today: 14, streak: 365 },
    get_time_stats: { days: sorted, since: sorted[0].date },
    get_hotkey_conflict: null,
    get_promo: [],
    'plugin:store|get': true,
    'plugin:app|version': '0.7.11',
  };
}

// Stand-in for the program's side of the bridge: answers from the table,
// null for anything else. Runs in the page.
function bridge(table) {
  globalThis.webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async ({ name }) => ({ ok: true, value: name in table ? table[name] : null }),
      },
    },
  };
}

function stats(values) {
  const s = [...values].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${s.at(-1).toFixed(1)} ms (n=${s.length})`;
}

const server = await serve(DIST);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
const table = answers();

// Home: from the hash change to the moment the saved time of the 5000-row
// statistics is in the page with its layout done, and to the frame after.
const first = { ready: [], frame: [], busy: [] };
const later = { ready: [], frame: [], busy: [] };
for (let run = 0; run < RUNS; run++) {
  const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
  await context.addInitScript(bridge, table);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  // The main thread's busy time (script, style, layout, paint) in ms.
  const busy = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return 1000 * (metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0);
  };
  await page.goto(`${url}#/about`);
  await page.waitForSelector('main [data-route="about"] > *');
  for (const into of [first, later]) {
    const busyBefore = await busy();
    const { ready, frame } = await page.evaluate(
      () =>
        new Promise((done) => {
          const t0 = performance.now();
          const check = () => {
            const hero = document.querySelector('main [data-route="home"] section p');
            if (!hero || !hero.textContent || hero.textContent === '0 min') return false;
            void document.body.offsetHeight; // style and layout of the new content
            const ready = performance.now() - t0;
            requestAnimationFrame(() => setTimeout(() => done({ ready, frame: performance.now() - t0 }), 0));
            return true;
          };
          const observer = new MutationObserver(() => check() && observer.disconnect());
          observer.observe(document.body, { subtree: true, childList: true, characterData: true });
          location.hash = '#/';
        }),
    );
    into.ready.push(ready);
    into.frame.push(frame);
    into.busy.push((await busy()) - busyBefore);
    await page.evaluate(() => (location.hash = '#/about'));
    await page.waitForSelector('main [data-route="about"] > *');
  }
  await context.close();
}
for (const [name, m] of [['first visit (its code loads)', first], ['later visit', later]]) {
  console.log(`home, ${name}, 5000-row statistics:`);
  console.log(`  drawn: ${stats(m.ready)}`);
  console.log(`  next frame: ${stats(m.frame)}`);
  console.log(`  main thread busy: ${stats(m.busy)}`);
}

// History search: 200 rows, eleven characters typed one by one: from the
// key press to the list updated with its layout done, and to the frame after.
const work = [];
const frames = [];
for (let run = 0; run < Math.max(3, Math.floor(RUNS / 3)); run++) {
  const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
  await context.addInitScript(bridge, table);
  const page = await context.newPage();
  await page.goto(`${url}#/history`);
  await page.waitForSelector('main [data-route="history"] li');
  await page.evaluate(() => {
    globalThis.__keystrokes = [];
    let t0 = 0;
    const box = document.querySelector('input[type="search"]');
    box.addEventListener('keydown', () => (t0 = performance.now()), true);
    // React renders a typed character before the input event returns; the
    // microtask after it forces style and layout.
    box.addEventListener('input', () =>
      queueMicrotask(() => {
        void document.body.offsetHeight;
        const done = performance.now() - t0;
        requestAnimationFrame(() =>
          setTimeout(() => globalThis.__keystrokes.push([done, performance.now() - t0]), 0),
        );
      }),
    );
  });
  await page.locator('input[type="search"]').pressSequentially('Dictation 1', { delay: 80 });
  await page.waitForTimeout(200);
  for (const [w, f] of await page.evaluate(() => globalThis.__keystrokes)) {
    work.push(w);
    frames.push(f);
  }
  await context.close();
}
console.log(`history search over 200 rows, per key press: list updated ${stats(work)}; next frame ${stats(frames)}`);

await browser.close();
server.close();
