// Every text the studio shows or speaks is in the studio's language, and text shown upper-case is
// upper-cased by the rules of the language it is written in: on the Turkish page the English title
// reads "WHO IS", never "WHO İS". Walks each screen in each language and checks what Chromium renders.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { textLanguage, type TextKey } from '../../src/i18n/textLanguage';
import { translations, type LanguageId } from '../../src/i18n/translations';
import { launchChromium } from '../support/chromium';
import { makeMp4Fixture, makePngFixture } from '../support/mediaFixtures';
import { dropFile, openStudio } from '../support/studioPage';
import { startStudioTestServer, statusAnswer, type StudioTestServer } from '../support/studioTestServer';

let server: StudioTestServer;
let browser: Browser;
let png: Buffer;

beforeAll(async () => {
  png = makePngFixture('#c08040', '120x160');
  server = await startStudioTestServer({ mp4: makeMp4Fixture() });
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

interface Label {
  where: string;
  value: string;
}

interface Leaf {
  text: string;
  /** The language that applies to the element, from the nearest lang attribute. */
  lang: string;
  upperCased: boolean;
  /** What Chromium renders, text-transform applied; null when the element is not shown. */
  rendered: string | null;
}

/** Accessible names, tooltips, alternative texts, placeholders and screen-reader-only texts. */
function labelsOf(page: Page): Promise<Label[]> {
  return page.evaluate(() => {
    const found: { where: string; value: string }[] = [];
    const attributes = ['aria-label', 'title', 'alt', 'placeholder', 'aria-description', 'aria-valuetext'];
    for (const element of document.body.querySelectorAll('*')) {
      for (const name of attributes) {
        const value = element.getAttribute(name);
        if (value !== null && value.trim() !== '')
          found.push({ where: `${element.tagName.toLowerCase()}[${name}]`, value });
      }
      if (element.classList.contains('sr-only') && (element.textContent ?? '').trim() !== '')
        found.push({ where: 'sr-only', value: (element.textContent ?? '').trim() });
    }
    return found;
  });
}

/** Elements that hold only text, with the language and casing Chromium applies to them. */
function leavesOf(page: Page): Promise<Leaf[]> {
  return page.evaluate(() => {
    const leaves: Leaf[] = [];
    for (const element of document.body.querySelectorAll<HTMLElement>('*')) {
      if (element.children.length > 0 || ['SCRIPT', 'STYLE'].includes(element.tagName)) continue;
      const text = (element.textContent ?? '').trim();
      if (text === '') continue;
      leaves.push({
        text,
        lang: element.closest('[lang]')?.getAttribute('lang') ?? '',
        upperCased: getComputedStyle(element).textTransform === 'uppercase',
        rendered: element.checkVisibility() ? element.innerText.trim() : null,
      });
    }
    return leaves;
  });
}

/** Checks one screen: labels from the active table, no English left behind, casing by language. */
async function checkScreen(page: Page, lang: LanguageId, screen: string): Promise<number> {
  const table = translations[lang];
  const own = new Set(Object.values(table));
  const englishOnly = new Set(Object.values(translations.en).filter((text) => !own.has(text)));
  const keysOf = (text: string) => (Object.keys(table) as TextKey[]).filter((key) => table[key] === text);

  for (const label of await labelsOf(page)) {
    expect(own.has(label.value), `${screen}: ${label.where} "${label.value}" is not a ${lang} text`).toBe(
      true,
    );
  }
  let upperCased = 0;
  for (const leaf of await leavesOf(page)) {
    expect(englishOnly.has(leaf.text), `${screen}: "${leaf.text}" is English on the ${lang} page`).toBe(
      false,
    );
    const keys = keysOf(leaf.text);
    if (keys.length > 0) {
      const written = keys.map((key) => textLanguage(lang, key));
      expect(written, `${screen}: language of "${leaf.text}"`).toContain(leaf.lang);
    }
    if (leaf.upperCased && leaf.rendered !== null) {
      upperCased++;
      expect(leaf.rendered, `${screen}: "${leaf.text}" upper-cased`).toBe(
        leaf.text.toLocaleUpperCase(leaf.lang),
      );
    }
  }
  return upperCased;
}

const flip = (page: Page, name: string) => page.getByRole('button', { name, exact: true }).click();

describe('texts in the studio language', () => {
  it.each([
    { lang: 'tr', width: 1080, title: 'WHO IS RERA MORLIX?' },
    { lang: 'tr', width: 390, title: 'WHO IS RERA MORLIX?' },
    { lang: 'fr', width: 1080, title: 'QUEL EST CE MORLIX?' },
    { lang: 'en', width: 390, title: 'WHO IS RERA MORLIX?' },
  ] as const)('$lang at $width px: every screen', async ({ lang, width, title }) => {
    const t = translations[lang];
    server.setScript({ statuses: [statusAnswer('RENDERING_VIDEO', 70)] });
    const { context, page } = await openStudio(browser, server.url, {
      width,
      height: 900,
      storage: { morlix_lang: lang, morlix_color_theme: 'dark' },
    });
    try {
      await page.evaluate(() => document.fonts.ready);
      expect(await page.locator('h1').innerText()).toBe(title);
      let upperCased = await checkScreen(page, lang, 'empty editor');

      // Both states of both toggles.
      await flip(page, t.schemeLightLabel);
      await flip(page, t.muteLabel);
      upperCased += await checkScreen(page, lang, 'light scheme, muted');
      await flip(page, t.schemeDarkLabel);
      await flip(page, t.unmuteLabel);

      await dropFile(page, png, 'portrait.png', 'image/png');
      await page.waitForSelector(`img[alt="${t.photoPreviewAlt}"]`);
      await page.locator('#name').pressSequentially('ash');
      upperCased += await checkScreen(page, lang, 'editor with a photo');

      await page.getByRole('button', { name: t.cropAdjust }).click();
      await page.waitForSelector('dialog[open]');
      await page.getByRole('slider', { name: t.zoomLevelLabel }).waitFor();
      upperCased += await checkScreen(page, lang, 'crop dialog');
      await page.getByRole('button', { name: t.closeDialogLabel }).click();
      await page.waitForSelector('dialog', { state: 'detached' });

      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-status=RENDERING_VIDEO]');
      upperCased += await checkScreen(page, lang, 'progress');

      server.pushStatus(statusAnswer('COMPLETED', 100));
      await page.waitForSelector('[data-testid=result-panel] video');
      upperCased += await checkScreen(page, lang, 'result');

      // A refusal the service gives no words for is told in the studio's own.
      server.setScript({
        submit: { status: 502, body: '<html>Bad gateway</html>', contentType: 'text/html' },
      });
      await page.getByRole('button', { name: t.newVideoBtn, exact: true }).filter({ visible: true }).click();
      await dropFile(page, png, 'portrait.png', 'image/png');
      await page.waitForSelector(`img[alt="${t.photoPreviewAlt}"]`);
      await page.keyboard.press('Control+Enter');
      expect(await page.getByRole('alert').textContent()).toBe(t.errorSubmitFailed);
      upperCased += await checkScreen(page, lang, 'refused job');
      // The walk met upper-cased text, so the casing check above had something to check.
      expect(upperCased).toBeGreaterThan(5);
    } finally {
      await context.close();
    }
  });

  it.each([
    { lang: 'tr', locale: 'tr-TR', typed: 'çiğdem ılık', shown: 'ÇİĞDEM ILIK', drawn: 'tr' },
    // Letters only Turkish writes make a Turkish name in any studio.
    { lang: 'en', locale: 'tr-TR', typed: 'çiğdem ılık', shown: 'ÇİĞDEM ILIK', drawn: 'tr' },
    { lang: 'en', locale: 'tr-TR', typed: 'irene', shown: 'IRENE', drawn: 'en' },
    { lang: 'fr', locale: 'tr-TR', typed: 'élodie', shown: 'ÉLODIE', drawn: 'fr' },
    { lang: 'tr', locale: 'en-US', typed: 'istanbul', shown: 'İSTANBUL', drawn: 'tr' },
  ] as const)(
    'a name typed in the $lang studio on a $locale browser reads $shown',
    async ({ lang, locale, typed, shown, drawn }) => {
      const { context, page } = await openStudio(browser, server.url, {
        locale,
        storage: { morlix_lang: lang },
      });
      try {
        await page.locator('#name').pressSequentially(typed);
        expect(await page.inputValue('#name')).toBe(typed);
        expect(await page.getByTestId('reveal-line').innerText()).toBe(
          `${translations[lang].revealPrefix} ${shown}!`,
        );
        // The field itself draws what it holds, upper-cased by the name's casing language.
        const drawnLang = await page
          .locator('#name')
          .evaluate((input) => input.closest('[lang]')?.getAttribute('lang'));
        expect(drawnLang).toBe(drawn);
      } finally {
        await context.close();
      }
    },
  );
});
