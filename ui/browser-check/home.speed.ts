// Speed of the home and history pages in Debian's chromium, on the built
// page with the fake bridge answering at once:
//  - the home page's first draw with the statistics of a 5000-row history
//    (the commands' own time is bench_commands' BM_Command/get_stats and
//    get_time_stats), on the first visit and on a later one (the pages' code
//    loads ahead once the first screen is drawn, so both find it loaded);
//  - the history search over 200 rows: from a key press to the frame after
//    the list changed, per keystroke.
// Prints figures; asserts nothing. Run: npm run speed:browser
import { it } from 'vitest';

import { ZERO_TOTALS } from '../src/pages/home/stats';
import type { DayStats, HistoryEntry } from '../src/store/types';
import type { Answer } from '../src/test/fakeBridge';
import { defaultAnswers, STORED_CONFIG } from '../src/test/fixtures';
import { useBrowser } from './harness';

const RUNS = Number(process.env.QUOR_SPEED_RUNS ?? 15);
const VIEW = { language: 'en', theme: 'light', viewport: { width: 900, height: 700 } };

const session = useBrowser();

const p2 = (v: number) => String(v).padStart(2, '0');
const label = (d: Date) => `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`;

// What get_stats and get_time_stats answer for 5000 dictations over the last
// 365 days, and what get_history answers (the newest 200).
function answers(): Record<string, Answer> {
  const rows: HistoryEntry[] = [];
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
  const days = new Map<string, DayStats>();
  for (const r of rows) {
    const date = r.created_at.slice(0, 10);
    const words = r.polished_text.split(/\s+/).length;
    const typed = (words / 40) * 60;
    const spoke = (r.duration_ms ?? 0) / 1000;
    const d = days.get(date) ?? { date, ...ZERO_TOTALS };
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
  const table: Record<string, Answer> = defaultAnswers();
  table.get_config = { value: { ...STORED_CONFIG, ui_language: 'en', theme: 'light' } };
  table.get_history = { value: rows.slice(0, 200) };
  table.get_stats = { value: { total_dictations: 5000, total_words: totalWords, today: 14, streak: 365 } };
  table.get_time_stats = { value: { days: sorted, since: sorted[0].date } };
  return table;
}

function stats(values: number[]): string {
  const s = [...values].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms (n=${s.length})`;
}


it('home page: first draw with a 5000-row history', async () => {
  const table = answers();
  // Home: from the hash change to the moment the saved time of the 5000-row
  // statistics is in the page with its layout done, and to the frame after.
  type Figures = { ready: number[]; frame: number[]; busy: number[] };
  const first: Figures = { ready: [], frame: [], busy: [] };
  const later: Figures = { ready: [], frame: [], busy: [] };
  for (let run = 0; run < RUNS; run++) {
    const { page, context } = await session.open({ hash: '#/about', ...VIEW }, table);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    // The main thread's busy time (script, style, layout, paint) in ms.
    const busy = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      return 1000 * (metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0);
    };
    await page.waitForSelector('main [data-route="about"] > *');
    for (const into of [first, later]) {
      const busyBefore = await busy();
      const { ready, frame } = await page.evaluate(
        () =>
          new Promise<{ ready: number; frame: number }>((done) => {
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
  for (const [name, m] of [
    ['first visit', first],
    ['later visit', later],
  ] as const) {
    console.log(`home, ${name}, 5000-row statistics:`);
    console.log(`  drawn: ${stats(m.ready)}`);
    console.log(`  next frame: ${stats(m.frame)}`);
    console.log(`  main thread busy: ${stats(m.busy)}`);
  }
});

it('history page: search as you type', async () => {
  const table = answers();
  // History search: 200 rows, eleven characters typed one by one: from the
  // key press to the list updated with its layout done, and to the frame after.
  const work: number[] = [];
  const frames: number[] = [];
  for (let run = 0; run < Math.max(3, Math.floor(RUNS / 3)); run++) {
    const { page, context } = await session.open({ hash: '#/history', ...VIEW }, table);
    await page.waitForSelector('main [data-route="history"] li');
    await page.evaluate(() => {
      const w = window as unknown as { __keystrokes: Array<[number, number]> };
      w.__keystrokes = [];
      let t0 = 0;
      const box = document.querySelector<HTMLInputElement>('input[type="search"]')!;
      box.addEventListener('keydown', () => (t0 = performance.now()), true);
      // React renders a typed character before the input event returns; the
      // microtask after it forces style and layout.
      box.addEventListener('input', () =>
        queueMicrotask(() => {
          void document.body.offsetHeight;
          const done = performance.now() - t0;
          requestAnimationFrame(() => setTimeout(() => w.__keystrokes.push([done, performance.now() - t0]), 0));
        }),
      );
    });
    await page.locator('input[type="search"]').pressSequentially('Dictation 1', { delay: 80 });
    await page.waitForTimeout(200);
    for (const [w, f] of await page.evaluate(
      () => (window as unknown as { __keystrokes: Array<[number, number]> }).__keystrokes,
    )) {
      work.push(w);
      frames.push(f);
    }
    await context.close();
  }
  console.log(`history search over 200 rows, per key press: list updated ${stats(work)}; next frame ${stats(frames)}`);
});
