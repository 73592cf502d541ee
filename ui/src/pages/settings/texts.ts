// Texts of the settings page, in both languages (same keys, same
// placeholders). The shell defines settings.hotkeyOccupied*, the about page
// the settings keys it shows (author, website, guide, language).
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
    settings: {
      title: 'Settings',
      general: 'General',
      speechRecognition: 'Speech Recognition',
      aiPolish: 'AI Polish',

      hotkey: 'Hotkey',
      pressKeyCombination: 'Press a key combination…',
      hotkeySave: 'Save now',
      hotkeyCancel: 'Cancel',
      hotkeyNeedsModifier: '{{key}} alone would take that key away from every app. Add Ctrl, Alt or Shift.',
      hotkeyNeedsSecondModifier:
        '{{combo}} on its own is held during any Ctrl+C and would start dictation by itself. Add a second modifier (Ctrl+Alt, say) or a regular key.',
      holdToTalk: 'Hold to Talk',
      toggleOnOff: 'Toggle On/Off',
      hotkeyModeDesc:
        'Hold to Talk records while the keys are held and stops when you let go. Toggle starts with one press and stops with the next.',

      outputMode: 'Output',
      keyboardSimulation: 'Keyboard Simulation',
      clipboardPaste: 'Clipboard Paste',
      outputModeDesc:
        'Keyboard simulation types the text character by character, like a very fast typist; it is the default. Clipboard paste inserts everything at once through Ctrl/Cmd+V and leaves the text on the clipboard.',

      maxRecordingDuration: 'Maximum recording length',
      maxRecordingDurationDesc: 'A recording stops by itself when it reaches this length.',
      minutesShort: 'm',

      capsuleOpacity: 'Capsule opacity',
      capsuleOpacityDesc: 'How visible the floating capsule is over other windows.',

      other: 'Other',
      launchAtStartup: 'Launch at Startup',
      startMinimized: 'Start minimized to tray',
      hideCapsuleWhenIdle: 'Hide capsule when idle',

      audioSafety: 'Recordings',
      recordingsSafetyDesc:
        'If transcription fails, the recording is saved to disk automatically — you can replay or forward it, nothing is lost. We keep the last 20.',
      openRecordingsDir: 'Open recordings folder',

      diagnostics: 'Diagnostics',
      logDesc:
        'If the app freezes or crashes, open the log folder and send the quor.log file — it helps pin down the cause.',
      openLogDir: 'Open log folder',

      provider: 'Provider',
      apiKey: 'API key',
      enterApiKey: 'Paste your API key',
      test: 'Test',
      connectionSuccess: 'Connection works',
      connectionFailed: 'Connection failed — check the key and the provider.',
      storedLocally: 'Keys are kept in the system keyring on this computer and sent only to the provider.',
      groqKeyHint:
        'No key yet? Open the Groq console, create an API key and paste it here. The free tier has a daily limit; after it a backup model takes over until the next day.',
      sttLanguage: 'Speech language',
      sttLanguageDesc: 'Auto recognises the language by itself; pick one if your speech is often mistaken for another.',

      model: 'Model',
      modelDesc: 'The chat model that cleans up, restyles or translates what you said.',
      fetchModels: 'Fetch the list of models',
      modelsAvailable: '{{count}} models available',
      baseUrl: 'Base URL',
      baseUrlDesc: 'The address of any OpenAI-compatible service. The provider presets fill it in.',
      enableAiPolish: 'Enable AI Polish',
      enableAiPolishDesc:
        'Removes filler words, fixes punctuation and fits the style to the app you dictate into. Off: the text goes out as recognised.',
      translationMode: 'Translation Mode',
      translationModeDesc: 'Translates what you say into the target language before it is typed.',
      selectedTextContext: 'Selected Text Context',
      selectedTextContextDesc:
        'With text selected in the app, your words are an instruction for it: “make this shorter”, “translate into German”. The result replaces the selection.',
      targetLanguage: 'Target language',
      targetLanguageDesc: 'The language your dictation is translated into.',
    },
  },
  ru: {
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
  },
};

export default texts;
