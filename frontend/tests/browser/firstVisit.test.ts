// A first visit against the real render service, with the offline worker installing itself: each
// lettering face and every other bundled file crosses the network once, the faces as WOFF2, and what
// compresses arrives compressed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium } from '../support/chromium';
import { startRenderService, type RenderService } from '../support/renderService';

let service: RenderService;
let browser: Browser;

beforeAll(async () => {
  service = await startRenderService();
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

describe('the first visit', () => {
  it('fetches each face and each bundled file once, compressed where that helps', async () => {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    const codings = new Map<string, string>();
    context.on('response', (response) => {
      const path = new URL(response.url()).pathname;
      if (path.startsWith('/assets/')) codings.set(path, response.headers()['content-encoding'] ?? '');
    });
    try {
      const page = await context.newPage();
      await page.goto(service.url, { waitUntil: 'load' });
      // The worker is active once it has downloaded the whole app shell.
      await page.evaluate(async () => {
        const registration = await navigator.serviceWorker.ready;
        if (registration.active?.state !== 'activated') {
          await new Promise((done) => registration.active?.addEventListener('statechange', done));
        }
      });
      await page.evaluate(() => document.fonts.ready);

      const answered = service.answeredPaths();
      const faces = answered.filter((path) => /\.(woff2?|ttf|otf)$/.test(path));
      for (const face of ['solid', 'hollow', 'arcade']) {
        const fetched = faces.filter((path) => new RegExp(`^/assets/${face}-[\\w-]+\\.woff2$`).test(path));
        expect(fetched, `${face} in ${faces.join(' ')}`).toHaveLength(1);
      }
      expect(faces.filter((path) => path.endsWith('.ttf'))).toEqual([]);
      const assets = answered.filter((path) => path.startsWith('/assets/'));
      expect(assets.filter((path, i) => assets.indexOf(path) !== i)).toEqual([]);

      const script = [...codings.keys()].find((path) => path.endsWith('.js'));
      const sheet = [...codings.keys()].find((path) => path.endsWith('.css'));
      expect(script && codings.get(script)).toBe('br');
      expect(sheet && codings.get(sheet)).toBe('br');
      for (const [path, coding] of codings) {
        if (path.endsWith('.woff2')) expect(coding, path).toBe('');
      }
    } finally {
      await context.close();
    }
  }, 120_000);
});
