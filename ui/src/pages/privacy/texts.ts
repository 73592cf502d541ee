// Texts of the privacy page. They say what the program really does: the
// speech and chat services are the ones the user configured, promotions are
// fetched only when the build names the maker's site, and nothing else
// leaves the computer unless the user sends a problem report.
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
    privacyPage: {
      title: 'Privacy · no cloud',
      subtitle: 'What stays on your computer, and the little that leaves it.',
      points: [
        {
          title: 'No cloud, no account',
          body: "Your history and statistics live only on this computer, in Quor Dive's own folder. There is no account to create and nothing to sync. Clearing the history also resets every statistic.",
        },
        {
          title: 'No comparing you with others',
          body: "Quor Dive never ranks you against other people: a leaderboard would need your texts in someone's cloud, so there isn't one.",
        },
        {
          title: 'Straight to the service you chose',
          body: 'Your recording goes directly to the speech service you set up — Groq, OpenAI or any compatible address — with your own key, and the AI polish works the same way. No server of ours sits in between. Your keys are kept in the system keyring.',
        },
        {
          title: 'No telemetry',
          body: 'No analytics, no tracking, no sharing. Apart from the services you configured, nothing leaves this computer except a problem report, and only when you send one yourself.',
        },
      ],
      promoNote:
        "Once a day Quor Dive downloads the list of the author's other projects from {{host}}. It is a plain download: nothing about you or your texts goes with it.",
      footnote:
        "Having no cloud is a choice of architecture, not a missing feature: what never leaves your computer cannot leak from someone else's server.",
    },
  },
  ru: {
    privacyPage: {
      title: 'Приватность · без облака',
      subtitle: 'Что остаётся на вашем компьютере и что его всё-таки покидает.',
      points: [
        {
          title: 'Ни облака, ни аккаунта',
          body: 'История и статистика хранятся только на этом компьютере, в папке Quor Dive. Регистрироваться не нужно, синхронизировать нечего. Очистка истории заодно обнуляет всю статистику.',
        },
        {
          title: 'Никаких сравнений с другими',
          body: 'Quor Dive не ставит вас в рейтинг с другими людьми: для этого ваши тексты пришлось бы держать в чужом облаке, поэтому рейтинга нет.',
        },
        {
          title: 'Напрямую в выбранный вами сервис',
          body: 'Запись уходит прямо в тот сервис распознавания, который вы настроили, — Groq, OpenAI или любой совместимый адрес — с вашим собственным ключом; ИИ-редактирование устроено так же. Никакого нашего сервера посередине нет. Ключи хранятся в системной связке ключей.',
        },
        {
          title: 'Никакой телеметрии',
          body: 'Ни аналитики, ни слежки, ни передачи данных. Кроме настроенных вами сервисов, компьютер покидает только сообщение о проблеме — и только когда вы сами его отправляете.',
        },
      ],
      promoNote:
        'Раз в сутки Quor Dive загружает с {{host}} список других проектов автора. Это обычная загрузка: ничего о вас и ваших текстах при этом не передаётся.',
      footnote:
        'Отсутствие облака — это выбор архитектуры, а не недостающая функция: то, что не покидает ваш компьютер, не может утечь с чужого сервера.',
    },
  },
};

export default texts;
