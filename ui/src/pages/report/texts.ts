// Texts of the problem report form.
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {
    report: {
      title: 'Report a problem',
      desc: 'Something not working as it should? Tell us what happened and what you expected — every message is read.',
      placeholder: 'What happened, what were you doing just before, and what did you expect?',
      send: 'Send',
      sent: 'Thanks! Your message was sent.',
      failed: 'Could not send. Check your connection and try again.',
      empty: 'Write a message',
      privacyNote: 'Only the app version and OS are added to your message. Your text and audio are NOT sent.',
    },
  },
  ru: {
    report: {
      title: 'Сообщить о проблеме',
      desc: 'Что-то работает не так? Расскажите, что произошло и чего вы ожидали, — мы читаем каждое сообщение.',
      placeholder: 'Что случилось, что вы делали перед этим и чего ожидали?',
      send: 'Отправить',
      sent: 'Спасибо! Сообщение отправлено.',
      failed: 'Не удалось отправить. Проверьте интернет и попробуйте ещё раз.',
      empty: 'Напишите сообщение',
      privacyNote: 'К сообщению добавляются только версия приложения и ОС. Ваши тексты и аудио НЕ отправляются.',
    },
  },
};

export default texts;
