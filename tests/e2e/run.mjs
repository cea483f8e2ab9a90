// Browser tests of the screen: node tests/e2e/run.mjs path/to/quillet
// The device runs for real with its screen server on 127.0.0.1; headless chromium shows its
// screen and a test works it as a person would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { openMeter, startDevice, rawRequest, binary, artifacts } from './device.mjs';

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
  assert.equal(stopWatch.accessibilityLabel, 'Start animating graph');
  const tap = await api('/api/event', { type: 'tap', outlet: 'stopWatch' });
  assert.equal(tap.status, 200);
  await page.getByRole('button', { name: 'Stop animating graph' }).waitFor();
  assert.equal((await api('/api/event', { type: 'tap', id: stopWatch.id })).status, 200);
  await page.getByRole('button', { name: 'Start animating graph' }).waitFor();
});

test('the README\'s switch and slider examples work the settings rows; what the settings cover cannot be touched', async () => {
  const api = (body) => fetch(`http://127.0.0.1:${device.port}/api/event?token=${device.token}`,
    { method: 'POST', body: JSON.stringify(body) });
  const cell = (tag) => page.locator(`[data-class="TableViewCell"][data-tag="${tag}"]`);
  assert.equal((await api({ type: 'tap', outlet: '_settingsButtonOutlet' })).status, 200);
  await cell(666).waitFor();
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));

  // The main screen's buttons lie under the settings screen: a person cannot reach them.
  const under = await api({ type: 'tap', outlet: 'mapButton' });
  assert.equal(under.status, 400);
  assert.match(await under.text(), /covered/);

  const on = await api({ type: 'switch', tag: 666, on: true });
  assert.equal(on.status, 200, await on.text());
  await cell(888).waitFor(); // the threshold's slider row comes with the switch
  assert.equal(await cell(666).locator('input').isChecked(), true);
  const slide = await api({ type: 'slider', tag: 888, value: 37.5 });
  assert.equal(slide.status, 200, await slide.text());
  await page.waitForFunction(() => document.querySelector('[data-tag="888"]').textContent.includes('37.50'));
  assert.equal((await api({ type: 'switch', tag: 666, on: false })).status, 200);
  await cell(888).waitFor({ state: 'detached' });

  await page.getByRole('button', { name: 'Done', exact: true }).click();
  await cell(666).waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Map', exact: true }).waitFor();
});

test('a FIFO as trace is refused at once; the screen answers and SIGTERM ends the device', async () => {
  const other = await startDevice(binary);
  const dir = mkdtempSync(join(tmpdir(), 'quillet-fifo-'));
  try {
    const fifo = join(dir, 'trace.csv');
    execFileSync('mkfifo', [fifo]);
    const host = `127.0.0.1:${other.port}`;
    const response = await rawRequest(other.port, {
      method: 'POST', path: `/api/event?token=${other.token}`, headers: { Host: host },
      body: JSON.stringify({ type: 'sensor', source: 'replay', path: fifo }),
    });
    assert.equal(response.status, 400, response.body);
    assert.match(response.body, /is not a regular file/);
    const screen = await rawRequest(other.port, { path: `/api/screen?token=${other.token}`, headers: { Host: host } });
    assert.equal(screen.status, 200);
    const exited = new Promise((r) => other.child.once('exit', (code, signal) => r({ code, signal })));
    other.child.kill('SIGTERM');
    assert.deepEqual(await exited, { code: 0, signal: null });
  } finally {
    await other.stop();
    rmSync(dir, { recursive: true, force: true });
  }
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
    // Fields of the wrong type are refused by name; they used to end the device.
    ...['{"type":"sensor","source":1}', '{"type":"network","mode":5}',
      '{"type":"sensor","source":"replay","path":7}', '{"type":"sensor","source":"iio","name":[]}',
      '{"type":"rotate","orientation":1e300}']
      .map((body) => ({ name: body, path: `/api/event${good}`, method: 'POST', body, status: 400,
        says: /^"(source|mode|path|name|orientation)" must be /i })),
    { name: 'a device as trace', path: `/api/event${good}`, method: 'POST',
      body: '{"type":"sensor","source":"replay","path":"/dev/zero"}', status: 400,
      says: /is not a regular file/ },
  ];
  for (const c of cases) {
    const response = await rawRequest(device.port, {
      method: c.method, path: c.path, body: c.body, headers: { Host: host, ...c.headers },
    });
    assert.equal(response.status, c.status, `${c.name}: ${response.body}`);
    assert.equal(response.body.trim().split('\n').length, 1, `${c.name}: one-line message`);
    if (c.says) assert.match(response.body, c.says, c.name);
  }
  // The app went on running after every refusal: readings still arrive.
  const text = await magnitude().textContent();
  await page.waitForFunction(
    (t) => document.querySelector('[data-outlet="magnitudeLabel"]').textContent !== t, text);
});
