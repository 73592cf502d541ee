// Texts of the snippets page, in both languages (same keys, same
// placeholders). "добавь" is the spoken snippet command in both languages.
// Russian; the same keys and placeholders as the English module beside it.
import type { TextTree } from '../../i18n/merge';

const ru: TextTree = {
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
    notReloaded: 'Изменение сохранено, но список не удалось обновить — возможно, он его пока не показывает.',
  },
};

export default ru;
