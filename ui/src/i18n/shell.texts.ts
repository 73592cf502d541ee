// Texts of the frame of the main window: sidebar, start-up screens, banner,
// toasts raised by events, promotions heading, and the saved-time format the
// sidebar shares with the home page.
import type { TextModule } from './merge';

const texts: TextModule = {
  en: {
    zod: {
      name: 'Quor Dive',
      tagline: 'Speak. It types.',
      loading: 'Loading…',
      failedToLoad: 'Quor Dive could not load your settings and lists.',
      retry: 'Try again',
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
  },
  ru: {
    zod: {
      name: 'Quor Dive',
      tagline: 'Говорите — оно печатает.',
      loading: 'Загрузка…',
      failedToLoad: 'Quor Dive не смог загрузить настройки и списки.',
      retry: 'Повторить',
    },
    nav: {
      home: 'Главная',
      settings: 'Настройки',
      history: 'История',
      privacy: 'Приватность',
      method: 'Как считается время',
      dictionary: 'Словарь',
      snippets: 'Сниппеты',
      about: 'О программе',
      report: 'Сообщить о проблеме',
      savedTotal: 'Сэкономлено всего: {{time}}',
    },
    promo: {
      heading: 'Другие проекты автора',
    },
    toast: {
      audioSaved: 'Запись не распозналась, но сохранена — открыть папку записей можно в Настройках.',
      llmFallbackRate:
        'Дневной лимит основной модели Groq исчерпан — до завтра текст обрабатывает запасная, она слабее.',
    },
    home: {
      time: {
        hoursMinutes: '{{h}} ч {{m}} мин',
        minutes: '{{m}} мин',
      },
    },
    settings: {
      hotkeyOccupied:
        'Сочетание {{hotkey}} занято другой программой — Quor Dive его не получает, поэтому запись не начинается. Выберите другое сочетание в настройках.',
      hotkeyOccupiedAction: 'Выбрать другое',
    },
  },
};

export default texts;
