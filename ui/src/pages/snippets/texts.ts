// Texts of the snippets page, in both languages (same keys, same
// placeholders). "добавь" is the spoken snippet command in both languages.
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
    snippets: {
      intro:
        'Text you insert often — a signature, an address, a link. Say “добавь” and the trigger phrase while dictating, and Quor Dive puts the whole text in its place.',
      triggerPlaceholder: 'Trigger phrase',
      bodyPlaceholder: 'Text to insert',
      add: 'Add',
      remove: 'Remove',
      spoken: 'Say: добавь {{trigger}}',
      noEntries: 'No snippets yet.',
      failedToAdd:
        'Could not add the snippet. Is the trigger already in use? Triggers may be up to 100 characters, texts up to 2000.',
      failedToRemove: 'Could not remove the snippet.',
    },
  },
  ru: {
    snippets: {
      intro:
        'Текст, который вы часто вставляете: подпись, адрес, ссылку. Скажите во время диктовки «добавь» и фразу-триггер — Quor Dive подставит вместо них весь текст.',
      triggerPlaceholder: 'Фраза-триггер',
      bodyPlaceholder: 'Текст для вставки',
      add: 'Добавить',
      remove: 'Удалить',
      spoken: 'Скажите: добавь {{trigger}}',
      noEntries: 'Сниппетов пока нет.',
      failedToAdd:
        'Не удалось добавить сниппет. Может быть, такой триггер уже есть? Триггер — до 100 символов, текст — до 2000.',
      failedToRemove: 'Не удалось удалить сниппет.',
    },
  },
};

export default texts;
