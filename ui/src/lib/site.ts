// The maker's site, a build setting (empty: the page shows no site links).
declare const __QUOR_SITE_URL__: string;

export const SITE_URL: string = typeof __QUOR_SITE_URL__ === 'string' ? __QUOR_SITE_URL__ : '';

export interface SiteLinks {
  about: string;
  download: string;
  root: string;
  host: string;
}

// The about page's links under `site`: "<site>/<en|ru>/about/",
// "<site>/<en|ru>/download/" and the site's root; null without a site.
export function siteLinks(site: string, language: string): SiteLinks | null {
  const base = site.trim().replace(/\/+$/, '');
  if (!base) return null;
  let host: string;
  try {
    host = new URL(base).host;
  } catch {
    return null;
  }
  const folder = language === 'en' ? 'en' : 'ru';
  return { about: `${base}/${folder}/about/`, download: `${base}/${folder}/download/`, root: `${base}/`, host };
}
