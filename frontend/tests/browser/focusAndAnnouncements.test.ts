// What keyboard and screen-reader users get while a job runs, and the focus ring on selected buttons.
import { describe, expect, it } from 'vitest';
import { translations } from '../../src/i18n/translations';
import { contrastInPage } from '../support/contrast';
import { decodePng, pixelAt } from '../support/pagePixels';
import { dropFile } from '../support/studioPage';
import { useScriptedStudio } from '../support/scriptedStudio';
import { statusAnswer } from '../support/studioTestServer';

const studio = useScriptedStudio();

describe('a running job', () => {
  it.each([
    {
      lang: 'en',
      stages: ['Removing background with AI model...', 'Rendering reveal video & mixing audio...'],
    },
    {
      lang: 'fr',
      stages: ["Suppression de l'arrière-plan par IA...", 'Rendu de la vidéo et mixage audio...'],
    },
  ] as const)(
    '$lang: focus follows the job, the bar is named and each stage is announced politely',
    async ({ lang, stages }) => {
      studio.server.setScript({ statuses: [statusAnswer('REMOVING_BACKGROUND', 7)] });
      const { context, page } = await studio.open({ storage: { morlix_lang: lang } });
      try {
        // Every text the polite region takes on, in order.
        await page.evaluate(() => {
          const region = document.querySelector('[role=status][aria-live=polite]') as HTMLElement;
          const heard: string[] = [];
          (window as unknown as { heard: string[] }).heard = heard;
          new MutationObserver(() => {
            const text = region.textContent ?? '';
            if (text !== '' && heard.at(-1) !== text) heard.push(text);
          }).observe(region, { childList: true, characterData: true, subtree: true });
        });
        await dropFile(page, studio.photo, 'portrait.png', 'image/png');
        await page.waitForSelector(`img[alt="${translations[lang].photoPreviewAlt}"]`);
        await page.keyboard.press('Control+Enter');
        await page.waitForSelector('[data-status=REMOVING_BACKGROUND]');
        const focused = () =>
          page.evaluate(() => {
            const active = document.activeElement as HTMLElement | null;
            return active?.matches('[data-status]')
              ? 'progress panel'
              : (active?.tagName.toLowerCase() ?? null);
          });
        expect(await focused()).toBe('progress panel');

        const label = (await page.locator('#progress-label').textContent()) ?? '';
        expect(label).not.toBe('');
        expect(await page.getByRole('progressbar', { name: label }).getAttribute('aria-valuenow')).toBe('7');

        studio.server.pushStatus(statusAnswer('RENDERING_VIDEO', 50), statusAnswer('COMPLETED', 100));
        await page.waitForSelector('[data-testid=result-panel] video');
        await expect.poll(focused).toBe('video');
        await page.waitForSelector('[data-testid=result-panel][data-playback=playing]');
        const ready = translations[lang].videoCompleted;
        await expect
          .poll(() => page.evaluate(() => (window as unknown as { heard: string[] }).heard.at(-1)))
          .toBe(ready);
        const heard = await page.evaluate(() => (window as unknown as { heard: string[] }).heard);
        // A poll may skip a stage; each stage shown was announced once, in order, then the finished job
        // and, once the player has it, the ready video.
        const t = translations[lang];
        expect(heard[0]).toBe(stages[0]);
        const known = [...stages, t.progressCompleted, ready] as string[];
        expect(heard.every((text) => known.includes(text))).toBe(true);
        expect(heard).toContain(stages[1]);
        expect(heard.at(-1)).toBe(ready);
      } finally {
        await context.close();
      }
    },
  );
});

describe('keyboard focus on a selected button', () => {
  it.each(['dark', 'light'] as const)(
    '%s scheme: the ring around the selected lettering stands off it and shows against the bar',
    async (scheme) => {
      const { context, page } = await studio.open({
        storage: { morlix_lang: 'en', morlix_color_theme: scheme },
      });
      try {
        const selected = page.locator('[data-font-style][aria-pressed=true]');
        await page.locator('[data-font-style]').nth(1).focus();
        await page.keyboard.press('Shift+Tab');
        expect(await selected.evaluate((button) => button === document.activeElement)).toBe(true);
        const ring = await selected.evaluate((button) => {
          const style = getComputedStyle(button);
          return {
            style: style.outlineStyle,
            width: parseFloat(style.outlineWidth),
            offset: parseFloat(style.outlineOffset),
          };
        });
        expect(ring.style).toBe('solid');
        expect(ring.width).toBeGreaterThanOrEqual(2);
        // A gap of the bar's own colour between the button and its ring, so a ring in the button's own
        // colour still shows.
        expect(ring.offset).toBeGreaterThanOrEqual(1);
        // What is painted left of the button at mid-height: the gap right next to it, the ring beyond.
        const box = (await selected.boundingBox())!;
        const x = Math.round(box.x);
        const y = Math.round(box.y + box.height / 2);
        const png = await page.screenshot({ clip: { x: x - 8, y, width: 8, height: 1 } });
        const image = await decodePng(page, png);
        const row = Array.from({ length: image.width }, (_, i) => {
          const [r, g, b] = pixelAt(image, i, 0);
          return `rgb(${r}, ${g}, ${b})`;
        });
        const scale = row.length / 8;
        const at = (pxLeft: number) => row[Math.floor((8 - pxLeft) * scale)];
        const gap = at(1);
        const ringPixel = at(ring.offset + ring.width / 2 + 0.5);
        expect(await contrastInPage(page, ringPixel, gap)).toBeGreaterThanOrEqual(3);
      } finally {
        await context.close();
      }
    },
  );
});
