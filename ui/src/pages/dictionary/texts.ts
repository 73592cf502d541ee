// Texts of the dictionary page, in both languages (same keys, same
// placeholders).
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
    dictionary: {
      intro:
        'Names, brands and terms the recogniser tends to get wrong. Add the word as it should be written and, if it helps, how it sounds — Quor Dive tells the recogniser about it and fixes the text when it hears it.',
      word: 'Word',
      pronunciation: 'Pronunciation',
      pronunciationOptional: 'How it sounds (optional)',
      add: 'Add',
      remove: 'Remove',
      noEntries: 'No words yet.',
      failedToAdd: 'Could not add the word. Words and pronunciations may be up to 100 characters.',
      failedToRemove: 'Could not remove the word.',
    },
  },
  ru: {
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
    },
  },
};

export default texts;
