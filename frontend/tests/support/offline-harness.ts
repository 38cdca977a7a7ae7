import { createHash } from 'node:crypto';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  chromium,
  type Browser,
  type BrowserContext,
  type BrowserContextOptions,
  type Page,
} from 'playwright-core';
import { CHROMIUM_ARGS, CHROMIUM_PATH } from './chromium';

// Shared pieces of the offline-shell browser tests: where the built studio is,
// what its worker should keep, and small probes run inside the page.

export const FRONTEND_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../..');

export function distFolder(): string {
  return resolve(process.env.MORLIX_DIST ?? join(FRONTEND_DIR, 'dist'));
}

const OFFLINE_CHROMIUM_ARGS = [
  ...CHROMIUM_ARGS,
  // The web-font service is out of reach here; fail its look-ups at once.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: CHROMIUM_PATH, args: OFFLINE_CHROMIUM_ARGS });
}

/** A browser with an on-disk profile, for what Chromium refuses to incognito contexts. */
export async function launchChromiumProfile(
  profileDir: string,
  options: BrowserContextOptions = {},
): Promise<BrowserContext> {
  return chromium.launchPersistentContext(profileDir, {
    executablePath: CHROMIUM_PATH,
    args: OFFLINE_CHROMIUM_ARGS,
    ...options,
  });
}

export interface PrecacheEntry {
  url: string;
  revision: string | null;
}

const md5 = (file: string): string => createHash('md5').update(readFileSync(file)).digest('hex');

/** The app shell a worker built from `dist` must keep, derived from the files themselves. */
export function expectedPrecache(dist: string): PrecacheEntry[] {
  const assets = readdirSync(join(dist, 'assets')).sort();
  const revisioned = (url: string): PrecacheEntry => ({ url, revision: md5(join(dist, url)) });
  const hashed = (ext: string): PrecacheEntry[] =>
    assets.filter((name) => name.endsWith(ext)).map((name) => ({ url: `assets/${name}`, revision: null }));
  return [
    revisioned('registerSW.js'),
    revisioned('index.html'),
    ...hashed('.js'),
    ...hashed('.css'),
    ...hashed('.woff2'),
    revisioned('favicon.svg'),
    revisioned('pwa-192x192.svg'),
    revisioned('pwa-512x512.svg'),
    revisioned('manifest.webmanifest'),
  ];
}

/** The list as written into the built worker script. */
export function builtPrecache(dist: string): PrecacheEntry[] {
  const source = readFileSync(join(dist, 'sw.js'), 'utf8');
  const match = /precacheAndRoute\((\[[^\]]*\])/.exec(source);
  if (!match) throw new Error('sw.js has no precache list');
  return new Function(`return ${match[1]};`)() as PrecacheEntry[];
}

export function workerHelperFile(dist: string): string | undefined {
  return readdirSync(dist).find((name) => /^workbox-[0-9a-f]+\.js$/.test(name));
}

export function assertBuilt(dist: string): void {
  if (!existsSync(join(dist, 'sw.js'))) {
    throw new Error(`no built studio with a service worker in ${dist} (set MORLIX_DIST or run the build)`);
  }
}

/** Resolves once a worker controls the page and has finished activating. */
export async function untilControlled(
  page: Page,
): Promise<{ scriptURL: string; scope: string; state: string }> {
  return page.evaluate(async () => {
    const container = navigator.serviceWorker;
    if (!container.controller) {
      await new Promise((done) => container.addEventListener('controllerchange', done, { once: true }));
    }
    const registration = await container.ready;
    const active = registration.active!;
    if (active.state !== 'activated') {
      await new Promise<void>((done) => {
        active.addEventListener('statechange', () => {
          if (active.state === 'activated') done();
        });
      });
    }
    return { scriptURL: container.controller!.scriptURL, scope: registration.scope, state: active.state };
  });
}

/**
 * Asks the registration to look for a new worker (whose script is known to
 * differ) and resolves with where that worker's life ended.
 */
export async function updateAndSettle(
  page: Page,
): Promise<{ finalState: string; previousStillActive: boolean }> {
  return page.evaluate(async () => {
    const registration = (await navigator.serviceWorker.getRegistration('/'))!;
    const previous = registration.active;
    const found = new Promise<ServiceWorker>((done) =>
      registration.addEventListener('updatefound', () => done(registration.installing!), { once: true }),
    );
    await registration.update();
    const worker = await found;
    await new Promise<void>((done) => {
      const settled = () => worker.state === 'activated' || worker.state === 'redundant';
      worker.addEventListener('statechange', () => {
        if (settled()) done();
      });
      if (settled()) done();
    });
    return {
      finalState: worker.state,
      previousStillActive: previous !== null && registration.active === previous,
    };
  });
}

/** Every cache of the page's origin with the request URLs it holds. */
export async function cacheContents(page: Page): Promise<Record<string, string[]>> {
  return page.evaluate(async () => {
    const contents: Record<string, string[]> = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      contents[name] = (await cache.keys()).map((request) => request.url);
    }
    return contents;
  });
}

/** The one precache of the origin's root scope; fails when there is none or several. */
export async function precacheKeys(page: Page, origin: string): Promise<{ name: string; keys: string[] }> {
  const contents = await cacheContents(page);
  const names = Object.keys(contents).filter(
    (name) => name.includes('precache-v2') && name.endsWith(`${origin}/`),
  );
  if (names.length !== 1)
    throw new Error(`expected one precache, found ${JSON.stringify(Object.keys(contents))}`);
  return { name: names[0], keys: contents[names[0]] };
}

/** Which list entry a cache key stands for, or undefined when it belongs to none. */
export function entryForKey(
  key: string,
  entries: PrecacheEntry[],
  origin: string,
): PrecacheEntry | undefined {
  const url = new URL(key);
  if (url.origin !== origin) return undefined;
  const values = [...url.searchParams.values()];
  return entries.find(
    (entry) =>
      url.pathname === `/${entry.url}` &&
      (entry.revision === null ? url.search === '' : values.length === 1 && values[0] === entry.revision),
  );
}

export interface StudioView {
  title: string;
  mounted: boolean;
  styleSheet: string | null;
  styleRules: number;
  /** Outline icons drawn by the studio (inline SVG). */
  icons: number;
}

/** What the page shows: whether the studio's script mounted and its style sheet applied. */
export async function studioView(page: Page): Promise<StudioView> {
  await page.waitForFunction(() => (document.getElementById('root')?.childElementCount ?? 0) > 0);
  return page.evaluate(() => {
    const link = document.querySelector<HTMLLinkElement>('link[rel="stylesheet"][href^="/assets/"]');
    let styleRules = 0;
    try {
      styleRules = link?.sheet?.cssRules.length ?? 0;
    } catch {
      styleRules = 0;
    }
    return {
      title: document.title,
      mounted: (document.getElementById('root')?.childElementCount ?? 0) > 0,
      styleSheet: link ? new URL(link.href).pathname : null,
      styleRules,
      icons: document.querySelectorAll('#root svg').length,
    };
  });
}
