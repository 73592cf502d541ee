// Texts of the history page, in both languages (same keys, same
// placeholders).
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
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
  },
  ru: {
    history: {
      title: 'История',
      searchPlaceholder: 'Поиск по диктовкам',
      noResults: 'Ничего не найдено.',
      noHistory: 'Диктовок пока нет.',
      noHistoryHint: 'Нажмите горячую клавишу и говорите — текст появится здесь.',
      today: 'Сегодня',
      yesterday: 'Вчера',
      copied: 'Скопировано',
      clearAll: 'Очистить историю',
      clearTitle: 'Очистить всю историю?',
      clearBody: 'Все диктовки будут удалены с этого компьютера, а статистика начнётся с нуля. Отменить это нельзя.',
      clearCancel: 'Отмена',
      clearConfirmBtn: 'Очистить',
      failedToCopy: 'Не удалось скопировать текст.',
      failedToClear: 'Не удалось очистить историю.',
    },
  },
};

export default texts;
