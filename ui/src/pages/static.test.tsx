// The privacy, method, about and report pages.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { ToastHost } from '../components/ToastHost';
import { i18n } from '../i18n';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { defaultAnswers, STORED_CONFIG } from '../test/fixtures';
import { useToastStore } from '../lib/toast';
import { useZodStore } from '../store/zodStore';
import AboutPage from './about';
import MethodPage from './method';
import PrivacyPage from './privacy';
import ReportPage from './report';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = installFakeBridge({ answers: defaultAnswers() });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

const toasts = () => useToastStore.getState().toasts.map((t) => `${t.kind}: ${t.text}`);

describe('privacy and method pages', () => {
  it.each(['en', 'ru'])('show every point in %s', async (language) => {
    await i18n.changeLanguage(language);
    render(<PrivacyPage site="" />);
    expect(screen.getAllByRole('heading', { level: 2 })).toHaveLength(4);
    render(<MethodPage />);
    expect(screen.getByText(i18n.t('methodPage.formula'))).toBeTruthy();
    expect(screen.getAllByRole('heading', { level: 2 })).toHaveLength(4 + 3);
  });

  it('names the services the user configured, and the promotions only with a site', () => {
    const { container, unmount } = render(<PrivacyPage site="" />);
    expect(container.textContent).toContain('Groq, OpenAI or any compatible address');
    expect(container.textContent).not.toContain("author's other projects");
    unmount();
    render(<PrivacyPage site="https://quor.example" />);
    expect(screen.getByText(/other projects from quor\.example/)).toBeTruthy();
  });
});

describe('report page', () => {
  function renderReport() {
    render(
      <>
        <ToastHost />
        <ReportPage />
      </>,
    );
    return {
      box: screen.getByRole('textbox') as HTMLTextAreaElement,
      send: screen.getByRole('button', { name: i18n.t('report.send') }) as HTMLButtonElement,
    };
  }

  it('sends the trimmed text with the version, then thanks and clears', async () => {
    const { box, send } = renderReport();
    fireEvent.change(box, { target: { value: '  the capsule froze \n' } });
    fireEvent.click(send);
    await waitFor(() => expect(toasts()).toEqual(['success: Thanks! Your message was sent.']));
    expect(bridge.callsOf('send_feedback')).toEqual([{ message: 'the capsule froze', zodVersion: '0.7.11' }]);
    expect(box.value).toBe('');
  });

  it('sends "?" as the version when it cannot be read', async () => {
    bridge.reject('plugin:app|version', 'no version');
    const { box, send } = renderReport();
    fireEvent.change(box, { target: { value: 'hello' } });
    fireEvent.click(send);
    await waitFor(() => expect(bridge.callsOf('send_feedback')).toEqual([{ message: 'hello', zodVersion: '?' }]));
  });

  it('keeps the text and shows its own failure text on a rejection', async () => {
    bridge.reject('send_feedback', 'feedback host is not configured');
    const { box, send } = renderReport();
    fireEvent.change(box, { target: { value: 'hello' } });
    fireEvent.click(send);
    await waitFor(() => expect(toasts()).toEqual(['error: Could not send. Check your connection and try again.']));
    expect(box.value).toBe('hello');
    expect(send.disabled).toBe(false);
  });

  const FAILED = {
    en: 'Could not send. Check your connection and try again.',
    ru: 'Не удалось отправить. Проверьте интернет и попробуйте ещё раз.',
  };

  const NO_ADDRESS = {
    en: 'This build of Quor Dive has no feedback address, so messages cannot be sent from it.',
    ru: 'В этой сборке Quor Dive не задан адрес для отзывов, поэтому сообщения из неё не отправляются.',
  };

  // The rejection's text is never shown: a build without a feedback address
  // says so, any other rejection is one failure, in the interface language.
  // The message stays typed either way.
  it.each([
    ['en', 'Could not connect to server', FAILED],
    ['en', 'HTTP 503 Service Unavailable', FAILED],
    ['ru', 'empty message', FAILED],
    ['en', 'Feedback cannot be sent: this build has no feedback address configured', NO_ADDRESS],
    ['ru', 'Feedback cannot be sent: this build has no feedback address configured', NO_ADDRESS],
  ] as const)('in %s, the rejection %j shows its text', async (language, rejection, shown) => {
    await i18n.changeLanguage(language);
    bridge.reject('send_feedback', rejection);
    const { box, send } = renderReport();
    fireEvent.change(box, { target: { value: 'hello' } });
    fireEvent.click(send);
    await waitFor(() => expect(toasts()).toEqual([`error: ${shown[language]}`]));
    expect(box.value).toBe('hello');
  });

  it('keeps the draft of a failed send when the user leaves and comes back, until it is sent', async () => {
    bridge.reject('send_feedback', 'Could not connect to server');
    const first = renderReport();
    fireEvent.change(first.box, { target: { value: 'the capsule froze' } });
    fireEvent.click(first.send);
    await waitFor(() => expect(toasts()).toHaveLength(1));
    cleanup();
    bridge.answer('send_feedback', null);
    const again = renderReport();
    expect(again.box.value).toBe('the capsule froze');
    fireEvent.click(again.send);
    await waitFor(() => expect(again.box.value).toBe(''));
    cleanup();
    expect(renderReport().box.value).toBe('');
  });

  it('does not send blanks', () => {
    const { box, send } = renderReport();
    expect(send.disabled).toBe(true);
    fireEvent.change(box, { target: { value: '   \n ' } });
    expect(send.disabled).toBe(true);
    expect(bridge.callsOf('send_feedback')).toEqual([]);
  });

  it('disables the button while sending', async () => {
    const held = bridge.hold('send_feedback');
    const { box, send } = renderReport();
    fireEvent.change(box, { target: { value: 'hello' } });
    fireEvent.click(send);
    await waitFor(() => expect(send.disabled).toBe(true));
    await act(async () => held.release());
    await waitFor(() => expect(send.disabled).toBe(true)); // cleared text
    expect(box.value).toBe('');
  });
});

