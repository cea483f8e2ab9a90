// Browser test of the whole meter as a new user walks it: change the settings and see them
// applied, record readings in two places, open the map and step through the pins, and open
// the info screen and its store links. Run: node tests/e2e/meter.mjs path/to/quillet
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openMeter, binary, artifacts, sourceRoot } from './device.mjs';

let meter;
let device;
let chromium;
let page;
let tiles;
const tileRequests = [];

const button = (name) => page.getByRole('button', { name, exact: true });
const cell = (tag) => page.locator(`[data-class="TableViewCell"][data-tag="${tag}"]`);
const still = () => page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
const devLog = (text) => page.waitForFunction((t) => document.getElementById('log').textContent.includes(t), text);
const mapScreen = () => page.locator('[aria-label="Map of saved readings"]');
const shot = async (name) => { await still(); await page.screenshot({ path: join(artifacts, name) }); };

before(async () => {
  // A tile server of our own, so the test sees the map ask for the tiles of --map-tiles.
  const png = readFileSync(join(sourceRoot, 'resources/images/backImage.png'));
  tiles = createServer((req, res) => {
    tileRequests.push(req.url);
    res.writeHead(200, { 'Content-Type': 'image/png' });
    res.end(png);
  });
  await new Promise((r) => tiles.listen(0, '127.0.0.1', r));
  const template = `http://127.0.0.1:${tiles.address().port}/tiles/{z}/{x}/{y}.png`;
  meter = await openMeter(binary, ['--map-tiles', template]);
  ({ device, chromium, page } = meter);
});

after(async () => {
  await meter?.close();
  tiles?.close();
});

test('settings change and are applied when the screen closes', async () => {
  await button('Settings').click();
  await cell(444).waitFor();
  for (const header of ['Sleep Mode', 'Calibration', 'Threshold & Alarm Setting', 'Auto Reading'])
    await page.getByText(header, { exact: true }).first().waitFor();
  assert.equal(await cell(444).locator('.label').nth(1).textContent(), 'Auto Sleep On');
  await shot('settings-screen.png');

  await cell(444).locator('input').check();
  await page.waitForFunction(() => document.querySelector('[data-tag="444"]').textContent.includes('Auto Sleep Off'));
  await cell(555).locator('input').check();
  await cell(666).locator('input').check(); // the threshold's slider and alarm rows come
  await cell(888).waitFor();
  await cell(777).waitFor();
  await cell(888).locator('input[type=range]').fill('20.5');
  await page.waitForFunction(() => document.querySelector('[data-tag="888"]').textContent.includes('20.50'));
  await cell(777).locator('input').check();
  await page.waitForFunction(() => document.querySelector('[data-tag="777"]').textContent.includes('Disable Alarm'));
  await cell(333).locator('input').check();
  await cell(999).waitFor();
  assert.match(await cell(999).textContent(), /Reading Interval.*10\.00/);
  await shot('settings-changed.png');

  await button('Done').click();
  await cell(444).waitFor({ state: 'detached' });
  // Calibration on: the zeroing button shows; automatic reading on: Run shows with the log.
  await button('Rest').waitFor();
  await button('Show log').click();
  await button('Run').waitFor();
  const screen = await (await fetch(`http://127.0.0.1:${device.port}/api/screen?token=${device.token}`)).json();
  assert.equal(screen.idleTimerDisabled, true);
});

test('readings recorded in two places show as pins to step through', async () => {
  const readings = (n) => page.waitForFunction((count) => {
    const text = document.querySelector('[data-outlet="logText"]')?.textContent || '';
    return (text.match(/Magnitude = /g) || []).length === count;
  }, n);
  await button('Save').click();
  await readings(1);
  await page.locator('#sim-lat').fill('51.481');
  await page.locator('#sim-lon').fill('-0.004');
  await page.locator('#sim-set-position').click();
  await page.waitForFunction(() => document.querySelector('[data-outlet="latLabel"]').textContent === 'Lat: 51.481000');
  await button('Save').click();
  await readings(2);
  await button('Save').click();
  await readings(3);
  await button('Hide log').click();

  await button('Map').click();
  await mapScreen().locator('.leaflet-host').waitFor();
  await devLog('Size of array = 4');
  const countInMap = (selector) => page.evaluate((sel) =>
    document.querySelectorAll(`[aria-label="Map of saved readings"] ${sel}`).length, selector);
  await page.waitForFunction(() =>
    document.querySelectorAll('[aria-label="Map of saved readings"] .pin').length === 4);
  await page.waitForFunction(() =>
    document.querySelectorAll('[aria-label="Map of saved readings"] .leaflet-tile-loaded').length > 0);
  assert.ok(await countInMap('.grid-label') > 0);
  assert.ok(tileRequests.some((u) => /^\/tiles\/\d+\/\d+\/\d+\.png$/.test(u)), tileRequests.join());
  await shot('map-screen.png');

  await button('Previous reading').click();
  await devLog('previous was pressed and the id = 2');
  await button('Previous reading').click();
  await devLog('previous was pressed and the id = 1');
  await button('Next reading').click();
  await devLog('Next was pressed and the id = 2');
  await button('Next reading').click();
  await devLog('Next was pressed and the id = 3');

  // The pin of the second place, to the north-west of the first: its callout.
  await still();
  await mapScreen().getByRole('button', { name: /^Pin Date = / }).last().click();
  const callout = mapScreen().locator('.callout');
  await callout.waitFor();
  assert.match(await callout.textContent(), /^Date = \d{4}-\d\d-\d\dMagnitude = -?\d+\.\d$/);
  assert.equal(await callout.locator('img').getAttribute('src'), '/bundle/Icon.png');
  await devLog('Latitude: 51.480999');
  await shot('map-callout.png');

  await button('Satellite').click();
  await devLog('Satellite');
  await page.locator('.map.satellite[aria-label="Map of saved readings"]').waitFor();
  await button('Hybrid').click();
  await page.locator('.map.hybrid[aria-label="Map of saved readings"]').waitFor();
  await shot('map-hybrid.png');
  await button('Standard').click();
  await page.locator('.map.standard[aria-label="Map of saved readings"]').waitFor();
  await button('Done').click();
  await mapScreen().waitFor({ state: 'detached' });
});

test('the info screen shows the version, scrolls its text and opens store pages', async () => {
  await button('Info').click();
  const version = page.locator('[data-outlet="versionLabel"]');
  await version.waitFor();
  assert.equal(await version.textContent(), 'Version: 1.0.0');
  await shot('info-screen.png');

  const offset = () => page.locator('[data-outlet="textView"]').evaluate((el) => el.scrollTop);
  await button('To the end of the text').click();
  await page.waitForFunction(() => {
    const el = document.querySelector('[data-outlet="textView"]');
    return el.scrollTop + el.clientHeight >= el.scrollHeight - 40;
  });
  await button('To the top of the text').click();
  await page.waitForFunction(() => document.querySelector('[data-outlet="textView"]').scrollTop <= 2);
  assert.ok(await offset() <= 2);

  const [tab] = await Promise.all([chromium.context.waitForEvent('page'), button('Quillet Pro').click()]);
  await devLog('Open URL: https://store.example/WebObjects/MZStore.woa/wa/viewSoftware?id=604318523&mt=8');
  await tab.close();
  const [search] = await Promise.all([chromium.context.waitForEvent('page'), button('All our apps in the store').click()]);
  await devLog('This should work!');
  await devLog('term=Ostrel+Apps');
  await search.close();

  await button('Done').click();
  await version.waitFor({ state: 'detached' });
  await button('Map').waitFor();
});
