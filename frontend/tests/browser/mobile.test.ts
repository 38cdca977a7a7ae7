// The bottom action bar of narrow screens, in the full studio at real viewport widths.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { translations } from '../../src/i18n/translations';
import { launchChromium } from '../support/chromium';
import { makeMp4Fixture, makePngFixture } from '../support/mediaFixtures';
import {
  startStudioTestServer,
  type StudioTestServer,
  type UploadedField,
} from '../support/studioTestServer';

describe('mobile action bar', () => {
  let server: StudioTestServer;
  let browser: Browser;
  const photo = makePngFixture('teal', '120x160');

  beforeAll(async () => {
    server = await startStudioTestServer({ mp4: makeMp4Fixture() });
    browser = await launchChromium();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  async function openStudio(width: number, height = 800): Promise<Page> {
    const context = await browser.newContext({ locale: 'en-US', viewport: { width, height } });
    // Nothing leaves the machine: the web-font service is refused at once instead of timing out.
    await context.route(
      (url) => !url.href.startsWith(server.url),
      (route) => route.abort(),
    );
    const page = await context.newPage();
    await page.goto(server.url);
    await page.locator('footer').waitFor({ state: 'attached' });
    return page;
  }

  const bar = (page: Page) => page.getByTestId('mobile-action-bar');

  describe('by viewport width', () => {
    let page: Page;
    beforeAll(async () => {
      page = await openStudio(1080);
    });
    afterAll(async () => {
      await page?.context().close();
    });

    it.each([
      { width: 390, barShown: true, footerShown: false },
      { width: 639, barShown: true, footerShown: false },
      { width: 640, barShown: true, footerShown: true },
      { width: 700, barShown: true, footerShown: true },
      { width: 767, barShown: true, footerShown: true },
      { width: 768, barShown: false, footerShown: true },
      { width: 1080, barShown: false, footerShown: true },
    ])('at $width px: bar $barShown, footer $footerShown', async ({ width, barShown, footerShown }) => {
      await page.setViewportSize({ width, height: 800 });
      expect(await bar(page).isVisible()).toBe(barShown);
      expect(await page.locator('footer').isVisible()).toBe(footerShown);
      if (barShown) {
        const box = await bar(page).boundingBox();
        expect(box).not.toBeNull();
        expect(box?.x).toBe(0);
        expect(box?.width).toBe(width);
        expect((box?.y ?? 0) + (box?.height ?? 0)).toBeCloseTo(800, 0);
      }
    });
  });

  it('fits the result buttons on a narrow phone in every language and hides them from md up', async () => {
    const page = await openStudio(390);
    try {
      await page
        .locator('input[type=file]')
        .setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: photo });
      server.setScript({ statuses: [{ status: 200, body: { status: 'COMPLETED', progress: 100 } }] });
      await bar(page).getByRole('button', { name: 'GENERATE VIDEO' }).click();
      await expect
        .poll(() => bar(page).getByRole('button', { name: 'New Video' }).isVisible(), { timeout: 15_000 })
        .toBe(true);
      // Every language's result buttons fit one line each inside a narrow phone's width.
      for (const [lang, share] of [
        ['FR', 'PARTAGER'],
        ['TR', 'PAYLAŞ'],
        ['EN', 'SHARE'],
      ]) {
        await page.getByRole('button', { name: new RegExp(`${lang}$`) }).click();
        await page.setViewportSize({ width: 360, height: 800 });
        await expect.poll(() => bar(page).locator('button').last().innerText()).toBe(share);
        const boxes = await bar(page)
          .locator('button')
          .evaluateAll((buttons) =>
            buttons.map((button) => button.getBoundingClientRect().toJSON() as DOMRect),
          );
        expect(boxes).toHaveLength(4);
        for (const box of boxes) {
          expect(box.left).toBeGreaterThanOrEqual(0);
          expect(box.right).toBeLessThanOrEqual(360);
          // One 16 px line with 12 px padding above and below; a second line would add 16 px.
          expect(box.height).toBeLessThan(48);
        }
      }

      await page.setViewportSize({ width: 768, height: 800 });
      expect(await bar(page).isVisible()).toBe(false);
    } finally {
      await page.context().close();
    }
  });

  it('on a phone the bar alone picks the photo, starts the job and never covers the page', async () => {
    const page = await openStudio(390, 700);
    try {
      expect(await page.getByRole('button', { name: 'GENERATE VIDEO' }).count()).toBe(1);
      const generate = bar(page).getByRole('button', { name: 'GENERATE VIDEO' });
      expect(await generate.isDisabled()).toBe(true);

      const chooser = page.waitForEvent('filechooser');
      await bar(page).getByRole('button', { name: 'Camera' }).click();
      await (await chooser).setFiles({ name: 'me.png', mimeType: 'image/png', buffer: photo });
      await expect.poll(() => bar(page).getByRole('button', { name: 'Camera' }).count()).toBe(0);
      expect(await generate.isEnabled()).toBe(true);

      // Scrolled to the end, the page's last content still ends above the bar.
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const barTop = (await bar(page).boundingBox())?.y ?? 0;
      const contentBottom = await page
        .locator('main')
        .evaluate((main) => main.getBoundingClientRect().bottom);
      expect(contentBottom).toBeLessThanOrEqual(barTop);

      server.setScript({});
      const posted = page.waitForResponse(
        (r) => r.url().endsWith('/api/jobs') && r.request().method() === 'POST',
      );
      await generate.click();
      await posted;
      const fields = server.lastUpload() as UploadedField[];
      expect(fields.find((field) => field.name === 'file')?.file?.name).toBe('me.png');
      const running = bar(page).getByRole('button', { name: 'GENERATING...' });
      await expect.poll(() => running.isVisible()).toBe(true);
      expect(await running.isDisabled()).toBe(true);
    } finally {
      await page.context().close();
    }
  });

  it('on a 360 px phone shows each result action once with its whole label, and the video screen-wide', async () => {
    const page = await openStudio(360, 780);
    try {
      await page
        .locator('input[type=file]')
        .setInputFiles({ name: 'me.png', mimeType: 'image/png', buffer: photo });
      server.setScript({ statuses: [{ status: 200, body: { status: 'COMPLETED', progress: 100 } }] });
      await bar(page).getByRole('button', { name: 'GENERATE VIDEO' }).click();
      await page.waitForSelector('[data-testid=result-panel] video');
      for (const lang of ['FR', 'TR', 'EN']) {
        await page.getByRole('button', { name: new RegExp(`${lang}$`) }).click();
        const texts = { FR: translations.fr, TR: translations.tr, EN: translations.en }[lang]!;
        for (const label of [texts.newVideoBtn, texts.downloadBtn, texts.shareBtn]) {
          const shown = page.getByRole('button', { name: label, exact: true });
          const visible = await shown.evaluateAll((buttons) =>
            buttons.filter((button) => (button as HTMLElement).offsetParent !== null),
          );
          expect(visible, `${lang} ${label}`).toHaveLength(1);
          // Whole: no clipped text, and nothing past the screen's edges.
          const fit = await bar(page)
            .getByRole('button', { name: label, exact: true })
            .evaluate((button) => {
              const text = button.querySelector('span') as HTMLElement;
              const box = button.getBoundingClientRect();
              return {
                clipped: text.scrollWidth > text.clientWidth,
                left: box.left,
                right: box.right,
                ellipsis: getComputedStyle(text).textOverflow,
              };
            });
          expect(fit.clipped, `${lang} ${label}`).toBe(false);
          expect(fit.ellipsis).not.toBe('ellipsis');
          expect(fit.left).toBeGreaterThanOrEqual(0);
          expect(fit.right).toBeLessThanOrEqual(360);
        }
      }
      const video = await page.locator('[data-testid=result-panel] video').boundingBox();
      expect(video?.x).toBe(0);
      expect(video?.width).toBe(360);
      // The page's last content still ends above the taller bar.
      await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
      const barTop = (await bar(page).boundingBox())?.y ?? 0;
      const contentBottom = await page
        .locator('main')
        .evaluate((main) => main.getBoundingClientRect().bottom);
      expect(contentBottom).toBeLessThanOrEqual(barTop);
    } finally {
      await page.context().close();
    }
  });
});
