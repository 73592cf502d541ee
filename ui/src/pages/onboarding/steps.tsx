// The wizard's steps other than the demonstration: welcome with the
// language, the speech key, the chat key, and the tips at the end.
import { Check, ExternalLink, Keyboard, Mic, MousePointerClick, Move } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { openUrl } from '../../bridge';
import { LanguagePicker } from '../../components/LanguagePicker';
import { PromoBlock } from '../../components/PromoBlock';
import { setLanguage } from '../../i18n';
import { commands } from '../../lib/commands';
import { useZodStore } from '../../store/zodStore';
import { resetConnectionTest, runConnectionTest } from '../settings/connectionTest';
import { ApiKeyField, ConnectionResult, fieldClass, SelectField } from '../settings/controls';
import { ModelField } from '../settings/ModelField';
import { useModelList } from '../settings/modelList';
import { llmProviderPatch, LLM_PROVIDERS, STT_PROVIDERS } from '../settings/providers';
import { HotkeyHint } from './HotkeyHint';
import { markKeyEdited } from './wizard';

export const GROQ_KEYS_URL = 'https://console.groq.com/keys';
// An example of another OpenAI-compatible service, for the base URL field.
const OTHER_BASE_URL_EXAMPLE = 'https://api.z.ai/api/paas/v4';

function Field({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={htmlFor} className="text-xs font-semibold tracking-wide text-fg-3 uppercase">
        {label}
      </label>
      {children}
    </div>
  );
}

export function WelcomeStep() {
  const { t } = useTranslation();
  const choose = (code: string) => {
    setLanguage(code);
    useZodStore.getState().updateConfig({ ui_language: code });
  };
  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-col items-center gap-2 text-center">
        <span className="jelly-accent flex h-16 w-16 items-center justify-center rounded-full" aria-hidden="true">
          <Mic size={30} strokeWidth={2.2} />
        </span>
        <p className="text-sm text-fg-2">{t('onboarding.speakToWrite')}</p>
      </div>
      <div className="flex flex-col gap-2">
        <h2 className="text-xs font-semibold tracking-wide text-fg-3 uppercase">{t('onboarding.selectLanguage')}</h2>
        <LanguagePicker onChoose={choose} />
        <p className="text-xs text-fg-3">{t('onboarding.selectLanguageDesc')}</p>
      </div>
      <p className="rounded-[12px] border border-line bg-accent-light px-3 py-2.5 text-xs leading-relaxed text-fg">
        {t('onboarding.needApiKeyNotice')}
      </p>
    </div>
  );
}

function GroqKeyHelp() {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-2 rounded-[14px] border border-line bg-bg-2 p-3.5" data-testid="groq-key-help">
      <h3 className="text-sm font-semibold text-fg">{t('onboarding.groqKeyHelpTitle')}</h3>
      <ol className="flex list-decimal flex-col gap-1 pl-5 text-xs leading-relaxed text-fg-2">
        <li>{t('onboarding.groqKeyHelpStep1')}</li>
        <li>{t('onboarding.groqKeyHelpStep2')}</li>
        <li>{t('onboarding.groqKeyHelpStep3')}</li>
      </ol>
      <button
        type="button"
        onClick={() => void openUrl(GROQ_KEYS_URL).catch(() => {})}
        className="jelly-btn flex items-center justify-center gap-1.5 px-3 py-1.5 text-sm font-medium text-fg"
      >
        {t('onboarding.openConsoleGroq')}
        <ExternalLink size={14} aria-hidden="true" />
      </button>
      <p className="text-xs leading-relaxed text-fg-3">{t('onboarding.groqKeyHelpFooter')}</p>
    </div>
  );
}

export function SpeechStep() {
  const { t } = useTranslation();
  const provider = useZodStore((s) => s.config.stt_provider);
  const apiKey = useZodStore((s) => s.config.stt_api_key);
  const status = useZodStore((s) => s.sttTestStatus);
  const update = useZodStore((s) => s.updateConfig);
  const test = () => {
    const c = useZodStore.getState().config;
    void runConnectionTest('stt', () => commands.testSttConnection(c.stt_api_key, c.stt_provider));
  };
  return (
    <div className="flex flex-col gap-4">
      <Field label={t('onboarding.sttService')}>
        <SelectField
          ariaLabel={t('onboarding.sttService')}
          value={provider}
          options={STT_PROVIDERS}
          onChange={(value) => {
            update({ stt_provider: value });
            resetConnectionTest('stt');
          }}
        />
      </Field>
      {provider === 'groq-whisper' && <GroqKeyHelp />}
      <Field label={t('onboarding.apiKey')}>
        <ApiKeyField
          ariaLabel={t('onboarding.apiKey')}
          value={apiKey}
          placeholder={t('onboarding.enterApiKey')}
          testLabel={t('onboarding.test')}
          testing={status === 'testing'}
          onTest={test}
          onChange={(value) => {
            markKeyEdited('stt_api_key');
            update({ stt_api_key: value });
            resetConnectionTest('stt');
          }}
        />
        <ConnectionResult
          status={status}
          successText={t('onboarding.connectionSuccess')}
          failedText={t('onboarding.connectionFailed')}
        />
      </Field>
    </div>
  );
}

