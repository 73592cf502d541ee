// Texts of the about page. They live in the settings section, beside the
// keys the settings page defines in its own module.
// Russian; the same keys and placeholders as the English module beside it.
import type { TextTree } from '../../i18n/merge';

const ru: TextTree = {
  settings: {
    aboutDescription:
      'Quor Dive превращает речь в текст в любой программе: зажмите сочетание клавиш, скажите, отпустите — слова появятся там, где стоит курсор, а при желании ИИ их ещё и причешет.',
    guideTitle: 'Как пользоваться',
    guideStep1: 'Вставьте API-ключ Groq в «Настройки → Распознавание речи» и проверьте его.',
    guideStep2: 'Зажмите {{hotkey}}, говорите и отпустите — текст появится там, где стоит курсор.',
    guideStep3: 'Пока вы говорите, капсула внизу экрана показывает, что идёт запись.',
    guideStep4: 'Если имя или термин упорно распознаётся неверно, добавьте его в «Словарь».',
    guideStep5: 'Перевод и правка выделенного текста — в «Настройки → ИИ-редактирование».',
    guideStep6: 'Ключи и словарь остаются на этом компьютере и сохраняются при обновлениях.',
    language: 'Язык интерфейса',
    languageNotSaved: 'Язык переключён, но не сохранён: {{error}}',
    author: 'Автор',
    authorName: 'Илья Воронов',
    authorNote:
      'Quor Dive делает один разработчик, которому хотелось писать голосом, не отправляя свои тексты в чужое облако.',
    visit: 'Открыть',
    website: 'Сайт',
    updatesNote:
      'Quor Dive не обновляется сам и не проверяет новые версии. Новые выпуски публикуются на сайте автора.',
    updatesLabel: 'Скачать последнюю версию',
  },
};

export default ru;
