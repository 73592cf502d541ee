// What the main window shows while "settings.json" cannot be read: which
// file and where the parser stopped, that the program leaves the file alone
// and runs on its defaults meanwhile, the data folder to open, and Retry,
// which has the program read the file again.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { commands } from '../lib/commands';
import { useZodStore } from '../store/zodStore';

// `onReadable` runs once a retry found the file readable (the program then
// uses it); the start-up goes on from there.
export function SettingsFileScreen({ onReadable }: { onReadable: () => void }) {
  const { t } = useTranslation();
  const problem = useZodStore((s) => s.settingsFileProblem);
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<string | null>(null);
  if (!problem) return null;

  const retry = async () => {
    if (busy) return;
    setBusy(true);
    setNote(null);
    try {
      const now = await commands.reopenSettingsFile();
      useZodStore.getState().setSettingsFileProblem(now);
      if (now) setNote(t('zod.settingsFile.stillUnreadable'));
      else onReadable();
    } catch (e) {
      setNote(String(e));
    } finally {
      setBusy(false);
    }
  };

  const openFolder = () => {
    setNote(null);
    commands.openDataDir().catch((e) => setNote(t('zod.settingsFile.openFolderFailed', { error: String(e) })));
  };

  const position =
    problem.line !== null && problem.column !== null
      ? t('zod.settingsFile.position', { line: problem.line, column: problem.column })
      : null;

  return (
    // Centred by its margins, so that a window too low for it scrolls to its
    // top rather than cutting it off.
    <div className="flex h-full flex-col overflow-y-auto bg-bg p-6 text-fg">
      <section
        aria-labelledby="settings-file-title"
        className="m-auto flex w-full max-w-[520px] flex-col gap-3 rounded-[18px] border border-error/40 bg-error/5 p-6"
      >
        <h1 id="settings-file-title" className="text-lg font-semibold text-fg">
          {t('zod.settingsFile.title')}
        </h1>
        {/* A long path breaks anywhere; the words after it only between words. */}
        <p className="text-sm font-medium break-words text-fg" data-testid="settings-file-where">
          <span className="break-all">{problem.path}</span>
          {position !== null && `, ${position}`}
        </p>
        <p className="font-mono text-xs break-words text-fg-2">{problem.reason}</p>
        <p className="text-sm leading-relaxed text-fg-2">{t('zod.settingsFile.kept')}</p>
        <div className="mt-1 flex flex-wrap gap-2">
          <button type="button" onClick={openFolder} className="jelly-btn px-4 py-2 text-sm text-fg">
            {t('zod.settingsFile.openFolder')}
          </button>
          <button
            type="button"
            onClick={() => void retry()}
            disabled={busy}
            className="jelly-btn jelly-accent px-4 py-2 text-sm font-medium"
          >
            {t('zod.settingsFile.retry')}
          </button>
        </div>
        {note && (
          <p role="alert" className="text-sm break-words text-error">
            {note}
          </p>
        )}
      </section>
    </div>
  );
}
