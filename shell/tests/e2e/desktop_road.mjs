// The desktop studio end to end: the real executable under an X display with a window manager,
// driven through its page by WebKit's WebDriver.
// Usage: node desktop_road.mjs STUDIO_EXE PHOTO FLOOR_EXE
//   FLOOR_EXE: any other GTK program with a window, started to take the focus from the studio.
// Optional: MORLIX_E2E_RENDERS=n renders through the window (default 3; 1 of them downloaded),
//   MORLIX_E2E_MEMORY=1 checks the web process's memory after the last render against the first,
//   MORLIX_E2E_SCREENSHOT=file.png keeps a screenshot of the playing video.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [studioExe, photoPath, floorExe] = process.argv.slice(2);
assert.ok(
  studioExe && photoPath && floorExe,
  "usage: desktop_road.mjs STUDIO_EXE PHOTO FLOOR_EXE",
);
const driverExe = process.env.MORLIX_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";
const RENDERS = Number(process.env.MORLIX_E2E_RENDERS ?? 3);
const CHECK_MEMORY = process.env.MORLIX_E2E_MEMORY === "1";
// Files above this size failed to play about half the time from blob: URLs.
const LARGE_VIDEO_BYTES = 2 * 1024 * 1024;
// The web process may grow by this much between the first render and the last.
const MEMORY_GROWTH_BOUND_KB = 150 * 1024;
// Idle CPU of the studio's processes together, in percent of one core; generous for a shared
// machine (9.7-9.9 % were seen behind another window while other tests ran), far below the
// whole core a running animation used to take.
const IDLE_CPU_BOUND = 25;
// The studio's looping motion rests after this long without input (frontend/src/motion).
const REST_AFTER_MS = 10_000;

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

// Processes: children by parent id, their command line, CPU ticks and resident memory.
const procEntries = () =>
  readdirSync("/proc").filter((entry) => /^\d+$/.test(entry));
const statFields = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.lastIndexOf(")") + 2).split(" ");
};
function childrenOf(parent) {
  return procEntries()
    .filter((pid) => {
      try {
        return Number(statFields(pid)[1]) === parent;
      } catch {
        return false;
      }
    })
    .map(Number);
}
const commandOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
  } catch {
    return "";
  }
};
const cpuTicks = (pids) =>
  pids.reduce((sum, pid) => {
    try {
      const f = statFields(pid);
      return sum + Number(f[11]) + Number(f[12]);
    } catch {
      return sum;
    }
  }, 0);
const residentKb = (pid) =>
  Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
const TICKS_PER_SECOND = Number(
  execFileSync("getconf", ["CLK_TCK"]).toString().trim(),
);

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