describe('about page', () => {
  it('fills the guide with the hotkey and shows the version', async () => {
    useZodStore.getState().updateConfig({ hotkey: 'Ctrl+Alt+<Q>' });
    render(<AboutPage site="" />);
    expect(screen.getByText('Hold Ctrl+Alt+<Q>, speak, then release — the text appears where your cursor is.')).toBeTruthy();
    await screen.findByText('v0.7.11');
  });

  it('shows no site links without a site', () => {
    render(<AboutPage site="" />);
    expect(screen.getByText(i18n.t('settings.authorNote'))).toBeTruthy();
    expect(screen.queryByText('Ilya Voronov')).toBeNull();
    expect(screen.queryByText('Website')).toBeNull();
  });

  it.each([
    ['en', 'https://quor.example/en/about/', 'https://quor.example/en/download/'],
    ['ru', 'https://quor.example/ru/about/', 'https://quor.example/ru/download/'],
  ])('opens the site links in %s', async (language, about, download) => {
    await i18n.changeLanguage(language);
    render(<AboutPage site="https://quor.example/" />);
    fireEvent.click(screen.getByRole('button', { name: new RegExp(i18n.t('settings.authorName')) }));
    fireEvent.click(screen.getByRole('button', { name: i18n.t('settings.updatesLabel') }));
    fireEvent.click(screen.getByRole('button', { name: 'quor.example' }));
    await waitFor(() =>
      expect(bridge.callsOf('plugin:opener|open_url')).toEqual([
        { url: about },
        { url: download },
        { url: 'https://quor.example/' },
      ]),
    );
  });

  it('switching the language saves the edited record with it, unsaved edits included', async () => {
    const saved = { ...STORED_CONFIG, ui_language: 'ru' };
    const edited = { ...saved, hotkey: 'Ctrl+Alt', polish_enabled: false };
    useZodStore.setState({ savedConfig: saved, config: edited });
    await i18n.changeLanguage('ru');
    render(<AboutPage site="" />);
    expect(screen.getByRole('radio', { name: /Русский/ }).getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByRole('radio', { name: /English/ }));
    await waitFor(() => expect(bridge.callsOf('update_config')).toHaveLength(1));
    expect(bridge.callsOf('update_config')[0]).toEqual({ config: { ...edited, ui_language: 'en' } });
    expect(i18n.language).toBe('en');
    expect(localStorage.getItem('ui_language')).toBe('en');
    expect(useZodStore.getState().config).toEqual({ ...edited, ui_language: 'en' });
    await waitFor(() => expect(useZodStore.getState().savedConfig).toEqual({ ...edited, ui_language: 'en' }));
    expect(screen.getByRole('radio', { name: /English/ }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByText('Interface language')).toBeTruthy();
  });

  it('a refused save still switches the language, leaves the saved record and says why', async () => {
    bridge.reject('update_config', 'disk full');
    const saved = { ...STORED_CONFIG, ui_language: 'en' };
    useZodStore.setState({ savedConfig: saved, config: saved });
    await i18n.changeLanguage('en');
    render(
      <>
        <AboutPage site="" />
        <ToastHost />
      </>,
    );
    fireEvent.click(screen.getByRole('radio', { name: /Русский/ }));
    await waitFor(() => expect(bridge.callsOf('update_config')).toHaveLength(1));
    expect((await screen.findByRole('alert')).textContent).toBe('Язык переключён, но не сохранён: disk full');
    expect(i18n.language).toBe('ru');
    expect(useZodStore.getState().savedConfig).toEqual(saved);
    expect(useZodStore.getState().config.ui_language).toBe('ru');
  });
});
