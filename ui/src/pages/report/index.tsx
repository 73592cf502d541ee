// The problem report form: the trimmed message and the program's version go
// to the maker's feedback service; toasts tell how it went (a build without
// a feedback address says so instead of asking to try again).
import { LoaderCircle, MessageCircleWarning, Send } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { getVersion } from '../../bridge';
import { commands } from '../../lib/commands';
import { toast } from '../../lib/toast';
import { useZodStore } from '../../store/zodStore';
import { failureTextKey } from './failure';

export const UNKNOWN_VERSION = '?';

async function versionOrUnknown(): Promise<string> {
  try {
    const v = await getVersion();
    return typeof v === 'string' && v ? v : UNKNOWN_VERSION;
  } catch {
    return UNKNOWN_VERSION;
  }
}

export default function ReportPage() {
  const { t } = useTranslation();
  // The draft lives in the store, so that leaving the page after a failed
  // send does not lose it; it is cleared once sent.
  const text = useZodStore((s) => s.reportDraft);
  const setText = useZodStore((s) => s.setReportDraft);
  const [sending, setSending] = useState(false);
  const message = text.trim();

  const send = async () => {
    if (!message) {
      toast.error(t('report.empty'));
      return;
    }
    setSending(true);
    try {
      await commands.sendFeedback(message, await versionOrUnknown());
      toast.success(t('report.sent'));
      setText('');
    } catch (e) {
      console.error('feedback was not sent', e);
      toast.error(t(failureTextKey(e)));
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="mx-auto flex max-w-[720px] flex-col gap-4 px-8 py-7">
      <header className="flex items-center gap-4">
        <div className="flex h-12 w-12 shrink-0 items-center justify-center rounded-[14px] bg-accent-light text-accent">
          <MessageCircleWarning size={22} aria-hidden="true" />
        </div>
        <h1 className="min-w-0 text-xl font-semibold break-words text-fg">{t('report.title')}</h1>
      </header>
      <p className="text-sm leading-relaxed text-fg-2">{t('report.desc')}</p>
      <textarea
        rows={6}
        value={text}
        onChange={(e) => setText(e.target.value)}
        placeholder={t('report.placeholder')}
        aria-label={t('report.title')}
        className="jelly-card resize-y bg-bg px-4 py-3 text-sm text-fg outline-none placeholder:text-fg-3 focus:border-line-focus"
      />
      <div className="flex flex-wrap items-center gap-4">
        <button
          type="button"
          disabled={sending || !message}
          onClick={() => void send()}
          className="jelly-btn jelly-accent flex items-center gap-2 px-5 py-2 text-sm font-semibold"
        >
          {sending ? (
            <LoaderCircle size={16} className="animate-spin" aria-hidden="true" />
          ) : (
            <Send size={16} aria-hidden="true" />
          )}
          {t('report.send')}
        </button>
        <p className="min-w-0 flex-1 text-xs leading-relaxed text-fg-3">{t('report.privacyNote')}</p>
      </div>
    </div>
  );
}
