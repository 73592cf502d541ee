// Texts of this page, in both languages (same keys, same placeholders).
import type { TextModule } from '../../i18n/merge';

const texts: TextModule = {
  en: {},
  ru: {},
};

export default texts;
