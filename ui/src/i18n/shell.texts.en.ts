// Texts of the frame of the main window: sidebar, start-up screens, banner,
// toasts raised by events, promotions heading, and the saved-time format the
// sidebar shares with the home page.
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from './merge';

const en: TextTree = {
  zod: {
    name: 'Quor Dive',
    tagline: 'Speak. It types.',
    loading: 'Loading…',
    failedToLoad: 'Quor Dive could not load your settings and lists.',
    retry: 'Try again',
    settingsFile: {
      title: 'The settings file cannot be read',
      position: 'line {{line}}, column {{column}}',
      kept: 'Quor Dive will not change this file and runs on its default settings until it is fixed. Correct the file or remove it, then press Retry.',
      openFolder: 'Open folder',
      retry: 'Retry',
      stillUnreadable: 'The file still cannot be read.',
      openFolderFailed: 'Could not open the folder: {{error}}',
    },
  },
  nav: {
    home: 'Home',
    settings: 'Settings',
    history: 'History',
    privacy: 'Privacy',
    method: 'How time is counted',
    dictionary: 'Dictionary',
    snippets: 'Snippets',
    about: 'About',
    report: 'Report a problem',
    savedTotal: 'Saved in total: {{time}}',
  },
  promo: {
    heading: 'Other projects by the author',
  },
  toast: {
    audioSaved: 'Transcription failed, but the recording was saved — open the recordings folder in Settings.',
    llmFallbackRate:
      "Groq's daily limit for the main model is used up — until tomorrow a weaker backup model polishes your text.",
  },
  home: {
    time: {
      hoursMinutes: '{{h}} h {{m}} min',
      minutes: '{{m}} min',
    },
  },
  settings: {
    hotkeyOccupied:
      'The {{hotkey}} shortcut is taken by another app — Quor Dive never receives it, so recording never starts. Pick a different combination in settings.',
    hotkeyOccupiedAction: 'Choose another',
  },
};

export default en;
