// The home page: the time saved by dictating instead of typing, for a chosen
// period, with its arithmetic, a chart per day, words and speed, counters,
// the money value at the user's hourly rate, and a few cards. The figures
// are fetched when the page opens and again whenever the history changes.
import { ArrowRight, Check, ChevronDown, ShieldCheck } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { LogoMark } from '../../components/LogoMark';
import { PromoBlock } from '../../components/PromoBlock';
import { commands } from '../../lib/commands';
import { hashForRoute, navigate } from '../../lib/routes';
import { formatSavedTime } from '../../lib/time';
import type { StatsSummary, TimeStats } from '../../store/types';
import { useZodStore } from '../../store/zodStore';
import { Chart } from './Chart';
import { RateEntry } from './RateEntry';
import {
  dateLabel,
  DEFAULT_PERIOD,
  formatNumber,
  moneyValue,
  PERIODS,
  periodTotals,
  speedWpm,
  workingDays,
  type PeriodId,
} from './stats';

const ZERO_SUMMARY: StatsSummary = { total_dictations: 0, total_words: 0, today: 0, streak: 0 };
const NO_TIME_STATS: TimeStats = { days: [], since: null };

// Both statistics, fetched on mount and after every change of `history`,
// and taken together (one new drawing of the page); a failure keeps the last
// figures of that command (zeros until its first answer), and answers
// overtaken by a newer request are dropped.
interface Statistics {
  summary: StatsSummary;
  timeStats: TimeStats;
}

function useStatistics(): Statistics {
  const history = useZodStore((s) => s.history);
  const [stats, setStats] = useState<Statistics>({ summary: ZERO_SUMMARY, timeStats: NO_TIME_STATS });
  useEffect(() => {
    let live = true;
    void Promise.allSettled([commands.getStats(), commands.getTimeStats()]).then(([summary, timeStats]) => {
      if (summary.status === 'rejected') console.error('get_stats failed', summary.reason);
      if (timeStats.status === 'rejected') console.error('get_time_stats failed', timeStats.reason);
      if (!live) return;
      setStats((last) => ({
        summary:
          summary.status === 'fulfilled' && summary.value && typeof summary.value === 'object'
            ? summary.value
            : last.summary,
        timeStats:
          timeStats.status === 'fulfilled' && timeStats.value && Array.isArray(timeStats.value.days)
            ? timeStats.value
            : last.timeStats,
      }));
    });
    return () => {
      live = false;
    };
  }, [history]);
  return stats;
}

const CARD = 'jelly-card p-5';

