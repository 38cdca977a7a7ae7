// The desktop studio's memory at rest: the real executable under an X display with a window
// manager, driven through its page by WebKit's WebDriver. Prints the proportional set size (PSS,
// /proc/<pid>/smaps_rollup) of the studio and its web processes at start, after one render, a
// minute after the last render, and what the render after the model's release costs against a
// warm one. Usage: node memory_at_rest.mjs STUDIO_EXE PHOTO
//   MORLIX_BENCH_REST_SECONDS: how long to rest after the warm render (default 65).
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [studioExe, photoPath] = process.argv.slice(2);
assert.ok(studioExe && photoPath, "usage: memory_at_rest.mjs STUDIO_EXE PHOTO");
const REST_SECONDS = Number(process.env.MORLIX_BENCH_REST_SECONDS ?? 65);
const RENDER_TIMEOUT_MS = 15 * 60 * 1000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(what, probe, timeoutMs, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const last = await probe();
    if (last) return last;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}

const freePort = () =>
  new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

const parentOf = (pid) => {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
};
const childrenOf = (parent) =>
  readdirSync("/proc")
    .filter((e) => /^\d+$/.test(e))
    .filter((pid) => {
      try {
        return parentOf(pid) === parent;
      } catch {
        return false;
      }
    })
    .map(Number);
const commandOf = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
  } catch {
    return "";
  }
};
const rollup = (pid, field) =>
  Number(
    new RegExp(`^${field}:\\s+(\\d+)`, "m").exec(
      readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"),
    )[1],
  );

const root = mkdtempSync(join(tmpdir(), "morlix-memory-bench-"));
for (const dir of ["home", "config", "data", "cache", "tmp"]) mkdirSync(join(root, dir));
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
const driver = spawn("/usr/bin/WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
  env,
  stdio: ["ignore", "ignore", "pipe"],
});
// The studio's event log comes through the driver's standard error.
const loads = [];
driver.stderr.on("data", (chunk) => {
  for (const line of chunk.toString().split("\n")) {
    const m = /"event":"model_loaded".*"seconds":([0-9.]+)/.exec(line);
    if (m) loads.push(Number(m[1]));
  }
});
const base = `http://127.0.0.1:${port}`;
let session;
async function wd(method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(300_000),
  });
  const json = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value)}`);
  return json.value;
}
const run = (script, ...args) => wd("POST", `/session/${session}/execute/sync`, { script, args });
const find = async (using, value) =>
  Object.values(await wd("POST", `/session/${session}/element`, { using, value }))[0];
const buttonNamed = (text) =>
  find("xpath", `//button[normalize-space(.)=${JSON.stringify(text)}]`);
const click = async (element) => wd("POST", `/session/${session}/element/${element}/click`, {});

// Every process of the studio: the executable and its helpers, and theirs.
function studioTree() {
  const studio = childrenOf(driver.pid).find((pid) => commandOf(pid) === studioExe);
  assert.ok(studio, "the studio process is not found");
  const all = [studio];
  for (let i = 0; i < all.length; ++i) all.push(...childrenOf(all[i]));
  return all;
}
function memory(label) {
  const rows = studioTree().map((pid) => ({
    name: commandOf(pid).split("/").pop(),
    pss: rollup(pid, "Pss"),
    rss: rollup(pid, "Rss"),
    anon: rollup(pid, "Pss_Anon"),
  }));
  const total = (k) => rows.reduce((sum, r) => sum + r[k], 0);
  const mb = (kb) => (kb / 1024).toFixed(0);
  console.log(
    `${label.padEnd(28)} PSS ${mb(total("pss")).padStart(5)} MB  RSS ${mb(total("rss")).padStart(5)} MB  (${rows
      .map((r) => `${r.name} ${mb(r.pss)}, ${mb(r.anon)} of it heap and other anonymous memory`)
      .join(", ")})`,
  );
  return total("pss");
}

async function render(name) {
  const bytes = readFileSync(photoPath).toString("base64");
  await run(
    `const [b64, name] = arguments;
     const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
     const data = new DataTransfer();
     data.items.add(new File([bytes], name, { type: 'image/png' }));
     document.querySelector('[data-testid=drop-zone]').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
     return true;`,
    bytes,
    "portrait.png",
  );
  await wd("POST", `/session/${session}/element/${await find("css selector", "#name")}/value`, {
    text: name,
  });
  const started = Date.now();
  await click(await buttonNamed("GENERATE VIDEO"));
  await waitFor(
    "the result video",
    async () => {
      const banner = await run(
        `const a = document.querySelector('[role=alert]'); return a ? a.textContent.trim() : null;`,
      );
      if (banner) throw new Error(`the job failed: ${banner}`);
      return run(`return !!document.querySelector('[data-testid=result-panel] video');`);
    },
    RENDER_TIMEOUT_MS,
  );
  return (Date.now() - started) / 1000;
}

let failed = false;
let wm;
try {
  wm = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
  await waitFor("the WebDriver", () => fetch(`${base}/status`).then((r) => r.ok, () => false), 30_000);
  session = (
    await wd("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: studioExe, args: [] } } },
    })
  ).sessionId;
  await wd("POST", `/session/${session}/timeouts`, { script: 120_000 });
  await waitFor("the studio", () => run(`return !!document.querySelector('[data-testid=drop-zone]');`), 60_000);
  await run(`localStorage.setItem('morlix_lang', 'en'); location.reload(); return true;`);
  await waitFor(
    "the studio in English",
    () =>
      run(
        `return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'GENERATE VIDEO');`,
      ),
    60_000,
  );
  await sleep(3000);
  console.log("desktop-memory-bench: the studio and its web processes (PSS from smaps_rollup)");
  memory("at start");
  const cold = await render("ash ketchum");
  await sleep(2000);
  memory("after one render");
  await click(await buttonNamed("New Video"));
  const warm = await render("AC/DC");
  await click(await buttonNamed("New Video"));
  await sleep(REST_SECONDS * 1000);
  const rested = memory(`${REST_SECONDS} s after the last render`);
  // The user comes back: the window takes the focus (the page then asks the engine's health),
  // a photo is dropped, a name typed, and the video asked for.
  const back = Date.now();
  await run(`window.dispatchEvent(new Event('focus')); return true;`);
  const reloaded = await render("Çağrı Şen");
  const backToClick = (Date.now() - back) / 1000 - reloaded;
  await sleep(2000);
  memory("after the render after rest");
  console.log(`render (click to playing video): first ${cold.toFixed(2)} s, warm ${warm.toFixed(2)} s, after the release ${reloaded.toFixed(2)} s`);
  console.log(`reload cost: ${(reloaded - warm).toFixed(2)} s over the warm render (goal <= 1.50 s), the click ${backToClick.toFixed(2)} s after the window took the focus`);
  console.log(`model loads (s): ${loads.map((s) => s.toFixed(2)).join(", ")}`);
  console.log(`at rest: ${(rested / 1024).toFixed(0)} MB PSS (goal <= 450 MB)`);
} catch (error) {
  failed = true;
  console.error(`desktop-memory-bench failed: ${error.stack ?? error}`);
} finally {
  if (session) await wd("DELETE", `/session/${session}`).catch(() => {});
  const children = childrenOf(driver.pid);
  driver.kill("SIGTERM");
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
