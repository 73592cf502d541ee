// Promotions for one placement: fetched once on mount; nothing is shown when
// there are none or the fetch fails. Clicking a card opens its link in the
// system's browser.
import { ArrowUpRight } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { openUrl } from '../bridge';
import { commands } from '../lib/commands';
import type { PromoItemView } from '../store/types';

export function PromoBlock({ placement }: { placement: string }) {
  const { t } = useTranslation();
  const [items, setItems] = useState<PromoItemView[]>([]);

  useEffect(() => {
    let live = true;
    commands.getPromo(placement).then(
      (got) => {
        if (live && Array.isArray(got)) setItems(got);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [placement]);

  if (items.length === 0) return null;
  return (
    <section className="flex flex-col gap-2">
      <h2 className="text-xs font-semibold tracking-wide text-fg-3 uppercase">{t('promo.heading')}</h2>
      {items.map((item) => (
        <PromoCard key={item.id} item={item} />
      ))}
    </section>
  );
}

function PromoCard({ item }: { item: PromoItemView }) {
  const isImageCard = item.format === 'card_image';
  const isLine = item.format === 'line';
  const showIcon = !isImageCard && !!item.icon;
  return (
    <button
      type="button"
      onClick={() => void openUrl(item.url).catch(() => {})}
      className="jelly-btn jelly-card flex w-full flex-col overflow-hidden text-left"
    >
      {isImageCard && item.image && (
        <img src={item.image} alt="" className="aspect-[8/3] w-full object-cover" draggable={false} />
      )}
      <div className={`flex w-full items-center gap-3 ${isLine ? 'px-3 py-2' : 'p-3'}`}>
        {showIcon && (
          <img
            src={item.icon}
            alt=""
            draggable={false}
            className={isLine ? 'h-6 w-6 shrink-0 rounded-md' : 'h-10 w-10 shrink-0 rounded-xl'}
          />
        )}
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold break-words text-fg">{item.title}</div>
          {!isLine && item.description && (
            <div className="mt-0.5 text-xs break-words text-fg-2">{item.description}</div>
          )}
        </div>
        <span className="flex shrink-0 items-center gap-1 text-xs font-medium text-accent">
          {item.action}
          <ArrowUpRight size={14} aria-hidden="true" />
        </span>
      </div>
    </button>
  );
}
