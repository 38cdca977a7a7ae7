// The studio's screens for the README, taken from the real render service in headless Chromium:
// the empty studio, the studio with a photo and a name, and the finished video.
//   node shots.mjs RENDER_BINARY DIST PHOTO OUT_DIR
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(
  new URL("../../frontend/package.json", import.meta.url),
);
const { chromium } = require("playwright-core");

const [binary, dist, photoPath, out] = process.argv.slice(2);
if (!out) {
  console.error("usage: shots.mjs RENDER_BINARY DIST PHOTO OUT_DIR");
  process.exit(2);
}

const port = await new Promise((done, fail) => {
  const probe = createServer();
  probe.once("error", fail);
  probe.listen(0, "127.0.0.1", () => {
    const { port: free } = probe.address();
    probe.close(() => done(free));
  });
});
const url = `http://127.0.0.1:${port}`;
const work = mkdtempSync(join(tmpdir(), "morlix-shots-"));
const service = spawn(
  binary,
  [
    "serve",
    "--listen",
    `127.0.0.1:${port}`,
    "--dist",
    dist,
    "--workers",
    "1",
    "--queue",
    "2",
  ],
  {
    cwd: work,
    env: { ...process.env, TMPDIR: work },
    stdio: ["ignore", "ignore", "pipe"],
  },
);
// The service's event log, shown only when something goes wrong.
let log = "";
service.stderr.on("data", (chunk) => {
  log = (log + chunk.toString()).slice(-8000);
});
const stop = () => {
  if (service.exitCode === null) service.kill("SIGTERM");
  rmSync(work, { recursive: true, force: true });
};

try {
  const deadline = Date.now() + 60_000;
  for (;;) {
    try {
      if ((await fetch(`${url}/healthz`)).ok) break;
    } catch {
      // Not listening yet.
    }
    if (Date.now() > deadline || service.exitCode !== null)
      throw new Error("the render service did not start");
    await new Promise((next) => setTimeout(next, 200));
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
    viewport: { width: 1280, height: 800 },
    locale: "en-US",
    colorScheme: "dark",
    reducedMotion: "reduce",
    serviceWorkers: "block",
  });
  await context.addInitScript(() =>
    window.localStorage.setItem("morlix_lang", "en"),
  );
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector("[data-engine=online]");
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(out, "studio-start.png") });

  const photo = readFileSync(photoPath);
  const transfer = await page.evaluateHandle((base64) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const dt = new DataTransfer();
    dt.items.add(new File([data], "photo.png", { type: "image/png" }));
    return dt;
  }, photo.toString("base64"));
  await page.dispatchEvent("[data-testid=drop-zone]", "dragover", {
    dataTransfer: transfer,
  });
  await page.dispatchEvent("[data-testid=drop-zone]", "drop", {
    dataTransfer: transfer,
  });
  await page.waitForSelector('img[alt="Subject Preview"]');
  await page.locator("#name").pressSequentially("Alex");
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(out, "studio-ready.png") });

  await page.keyboard.press("Control+Enter");
  await page.waitForSelector("[data-testid=result-panel] video", {
    timeout: 300_000,
  });
  // Show the reveal itself rather than the opening silhouette.
  await page
    .locator("[data-testid=result-panel] video")
    .evaluate(async (video) => {
      if (video.readyState < 1)
        await new Promise((done) =>
          video.addEventListener("loadedmetadata", done, { once: true }),
        );
      video.pause();
      video.currentTime = video.duration * 0.75;
      await new Promise((done) =>
        video.addEventListener("seeked", done, { once: true }),
      );
    });
  await page.mouse.move(0, 0);
  await page.screenshot({ path: join(out, "studio-result.png") });
  await browser.close();
} catch (error) {
  console.error(log);
  throw error;
} finally {
  stop();
}
