// The capsule window's application: a pill that follows the dictation (idle
// mark, microphone start, level meter with timer, transcription, polishing,
// "Done", errors), starts and stops a dictation on a click, drags its window,
// opens a small menu on a right click, and sizes and places its own window.
//
// This chunk loads alone in the capsule window: it imports nothing from the
// main window's pages or frame.
import './capsule.css';

import { useEffect, useLayoutEffect, useMemo, useRef, useState, type PointerEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { listenUntilStopped } from '../bridge';
import { syncLanguageFromConfig } from '../i18n';
import {
  capsuleContentSize,
  capsuleVisible,
  ERROR_WIDTHS,
  errorFit,
  windowSizeFor,
  type CapsuleView,
  type ErrorLayout,
  type Size,
} from '../lib/capsulePlacement';
import { clickAction, exceedsDragThreshold, capsuleView, pillOpacity } from '../lib/capsulePointer';
import { commands } from '../lib/commands';
import { useTheme } from '../lib/theme';
import { useEventListeners } from '../store/events';
import { useZodStore } from '../store/zodStore';
import { CapsuleMenu } from './CapsuleMenu';
import { ViewContent } from './CapsuleViews';
import { useCapsulePlacement } from './placement';
import { useVisibleShape } from './shape';
import { SlotPlacement } from './ProgramSlot';
import { useDonePhase, useErrorExpiry, useRecordingTimer } from './timers';

const PILL_STYLES: Record<'error' | 'idle' | 'active', string> = {
  error:
    'text-white [background:linear-gradient(180deg,#7a1f1a,#4a0f0c)] shadow-[inset_0_1px_0_rgb(255_255_255/12%),0_4px_14px_rgb(60_0_0/45%)]',
  idle: 'text-accent [background:linear-gradient(180deg,#262626,#0d0d0d)] shadow-[inset_0_1px_0_rgb(255_255_255/8%),0_4px_12px_rgb(0_0_0/40%)]',
  active:
    'text-white [background:linear-gradient(180deg,#454545,#2a2a2a)] shadow-[inset_0_1px_0_rgb(255_255_255/12%),0_4px_12px_rgb(0_0_0/40%)]',
};

function pillStyle(view: CapsuleView): string {
  if (view === 'error') return PILL_STYLES.error;
  if (view === 'idle') return PILL_STYLES.idle;
  return PILL_STYLES.active;
}

// The settings, once at start; afterwards "config:updated" replaces them.
// The interface language follows the loaded settings from then on. Returns
// whether the load has settled (loaded, or failed and the page keeps its
// defaults): the window is placed, and shown or not, only then.
function useCapsuleConfig(): boolean {
  const [loaded, setLoaded] = useState(false);
  const [settled, setSettled] = useState(false);
  const uiLanguage = useZodStore((s) => s.config.ui_language);
  useEffect(() => {
    commands.getConfig().then(
      (config) => {
        useZodStore.getState().setConfig(config);
        setLoaded(true);
        setSettled(true);
      },
      (e) => {
        console.error('cannot load the settings', e);
        setSettled(true);
      },
    );
  }, []);
  useEffect(() => {
    if (loaded) syncLanguageFromConfig(uiLanguage);
  }, [loaded, uiLanguage]);
  return settled;
}

// Views whose text may need more room than the table gives: the hovered
// idle row, the one-line texts and the error. A live transcript shows its
// newest words and is not measured.
function fitMeasureKey(view: CapsuleView, idleHover: boolean, partial: string): boolean {
  if (view === 'idle') return idleHover;
  if (view === 'transcribing') return partial.trim() === '';
  return view === 'preparing' || view === 'polishing' || view === 'error';
}

// The error view laid out at each of ERROR_WIDTHS (the measuring copies):
// its height, and whether its text was cut.
function measureErrorWidths(ghost: HTMLElement): ErrorLayout[] {
  return [...ghost.children].map((copy) => {
    const text = copy.querySelector('[data-testid="error-text"]');
    return {
      height: copy.getBoundingClientRect().height,
      cut: text !== null && text.scrollHeight > text.clientHeight + 0.5,
    };
  });
}

// One view of the pill. Whether it fades in (capsule.css) is decided when it
// is created and kept: a CSS animation would start again whenever its class
// came back. Plain CSS, so that this window loads no animation library.
function ViewLayer({ viewKey, fade, children }: { viewKey: string; fade: boolean; children: ReactNode }) {
  const [fadeIn] = useState(fade);
  return (
    <div data-key={viewKey} className={`absolute inset-0 ${fadeIn ? 'qd-view' : ''}`}>
      {children}
    </div>
  );
}

export default function CapsuleZod() {
  const { i18n } = useTranslation();
  useEventListeners('capsule');
  useTheme();
  const configSettled = useCapsuleConfig();

  const state = useZodStore((s) => s.pipelineState);
  const error = useZodStore((s) => s.pipelineError);
  const menuOpen = useZodStore((s) => s.contextMenuOpen);
  const autoHide = useZodStore((s) => s.config.capsule_auto_hide) === true;
  const opacitySetting = useZodStore((s) => s.config.capsule_opacity);
  const maxSeconds = useZodStore((s) => s.config.max_recording_seconds);
  const hotkey = useZodStore((s) => s.config.hotkey);

  const done = useDonePhase(state);
  useErrorExpiry(error);
  const view = capsuleView(state, error, done);
  const seconds = useRecordingTimer(state, maxSeconds);

  // A hidden capsule pauses every animation (see capsule.css); the
  // recording dot's timer stops by itself while the page is hidden.
  useEffect(() => {
    const mark = () => document.documentElement.toggleAttribute('data-capsule-hidden', document.hidden);
    mark();
    document.addEventListener('visibilitychange', mark);
    return () => document.removeEventListener('visibilitychange', mark);
  }, []);

  const [hovered, setHovered] = useState(false);
  const idleHover = hovered && view === 'idle';
  // A window hidden under the pointer hears of no leave: it shows again
  // without the hover.
  const visible = capsuleVisible({ view, menuOpen, autoHide });
  useEffect(() => {
    if (!visible) setHovered(false);
  }, [visible]);
  // Leaving the window altogether does not always reach the pill as a
  // leave (the web view may only see the pointer go out of the window), nor
  // does leaving the pill's shape without a compositor: the program tells.
  useEffect(() => {
    const out = (e: MouseEvent) => {
      if (!e.relatedTarget) setHovered(false);
    };
    const gone = () => setHovered(false);
    document.addEventListener('mouseout', out);
    document.documentElement.addEventListener('mouseleave', gone);
    window.addEventListener('blur', gone);
    const unlisten = listenUntilStopped('window:pointer-out', gone);
    return () => {
      unlisten();
      document.removeEventListener('mouseout', out);
      document.documentElement.removeEventListener('mouseleave', gone);
      window.removeEventListener('blur', gone);
    };
  }, []);

  // Texts that would not fit the table's size widen or heighten the pill.
  // A view whose text decides its size is first laid out once, unseen, at
  // its natural width (an error: at each width it may take) and measured
  // before anything is painted; the placement waits for that measure.
  const progress = useZodStore((s) => s.sttChunkProgress);
  const partial = useZodStore((s) => s.partialTranscript);
  const measureKey = fitMeasureKey(view, idleHover, partial)
    ? [view, idleHover, error, hotkey, i18n.language, progress?.current, progress?.total].join('|')
    : null;
  const [fit, setFit] = useState<{ key: string | null; size: Partial<Size> }>({ key: null, size: {} });
  const ghost = useRef<HTMLDivElement>(null);
  const measuring = measureKey !== null && fit.key !== measureKey;
  useLayoutEffect(() => {
    if (!measuring) return;
    const el = ghost.current;
    // Unrounded sizes: a text a fraction of a pixel too wide would end in an
    // ellipsis.
    const rect = el?.getBoundingClientRect();
    const size = !el || !rect ? {} : view === 'error' ? errorFit(measureErrorWidths(el)) : { width: rect.width };
    setFit({ key: measureKey, size });
  }, [measuring, measureKey, view]);
  const fitSize = fit.key === measureKey ? fit.size : {};

  // The hovered pill grows no further than the monitor's right edge.
  const [room, setRoom] = useState<number | null>(null);
  const pill = capsuleContentSize({ view, menuOpen: false, idleHover, fit: fitSize, hoverRoom: room });
  const windowSize = windowSizeFor(capsuleContentSize({ view, menuOpen, idleHover, fit: fitSize, hoverRoom: room }));
  const pillElement = useRef<HTMLDivElement>(null);
  useVisibleShape(pillElement, configSettled);
  const startDrag = useCapsulePlacement({ view, menuOpen, autoHide, size: windowSize }, measuring || !configSettled, setRoom);

  // A press on the pill is a click unless the pointer moves far enough to
  // make it a drag of the window.
  const press = useRef<{ x: number; y: number } | null>(null);
  const dragged = useRef(false);
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    press.current = { x: e.clientX, y: e.clientY };
    dragged.current = false;
    try {
      e.currentTarget.setPointerCapture?.(e.pointerId);
    } catch {
      // No capture: moves outside the pill are simply not seen.
    }
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (!press.current || dragged.current) return;
    if (!exceedsDragThreshold(press.current, { x: e.clientX, y: e.clientY })) return;
    dragged.current = true;
    press.current = null;
    // The pill is dragged as the idle pill it is: its window manager's
    // move, which stops at the monitor's edges, then meets the pill's edges.
    setHovered(false);
    // The window manager moves the window and takes the button's release:
    // the pill must not keep the pointer, or it would never hear it leave.
    try {
      e.currentTarget.releasePointerCapture?.(e.pointerId);
    } catch {
      // Not captured.
    }
    startDrag();
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    const wasPress = press.current !== null;
    press.current = null;
    if (dragged.current) {
      dragged.current = false;
      return;
    }
    if (!wasPress) return;
    const s = useZodStore.getState();
    const action = clickAction(capsuleView(s.pipelineState, s.pipelineError, done), s.pipelineState);
    if (action === 'stop') {
      commands.stopRecording().catch((err) => console.error('stop failed', err));
    } else if (action === 'start') {
      s.resetRecording();
      commands.startRecording().catch((err) => console.error('start failed', err));
    }
  };

  // Views that replace the first one fade in.
  const mounted = useRef(false);
  useEffect(() => {
    mounted.current = true;
  }, []);

  const opacity = pillOpacity(view, idleHover, opacitySetting);
  // The pill grows smoothly but takes a smaller size at once: the web view
  // lays a transparent page's new frames over its last ones, so a pill
  // shrinking frame by frame would leave its larger self on screen.
  const lastPill = useRef(pill);
  const pillGrows = pill.width >= lastPill.current.width && pill.height >= lastPill.current.height;
  useEffect(() => {
    lastPill.current = pill;
  });
  // Nothing of the pill is drawn over the open menu: the program's drawings
  // (the idle mark, the level meter) go while it shows.
  const placement = useMemo(() => ({ live: !menuOpen, opacity }), [menuOpen, opacity]);
  const key = idleHover ? 'idle-hover' : view;
  return (
    <div
      className="relative h-full w-full overflow-hidden"
      onContextMenu={(e) => {
        e.preventDefault();
        if (!useZodStore.getState().contextMenuOpen) useZodStore.getState().setContextMenuOpen(true);
      }}
    >
      <div
        ref={pillElement}
        data-testid="capsule-pill"
        data-view={view}
        className={`absolute top-1/2 left-3 -translate-y-1/2 cursor-default touch-none overflow-hidden rounded-[18px] duration-200 ease-out ${pillGrows ? 'transition-[width,height,opacity]' : 'transition-opacity'} ${pillStyle(view)}`}
        style={{ width: pill.width, height: pill.height, opacity }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerEnter={() => setHovered(true)}
        onPointerLeave={() => setHovered(false)}
      >
        <SlotPlacement.Provider value={placement}>
          <ViewLayer key={key} viewKey={key} fade={mounted.current}>
            <ViewContent view={view} hovered={idleHover} seconds={seconds} error={error} />
          </ViewLayer>
        </SlotPlacement.Provider>
      </div>
      {measuring && (
        <div ref={ghost} aria-hidden="true" className={`invisible absolute top-0 left-0 ${view === 'error' ? '' : 'h-9 w-max'}`}>
          {view === 'error' ? (
            ERROR_WIDTHS.map((width) => (
              <div key={width} style={{ width }}>
                <ViewContent view={view} hovered={idleHover} seconds={seconds} error={error} />
              </div>
            ))
          ) : (
            <ViewContent view={view} hovered={idleHover} seconds={seconds} error={error} />
          )}
        </div>
      )}
      {menuOpen && <CapsuleMenu />}
    </div>
  );
}
