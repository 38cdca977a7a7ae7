// The live reveal stage in the full studio: lettering faces, fallback letters, outlines per breakpoint,
// and a screenshot grid of every theme and lettering style for a person to look at.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { THEME_LOOKS } from '../../src/themeLooks';
import { launchChromium } from '../support/chromium';
import { startStudioTestServer, type StudioTestServer } from '../support/studioTestServer';

const THEMES = [
  { id: 'classic', card: 'Kanto Classic', background: 'rgb(14, 32, 66)' },
  { id: 'gold', card: 'Johto Gold', background: 'rgb(42, 24, 5)' },
  { id: 'neon', card: 'Cyber Neon', background: 'rgb(24, 10, 38)' },
] as const;
const LETTERINGS = [
  { id: 'solid', button: 'Pokémon Solid', family: 'Pokemon Solid' },
  { id: 'hollow', button: 'Pokémon Hollow', family: 'Pokemon Hollow' },
  { id: 'arcade', button: '8-Bit Arcade', family: null },
  { id: 'sans', button: 'Modern Pro', family: null },
] as const;

const GRID_FILE = resolve(dirname(fileURLToPath(import.meta.url)), '../../test-results/themes-grid.png');

interface PlatformFont {
  familyName: string;
  glyphCount: number;
}

