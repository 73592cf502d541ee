// Texts of the frame of the main window: sidebar, start-up screens, banner,
// toasts raised by events, promotions heading, and the saved-time format the
// sidebar shares with the home page.
// Russian; the same keys and placeholders as the English module beside it.
import type { TextTree } from './merge';

const ru: TextTree = {
  zod: {
    name: 'Quor Dive',
    tagline: 'Говорите — оно печатает.',
    loading: 'Загрузка…',
    failedToLoad: 'Quor Dive не смог загрузить настройки и списки.',
    retry: 'Повторить',
    settingsFile: {
      title: 'Не удаётся прочитать файл настроек',
      position: 'строка {{line}}, столбец {{column}}',
      kept: 'Quor Dive не будет изменять этот файл и работает с настройками по умолчанию, пока файл не исправлен. Исправьте или удалите его, затем нажмите «Повторить».',
      openFolder: 'Открыть папку',
      retry: 'Повторить',
      stillUnreadable: 'Файл по-прежнему не читается.',
      openFolderFailed: 'Не удалось открыть папку: {{error}}',
    },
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
};

export default ru;
