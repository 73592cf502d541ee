// The settings page: three panes that edit `config` of ZodStore, saved as a
// whole through the save bar. The hotkey recorder and the connection tests
// act at once.
import { Cpu, type LucideIcon, Mic, SlidersHorizontal } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { useZodStore } from '../../store/zodStore';
import { useTestResetOnInputChange } from './connectionTest';
import { GeneralPane } from './GeneralPane';
import { useModelList } from './modelList';
import { PolishPane } from './PolishPane';
import { SaveBar } from './SaveBar';
import { adoptBaseline } from './settingsState';
import { SpeechPane } from './SpeechPane';

type PaneId = 'general' | 'stt' | 'llm';

const PANES: ReadonlyArray<{ id: PaneId; title: string; icon: LucideIcon }> = [
  { id: 'general', title: 'settings.general', icon: SlidersHorizontal },
  { id: 'stt', title: 'settings.speechRecognition', icon: Mic },
  { id: 'llm', title: 'settings.aiPolish', icon: Cpu },
];

export default function SettingsPage() {
  const { t } = useTranslation();
  const [pane, setPane] = useState<PaneId>('general');
  const apiKey = useZodStore((s) => s.config.llm_api_key);
  const baseUrl = useZodStore((s) => s.config.llm_base_url);
  const models = useZodStore((s) => s.llmModels);
  const setModels = useZodStore((s) => s.setLlmModels);
  // Lives with the page, not the pane, so switching panes does not drop a
  // fetch that is due.
  const modelList = useModelList({ apiKey, baseUrl, models, setModels, autoFetch: 'whenEmpty', onFailure: 'keep' });

  useEffect(adoptBaseline, []);
  useTestResetOnInputChange();

  const current = PANES.find((p) => p.id === pane) ?? PANES[0];

  return (
    <div className="flex h-full min-h-0">
      <nav
        aria-label={t('settings.title')}
        className="flex w-[200px] shrink-0 flex-col gap-1 border-r border-line px-3 pt-6 pb-4"
      >
        <h1 className="mb-3 px-2 text-xl font-semibold text-fg">{t('settings.title')}</h1>
        {PANES.map(({ id, title, icon: Icon }) => {
          const selected = id === pane;
          return (
            <button
              key={id}
              type="button"
              aria-current={selected ? 'page' : undefined}
              onClick={() => setPane(id)}
              className={`flex items-center gap-2.5 rounded-[12px] px-3 py-2 text-left text-sm transition-colors duration-150 ${
                selected ? 'jelly-btn jelly-accent' : 'text-fg-2 hover:bg-bg-3/60 hover:text-fg'
              }`}
            >
              <Icon size={16} aria-hidden="true" className="shrink-0" />
              <span className="min-w-0 break-words">{t(title)}</span>
            </button>
          );
        })}
      </nav>
      <div className="flex min-w-0 flex-1 flex-col">
        <header className="shrink-0 border-b border-line px-8 pt-6 pb-4">
          <h2 className="text-xl font-semibold text-fg">{t(current.title)}</h2>
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-8 py-6">
          <div className="max-w-[560px]">
            {pane === 'general' && <GeneralPane />}
            {pane === 'stt' && <SpeechPane />}
            {pane === 'llm' && <PolishPane modelList={modelList} />}
          </div>
        </div>
        <SaveBar />
      </div>
    </div>
  );
}
