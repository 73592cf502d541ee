// Texts of the about page. They live in the settings section, beside the
// keys the settings page defines in its own module.
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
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
    languageNotSaved: 'The language was switched but not saved: {{error}}',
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
};

export default en;
