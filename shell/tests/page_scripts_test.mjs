// The form-body page script as the desktop window injects it, run against a stand-in window:
// FormData bound for the API leaves as multipart bytes that parse back to the same fields and
// file; every other request passes untouched. Usage: node page_scripts_test.mjs FORM_BODY_JS
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const compiled = readFileSync(process.argv[2], "utf8");
// The script's arrays come from its own realm, so instanceof cannot tell them.
const isBytes = (body) =>
  Object.prototype.toString.call(body) === "[object Uint8Array]";

// The window, as far as the script uses it, recording what reaches the network.
function pageWith(prefix) {
  const sent = [];
  const window = {
    fetch: async (input, init) => {
      sent.push({ input, init });
      return new Response("{}");
    },
  };
  const context = vm.createContext({
    window,
    document: { baseURI: "morlix://localhost/" },
    location: { protocol: "morlix:", host: "localhost" },
    crypto,
    URL,
    Headers,
    FormData,
    File,
    Request,
    TextEncoder,
  });
  // Bound the way the shell binds it (with_parameter in native_window.cpp).
  vm.runInContext(
    `(function (apiPathPrefix) {\n${compiled}\n})(${JSON.stringify(prefix)});`,
    context,
  );
  return { fetch: (...args) => window.fetch(...args), sent };
}

test("an API form with a photo leaves as multipart bytes that parse back whole", async () => {
  const page = pageWith("/api");
  const photo = new Uint8Array(70_000).map((_, i) => (i * 7) % 256);
  const form = new FormData();
  form.append(
    "file",
    new File([photo], 'my "best"\nphoto.png', { type: "image/png" }),
  );
  form.append("name", "ÇAĞRI\r\nŞEN");
  form.append("theme", "classic");
  await page.fetch("/api/jobs", { method: "POST", body: form });

  const [{ init }] = page.sent;
  assert.ok(isBytes(init.body), "the body is bytes");
  const type = new Headers(init.headers).get("Content-Type");
  assert.match(
    type,
    /^multipart\/form-data; boundary=----MorlixFormBoundary[0-9a-f]{32}$/,
  );
  const parsed = await new Response(init.body, {
    headers: { "Content-Type": type },
  }).formData();
  assert.equal(parsed.get("name"), "ÇAĞRI\r\nŞEN");
  assert.equal(parsed.get("theme"), "classic");
  const file = parsed.get("file");
  assert.equal(file.type, "image/png");
  assert.deepEqual(new Uint8Array(await file.arrayBuffer()), photo);
});

test("only the API's own paths on the app origin are rewritten", async () => {
  const cases = [
    { url: "/api/jobs", bytes: true },
    { url: "/api", bytes: true },
    { url: "morlix://localhost/api/jobs", bytes: true },
    { url: "/apix/jobs", bytes: false },
    { url: "/assets/api/jobs", bytes: false },
    { url: "https://example.com/api/jobs", bytes: false },
  ];
  for (const { url, bytes } of cases) {
    const page = pageWith("/api");
    const form = new FormData();
    form.append("name", "X");
    await page.fetch(url, { method: "POST", body: form });
    assert.equal(isBytes(page.sent[0].init.body), bytes, url);
  }
});

test("the prefix is the one the shell binds", async () => {
  const page = pageWith("/service");
  const form = new FormData();
  form.append("name", "X");
  await page.fetch("/service/jobs", { method: "POST", body: form });
  await page.fetch("/api/jobs", { method: "POST", body: form });
  assert.ok(isBytes(page.sent[0].init.body));
  assert.ok(page.sent[1].init.body instanceof FormData);
});
