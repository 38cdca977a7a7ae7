import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { startOfflineServer, type OfflineServer } from '../support/offline-server';
import { buildStudio } from '../support/offline-build';
import {
  builtPrecache,
  entryForKey,
  expectedPrecache,
  launchChromium,
  precacheKeys,
  studioView,
  untilControlled,
  updateAndSettle,
  type PrecacheEntry,
} from '../support/offline-harness';

// Two releases built from the same sources, the second with one more style rule.
const MARKER_RULE = '.offline-release-marker { outline-color: rgb(1, 2, 3); }';

let workDir: string;
let first: string;
let second: string;
let firstShell: PrecacheEntry[];
let secondShell: PrecacheEntry[];
let server: OfflineServer;
let browser: Browser;
let context: BrowserContext;

const cssOf = (shell: PrecacheEntry[]): string =>
  `/${shell.find((entry) => entry.url.endsWith('.css'))!.url}`;

beforeAll(async () => {
  workDir = mkdtempSync(join(tmpdir(), 'offline-release-'));
  first = join(workDir, 'first');
  second = join(workDir, 'second');
  await buildStudio(first);
  await buildStudio(second, MARKER_RULE);
  firstShell = expectedPrecache(first);
  secondShell = expectedPrecache(second);
  server = await startOfflineServer(first);
  browser = await launchChromium();
}, 300_000);

afterAll(async () => {
  await browser?.close();
  await server?.close();
  if (workDir) rmSync(workDir, { recursive: true, force: true });
});

beforeEach(() => {
  server.serve(first);
  server.setOffline(false);
  server.failWith404([]);
  server.clearLog();
});

afterEach(async () => {
  await context?.close();
});

// Records what became of the worker installed by the document's own loader.
const watchLoaderRegistration = `
  const realRegister = ServiceWorkerContainer.prototype.register;
  ServiceWorkerContainer.prototype.register = function (...args) {
    const registering = realRegister.apply(this, args);
    window.__workerFate = registering.then((registration) => {
      const worker = registration.installing;
      if (!worker) return 'no new worker';
      return new Promise((settled) => {
        const check = () => {
          if (worker.state === 'activated' || worker.state === 'redundant') settled(worker.state);
        };
        worker.addEventListener('statechange', check);
        check();
      });
    });
    return registering;
  };
`;

async function workerFate(page: Page): Promise<string> {
  return page.evaluate(() => (window as unknown as { __workerFate: Promise<string> }).__workerFate);
}

async function visitWithWorker(release: string): Promise<Page> {
  server.serve(release);
  context = await browser.newContext();
  const page = await context.newPage();
  await page.goto(`${server.origin}/`);
  await untilControlled(page);
  return page;
}

function storedEntries(keys: string[], shell: PrecacheEntry[]): (string | undefined)[] {
  return keys.map((key) => entryForKey(key, shell, server.origin)?.url);
}

// Entries of the second release's list that the first release's list lacks.
const changedEntries = (): PrecacheEntry[] =>
  secondShell.filter(
    (entry) => !firstShell.some((old) => old.url === entry.url && old.revision === entry.revision),
  );

describe('two releases', () => {
  it('differ in the style sheet and the document; any other new name is a renamed, byte-identical script', () => {
    expect(builtPrecache(first)).toEqual(firstShell);
    expect(builtPrecache(second)).toEqual(secondShell);
    const changed = changedEntries().map((entry) => entry.url);
    expect(changed).toContain('index.html');
    expect(changed).toContain(cssOf(secondShell).slice(1));
    // The bundler folds the style sheet's name into the entry script's hash.
    const scripts = (shell: PrecacheEntry[]) =>
      shell.filter((entry) => entry.url.endsWith('.js') && entry.url !== 'registerSW.js');
    const renamed = changed.filter((url) => url !== 'index.html' && !url.endsWith('.css'));
    expect(renamed.every((url) => url.startsWith('assets/') && url.endsWith('.js'))).toBe(true);
    const bytes = (dir: string, shell: PrecacheEntry[]) =>
      scripts(shell).map((entry) => readFileSync(join(dir, entry.url)).toString('base64'));
    expect(bytes(second, secondShell)).toEqual(bytes(first, firstShell));
    expect(readFileSync(join(second, cssOf(secondShell)), 'utf8')).toContain('.offline-release-marker');
    expect(readFileSync(join(first, cssOf(firstShell)), 'utf8')).not.toContain('.offline-release-marker');
  });
});

