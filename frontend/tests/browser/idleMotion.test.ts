// Looping animations stop while nobody can see them, and for people who ask for less motion.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { useScriptedStudio } from '../support/scriptedStudio';

const studio = useScriptedStudio();

/** Play states of the page's looping animations (the editor's "LIVE STAGE" light among them). */
function loopingStates(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    document
      .getAnimations()
      .filter((animation) => animation.effect?.getComputedTiming().iterations === Infinity)
      .map((animation) => animation.playState),
  );
}

describe('looping animations on the editor', () => {
  it('run while the window has the focus, pause when it loses it or is hidden, run again on return', async () => {
    const { context, page } = await studio.open();
    try {
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      const running = await loopingStates(page);
      expect(running.length).toBeGreaterThan(0);
      expect(new Set(running)).toEqual(new Set(['running']));

      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      expect(new Set(await loopingStates(page))).toEqual(new Set(['paused']));
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      expect(new Set(await loopingStates(page))).toEqual(new Set(['running']));

      // Hidden as a minimised window or a background tab is.
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      expect(new Set(await loopingStates(page))).toEqual(new Set(['paused']));
      await page.evaluate(() => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
        document.dispatchEvent(new Event('visibilitychange'));
      });
      expect(new Set(await loopingStates(page))).toEqual(new Set(['running']));
    } finally {
      await context.close();
    }
  });

  it('never start for someone who prefers reduced motion', async () => {
    const { context, page } = await studio.open();
    try {
      await page.emulateMedia({ reducedMotion: 'reduce' });
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      expect(await loopingStates(page)).toEqual([]);
      await page.emulateMedia({ reducedMotion: 'no-preference' });
      expect((await loopingStates(page)).length).toBeGreaterThan(0);
    } finally {
      await context.close();
    }
  });
});
