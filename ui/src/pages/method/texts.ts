// Texts of the page that explains how the saved time is counted.
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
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
  },
  ru: {
    methodPage: {
      title: 'Как считается время',
      subtitle: 'Откуда берётся цифра на главной.',
      formula: 'Сэкономлено = слова ÷ 40 − ваше реальное время записи',
      points: [
        {
          title: '40 слов в минуту',
          body: 'Это средняя скорость печати по исследованию, в котором участвовали более 1000 человек из разных стран. На неё делится число ваших слов — так получается время, которое ушло бы на набор.',
        },
        {
          title: 'Ваше реальное время записи',
          body: 'Сколько вы говорили, измеряется для каждой диктовки, а не прикидывается на глаз, и вычитается целиком.',
        },
        {
          title: 'Говорить примерно втрое быстрее',
          body: 'Люди говорят примерно в три раза быстрее, чем печатают, поэтому большая часть времени на набор возвращается к вам.',
        },
      ],
      footnote: 'Формула открыта: каждую минуту можно проверить самостоятельно.',
    },
  },
};

export default texts;
