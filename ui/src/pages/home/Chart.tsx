// The chart of minutes saved per day for the chosen period.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';

import { formatSavedTime } from '../../lib/time';
import type { TimeStats } from '../../store/types';
import { CHART_HEIGHT_PX, chartBars, dateLabel, type PeriodId } from './stats';

export function Chart({ period, timeStats }: { period: PeriodId; timeStats: TimeStats }) {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const today = new Date().toDateString();
  const bars = useMemo(() => chartBars(period, timeStats, new Date(today)), [period, timeStats, today]);
  const count = bars.length;

  return (
    <section className="jelly-card flex flex-col gap-3 p-5" aria-label={t('home.chart.title')}>
      <div className="flex flex-wrap items-baseline justify-between gap-2">
        <h2 className="text-sm font-semibold text-fg">{t('home.chart.title')}</h2>
        <span className="text-xs text-fg-3">{t('home.chart.sub', { count, n: count })}</span>
      </div>
      <div className="flex items-end gap-[3px]" style={{ height: CHART_HEIGHT_PX }}>
        {bars.map((bar) => (
          <div
            key={bar.date}
            data-date={bar.date}
            title={`${dateLabel(bar.date, lang)} · ${formatSavedTime(bar.minutes * 60, t)}`}
            className={`min-w-0 flex-1 rounded-t-[4px] bg-accent ${bar.highlight ? '' : 'opacity-45'}`}
            style={{ height: bar.heightPx }}
          />
        ))}
      </div>
      <div className="flex justify-between text-xs text-fg-3">
        <span>{bars.length > 0 ? dateLabel(bars[0].date, lang) : ''}</span>
        <span>{t('home.chart.today')}</span>
      </div>
    </section>
  );
}
