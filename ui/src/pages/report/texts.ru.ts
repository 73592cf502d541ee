// Texts of the problem report form.
// Russian; the same keys and placeholders as the English module beside it.
import type { TextTree } from '../../i18n/merge';

const ru: TextTree = {
  report: {
    title: 'Сообщить о проблеме',
    desc: 'Что-то работает не так? Расскажите, что произошло и чего вы ожидали, — мы читаем каждое сообщение.',
    placeholder: 'Что случилось, что вы делали перед этим и чего ожидали?',
    send: 'Отправить',
    sent: 'Спасибо! Сообщение отправлено.',
    failed: 'Не удалось отправить. Проверьте интернет и попробуйте ещё раз.',
    noAddress: 'В этой сборке Quor Dive не задан адрес для отзывов, поэтому сообщения из неё не отправляются.',
    empty: 'Напишите сообщение',
    privacyNote: 'К сообщению добавляются только версия приложения и ОС. Ваши тексты и аудио НЕ отправляются.',
  },
};

export default ru;
