// Walks the three modes across languages, schemes and both widths, checks what each width offers,
// and keeps a screenshot of each for a person to look at (test-results/screens/).
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { translations } from '../../src/i18n/translations';
import { dropFile } from '../support/studioPage';
import { useScriptedStudio } from '../support/scriptedStudio';
import { statusAnswer } from '../support/studioTestServer';

const SHOTS = fileURLToPath(new URL('../../test-results/screens/', import.meta.url));

const studio = useScriptedStudio();

beforeAll(() => {
  mkdirSync(SHOTS, { recursive: true });
});

const visible = (page: Page, selector: string) => page.locator(selector).first().isVisible();

const everyCombination = (['tr', 'en', 'fr'] as const).flatMap((lang) =>
  (['dark', 'light'] as const).flatMap((scheme) => [1080, 390].map((width) => ({ lang, scheme, width }))),
);
// Each language, scheme and width at least once; MORLIX_SCREENS=all walks every combination.
const cases =
  process.env.MORLIX_SCREENS === 'all'
    ? everyCombination
    : everyCombination.filter(({ lang, scheme, width }) =>
        ['tr-dark-1080', 'en-light-390', 'fr-dark-390', 'fr-light-1080'].includes(
          `${lang}-${scheme}-${width}`,
        ),
      );

describe('the studio in every language, scheme and width', () => {
  it.each(cases)('$lang $scheme at $width px', async ({ lang, scheme, width }) => {
    studio.server.setScript({ statuses: [statusAnswer('RENDERING_VIDEO', 70)] });
    const { context, page } = await studio.open({
      width,
      height: width > 700 ? 1000 : 844,
      storage: { morlix_lang: lang, morlix_color_theme: scheme },
    });
    try {
      const name = `${lang}-${scheme}-${width}`;
      await page.screenshot({ path: `${SHOTS}${name}-open.png`, fullPage: true });
      expect(await page.evaluate(() => document.documentElement.classList.contains('dark'))).toBe(
        scheme === 'dark',
      );
      const wide = width >= 768;
      expect(await visible(page, 'footer')).toBe(width >= 640);
      expect(await visible(page, '[data-testid=mobile-action-bar]')).toBe(!wide);

      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.locator('#name').pressSequentially('ash');
      await page.waitForSelector(`img[alt="${translations[lang].photoPreviewAlt}"]`);
      await page.mouse.move(0, 0);
      await page.screenshot({ path: `${SHOTS}${name}-editor.png`, fullPage: true });
      await page
        .locator('main button', { has: page.locator('svg') })
        .first()
        .click();
      await page.waitForSelector('dialog[open]');
      await page.screenshot({ path: `${SHOTS}${name}-crop.png` });
      await page.keyboard.press('Escape');
      await page.waitForSelector('dialog', { state: 'detached' });
      const generate = page
        .locator('main button', { hasText: /^\s*\S/ })
        .filter({ has: page.locator('svg') });
      expect(await generate.count()).toBeGreaterThan(0);

      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-status=RENDERING_VIDEO]');
      await page.screenshot({ path: `${SHOTS}${name}-progress.png`, fullPage: true });

      studio.server.pushStatus(statusAnswer('COMPLETED', 100));
      await page.waitForSelector('[data-testid=result-panel] video');
      await page.waitForFunction(() => (document.querySelector('video')?.currentTime ?? 0) > 0);
      await page.evaluate(() => document.querySelector('video')?.pause());
      await page.screenshot({ path: `${SHOTS}${name}-result.png`, fullPage: true });
      expect(await visible(page, '[data-testid=mobile-action-bar]')).toBe(!wide);

      // A refused job brings the editor back with the banner.
      studio.server.setScript({ submit: { status: 503, body: { detail: 'The render queue is full.' } } });
      await page
        .getByRole('button', { name: translations[lang].newVideoBtn, exact: true })
        .filter({ visible: true })
        .click();
      await page.waitForSelector('[data-testid=drop-zone]');
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.waitForSelector(`img[alt="${translations[lang].photoPreviewAlt}"]`);
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[role=alert]');
      await page.mouse.move(0, 0);
      await page.screenshot({ path: `${SHOTS}${name}-error.png`, fullPage: true });
    } finally {
      await context.close();
    }
  });
});
