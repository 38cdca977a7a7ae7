// The name field as a person types into it: undo and redo keep working, and the name is shown, sent and
// saved upper-cased by the right rules.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { dropFile } from '../support/studioPage';
import { useScriptedStudio } from '../support/scriptedStudio';
import { statusAnswer } from '../support/studioTestServer';

const studio = useScriptedStudio();

const field = (page: Page) => page.locator('#name');
const value = (page: Page) => field(page).inputValue();

describe('the name field', () => {
  it('undoes and redoes typing with the keyboard, and shows it upper-cased', async () => {
    await studio.withPage({ storage: { morlix_lang: 'en' } }, async (page) => {
      await field(page).click();
      await page.keyboard.type('ali', { delay: 30 });
      expect(await value(page)).toBe('ali');
      expect(await field(page).evaluate((input) => getComputedStyle(input).textTransform)).toBe('uppercase');
      expect(await page.getByTestId('reveal-line').textContent()).toContain('ALI!');

      await page.keyboard.press('Control+z');
      expect(await value(page)).toBe('');
      await page.keyboard.press('Shift+Control+z');
      expect(await value(page)).toBe('ali');
      // Typing on, then undoing, goes back to what was there.
      await page.keyboard.type(' veli', { delay: 30 });
      expect(await value(page)).toBe('ali veli');
      await page.keyboard.press('Control+z');
      expect(await value(page)).not.toBe('ali veli');
      expect('ali veli'.startsWith(await value(page))).toBe(true);
    });
  });

  it("stops at the service's limit in characters as a person counts them, never splitting an emoji", async () => {
    await studio.withPage({ storage: { morlix_lang: 'en' } }, async (page) => {
      await field(page).click();
      await page.keyboard.type('a'.repeat(28), { delay: 5 });
      await page.keyboard.type('😀😀😀', { delay: 30 });
      expect(await value(page)).toBe(`${'a'.repeat(28)}😀😀`);
      await expect.poll(() => page.getByText('30/30 chars').count()).toBe(1);
      // At the limit, a letter typed at the start is refused and the caret stays where it was.
      await page.keyboard.press('Home');
      await page.keyboard.type('b');
      expect(await value(page)).toBe(`${'a'.repeat(28)}😀😀`);
      expect(await field(page).evaluate((input) => (input as HTMLInputElement).selectionStart)).toBe(0);
    });
  });

  it.each([
    { lang: 'en', typed: 'Çiğdem Yıldız', sent: 'ÇİĞDEM YILDIZ', file: 'vidi_zovu_çiğdem_yıldız.mp4' },
    { lang: 'fr', typed: 'ilkay şen', sent: 'İLKAY ŞEN', file: 'vidi_zovu_ilkay_şen.mp4' },
    { lang: 'tr', typed: 'istanbul', sent: 'İSTANBUL', file: 'vidi_zovu_istanbul.mp4' },
    { lang: 'en', typed: 'ash ketchum', sent: 'ASH KETCHUM', file: 'vidi_zovu_ash_ketchum.mp4' },
  ] as const)(
    '$lang studio: "$typed" is shown and sent as "$sent" and saved as $file',
    async ({ lang, typed, sent, file }) => {
      studio.server.setScript({ statuses: [statusAnswer('COMPLETED', 100)] });
      await studio.withPage({ storage: { morlix_lang: lang } }, async (page) => {
        await dropFile(page, studio.photo, 'portrait.png', 'image/png');
        await page.waitForSelector('[data-testid=drop-zone] img');
        await field(page).click();
        await page.keyboard.type(typed, { delay: 20 });
        // What the field shows, as the browser cases it for display.
        const shown = await field(page).evaluate((input) => {
          const probe = document.createElement('span');
          probe.lang = input.closest('[lang]')?.getAttribute('lang') ?? '';
          probe.style.textTransform = 'uppercase';
          probe.textContent = (input as HTMLInputElement).value;
          input.parentElement!.appendChild(probe);
          const text = probe.innerText;
          probe.remove();
          return text;
        });
        expect(shown).toBe(sent);
        await page.keyboard.press('Control+Enter');
        await page.waitForSelector('[data-testid=result-panel]');
        expect(studio.server.lastUpload()?.find((part) => part.name === 'name')?.value).toBe(sent);
        const [download] = await Promise.all([
          page.waitForEvent('download'),
          page.locator('[data-testid=result-panel] button').nth(2).click(),
        ]);
        expect(download.suggestedFilename()).toBe(file);
      });
    },
  );
});
