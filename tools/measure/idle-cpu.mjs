#!/usr/bin/env node
// The studio page's idle cost: CPU time of every Chromium process (browser, renderer, GPU, audio
// and the rest) over SECONDS with the page left alone, before any click and again after one click
// on a theme card (the first sound starts the page's audio engine), in % of one core.
//   node tools/measure/idle-cpu.mjs http://127.0.0.1:8080 [SECONDS]
import { readFileSync, readdirSync } from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(
  new URL("../../frontend/package.json", import.meta.url),
);
const { chromium } = require("playwright-core");

const url = process.argv[2];
const seconds = Number(process.argv[3] ?? 30);
if (!url) {
  console.error("usage: idle-cpu.mjs URL [SECONDS]");
  process.exit(2);
}
const ticksPerSecond = 100; // USER_HZ on Linux

function tree(root) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(Number(entry), {
        parent: Number(fields[1]),
        ticks: Number(fields[11]) + Number(fields[12]),
      });
    } catch {
      // Gone meanwhile.
    }
  }
  let total = 0;
  const stack = [root];
  while (stack.length > 0) {
    const pid = stack.pop();
    total += parents.get(pid)?.ticks ?? 0;
    for (const [child, info] of parents)
      if (info.parent === pid) stack.push(child);
  }
  return total;
}

async function idle(pid, label) {
  const before = tree(pid);
  await new Promise((done) => setTimeout(done, seconds * 1000));
  const used = (tree(pid) - before) / ticksPerSecond;
  console.log(
    `${label}: ${((100 * used) / seconds).toFixed(2)} % of a core over ${seconds} s`,
  );
}

const server = await chromium.launchServer({
  executablePath: "/usr/bin/chromium",
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--disable-background-networking",
  ],
});
const pid = server.process().pid;
const browser = await chromium.connect(server.wsEndpoint());
try {
  const context = await browser.newContext({
    viewport: { width: 1440, height: 900 },
    serviceWorkers: "block",
  });
  const page = await context.newPage();
  await page.goto(url, { waitUntil: "load" });
  await page.waitForSelector("[data-engine=online]");
  await new Promise((done) => setTimeout(done, 3000));
  await idle(pid, "idle before a click");
  await page.getByRole("button", { name: /Gold/ }).first().click();
  await new Promise((done) => setTimeout(done, 3000));
  await idle(pid, "idle after a click ");
} finally {
  await browser.close();
  await server.close();
}
