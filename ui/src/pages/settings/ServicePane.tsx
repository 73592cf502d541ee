// The frame of the speech and the chat pane: the provider and the key with
// its benchmark and result line, the same for both services, then the
// pane's own rows (`children`). What differs between the services (their
// config fields, providers, what choosing a provider writes, the benchmark)
// is in SERVICES.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import type { TestStatus, ZodConfig } from '../../store/types';
import { useZodStore, type ZodStore } from '../../store/zodStore';
import { benchLlm, benchStt, resetConnectionTest, type ServiceKind } from './connectionTest';
import { ApiKeyField, ConnectionResult, SelectField } from './controls';
import { Description, Section } from './layout';
import { LLM_PROVIDERS, llmProviderPatch, STT_PROVIDERS, type ProviderOption } from './providers';

interface Service {
  providers: readonly ProviderOption[];
  provider: (c: ZodConfig) => string;
  apiKey: (c: ZodConfig) => string;
  // The settings patch of choosing `provider` while `current` is edited.
  providerPatch: (provider: string, current: ZodConfig) => Partial<ZodConfig>;
  keyPatch: (key: string) => Partial<ZodConfig>;
  status: (s: ZodStore) => TestStatus;
  latency: (s: ZodStore) => number | null;
  bench: () => Promise<void>;
}

const SERVICES: Readonly<Record<ServiceKind, Service>> = {
  stt: {
    providers: STT_PROVIDERS,
    provider: (c) => c.stt_provider,
    apiKey: (c) => c.stt_api_key,
    providerPatch: (provider) => ({ stt_provider: provider }),
    keyPatch: (key) => ({ stt_api_key: key }),
    status: (s) => s.sttTestStatus,
    latency: (s) => s.sttLatencyMs,
    bench: benchStt,
  },
  llm: {
    providers: LLM_PROVIDERS,
    provider: (c) => c.llm_provider,
    apiKey: (c) => c.llm_api_key,
    providerPatch: llmProviderPatch,
    keyPatch: (key) => ({ llm_api_key: key }),
    status: (s) => s.llmTestStatus,
    latency: (s) => s.llmLatencyMs,
    bench: benchLlm,
  },
};

interface ServicePaneProps {
  service: ServiceKind;
  // Called after a provider was chosen and written to `config`.
  onProviderChange?: () => void;
  // Notes under the key, after the one every key has.
  keyNotes?: ReactNode;
  children: ReactNode;
}

export function ServicePane({ service, onProviderChange, keyNotes, children }: ServicePaneProps) {
  const { t } = useTranslation();
  const svc = SERVICES[service];
  const config = useZodStore((s) => s.config);
  const update = useZodStore((s) => s.updateConfig);
  const status = useZodStore(svc.status);
  const latency = useZodStore(svc.latency);

  return (
    <div className="flex flex-col gap-7">
      <Section title={t('settings.provider')}>
        <SelectField
          ariaLabel={t('settings.provider')}
          value={svc.provider(config)}
          options={svc.providers}
          onChange={(v) => {
            update(svc.providerPatch(v, useZodStore.getState().config));
            resetConnectionTest(service);
            onProviderChange?.();
          }}
        />
      </Section>

      <Section title={t('settings.apiKey')}>
        <ApiKeyField
          ariaLabel={t('settings.apiKey')}
          value={svc.apiKey(config)}
          placeholder={t('settings.enterApiKey')}
          onChange={(v) => {
            update(svc.keyPatch(v));
            resetConnectionTest(service);
          }}
          testLabel={t('settings.test')}
          testing={status === 'testing'}
          onTest={() => void svc.bench()}
        />
        <ConnectionResult
          status={status}
          latencyMs={latency}
          successText={t('settings.connectionSuccess')}
          failedText={t('settings.connectionFailed')}
        />
        <Description>{t('settings.storedLocally')}</Description>
        {keyNotes}
      </Section>

      {children}
    </div>
  );
}
