// Texts of the history page, in both languages (same keys, same
// placeholders).
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
  history: {
    title: 'History',
    searchPlaceholder: 'Search dictations',
    noResults: 'Nothing found.',
    noHistory: 'No dictations yet.',
    noHistoryHint: 'Press your hotkey and speak — the text will show up here.',
    today: 'Today',
    yesterday: 'Yesterday',
    copied: 'Copied',
    clearAll: 'Clear history',
    clearTitle: 'Clear the whole history?',
    clearBody: 'Every dictation is deleted from this computer, and the statistics start again from zero. This cannot be undone.',
    clearCancel: 'Cancel',
    clearConfirmBtn: 'Clear',
    failedToCopy: 'Could not copy the text.',
    failedToClear: 'Could not clear the history.',
  },
};

export default en;
