// Texts of the home page, in both languages (same keys, same placeholders).
// The saved-time format (home.time.*) is the shell's, which the sidebar
// shares.
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
    home: {
      slogan: 'Speak instead of typing — and see what it gives you back.',
      hero: {
        today: 'Saved today',
        week: 'Saved this week',
        month: 'Saved in 30 days',
        year: 'Saved this year',
        all: 'Saved in total',
      },
      equiv: "That's {{n}} working days back in your hands.",
      since: 'Since you started — {{date}}',
      money: '≈ {{amount}} {{currency}} of your time',
      rate: {
        prompt: 'What is an hour of your time worth?',
        placeholder: 'Hourly rate',
        save: 'Save',
      },
      equation: {
        typed: 'Typing would take',
        spoke: 'you spoke',
        saved: 'saved',
      },
      period: {
        today: 'Today',
        week: 'Week',
        month: 'Month',
        year: 'Year',
        all: 'All time',
      },
      chart: {
        title: 'Minutes saved per day',
        sub_one: 'Last {{n}} day',
        sub_other: 'Last {{n}} days',
        today: 'today',
      },
      trio: {
        words: 'Words dictated',
        speed: 'Your speaking speed',
        wpmUnit: 'words/min',
        typingBaseline: 'typing — 40 words/min',
      },
      benefit:
        'Speech is about three times faster than typing. Every dictation gives back minutes you would have spent at the keyboard — and your hands and eyes stay free.',
      privacy: {
        title: 'Everything stays on this computer',
        teaser: 'History and statistics never leave your device. No accounts, no cloud, no telemetry.',
        more: 'How your privacy is kept',
      },
      method: {
        summary: 'How is the saved time counted?',
        intro: 'We compare the time typing the same words would take with the time you actually spoke.',
        formula: 'Saved = words ÷ 40 − your real recording time',
        points: [
          '40 words per minute is the average typing speed found by a study of over 1000 people in many countries.',
          'The recording time subtracted is measured, not estimated.',
          'Speech is about three times faster than typing.',
        ],
        more: 'More about the method',
      },
      stats: {
        total: 'Dictations',
        words: 'Words',
        today: 'Today',
        streak: 'Days in a row',
      },
      currentConfig: 'Current setup',
      sttProvider: 'Speech recognition',
      llmProvider: 'AI polish service',
      aiPolish: 'AI polish',
      enabled: 'On',
      disabled: 'Off',
      outputMode: 'Output',
    },
  },
  ru: {
    home: {
      slogan: 'Говорите вместо того, чтобы печатать, — и смотрите, сколько это возвращает.',
      hero: {
        today: 'Сэкономлено сегодня',
        week: 'Сэкономлено за неделю',
        month: 'Сэкономлено за 30 дней',
        year: 'Сэкономлено за год',
        all: 'Сэкономлено всего',
      },
      equiv: 'Это {{n}} рабочих дней, которые вернулись к вам.',
      since: 'С начала использования — {{date}}',
      money: '≈ {{amount}} {{currency}} вашего времени',
      rate: {
        prompt: 'Сколько стоит час вашего времени?',
        placeholder: 'Ставка в час',
        save: 'Сохранить',
      },
      equation: {
        typed: 'Печать заняла бы',
        spoke: 'вы говорили',
        saved: 'сэкономлено',
      },
      period: {
        today: 'Сегодня',
        week: 'Неделя',
        month: 'Месяц',
        year: 'Год',
        all: 'Всё время',
      },
      chart: {
        title: 'Минут сэкономлено за день',
        sub_one: 'Последний {{n}} день',
        sub_few: 'Последние {{n}} дня',
        sub_many: 'Последние {{n}} дней',
        sub_other: 'Последние {{n}} дня',
        today: 'сегодня',
      },
      trio: {
        words: 'Надиктовано слов',
        speed: 'Ваша скорость речи',
        wpmUnit: 'слов/мин',
        typingBaseline: 'печать — 40 слов/мин',
      },
      benefit:
        'Речь примерно в три раза быстрее печати. Каждая диктовка возвращает минуты, которые ушли бы на клавиатуру, — а руки и глаза остаются свободными.',
      privacy: {
        title: 'Всё остаётся на этом компьютере',
        teaser: 'История и статистика не покидают ваше устройство. Без аккаунтов, без облака, без телеметрии.',
        more: 'Как защищена приватность',
      },
      method: {
        summary: 'Как считается сэкономленное время?',
        intro: 'Мы сравниваем время, которое заняла бы печать тех же слов, с временем, которое вы на самом деле говорили.',
        formula: 'Сэкономлено = слова ÷ 40 − ваше реальное время записи',
        points: [
          '40 слов в минуту — средняя скорость печати по исследованию более 1000 человек из разных стран.',
          'Вычитаемое время записи измеряется, а не оценивается.',
          'Речь примерно в три раза быстрее печати.',
        ],
        more: 'Подробнее о методе',
      },
      stats: {
        total: 'Диктовок',
        words: 'Слов',
        today: 'Сегодня',
        streak: 'Дней подряд',
      },
      currentConfig: 'Текущая настройка',
      sttProvider: 'Распознавание речи',
      llmProvider: 'Сервис ИИ-редактирования',
      aiPolish: 'ИИ-редактирование',
      enabled: 'Вкл',
      disabled: 'Выкл',
      outputMode: 'Вывод текста',
    },
  },
};

export default texts;
