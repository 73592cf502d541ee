// Texts of the history page, in both languages (same keys, same
// placeholders).
// Russian; the same keys and placeholders as the English module beside it.
import type { TextTree } from '../../i18n/merge';

const ru: TextTree = {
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
};

export default ru;
