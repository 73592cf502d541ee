// Speed of the capsule in Debian's chromium, on the built page (QUOR_DIST,
// default dist/) with a stand-in for the program that answers at once:
//  - from a "pipeline:state" event's arrival to the pill showing the new view
//    (a MutationObserver on the pill's data-view), per event;
//  - the renderer's main-thread work per second while the recording view's
//    level meter runs, against the idle view (Chrome's TaskDuration metric).
// Prints figures; asserts nothing. Run: npm run build && node browser-check/capsule-speed.mjs
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';

import { chromium } from 'playwright-core';

const DIST = resolve(process.env.QUOR_DIST ?? new URL('../dist', import.meta.url).pathname);
const CHROMIUM = process.env.QUOR_CHROMIUM ?? '/usr/bin/chromium';
const EVENTS = Number(process.env.QUOR_SPEED_RUNS ?? 200);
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

function bridge() {
  const monitor = { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 };
  const table = {
    get_config: { ui_language: 'en', theme: 'dark', capsule_opacity: 1, max_recording_seconds: 900, hotkey: 'Ctrl+Space' },
    'plugin:window|current_monitor': monitor,
    'plugin:window|outer_position': { x: 930, y: 940 },
  };
  globalThis.webkit = {
    messageHandlers: { ipc: { postMessage: async ({ name }) => ({ ok: true, value: name in table ? table[name] : null }) } },
  };
}

const server = await serve(DIST);
const url = `http://127.0.0.1:${server.address().port}/#capsule`;
const browser = await chromium.launch({
  executablePath: CHROMIUM,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 244, height: 60 } });
  await page.addInitScript(bridge);
  await page.goto(url);
  await page.waitForSelector('[data-testid="capsule-pill"]');
  await page.waitForTimeout(500);

  const latencies = await page.evaluate(async (n) => {
    const pill = document.querySelector('[data-testid="capsule-pill"]');
    const states = ['preparing', 'recording', 'transcribing', 'polishing'];
    const out = [];
    for (let i = 0; i < n; i++) {
      const state = states[i % states.length];
      const shown = new Promise((ok) => {
        const observer = new MutationObserver(() => {
          if (pill.dataset.view === state) {
            observer.disconnect();
            ok(performance.now());
          }
        });
        observer.observe(pill, { attributes: true, attributeFilter: ['data-view'] });
      });
      const t0 = performance.now();
      window.__quorEvent('pipeline:state', JSON.stringify(state));
      out.push((await shown) - t0);
      await new Promise((r) => requestAnimationFrame(() => r()));
    }
    return out;
  }, EVENTS);
  latencies.sort((a, b) => a - b);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))].toFixed(2);
  console.log(`state event → view shown, ${latencies.length} events: median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${at(1)} ms`);

  const client = await page.context().newCDPSession(page);
  await client.send('Performance.enable');
  const busy = async (seconds) => {
    const read = async () =>
      (await client.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
    const before = await read();
    await page.waitForTimeout(seconds * 1000);
    return ((await read()) - before) / seconds;
  };
  await page.evaluate(() => window.__quorEvent('pipeline:state', JSON.stringify('idle')));
  await page.waitForTimeout(500);
  const idle = await busy(5);
  await page.evaluate(() => {
    window.__quorEvent('pipeline:state', JSON.stringify('recording'));
    window.__quorEvent('audio:volume', JSON.stringify(0.5));
  });
  await page.waitForTimeout(500);
  const recording = await busy(5);
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.waitForTimeout(500);
  const still = await busy(5);
  console.log(
    `renderer main thread: idle view ${(idle * 100).toFixed(2)} % of a core, recording view with the meter ${(recording * 100).toFixed(2)} %, recording view with reduced motion ${(still * 100).toFixed(2)} %`,
  );
} finally {
  await browser.close();
  server.close();
}
