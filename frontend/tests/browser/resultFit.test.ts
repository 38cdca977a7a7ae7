// The finished video and its actions fit the screen together, in every format and on every screen the
// studio is used on: a desktop browser, a phone (whose actions sit in the fixed bottom bar) and the
// desktop window at its default size.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useScriptedStudio } from '../support/scriptedStudio';
import { dropFile } from '../support/studioPage';
import { statusAnswer } from '../support/studioTestServer';

const studio = useScriptedStudio();

const SCREENS = [
  { screen: 'desktop browser', width: 1440, height: 900, phone: false },
  { screen: 'phone', width: 390, height: 844, phone: true },
  { screen: 'desktop window', width: 1080, height: 800, phone: false },
] as const;
const FORMATS = [
  { format: 'landscape', ratio: '16:9', aspect: 16 / 9 },
  { format: 'portrait', ratio: '9:16', aspect: 9 / 16 },
  { format: 'square', ratio: '1:1', aspect: 1 },
] as const;
const CASES = SCREENS.flatMap((screen) => FORMATS.map((format) => ({ ...screen, ...format })));

interface Box {
  top: number;
  bottom: number;
  left: number;
  right: number;
  width: number;
  height: number;
}

async function boxes(page: Page, selector: string): Promise<Box[]> {
  return page.$$eval(selector, (elements) =>
    elements
      .filter((element) => element.checkVisibility())
      .map((element) => {
        const { top, bottom, left, right, width, height } = element.getBoundingClientRect();
        return { top, bottom, left, right, width, height };
      }),
  );
}

describe('the finished video fits the screen with its actions', () => {
  it.each(CASES)(
    '$format on the $screen at $width×$height',
    async ({ width, height, phone, ratio, aspect }) => {
      studio.server.setScript({ statuses: [statusAnswer('COMPLETED', 100)] });
      await studio.withPage(
        { width, height, hasTouch: phone, storage: { morlix_lang: 'en' } },
        async (page) => {
          await dropFile(page, studio.photo, 'portrait.png', 'image/png');
          await page.waitForSelector('img[alt="Subject Preview"]');
          await page.getByRole('button', { name: new RegExp(ratio) }).click();
          await page.getByRole('button', { name: 'GENERATE VIDEO' }).locator('visible=true').click();
          await page.waitForSelector('[data-testid=result-panel][data-playback=playing]');

          const [video] = await boxes(page, '[data-testid=result-panel] video');
          const actions = phone
            ? await boxes(page, '[data-testid=mobile-action-bar] button')
            : await boxes(page, '[data-testid=result-panel] button');
          expect(actions.length).toBe(4);
          const inView = (box: Box) =>
            box.top >= 0 && box.bottom <= height + 0.5 && box.left >= 0 && box.right <= width + 0.5;
          expect(inView(video), JSON.stringify(video)).toBe(true);
          for (const action of actions) expect(inView(action), JSON.stringify(action)).toBe(true);
          // The player keeps its format's shape, and it is not shrunk to a stamp to make it fit.
          expect(video.width / video.height).toBeCloseTo(aspect, 1);
          expect(Math.max(video.height / height, video.width / width)).toBeGreaterThan(0.4);
          if (phone) {
            const [bar] = await boxes(page, '[data-testid=mobile-action-bar]');
            expect(video.bottom).toBeLessThanOrEqual(bar.top);
          } else {
            expect(Math.max(...actions.map((action) => action.top))).toBeGreaterThanOrEqual(video.bottom);
          }
        },
      );
    },
  );
});
