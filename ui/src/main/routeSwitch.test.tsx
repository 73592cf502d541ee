// The shell's route change while the next page's code is still loading:
// the previous page stays until the next one can draw.
import { act, render, screen } from '@testing-library/react';
import { beforeEach, expect, it, vi } from 'vitest';

import { ZodShell } from '../components/ZodShell';
import { installFakeBridge } from '../test/fakeBridge';
import { defaultAnswers } from '../test/fixtures';

const pages = vi.hoisted(() => {
  const release: Record<string, () => void> = {};
  return { release };
});

vi.mock('./routes', async () => {
  const { lazyPage } = await import('../lib/lazyPage');
  const page = (text: string) => ({ default: () => <p>{text}</p> });
  const held = (text: string) =>
    lazyPage(() => new Promise<void>((resolve) => (pages.release[text] = resolve)).then(() => page(text)));
  const ROUTE_PAGES = {
    home: lazyPage(() => Promise.resolve(page('home page'))),
    settings: held('settings page'),
    history: held('history page'),
    privacy: held('privacy page'),
    method: held('method page'),
    dictionary: held('dictionary page'),
    snippets: held('snippets page'),
    about: held('about page'),
    report: held('report page'),
  };
  return { ROUTE_PAGES, PAGE_LOADS: [] };
});

// React hides a suspended page with an inline display: none and keeps it.
function shown(text: string): boolean {
  const el = screen.queryByText(text);
  if (!el) return false;
  for (let e: HTMLElement | null = el; e; e = e.parentElement) if (e.style.display === 'none') return false;
  return true;
}

beforeEach(() => {
  installFakeBridge({ answers: defaultAnswers() });
});

it('keeps the previous page until the next page has loaded, then shows it', async () => {
  await act(async () => {
    render(<ZodShell />);
  });
  expect(shown('home page')).toBe(true);

  await act(async () => {
    location.hash = '#/history';
    window.dispatchEvent(new HashChangeEvent('hashchange'));
  });
  expect(shown('home page')).toBe(true);
  expect(screen.queryByText('history page')).toBeNull();

  await act(async () => pages.release['history page']());
  expect(shown('history page')).toBe(true);
  expect(screen.queryByText('home page')).toBeNull();
  expect(document.querySelector('[data-route="history"]')).toBeTruthy();
});
