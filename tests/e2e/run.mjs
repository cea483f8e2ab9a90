// Browser tests of the screen: node tests/e2e/run.mjs path/to/quillet
// The device runs for real with its screen server on 127.0.0.1; headless chromium shows its
// screen and a test works it as a person would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openMeter, rawRequest, binary, artifacts } from './device.mjs';

let meter;
let device;
let page;

const magnitude = () => page.locator('[data-outlet="magnitudeLabel"]');
// The page counts the updates it has applied; readings arrive at 20 Hz, so waiting for a
// number of updates waits for that many sensor readings without timing anything.
const updates = () => page.evaluate(() => window.quillet.updates);
const waitForUpdates = async (n) => {
  const start = await updates();
  await page.waitForFunction((target) => window.quillet.updates >= target, start + n);
};

before(async () => {
  meter = await openMeter(binary);
  ({ device, page } = meter);
});

after(async () => { await meter?.close(); });

test('the screen loads and the magnitude changes', async () => {
  await page.waitForFunction(() => {
    const el = document.querySelector('[data-outlet="magnitudeLabel"]');
    return el && /\d/.test(el.textContent);
  });
  const first = await magnitude().textContent();
  await page.waitForFunction(
    (text) => document.querySelector('[data-outlet="magnitudeLabel"]').textContent !== text, first);
  // The graph is drawn from its display list, as SVG without antialiasing where it says so.
  const graph = page.locator('[data-outlet="graphView"] svg');
  await graph.waitFor();
  const before = await graph.innerHTML();
  assert.match(before, /shape-rendering="crispEdges"/);
  await page.waitForFunction(
    (old) => document.querySelector('[data-outlet="graphView"] svg').innerHTML !== old, before);
  // Controls carry their accessibility labels as accessible names.
  await page.getByRole('button', { name: 'Start animating graph' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'main-screen.png') });
});

test('the display-hold button freezes and releases the readouts', async () => {
  await page.getByRole('button', { name: 'Start animating graph' }).click();
  await page.getByRole('button', { name: 'Stop animating graph' }).waitFor();
  await waitForUpdates(2); // the last reading before the hold is shown
  const held = await magnitude().textContent();
  const heldX = await page.locator('[data-outlet="xLabel"]').textContent();
  await waitForUpdates(20);
  assert.equal(await magnitude().textContent(), held);
  assert.equal(await page.locator('[data-outlet="xLabel"]').textContent(), heldX);

  await page.getByRole('button', { name: 'Stop animating graph' }).click();
  await page.getByRole('button', { name: 'Start animating graph' }).waitFor();
  await page.waitForFunction(
    (text) => document.querySelector('[data-outlet="magnitudeLabel"]').textContent !== text, held);
});

test('denying location raises "Error 1" and its OK button dismisses it', async () => {
  await page.locator('#sim-deny').check();
  const dialog = page.getByRole('alertdialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('h2').textContent(), 'Error 1');
  await dialog.getByRole('button', { name: 'OK' }).click();
  await dialog.waitFor({ state: 'detached' });
  const screen = await (await fetch(`http://127.0.0.1:${device.port}/api/screen?token=${device.token}`)).json();
  assert.deepEqual(screen.alerts, []);
  await page.locator('#sim-deny').uncheck();
});

test('the API reads the screen and takes events by outlet and tag', async () => {
  const api = (path, body) => fetch(`http://127.0.0.1:${device.port}${path}?token=${device.token}`,
    body ? { method: 'POST', body: JSON.stringify(body) } : undefined);
  const screen = await (await api('/api/screen')).json();
  const find = (views, outlet) => {
    for (const v of views) {
      if (v.outlet === outlet) return v;
      const found = find(v.subviews, outlet);
      if (found) return found;
    }
    return null;
  };
  const stopWatch = find(screen.views, 'stopWatch');
  assert.equal(stopWatch.class, 'Button');
  assert.equal(stopWatch.label, 'Start animating graph');
  const tap = await api('/api/event', { type: 'tap', outlet: 'stopWatch' });
  assert.equal(tap.status, 200);
  await page.getByRole('button', { name: 'Stop animating graph' }).waitFor();
  assert.equal((await api('/api/event', { type: 'tap', id: stopWatch.id })).status, 200);
  await page.getByRole('button', { name: 'Start animating graph' }).waitFor();
});

test('refusals: token, host, origin, size, malformed and unknown targets', async () => {
  const host = `127.0.0.1:${device.port}`;
  const good = `?token=${device.token}`;
  const cases = [
    { name: 'no token', path: '/api/screen', status: 403 },
    { name: 'wrong token', path: '/api/screen?token=0000', status: 403 },
    { name: 'other host', path: `/api/screen${good}`, headers: { Host: 'evil.example:80' }, status: 403 },
    { name: 'other host for a page', path: '/', headers: { Host: 'evil.example' }, status: 403 },
    { name: 'other origin', path: `/api/event${good}`, method: 'POST',
      headers: { Origin: 'http://evil.example' }, body: '{"type":"shake"}', status: 403 },
    { name: 'body over 16 KB', path: `/api/event${good}`, method: 'POST',
      body: JSON.stringify({ type: 'tap', outlet: 'x'.repeat(17 * 1024) }), status: 413 },
    { name: 'malformed JSON', path: `/api/event${good}`, method: 'POST', body: '{"type":', status: 400 },
    { name: 'unknown outlet', path: `/api/event${good}`, method: 'POST',
      body: '{"type":"tap","outlet":"noSuchView"}', status: 400 },
    { name: 'unknown tag', path: `/api/event${good}`, method: 'POST',
      body: '{"type":"switch","tag":424242,"on":true}', status: 400 },
    { name: 'no alert to press', path: `/api/event${good}`, method: 'POST',
      body: '{"type":"alert","button":1}', status: 400 },
  ];
  for (const c of cases) {
    const response = await rawRequest(device.port, {
      method: c.method, path: c.path, body: c.body, headers: { Host: host, ...c.headers },
    });
    assert.equal(response.status, c.status, `${c.name}: ${response.body}`);
    assert.equal(response.body.trim().split('\n').length, 1, `${c.name}: one-line message`);
  }
  // The app went on running after every refusal: readings still arrive.
  const text = await magnitude().textContent();
  await page.waitForFunction(
    (t) => document.querySelector('[data-outlet="magnitudeLabel"]').textContent !== t, text);
});
