// The about page: what the program is, a short guide, the interface language,
// the author and, when the build names the maker's site, its links.
import { ArrowUpRight } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { getVersion, openUrl } from '../../bridge';
import { LanguagePicker } from '../../components/LanguagePicker';
import { LogoMark } from '../../components/LogoMark';
import { i18n, setLanguage } from '../../i18n';
import { commands } from '../../lib/commands';
import { SITE_URL, siteLinks } from '../../lib/site';
import { toast } from '../../lib/toast';
import { useZodStore } from '../../store/zodStore';

const GUIDE_STEPS = [1, 2, 3, 4, 5, 6] as const;

// Switches the interface language and stores it: the whole edited record
// with the new language is saved, edits not yet saved on the settings page
// included, and becomes the saved record. A refused save says so, in the new
// language.
export async function chooseLanguage(code: string): Promise<void> {
  setLanguage(code);
  const store = useZodStore.getState();
  store.updateConfig({ ui_language: code });
  const record = { ...store.config, ui_language: code };
  try {
    await commands.updateConfig(record);
    useZodStore.getState().setSavedConfig(record);
  } catch (e) {
    console.error('the interface language was not saved', e);
    toast.error(i18n.t('settings.languageNotSaved', { error: String(e) }));
  }
}

function openLink(url: string) {
  openUrl(url).catch((e) => console.error('cannot open the link', e));
}

function LinkRow({ label, action, url }: { label: string; action?: string; url: string }) {
  return (
    <button
      type="button"
      onClick={() => openLink(url)}
      className="jelly-btn flex w-full items-center gap-3 px-4 py-2.5 text-left text-sm text-fg"
    >
      <span className="min-w-0 flex-1 break-words">{label}</span>
      <span className="flex shrink-0 items-center gap-1 text-xs font-medium text-accent">
        {action}
        <ArrowUpRight size={14} aria-hidden="true" />
      </span>
    </button>
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="flex flex-col gap-2.5">
      <h2 className="text-xs font-semibold tracking-wide text-fg-3 uppercase">{title}</h2>
      {children}
    </section>
  );
}

export default function AboutPage({ site = SITE_URL }: { site?: string }) {
  const { t, i18n } = useTranslation();
  const hotkey = useZodStore((s) => s.config.hotkey);
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    getVersion().then(
      (v) => setVersion(typeof v === 'string' && v ? v : null),
      () => {},
    );
  }, []);
  const links = siteLinks(site, i18n.language);

  return (
    <div className="mx-auto flex max-w-[640px] flex-col gap-6 px-8 py-8">
      <header className="flex flex-col items-center gap-2 text-center">
        <div className="jelly-accent flex h-16 w-16 items-center justify-center rounded-[20px]">
          <LogoMark size={40} />
        </div>
        <h1 className="text-2xl font-semibold text-fg">Quor Dive</h1>
        {version && <div className="text-xs text-fg-3">v{version}</div>}
        <p className="mt-1 max-w-[520px] text-sm leading-relaxed text-fg-2">{t('settings.aboutDescription')}</p>
      </header>

      <section className="rounded-[18px] border border-line p-5">
        <h2 className="text-[15px] font-semibold text-fg">{t('settings.guideTitle')}</h2>
        <ol className="mt-3 flex flex-col gap-2">
          {GUIDE_STEPS.map((n) => (
            <li key={n} className="flex gap-3 text-sm leading-relaxed text-fg-2">
              <span className="flex h-5 w-5 shrink-0 items-center justify-center rounded-full bg-accent-light text-[11px] font-semibold text-fg">
                {n}
              </span>
              <span className="min-w-0">{t(`settings.guideStep${n}`, n === 2 ? { hotkey } : undefined)}</span>
            </li>
          ))}
        </ol>
      </section>

      <Section title={t('settings.language')}>
        <LanguagePicker onChoose={(code) => void chooseLanguage(code)} />
      </Section>

      <Section title={t('settings.author')}>
        <p className="text-sm leading-relaxed text-fg-2">{t('settings.authorNote')}</p>
        {links && <LinkRow label={t('settings.authorName')} action={t('settings.visit')} url={links.about} />}
      </Section>

      {links && (
        <Section title={t('settings.website')}>
          <p className="text-sm leading-relaxed text-fg-2">{t('settings.updatesNote')}</p>
          <LinkRow label={t('settings.updatesLabel')} url={links.download} />
          <LinkRow label={links.host} url={links.root} />
        </Section>
      )}
    </div>
  );
}
