// The arcade lettering in the live preview is drawn with the face the video letters with, so the
// name looks before generating as it will in the video: every French and Turkish capital has a glyph
// of its own in the face, and accented capitals keep their full height with the mark outside.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../support/chromium';
import { openStudio } from '../support/studioPage';
import { startStudioTestServer, type StudioTestServer } from '../support/studioTestServer';

let server: StudioTestServer;
let browser: Browser;

beforeAll(async () => {
  server = await startStudioTestServer();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const CAPITALS = 'ÉÏŒŞĞİ';

interface Ink {
  char: string;
  width: number;
  fallbackWidth: number;
  ascent: number;
  descent: number;
}

/** Measures each character in the preview line's own font, and in the line's fallback alone. */
function measureInLine(page: Page, chars: string[]): Promise<Ink[]> {
  return page.getByTestId('reveal-line').evaluate(async (line, chars) => {
    const style = getComputedStyle(line);
    const font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    await document.fonts.load(font, chars.join(''));
    const ctx = document.createElement('canvas').getContext('2d') as CanvasRenderingContext2D;
    return chars.map((char) => {
      ctx.font = `${style.fontSize} monospace`;
      const fallbackWidth = ctx.measureText(char).width;
      ctx.font = font;
      const m = ctx.measureText(char);
      return {
        char,
        width: m.width,
        fallbackWidth,
        ascent: m.actualBoundingBoxAscent,
        descent: m.actualBoundingBoxDescent,
      };
    });
  }, chars);
}

describe('the arcade preview', () => {
  it.each(['tr', 'fr'])('in %s, letters the name with the video face', async (lang) => {
    const { context, page } = await openStudio(browser, server.url, { storage: { morlix_lang: lang } });
    const fetched: string[] = [];
    page.on('request', (request) => fetched.push(new URL(request.url()).pathname));
    try {
      await page.click('[data-font-style=arcade]');
      await page.locator('#name').pressSequentially(CAPITALS);
      await page.evaluate(() => document.fonts.ready);

      // The line's first family is the face the page loaded from the video's font file.
      const face = await page.getByTestId('reveal-line').evaluate((line) => {
        const first = getComputedStyle(line).fontFamily.split(',')[0].replace(/"/g, '').trim();
        const loaded = [...document.fonts].filter((f) => f.family === first && f.status === 'loaded');
        return { first, loaded: loaded.length, synthesis: getComputedStyle(line).fontSynthesisWeight };
      });
      expect(face).toEqual({ first: 'MorlixArcade', loaded: 1, synthesis: 'none' });
      expect(fetched.filter((path) => /^\/assets\/arcade-[\w-]+\.woff2$/.test(path))).toHaveLength(1);

      const [plain, ...capitals] = await measureInLine(page, ['A', ...CAPITALS]);
      for (const ink of capitals) {
        // A glyph of the face's own: the face's single advance, not the fallback's.
        expect(ink.width, ink.char).toBe(plain.width);
        expect(ink.width, ink.char).not.toBe(ink.fallbackWidth);
      }
      // Accented capitals are as tall as the plain ones, with the mark above or below them.
      const bases = await measureInLine(page, ['E', 'I', 'S', 'G', 'I']);
      capitals
        .filter((ink) => ink.char !== 'Œ')
        .forEach((ink, i) => {
          const base = bases[i];
          expect(ink.ascent > base.ascent || ink.descent > 0, `${ink.char} keeps its full height`).toBe(true);
          expect(ink.ascent, ink.char).toBeGreaterThanOrEqual(base.ascent);
          expect(ink.descent, ink.char).toBeGreaterThanOrEqual(base.descent);
        });
    } finally {
      await context.close();
    }
  });
});
