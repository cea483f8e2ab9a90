// Browser test of the ad client as a new user meets it with --sandbox: "More apps" fetches an ad
// link from the sandbox's ad server, the click follows its redirects and the advertised app
// shows in the store sheet above the meter, which closes again; with the sheet taken away in
// the simulator panel the store's address opens instead. Run: node tests/e2e/ads.mjs quillet
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openMeter, binary, artifacts } from './device.mjs';

let meter;
let page;

const products = ['Ostrel Level', 'Ostrel Tides', 'Quillet Pro', 'Brindle Chess'];
const sheetName = () => page.locator('[data-outlet="storeSheetName"]');
const devLog = (text) => page.waitForFunction((t) => document.getElementById('log').textContent.includes(t), text);
const still = () => page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));

before(async () => {
  meter = await openMeter(binary, ['--sandbox']);
  ({ page } = meter);
  await devLog('[Pavo] App successfully registered in Pavo servers');
});

after(async () => {
  await meter?.close();
});

test('More apps opens the advertised app in the store sheet, which closes again', async () => {
  await page.getByRole('button', { name: 'More apps', exact: true }).click();
  await sheetName().waitFor({ state: 'visible' });
  await devLog('[Pavo] Opening iTunes.');
  const name = await sheetName().textContent();
  assert.ok(products.includes(name), name);
  const icon = page.locator('[data-class="ImageView"][aria-label="Icon"]');
  assert.match(await icon.evaluate((el) => el.style.backgroundImage), /data:image\/png;base64,/);
  await still();
  await page.screenshot({ path: join(artifacts, 'ads-store-sheet.png') });

  await page.getByRole('button', { name: 'Close', exact: true }).click();
  await sheetName().waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'More apps', exact: true }).waitFor({ state: 'visible' });
});

test('without the store sheet the store address opens and is offered in the log', async () => {
  await page.uncheck('#sim-store-sheet');
  await page.getByRole('button', { name: 'More apps', exact: true }).click();
  await devLog('The app opened https://store.example/app/');
  const links = await page.locator('#log a').evaluateAll((as) => as.map((a) => a.href));
  assert.ok(links.some((href) => href.startsWith('https://store.example/app/')), links.join(' '));
  assert.equal(await sheetName().count(), 0);
  await page.check('#sim-store-sheet');
});
