// Speed of the capsule in Debian's chromium, on the built page with the fake
// bridge answering at once: from a "pipeline:state" event's arrival to the
// pill showing the new view (a MutationObserver on the pill's data-view), per
// event. (The level meter is drawn by the program, not the page: its cost is
// measured on the real program, tests/desktop/dictation/meter_cost_test.cpp.)
// Prints figures; asserts nothing. Run: npm run speed:browser
import { it } from 'vitest';

import { defaultAnswers, STORED_CONFIG } from '../src/test/fixtures';
import { useBrowser } from './harness';

const EVENTS = Number(process.env.QUOR_SPEED_RUNS ?? 200);

const session = useBrowser();

it('capsule: state events to the view', async () => {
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
  await context.close();
});
