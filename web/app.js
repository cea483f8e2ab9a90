// The browser side of the device: one event stream of screen updates in, input events out.
import { Screen } from './screen.js';
import { Panel } from './panel.js';
import { Schema } from './schema.js';

const token = new URLSearchParams(location.search).get('token') || '';
const status = document.getElementById('connection');
const logView = document.getElementById('log');
const kMaxLogLines = 1000;

async function post(event) {
  const response = await fetch(`/api/event?token=${encodeURIComponent(token)}`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(event),
  });
  if (!response.ok) appendLog([`[screen] ${(await response.text()).trim()}`]);
}

// Events go one after another, so the device applies them in the order they were made.
let sending = Promise.resolve();
function send(event) {
  sending = sending.then(() => post(event)).catch((e) => appendLog([`[screen] ${e.message}`]));
  return sending;
}

// The device's settings for the page (the map's tile template).
const config = fetch(`/api/config?token=${encodeURIComponent(token)}`)
  .then((response) => response.json()).catch(() => ({ mapTiles: '' }));
// The view classes and drawing operations the updates are read with; the same for the device's
// whole run, so it is fetched once, before the first update.
const schema = await fetch(`/api/schema?token=${encodeURIComponent(token)}`)
  .then((response) => response.json()).then((json) => new Schema(json))
  .catch((e) => { status.textContent = 'Cannot read the screen’s schema — reload to retry'; throw e; });
const screen = new Screen(document.getElementById('screen'), document.getElementById('alerts'), send, config, schema);
const panel = new Panel(document.getElementById('panel'), send);

function appendLog(lines) {
  const atEnd = logView.scrollTop + logView.clientHeight >= logView.scrollHeight - 4;
  logView.append(lines.join('\n') + '\n');
  while (logView.childNodes.length > kMaxLogLines) logView.firstChild.remove();
  if (atEnd) logView.scrollTop = logView.scrollHeight;
}

// An address the app opened (a store page, a web link) opens in a new tab, as the phone leaves
// the app for the store or the browser; it is also offered as a link in the log, for when the
// browser holds the tab back.
function showOpened(url) {
  if (/^https?:/.test(url)) window.open(url, '_blank', 'noopener');
  const link = document.createElement('a');
  link.href = url;
  link.target = '_blank';
  link.rel = 'noopener noreferrer';
  link.textContent = url;
  logView.append('[screen] The app opened ', link, '\n');
  logView.scrollTop = logView.scrollHeight;
}

function playSounds(files) {
  for (const file of files) new Audio(`/bundle/${encodeURIComponent(file)}`).play().catch(() => {});
}

// Fits the 320 × 480 point phone into the space beside the panel, turned as the simulated
// device is held (the app's screens stay in portrait).
const kTurn = { 1: 0, 2: 180, 3: -90, 4: 90 };
let turn = 0;
function fit() {
  const phone = document.getElementById('phone');
  const area = document.getElementById('phone-area');
  const sideways = Math.abs(turn) === 90;
  const [w, h] = sideways ? [480, 320] : [320, 480];
  const scale = Math.max(0.4, Math.min((area.clientHeight - 40) / h, (area.clientWidth - 24) / w));
  phone.style.transformOrigin = 'center center';
  phone.style.transform = `scale(${scale}) rotate(${turn}deg)`;
  phone.style.margin = `${(h * scale - 480) / 2}px ${(w * scale - 320) / 2}px`;
}
addEventListener('resize', fit);
fit();

setInterval(() => {
  document.getElementById('clock').textContent =
    new Date().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
}, 1000);

// Scripts (and the latency benchmark) read how far the page has got.
const progress = { updates: 0, latencies: [] };
window.quillet = progress;

const events = new EventSource(`/api/events?token=${encodeURIComponent(token)}`);
events.onopen = () => { status.textContent = 'Connected'; };
events.onerror = () => { status.textContent = 'Disconnected — retrying…'; };
events.onmessage = (message) => {
  const update = JSON.parse(message.data);
  screen.apply(update);
  if (update.device) {
    panel.update(update.device);
    const next = kTurn[update.device.orientation] ?? 0;
    if (next !== turn) { turn = next; fit(); }
  }
  if (update.log && update.log.length) appendLog(update.log);
  if (update.sounds && update.sounds.length) playSounds(update.sounds);
  for (const url of update.open || []) showOpened(url);
  progress.updates = update.seq;
  if (update.sample) {
    const taken = update.sample;
    requestAnimationFrame(() => {
      progress.latencies.push(performance.timeOrigin + performance.now() - taken);
      if (progress.latencies.length > 10000) progress.latencies.shift();
    });
  }
};
