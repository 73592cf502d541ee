// The speech recognition pane: provider, key with its benchmark, language.
import { useTranslation } from 'react-i18next';

import { useZodStore } from '../../store/zodStore';
import { benchStt, resetConnectionTest } from './connectionTest';
import { ApiKeyField, ConnectionResult, SelectField } from './controls';
import { Description, Section } from './layout';
import { STT_LANGUAGES, STT_PROVIDERS } from './providers';

export function SpeechPane() {
  const { t } = useTranslation();
  const config = useZodStore((s) => s.config);
  const update = useZodStore((s) => s.updateConfig);
  const status = useZodStore((s) => s.sttTestStatus);
  const latency = useZodStore((s) => s.sttLatencyMs);

  return (
    <div className="flex flex-col gap-7">
      <Section title={t('settings.provider')}>
        <SelectField
          ariaLabel={t('settings.provider')}
          value={config.stt_provider}
          options={STT_PROVIDERS}
          onChange={(v) => {
            update({ stt_provider: v });
            resetConnectionTest('stt');
          }}
        />
      </Section>

      <Section title={t('settings.apiKey')}>
        <ApiKeyField
          ariaLabel={t('settings.apiKey')}
          value={config.stt_api_key}
          placeholder={t('settings.enterApiKey')}
          onChange={(v) => {
            update({ stt_api_key: v });
            resetConnectionTest('stt');
          }}
          testLabel={t('settings.test')}
          testing={status === 'testing'}
          onTest={() => void benchStt()}
        />
        <ConnectionResult
          status={status}
          latencyMs={latency}
          successText={t('settings.connectionSuccess')}
          failedText={t('settings.connectionFailed')}
        />
        <Description>{t('settings.storedLocally')}</Description>
        <Description>{t('settings.groqKeyHint')}</Description>
      </Section>

      <Section title={t('settings.sttLanguage')}>
        <SelectField
          ariaLabel={t('settings.sttLanguage')}
          value={config.stt_language}
          options={STT_LANGUAGES}
          onChange={(v) => update({ stt_language: v })}
        />
        <Description>{t('settings.sttLanguageDesc')}</Description>
      </Section>
    </div>
  );
}
