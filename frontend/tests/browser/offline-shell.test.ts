import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { API_MARKER, startOfflineServer, type OfflineServer } from '../support/offline-server';
import {
  assertBuilt,
  builtPrecache,
  cacheContents,
  distFolder,
  entryForKey,
  expectedPrecache,
  launchChromium,
  launchChromiumProfile,
  precacheKeys,
  studioView,
  untilControlled,
  workerHelperFile,
} from '../support/offline-harness';

const dist = distFolder();
assertBuilt(dist);
const shell = expectedPrecache(dist);
const styleSheetPath = `/${shell.find((entry) => entry.url.endsWith('.css'))!.url}`;
const md5 = (bytes: Buffer | Uint8Array): string => createHash('md5').update(bytes).digest('hex');
const distMd5 = (path: string): string => md5(readFileSync(join(dist, path)));

let server: OfflineServer;
let browser: Browser;

beforeAll(async () => {
  server = await startOfflineServer(dist);
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('built worker files', () => {
  it('lists exactly the app shell in download order, with MD5 revisions and none for hashed names', () => {
    expect(builtPrecache(dist)).toEqual(shell);
  });

  it('loads a content-hashed helper module beside the worker and configures it in order', () => {
    const helper = workerHelperFile(dist);
    expect(helper).toBeDefined();
    const source = readFileSync(join(dist, 'sw.js'), 'utf8');
    expect(source).toContain(`"./${helper!.replace(/\.js$/, '')}"`);
    const steps = [
      'self.skipWaiting()',
      '.clientsClaim()',
      '.precacheAndRoute(',
      '.cleanupOutdatedCaches()',
      '.NavigationRoute(',
    ].map((call) => source.indexOf(call));
    expect(steps.every((at) => at >= 0)).toBe(true);
    expect([...steps].sort((a, b) => a - b)).toEqual(steps);
    expect(source).toContain('.createHandlerBoundToURL("index.html")');
  });

  it('writes the app manifest on one line with its members in order', () => {
    const text = readFileSync(join(dist, 'manifest.webmanifest'), 'utf8');
    expect(text.trimEnd()).not.toContain('\n');
    const manifest = JSON.parse(text);
    expect(Object.keys(manifest)).toEqual([
      'name',
      'short_name',
      'description',
      'start_url',
      'display',
      'background_color',
      'theme_color',
      'lang',
      'scope',
      'orientation',
      'icons',
    ]);
    expect(manifest).toMatchObject({
      name: 'Who is Rera Morlix?',
      start_url: '/',
      scope: '/',
      display: 'standalone',
    });
    expect(manifest.icons).toEqual([
      { src: '/pwa-192x192.svg', sizes: '192x192', type: 'image/svg+xml' },
      { src: '/pwa-512x512.svg', sizes: '512x512', type: 'image/svg+xml', purpose: 'any maskable' },
    ]);
  });

  it('keeps the second manifest indented by two spaces and named by no shell file', () => {
    const text = readFileSync(join(dist, 'site.webmanifest'), 'utf8');
    expect(text).toBe(`${JSON.stringify(JSON.parse(text), null, 2)}\n`);
    expect(Object.keys(JSON.parse(text))).toEqual([
      'name',
      'short_name',
      'icons',
      'theme_color',
      'background_color',
      'display',
    ]);
    const namers = ['index.html', 'sw.js', ...readdirSync(join(dist, 'assets')).map((f) => `assets/${f}`)];
    for (const file of namers) {
      expect(readFileSync(join(dist, file), 'utf8'), file).not.toContain('site.webmanifest');
    }
  });

  it('leaves the document to link the manifest and the loader itself (no injected duplicates)', () => {
    const html = readFileSync(join(dist, 'index.html'), 'utf8');
    expect(html).not.toContain('vite-plugin-pwa');
    expect(html.match(/rel="manifest"/g)?.length ?? 0).toBeLessThanOrEqual(1);
    expect(html.match(/registerSW\.js/g)?.length ?? 0).toBeLessThanOrEqual(1);
  });
});

describe('first visit', () => {
  let context: BrowserContext;
  afterEach(async () => context?.close());

  it('loads from the network, then installs one stored response per list entry and claims the page', async () => {
    context = await browser.newContext();
    const page = await context.newPage();
    server.clearLog();
    const response = await page.goto(`${server.origin}/`);
    expect(response?.status()).toBe(200);
    expect(response?.fromServiceWorker()).toBe(false);

    const control = await untilControlled(page);
    expect(control).toEqual({
      scriptURL: `${server.origin}/sw.js`,
      scope: `${server.origin}/`,
      state: 'activated',
    });

    const { name, keys } = await precacheKeys(page, server.origin);
    expect(name).toContain('precache-v2');
    expect(keys).toHaveLength(shell.length);
    const stored = keys.map((key) => entryForKey(key, shell, server.origin)?.url);
    expect(new Set(stored)).toEqual(new Set(shell.map((entry) => entry.url)));
    expect(Object.keys(await cacheContents(page))).toEqual([name]);

    // Both identical vector icons are kept, each under its own key.
    expect(stored.filter((url) => url?.startsWith('pwa-'))).toHaveLength(2);
  });

  it('removes precaches of older worker versions for this scope on activation, and nothing else', async () => {
    context = await browser.newContext();
    const stale = [`workbox-precache-${server.origin}/`, `other-precache-v1-${server.origin}/`];
    const kept = [
      'studio-notes',
      `runtime-cache-${server.origin}/`,
      // Another origin's scope.
      'workbox-precache-v2-http://127.0.0.1:1/',
    ];
    // The caches exist before the loader registers the worker.
    await context.addInitScript(
      (names: string[]) => {
        const ready = Promise.all(names.map((name) => caches.open(name)));
        const realRegister = ServiceWorkerContainer.prototype.register;
        ServiceWorkerContainer.prototype.register = function (...args) {
          return ready.then(() => realRegister.apply(this, args));
        };
      },
      [...stale, ...kept],
    );
    const page = await context.newPage();
    await page.goto(`${server.origin}/`);
    await untilControlled(page);
    const { name } = await precacheKeys(page, server.origin);
    expect(Object.keys(await cacheContents(page)).sort()).toEqual([name, ...kept].sort());
  });

  it('is found installable by Chromium from the linked manifest', async () => {
    // Chromium offers no installation to incognito profiles, so this one gets a real profile.
    const profile = mkdtempSync(join(tmpdir(), 'offline-profile-'));
    try {
      context = await launchChromiumProfile(profile);
      const page = await context.newPage();
      await page.goto(`${server.origin}/`);
      await untilControlled(page);
      const cdp = await context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      expect(manifest.url).toBe(`${server.origin}/manifest.webmanifest`);
      expect(manifest.errors).toEqual([]);
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      expect(installabilityErrors).toEqual([]);
    } finally {
      await context?.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });
});

describe('with the worker in charge', () => {
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    server.setOffline(false);
    context = await browser.newContext();
    page = await context.newPage();
    await page.goto(`${server.origin}/`);
    await untilControlled(page);
  });

  afterAll(async () => {
    server.setOffline(false);
    await context?.close();
  });

  beforeEach(() => {
    server.setOffline(false);
    server.clearLog();
  });

  it('reloads without a network and shows the studio, its style sheet and its icons from the cache', async () => {
    server.setOffline(true);
    const response = await page.reload();
    expect(response?.fromServiceWorker()).toBe(true);
    const view = await studioView(page);
    expect(view).toMatchObject({ title: 'Who is Rera Morlix?', mounted: true, styleSheet: styleSheetPath });
    expect(view.styleRules).toBeGreaterThan(0);
    expect(view.icons).toBeGreaterThan(0);

    const icons = await page.evaluate(async () =>
      Promise.all(
        ['/favicon.svg', '/pwa-192x192.svg', '/pwa-512x512.svg'].map(async (path) => {
          const answer = await fetch(path);
          return { path, status: answer.status, bytes: [...new Uint8Array(await answer.arrayBuffer())] };
        }),
      ),
    );
    for (const icon of icons) {
      expect(icon.status, icon.path).toBe(200);
      expect(md5(Uint8Array.from(icon.bytes)), icon.path).toBe(distMd5(icon.path.slice(1)));
    }

    const listed = new Set(['/', ...shell.map((entry) => `/${entry.url}`)]);
    expect(server.requests.filter((request) => listed.has(request.path))).toEqual([]);
  });

  it.each([
    ['the root', '/'],
    ['the document name without extension', '/index'],
    ['the document itself', '/index.html'],
    ['the root with campaign parameters', '/?utm_source=mail&fbclid=abc'],
    ['a deeper path', '/some/deeper/path'],
    ['a deeper path with query and fragment', '/some/deeper/path?tab=2#top'],
    ['the job API loaded as a page', '/api/jobs'],
  ])('answers a page load of %s offline with the cached studio (%s)', async (_label, path) => {
    server.setOffline(true);
    const response = await page.goto(`${server.origin}${path}`);
    expect(response?.status()).toBe(200);
    expect(response?.fromServiceWorker()).toBe(true);
    expect(md5(await response!.body())).toBe(distMd5('index.html'));
    const view = await studioView(page);
    expect(view).toMatchObject({ mounted: true, styleSheet: styleSheetPath });
    expect(view.styleRules).toBeGreaterThan(0);
  });

  it.each([
    ['/favicon.svg', 'favicon.svg'],
    ['/favicon.svg#part', 'favicon.svg'],
    ['/favicon.svg?utm_source=mail&fbclid=abc', 'favicon.svg'],
    ['/', 'index.html'],
    ['/index', 'index.html'],
    ['/manifest.webmanifest', 'manifest.webmanifest'],
    ['/registerSW.js', 'registerSW.js'],
    ['/favicon.svg?v=2', null],
    ['/favicon.ico', null],
    ['/apple-touch-icon.png', null],
    ['/site.webmanifest', null],
    // The page letters with the faces' WOFF2 copies (kept under assets/); the TrueType files are
    // the render engine's.
    ['/fonts/pokemon_solid.ttf', null],
    ['/fonts/morlix_arcade.ttf', null],
    ['/sw.js', null],
    ['/some/deeper/path', null],
    ['/api/jobs', null],
  ])('offline, a script fetch of %s is answered from the cache by %s, or else fails', async (path, file) => {
    server.setOffline(true);
    const answer = await page.evaluate(async (url) => {
      try {
        const response = await fetch(url);
        return { status: response.status, bytes: [...new Uint8Array(await response.arrayBuffer())] };
      } catch (error) {
        return { failed: String(error) };
      }
    }, path);
    if (file === null) {
      expect(answer).toHaveProperty('failed');
    } else {
      expect(answer).toMatchObject({ status: 200 });
      expect(md5(Uint8Array.from((answer as { bytes: number[] }).bytes))).toBe(distMd5(file));
    }
  });

  it.each([
    ['GET', '/api/jobs'],
    ['POST', '/api/jobs'],
    ['GET', '/api/jobs/abc123'],
  ])('online, a script %s of %s goes to the network', async (method, path) => {
    const body = await page.evaluate(
      async ({ method, path }) => {
        const form = new FormData();
        form.append('name', 'ALEX');
        const response = await fetch(path, method === 'POST' ? { method, body: form } : { method });
        return response.json();
      },
      { method, path },
    );
    expect(body).toEqual({ ...API_MARKER, method, path });
    expect(server.requests).toContainEqual(expect.objectContaining({ method, path, answered: 200 }));
  });

  it('offline, object and data URLs still load, untouched by the worker', async () => {
    server.setOffline(true);
    const texts = await page.evaluate(async () => {
      const objectUrl = URL.createObjectURL(new Blob(['from a blob'], { type: 'text/plain' }));
      try {
        return [
          await (await fetch(objectUrl)).text(),
          await (await fetch('data:text/plain,from%20data')).text(),
        ];
      } finally {
        URL.revokeObjectURL(objectUrl);
      }
    });
    expect(texts).toEqual(['from a blob', 'from data']);
  });

  it('online, a script fetch of an unlisted page path gets the server answer, not the cached document', async () => {
    const status = await page.evaluate(async () => (await fetch('/some/deeper/path')).status);
    expect(status).toBe(404);
    expect(server.requests).toContainEqual(
      expect.objectContaining({ method: 'GET', path: '/some/deeper/path', answered: 404 }),
    );
  });
});

describe('where the web view offers no worker', () => {
  let context: BrowserContext;
  afterEach(async () => context?.close());

  // Each init script stands in for a web view: it records the loader's calls and
  // whether the window had finished loading when they came.
  const recorder = `
    window.__loaded = false;
    window.__registerCalls = [];
    window.addEventListener('load', () => { window.__loaded = true; });
  `;
  const behaviours: Record<string, string> = {
    'refuses the registration': `
      ServiceWorkerContainer.prototype.register = function (...args) {
        window.__registerCalls.push({ args, afterLoad: window.__loaded });
        return Promise.reject(new DOMException('not on this scheme', 'SecurityError'));
      };`,
    'throws at the registration': `
      ServiceWorkerContainer.prototype.register = function (...args) {
        window.__registerCalls.push({ args, afterLoad: window.__loaded });
        throw new TypeError('not on this scheme');
      };`,
    'has no service workers': `delete Navigator.prototype.serviceWorker;`,
  };

  it.each(Object.keys(behaviours))(
    'still shows the studio, without errors, when the web view %s',
    async (name) => {
      context = await browser.newContext();
      await context.addInitScript(recorder + behaviours[name]);
      const page = await context.newPage();
      const errors: string[] = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(`${server.origin}/`);
      const view = await studioView(page);
      expect(view.mounted).toBe(true);
      // A round trip through the page's task queue lets any rejection surface.
      const calls = await page.evaluate(
        () =>
          new Promise((done) =>
            setTimeout(() => done((window as unknown as { __registerCalls: unknown[] }).__registerCalls)),
          ),
      );
      const expectedCalls =
        name === 'has no service workers' ? [] : [{ args: ['/sw.js', { scope: '/' }], afterLoad: true }];
      expect(calls).toEqual(expectedCalls);
      expect(errors).toEqual([]);
    },
  );
});
