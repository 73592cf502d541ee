// A minimal page for builds without the web page's npm build: it shows the
// program's version through the command bridge and the events it receives.
const ipc = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ipc;
const root = document.getElementById('root');

async function invoke(name, args = {}) {
  if (!ipc) throw 'no command bridge';
  const reply = await ipc.postMessage({ name, args });
  if (reply && reply.ok) return reply.value;
  throw reply ? reply.error : 'no answer';
}

window.__quorEvent = (event, payload) => {
  const line = document.createElement('div');
  line.textContent = event + ' ' + payload;
  root.appendChild(line);
};

if (location.hash === '#capsule') {
  document.body.classList.add('capsule');
} else {
  const title = document.createElement('h1');
  title.textContent = 'Quor Dive';
  root.appendChild(title);
  invoke('plugin:app|version').then((v) => { title.textContent = 'Quor Dive ' + v; }, () => {});
}
