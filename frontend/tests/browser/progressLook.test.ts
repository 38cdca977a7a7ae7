// A running job as Chromium draws it: the ball rocks and the bar runs from red while the video is
// made, and both settle once it is done (a still ball, a green bar); on a phone the action bar's icon
// turns while generating, and the bar keeps its buttons clear of the home indicator.
import { describe, expect, it } from 'vitest';
import type { Locator, Page } from 'playwright-core';
import { decodePng, pixelAt } from '../support/pagePixels';
import { useScriptedStudio } from '../support/scriptedStudio';
import { dropFile } from '../support/studioPage';
import { statusAnswer } from '../support/studioTestServer';

const studio = useScriptedStudio();

/** How many CSS animations run on the element, or also inside it (transitions do not count). */
const animations = (locator: Locator, subtree = true) =>
  locator.evaluate(
    (element, subtree) =>
      element.getAnimations({ subtree }).filter((animation) => animation instanceof CSSAnimation).length,
    subtree,
  );

/** The colour of the progress bar's fill near its left end, as painted. */
async function barStart(page: Page): Promise<{ r: number; g: number; b: number }> {
  const fill = page.getByTestId('progress-fill');
  const image = await decodePng(page, await fill.screenshot({ animations: 'disabled' }));
  const [r, g, b] = pixelAt(image, Math.min(4, image.width - 1), Math.floor(image.height / 2));
  return { r, g, b };
}

/** Drops the photo and starts a job whose download waits until the returned function is called. */
async function startHeldJob(page: Page): Promise<() => void> {
  let release = () => {};
  const released = new Promise<void>((resolve) => (release = resolve));
  await page.route('**/api/jobs/*/download', async (route) => {
    await released;
    await route.continue();
  });
  await dropFile(page, studio.photo, 'portrait.png', 'image/png');
  await page.waitForSelector('img[alt="Subject Preview"]');
  await page.keyboard.press('Control+Enter');
  return release;
}

describe('the progress panel', () => {
  it('rocks its ball and runs the bar from red while the video is made; still and green once done', async () => {
    studio.server.setScript({ statuses: [statusAnswer('RENDERING_VIDEO', 40)] });
    await studio.withPage({ storage: { morlix_lang: 'en' } }, async (page) => {
      const release = await startHeldJob(page);
      await page.waitForSelector('[data-status=RENDERING_VIDEO]');
      const ball = page.getByTestId('progress-ball');
      expect(await animations(ball, false)).toBe(1);
      const running = await barStart(page);
      expect(running.r - running.g, JSON.stringify(running)).toBeGreaterThan(100);

      studio.server.pushStatus(statusAnswer('COMPLETED', 100));
      await page.waitForSelector('[data-status=COMPLETED]');
      expect(await page.locator('#progress-title').textContent()).toBe('MORLIX CAUGHT!');
      expect(await animations(ball, false)).toBe(0);
      const done = await barStart(page);
      expect(done.g - done.r, JSON.stringify(done)).toBeGreaterThan(100);

      release();
      await page.waitForSelector('[data-testid=result-panel] video');
    });
  });
});

describe('the phone action bar', () => {
  const bar = (page: Page) => page.getByTestId('mobile-action-bar');

  it('turns its icon while generating and stops once the video is there', async () => {
    studio.server.setScript({ statuses: [statusAnswer('RENDERING_VIDEO', 40)] });
    await studio.withPage({ width: 390, height: 844, hasTouch: true }, async (page) => {
      expect(await animations(bar(page))).toBe(0);
      const release = await startHeldJob(page);
      const generating = bar(page).getByRole('button', { name: 'GENERATING...' });
      await generating.waitFor();
      expect(await generating.isDisabled()).toBe(true);
      expect(await animations(generating)).toBe(1);

      studio.server.pushStatus(statusAnswer('COMPLETED', 100));
      release();
      await bar(page).getByRole('button', { name: 'New Video' }).waitFor();
      expect(await animations(bar(page))).toBe(0);
    });
  });

  it.each([
    { inset: 0, clearance: 12 },
    { inset: 34, clearance: 46 },
  ])(
    'keeps its buttons $clearance px above the bottom with a $inset px home indicator',
    async ({ inset, clearance }) => {
      await studio.withPage({ width: 390, height: 844, hasTouch: true }, async (page) => {
        const cdp = await page.context().newCDPSession(page);
        // Newer than playwright-core's protocol list: what a phone with a home indicator reports.
        await (cdp.send as (method: string, params: object) => Promise<unknown>)(
          'Emulation.setSafeAreaInsetsOverride',
          { insets: { bottom: inset } },
        );
        const button = bar(page).getByRole('button').last();
        const box = await button.boundingBox();
        expect(box).not.toBeNull();
        expect(844 - ((box?.y ?? 0) + (box?.height ?? 0))).toBeCloseTo(clearance, 0);
        expect(await bar(page).isVisible()).toBe(true);
      });
    },
  );
});
