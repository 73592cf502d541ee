// The snippets page: trigger phrases that a dictation expands into stored
// text ("добавь" and the trigger).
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
async function reloadSnippets(): Promise<void> {
  try {
    useZodStore.getState().setSnippets(await commands.getSnippets());
  } catch (e) {
    console.error('reloading the snippets failed', e);
    toast.error(i18n.t('snippets.notReloaded'));
  }
}

// Adds a snippet with both texts trimmed (line breaks inside the body stay),
// then reloads the list. Resolves whether the program stored it; a refusal
// raises the error toast and leaves the list as it was.
export async function addSnippet(trigger: string, body: string): Promise<boolean> {
  const tr = trigger.trim();
  const b = body.trim();
  if (!tr || !b) return false;
  try {
    await commands.addSnippet(tr, b);
  } catch (e) {
    console.error('adding a snippet failed', e);
    toast.error(i18n.t('snippets.failedToAdd'));
    return false;
  }
  await reloadSnippets();
  return true;
}

export async function removeSnippet(trigger: string): Promise<void> {
  try {
    await commands.removeSnippet(trigger);
  } catch (e) {
    console.error('removing a snippet failed', e);
    toast.error(i18n.t('snippets.failedToRemove'));
    return;
  }
  await reloadSnippets();
}

export default function SnippetsPage() {
  const { t } = useTranslation();
  const snippets = useZodStore((s) => s.snippets);
  const [trigger, setTrigger] = useState('');
  const [body, setBody] = useState('');
  const [busy, setBusy] = useState(false);
  const ready = !!trigger.trim() && !!body.trim();

  const add = async () => {
    if (busy || !ready) return;
    setBusy(true);
    if (await addSnippet(trigger, body)) {
      setTrigger('');
      setBody('');
    }
    setBusy(false);
  };

  return (
    <PageFrame title={t('nav.snippets')} description={t('snippets.intro')}>
      <form
        className="mb-5 flex flex-wrap items-start gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void add();
        }}
      >
        <input
          type="text"
          aria-label={t('snippets.triggerPlaceholder')}
          placeholder={t('snippets.triggerPlaceholder')}
          value={trigger}
          onChange={(e) => setTrigger(e.target.value)}
          className={`${FIELD} w-[200px]`}
        />
        <textarea
          rows={2}
          aria-label={t('snippets.bodyPlaceholder')}
          placeholder={t('snippets.bodyPlaceholder')}
          value={body}
          onChange={(e) => setBody(e.target.value)}
          className={`${FIELD} min-h-[60px] flex-1 basis-56 resize-y`}
        />
        <button
          type="submit"
          disabled={busy || !ready}
          className="jelly-btn jelly-accent flex items-center gap-1.5 px-4 py-2 text-sm font-medium"
        >
          <Plus size={15} aria-hidden="true" />
          {t('snippets.add')}
        </button>
      </form>

      {snippets.length === 0 ? (
        <p className="py-6 text-center text-sm text-fg-3">{t('snippets.noEntries')}</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {snippets.map((snippet) => (
            <li key={snippet.trigger} className="jelly-card flex items-start gap-3 !rounded-[14px] px-4 py-3">
              <div className="min-w-0 flex-1">
                <p className="text-xs font-medium break-words text-accent">
                  {t('snippets.spoken', { trigger: snippet.trigger })}
                </p>
                <p className="mt-1 text-sm break-words whitespace-pre-wrap text-fg">{snippet.body}</p>
              </div>
              <button
                type="button"
                aria-label={`${t('snippets.remove')}: ${snippet.trigger}`}
                onClick={() => void removeSnippet(snippet.trigger)}
                className="shrink-0 rounded-[8px] p-1.5 text-fg-3 hover:bg-bg-3 hover:text-error"
              >
                <Trash2 size={15} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
      )}
    </PageFrame>
  );
}
