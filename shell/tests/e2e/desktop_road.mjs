// The desktop studio end to end: the real executable under an X display, driven through its page
// by WebKit's WebDriver. Usage: node desktop_road.mjs STUDIO_EXE PHOTO_PNG
// Optional: MORLIX_E2E_SCREENSHOT=file.png keeps a screenshot of the playing video.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [studioExe, photoPath] = process.argv.slice(2);
assert.ok(
  studioExe && photoPath,
  "usage: desktop_road.mjs STUDIO_EXE PHOTO_PNG",
);
const driverExe = process.env.MORLIX_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

const RENDER_TIMEOUT_MS = 15 * 60 * 1000; // a real cut-out, compose and encode on a busy machine
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, probe, timeoutMs, intervalMs = 250) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A private home: web data, and an XDG Downloads folder the shell must save into.
const root = mkdtempSync(join(tmpdir(), "morlix-desktop-e2e-"));
const downloads = join(root, "Saved Videos");
for (const dir of ["home", "config", "data", "cache", "tmp"])
  mkdirSync(join(root, dir));
writeFileSync(
  join(root, "config", "user-dirs.dirs"),
  `XDG_DOWNLOAD_DIR="${downloads}"\n`,
);
const env = {
  ...process.env,
  HOME: join(root, "home"),
  XDG_CONFIG_HOME: join(root, "config"),
  XDG_DATA_HOME: join(root, "data"),
  XDG_CACHE_HOME: join(root, "cache"),
  TMPDIR: join(root, "tmp"),
  MORLIX_STUDIO_AUTOMATION: "1",
};

const port = await freePort();
const driver = spawn(driverExe, [`--port=${port}`, "--host=127.0.0.1"], {
  env,
  stdio: ["ignore", "inherit", "inherit"],
});
const base = `http://127.0.0.1:${port}`;
let session;

async function wd(method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json();
  if (!response.ok)
    throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}
const run = (script, ...args) =>
  wd("POST", `/session/${session}/execute/sync`, { script, args });
const runAsync = (script, ...args) =>
  wd("POST", `/session/${session}/execute/async`, { script, args });
const find = async (css) =>
  Object.values(
    await wd("POST", `/session/${session}/element`, {
      using: "css selector",
      value: css,
    }),
  )[0];
const click = async (element) =>
  wd("POST", `/session/${session}/element/${element}/click`, {});
const typeInto = async (element, text) =>
  wd("POST", `/session/${session}/element/${element}/value`, { text });
const buttonNamed = async (text) => {
  const found = await wd("POST", `/session/${session}/element`, {
    using: "xpath",
    value: `//button[normalize-space(.)=${JSON.stringify(text)}]`,
  });
  return Object.values(found)[0];
};
const alertText = () =>
  run(
    `const a = document.querySelector('[role=alert]'); return a ? a.textContent.trim() : null;`,
  );

// Drops a file built in the page from the given bytes onto the studio's drop zone.
const dropFile = (bytes, name, type) =>
  run(
    `const [b64, name, type] = arguments;
     const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
     const data = new DataTransfer();
     data.items.add(new File([bytes], name, { type }));
     const zone = document.querySelector('[data-testid=drop-zone]');
     zone.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
     return true;`,
    Buffer.from(bytes).toString("base64"),
    name,
    type,
  );

function ffprobe(file) {
  const out = execFileSync("ffprobe", [
    "-v",
    "error",
    "-show_entries",
    "stream=codec_type,codec_name,width,height",
    "-of",
    "json",
    file,
  ]);
  return JSON.parse(out.toString()).streams;
}

