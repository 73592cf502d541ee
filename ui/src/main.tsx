// The page's entry, shared by both windows: "#capsule" gives the capsule's
// application, any other hash the main window's. The entry itself holds
// nothing else: each application and what it uses (React included) load as
// chunks of their own, fetched in parallel, so the capsule never loads the
// main window's code and neither waits for one large script.
import './styles.css';

const root = document.getElementById('root')!;
const started =
  location.hash === '#capsule'
    ? import('./capsule/capsuleApp').then((m) => m.mountCapsule(root))
    : import('./main/mainApp').then((m) => m.mountMain(root));
started.catch((e: unknown) => {
  // Only a page built wrong gets here: say so rather than stay blank.
  console.error('the page failed to start', e);
  root.textContent = 'Something went wrong';
});
