// The dictionary page: the user's words with optional pronunciations, which
// the recogniser is told about and the transcript is corrected with.
import { Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { PageFrame } from '../../components/PageFrame';
import { i18n } from '../../i18n';
import { commands } from '../../lib/commands';
import { toast } from '../../lib/toast';
import { useZodStore } from '../../store/zodStore';

const FIELD =
  'min-w-0 rounded-[10px] border border-line bg-bg px-3 py-2 text-sm text-fg outline-none placeholder:text-fg-3 focus:border-line-focus';

// After a change the program stored: the list as it now stands. A failure
// here says only that the list shown is behind; the change stands.
async function reloadDictionary(): Promise<void> {
  try {
    useZodStore.getState().setDictionary(await commands.getDictionary());
  } catch (e) {
    console.error('reloading the dictionary failed', e);
    toast.error(i18n.t('dictionary.notReloaded'));
  }
}

// Adds a word (trimmed; an empty pronunciation is sent as null), then
// reloads the list. Resolves whether the program stored it; a refusal raises
// the error toast and leaves the list as it was.
export async function addWord(word: string, pronunciation: string): Promise<boolean> {
  const w = word.trim();
  if (!w) return false;
  const p = pronunciation.trim();
  try {
    await commands.addDictionaryEntry(w, p ? p : null);
  } catch (e) {
    console.error('adding a dictionary word failed', e);
    toast.error(i18n.t('dictionary.failedToAdd'));
    return false;
  }
  await reloadDictionary();
  return true;
}

export async function removeWord(id: number): Promise<void> {
  try {
    await commands.removeDictionaryEntry(id);
  } catch (e) {
    console.error('removing a dictionary word failed', e);
    toast.error(i18n.t('dictionary.failedToRemove'));
    return;
  }
  await reloadDictionary();
}

export default function DictionaryPage() {
  const { t } = useTranslation();
  const entries = useZodStore((s) => s.dictionary);
  const [word, setWord] = useState('');
  const [pronunciation, setPronunciation] = useState('');
  const [busy, setBusy] = useState(false);

  const add = async () => {
    if (busy || !word.trim()) return;
    setBusy(true);
    if (await addWord(word, pronunciation)) {
      setWord('');
      setPronunciation('');
    }
    setBusy(false);
  };

  return (
    <PageFrame title={t('nav.dictionary')} description={t('dictionary.intro')}>
      <form
        className="mb-5 flex flex-wrap gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <input
          type="text"
          aria-label={t('dictionary.word')}
          placeholder={t('dictionary.word')}
          value={word}
          onChange={(e) => setWord(e.target.value)}
          className={`${FIELD} flex-1 basis-40`}
        />
        <input
          type="text"
          aria-label={t('dictionary.pronunciation')}
          placeholder={t('dictionary.pronunciationOptional')}
          value={pronunciation}
          onChange={(e) => setPronunciation(e.target.value)}
          // Wide enough for its placeholder in either language; the Add
          // button goes to the next line in a narrow window.
          className={`${FIELD} flex-1 basis-64`}
        />
        <button
          type="submit"
          disabled={busy || !word.trim()}
          className="jelly-btn jelly-accent flex items-center gap-1.5 px-4 py-2 text-sm font-medium"
        >
          <Plus size={15} aria-hidden="true" />
          {t('dictionary.add')}
        </button>
      </form>

      <div className="jelly-card overflow-hidden !rounded-[14px]">
        <table className="w-full table-fixed border-collapse text-sm">
          <thead>
            <tr className="border-b border-line text-left text-xs text-fg-3">
              <th className="px-4 py-2.5 font-medium">{t('dictionary.word')}</th>
              <th className="px-4 py-2.5 font-medium">{t('dictionary.pronunciation')}</th>
              <th className="w-12 px-2 py-2.5" aria-hidden="true" />
            </tr>
          </thead>
          <tbody>
            {entries.length === 0 ? (
              <tr>
                <td colSpan={3} className="px-4 py-6 text-center text-fg-3">
                  {t('dictionary.noEntries')}
                </td>
              </tr>
            ) : (
              entries.map((entry) => (
                <tr key={entry.id} className="border-b border-line last:border-b-0">
                  <td className="px-4 py-2.5 break-words text-fg">{entry.word}</td>
                  <td className="px-4 py-2.5 break-words text-fg-2">{entry.pronunciation || '-'}</td>
                  <td className="px-2 py-1.5 text-right">
                    <button
                      type="button"
                      aria-label={`${t('dictionary.remove')}: ${entry.word}`}
                      onClick={() => void removeWord(entry.id)}
                      className="rounded-[8px] p-1.5 text-fg-3 hover:bg-bg-3 hover:text-error"
                    >
                      <Trash2 size={15} aria-hidden="true" />
                    </button>
                  </td>
                </tr>
              ))
            )}
          </tbody>
        </table>
      </div>
    </PageFrame>
  );
}
