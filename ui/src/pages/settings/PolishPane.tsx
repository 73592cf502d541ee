// The AI polish pane: the service frame (provider with its presets, key with
// its benchmark), then the model with the fetched suggestions, base URL, and
// the polish switches. The frame's provider choice empties the model list.
import { useTranslation } from 'react-i18next';

import { Switch } from '../../components/Switch';
import { useZodStore } from '../../store/zodStore';
import { fieldClass, SelectField } from './controls';
import { ModelField } from './ModelField';
import { Description, Section } from './layout';
import type { ModelList } from './modelList';
import { GROQ_BASE_URL, TARGET_LANGUAGES } from './providers';
import { ServicePane } from './ServicePane';

export function PolishPane({ modelList }: { modelList: ModelList }) {
  const { t } = useTranslation();
  const config = useZodStore((s) => s.config);
  const update = useZodStore((s) => s.updateConfig);
  const models = useZodStore((s) => s.llmModels);

  return (
    <ServicePane service="llm" onProviderChange={() => useZodStore.getState().setLlmModels([])}>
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
    </ServicePane>
  );
}
