// The speech recognition pane: the service frame (provider, key with its
// benchmark) and the language.
import { useTranslation } from 'react-i18next';

import { useZodStore } from '../../store/zodStore';
import { SelectField } from './controls';
import { Description, Section } from './layout';
import { STT_LANGUAGES } from './providers';
import { ServicePane } from './ServicePane';

export function SpeechPane() {
  const { t } = useTranslation();
  const language = useZodStore((s) => s.config.stt_language);
  const update = useZodStore((s) => s.updateConfig);

  return (
    <ServicePane service="stt" keyNotes={<Description>{t('settings.groqKeyHint')}</Description>}>
      <Section title={t('settings.sttLanguage')}>
        <SelectField
          ariaLabel={t('settings.sttLanguage')}
          value={language}
          options={STT_LANGUAGES}
          onChange={(v) => update({ stt_language: v })}
        />
        <Description>{t('settings.sttLanguageDesc')}</Description>
      </Section>
    </ServicePane>
  );
}
