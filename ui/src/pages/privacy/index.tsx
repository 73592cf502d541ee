import { CloudOff, EyeOff, Send, ShieldCheck, Users } from 'lucide-react';
import { useTranslation } from 'react-i18next';

import { asPoints, InfoPage } from '../../components/InfoPage';
import { SITE_URL, siteLinks } from '../../lib/site';

const POINT_ICONS = [CloudOff, Users, Send, EyeOff];

export default function PrivacyPage({ site = SITE_URL }: { site?: string }) {
  const { t, i18n } = useTranslation();
  const points = asPoints(t('privacyPage.points', { returnObjects: true }));
  const links = siteLinks(site, i18n.language);
  return (
    <InfoPage
      icon={ShieldCheck}
      title={t('privacyPage.title')}
      subtitle={t('privacyPage.subtitle')}
      points={points.map((point, i) => ({ point, icon: POINT_ICONS[i] ?? ShieldCheck }))}
      footnote={t('privacyPage.footnote')}
    >
      {links && (
        <p className="px-1 text-xs leading-relaxed text-fg-3">{t('privacyPage.promoNote', { host: links.host })}</p>
      )}
    </InfoPage>
  );
}