describe('a new release', () => {
  it('downloads only the changed entries, takes over and prunes the old ones', async () => {
    const page = await visitWithWorker(first);
    server.serve(second);
    server.clearLog();

    expect(await updateAndSettle(page)).toEqual({ finalState: 'activated', previousStillActive: false });

    const listed = new Set(['/', ...secondShell.map((entry) => `/${entry.url}`)]);
    const downloaded = server.requests.filter((request) => listed.has(request.path)).map((r) => r.path);
    expect(downloaded.sort()).toEqual(
      changedEntries()
        .map((entry) => `/${entry.url}`)
        .sort(),
    );
    expect(downloaded).not.toContain('/registerSW.js');
    expect(downloaded).not.toContain('/pwa-192x192.svg');
    // Entries with a revision bypass the HTTP cache; hashed names may use it.
    const cacheModes = Object.fromEntries(
      server.requests.filter((request) => listed.has(request.path)).map((r) => [r.path, r.cacheControl]),
    );
    for (const entry of changedEntries()) {
      expect(cacheModes[`/${entry.url}`], entry.url).toBe(entry.revision === null ? null : 'no-cache');
    }

    const { keys } = await precacheKeys(page, server.origin);
    expect(keys).toHaveLength(secondShell.length);
    expect(new Set(storedEntries(keys, secondShell))).toEqual(new Set(secondShell.map((entry) => entry.url)));

    // The open page keeps what it loaded; its next load gets the new release, from the cache.
    expect((await studioView(page)).styleSheet).toBe(cssOf(firstShell));
    server.setOffline(true);
    await page.reload();
    const view = await studioView(page);
    expect(view.styleSheet).toBe(cssOf(secondShell));
    const sheetText = await page.evaluate(() => {
      const link = document.querySelector<HTMLLinkElement>('link[rel="stylesheet"][href^="/assets/"]');
      return [...(link?.sheet?.cssRules ?? [])].map((rule) => rule.cssText).join('\n');
    });
    expect(sheetText).toContain('.offline-release-marker');
  });
});

describe('a listed file answering 404', () => {
  it('fails the update; the previous worker keeps serving its own release offline', async () => {
    const page = await visitWithWorker(first);
    server.serve(second);
    server.failWith404([cssOf(secondShell)]);

    expect(await updateAndSettle(page)).toEqual({ finalState: 'redundant', previousStillActive: true });

    const { keys } = await precacheKeys(page, server.origin);
    const stored = storedEntries(keys, firstShell);
    for (const entry of firstShell) expect(stored, entry.url).toContain(entry.url);

    server.setOffline(true);
    await page.reload();
    const view = await studioView(page);
    expect(view).toMatchObject({ mounted: true, styleSheet: cssOf(firstShell) });
    expect(view.styleRules).toBeGreaterThan(0);

    // Once the file is back, the next attempt installs the new release.
    server.setOffline(false);
    server.failWith404([]);
    expect(await updateAndSettle(page)).toEqual({ finalState: 'activated', previousStillActive: false });
    const after = await precacheKeys(page, server.origin);
    expect(new Set(storedEntries(after.keys, secondShell))).toEqual(
      new Set(secondShell.map((entry) => entry.url)),
    );
    expect(after.keys).toHaveLength(secondShell.length);
  });

  it.each(['/index.html', '/favicon.svg', '/pwa-512x512.svg', '/manifest.webmanifest'])(
    'on a first visit (%s) leaves the studio working online without a worker until the next load',
    async (missing) => {
      server.failWith404([missing]);
      context = await browser.newContext();
      await context.addInitScript(watchLoaderRegistration);
      const page = await context.newPage();
      await page.goto(`${server.origin}/`);
      expect(await workerFate(page)).toBe('redundant');
      // The page itself came from "/", so even a missing /index.html leaves the studio loaded.
      expect(server.requests).toContainEqual(
        expect.objectContaining({ method: 'GET', path: missing, answered: 404 }),
      );
      expect(
        await page.evaluate(async () => ({
          controlled: navigator.serviceWorker.controller !== null,
          registered: (await navigator.serviceWorker.getRegistration('/')) !== undefined,
        })),
      ).toEqual({ controlled: false, registered: false });
      expect((await studioView(page)).mounted).toBe(true);

      server.failWith404([]);
      await page.reload();
      expect(await workerFate(page)).toBe('activated');
      const { keys } = await precacheKeys(page, server.origin);
      expect(keys).toHaveLength(firstShell.length);
      expect(new Set(storedEntries(keys, firstShell))).toEqual(new Set(firstShell.map((entry) => entry.url)));
    },
  );
});
