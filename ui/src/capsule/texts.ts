// Texts of the capsule, in both languages (same keys, same placeholders).
import type { TextModule } from '../i18n/merge';

const texts: TextModule = {
  en: {
    capsule: {
      dictate: 'Dictate',
      preparing: 'Starting the mic…',
      transcribing: 'Transcribing…',
      transcribingChunk: 'Transcribing part {{current}} of {{total}}',
      cancelProcessing: 'Cancel transcription',
      thinking: 'Polishing…',
      cancelPolishing: 'Cancel polishing',
      errorOccurred: 'Something went wrong',
      sttAuthError: 'Invalid Groq key — check the API key in Settings',
      sttRateLimit: 'Groq rate limit reached — wait a minute and try again',
      audioStartTimeout: 'Microphone is not responding — check whether another app is using it',
      llmAuthError: 'Invalid Groq key — check the AI Editing tab',
      llmRateLimit: 'Groq rate limit reached — text inserted without polishing',
      llmPolishError: 'AI polishing failed, text inserted as-is',
      openMainWindow: 'Open Quor Dive',
      settings: 'Settings',
      history: 'History',
      exit: 'Quit',
    },
  },
  ru: {
    capsule: {
      dictate: 'Диктовка',
      preparing: 'Включаю микрофон…',
      transcribing: 'Распознаю…',
      transcribingChunk: 'Распознаю: часть {{current}} из {{total}}',
      cancelProcessing: 'Отменить распознавание',
      thinking: 'Редактирую…',
      cancelPolishing: 'Отменить редактирование',
      errorOccurred: 'Что-то пошло не так',
      sttAuthError: 'Неверный ключ Groq — проверьте API-ключ в настройках',
      sttRateLimit: 'Лимит Groq исчерпан — подождите минуту и повторите',
      audioStartTimeout: 'Микрофон не отвечает — проверьте, не занят ли он другой программой',
      llmAuthError: 'Неверный ключ Groq — проверьте в «ИИ-редактирование»',
      llmRateLimit: 'Лимит Groq исчерпан — текст вставлен без полировки',
      llmPolishError: 'ИИ-полировка не удалась, текст вставлен как есть',
      openMainWindow: 'Открыть Quor Dive',
      settings: 'Настройки',
      history: 'История',
      exit: 'Выйти',
    },
  },
};

export default texts;
