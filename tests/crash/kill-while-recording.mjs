// Kills the device with SIGKILL at random moments while it records readings every 20 ms, 100
// times over, and checks after every kill that the history file is a whole property list that
// holds every reading a completed write had put there, and that no temporary files pile up.
// Run: node tests/crash/kill-while-recording.mjs path/to/quillet
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const binary = resolve(process.argv[2] || 'build/quillet');
const kills = Number(process.env.QUILLET_KILLS || 100);
const bundleId = 'com.ostrelapps.quillet';
const home = mkdtempSync(join(tmpdir(), 'quillet-crash-'));
const container = join(home, 'Containers', bundleId);
const documents = join(container, 'Documents');
const history = join(documents, 'history.plist');

// Automatic reading every 20 ms from the first launch on, and no rate prompt in the way.
mkdirSync(join(container, 'Library', 'Preferences'), { recursive: true });
writeFileSync(join(container, 'Library', 'Preferences', `${bundleId}.plist`), `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>readAutoIs</key>
	<true/>
	<key>readingInterval</key>
	<real>0.02</real>
	<key>didRateIt</key>
	<true/>
</dict>
</plist>
`);

let seed = 20261212;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The number of readings in a history file, or an error when it is not a whole property list.
function readingsIn(text) {
  if (!text.startsWith('<?xml') || !text.endsWith('</plist>\n')) throw new Error('cut short');
  const open = (text.match(/<dict>/g) || []).length;
  if (open !== (text.match(/<\/dict>/g) || []).length) throw new Error('unbalanced');
  return open - 1; // the leading entry is not a reading
}

function startDevice() {
  const child = spawn(binary, ['--no-browser', '--port', '0', '--home', home],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolveUrl, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/(http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/);
      if (m) resolveUrl({ child, port: m[2], token: m[3] });
    });
    child.on('exit', (code) => reject(new Error(`device exited (${code}) before serving`)));
  });
}

async function tap(device, outlet) {
  const response = await fetch(`http://127.0.0.1:${device.port}/api/event?token=${device.token}`,
    { method: 'POST', body: JSON.stringify({ type: 'tap', outlet }) });
  if (response.status !== 200) throw new Error(`tap ${outlet}: ${response.status} ${await response.text()}`);
}

let failures = 0;
let known = 0; // readings that a completed write had put in the file
for (let round = 1; round <= kills; ++round) {
  const device = await startDevice();
  const exited = new Promise((r) => device.child.once('exit', r));
  await tap(device, 'showVIEW');
  await tap(device, '_stopTimerButton'); // Run
  const until = Date.now() + 30 + random() * 300;
  while (Date.now() < until) {
    // Whatever a reader sees is a completed write.
    try { known = Math.max(known, readingsIn(readFileSync(history, 'utf8'))); } catch { /* mid-rename */ }
    await sleep(5 + random() * 10);
  }
  device.child.kill('SIGKILL');
  await exited;
  let count;
  try {
    count = readingsIn(readFileSync(history, 'utf8'));
  } catch (e) {
    console.log(`round ${round}: history file is not whole after the kill: ${e.message}`);
    ++failures;
    continue;
  }
  if (count < known) {
    console.log(`round ${round}: ${known - count} completed readings lost (${count} < ${known})`);
    ++failures;
  }
  known = Math.max(known, count);
  const leftovers = readdirSync(documents).filter((f) => f.includes('.tmp-'));
  if (leftovers.length > 1) {
    console.log(`round ${round}: temporary files pile up: ${leftovers.join(', ')}`);
    ++failures;
  }
}

// The next launch reads the file as it stands: nothing is moved aside as unreadable.
const last = await startDevice();
const exited = new Promise((r) => last.child.once('exit', r));
last.child.kill('SIGTERM');
await exited;
if (readdirSync(documents).some((f) => f.startsWith('history.plist.corrupt'))) {
  console.log('the history file was moved aside as unreadable');
  ++failures;
}
const finalCount = readingsIn(readFileSync(history, 'utf8'));
console.log(`${kills} kills, ${finalCount} readings kept, ${known} seen written`);
rmSync(home, { recursive: true, force: true });
console.log(`${kills - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