describe('reveal stage', () => {
  let server: StudioTestServer;
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;

  beforeAll(async () => {
    server = await startStudioTestServer();
    browser = await launchChromium();
    context = await browser.newContext({ locale: 'en-US', viewport: { width: 1080, height: 900 } });
    await context.route(
      (url) => !url.href.startsWith(server.url),
      (route) => route.abort(),
    );
    page = await context.newPage();
    await page.goto(server.url);
    await page.getByTestId('reveal-line').waitFor();
  });

  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  const line = () => page.getByTestId('reveal-line');
  const stage = () => page.getByTestId('reveal-stage');
  const choose = async (theme: (typeof THEMES)[number], lettering: (typeof LETTERINGS)[number]) => {
    await page.getByRole('button', { name: theme.card }).click();
    await page.getByRole('button', { name: lettering.button, exact: true }).click();
    await settle();
  };
  /** Waits for the line's 150 ms transitions, so computed values and pictures show the end state. */
  const settle = () =>
    page.evaluate(() =>
      Promise.all(
        document
          .getAnimations()
          .filter((animation) => animation instanceof CSSTransition)
          .map((animation) => animation.finished),
      ),
    );
  const setName = async (name: string) => {
    await page.locator('#name').fill(name);
    await settle();
  };

  /** The faces Chromium actually used for the line's text, with how many glyphs each drew. */
  async function fontsOfLine(): Promise<PlatformFont[]> {
    const cdp = await context.newCDPSession(page);
    try {
      await cdp.send('DOM.enable');
      await cdp.send('CSS.enable');
      const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
      const { nodeId } = await cdp.send('DOM.querySelector', {
        nodeId: root.nodeId,
        selector: '[data-testid=reveal-line]',
      });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      return fonts.map(({ familyName, glyphCount }) => ({ familyName, glyphCount }));
    } finally {
      await cdp.detach();
    }
  }

  it('loads both lettering faces from the studio', async () => {
    const status = await page.evaluate(async () => {
      await Promise.all([
        document.fonts.load('20px PokemonSolid', 'A'),
        document.fonts.load('20px PokemonHollow', 'A'),
      ]);
      return [...document.fonts]
        .filter(
          (face) =>
            face.family.replace(/"/g, '') === 'PokemonSolid' ||
            face.family.replace(/"/g, '') === 'PokemonHollow',
        )
        .map((face) => `${face.family.replace(/"/g, '')}:${face.status}`)
        .sort();
    });
    expect(status).toEqual(['PokemonHollow:loaded', 'PokemonSolid:loaded']);
  });

  it.each(LETTERINGS.filter((lettering) => lettering.family !== null))(
    'draws Turkish letters from the lettering face itself within one $id line',
    async (lettering) => {
      await choose(THEMES[0], lettering);
      await setName('ŞİMŞEK');
      await expect.poll(() => line().textContent()).toBe("IT'S ŞİMŞEK!");
      await page.evaluate(() => document.fonts.ready);
      const fonts = await fontsOfLine();
      const own = fonts.find((font) => font.familyName === lettering.family);
      const others = fonts.filter((font) => font.familyName !== lettering.family);
      // Every letter, Ş and İ included, comes from the lettering face: none from a fallback.
      expect(own?.glyphCount).toBe(12);
      expect(others.reduce((sum, font) => sum + font.glyphCount, 0)).toBe(0);

      const lines = await line().evaluate((element) => {
        const range = document.createRange();
        range.selectNodeContents(element);
        const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
        return tops.size;
      });
      expect(lines).toBe(1);
    },
  );

  it.each([
    { width: 390, theme: 'classic', stroke: '1.5px', arcadeSize: '12px', solidSize: '20px' },
    { width: 639, theme: 'classic', stroke: '1.5px', arcadeSize: '12px', solidSize: '20px' },
    { width: 640, theme: 'classic', stroke: '3px', arcadeSize: '14px', solidSize: '20px' },
    { width: 390, theme: 'gold', stroke: '2px', arcadeSize: '12px', solidSize: '20px' },
    { width: 1080, theme: 'neon', stroke: '2px', arcadeSize: '14px', solidSize: '20px' },
  ] as const)(
    'at $width px the $theme outline is $stroke, arcade $arcadeSize, solid $solidSize',
    async ({ width, theme, stroke, arcadeSize, solidSize }) => {
      const record = THEMES.find((entry) => entry.id === theme) as (typeof THEMES)[number];
      await page.setViewportSize({ width, height: 900 });
      try {
        await choose(record, LETTERINGS[2]);
        const arcade = await line().evaluate((element) => {
          const style = getComputedStyle(element);
          return { stroke: style.webkitTextStrokeWidth, size: style.fontSize, order: style.paintOrder };
        });
        // The outline goes under the letters so that it never covers their fill ("stroke" is the
        // computed form of "stroke fill").
        expect(arcade).toEqual({ stroke, size: arcadeSize, order: 'stroke' });
        await choose(record, LETTERINGS[0]);
        expect(await line().evaluate((element) => getComputedStyle(element).fontSize)).toBe(solidSize);
        expect(await stage().evaluate((element) => getComputedStyle(element).backgroundColor)).toBe(
          record.background,
        );
      } finally {
        await page.setViewportSize({ width: 1080, height: 900 });
      }
    },
  );

  it('gives every theme its own stage and its own fill and outline for the line, and every lettering its own face', async () => {
    await setName('ALEX');
    const looks: string[] = [];
    for (const theme of THEMES) {
      await choose(theme, LETTERINGS[0]);
      looks.push(
        await line().evaluate((element) => {
          const style = getComputedStyle(element);
          const stage = getComputedStyle(element.closest('[data-testid=reveal-stage]') as HTMLElement);
          return [stage.backgroundColor, style.color, style.webkitTextStrokeColor].join(' / ');
        }),
      );
    }
    // Three themes, three different looks, none sharing a colour role with another.
    expect(new Set(looks).size).toBe(3);
    for (const role of [0, 1, 2]) expect(new Set(looks.map((look) => look.split(' / ')[role])).size).toBe(3);

    const faces: Record<string, string> = {};
    const sizes: Record<string, number> = {};
    for (const lettering of LETTERINGS) {
      await choose(THEMES[0], lettering);
      const style = await line().evaluate((element) => {
        const computed = getComputedStyle(element);
        return { family: computed.fontFamily, size: parseFloat(computed.fontSize) };
      });
      faces[lettering.id] = style.family.split(',')[0].replace(/"/g, '').trim();
      sizes[lettering.id] = style.size;
    }
    expect(faces).toEqual({
      solid: 'PokemonSolid',
      hollow: 'PokemonHollow',
      arcade: 'MorlixArcade',
      sans: 'Outfit',
    });
    // The blocky arcade face is drawn smaller so the same names fit.
    expect(sizes.arcade).toBeLessThan(sizes.solid);
    expect(sizes.solid).toBe(sizes.hollow);
  });

  it('paints every theme with the colours the video draws from the same data', async () => {
    const rgb = (hex: string, alpha = 1) => {
      const [r, g, b] = [1, 3, 5].map((at) => Number.parseInt(hex.slice(at, at + 2), 16));
      return alpha === 1 ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${alpha})`;
    };
    for (const theme of THEMES) {
      await choose(theme, LETTERINGS[0]);
      const look = THEME_LOOKS[theme.id];
      const painted = await line().evaluate((element) => {
        const style = getComputedStyle(element);
        const stage = getComputedStyle(element.closest('[data-testid=reveal-stage]') as HTMLElement);
        return {
          fill: style.color,
          outline: style.webkitTextStrokeColor,
          stage: stage.backgroundColor,
          border: stage.borderTopColor,
        };
      });
      expect(painted, theme.id).toEqual({
        fill: rgb(look.fill),
        outline: rgb(look.outline.colour),
        stage: rgb(look.stage.colour),
        border: rgb(look.stage.border, look.stage.borderAlpha),
      });
    }
  });

  it('keeps the stage dark in the light scheme', async () => {
    await choose(THEMES[1], LETTERINGS[0]);
    await page.getByRole('button', { name: 'Switch to Light Mode' }).click();
    try {
      expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(false);
      expect(await stage().evaluate((element) => getComputedStyle(element).backgroundColor)).toBe(
        THEMES[1].background,
      );
    } finally {
      await page.getByRole('button', { name: 'Switch to Dark Mode' }).click();
    }
  });

  it('breaks a 30-letter name inside the stage on a phone', async () => {
    await page.setViewportSize({ width: 390, height: 900 });
    try {
      await choose(THEMES[0], LETTERINGS[0]);
      await setName('ABCDEFGHIJKLMNOPQRSTUVWXYZABCD');
      const fit = await stage().evaluate((element) => {
        const text = element.querySelector('[data-testid=reveal-line]') as HTMLElement;
        return {
          stage: element.getBoundingClientRect(),
          text: text.getBoundingClientRect(),
          lineHeight: getComputedStyle(text).lineHeight,
        };
      });
      expect(fit.text.left).toBeGreaterThanOrEqual(fit.stage.left);
      expect(fit.text.right).toBeLessThanOrEqual(fit.stage.right);
      expect(fit.text.height).toBeGreaterThan(1.5 * Number.parseFloat(fit.lineHeight));
    } finally {
      await page.setViewportSize({ width: 1080, height: 900 });
    }
  });

  it('renders every theme and lettering for a look', async () => {
    const shots: { label: string; png: string }[] = [];
    // Overlapping capitals next to letters only the fallback face has.
    await setName('ALEX ŞİMŞEK');
    for (const theme of THEMES) {
      for (const lettering of LETTERINGS) {
        await choose(theme, lettering);
        await page.evaluate(() => document.fonts.ready);
        const png = await stage().screenshot();
        shots.push({ label: `${theme.id} · ${lettering.id}`, png: png.toString('base64') });
      }
    }
    expect(shots).toHaveLength(THEMES.length * LETTERINGS.length);

    const grid = await browser.newPage({ viewport: { width: 4 * 400 + 50, height: 100 } });
    try {
      await grid.setContent(
        `<body style="margin:0;background:#222;font:12px monospace;color:#ddd">
           <div style="display:grid;grid-template-columns:repeat(4,400px);gap:10px;padding:10px">
             ${shots
               .map(
                 (shot) =>
                   `<figure style="margin:0"><img style="width:400px" src="data:image/png;base64,${shot.png}">` +
                   `<figcaption>${shot.label}</figcaption></figure>`,
               )
               .join('')}
           </div></body>`,
      );
      await grid.evaluate(() => Promise.all([...document.images].map((image) => image.decode())));
      mkdirSync(dirname(GRID_FILE), { recursive: true });
      writeFileSync(GRID_FILE, await grid.screenshot({ fullPage: true }));
    } finally {
      await grid.close();
    }
  });
});
