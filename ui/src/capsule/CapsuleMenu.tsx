// The capsule's right-click menu: open the main window (on its home, its
// settings or its history) or quit. A click beside the menu closes it, in
// the window or anywhere else, and so does Escape: while the menu shows, the
// window holds the pointer and the keyboard (plugin:window|set_popup_grab),
// and the program sends "window:dismiss" for a press outside or Escape.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';

import { currentWindow, emitTo, exitProgram, listenUntilStopped, windowByLabel } from '../bridge';
import { useZodStore } from '../store/zodStore';

export function closeCapsuleMenu(): void {
  const s = useZodStore.getState();
  s.setContextMenuReady(false);
  s.setContextMenuOpen(false);
}

async function openMain(route: string): Promise<void> {
  const main = windowByLabel('main');
  await main.show().catch(() => {});
  await main.setFocus().catch(() => {});
  await emitTo('main', 'navigate', route).catch(() => {});
}

export function CapsuleMenu() {
  const { t } = useTranslation();
  const ready = useZodStore((s) => s.contextMenuReady);

  useEffect(() => {
    if (!ready) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') closeCapsuleMenu();
    };
    document.addEventListener('keydown', onKey);
    const unlisten = listenUntilStopped('window:dismiss', closeCapsuleMenu);
    currentWindow.setPopupGrab(true).catch((e) => console.warn('the menu cannot hold the pointer', e));
    return () => {
      unlisten();
      document.removeEventListener('keydown', onKey);
      currentWindow.setPopupGrab(false).catch(() => {});
    };
  }, [ready]);
  const choose = (action: () => Promise<unknown>) => () => {
    closeCapsuleMenu();
    void action().catch(() => {});
  };
  const item = 'block w-full rounded-[8px] px-3 py-1.5 text-left text-[13px] text-fg hover:bg-bg-3';
  return (
    <div className="absolute inset-0" onClick={closeCapsuleMenu} data-testid="capsule-menu-layer">
      {ready && (
        <div
          role="menu"
          className="absolute top-1/2 left-3 min-w-[140px] -translate-y-1/2 rounded-[12px] border border-line bg-bg p-1 shadow-[0_8px_24px_rgb(0_0_0/30%)]"
          onClick={(e) => e.stopPropagation()}
        >
          <button type="button" role="menuitem" className={item} onClick={choose(() => openMain('#/'))}>
            {t('capsule.openMainWindow')}
          </button>
          <div className="my-1 h-px bg-line" role="separator" />
          <button type="button" role="menuitem" className={item} onClick={choose(() => openMain('#/settings'))}>
            {t('capsule.settings')}
          </button>
          <button type="button" role="menuitem" className={item} onClick={choose(() => openMain('#/history'))}>
            {t('capsule.history')}
          </button>
          <div className="my-1 h-px bg-line" role="separator" />
          <button type="button" role="menuitem" className={item} onClick={choose(() => exitProgram(0))}>
            {t('capsule.exit')}
          </button>
        </div>
      )}
    </div>
  );
}
