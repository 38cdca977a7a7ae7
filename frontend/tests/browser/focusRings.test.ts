// Every keyboard focus indicator can be seen: for each element the Tab key reaches, the pixels that
// change when it takes the focus change by at least 3:1 in contrast, over at least the element's
// perimeter, in both colour schemes and on every screen of the studio.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { decodePng, type DecodedImage } from '../support/pagePixels';
import { dropFile } from '../support/studioPage';
import { useScriptedStudio } from '../support/scriptedStudio';
import { statusAnswer } from '../support/studioTestServer';

const studio = useScriptedStudio();

const MARGIN = 8;

function luminance(rgba: Uint8Array, at: number): number {
  const channel = (v: number) => {
    const c = v / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(rgba[at]) + 0.7152 * channel(rgba[at + 1]) + 0.0722 * channel(rgba[at + 2]);
}

/** How many pixels differ between the two pictures by a contrast of at least 3:1. */
function pixelsChangedByThreeToOne(a: DecodedImage, b: DecodedImage): number {
  let changed = 0;
  for (let at = 0; at < a.rgba.length; at += 4) {
    const [high, low] = [luminance(a.rgba, at), luminance(b.rgba, at)].sort((x, y) => y - x);
    if ((high + 0.05) / (low + 0.05) >= 3) changed++;
  }
  return changed;
}

interface Ring {
  name: string;
  changed: number;
  perimeter: number;
}

/**
 * Tabs through the page from its start (or, in a dialog, backwards from the focused element), measuring
 * each focus ring against the same spot unfocused.
 */
async function ringsOnTab(page: Page, from: 'start' | 'here'): Promise<Ring[]> {
  const key = from === 'start' ? 'Tab' : 'Shift+Tab';
  await page.mouse.move(0, 0);
  if (from === 'start') await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const rings: Ring[] = [];
  const seen = new Set<string>();
  for (let step = 0; step < 80; step++) {
    if (step > 0 || from === 'start') await page.keyboard.press(key);
    const focused = await page.evaluate((n) => {
      const element = document.activeElement as HTMLElement | null;
      if (!element || element === document.body) return null;
      element.dataset.ringProbe ??= String(n);
      const box = element.getBoundingClientRect();
      const name = element.getAttribute('aria-label') ?? (element.textContent ?? '').trim();
      return {
        key: element.dataset.ringProbe,
        name: `${element.tagName.toLowerCase()} "${name.slice(0, 40)}"`,
        playing: element instanceof HTMLVideoElement,
        box: { x: box.x, y: box.y, width: box.width, height: box.height },
      };
    }, step);
    // A playing video changes its own pixels, so what it shows cannot be compared; Tab walks through
    // its own controls before it leaves it.
    if (focused?.playing) continue;
    if (!focused || seen.has(focused.key)) break;
    seen.add(focused.key);
    const viewport = page.viewportSize()!;
    const x = Math.max(0, Math.floor(focused.box.x - MARGIN));
    const y = Math.max(0, Math.floor(focused.box.y - MARGIN));
    const clip = {
      x,
      y,
      width: Math.min(viewport.width, Math.ceil(focused.box.x + focused.box.width + MARGIN)) - x,
      height: Math.min(viewport.height, Math.ceil(focused.box.y + focused.box.height + MARGIN)) - y,
    };
    // Past any colour transition.
    await page.waitForTimeout(250);
    const withRing = await page.screenshot({ clip });
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    await page.waitForTimeout(250);
    const without = await page.screenshot({ clip });
    // Focused again (still as by the keyboard), so the next Tab goes on from it, in a dialog too.
    await page.evaluate(
      (key) => (document.querySelector(`[data-ring-probe="${key}"]`) as HTMLElement).focus(),
      focused.key,
    );
    rings.push({
      name: focused.name,
      changed: pixelsChangedByThreeToOne(await decodePng(page, withRing), await decodePng(page, without)),
      perimeter: Math.round(2 * (focused.box.width + focused.box.height)),
    });
  }
  return rings;
}

function expectEveryRingSeen(rings: Ring[], least: number) {
  expect(rings.length).toBeGreaterThanOrEqual(least);
  const faint = rings.filter((ring) => ring.changed < ring.perimeter);
  expect(faint, JSON.stringify(faint)).toEqual([]);
}

async function openEditor(scheme: 'dark' | 'light', width = 1280, height = 900) {
  const opened = await studio.open({
    width,
    height,
    storage: { morlix_lang: 'en', morlix_color_theme: scheme },
  });
  await dropFile(opened.page, studio.photo, 'portrait.png', 'image/png');
  await opened.page.waitForSelector('img[alt="Subject Preview"]');
  return opened;
}

describe.each(['dark', 'light'] as const)('%s scheme: every focus ring shows', (scheme) => {
  it('on the editor with a photo', async () => {
    const { context, page } = await openEditor(scheme);
    try {
      expectEveryRingSeen(await ringsOnTab(page, 'start'), 15);
    } finally {
      await context.close();
    }
  });

  it('in the crop dialog, back from its Apply button', async () => {
    const { context, page } = await openEditor(scheme);
    try {
      await page.keyboard.press('Tab');
      await page.getByRole('button', { name: 'Crop / Center' }).press('Enter');
      await page.waitForSelector('dialog[open]');
      expect(await page.evaluate(() => document.activeElement?.textContent?.trim())).toBe('Apply');
      expectEveryRingSeen(await ringsOnTab(page, 'here'), 5);
    } finally {
      await context.close();
    }
  });

  it.each([
    { screen: 'the result', width: 1280, height: 900 },
    { screen: 'the result on a phone', width: 390, height: 844 },
  ])('on $screen', async ({ width, height }) => {
    studio.server.setScript({ statuses: [statusAnswer('COMPLETED', 100)] });
    const { context, page } = await openEditor(scheme, width, height);
    try {
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-testid=result-panel][data-playback=playing]');
      expectEveryRingSeen(await ringsOnTab(page, 'start'), 3);
    } finally {
      await context.close();
    }
  });
});
