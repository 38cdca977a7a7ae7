#!/usr/bin/env node
// First-visit bytes of the studio page: a fresh Chromium profile opens URL, lets the offline worker
// install itself, and every request that reached the network is listed with its coding and the
// bytes that crossed the wire (headers and body, as the browser counted them); answers from the
// browser's cache are left out.
//   node tools/measure/first-visit.mjs http://127.0.0.1:8080
import { createRequire } from "node:module";

const require = createRequire(
  new URL("../../frontend/package.json", import.meta.url),
);
const { chromium } = require("playwright-core");

const url = process.argv[2];
if (!url) {
  console.error("usage: first-visit.mjs URL");
  process.exit(2);
}
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--disable-background-networking",
  ],
});
const context = await browser.newContext({
  viewport: { width: 1440, height: 900 },
});
const rows = [];
const pending = [];
context.on("requestfinished", (request) => {
  pending.push(
    (async () => {
      const response = await request.response();
      if (!response || response.fromServiceWorker()) return;
      const sizes = await request.sizes();
      // Nothing on the wire: answered from the HTTP cache.
      if (sizes.responseBodySize + sizes.responseHeadersSize === 0) return;
      rows.push({
        path: new URL(request.url()).pathname + new URL(request.url()).search,
        by: request.serviceWorker() ? "worker" : "page",
        coding: response.headers()["content-encoding"] ?? "",
        bytes: sizes.responseBodySize + sizes.responseHeadersSize,
      });
    })(),
  );
});
const page = await context.newPage();
await page.goto(url, { waitUntil: "load" });
await page.evaluate(async () => {
  const registration = await navigator.serviceWorker.ready;
  if (registration.active?.state !== "activated")
    await new Promise((done) =>
      registration.active?.addEventListener("statechange", done),
    );
  await document.fonts.ready;
});
await page.waitForTimeout(1000);
await Promise.all(pending);
await browser.close();

rows.sort((a, b) => b.bytes - a.bytes);
for (const row of rows)
  console.log(
    `${String(row.bytes).padStart(8)}  ${row.by.padEnd(6)} ${row.coding.padEnd(4)} ${row.path}`,
  );
const total = rows.reduce((sum, row) => sum + row.bytes, 0);
const faces = rows.filter(
  (row) =>
    /\.(ttf|otf|woff2?)(\?|$)/.test(row.path) &&
    !/outfit|righteous/.test(row.path),
);
console.log(
  `requests: ${rows.length}, bytes: ${total} (${(total / 1024).toFixed(1)} KiB)`,
);
console.log(
  `lettering face fetches: ${faces.length}, bytes: ${faces.reduce((s, r) => s + r.bytes, 0)}`,
);
