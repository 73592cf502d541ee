// The home page: the time saved by dictating instead of typing, for a chosen
// period, with its arithmetic, a chart per day, words and speed, counters,
// the money value at the user's hourly rate, and a few cards. The figures
// are fetched when the page opens and again whenever the history changes.
import { ArrowRight, Check, ChevronDown, Pencil, ShieldCheck } from 'lucide-react';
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
import { Pending } from './Pending';
import { RateEntry } from './RateEntry';
import {
  dateLabel,
  DEFAULT_PERIOD,
  equationMinutes,
  formatNumber,
  moneyValue,
  PERIODS,
  periodTotals,
  speedWpm,
  workingDays,
  type PeriodId,
} from './stats';

const NO_TIME_STATS: TimeStats = { days: [], since: null };

// Both statistics, fetched on mount and after every change of `history`,
// and taken together (one new drawing of the page); a failure keeps the last
// figures of that command, and answers overtaken by a newer request are
// dropped. Null until the command's first answer: the page draws no figure
// it does not know (a zero would be a wrong number).
interface Statistics {
  summary: StatsSummary | null;
  timeStats: TimeStats | null;
}

function useStatistics(): Statistics {
  const history = useZodStore((s) => s.history);
  const [stats, setStats] = useState<Statistics>({ summary: null, timeStats: null });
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
  const stats = useStatistics();
  const known = stats.timeStats !== null;
  const timeStats = stats.timeStats ?? NO_TIME_STATS;
  const summary = stats.summary;
  const [period, setPeriod] = useState<PeriodId>(DEFAULT_PERIOD);
  const [changingRate, setChangingRate] = useState(false);
  const config = useZodStore((s) => s.config);
  // Recomputed when the date changes too (the page may stay open overnight).
  const today = new Date().toDateString();
  const totals = useMemo(() => periodTotals(period, timeStats, new Date(today)), [period, timeStats, today]);
  const time = (seconds: number) => formatSavedTime(seconds, t);
  const minutes = (m: number) => formatSavedTime(m * 60, t);
  const n = (value: number) => formatNumber(value, lang);
  const money = moneyValue(config.hourly_rate, totals.saved_seconds);
  const currency = config.currency || '₽';
  const speed = known ? speedWpm(totals) : null;
  const equation = equationMinutes(totals);
  // A figure, or its place while the statistics are not in yet.
  const figure = (text: string, width = '4ch') => (known ? text : <Pending width={width} />);

  return (
    <div className="mx-auto flex max-w-[760px] flex-col gap-5 px-8 py-7">
      <header className="flex items-center gap-3">
        <div className="jelly-accent flex h-11 w-11 shrink-0 items-center justify-center rounded-[13px]">
          <LogoMark size={24} />
        </div>
        <p className="min-w-0 text-sm break-words text-fg-2">{t('home.slogan')}</p>
      </header>

      <section
        className={`${CARD} flex flex-col gap-2`}
        aria-label={t(`home.hero.${period}`)}
        aria-busy={!known}
      >
        <h1 className="text-sm font-medium text-fg-2">{t(`home.hero.${period}`)}</h1>
        <p className="text-[44px] leading-none font-semibold tracking-tight break-words text-accent">
          {figure(time(totals.saved_seconds), '3.5em')}
        </p>
        <p className="text-sm break-words text-fg-2">
          {figure(t('home.equiv', { n: formatNumber(workingDays(totals.saved_seconds), lang, 1) }), '24em')}
        </p>
        {period === 'all' && timeStats.since && (
          <p className="text-xs text-fg-3">{t('home.since', { date: dateLabel(timeStats.since, lang) })}</p>
        )}
        {money !== null && !changingRate ? (
          <button
            type="button"
            onClick={() => setChangingRate(true)}
            aria-label={
              known ? `${t('home.money', { amount: n(money), currency })} — ${t('home.rate.edit')}` : t('home.rate.edit')
            }
            title={t('home.rate.edit')}
            className="group flex w-fit max-w-full items-center gap-1.5 rounded-[8px] text-left text-sm font-medium text-fg"
          >
            <span className="min-w-0 break-words">
              {figure(t('home.money', { amount: n(money), currency }), '14em')}
            </span>
            <Pencil size={13} aria-hidden="true" className="shrink-0 text-fg-3 group-hover:text-accent" />
          </button>
        ) : (
          <RateEntry
            key={changingRate ? 'change' : 'set'}
            currency={currency}
            rate={changingRate ? config.hourly_rate : undefined}
            onDone={() => setChangingRate(false)}
          />
        )}
      </section>

      <section className={`${CARD} flex flex-wrap items-baseline gap-x-3 gap-y-1 text-sm text-fg-2`}>
        <span>
          {t('home.equation.typed')} <b className="font-semibold text-fg">{figure(minutes(equation.typed))}</b>
        </span>
        <span aria-hidden="true">−</span>
        <span>
          {t('home.equation.spoke')} <b className="font-semibold text-fg">{figure(minutes(equation.spoke))}</b>
        </span>
        <span aria-hidden="true">=</span>
        <span>
          {t('home.equation.saved')}{' '}
          <b className="font-semibold text-accent">{figure(minutes(equation.saved))}</b>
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

      <Chart period={period} timeStats={stats.timeStats} />

      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <section className={CARD}>
          <h2 className="text-xs text-fg-3">{t('home.trio.words')}</h2>
          <p className="mt-1 text-2xl font-semibold text-fg">{figure(n(totals.words))}</p>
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
            ['total', summary?.total_dictations],
            ['words', summary?.total_words],
            ['today', summary?.today],
            ['streak', summary?.streak],
          ] as const
        ).map(([key, value]) => (
          <div key={key} className={`${CARD} flex flex-col gap-1 !p-4`}>
            <span className="text-xl font-semibold text-fg">
              {value === undefined ? <Pending width="3ch" /> : n(value)}
            </span>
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