export function PolishStep() {
  const { t } = useTranslation();
  const config = useZodStore((s) => s.config);
  const status = useZodStore((s) => s.llmTestStatus);
  const update = useZodStore((s) => s.updateConfig);
  const [models, setModels] = useState<string[]>([]);
  const list = useModelList({
    apiKey: config.llm_api_key,
    baseUrl: config.llm_base_url,
    models,
    setModels,
    autoFetch: 'always',
    onFailure: 'empty',
  });

  // One Groq key serves both services: entering the step with a speech key
  // and no chat key copies it (after the model list is watching, so the
  // copy counts as a change and the list follows 500 ms later).
  useEffect(() => {
    const c = useZodStore.getState().config;
    if (c.llm_provider === 'groq' && !c.llm_api_key && c.stt_api_key) {
      markKeyEdited('llm_api_key');
      useZodStore.getState().updateConfig({ llm_api_key: c.stt_api_key });
    }
  }, []);

  const test = () => {
    const c = useZodStore.getState().config;
    void runConnectionTest('llm', () =>
      commands.testLlmConnection(c.llm_api_key, c.llm_provider, c.llm_base_url, c.llm_model),
    );
  };
  return (
    <div className="flex flex-col gap-4">
      <Field label={t('onboarding.aiPolishService')}>
        <SelectField
          ariaLabel={t('onboarding.aiPolishService')}
          value={config.llm_provider}
          options={LLM_PROVIDERS}
          onChange={(value) => {
            update(llmProviderPatch(value, useZodStore.getState().config));
            resetConnectionTest('llm');
            setModels([]);
          }}
        />
      </Field>
      {config.llm_provider === 'groq' && <GroqKeyHelp />}
      <Field label={t('onboarding.apiKey')}>
        <ApiKeyField
          ariaLabel={t('onboarding.apiKey')}
          value={config.llm_api_key}
          placeholder={t('onboarding.enterApiKey')}
          testLabel={t('onboarding.test')}
          testing={status === 'testing'}
          onTest={test}
          onChange={(value) => {
            markKeyEdited('llm_api_key');
            update({ llm_api_key: value });
            resetConnectionTest('llm');
          }}
        />
        <ConnectionResult
          status={status}
          successText={t('onboarding.connectionSuccess')}
          failedText={t('onboarding.connectionFailedConfig')}
        />
      </Field>
      <Field label={t('onboarding.model')}>
        <ModelField
          ariaLabel={t('onboarding.model')}
          value={config.llm_model}
          onChange={(value) => update({ llm_model: value })}
          models={models}
          loading={list.loading}
          onRefresh={list.refresh}
          canRefresh={config.llm_base_url !== ''}
          refreshLabel={t('onboarding.fetchModels')}
          countText={t('onboarding.modelsAvailable', { count: models.length })}
          placeholder="glm-4.7"
        />
      </Field>
      <Field label={t('onboarding.baseUrl')}>
        <input
          type="text"
          aria-label={t('onboarding.baseUrl')}
          spellCheck={false}
          autoComplete="off"
          value={config.llm_base_url}
          placeholder={OTHER_BASE_URL_EXAMPLE}
          onChange={(e) => {
            update({ llm_base_url: e.target.value });
            resetConnectionTest('llm');
          }}
          className={`${fieldClass} w-full font-mono`}
        />
      </Field>
    </div>
  );
}

function Tip({ icon, title, desc }: { icon: ReactNode; title: ReactNode; desc: string }) {
  return (
    <li className="flex items-start gap-3">
      <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-[10px] bg-accent-light text-accent">{icon}</span>
      <span className="min-w-0 text-sm leading-snug">
        <span className="font-semibold text-fg">{title}</span> <span className="text-fg-2">{desc}</span>
      </span>
    </li>
  );
}

export function DoneStep() {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-col items-center gap-2 text-center">
        <span className="flex h-14 w-14 items-center justify-center rounded-full bg-success/15 text-success">
          <Check size={28} strokeWidth={2.6} aria-hidden="true" />
        </span>
        <h2 className="text-base font-semibold text-fg">{t('onboarding.doneTitle')}</h2>
        <p className="text-sm text-fg-2">{t('onboarding.doneSubtitle')}</p>
      </div>
      <ul className="flex flex-col gap-3">
        <li className="flex items-center gap-3">
          <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-[10px] bg-accent-light text-accent">
            <Keyboard size={16} aria-hidden="true" />
          </span>
          <HotkeyHint />
        </li>
        <Tip
          icon={<MousePointerClick size={16} aria-hidden="true" />}
          title={t('onboarding.tipClickCapsule')}
          desc={t('onboarding.tipClickCapsuleDesc')}
        />
        <Tip icon={<Move size={16} aria-hidden="true" />} title={t('onboarding.tipDrag')} desc={t('onboarding.tipDragDesc')} />
        <Tip
          icon={<MousePointerClick size={16} className="scale-x-[-1]" aria-hidden="true" />}
          title={t('onboarding.tipRightClick')}
          desc={t('onboarding.tipRightClickDesc')}
        />
      </ul>
      <PromoBlock placement="onboarding" />
    </div>
  );
}
