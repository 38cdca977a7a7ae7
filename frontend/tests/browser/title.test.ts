// The studio's title keeps its colours: the blue outline frames the yellow and white letters from
// beneath instead of being painted over them.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { decodePng } from '../support/pagePixels';
import { useScriptedStudio } from '../support/scriptedStudio';

const studio = useScriptedStudio();

const YELLOW = [0xff, 0xcb, 0x05];
const BLUE = [0x2a, 0x75, 0xbb];

/** How many pixels of the title's picture lie close to each colour. */
async function colourCounts(page: Page, colours: number[][]): Promise<number[]> {
  const { rgba } = await decodePng(page, await page.locator('h1').screenshot({ animations: 'disabled' }));
  return colours.map(([r, g, b]) => {
    let count = 0;
    for (let i = 0; i < rgba.length; i += 4) {
      if (Math.abs(rgba[i] - r) + Math.abs(rgba[i + 1] - g) + Math.abs(rgba[i + 2] - b) < 60) count++;
    }
    return count;
  });
}

describe('the title', () => {
  it.each([
    { scheme: 'dark', width: 1440 },
    { scheme: 'light', width: 1440 },
    { scheme: 'dark', width: 390 },
  ] as const)('$scheme at $width px: the outline covers none of the fill', async ({ scheme, width }) => {
    const { context, page } = await studio.open({
      width,
      storage: { morlix_lang: 'en', morlix_color_theme: scheme },
    });
    try {
      await page.evaluate(() => document.fonts.ready);
      const [yellow, blue] = await colourCounts(page, [YELLOW, BLUE]);
      // The same letters with no outline at all show how much fill there is to see.
      await page.addStyleTag({ content: 'h1 { -webkit-text-stroke-width: 0 !important; }' });
      const [bareYellow] = await colourCounts(page, [YELLOW]);
      expect(blue).toBeGreaterThan(0.1 * bareYellow);
      // Only the edge pixels blend with the outline; an outline painted over the letters leaves
      // almost no yellow at all.
      expect(yellow).toBeGreaterThanOrEqual(0.9 * bareYellow);
    } finally {
      await context.close();
    }
  });
});
