// The AI polish pane: provider with its presets, key with its benchmark,
// model with the fetched suggestions, base URL, and the polish switches.
import { useTranslation } from 'react-i18next';

import { Switch } from '../../components/Switch';
import { useZodStore } from '../../store/zodStore';
import { benchLlm, resetConnectionTest } from './connectionTest';
import { ApiKeyField, ConnectionResult, fieldClass, ModelField, SelectField } from './controls';
import { Description, Section } from './layout';
import type { ModelList } from './modelList';
import { GROQ_BASE_URL, LLM_PROVIDERS, llmProviderPatch, TARGET_LANGUAGES } from './providers';

export function PolishPane({ modelList }: { modelList: ModelList }) {
  const { t } = useTranslation();
  const config = useZodStore((s) => s.config);
  const update = useZodStore((s) => s.updateConfig);
  const status = useZodStore((s) => s.llmTestStatus);
  const latency = useZodStore((s) => s.llmLatencyMs);
  const models = useZodStore((s) => s.llmModels);

  return (
    <div className="flex flex-col gap-7">
      <Section title={t('settings.provider')}>
        <SelectField
          ariaLabel={t('settings.provider')}
          value={config.llm_provider}
          options={LLM_PROVIDERS}
          onChange={(v) => {
            update(llmProviderPatch(v, useZodStore.getState().config));
            resetConnectionTest('llm');
            useZodStore.getState().setLlmModels([]);
          }}
        />
      </Section>

      <Section title={t('settings.apiKey')}>
        <ApiKeyField
          ariaLabel={t('settings.apiKey')}
          value={config.llm_api_key}
          placeholder={t('settings.enterApiKey')}
          onChange={(v) => {
            update({ llm_api_key: v });
            resetConnectionTest('llm');
          }}
          testLabel={t('settings.test')}
          testing={status === 'testing'}
          onTest={() => void benchLlm()}
        />
        <ConnectionResult
          status={status}
          latencyMs={latency}
          successText={t('settings.connectionSuccess')}
          failedText={t('settings.connectionFailed')}
        />
        <Description>{t('settings.storedLocally')}</Description>
      </Section>

      <Section title={t('settings.model')}>
        <ModelField
          ariaLabel={t('settings.model')}
          value={config.llm_model}
          placeholder="e.g. openai/gpt-oss-120b"
          onChange={(v) => {
            update({ llm_model: v });
            useZodStore.getState().setLlmLatencyMs(null);
          }}
          models={models}
          loading={modelList.loading}
          onRefresh={modelList.refresh}
          canRefresh={!!config.llm_base_url}
          refreshLabel={t('settings.fetchModels')}
          countText={t('settings.modelsAvailable', { count: models.length })}
        />
        <Description>{t('settings.modelDesc')}</Description>
      </Section>

      <Section title={t('settings.baseUrl')}>
        <input
          type="url"
          aria-label={t('settings.baseUrl')}
          spellCheck={false}
          autoComplete="off"
          value={config.llm_base_url}
          placeholder={GROQ_BASE_URL}
          onChange={(e) => update({ llm_base_url: e.target.value })}
          className={`${fieldClass} w-full font-mono`}
        />
        <Description>{t('settings.baseUrlDesc')}</Description>
      </Section>

      <div className="flex flex-col gap-4">
        <div className="flex flex-col gap-1.5">
          <Switch
            checked={config.polish_enabled}
            onChange={(v) => update({ polish_enabled: v })}
            label={t('settings.enableAiPolish')}
          />
          <Description>{t('settings.enableAiPolishDesc')}</Description>
        </div>
        <div className="flex flex-col gap-1.5">
          <Switch
            checked={config.translate_enabled}
            onChange={(v) => update({ translate_enabled: v })}
            label={t('settings.translationMode')}
          />
          <Description>{t('settings.translationModeDesc')}</Description>
        </div>
        <div className="flex flex-col gap-1.5">
          <Switch
            checked={config.selected_text_enabled}
            onChange={(v) => update({ selected_text_enabled: v })}
            label={t('settings.selectedTextContext')}
          />
          {config.selected_text_enabled && <Description>{t('settings.selectedTextContextDesc')}</Description>}
        </div>
      </div>

      {config.translate_enabled && (
        <Section title={t('settings.targetLanguage')}>
          <SelectField
            ariaLabel={t('settings.targetLanguage')}
            value={config.target_lang}
            options={TARGET_LANGUAGES}
            onChange={(v) => update({ target_lang: v })}
          />
          <Description>{t('settings.targetLanguageDesc')}</Description>
        </Section>
      )}
    </div>
  );
}
