// The sidebar of the main window: the logo strip (the window's drag
// region), the navigation with a sliding highlight, and the footer with the
// total saved time and the version.
import {
  BookOpen,
  Bug,
  Calculator,
  History,
  House,
  Info,
  type LucideIcon,
  MessageSquareQuote,
  Settings,
  ShieldCheck,
} from 'lucide-react';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { currentWindow, getVersion } from '../bridge';
import { commands } from '../lib/commands';
import { hashForRoute, type RouteId } from '../lib/routes';
import { formatSavedTime, totalSavedSeconds } from '../lib/time';
import { useZodStore } from '../store/zodStore';
import { LogoMark } from './LogoMark';
import { useShellMotion } from './shellMotionLoader';

interface NavEntry {
  route: RouteId;
  icon: LucideIcon;
}

const MAIN_ENTRIES: NavEntry[] = [
  { route: 'home', icon: House },
  { route: 'settings', icon: Settings },
  { route: 'history', icon: History },
  { route: 'dictionary', icon: BookOpen },
  { route: 'snippets', icon: MessageSquareQuote },
  { route: 'privacy', icon: ShieldCheck },
  { route: 'method', icon: Calculator },
];
const LOWER_ENTRIES: NavEntry[] = [
  { route: 'report', icon: Bug },
  { route: 'about', icon: Info },
];

// The total saved time, fetched at start and again whenever `history`
// changes; failures keep the last figure (0 until the first answer).
function useSavedTotal(): number {
  const history = useZodStore((s) => s.history);
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    let live = true;
    commands.getTimeStats().then(
      (stats) => {
        if (live && stats && Array.isArray(stats.days)) setSeconds(totalSavedSeconds(stats));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [history]);
  return seconds;
}

function useVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    getVersion().then(
      (v) => setVersion(typeof v === 'string' && v ? v : null),
      () => {},
    );
  }, []);
  return version;
}

function startDrag(e: React.MouseEvent) {
  if (e.button === 0) void currentWindow.startDragging().catch(() => {});
}

// In a low window (the smallest is 720×480) the strips and entries draw
// tighter, so that every entry fits without scrolling in either language.
export function Sidebar({ route }: { route: RouteId }) {
  const { t } = useTranslation();
  const saved = useSavedTotal();
  const version = useVersion();
  const navRef = useRef<HTMLElement>(null);
  const [highlight, setHighlight] = useState<{ y: number; height: number } | null>(null);
  const motion = useShellMotion();

  // The highlight takes the current entry's place, and again whenever an
  // entry's size changes (a language switch rewraps the labels, a font
  // arrives, the nav gains a scroll bar), since every entry below moves then.
  useLayoutEffect(() => {
    const nav = navRef.current;
    if (!nav) return;
    const place = () => {
      const link = nav.querySelector<HTMLElement>(`[data-route="${route}"]`);
      if (!link) return;
      const next = { y: link.offsetTop, height: link.offsetHeight };
      setHighlight((was) => (was && was.y === next.y && was.height === next.height ? was : next));
    };
    place();
    if (typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(place);
    for (const link of nav.querySelectorAll('a[data-route]')) observer.observe(link, { box: 'border-box' });
    return () => observer.disconnect();
  }, [route]);

  const entry = ({ route: r, icon: Icon }: NavEntry) => {
    const current = r === route;
    return (
      <a
        key={r}
        href={hashForRoute(r)}
        data-route={r}
        aria-current={current ? 'page' : undefined}
        draggable={false}
        className={`relative z-10 flex items-center gap-2.5 rounded-[12px] px-3 py-2 text-sm transition-colors [@media(max-height:560px)]:py-1.5 duration-150 ${
          current ? 'text-on-accent' : 'text-fg-2 hover:bg-bg-3/60 hover:text-fg'
        }`}
      >
        <Icon size={17} aria-hidden="true" className="shrink-0" />
        <span className="min-w-0 leading-snug break-words [@media(max-height:560px)]:leading-tight">{t(`nav.${r}`)}</span>
      </a>
    );
  };

  return (
    <aside className="flex h-full w-[208px] shrink-0 flex-col border-r border-line bg-bg-2">
      <div onMouseDown={startDrag} className="flex items-center gap-2.5 px-4 pt-5 pb-4 [@media(max-height:560px)]:pt-3 [@media(max-height:560px)]:pb-2">
        <div className="jelly-accent flex h-9 w-9 shrink-0 items-center justify-center rounded-[11px]">
          <LogoMark size={20} />
        </div>
        <div className="min-w-0">
          <div className="text-[15px] leading-tight font-semibold break-words text-fg">{t('zod.name')}</div>
          <div className="mt-0.5 text-xs leading-snug break-words text-fg-3">{t('zod.tagline')}</div>
        </div>
      </div>
      <nav ref={navRef} aria-label="Main navigation" className="relative flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto px-2.5">
        {highlight &&
          (motion ? (
            <motion.SidebarHighlight y={highlight.y} height={highlight.height} />
          ) : (
            // Until the animation code is in: the same highlight, standing still.
            <div
              aria-hidden="true"
              className="jelly-accent absolute right-2.5 left-2.5 top-0 z-0 rounded-[12px]"
              style={{ transform: `translateY(${highlight.y}px)`, height: highlight.height }}
            />
          ))}
        {MAIN_ENTRIES.map(entry)}
        <hr className="mx-3 my-2 border-line [@media(max-height:560px)]:my-1" />
        {LOWER_ENTRIES.map(entry)}
      </nav>
      <div className="flex flex-col gap-1 px-4 pt-3 pb-4 text-xs text-fg-3 [@media(max-height:560px)]:pt-2 [@media(max-height:560px)]:pb-2">
        <div className="break-words">{t('nav.savedTotal', { time: formatSavedTime(saved, t) })}</div>
        {version && (
          <div>
            {t('zod.name')} v{version}
          </div>
        )}
      </div>
    </aside>
  );
}
