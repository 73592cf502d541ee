// Texts of the problem report form.
// English; English is also the fallback for a key missing in another language.
import type { TextTree } from '../../i18n/merge';

const en: TextTree = {
  report: {
    title: 'Report a problem',
    desc: 'Something not working as it should? Tell us what happened and what you expected — every message is read.',
    placeholder: 'What happened, what were you doing just before, and what did you expect?',
    send: 'Send',
    sent: 'Thanks! Your message was sent.',
    failed: 'Could not send. Check your connection and try again.',
    noAddress: 'This build of Quor Dive has no feedback address, so messages cannot be sent from it.',
    empty: 'Write a message',
    privacyNote: 'Only the app version and OS are added to your message. Your text and audio are NOT sent.',
  },
};

export default en;
