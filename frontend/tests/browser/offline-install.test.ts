import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startOfflineServer, type OfflineServer } from '../support/offline-server';
import { assertBuilt, distFolder, launchChromiumProfile } from '../support/offline-harness';
import { translations } from '../../src/i18n/translations';

const dist = distFolder();
assertBuilt(dist);
const installLabel = new RegExp(
  Object.values(translations)
    .map((table) => table.installApp.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
    .join('|'),
);

let server: OfflineServer;

beforeAll(async () => {
  server = await startOfflineServer(dist);
});

afterAll(async () => {
  await server?.close();
});

// Counts the install offers Chromium makes to the page. Chromium offers
// installation only to on-disk profiles, so every case gets a fresh one.
const countOffers = `
  window.__installOffers = 0;
  window.addEventListener('beforeinstallprompt', () => { window.__installOffers += 1; });
`;

// Headless Chromium opens no app windows, so an installed window is stood in
// for by answering the display-mode query the way such a window would.
const standaloneWindow = `
  const realMatchMedia = window.matchMedia.bind(window);
  window.matchMedia = (query) =>
    query.replace(/\\s+/g, '') === '(display-mode:standalone)' ? realMatchMedia('all') : realMatchMedia(query);
`;

describe('install button', () => {
  it.each([
    { name: 'shows in a wide browser tab', width: 1280, standalone: false, expected: 'visible' },
    { name: 'stays hidden in a narrow browser tab', width: 600, standalone: false, expected: 'hidden' },
    {
      name: 'never shows in an installed, standalone window',
      width: 1280,
      standalone: true,
      expected: 'absent',
    },
  ])('$name once Chromium offers installation', async ({ width, standalone, expected }) => {
    const profile = mkdtempSync(join(tmpdir(), 'offline-install-'));
    const context = await launchChromiumProfile(profile, { viewport: { width, height: 800 } });
    try {
      await context.addInitScript(countOffers + (standalone ? standaloneWindow : ''));
      const page = await context.newPage();
      await page.goto(`${server.origin}/`);
      await page.waitForFunction(() => (document.getElementById('root')?.childElementCount ?? 0) > 0);
      // Chromium's own offer, fired once it finds the manifest and worker installable.
      await page.waitForFunction(
        () => (window as unknown as { __installOffers: number }).__installOffers > 0,
      );
      expect(await page.evaluate(() => window.matchMedia('(display-mode: standalone)').matches)).toBe(
        standalone,
      );

      const button = page.getByRole('button', { name: installLabel, includeHidden: true });
      if (expected === 'visible') {
        await button.waitFor({ state: 'visible' });
      } else if (expected === 'hidden') {
        await button.waitFor({ state: 'attached' });
        expect(await button.isVisible()).toBe(false);
      } else {
        // A further offer after mount, so the studio surely holds one.
        await page.evaluate(async () => {
          window.dispatchEvent(new Event('beforeinstallprompt', { cancelable: true }));
          await new Promise((rendered) => requestAnimationFrame(() => setTimeout(rendered)));
        });
        expect(await button.count()).toBe(0);
      }
    } finally {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    }
  });
});
