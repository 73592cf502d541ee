// Texts of the about page. They live in the settings section, beside the
// keys the settings page defines in its own module.
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
    settings: {
      aboutDescription:
        'Quor Dive turns your speech into text in any app: hold the hotkey, speak, let go — the words appear where your cursor is, tidied up by AI if you like.',
      guideTitle: 'How to use it',
      guideStep1: 'Paste your Groq API key in Settings → Speech Recognition and test it.',
      guideStep2: 'Hold {{hotkey}}, speak, then release — the text appears where your cursor is.',
      guideStep3: 'While you speak, the capsule at the bottom of the screen shows the recording.',
      guideStep4: 'If a name or a term keeps coming out wrong, add it to the Dictionary.',
      guideStep5: 'Translation and editing of selected text are in Settings → AI Polish.',
      guideStep6: 'Your keys and dictionary stay on this computer and are kept across updates.',
      language: 'Interface language',
      author: 'Author',
      authorName: 'Ilya Voronov',
      authorNote:
        'Quor Dive is made by one developer who wanted to write by voice without sending his texts to anyone’s cloud.',
      visit: 'Visit',
      website: 'Website',
      updatesNote:
        'Quor Dive never updates itself and never checks for new versions. New releases are published on the author’s site.',
      updatesLabel: 'Download the latest version',
    },
  },
  ru: {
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
  },
};

export default texts;
