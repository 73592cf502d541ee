import { describe, expect, it, vi } from 'vitest';

import { mergeTables, type TextTree, type TextValue } from './merge';
import { TABLES, TEXT_MODULES } from './tables';
import { i18n, initialLanguage, setLanguage, syncLanguageFromConfig } from '.';
import { registerTableLoaders } from './languages';

const PLURAL_SUFFIX = /_(zero|one|two|few|many|other)$/;

// key (plural suffixes removed) → the placeholders of its text(s).
function flatten(tree: TextValue, prefix = '', out = new Map<string, Set<string>>()): Map<string, Set<string>> {
  const add = (key: string, text: string) => {
    const set = out.get(key) ?? new Set<string>();
    for (const m of text.matchAll(/\{\{\s*([\w.]+)\s*\}\}/g)) set.add(m[1]);
    out.set(key, set);
  };
  if (typeof tree === 'string') add(prefix.replace(PLURAL_SUFFIX, ''), tree);
  else if (Array.isArray(tree)) {
    tree.forEach((item, i) => flatten(item as TextValue, `${prefix}[${i}]`, out));
  } else {
    for (const [k, v] of Object.entries(tree as TextTree)) flatten(v, prefix ? `${prefix}.${k}` : k, out);
  }
  return out;
}

describe('text tables', () => {
  it('English and Russian have the same keys and the same placeholders', () => {
    const en = flatten(TABLES.en);
    const ru = flatten(TABLES.ru);
    expect([...ru.keys()].sort()).toEqual([...en.keys()].sort());
    for (const [key, placeholders] of en) {
      expect([...(ru.get(key) ?? [])].sort(), key).toEqual([...placeholders].sort());
    }
  });

  it('every module has both languages with the same keys', () => {
    for (const [name, module] of Object.entries(TEXT_MODULES)) {
      expect([...flatten(module.ru).keys()].sort(), name).toEqual([...flatten(module.en).keys()].sort());
    }
  });

  it('a key defined by two modules is refused', () => {
    expect(() => mergeTables([{ a: { b: 'x' } }, { a: { c: 'y' } }])).not.toThrow();
    expect(() => mergeTables([{ a: { b: 'x' } }, { a: { b: 'y' } }])).toThrow('a.b');
  });

  it('falls back to English for a key missing in Russian', async () => {
    i18n.addResource('en', 'translation', 'testOnly.onlyEnglish', 'English only');
    await i18n.changeLanguage('ru');
    expect(i18n.t('testOnly.onlyEnglish')).toBe('English only');
    expect(i18n.t('nav.home')).toBe('Главная');
  });

  it('fills placeholders without HTML escaping', () => {
    const trigger = '<img src=x onerror=alert(1)>';
    expect(i18n.t('settings.hotkeyOccupied', { hotkey: trigger })).toContain(trigger);
  });

  it.each([
    [1, 'день'],
    [2, 'дня'],
    [5, 'дней'],
    [21, 'день'],
    [1.5, 'дня'],
  ])('chooses the Russian plural form for %s', async (count, form) => {
    i18n.addResources('ru', 'translation', {
      'testOnly.days_one': '{{count}} день',
      'testOnly.days_few': '{{count}} дня',
      'testOnly.days_many': '{{count}} дней',
      'testOnly.days_other': '{{count}} дня',
    });
    await i18n.changeLanguage('ru');
    expect(i18n.t('testOnly.days', { count })).toBe(`${count} ${form}`);
  });
});

describe('interface language', () => {
  it('starts in Russian when nothing is stored, else in the stored language', () => {
    expect(initialLanguage()).toBe('ru');
    localStorage.setItem('ui_language', 'en');
    expect(initialLanguage()).toBe('en');
  });

  it('remembers every switch in local storage', () => {
    setLanguage('ru');
    expect(localStorage.getItem('ui_language')).toBe('ru');
    expect(i18n.t('nav.home')).toBe('Главная');
    expect(document.documentElement.lang).toBe('ru');
  });

  it.each([
    ['', 'en'],
    ['en', 'en'],
    ['ru', 'ru'],
  ])('follows the loaded settings language %j', (fromConfig, language) => {
    syncLanguageFromConfig(fromConfig);
    expect(i18n.language).toBe(language);
  });
});

describe('a language whose table loads on its first use', () => {
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  it('switches once its table is in, loads it once, and falls back to English for a missing key', async () => {
    const load = vi.fn(async () => ({ default: { nav: { home: 'Kotiin' } } }));
    registerTableLoaders({ fi: load });
    setLanguage('fi');
    // Until the table is in, the page keeps its language.
    expect(i18n.language).toBe('en');
    expect(localStorage.getItem('ui_language')).toBe('fi');
    await flush();
    expect(i18n.language).toBe('fi');
    expect(document.documentElement.lang).toBe('fi');
    expect(i18n.t('nav.home')).toBe('Kotiin');
    expect(i18n.t('nav.settings')).toBe(i18n.getFixedT('en')('nav.settings'));
    setLanguage('en');
    setLanguage('fi');
    expect(i18n.language).toBe('fi');
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('a later switch wins over one still loading', async () => {
    registerTableLoaders({ sv: async () => ({ default: { nav: { home: 'Hem' } } }) });
    setLanguage('sv');
    setLanguage('en');
    await flush();
    expect(i18n.language).toBe('en');
    expect(document.documentElement.lang).toBe('en');
  });

  it('a table that cannot load still switches, with the English texts, and is tried again next time', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const load = vi.fn(async (): Promise<{ default: TextTree }> => {
      throw new Error('chunk missing');
    });
    registerTableLoaders({ da: load });
    setLanguage('da');
    await flush();
    expect(i18n.language).toBe('da');
    expect(i18n.t('nav.home')).toBe(i18n.getFixedT('en')('nav.home'));
    expect(error).toHaveBeenCalled();
    setLanguage('en');
    setLanguage('da');
    await flush();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
