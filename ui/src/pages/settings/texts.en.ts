// Texts of the settings page. The shell defines settings.hotkeyOccupied*, the about page
// the settings keys it shows (author, website, guide, language).
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
  settings: {
    title: 'Settings',
    general: 'General',
    speechRecognition: 'Speech Recognition',
    aiPolish: 'AI Polish',

    hotkey: 'Hotkey',
    pressKeyCombination: 'Press a key combination…',
    hotkeySave: 'Save now',
    hotkeyCancel: 'Cancel',
    hotkeyNeedsModifier: '{{key}} alone would take that key away from every app. Add Ctrl, Alt or Shift.',
    hotkeyNeedsSecondModifier:
      '{{combo}} on its own is held during any Ctrl+C and would start dictation by itself. Add a second modifier (Ctrl+Alt, say) or a regular key.',
    holdToTalk: 'Hold to Talk',
    toggleOnOff: 'Toggle On/Off',
    hotkeyModeDesc:
      'Hold to Talk records while the keys are held and stops when you let go. Toggle starts with one press and stops with the next.',

    outputMode: 'Output',
    keyboardSimulation: 'Keyboard Simulation',
    clipboardPaste: 'Clipboard Paste',
    outputModeDesc:
      'Keyboard simulation types the text character by character, like a very fast typist; it is the default. Clipboard paste inserts everything at once through Ctrl/Cmd+V and leaves the text on the clipboard.',

    maxRecordingDuration: 'Maximum recording length',
    maxRecordingDurationDesc: 'A recording stops by itself when it reaches this length.',
    minutesShort: 'm',

    capsuleOpacity: 'Capsule opacity',
    capsuleOpacityDesc: 'How visible the floating capsule is over other windows.',

    other: 'Other',
    launchAtStartup: 'Launch at Startup',
    startMinimized: 'Start minimized to tray',
    hideCapsuleWhenIdle: 'Hide capsule when idle',

    audioSafety: 'Recordings',
    recordingsSafetyDesc:
      'If transcription fails, the recording is saved to disk automatically — you can replay or forward it, nothing is lost. We keep the last 20.',
    openRecordingsDir: 'Open recordings folder',

    diagnostics: 'Diagnostics',
    logDesc:
      'If the app freezes or crashes, open the log folder and send the quor.log file — it helps pin down the cause.',
    openLogDir: 'Open log folder',

    provider: 'Provider',
    apiKey: 'API key',
    enterApiKey: 'Paste your API key',
    test: 'Test',
    connectionSuccess: 'Connection works',
    connectionFailed: 'Connection failed — check the key and the provider.',
    storedLocally: 'Keys are kept in the system keyring on this computer and sent only to the provider.',
    groqKeyHint:
      'No key yet? Open the Groq console, create an API key and paste it here. The free tier has a daily limit; after it a backup model takes over until the next day.',
    sttLanguage: 'Speech language',
    sttLanguageDesc: 'Auto recognises the language by itself; pick one if your speech is often mistaken for another.',

    model: 'Model',
    modelDesc: 'The chat model that cleans up, restyles or translates what you said.',
    fetchModels: 'Fetch the list of models',
    modelsAvailable: '{{count}} models available',
    baseUrl: 'Base URL',
    baseUrlDesc: 'The address of any OpenAI-compatible service. The provider presets fill it in.',
    enableAiPolish: 'Enable AI Polish',
    enableAiPolishDesc:
      'Removes filler words, fixes punctuation and fits the style to the app you dictate into. Off: the text goes out as recognised.',
    translationMode: 'Translation Mode',
    translationModeDesc: 'Translates what you say into the target language before it is typed.',
    selectedTextContext: 'Selected Text Context',
    selectedTextContextDesc:
      'With text selected in the app, your words are an instruction for it: “make this shorter”, “translate into German”. The result replaces the selection.',
    targetLanguage: 'Target language',
    targetLanguageDesc: 'The language your dictation is translated into.',
  },
};

export default en;
