// Texts of the page that explains how the saved time is counted.
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
  methodPage: {
    title: 'How time is counted',
    subtitle: 'Where the figure on the home page comes from.',
    formula: 'Saved = words ÷ 40 − your real recording time',
    points: [
      {
        title: '40 words a minute',
        body: 'That is the average typing speed found by a study of more than 1,000 people in several countries. Your words are divided by it to get the time typing them would have taken.',
      },
      {
        title: 'Your real recording time',
        body: 'How long you spoke is measured for every dictation, not estimated, and all of it is subtracted.',
      },
      {
        title: 'Speaking is about three times faster',
        body: 'People speak roughly three times faster than they type, so most of the typing time comes back to you.',
      },
    ],
    footnote: 'The formula is out in the open, so you can check every minute of it yourself.',
  },
};

export default en;