let failed = false;
try {
  await waitFor(
    "the WebDriver",
    async () =>
      fetch(`${base}/status`).then(
        (r) => r.ok,
        () => false,
      ),
    30_000,
  );
  const created = await wd("POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: studioExe, args: [] },
      },
    },
  });
  session = created.sessionId;
  await wd("POST", `/session/${session}/timeouts`, { script: 120_000 });

  // The studio in English, from its own origin.
  assert.equal(
    await wd("GET", `/session/${session}/url`),
    "morlix://localhost/",
  );
  await waitFor(
    "the studio",
    () => run(`return !!document.querySelector('[data-testid=drop-zone]');`),
    60_000,
  );
  await run(
    `localStorage.setItem('morlix_lang', 'en'); location.reload(); return true;`,
  );
  await waitFor(
    "the studio in English",
    () =>
      run(
        `return !!document.querySelector('[data-testid=drop-zone]') && [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'GENERATE VIDEO');`,
      ),
    60_000,
  );

  // An unknown job answers as the render service does.
  const unknown = await runAsync(
    `const done = arguments[arguments.length - 1];
     fetch('/api/jobs/0123456789abcdef').then(async (r) => done({ status: r.status, type: r.headers.get('Content-Type'), body: await r.json() }), (e) => done({ error: String(e) }));`,
  );
  assert.deepEqual(unknown, {
    status: 404,
    type: "application/json",
    body: {
      detail: "No such job: the id is unknown or the job has expired.",
      code: "not_found",
    },
  });
  const noRoute = await runAsync(
    `const done = arguments[arguments.length - 1];
     fetch('/api/nothing-here').then(async (r) => done({ status: r.status, body: await r.json() }), (e) => done({ error: String(e) }));`,
  );
  assert.deepEqual(noRoute, {
    status: 404,
    body: { detail: "There is no such API endpoint.", code: "not_found" },
  });
  console.log("ok - unknown API paths answer 404 with the service detail");

  // A corrupt photo: the banner shows the service's own detail for it.
  const corrupt = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    Buffer.alloc(600, 0x5a),
  ]);
  const expected = await runAsync(
    `const [b64, done] = arguments;
     const form = new FormData();
     form.append('file', new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], 'broken.png', { type: 'image/png' }), 'broken.png');
     form.append('name', 'X'); form.append('theme', 'classic'); form.append('font_style', 'solid');
     fetch('/api/jobs', { method: 'POST', body: form }).then(async (r) => done({ status: r.status, body: await r.json() }), (e) => done({ error: String(e) }));`,
    corrupt.toString("base64"),
  );
  assert.ok(
    expected.status >= 400 && expected.status < 500,
    JSON.stringify(expected),
  );
  assert.equal(typeof expected.body.detail, "string");
  assert.equal(expected.body.code, "photo_unreadable");
  await dropFile(corrupt, "broken.png", "image/png");
  await click(await buttonNamed("GENERATE VIDEO"));
  const shown = await waitFor("the error banner", alertText, 120_000);
  // A known code is told in the studio's own words.
  assert.equal(shown, "This photo cannot be read. Please choose a PNG, JPEG or WebP image.");
  console.log(`ok - a corrupt photo shows the studio's text for its code: ${shown}`);

  // The road: drop a real photo, name it, generate, watch it play, save it.
  await dropFile(readFileSync(photoPath), "portrait.png", "image/png");
  await waitFor(
    "the banner to clear",
    async () => (await alertText()) === null,
    10_000,
  );
  await typeInto(await find("#name"), "ash ketchum");
  assert.equal(
    await run(`return document.querySelector('#name').value;`),
    "ASH KETCHUM",
  );
  await click(await buttonNamed("GENERATE VIDEO"));
  await waitFor(
    "the result mode",
    async () => {
      const banner = await alertText();
      if (banner) throw new Error(`the job failed: ${banner}`);
      return run(
        `return !!document.querySelector('[data-testid=result-panel] video');`,
      );
    },
    RENDER_TIMEOUT_MS,
    1000,
  );
  // The result video starts by itself, as the result panel asks with `autoplay`.
  let state;
  const videoState = () =>
    run(
      `const v = document.querySelector('[data-testid=result-panel] video');
       return { t: v.currentTime, paused: v.paused, w: v.videoWidth, h: v.videoHeight, ready: v.readyState, error: v.error && v.error.message };`,
    );
  const first = await waitFor(
    "the video to start",
    async () => {
      state = await videoState();
      return state.t > 0.2 && !state.paused ? state : null;
    },
    60_000,
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(state)}`);
  });
  const later = await waitFor(
    "the video to advance",
    async () => {
      const t = await run(
        `return document.querySelector('[data-testid=result-panel] video').currentTime;`,
      );
      return t > first.t ? t : null;
    },
    30_000,
  );
  assert.deepEqual([first.w, first.h], [1920, 1080]);
  console.log(
    `ok - the video plays (${first.t.toFixed(2)} s, then ${later.toFixed(2)} s)`,
  );
  if (process.env.MORLIX_E2E_SCREENSHOT) {
    writeFileSync(
      process.env.MORLIX_E2E_SCREENSHOT,
      Buffer.from(await wd("GET", `/session/${session}/screenshot`), "base64"),
    );
  }

  const saved = join(downloads, "vidi_zovu_ash_ketchum.mp4");
  const again = join(downloads, "vidi_zovu_ash_ketchum (1).mp4");
  const complete = (file) => async () => {
    if (!existsSync(file)) return false;
    const size = statSync(file).size;
    await sleep(500);
    return (
      size > 0 &&
      statSync(file).size === size &&
      readdirSync(downloads).every((f) => !f.endsWith(".wkdownload"))
    );
  };
  await click(await buttonNamed("Download (MP4)"));
  await waitFor(`${saved}`, complete(saved), 60_000);
  const streams = ffprobe(saved);
  const video = streams.find((s) => s.codec_type === "video");
  const audio = streams.find((s) => s.codec_type === "audio");
  assert.deepEqual(
    [video?.codec_name, video?.width, video?.height],
    ["h264", 1920, 1080],
  );
  assert.equal(audio?.codec_name, "aac");
  console.log(
    "ok - Download saves a 1080p H.264/AAC MP4 into the XDG Downloads folder",
  );

  // A second download never overwrites the first.
  await click(await buttonNamed("Download (MP4)"));
  await waitFor(`${again}`, complete(again), 60_000);
  assert.deepEqual(readFileSync(again), readFileSync(saved));
  assert.deepEqual(readdirSync(downloads).sort(), [
    "vidi_zovu_ash_ketchum (1).mp4",
    "vidi_zovu_ash_ketchum.mp4",
  ]);
  console.log("ok - a second download lands beside the first");

  // The render left no working files behind.
  assert.deepEqual(
    readdirSync(join(root, "tmp")).filter((f) => f.startsWith("morlix")),
    [],
  );
  console.log("ok - no temporary files of the render remain");

  // Nothing but the app's own videos is saved, and the window never leaves the app.
  await run(
    `const a = document.createElement('a');
     a.href = '/favicon.ico'; a.download = 'icon.ico';
     document.body.appendChild(a); a.click(); a.remove();
     return true;`,
  );
  await run(`location.href = 'https://example.com/'; return true;`);
  assert.equal(
    await run(`return window.open('https://example.com/') === null;`),
    true,
  );
  await sleep(3000);
  assert.equal(
    await wd("GET", `/session/${session}/url`),
    "morlix://localhost/",
  );
  assert.ok(
    await run(`return !!document.querySelector('[data-testid=result-panel]');`),
  );
  assert.deepEqual(readdirSync(downloads).sort(), [
    "vidi_zovu_ash_ketchum (1).mp4",
    "vidi_zovu_ash_ketchum.mp4",
  ]);
  console.log("ok - other downloads, navigations and windows are refused");
} catch (error) {
  failed = true;
  console.error(`not ok - ${error.stack ?? error}`);
} finally {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  // The driver does not end the studio it started; end it (and any other child) by its id.
  const children = readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
        return (
          Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) ===
          driver.pid
        );
      } catch {
        return false;
      }
    })
    .map(Number);
  driver.kill("SIGTERM");
  await new Promise((resolve) =>
    driver.exitCode !== null ? resolve() : driver.once("exit", resolve),
  );
  for (const pid of children) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // Already gone.
    }
  }
  rmSync(root, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
