import { describe, expect, it } from 'vitest';

import { DEMO_CYCLE_MS, demoSamples, demoStateAt, stageLook, typingIntervalMs } from './demo';

const en = demoSamples('en');

describe('the demonstration', () => {
  it('cycles every 11.4 s', () => {
    expect(DEMO_CYCLE_MS).toBe(11_400);
  });

  it.each([
    [0, 'idle'],
    [1999, 'idle'],
    [2000, 'recording'],
    [4999, 'recording'],
    [5000, 'transcribing'],
    [7199, 'transcribing'],
    [7200, 'polishing'],
    [9399, 'polishing'],
    [9400, 'complete'],
    [11_399, 'complete'],
    [11_400, 'idle'],
    [11_400 + 2000, 'recording'],
  ])('at %s ms shows %s', (t, phase) => {
    expect(demoStateAt(t, en).phase).toBe(phase);
  });

  it.each([
    [2000, 0, 1000],
    [2999, 0, 1],
    [3000, 1, 1000],
    [4500, 2, 500],
  ])('the recording timer at %s ms reads %s s and changes in %s ms', (t, seconds, next) => {
    expect(demoStateAt(t, en)).toMatchObject({ phase: 'recording', seconds, nextChangeInMs: next });
  });

  it('types one character every 2200 / (length + 4) ms', () => {
    // "hello um can you help me with this": 34 characters, one every 2200/38 ms
    const step = typingIntervalMs(en.raw);
    expect(step).toBeCloseTo(2200 / 38);
    expect(demoStateAt(5000, en).typed).toBe(0);
    expect(demoStateAt(5000 + step * 10 + 1, en).typed).toBe(10);
    expect(demoStateAt(7199, en).typed).toBe(34);
    // polishing types the polished sample from its start
    expect(demoStateAt(7200, en).typed).toBe(0);
    expect(demoStateAt(7200 + typingIntervalMs(en.polished) * 5 + 1, en).typed).toBe(5);
  });

  it('returning to idle resets the counters', () => {
    expect(demoStateAt(11_400, en)).toMatchObject({ phase: 'idle', seconds: 0, typed: 0, nextChangeInMs: 2000 });
  });

  it.each([
    ['ru', 'эээ привет можешь помочь мне с этим', 'Привет! Можешь помочь мне с этим?'],
    ['en', 'hello um can you help me with this', 'Hello, can you help me with this?'],
    ['de', 'hello um can you help me with this', 'Hello, can you help me with this?'],
  ])('samples in %s', (language, raw, polished) => {
    expect(demoSamples(language)).toEqual({ raw, polished });
  });

  it.each([
    ['recording', 'recording', 'current'],
    ['recording', 'polishing', 'passed'],
    ['complete', 'polishing', 'ahead'],
    ['recording', 'idle', 'ahead'],
  ] as const)('stage %s while %s is %s', (stage, phase, look) => {
    expect(stageLook(stage, phase)).toBe(look);
  });
});
