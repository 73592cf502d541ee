// Placeholder until this page is built.
import { useTranslation } from 'react-i18next';

export default function SnippetsPage() {
  const { t } = useTranslation();
  return (
    <div className="p-8">
      <h1 className="text-xl font-semibold text-fg">{t('nav.snippets')}</h1>
    </div>
  );
}
