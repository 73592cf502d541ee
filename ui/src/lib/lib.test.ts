import { afterEach, describe, expect, it, vi } from 'vitest';
import { i18n } from '../i18n';

import { bannerVisible, INITIAL_BANNER, observeConflict, type BannerState } from './banner';
import { hashForRoute, ROUTE_IDS, routeFromHash } from './routes';
import { siteLinks } from './site';
import { applyTheme } from './theme';
import { formatSavedTime, totalSavedSeconds } from './time';
import { attachToastHost, dismissToast, toast, useToastStore } from './toast';

describe('routes', () => {
  it.each([
    ['', 'home'],
    ['#/', 'home'],
    ['#/settings', 'settings'],
    ['#/report', 'report'],
    ['#/nope', 'home'],
    ['#/Settings', 'home'],
    ['#/settings/', 'home'],
    ['#settings', 'home'],
    ['#capsule', 'home'],
  ])('hash %j shows %s', (hash, route) => {
    expect(routeFromHash(hash)).toBe(route);
  });

  it('writes every known route back as its own hash', () => {
    expect(hashForRoute('home')).toBe('#/');
    for (const id of ROUTE_IDS) expect(routeFromHash(hashForRoute(id))).toBe(id);
    expect(ROUTE_IDS).toEqual(['settings', 'history', 'privacy', 'method', 'dictionary', 'snippets', 'about', 'report']);
  });
});

describe('saved time', () => {
  it.each([
    [0, 'en', '0 min'],
    [29, 'en', '0 min'],
    [59, 'en', '1 min'],
    [3569, 'en', '59 min'],
    [3570, 'en', '1 h 00 min'],
    [5400, 'en', '1 h 30 min'],
    [36000 + 540, 'ru', '10 ч 09 мин'],
    [Number.NaN, 'en', '0 min'],
  ])('%s seconds read as %j in %s', async (seconds, language, text) => {
    await i18n.changeLanguage(language);
    expect(formatSavedTime(seconds, i18n.t)).toBe(text);
  });

  it('adds up the saved seconds of every day', () => {
    const day = (saved_seconds: number) => ({
      date: '2026-01-01',
      saved_seconds,
      words: 0,
      dictations: 0,
      typed_seconds: 0,
      spoke_seconds: 0,
      measured_seconds: 0,
      measured_words: 0,
    });
    expect(totalSavedSeconds({ days: [day(60), day(90.5), day(0)], since: '2026-01-01' })).toBe(150.5);
    expect(totalSavedSeconds({ days: [], since: null })).toBe(0);
  });
});

describe('conflict banner', () => {
  // Steps: [conflict arriving, dismiss afterwards?, visible before the dismissal]
  const run = (steps: [string | null, boolean][]) => {
    let state: BannerState = INITIAL_BANNER;
    return steps.map(([conflict, dismiss]) => {
      state = observeConflict(state, conflict);
      const visible = bannerVisible(state, conflict);
      if (dismiss) state = { ...state, dismissed: true };
      return visible;
    });
  };

  it.each([
    ['no conflict never shows', [[null, false], [null, false]], [false, false]],
    ['a conflict shows until dismissed', [['Ctrl+Space', false], ['Ctrl+Space', true], ['Ctrl+Space', false]], [true, true, false]],
    ['the same text again stays dismissed', [['Ctrl+Space', true], [null, false], ['Ctrl+Space', false]], [true, false, false]],
    ['a different text brings it back', [['Ctrl+Space', true], ['Alt+Q', false]], [true, true]],
    ['back to an earlier text after another one shows again', [['A', true], ['B', true], ['A', false]], [true, true, true]],
  ] as const)('%s', (_name, steps, expected) => {
    expect(run(steps as unknown as [string | null, boolean][])).toEqual(expected);
  });
});

describe('theme', () => {
  const fakeMedia = (matches: boolean) => {
    const listeners = new Set<(e: { matches: boolean }) => void>();
    const query = {
      matches,
      addEventListener: (_: string, l: (e: { matches: boolean }) => void) => listeners.add(l),
      removeEventListener: (_: string, l: (e: { matches: boolean }) => void) => listeners.delete(l),
    };
    vi.spyOn(window, 'matchMedia').mockReturnValue(query as unknown as MediaQueryList);
    return { fire: (dark: boolean) => listeners.forEach((l) => l({ matches: dark })), listeners };
  };

  it.each([
    ['dark', false, true],
    ['light', true, false],
    ['system', true, true],
    ['system', false, false],
    ['', true, true],
  ])('%j with a dark desktop %s is dark: %s', (theme, desktopDark, dark) => {
    fakeMedia(desktopDark);
    const root = document.createElement('html');
    applyTheme(theme, root);
    expect(root.classList.contains('dark')).toBe(dark);
  });

  it('follows the desktop while the theme is system, and stops when it is left', () => {
    const media = fakeMedia(false);
    const root = document.createElement('html');
    const stop = applyTheme('system', root);
    media.fire(true);
    expect(root.classList.contains('dark')).toBe(true);
    stop();
    expect(media.listeners.size).toBe(0);
    applyTheme('light', root);
    media.fire(true);
    expect(root.classList.contains('dark')).toBe(false);
  });
});

describe('toasts', () => {
  afterEach(() => vi.useRealTimers());

  it('each goes 3000 ms after it was raised', () => {
    vi.useFakeTimers();
    const detach = attachToastHost();
    toast.success('saved');
    vi.advanceTimersByTime(1000);
    toast.error('failed');
    const texts = () => useToastStore.getState().toasts.map((t) => `${t.kind}:${t.text}`);
    expect(texts()).toEqual(['success:saved', 'error:failed']);
    vi.advanceTimersByTime(1999);
    expect(texts()).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual(['error:failed']);
    vi.advanceTimersByTime(1000);
    expect(texts()).toEqual([]);
    detach();
  });

  it('are dropped without a host, and cleared with the last host', () => {
    vi.useFakeTimers();
    toast.info('nobody');
    expect(useToastStore.getState().toasts).toEqual([]);
    const detach = attachToastHost();
    toast.info('seen');
    detach();
    expect(useToastStore.getState().toasts).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
    dismissToast(12345); // unknown ids are harmless
  });
});

describe('site links', () => {
  it.each([
    ['', 'en', null],
    ['  ', 'ru', null],
    ['not a url', 'en', null],
    [
      'https://quor.example',
      'en',
      { about: 'https://quor.example/en/about/', download: 'https://quor.example/en/download/', root: 'https://quor.example/', host: 'quor.example' },
    ],
    [
      'https://quor.example:8443/',
      'de',
      { about: 'https://quor.example:8443/ru/about/', download: 'https://quor.example:8443/ru/download/', root: 'https://quor.example:8443/', host: 'quor.example:8443' },
    ],
  ])('site %j in %s', (site, language, links) => {
    expect(siteLinks(site, language)).toEqual(links);
  });
});
