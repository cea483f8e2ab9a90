// Browser test of recording as a person does it: save readings from the log panel, delete the
// last one, shake and answer the undo offer, and mail the log. Run: node tests/e2e/recording.mjs path/to/quillet
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { openMeter, binary, artifacts, sourceRoot } from './device.mjs';

let meter;
let device;
let page;

const logText = () => page.locator('[data-outlet="logText"]').textContent();
const readingsInLog = async () => ((await logText()).match(/Magnitude = /g) || []).length;
const waitForReadings = (n) => page.waitForFunction((count) => {
  const text = document.querySelector('[data-outlet="logText"]')?.textContent || '';
  return (text.match(/Magnitude = /g) || []).length === count;
}, n);
const button = (name) => page.getByRole('button', { name, exact: true });

before(async () => {
  meter = await openMeter(binary);
  ({ device, page } = meter);
});

after(async () => { await meter?.close(); });

test('readings are saved from the log panel, deleted, restored by shake and Undo, and mailed', async () => {
  await button('Show log').click();
  await page.waitForFunction(() =>
    document.querySelector('[data-outlet="logText"]')?.textContent.includes('No Readings Saved'));

  for (let i = 1; i <= 3; ++i) {
    await button('Save').click();
    await waitForReadings(i);
  }
  const magnitude = (await page.locator('[data-outlet="magnitudeLabel"]').textContent()).trim();
  assert.match(await logText(), /^Quillet App Readings\n\nMagnitude = -?\d+\.\d\nTime = \d\d:\d\d:\d\d \nDate = {2}\d{4}-\d\d-\d\d \nLatitude = 51\.47685 \nLongitude = -0\.0005\n-{22}\n/);
  assert.ok(magnitude.length > 0);

  await button('Delete last').click();
  await waitForReadings(2);
  // A shake offers the undo by name; only "Undo" records a fresh reading.
  const offer = page.getByRole('alertdialog');
  await page.locator('#sim-shake').click();
  await offer.waitFor();
  assert.equal(await offer.locator('h2').textContent(), 'Undo Delete');
  await page.screenshot({ path: join(artifacts, 'shake-undo.png') });
  await offer.getByRole('button', { name: 'Cancel' }).click();
  await offer.waitFor({ state: 'detached' });
  assert.equal(await readingsInLog(), 2);
  await page.locator('#sim-shake').click();
  await offer.getByRole('button', { name: 'Undo' }).click();
  await offer.waitFor({ state: 'detached' });
  await waitForReadings(3);
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
  await page.screenshot({ path: join(artifacts, 'reading-log.png') });

  await button('E-mail').click();
  const subject = page.locator('[data-outlet="subjectLabel"]');
  await subject.waitFor();
  assert.equal(await subject.textContent(), 'Subject: Quillet Readings');
  assert.match(await page.locator('[data-outlet="attachmentLabel"]').textContent(), /57IconNEW/);
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running'));
  await page.screenshot({ path: join(artifacts, 'mail-composer.png') });
  await button('Send').click();
  await subject.waitFor({ state: 'detached' });

  // The outbox holds a well-formed message with the log and the icon attached.
  const written = device.log().match(/Mail written to (\S+\.eml)/);
  assert.ok(written, device.log());
  const message = readFileSync(written[1], 'utf8');
  assert.match(message, /\r\nSubject: Quillet Readings\r\n/);
  assert.match(message, /Content-Type: text\/plain; charset=UTF-8\r\n/);
  assert.match(message, /Content-Type: image\/png; name="57IconNEW"\r\nContent-Transfer-Encoding: base64/);
  const boundary = message.match(/boundary="([^"]+)"/)[1];
  const body = message.split('Content-Transfer-Encoding: quoted-printable\r\n\r\n')[1].split(`\r\n--${boundary}`)[0]
    .replace(/=\r\n/g, '').replace(/=([0-9A-F]{2})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
  assert.equal((body.match(/Magnitude = /g) || []).length, 3);
  assert.match(body, /Thanks for using Quillet\.\r\nBe sure to share this app/);
  const png = readFileSync(join(sourceRoot, 'resources/images/57IconNEW.png'));
  const encoded = message.split('filename="57IconNEW"\r\n\r\n')[1].split(`\r\n--${boundary}`)[0].replace(/\r\n/g, '');
  assert.deepEqual(Buffer.from(encoded, 'base64'), png);
});
