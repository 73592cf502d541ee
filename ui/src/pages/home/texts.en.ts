// Texts of the home page.
// The saved-time format (home.time.*) is the shell's, which the sidebar
// shares.
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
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
};

export default en;