// The studio's own log and its web processes' warnings go to a file, told only when the road
// fails: a test machine that shows a part of the output then shows the road's own lines.
const studioLog = join(root, "studio.log");
const studioLogFd = openSync(studioLog, "a");
const STUDIO_LOG_TAIL_LINES = 40;
function tellStudioLog() {
  const lines = readFileSync(studioLog, "utf8")
    .split("\n")
    .filter(
      (line) =>
        line && !/D-Bus address|ALCplaybackAlsa_open|^\*\* \(/.test(line),
    );
  console.log(
    `# the last ${STUDIO_LOG_TAIL_LINES} of the studio's ${lines.length} log lines:`,
  );
  for (const line of lines.slice(-STUDIO_LOG_TAIL_LINES))
    console.log(`#   ${line}`);
}
const started = Date.now();
const elapsed = () => `${((Date.now() - started) / 1000).toFixed(0)} s`;

const port = await freePort();
const driver = spawn(driverExe, [`--port=${port}`, "--host=127.0.0.1"], {
  env,
  stdio: ["ignore", studioLogFd, studioLogFd],
});
const base = `http://127.0.0.1:${port}`;
let session;

// A WebDriver command waits on the window's processes; one that has not answered in this long
// means a process is stuck, and where each one's main thread stands is printed before failing.
const STUCK_AFTER_MS = 120_000;

async function wd(method, path, body) {
  const stuck = setTimeout(
    () => reportStuckProcesses(`${method} ${path}`),
    STUCK_AFTER_MS,
  );
  let response;
  try {
    response = await fetch(`${base}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(STUCK_AFTER_MS + 30_000),
    });
  } finally {
    clearTimeout(stuck);
  }
  const json = await response.json();
  if (!response.ok)
    throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}
const run = (script, ...args) =>
  wd("POST", `/session/${session}/execute/sync`, { script, args });
// A page that stops answering fails the road instead of hanging it.
const runAsync = (script, ...args) =>
  Promise.race([
    wd("POST", `/session/${session}/execute/async`, { script, args }),
    sleep(180_000).then(() => {
      throw new Error(`the page did not answer: ${script.slice(0, 80)}`);
    }),
  ]);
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

// A window manager of its own on the display, as a desktop session has.
async function startWindowManager() {
  const wm = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
  await waitFor(
    "the window manager",
    async () => {
      try {
        return execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"])
          .toString()
          .includes("window id");
      } catch {
        return false;
      }
    },
    30_000,
  );
  return wm;
}

// The studio the driver started, and its web process.
function studioProcesses() {
  const studio = childrenOf(driver.pid).find(
    (pid) => commandOf(pid) === studioExe,
  );
  assert.ok(studio, "the studio process is not found");
  const helpers = childrenOf(studio);
  const web = helpers.find((pid) =>
    commandOf(pid).endsWith("WebKitWebProcess"),
  );
  assert.ok(web, "the studio's web process is not found");
  return { studio, web, all: [studio, ...helpers] };
}

// The main thread's stack of each of the studio's processes (when gdb is at hand), so that a
// hang on a test machine says where it is.
function reportStuckProcesses(command) {
  console.log(
    `# ${command} has not answered in ${STUCK_AFTER_MS / 1000} s (at ${elapsed()})`,
  );
  let pids = [];
  try {
    pids = studioProcesses().all;
  } catch (error) {
    console.log(`# the studio's processes are not found: ${error.message}`);
  }
  for (const pid of pids) {
    let where;
    try {
      where = execFileSync(
        "gdb",
        ["-p", String(pid), "-batch", "-ex", "thread 1", "-ex", "bt 25"],
        {
          encoding: "utf8",
          timeout: 60_000,
          stdio: ["ignore", "pipe", "ignore"],
        },
      )
        .split("\n")
        .filter((line, i, all) => /^#\d/.test(line) && line !== all[i - 1])
        .join("\n");
    } catch (error) {
      where = `(no stack: ${error.message.split("\n")[0]})`;
    }
    console.log(`# main thread of ${commandOf(pid)} (${pid}):\n${where}`);
  }
}

// Percent of one core the processes used over `seconds`.
async function cpuPercent(pids, seconds) {
  const before = cpuTicks(pids);
  await sleep(seconds * 1000);
  return ((cpuTicks(pids) - before) / TICKS_PER_SECOND / seconds) * 100;
}

// Keys pressed on the X display, as a person's keyboard would (not through the driver), into the
// studio's window, which is brought to the front first.
// A window that goes away while xdotool walks the tree makes it fail (BadWindow); it is asked
// again.
async function xdotool(...args) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return execFileSync("xdotool", args, {
        stdio: ["ignore", "pipe", "pipe"],
      })
        .toString()
        .trim();
    } catch (error) {
      if (!String(error.stderr).includes("BadWindow") || attempt === 5)
        throw error;
      await sleep(200);
    }
  }
}
async function studioWindowId() {
  const ids = (
    await xdotool(
      "search",
      "--onlyvisible",
      "--name",
      "^Who is Rera Morlix\\?$",
    )
  ).split("\n");
  assert.equal(ids.length, 1, `studio windows: ${ids}`);
  return ids[0];
}
async function pressKeys(...keys) {
  await xdotool("windowactivate", "--sync", await studioWindowId());
  await xdotool("key", "--clearmodifiers", ...keys);
}
async function typeText(text) {
  await xdotool("windowactivate", "--sync", await studioWindowId());
  await xdotool("type", "--delay", "50", text);
}
const fullScreen = async () =>
  execFileSync("xprop", ["-id", await studioWindowId(), "_NET_WM_STATE"])
    .toString()
    .includes("_NET_WM_STATE_FULLSCREEN");

