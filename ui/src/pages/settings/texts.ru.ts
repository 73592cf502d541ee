// Texts of the settings page. The shell defines settings.hotkeyOccupied*, the about page
// the settings keys it shows (author, website, guide, language).
// Russian; the same keys and placeholders as the English module beside it.
import type { TextTree } from '../../i18n/merge';

const ru: TextTree = {
  settings: {
    title: 'Настройки',
    general: 'Общие',
    speechRecognition: 'Распознавание речи',
    aiPolish: 'ИИ-редактирование',

    hotkey: 'Горячая клавиша',
    pressKeyCombination: 'Нажмите сочетание клавиш…',
    hotkeySave: 'Сохранить сейчас',
    hotkeyCancel: 'Отмена',
    hotkeyNeedsModifier:
      '{{key}} без модификатора занял бы клавишу во всех программах. Добавьте Ctrl, Alt или Shift.',
    hotkeyNeedsSecondModifier:
      '{{combo}} в одиночку зажимается при любом Ctrl+C и запускал бы диктовку сам собой. Добавьте второй модификатор (например, Ctrl+Alt) или обычную клавишу.',
    holdToTalk: 'Удерживать для записи',
    toggleOnOff: 'Переключатель Вкл/Выкл',
    hotkeyModeDesc:
      'В режиме удержания запись идёт, пока клавиши зажаты, и останавливается, когда вы их отпускаете. Переключатель: первое нажатие начинает запись, второе — останавливает.',

    outputMode: 'Вывод текста',
    keyboardSimulation: 'Эмуляция клавиатуры',
    clipboardPaste: 'Вставка из буфера',
    outputModeDesc:
      'Эмуляция клавиатуры печатает текст посимвольно, как очень быстрый наборщик; этот способ выбран по умолчанию. Вставка из буфера вставляет весь текст сразу через Ctrl/Cmd+V и оставляет его в буфере обмена.',

    maxRecordingDuration: 'Максимальная длина записи',
    maxRecordingDurationDesc: 'Дойдя до этой длины, запись остановится сама.',
    minutesShort: 'м',

    capsuleOpacity: 'Прозрачность капсулы',
    capsuleOpacityDesc: 'Насколько заметна плавающая капсула поверх других окон.',

    other: 'Прочее',
    launchAtStartup: 'Запускать при входе в систему',
    startMinimized: 'Запускать свёрнутым в трей',
    hideCapsuleWhenIdle: 'Скрывать капсулу в простое',

    audioSafety: 'Записи',
    recordingsSafetyDesc:
      'Если распознавание не удалось, запись автоматически сохраняется на диск — её можно переслушать или переслать, ничего не теряется. Храним последние 20.',
    openRecordingsDir: 'Открыть папку записей',

    diagnostics: 'Диагностика',
    logDesc:
      'Если приложение зависает или падает — откройте папку логов и пришлите файл quor.log, это поможет найти причину.',
    openLogDir: 'Открыть папку логов',

    provider: 'Сервис',
    apiKey: 'API-ключ',
    enterApiKey: 'Вставьте ваш API-ключ',
    test: 'Проверить',
    connectionSuccess: 'Подключение работает',
    connectionFailed: 'Не удалось подключиться — проверьте ключ и сервис.',
    storedLocally: 'Ключи хранятся в системной связке ключей на этом компьютере и отправляются только выбранному сервису.',
    groqKeyHint:
      'Ключа ещё нет? Откройте консоль Groq, создайте API-ключ и вставьте его сюда. У бесплатного тарифа есть дневной лимит; после него до следующего дня работает запасная модель.',
    sttLanguage: 'Язык речи',
    sttLanguageDesc: 'В режиме «Авто» язык определяется сам; выберите его, если речь часто принимается за другой язык.',

    model: 'Модель',
    modelDesc: 'Чат-модель, которая чистит, переписывает или переводит сказанное.',
    fetchModels: 'Загрузить список моделей',
    modelsAvailable: 'Доступно моделей: {{count}}',
    baseUrl: 'Базовый адрес',
    baseUrlDesc: 'Адрес любого сервиса, совместимого с OpenAI. Его заполняют готовые настройки сервисов.',
    enableAiPolish: 'Включить ИИ-редактирование',
    enableAiPolishDesc:
      'Убирает слова-паразиты, расставляет знаки препинания и подстраивает стиль под программу, в которую вы диктуете. Если выключено, текст вставляется как распознан.',
    translationMode: 'Режим перевода',
    translationModeDesc: 'Переводит сказанное на целевой язык перед вставкой.',
    selectedTextContext: 'Контекст из выделенного текста',
    selectedTextContextDesc:
      'Если в программе выделен текст, ваши слова становятся указанием для него: «сделай короче», «переведи на немецкий». Результат заменяет выделение.',
    targetLanguage: 'Целевой язык',
    targetLanguageDesc: 'Язык, на который переводится диктовка.',
  },
};

export default ru;
