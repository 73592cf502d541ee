// Speed of the capsule in Debian's chromium, on the built page with the fake
// bridge answering at once:
//  - from a "pipeline:state" event's arrival to the pill showing the new view
//    (a MutationObserver on the pill's data-view), per event;
//  - the renderer's main-thread work per second while the recording view's
//    level meter runs, against the idle view and against the recording view
//    with reduced motion (Chrome's TaskDuration metric).
// Prints figures; asserts nothing. Run: npm run speed:browser
import { it } from 'vitest';

import { defaultAnswers, STORED_CONFIG } from '../src/test/fixtures';
import { useBrowser } from './harness';

const EVENTS = Number(process.env.QUOR_SPEED_RUNS ?? 200);

const session = useBrowser();

it('capsule: state events to the view, and the level meter\'s cost', async () => {
  const answers = defaultAnswers();
  answers.get_config = { value: { ...STORED_CONFIG, ui_language: 'en', theme: 'dark', capsule_opacity: 1 } };
  const { page, context } = await session.open(
    { hash: '#capsule', language: 'en', theme: 'dark', viewport: { width: 244, height: 60 } },
    answers,
  );
  await page.waitForSelector('[data-testid="capsule-pill"]');
  await page.waitForTimeout(500);

  const latencies = await page.evaluate(async (n) => {
    const pill = document.querySelector<HTMLElement>('[data-testid="capsule-pill"]')!;
    const emit = (event: string, payload: unknown) =>
      (window as unknown as { __quorEvent: (e: string, p: string) => void }).__quorEvent(event, JSON.stringify(payload));
    const states = ['preparing', 'recording', 'transcribing', 'polishing'];
    const out: number[] = [];
    for (let i = 0; i < n; i++) {
      const state = states[i % states.length];
      const shown = new Promise<number>((ok) => {
        const observer = new MutationObserver(() => {
          if (pill.dataset.view === state) {
            observer.disconnect();
            ok(performance.now());
          }
        });
        observer.observe(pill, { attributes: true, attributeFilter: ['data-view'] });
      });
      const t0 = performance.now();
      emit('pipeline:state', state);
      out.push((await shown) - t0);
      await new Promise((r) => requestAnimationFrame(() => r(null)));
    }
    return out;
  }, EVENTS);
  latencies.sort((a, b) => a - b);
  const at = (q: number) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))].toFixed(2);
  console.log(
    `state event → view shown, ${latencies.length} events: median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${at(1)} ms`,
  );

  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const taskSeconds = async () =>
    (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration')?.value ?? 0;
  // Main-thread share over `seconds`, with a level arriving 20 times a second
  // as the program sends it (a wandering level, so the bars move).
  const busy = async (seconds: number) => {
    await page.evaluate(() => {
      const w = window as unknown as { __levels?: number; __quorEvent: (e: string, p: string) => void };
      let n = 0;
      w.__levels = window.setInterval(() => {
        n++;
        w.__quorEvent('audio:volume', JSON.stringify(0.3 + 0.25 * Math.sin(n / 3)));
      }, 50);
    });
    const before = await taskSeconds();
    await page.waitForTimeout(seconds * 1000);
    const share = ((await taskSeconds()) - before) / seconds;
    await page.evaluate(() => clearInterval((window as unknown as { __levels: number }).__levels));
    return share;
  };
  const emit = (event: string, payload: unknown) =>
    page.evaluate(([e, p]) => (window as unknown as { __quorEvent: (e: string, p: string) => void }).__quorEvent(e, p), [
      event,
      JSON.stringify(payload),
    ] as const);
  await emit('pipeline:state', 'idle');
  await page.waitForTimeout(500);
  const idle = await busy(5);
  await emit('pipeline:state', 'recording');
  await page.waitForTimeout(500);
  const recording = await busy(5);
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await page.waitForTimeout(500);
  const still = await busy(5);
  const pct = (v: number) => `${(v * 100).toFixed(2)} %`;
  console.log(
    `renderer main thread with levels arriving: idle view ${pct(idle)} of a core, recording view with the meter ${pct(recording)}, recording view with reduced motion ${pct(still)}`,
  );
  await context.close();
});
