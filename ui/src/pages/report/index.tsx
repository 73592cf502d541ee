import { useTranslation } from 'react-i18next';

export default function ReportPage() {
  const { t } = useTranslation();
  return (
    <div className="p-8">
      <h1 className="text-xl font-semibold text-fg">{t('nav.report')}</h1>
    </div>
  );
}
