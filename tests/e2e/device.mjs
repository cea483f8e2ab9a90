// Starts the built device with its screen server on a free port and a fresh device home, and
// opens its screen in Debian's headless chromium through playwright-core.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.QUILLET_CHROMIUM || '/usr/bin/chromium';

const here = dirname(fileURLToPath(import.meta.url));
// The checkout, the device program under test (the first argument, else build/quillet) and
// the folder the tests keep their screenshots in.
export const sourceRoot = resolve(here, '../..');
export const binary = resolve(process.argv[2] || join(sourceRoot, 'build/quillet'));
export const artifacts = join(here, 'artifacts');
mkdirSync(artifacts, { recursive: true });

export async function startDevice(binary, extraArgs = []) {
  const home = mkdtempSync(join(tmpdir(), 'quillet-e2e-'));
  const child = spawn(binary, ['--no-browser', '--port', '0', '--home', home, ...extraArgs],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const url = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error(`device exited (${code}) before serving: ${stderr}`)));
  });
  const { port, searchParams } = new URL(url);
  return {
    url, port: Number(port), token: searchParams.get('token'), child,
    log: () => stderr,
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await exited;
      }
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'quillet-chromium-'));
  // A persistent context is how playwright passes chromium a fresh --user-data-dir.
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1000, height: 760 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Raw HTTP to the device, for the refusals (fetch would add its own Host and Origin).
import { request } from 'node:http';
export function rawRequest(port, { method = 'GET', path, headers = {}, body }) {
  if (body !== undefined) headers = { 'Content-Length': Buffer.byteLength(body), ...headers };
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, method, path, headers, setHost: false }, (res) => {
      let data = '';
      res.on('data', (d) => { data += d; });
      res.on('end', () => resolve({ status: res.statusCode, body: data }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

// The device with its screen open in a fresh headless chromium, once the first readings show.
// Page errors fail the test. close() ends both.
export async function openMeter(binary, extraArgs = []) {
  const device = await startDevice(binary, extraArgs);
  const chromium = await launchBrowser();
  const page = await chromium.context.newPage();
  page.on('pageerror', (e) => { throw e; });
  await page.goto(device.url);
  await page.waitForFunction(() => /\d/.test(
    document.querySelector('[data-outlet="magnitudeLabel"]')?.textContent || ''));
  return {
    device, chromium, page,
    async close() {
      await chromium.close();
      await device.stop();
    },
  };
}