// The window's own keys: F11 and Esc for full screen, Ctrl+Z and Shift+Ctrl+Z in a text field.
async function checkWindowKeys() {
  await pressKeys("F11");
  await waitFor("full screen", fullScreen, 10_000);
  await pressKeys("Escape");
  await waitFor(
    "full screen to end",
    async () => !(await fullScreen()),
    10_000,
  );
  console.log("ok - F11 enters full screen and Esc leaves it");

  // In the studio's own name field, which shows the name upper-cased without rewriting what was typed.
  await run(
    `const f = document.getElementById('name'); f.focus(); return true;`,
  );
  const probe = () => run(`return document.getElementById('name').value;`);
  assert.equal(await probe(), "");
  await typeText("abc");
  await waitFor(
    "the typed text",
    async () => (await probe()) === "abc",
    10_000,
  );
  assert.equal(
    await run(
      `return getComputedStyle(document.getElementById('name')).textTransform;`,
    ),
    "uppercase",
  );
  await pressKeys("ctrl+z");
  await waitFor("undo", async () => (await probe()) === "", 10_000);
  await pressKeys("ctrl+shift+z");
  await waitFor("redo", async () => (await probe()) === "abc", 10_000);
  // Left empty for the renders that type their names next.
  await pressKeys("ctrl+z");
  await waitFor("undo again", async () => (await probe()) === "", 10_000);
  console.log(
    "ok - Ctrl+Z undoes typing in the name field and Shift+Ctrl+Z redoes it",
  );

  // The Help menu (Alt+H) offers the About window, which Esc closes again.
  const aboutWindows = async () => {
    try {
      return (
        await xdotool("search", "--onlyvisible", "--name", "^About ")
      ).split("\n").length;
    } catch (error) {
      if (error.status === 1 && !String(error.stderr).trim()) return 0; // nothing matches
      throw error;
    }
  };
  await pressKeys("alt+h");
  await sleep(500);
  await xdotool("key", "Return");
  await waitFor(
    "the About window",
    async () => (await aboutWindows()) === 1,
    10_000,
  );
  await xdotool("key", "Escape");
  await waitFor(
    "the About window to close",
    async () => (await aboutWindows()) === 0,
    10_000,
  );
  console.log("ok - Help offers the About window");
}

// The page's animations that are running (CSS animations and transitions), by name.
const runningAnimations = () =>
  run(
    `return document.getAnimations().filter((a) => a.playState === 'running').map((a) => a.animationName || a.transitionProperty || 'script');`,
  );

const videoState = () =>
  run(
    `const v = document.querySelector('[data-testid=result-panel] video');
     return v && { t: v.currentTime, paused: v.paused, w: v.videoWidth, h: v.videoHeight, ready: v.readyState, src: v.currentSrc.slice(0, 60), error: v.error && v.error.code };`,
  );

