// Texts of the snippets page, in both languages (same keys, same
// placeholders). "добавь" is the spoken snippet command in both languages.
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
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
    notReloaded: 'The change is saved, but the list could not be reloaded, so it may not show it yet.',
  },
};

export default en;
