// Texts of the dictionary page, in both languages (same keys, same
// placeholders).
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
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
    notReloaded: 'The change is saved, but the list could not be reloaded, so it may not show it yet.',
  },
};

export default en;
