// Texts of the dictionary page, in both languages (same keys, same
// placeholders).
// Russian; the same keys and placeholders as the English module beside it.
import type { TextTree } from '../../i18n/merge';

const ru: TextTree = {
  dictionary: {
    intro:
      'Имена, бренды и термины, которые распознавание путает. Добавьте слово так, как оно пишется, и, если нужно, как оно звучит, — Quor Dive подскажет его распознаванию и исправит текст, когда его услышит.',
    word: 'Слово',
    pronunciation: 'Произношение',
    pronunciationOptional: 'Как звучит (необязательно)',
    add: 'Добавить',
    remove: 'Удалить',
    noEntries: 'Слов пока нет.',
    failedToAdd: 'Не удалось добавить слово. Слово и произношение — не длиннее 100 символов.',
    failedToRemove: 'Не удалось удалить слово.',
    notReloaded: 'Изменение сохранено, но список не удалось обновить — возможно, он его пока не показывает.',
  },
};

export default ru;
