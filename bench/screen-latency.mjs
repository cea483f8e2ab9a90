// The screen end to end: node bench/screen-latency.mjs path/to/quillet [seconds]
// Goals: from a sensor reading to its pixels in the browser, median at most 50 ms at 20 Hz;
// the device process with one browser attached at most 5 % of one core.
// Latency is taken from the reading's wall-clock time (sent with each update) to the start
// of the first animation frame after the update was applied; CPU from /proc/<pid>/stat.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { startDevice, launchBrowser } from '../tests/e2e/device.mjs';

const binary = resolve(process.argv[2] || 'build/quillet');
const seconds = Number(process.argv[3] || 10);
const ticks = 100; // clock ticks per second (USER_HZ)

const cpuSeconds = (pid) => {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticks;
};

const device = await startDevice(binary, ['--rate', '20']);
const chromium = await launchBrowser();
try {
  const page = await chromium.context.newPage();
  await page.goto(device.url);
  await page.waitForFunction(() => window.quillet.latencies.length > 20);
  await page.evaluate(() => { window.quillet.latencies.length = 0; });
  const cpuStart = cpuSeconds(device.child.pid);
  const wallStart = performance.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const cpu = cpuSeconds(device.child.pid) - cpuStart;
  const wall = (performance.now() - wallStart) / 1000;
  const latencies = (await page.evaluate(() => window.quillet.latencies)).sort((a, b) => a - b);
  const at = (q) => latencies[Math.min(latencies.length - 1, Math.floor(q * latencies.length))];
  console.log(`readings drawn: ${latencies.length} in ${wall.toFixed(1)} s`);
  console.log(`reading to pixels: median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, ` +
    `max ${latencies[latencies.length - 1].toFixed(1)} ms (goal: median <= 50 ms)`);
  console.log(`device CPU: ${(100 * cpu / wall).toFixed(2)} % of one core (goal: <= 5 %)`);
} finally {
  await chromium.close();
  await device.stop();
}