// The result video starts by itself and its time advances.
async function expectResultVideoPlays() {
  let state;
  const first = await waitFor(
    "the video to start",
    async () => {
      state = await videoState();
      // A first load may fail while the shell swaps the source; the page's own banner is the
      // verdict, else the time bound.
      const banner = await alertText();
      if (banner) throw new Error(`the page says the video failed: ${banner}`);
      return state && state.t > 0.2 && !state.paused ? state : null;
    },
    60_000,
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(state)}`);
  });
  // On a loaded machine the sound's clock can run ahead of the first decoded picture, so the
  // picture's size is awaited with the advancing time rather than read from the first sample.
  let advanced;
  const later = await waitFor(
    "the video to advance and show its picture",
    async () => {
      advanced = await videoState();
      return advanced.t > first.t && advanced.w > 0 ? advanced.t : null;
    },
    30_000,
  ).catch((error) => {
    throw new Error(`${error.message}: ${JSON.stringify(advanced)}`);
  });
  assert.deepEqual([advanced.w, advanced.h], [1920, 1080]);
  return { ...first, later };
}

// Size in bytes of the result video's source, read in the page. A data: URL's size is counted
// from its text, and only short answers cross to the road: the megabytes of a video copied into
// WebDriver answers, or fetched once more, would swell the web process whose memory is measured.
const videoBytes = () =>
  runAsync(
    `const [done] = arguments;
     const url = document.querySelector('[data-testid=result-panel] video').currentSrc;
     const base64 = /^data:[^,]*;base64,/.exec(url);
     if (base64) {
       const text = url.slice(base64[0].length);
       done((text.length / 4) * 3 - (text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0));
     } else {
       fetch(url).then(async (r) => done((await r.arrayBuffer()).byteLength), () => done(-1));
     }`,
  );

// One render through the window: photo, name, generate, then the result video plays.
async function renderThroughWindow(name) {
  await dropFile(readFileSync(photoPath), "portrait.png", "image/png");
  await waitFor(
    "the banner to clear",
    async () => (await alertText()) === null,
    10_000,
  );
  await typeInto(await find("#name"), name);
  await recordJobs();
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
  const played = await expectResultVideoPlays();
  const bytes = await videoBytes();
  assert.ok(
    bytes > LARGE_VIDEO_BYTES,
    `the video has ${bytes} bytes, fewer than the ${LARGE_VIDEO_BYTES} this test needs`,
  );
  return { ...played, bytes };
}

// Notes the id of every job the page submits.
const recordJobs = () =>
  run(
    `if (!window.__morlixJobs) {
       window.__morlixJobs = [];
       const pageFetch = window.fetch;
       window.fetch = async (input, init) => {
         const answer = await pageFetch(input, init);
         if (String(input instanceof Request ? input.url : input).endsWith('/api/jobs') && answer.ok)
           answer.clone().json().then((body) => window.__morlixJobs.push(body.job_id), () => {});
         return answer;
       };
     }
     return true;`,
  );

// The download URL of the last job the page ran, on the app origin.
const lastJobDownload = () =>
  run(
    `const ids = window.__morlixJobs || [];
     return ids.length ? '/api/jobs/' + ids[ids.length - 1] + '/download' : null;`,
  );

// A download is whole once its size holds still and WebKit's partial file is gone.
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

async function saveAndCheckDownloads() {
  const saved = join(downloads, "vidi_zovu_ash_ketchum.mp4");
  const again = join(downloads, "vidi_zovu_ash_ketchum (1).mp4");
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
}

// A "/" in the name keeps the whole name.
async function saveSecondName() {
  const saved = join(downloads, "vidi_zovu_ac_dc.mp4");
  await click(await buttonNamed("Download (MP4)"));
  await waitFor(`${saved}`, complete(saved), 60_000);
  console.log('ok - "AC/DC" is saved as vidi_zovu_ac_dc.mp4');
}

let failed = false;
let wm;
try {
  wm = await startWindowManager();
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

  // Idle on the editor: the studio's processes rest once the user leaves it alone, in front or
  // behind another window. Checked at the end, so that a busy studio does not hide what the rest
  // of the road shows.
  const processes = studioProcesses();
  await sleep(REST_AFTER_MS + 2000);
  const loopingInFront = await runningAnimations();
  const focusedIdle = await cpuPercent(processes.all, 10);
  const other = spawn(floorExe, [], { env, stdio: "ignore" });
  let idle;
  try {
    // The other window's own start keeps the studio busy for a few seconds (another web view
    // starting on the display), which is not the studio's idle; a plain X window does not.
    await sleep(12_000);
    idle = await cpuPercent(processes.all, 10);
  } finally {
    other.kill("SIGTERM");
  }
  console.log(
    `# idle editor: ${idle.toFixed(1)} % of a core with another window in front (${focusedIdle.toFixed(1)} % in front itself)`,
  );

  await checkWindowKeys();

  // An unknown job answers as the render service does.
  const unknown = await runAsync(
    `const done = arguments[arguments.length - 1];
     fetch('/api/jobs/0123456789abcdef').then(async (r) => done({ status: r.status, type: r.headers.get('Content-Type'), body: await r.json() }), (e) => done({ error: String(e) }));`,
  );
  assert.equal(unknown.status, 404, JSON.stringify(unknown));
  assert.equal(unknown.type, "application/json");
  assert.equal(
    unknown.body.detail,
    "No such job: the id is unknown or the job has expired.",
  );
  const noRoute = await runAsync(
    `const done = arguments[arguments.length - 1];
     fetch('/api/nothing-here').then(async (r) => done({ status: r.status, body: await r.json() }), (e) => done({ error: String(e) }));`,
  );
  assert.equal(noRoute.status, 404, JSON.stringify(noRoute));
  assert.equal(noRoute.body.detail, "There is no such API endpoint.");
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
  assert.equal(
    shown,
    "This photo cannot be read. Please choose a PNG, JPEG or WebP image.",
  );
  console.log(
    `ok - a corrupt photo shows the studio's text for its code: ${shown}`,
  );

  // Renders through the window: each video plays; the first is saved.
  const names = ["ash ketchum", "AC/DC", "Çağrı Şen"];
  let firstWebKb = 0;
  for (let n = 0; n < RENDERS; ++n) {
    const name = names[n % names.length];
    const played = await renderThroughWindow(name);
    console.log(
      `ok - render ${n + 1} (at ${elapsed()}): a ${played.bytes}-byte video plays (${played.t.toFixed(2)} s, then ${played.later.toFixed(2)} s) from ${played.src.slice(0, 40)}`,
    );
    if (n === 0) {
      if (process.env.MORLIX_E2E_SCREENSHOT) {
        writeFileSync(
          process.env.MORLIX_E2E_SCREENSHOT,
          Buffer.from(
            await wd("GET", `/session/${session}/screenshot`),
            "base64",
          ),
        );
      }
      await saveAndCheckDownloads();

      const apiVideo = await lastJobDownload();
      assert.ok(apiVideo, "the page's job requests are not found");
      // The app origin answers the video's byte ranges.
      const ranged = await runAsync(
        `const [url, done] = arguments;
       fetch(url, { headers: { Range: 'bytes=100-1123' } }).then(async (r) => done({ status: r.status, range: r.headers.get('Content-Range'), length: (await r.arrayBuffer()).byteLength }), (e) => done({ error: String(e) }));`,
        apiVideo,
      );
      assert.equal(ranged.status, 206, JSON.stringify(ranged));
      assert.equal(ranged.length, 1024);
      const total = Number(/^bytes 100-1123\/(\d+)$/.exec(ranged.range)?.[1]);
      assert.ok(total > LARGE_VIDEO_BYTES, JSON.stringify(ranged));
      // WebKitGTK 2.50's GStreamer player has no source for custom schemes (every morlix: video
      // fails with a format error), so the page cannot play this URL itself; the answers the shell
      // gives it are checked here.
      console.log(
        `ok - the app origin answers byte ranges of the ${total}-byte video`,
      );

      firstWebKb = residentKb(processes.web);
    }
    if (CHECK_MEMORY)
      console.log(
        `# web process after render ${n + 1}: ${(residentKb(processes.web) / 1024).toFixed(0)} MB`,
      );
    if (n === 1) await saveSecondName();
    if (n + 1 < RENDERS) await click(await buttonNamed("New Video"));
  }
  if (CHECK_MEMORY) {
    const lastWebKb = residentKb(processes.web);
    console.log(
      `ok - web process: ${(firstWebKb / 1024).toFixed(0)} MB after the first render, ${(lastWebKb / 1024).toFixed(0)} MB after render ${RENDERS}`,
    );
    assert.ok(
      lastWebKb - firstWebKb <= MEMORY_GROWTH_BOUND_KB,
      `the web process grew by ${((lastWebKb - firstWebKb) / 1024).toFixed(0)} MB`,
    );
  }

  // The render left no working files behind.
  assert.deepEqual(
    readdirSync(join(root, "tmp")).filter((f) => f.startsWith("morlix")),
    [],
  );
  console.log("ok - no temporary files of the render remain");

  // Nothing but the app's own videos is saved, and the window never leaves the app.
  const savedBefore = readdirSync(downloads).sort();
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
  assert.deepEqual(readdirSync(downloads).sort(), savedBefore);
  console.log("ok - other downloads, navigations and windows are refused");

  assert.deepEqual(
    loopingInFront,
    [],
    "animations still run on the idle editor in front",
  );
  console.log("ok - no animation runs on the idle editor in front");
  assert.ok(
    focusedIdle < IDLE_CPU_BOUND,
    `the idle studio used ${focusedIdle.toFixed(1)} % of a core in front`,
  );
  assert.ok(
    idle < IDLE_CPU_BOUND,
    `the idle studio used ${idle.toFixed(1)} % of a core with another window in front`,
  );
  console.log(
    `ok - the idle editor uses under ${IDLE_CPU_BOUND} % of a core, in front and behind another window`,
  );
} catch (error) {
  failed = true;
  console.log(`not ok - after ${elapsed()}: ${error.stack ?? error}`);
  try {
    tellStudioLog();
  } catch (logError) {
    console.log(`# the studio's log cannot be read: ${logError.message}`);
  }
} finally {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  // The driver does not end the studio it started; end it (and any other child) by its id.
  const children = childrenOf(driver.pid);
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
  wm?.kill("SIGTERM");
  rmSync(root, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
