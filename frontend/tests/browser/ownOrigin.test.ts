// Loading the studio asks nothing of any other site: every request stays on the app's origin, and the
// interface faces it draws with come from there too.
import { describe, expect, it } from 'vitest';
import { useScriptedStudio } from '../support/scriptedStudio';

const studio = useScriptedStudio();

describe('loading the studio', () => {
  it.each(['en', 'tr', 'fr'])(
    'in %s, requests nothing from another origin and draws with its own interface faces',
    async (lang) => {
      const context = await studio.browser.newContext({ viewport: { width: 1440, height: 900 } });
      await context.addInitScript((language) => window.localStorage.setItem('morlix_lang', language), lang);
      const elsewhere: string[] = [];
      const ownFonts: string[] = [];
      // Recorded, then refused, so a request elsewhere fails the test instead of hanging it.
      await context.route('**/*', (route) => {
        const url = route.request().url();
        if (new URL(url).origin === studio.server.url) {
          if (route.request().resourceType() === 'font') ownFonts.push(new URL(url).pathname);
          return route.continue();
        }
        elsewhere.push(url);
        return route.abort();
      });
      try {
        const page = await context.newPage();
        await page.goto(studio.server.url, { waitUntil: 'networkidle' });
        const faces = await page.evaluate(async () => {
          await document.fonts.ready;
          const wanted = ['400 16px Outfit', '900 16px Outfit', '16px MorlixArcade', '16px Righteous'];
          await Promise.all(wanted.map((face) => document.fonts.load(face, 'AŞ')));
          return wanted.map((face) => `${face}: ${document.fonts.check(face, 'AŞ')}`);
        });
        expect(faces).toEqual([
          '400 16px Outfit: true',
          '900 16px Outfit: true',
          '16px MorlixArcade: true',
          '16px Righteous: true',
        ]);
        expect(elsewhere).toEqual([]);
        expect(
          ownFonts.filter((path) => path.startsWith('/assets/') && path.endsWith('.woff2')).length,
        ).toBeGreaterThan(0);
        // The arcade face is the video's own, served with the lettering faces.
        expect(ownFonts.filter((path) => /^\/assets\/arcade-[\w-]+\.woff2$/.test(path))).toHaveLength(1);
      } finally {
        await context.close();
      }
    },
  );
});
