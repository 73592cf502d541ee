import { describe, expect, it } from 'vitest';

import { DEFAULT_UI_CONFIG, initialZodFields, useZodStore } from './zodStore';

describe('ZodStore', () => {
  it('has a setter named after every field', () => {
    const s = useZodStore.getState() as unknown as Record<string, unknown>;
    for (const field of Object.keys(initialZodFields())) {
      const setter = `set${field[0].toUpperCase()}${field.slice(1)}`;
      expect(typeof s[setter], setter).toBe('function');
      (s[setter] as (v: unknown) => void)('marker');
      expect((useZodStore.getState() as unknown as Record<string, unknown>)[field]).toBe('marker');
    }
  });

  it('updateConfig merges keys into config and leaves savedConfig alone', () => {
    const saved = { ...DEFAULT_UI_CONFIG };
    useZodStore.getState().setSavedConfig(saved);
    useZodStore.getState().updateConfig({ hotkey: 'Ctrl+Alt', hourly_rate: 12.5 });
    const { config, savedConfig } = useZodStore.getState();
    expect(config).toEqual({ ...DEFAULT_UI_CONFIG, hotkey: 'Ctrl+Alt', hourly_rate: 12.5 });
    expect(savedConfig).toEqual(DEFAULT_UI_CONFIG);
  });

  it('resetConfig copies savedConfig only when it is set', () => {
    const s = useZodStore.getState();
    s.updateConfig({ theme: 'dark' });
    s.resetConfig();
    expect(useZodStore.getState().config.theme).toBe('dark');
    s.setSavedConfig({ ...DEFAULT_UI_CONFIG, theme: 'light' });
    s.resetConfig();
    expect(useZodStore.getState().config.theme).toBe('light');
    // A copy: editing config afterwards leaves the baseline as it was.
    useZodStore.getState().updateConfig({ theme: 'dark' });
    expect(useZodStore.getState().savedConfig?.theme).toBe('light');
  });

  it('appendPolishedChunk appends in arrival order; resetRecording clears the recording fields only', () => {
    const s = useZodStore.getState();
    s.appendPolishedChunk('Hel');
    s.appendPolishedChunk('lo');
    s.setAudioVolume(0.7);
    s.setPartialTranscript('hel');
    s.setFinalTranscript('hello');
    s.setSttChunkProgress({ current: 1, total: 2 });
    s.setPipelineError('STT_RATE_LIMIT');
    expect(useZodStore.getState().polishedText).toBe('Hello');
    s.resetRecording();
    const after = useZodStore.getState();
    expect(after).toMatchObject({
      audioVolume: 0,
      partialTranscript: '',
      finalTranscript: '',
      polishedText: '',
      sttChunkProgress: null,
      pipelineError: 'STT_RATE_LIMIT',
    });
  });

  it('DEFAULT_UI_CONFIG holds the page defaults, without the two program-only keys', () => {
    expect(Object.keys(DEFAULT_UI_CONFIG)).toHaveLength(24);
    expect(DEFAULT_UI_CONFIG).not.toHaveProperty('is_supporter');
    expect(DEFAULT_UI_CONFIG).not.toHaveProperty('output_mode_migrated');
    expect(DEFAULT_UI_CONFIG).toMatchObject({
      output_mode: 'clipboard',
      auto_start: false,
      max_recording_seconds: 30,
      capsule_opacity: 1,
      ui_language: 'ru',
      currency: '₽',
      llm_base_url: 'https://api.groq.com/openai/v1',
    });
  });
});
