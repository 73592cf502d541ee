// A minimal page: the program's version through the command bridge, and the
// events it receives. The capsule (#capsule) shows a round pill.
import { getVersion, listen } from './bridge';

const root = document.getElementById('root')!;

function line(text: string): HTMLElement {
  const el = document.createElement('div');
  el.textContent = text;
  root.appendChild(el);
  return el;
}

document.documentElement.style.cssText = 'height:100%;background:transparent';
document.body.style.cssText =
  'margin:0;height:100%;overflow:hidden;background:transparent;user-select:none;font-family:system-ui,sans-serif';

if (location.hash === '#capsule') {
  root.style.cssText = 'width:80px;height:80px;border-radius:40px;background:#d9b25f';
} else {
  root.style.cssText = 'padding:24px;background:#f5f5f5;height:100%;box-sizing:border-box';
  const title = line('Quor Dive');
  title.style.fontSize = '24px';
  getVersion().then(
    (v) => (title.textContent = `Quor Dive v${v}`),
    (e) => line(`bridge error: ${e}`),
  );
  for (const ev of ['tray:settings', 'tray:history', 'tray:about', 'pipeline:state']) {
    listen(ev, (payload) => line(`${ev} ${JSON.stringify(payload)}`)).catch((e) =>
      console.error('cannot listen', ev, e),
    );
  }
}
