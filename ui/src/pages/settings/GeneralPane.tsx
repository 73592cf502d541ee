// The general pane: hotkey and its mode, output, recording length, capsule
// opacity, start-up switches, and the recordings and log folders.
import { FolderOpen } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { SegmentedControl } from '../../components/SegmentedControl';
import { Switch } from '../../components/Switch';
import { commands } from '../../lib/commands';
import { useZodStore } from '../../store/zodStore';
import { durationLabel, opacityPercent } from './format';
import { HotkeyRecorder } from './HotkeyRecorder';
import { Description, Section, Slider } from './layout';

// A folder that cannot be opened (no file manager, say) is only logged.
function FolderButton({ label, open }: { label: string; open: () => Promise<unknown> }) {
  return (
    <button
      type="button"
      onClick={() => void open().catch((e) => console.warn('cannot open the folder', e))}
      className="jelly-btn flex items-center gap-2 self-start px-3.5 py-2 text-sm text-fg"
    >
      <FolderOpen size={15} aria-hidden="true" className="shrink-0" />
      {label}
    </button>
  );
}

// Options side by side while their labels fit, else on rows of their own
// (long Russian words in a narrow window).
const WRAPPING = 'flex-wrap [&>button]:basis-auto';

export function GeneralPane() {
  const { t } = useTranslation();
  const config = useZodStore((s) => s.config);
  const update = useZodStore((s) => s.updateConfig);
  const opacity = opacityPercent(config.capsule_opacity);

  return (
    <div className="flex flex-col gap-7">
      <Section title={t('settings.hotkey')}>
        <HotkeyRecorder />
        <SegmentedControl
          ariaLabel={t('settings.hotkey')}
          className={WRAPPING}
          options={[
            { value: 'hold', label: t('settings.holdToTalk') },
            { value: 'toggle', label: t('settings.toggleOnOff') },
          ]}
          value={config.hotkey_mode === 'toggle' ? 'toggle' : 'hold'}
          onChange={(v) => update({ hotkey_mode: v })}
        />
        <Description>{t('settings.hotkeyModeDesc')}</Description>
      </Section>

      <Section title={t('settings.outputMode')}>
        <SegmentedControl
          ariaLabel={t('settings.outputMode')}
          className={WRAPPING}
          options={[
            { value: 'keyboard', label: t('settings.keyboardSimulation') },
            { value: 'clipboard', label: t('settings.clipboardPaste') },
          ]}
          value={config.output_mode}
          onChange={(v) => update({ output_mode: v })}
        />
        <Description>{t('settings.outputModeDesc')}</Description>
      </Section>

      <Section title={t('settings.maxRecordingDuration')}>
        <Slider
          label={t('settings.maxRecordingDuration')}
          min={10}
          max={3600}
          step={10}
          value={config.max_recording_seconds}
          valueText={durationLabel(config.max_recording_seconds, t('settings.minutesShort'))}
          onChange={(v) => update({ max_recording_seconds: v })}
        />
        <Description>{t('settings.maxRecordingDurationDesc')}</Description>
      </Section>

      <Section title={t('settings.capsuleOpacity')}>
        <Slider
          label={t('settings.capsuleOpacity')}
          min={20}
          max={100}
          step={5}
          value={opacity}
          valueText={`${opacity}%`}
          onChange={(v) => update({ capsule_opacity: v / 100 })}
        />
        <Description>{t('settings.capsuleOpacityDesc')}</Description>
      </Section>

      <Section title={t('settings.other')}>
        <div className="flex flex-col gap-3">
          <Switch
            checked={config.auto_start}
            onChange={(v) => update({ auto_start: v })}
            label={t('settings.launchAtStartup')}
          />
          {config.auto_start && (
            <Switch
              checked={config.start_minimized}
              onChange={(v) => update({ start_minimized: v })}
              label={t('settings.startMinimized')}
            />
          )}
          <Switch
            checked={config.capsule_auto_hide}
            onChange={(v) => update({ capsule_auto_hide: v })}
            label={t('settings.hideCapsuleWhenIdle')}
          />
        </div>
      </Section>

      <Section title={t('settings.audioSafety')}>
        <Description>{t('settings.recordingsSafetyDesc')}</Description>
        <FolderButton label={t('settings.openRecordingsDir')} open={commands.openRecordingsDir} />
      </Section>

      <Section title={t('settings.diagnostics')}>
        <Description>{t('settings.logDesc')}</Description>
        <FolderButton label={t('settings.openLogDir')} open={commands.openLogDir} />
      </Section>
    </div>
  );
}
