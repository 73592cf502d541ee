import { Calculator, Keyboard, Mic, Timer } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { asPoints, InfoPage } from '../../components/InfoPage';

const POINT_ICONS = [Keyboard, Timer, Mic];

export default function MethodPage() {
  const { t } = useTranslation();
  const points = asPoints(t('methodPage.points', { returnObjects: true }));
  return (
    <InfoPage
      icon={Calculator}
      title={t('methodPage.title')}
      subtitle={t('methodPage.subtitle')}
      formula={t('methodPage.formula')}
      points={points.map((point, i) => ({ point, icon: POINT_ICONS[i] ?? Calculator }))}
      footnote={t('methodPage.footnote')}
    />
  );
}