export default function HomePage() {
  const { t, i18n } = useTranslation();
  const lang = i18n.language;
  const { summary, timeStats } = useStatistics();
  const [period, setPeriod] = useState<PeriodId>(DEFAULT_PERIOD);
  const config = useZodStore((s) => s.config);
  // Recomputed when the date changes too (the page may stay open overnight).
  const today = new Date().toDateString();
  const totals = useMemo(() => periodTotals(period, timeStats, new Date(today)), [period, timeStats, today]);
  const time = (seconds: number) => formatSavedTime(seconds, t);
  const n = (value: number) => formatNumber(value, lang);
  const money = moneyValue(config.hourly_rate, totals.saved_seconds);
  const currency = config.currency || '₽';
  const speed = speedWpm(totals);

  return (
    <div className="mx-auto flex max-w-[760px] flex-col gap-5 px-8 py-7">
      <header className="flex items-center gap-3">
        <div className="jelly-accent flex h-11 w-11 shrink-0 items-center justify-center rounded-[13px]">
          <LogoMark size={24} />
        </div>
        <p className="min-w-0 text-sm break-words text-fg-2">{t('home.slogan')}</p>
      </header>

      <section className={`${CARD} flex flex-col gap-2`} aria-label={t(`home.hero.${period}`)}>
        <h1 className="text-sm font-medium text-fg-2">{t(`home.hero.${period}`)}</h1>
        <p className="text-[44px] leading-none font-semibold tracking-tight break-words text-accent">
          {time(totals.saved_seconds)}
        </p>
        <p className="text-sm break-words text-fg-2">
          {t('home.equiv', { n: formatNumber(workingDays(totals.saved_seconds), lang, 1) })}
        </p>
        {period === 'all' && timeStats.since && (
          <p className="text-xs text-fg-3">{t('home.since', { date: dateLabel(timeStats.since, lang) })}</p>
        )}
        {money !== null ? (
          <p className="text-sm font-medium break-words text-fg">{t('home.money', { amount: n(money), currency })}</p>
        ) : (
          <RateEntry currency={currency} />
        )}
      </section>

      <section className={`${CARD} flex flex-wrap items-baseline gap-x-3 gap-y-1 text-sm text-fg-2`}>
        <span>
          {t('home.equation.typed')} <b className="font-semibold text-fg">{time(totals.typed_seconds)}</b>
        </span>
        <span aria-hidden="true">−</span>
        <span>
          {t('home.equation.spoke')} <b className="font-semibold text-fg">{time(totals.spoke_seconds)}</b>
        </span>
        <span aria-hidden="true">=</span>
        <span>
          {t('home.equation.saved')} <b className="font-semibold text-accent">{time(totals.saved_seconds)}</b>
        </span>
      </section>

      <div role="radiogroup" aria-label={t('home.chart.title')} className="flex flex-wrap gap-1.5">
        {PERIODS.map((p) => {
          const selected = p.id === period;
          return (
            <button
              key={p.id}
              type="button"
              role="radio"
              aria-checked={selected}
              onClick={() => setPeriod(p.id)}
              className={`jelly-btn px-3.5 py-1.5 text-sm ${selected ? 'jelly-accent' : 'text-fg-2'}`}
            >
              {t(`home.period.${p.id}`)}
            </button>
          );
        })}
      </div>

      <Chart period={period} timeStats={timeStats} />

      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <section className={CARD}>
          <h2 className="text-xs text-fg-3">{t('home.trio.words')}</h2>
          <p className="mt-1 text-2xl font-semibold text-fg">{n(totals.words)}</p>
        </section>
        {speed !== null && (
          <section className={CARD}>
            <h2 className="text-xs text-fg-3">{t('home.trio.speed')}</h2>
            <p className="mt-1 text-2xl font-semibold text-fg">
              {n(speed)} <span className="text-sm font-normal text-fg-2">{t('home.trio.wpmUnit')}</span>
            </p>
            <p className="mt-0.5 text-xs text-fg-3">{t('home.trio.typingBaseline')}</p>
          </section>
        )}
      </div>

      <section className={`${CARD} text-sm leading-relaxed text-fg-2`}>{t('home.benefit')}</section>

      <a
        href={hashForRoute('privacy')}
        draggable={false}
        className={`${CARD} jelly-btn flex items-start gap-3 text-left`}
      >
        <ShieldCheck size={20} className="mt-0.5 shrink-0 text-accent" aria-hidden="true" />
        <span className="flex min-w-0 flex-col gap-1">
          <span className="text-sm font-semibold text-fg">{t('home.privacy.title')}</span>
          <span className="text-xs text-fg-2">{t('home.privacy.teaser')}</span>
          <span className="flex items-center gap-1 text-xs font-medium text-accent">
            {t('home.privacy.more')} <ArrowRight size={12} aria-hidden="true" />
          </span>
        </span>
      </a>

      <PromoBlock placement="dashboard" />

      <details className={`${CARD} group`}>
        <summary className="flex cursor-pointer list-none items-center justify-between gap-2 text-sm font-medium text-fg">
          {t('home.method.summary')}
          <ChevronDown size={16} aria-hidden="true" className="shrink-0 transition-transform group-open:rotate-180" />
        </summary>
        <div className="mt-3 flex flex-col gap-3 text-sm text-fg-2">
          <p>{t('home.method.intro')}</p>
          <p className="rounded-[12px] bg-accent-light px-3 py-2 text-center font-medium text-fg">
            {t('home.method.formula')}
          </p>
          <ul className="flex flex-col gap-1.5">
            {(t('home.method.points', { returnObjects: true }) as string[]).map((point) => (
              <li key={point} className="flex gap-2">
                <Check size={15} className="mt-0.5 shrink-0 text-success" aria-hidden="true" />
                <span>{point}</span>
              </li>
            ))}
          </ul>
          <a href={hashForRoute('method')} className="flex items-center gap-1 text-xs font-medium text-accent">
            {t('home.method.more')} <ArrowRight size={12} aria-hidden="true" />
          </a>
        </div>
      </details>

      <section className="grid grid-cols-2 gap-3 sm:grid-cols-4">
        {(
          [
            ['total', summary.total_dictations],
            ['words', summary.total_words],
            ['today', summary.today],
            ['streak', summary.streak],
          ] as const
        ).map(([key, value]) => (
          <div key={key} className={`${CARD} flex flex-col gap-1 !p-4`}>
            <span className="text-xl font-semibold text-fg">{n(value)}</span>
            <span className="text-xs break-words text-fg-3">{t(`home.stats.${key}`)}</span>
          </div>
        ))}
      </section>

      <section className={`${CARD} flex flex-col gap-2 text-sm`}>
        <h2 className="text-xs font-semibold tracking-wider text-fg-3 uppercase">{t('home.currentConfig')}</h2>
        <ConfigRow label={t('home.sttProvider')} value={config.stt_provider} />
        <ConfigRow label={t('home.llmProvider')} value={config.llm_provider} />
        <ConfigRow label={t('home.aiPolish')} value={config.polish_enabled ? t('home.enabled') : t('home.disabled')} />
        <ConfigRow label={t('home.outputMode')} value={config.output_mode} />
      </section>

      <div className="flex flex-wrap gap-2">
        <button type="button" onClick={() => navigate('settings')} className="jelly-btn px-4 py-2 text-sm text-fg">
          {t('nav.settings')}
        </button>
        <button type="button" onClick={() => navigate('history')} className="jelly-btn px-4 py-2 text-sm text-fg">
          {t('nav.history')}
        </button>
      </div>
    </div>
  );
}

function ConfigRow({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-baseline justify-between gap-3">
      <span className="text-fg-2">{label}</span>
      <span className="min-w-0 font-mono text-xs break-all text-fg">{value}</span>
    </div>
  );
}
