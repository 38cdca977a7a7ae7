// Idle CPU of the studio page in headless Chromium, before and after one click that plays a sound.
// Usage: node bench/idle-cpu.mjs [dist folder] [seconds per window]. Prints the share of one core
// used by all of Chromium's processes over each window, and their ratio (after / before).
import { createServer } from 'node:http';
import { readFile, readdir } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const dist = resolve(process.argv[2] ?? new URL('../dist', import.meta.url).pathname);
const windowSeconds = Number(process.argv[3] ?? 30);
// Long enough for the page's looping animations to pause for an idle user.
const SETTLE_MS = 12_000;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml' };

const server = createServer(async (req, res) => {
  const path = new URL(req.url ?? '/', 'http://x').pathname;
  if (path === '/healthz') return void res.writeHead(200).end('{"status":"ok"}');
  const file = normalize(join(dist, path === '/' ? 'index.html' : path));
  if (!file.startsWith(dist)) return void res.writeHead(404).end();
  try {
    const body = await readFile(file);
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const url = `http://127.0.0.1:${server.address().port}/`;

const ticksPerSecond = 100; // USER_HZ on Linux
async function descendants(root) {
  const parents = new Map();
  for (const entry of await readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // Gone meanwhile.
    }
  }
  const inTree = (pid) => {
    for (let at = pid; at > 1; at = parents.get(at)?.ppid ?? 0) if (at === root) return true;
    return false;
  };
  return [...parents].filter(([pid]) => pid !== root && inTree(pid));
}
async function ticks() {
  return (await descendants(process.pid)).reduce((sum, [, p]) => sum + p.ticks, 0);
}
async function coreShare(seconds) {
  const start = await ticks();
  const began = Date.now();
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const elapsed = (Date.now() - began) / 1000;
  return ((await ticks()) - start) / ticksPerSecond / elapsed;
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1080, height: 800 } });
  // What Chromium spends on an empty page, to read the studio's own share against.
  await page.goto('about:blank');
  await page.waitForTimeout(3000);
  const blank = await coreShare(windowSeconds);
  await page.goto(url);
  await page.waitForSelector('[data-testid=drop-zone]');
  await page.waitForTimeout(SETTLE_MS);
  const before = await coreShare(windowSeconds);
  // The colour-scheme switch plays a click; pressed twice, the page looks as it did.
  await page.getByRole('button', { name: 'Switch to Light Mode' }).click();
  await page.getByRole('button', { name: 'Switch to Dark Mode' }).click();
  await page.mouse.move(0, 0);
  await page.waitForTimeout(SETTLE_MS);
  const after = await coreShare(windowSeconds);
  const pct = (share) => `${(share * 100).toFixed(2)} % of a core`;
  console.log(`empty page:          ${pct(blank)} over ${windowSeconds} s`);
  console.log(`idle before a click: ${pct(before)} over ${windowSeconds} s`);
  console.log(`idle after a click:  ${pct(after)} over ${windowSeconds} s`);
  console.log(`ratio after/before: ${(after / Math.max(before, 1e-6)).toFixed(2)}`);
} finally {
  await browser.close();
  server.close();
}
