// The capsule's right-click menu: open the main window (on its home, its
// settings or its history) or quit. A click beside the menu closes it.
import { useTranslation } from 'react-i18next';

import { emitTo, exitProgram, windowByLabel } from '../bridge';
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
