// The history page: the newest 200 dictations grouped by day, with a
// search, copying a text, and clearing the whole history.
import { Check, Copy, Search, Trash2 } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { commands } from '../../lib/commands';
import { toast } from '../../lib/toast';
import { i18n } from '../../i18n';
import type { HistoryEntry } from '../../store/types';
import { useZodStore } from '../../store/zodStore';
import { copyText } from './clipboard';
import { ClearDialog } from './ClearDialog';
import { copyLabel, filterHistory, groupByDay, timeOf, type DayTitle } from './historyView';

export const COPIED_MARK_MS = 1500;

export default function HistoryPage() {
  const { t } = useTranslation();
  const history = useZodStore((s) => s.history);
  const [search, setSearch] = useState('');
  const [copiedId, setCopiedId] = useState<number | null>(null);
  const [clearOpen, setClearOpen] = useState(false);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  const today = new Date().toDateString();
  const groups = useMemo(
    () => groupByDay(filterHistory(history, search), new Date(today)),
    [history, search, today],
  );

  const copy = useCallback(async (entry: HistoryEntry) => {
    try {
      await copyText(entry.polished_text);
    } catch (e) {
      console.error('copying failed', e);
      toast.error(i18n.t('history.failedToCopy'));
      return;
    }
    clearTimeout(copiedTimer.current);
    setCopiedId(entry.id);
    copiedTimer.current = setTimeout(() => setCopiedId(null), COPIED_MARK_MS);
  }, []);

  const clearAll = async () => {
    setClearOpen(false);
    try {
      await commands.clearHistory();
    } catch (e) {
      console.error('clear_history failed', e);
      toast.error(i18n.t('history.failedToClear'));
      return;
    }
    useZodStore.getState().setHistory([]);
  };

  const title = (day: DayTitle) =>
    day.kind === 'today' ? t('history.today') : day.kind === 'yesterday' ? t('history.yesterday') : day.day;

  return (
    <div className="flex h-full flex-col">
      <header className="flex shrink-0 flex-col gap-3 border-b border-line px-8 pt-6 pb-4">
        <h1 className="text-xl font-semibold text-fg">{t('history.title')}</h1>
        <label className="relative flex items-center">
          <Search size={15} className="pointer-events-none absolute left-3 text-fg-3" aria-hidden="true" />
          <input
            type="search"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder={t('history.searchPlaceholder')}
            aria-label={t('history.searchPlaceholder')}
            className="w-full rounded-[10px] border border-line bg-bg py-2 pr-3 pl-9 text-sm text-fg outline-none placeholder:text-fg-3 focus:border-line-focus"
          />
        </label>
      </header>

      <div className="min-h-0 flex-1 overflow-y-auto px-8 py-5">
        {groups.length === 0 ? (
          <div className="flex flex-col items-center gap-1 py-16 text-center">
            {search ? (
              <p className="text-sm text-fg-2">{t('history.noResults')}</p>
            ) : (
              <>
                <p className="text-sm text-fg-2">{t('history.noHistory')}</p>
                <p className="text-xs text-fg-3">{t('history.noHistoryHint')}</p>
              </>
            )}
          </div>
        ) : (
          <div className="flex flex-col gap-6">
            {groups.map((group) => (
              <section key={group.day} aria-label={title(group.title)} className="flex flex-col gap-2">
                <h2 className="text-[11px] font-semibold tracking-wider text-fg-3 uppercase">{title(group.title)}</h2>
                <ul className="flex flex-col gap-2">
                  {group.entries.map((entry) => (
                    <EntryRow key={entry.id} entry={entry} copied={copiedId === entry.id} onCopy={copy} />
                  ))}
                </ul>
              </section>
            ))}
          </div>
        )}
      </div>

      {history.length > 0 && (
        <footer className="flex shrink-0 justify-end border-t border-line px-8 py-3">
          <button
            type="button"
            onClick={() => setClearOpen(true)}
            className="jelly-btn flex items-center gap-2 px-3.5 py-1.5 text-sm text-error"
          >
            <Trash2 size={15} aria-hidden="true" />
            {t('history.clearAll')}
          </button>
        </footer>
      )}

      {clearOpen && <ClearDialog onCancel={() => setClearOpen(false)} onConfirm={() => void clearAll()} />}
    </div>
  );
}

interface EntryRowProps {
  entry: HistoryEntry;
  copied: boolean;
  onCopy: (entry: HistoryEntry) => void;
}

// One dictation; the copy button shows while the pointer is over the row
// (or the keyboard is in it).
const EntryRow = memo(function EntryRow({ entry, copied, onCopy }: EntryRowProps) {
  const { t } = useTranslation();
  return (
    <li className="group jelly-card flex items-start gap-3 !rounded-[14px] px-4 py-3">
      <div className="min-w-0 flex-1">
        <p className="min-h-[1.25rem] text-sm break-words whitespace-pre-wrap text-fg">
          {entry.polished_text}
        </p>
        <p className="mt-1 text-xs text-fg-3">
          {timeOf(entry.created_at)} · {entry.zod_name}
        </p>
      </div>
      {copied && (
        <span role="status" className="flex shrink-0 items-center gap-1 text-xs text-success">
          <Check size={13} aria-hidden="true" />
          {t('history.copied')}
        </span>
      )}
      <button
        type="button"
        aria-label={copyLabel(entry.polished_text)}
        onClick={() => onCopy(entry)}
        className="shrink-0 rounded-[8px] p-1.5 text-fg-2 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100 hover:bg-bg-3 hover:text-fg"
      >
        <Copy size={15} aria-hidden="true" />
      </button>
    </li>
  );
});
