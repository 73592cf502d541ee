// Texts of the privacy page. They say what the program really does: the
// speech and chat services are the ones the user configured, promotions are
// fetched only when the build names the maker's site, and nothing else
// leaves the computer unless the user sends a problem report.
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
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
};

export default en;
