// axe-core over every screen state of the studio (open, photo chosen, crop, progress, result, error) in
// both colour schemes, on a desktop and on a phone, against the scripted render service.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { axeViolations, type AxeFinding } from '../support/axe';
import { contrastInPage } from '../support/contrast';
import { dropFile } from '../support/studioPage';
import { useScriptedStudio } from '../support/scriptedStudio';
import { statusAnswer } from '../support/studioTestServer';

const studio = useScriptedStudio();

/** Lets transitions and the first frame of every animation settle, so colours are read at rest. */
async function settle(page: Page): Promise<void> {
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation instanceof CSSTransition)
        .map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
}

const VIEWS = [
  { device: 'desktop', width: 1440, height: 900 },
  { device: 'phone', width: 390, height: 844 },
] as const;
const CASES = VIEWS.flatMap((view) => (['dark', 'light'] as const).map((scheme) => ({ ...view, scheme })));

describe('no axe violation in any screen state', () => {
  it.each(CASES)('$device, $scheme scheme', async ({ width, height, scheme }) => {
    studio.server.setScript({
      statuses: [statusAnswer('RENDERING_VIDEO', 40)],
      photos: { statuses: [{ status: 200, body: { status: 'READY', verdict: 'small_subject' } }] },
    });
    const { context, page } = await studio.open({
      width,
      height,
      storage: { morlix_lang: 'en', morlix_color_theme: scheme },
    });
    const found: Record<string, AxeFinding[]> = {};
    const audit = async (state: string) => {
      await settle(page);
      found[state] = await axeViolations(page);
    };
    try {
      await audit('open');

      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.waitForSelector('img[alt="Subject Preview"]');
      // The silhouette and its advice are part of the editor from here on.
      await page.waitForSelector('[data-testid=cutout-silhouette]');
      await page.waitForSelector('[data-testid=cutout-advice]');
      await audit('photo chosen');

      await page.getByRole('button', { name: 'Crop / Center' }).click();
      await page.waitForSelector('dialog[open]');
      await audit('crop');
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog', { state: 'detached' });

      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-status=RENDERING_VIDEO]');
      await audit('progress');

      studio.server.pushStatus(statusAnswer('COMPLETED', 100));
      await page.waitForSelector('[data-testid=result-panel] video');
      await audit('result');

      studio.server.setScript({ submit: { status: 503, body: { detail: 'The render queue is full.' } } });
      await page.getByRole('button', { name: 'New Video' }).first().click();
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      // The photo is taken once its first bytes are read; a shortcut before that has nothing to send.
      await page.waitForSelector('img[alt="Subject Preview"]');
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[role=alert]');
      await audit('error');
    } finally {
      await context.close();
    }
    expect(found).toEqual({
      open: [],
      'photo chosen': [],
      crop: [],
      progress: [],
      result: [],
      error: [],
    });
  });
});

describe('the announced line on the reveal stage', () => {
  // axe judges an outlined line by its outline alone and only sees the default theme; the letters' own
  // fill against the stage is checked here for every theme, with the outline painted beneath it.
  it.each([
    { card: 'Kanto Classic', width: 390 },
    { card: 'Johto Gold', width: 390 },
    { card: 'Cyber Neon', width: 1440 },
  ])(
    '$card at $width px: letters at least 4.5:1 against the stage, outline beneath',
    async ({ card, width }) => {
      const { context, page } = await studio.open({ width, height: 900 });
      try {
        await page.getByRole('button', { name: card }).click();
        await settle(page);
        const look = await page.getByTestId('reveal-line').evaluate((line) => {
          const stage = line.closest('[data-testid=reveal-stage]') as HTMLElement;
          const style = getComputedStyle(line);
          return {
            fill: style.color,
            stage: getComputedStyle(stage).backgroundColor,
            paintOrder: style.paintOrder,
            stroke: style.webkitTextStrokeWidth,
          };
        });
        expect(look.stroke).not.toBe('0px');
        expect(look.paintOrder).toBe('stroke');
        expect(await contrastInPage(page, look.fill, look.stage)).toBeGreaterThanOrEqual(4.5);
      } finally {
        await context.close();
      }
    },
  );
});
