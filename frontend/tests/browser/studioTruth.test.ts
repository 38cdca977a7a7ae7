// The studio tells the truth and lets the user change their mind: each fault a user met, driven in
// Chromium against the scripted render service.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makePngFixture } from '../support/mediaFixtures';
import { dropFile } from '../support/studioPage';
import { useScriptedStudio } from '../support/scriptedStudio';
import { statusAnswer, type RenderScript } from '../support/studioTestServer';
import { translations, type LanguageId } from '../../src/i18n/translations';

const studio = useScriptedStudio();

const PICKER = '[data-testid=drop-zone] input[type=file]';

describe('the photo can be changed', () => {
  it.each([
    { how: 'a click on desktop', width: 1080, act: (page: Page) => page.click('[data-testid=drop-zone]') },
    { how: 'a tap on a phone', width: 390, act: (page: Page) => page.tap('[data-testid=drop-zone]') },
    {
      how: 'Enter',
      width: 1080,
      act: (page: Page) => page.focus('[data-testid=drop-zone]').then(() => page.keyboard.press('Enter')),
    },
    {
      how: 'Space',
      width: 390,
      act: (page: Page) => page.focus('[data-testid=drop-zone]').then(() => page.keyboard.press(' ')),
    },
  ])('by $how on the chosen photo', async ({ width, act }) => {
    const { context, page } = await studio.open({
      width,
      height: 844,
      hasTouch: width < 768,
    });
    try {
      await dropFile(page, studio.photo, 'first.png', 'image/png');
      await page.waitForSelector('img[alt="Subject Preview"]');
      const first = await page.getAttribute('img[alt="Subject Preview"]', 'src');
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), act(page)]);
      await chooser.setFiles({ name: 'second.png', mimeType: 'image/png', buffer: makePngFixture('teal') });
      await page.waitForFunction(
        (before) => document.querySelector('img[alt="Subject Preview"]')?.getAttribute('src') !== before,
        first,
      );
    } finally {
      await context.close();
    }
  });
});

describe('a file that is not a photo is refused by its bytes', () => {
  it.each([
    {
      lang: 'en',
      name: 'notes.txt',
      type: 'text/plain',
      bytes: Buffer.from('just words\n'),
      text: 'Please select a valid image file (PNG, JPG, WEBP).',
    },
    {
      lang: 'tr',
      name: 'fake.png',
      type: 'image/png',
      bytes: Buffer.from('\x00junk junk junk'),
      text: 'Lütfen geçerli bir görsel dosyası seçin (PNG, JPG, WEBP).',
    },
  ] as const)('$name in $lang', async ({ lang, name, type, bytes, text }) => {
    await studio.withPage({ storage: { morlix_lang: lang } }, async (page) => {
      await page.setInputFiles(PICKER, { name, mimeType: type, buffer: bytes });
      await page.getByRole('alert').waitFor();
      expect(await page.getByRole('alert').textContent()).toBe(text);
      expect(await page.$(`img[alt="${translations[lang].photoPreviewAlt}"]`)).toBeNull();
      expect(await page.locator('main button[disabled]').count()).toBeGreaterThan(0);

      // A real photo afterwards is taken and clears the error.
      await page.setInputFiles(PICKER, { name: 'ok.png', mimeType: 'image/png', buffer: studio.photo });
      await page.waitForSelector(`img[alt="${translations[lang].photoPreviewAlt}"]`);
      await page.getByRole('alert').waitFor({ state: 'detached' });
    });
  });
});

describe('the engine light', () => {
  it('is red with an offline text while /healthz does not answer, and green again on focus', async () => {
    studio.server.setHealthy(false);
    await studio.withPage({ storage: { morlix_lang: 'fr' } }, async (page) => {
      await page.waitForSelector('[data-engine=offline]');
      expect(await page.textContent('[data-engine]')).toBe('MOTEUR MORLIX HORS LIGNE');
      studio.server.setHealthy(true);
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await page.waitForSelector('[data-engine=online]');
      expect(await page.textContent('[data-engine]')).toBe('MOTEUR MORLIX PRÊT');
    });
  });
});

describe('failures read in the user language', () => {
  it.each<{ lang: LanguageId; script: RenderScript; banner: string }>([
    {
      lang: 'tr',
      script: {
        submit: {
          status: 413,
          body: { detail: 'The photo is too large: at most 15 MB.', code: 'photo_too_large' },
        },
      },
      banner: 'Fotoğraf çok büyük: en fazla 15 MB.',
    },
    {
      lang: 'fr',
      script: {
        statuses: [
          statusAnswer('FAILED', 8, { error: 'No subject found in the photo.', code: 'no_subject' }),
        ],
      },
      banner: "Aucun sujet n'a été trouvé sur la photo. Essayez une photo au sujet bien visible.",
    },
    {
      lang: 'en',
      script: { submit: { status: 503, body: { detail: 'The render queue is full.', code: 'queue_full' } } },
      banner: 'The render service is busy. Please try again in a few seconds.',
    },
    {
      lang: 'en',
      script: {
        submit: { status: 400, body: { detail: 'A detail only the service knows.', code: 'something_new' } },
      },
      // A code the studio has no words for reads as what failed, never as the service's detail.
      banner: 'Failed to submit rendering job.',
    },
  ])('$lang: $banner', async ({ lang, script, banner }) => {
    studio.server.setScript(script);
    await studio.withPage({ storage: { morlix_lang: lang } }, async (page) => {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.waitForSelector(`img[alt="${translations[lang].photoPreviewAlt}"]`);
      await page.keyboard.press('Control+Enter');
      await page.getByRole('alert').waitFor();
      expect(await page.getByRole('alert').textContent()).toBe(banner);
      expect(studio.server.lastUpload()?.find((field) => field.name === 'lang')?.value).toBe(lang);
    });
  });
});

describe('a job can be stopped', () => {
  it('Cancel deletes the job on the service and returns to the editor with every choice intact', async () => {
    studio.server.setScript({ jobId: 'stop-1', statuses: [statusAnswer('GENERATING_SILHOUETTE', 20)] });
    await studio.withPage({}, async (page) => {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.locator('#name').pressSequentially('brock');
      await page.click('[data-theme=neon]');
      await page.getByRole('button', { name: /9:16/ }).click();
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-status=GENERATING_SILHOUETTE]');
      await page.getByRole('button', { name: 'Cancel' }).click();
      await page.waitForSelector('[data-testid=drop-zone]');
      await expect
        .poll(() => studio.server.requests.filter((r) => r.method === 'DELETE').map((r) => r.path))
        .toEqual(['/api/jobs/stop-1']);
      expect(await page.$('[role=alert]')).toBeNull();
      expect(await page.$('img[alt="Subject Preview"]')).not.toBeNull();
      expect(await page.inputValue('#name')).toBe('brock');
      expect(await page.getAttribute('[data-theme=neon]', 'aria-pressed')).toBe('true');
      expect(await page.getByRole('button', { name: /9:16/ }).getAttribute('aria-pressed')).toBe('true');
      // Polling has stopped.
      const seen = studio.server.requests.length;
      await page.waitForTimeout(1500);
      expect(studio.server.requests.filter((r) => r.path.startsWith('/api/')).length).toBe(
        studio.server.requests.slice(0, seen).filter((r) => r.path.startsWith('/api/')).length,
      );
    });
  });
});

describe('the format choice', () => {
  it.each([
    { ratio: '16:9', id: 'landscape', aspect: 16 / 9 },
    { ratio: '9:16', id: 'portrait', aspect: 9 / 16 },
    { ratio: '1:1', id: 'square', aspect: 1 },
  ])('$ratio is sent as $id and the result shows the video in its aspect', async ({ ratio, id, aspect }) => {
    studio.server.setScript({ statuses: [statusAnswer('COMPLETED', 100)] });
    await studio.withPage({ height: 1000 }, async (page) => {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.getByRole('button', { name: new RegExp(ratio) }).click();
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-testid=result-panel] video');
      expect(studio.server.lastUpload()?.find((field) => field.name === 'format')?.value).toBe(id);
      const box = await page.locator('[data-testid=result-panel] video').boundingBox();
      expect(box).not.toBeNull();
      expect((box?.width ?? 0) / (box?.height ?? 1)).toBeCloseTo(aspect, 1);
    });
  });
});

describe('the finished video', () => {
  it('that cannot play shows an error and a retry instead of "VIDEO READY!"', async () => {
    studio.server.setScript({
      statuses: [statusAnswer('COMPLETED', 100)],
      download: { status: 200, body: Buffer.from('these bytes are no video'), contentType: 'video/mp4' },
    });
    await studio.withPage({}, async (page) => {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.waitForSelector('img[alt="Subject Preview"]');
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-testid=result-panel][data-playback=failed]');
      expect(await page.textContent('[data-testid=result-panel]')).not.toContain('VIDEO READY!');
      expect(await page.textContent('[data-testid=result-panel]')).toContain(
        'The video could not be played.',
      );
      await page.getByRole('button', { name: 'Try Again' }).click();
      await page.waitForSelector('[data-testid=result-panel][data-playback=failed]');
    });
  });

  it('downloads under a Turkish-lower-cased name', async () => {
    studio.server.setScript({ statuses: [statusAnswer('COMPLETED', 100)] });
    await studio.withPage({ storage: { morlix_lang: 'tr' } }, async (page) => {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.locator('#name').pressSequentially('irem ışık');
      expect(await page.inputValue('#name')).toBe('irem ışık');
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-testid=result-panel] video');
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: 'İndir (MP4)' }).first().click(),
      ]);
      expect(download.suggestedFilename()).toBe('vidi_zovu_irem_ışık.mp4');
    });
  });

  it.each([
    { title: 'a dismissed share sheet does nothing', canShare: true, reject: 'AbortError', downloads: 0 },
    {
      title: 'a platform that cannot share files downloads instead',
      canShare: false,
      reject: null,
      downloads: 1,
    },
  ])('share: $title', async ({ canShare, reject, downloads }) => {
    studio.server.setScript({ statuses: [statusAnswer('COMPLETED', 100)] });
    await studio.withPage({}, async (page) => {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.waitForSelector('img[alt="Subject Preview"]');
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-testid=result-panel] video');
      await page.evaluate(
        ({ files, failure }) => {
          const nav = navigator as Navigator & { shares?: number };
          nav.shares = 0;
          nav.canShare = () => files;
          nav.share = async () => {
            nav.shares = (nav.shares ?? 0) + 1;
            if (failure) throw new DOMException('closed', failure);
          };
        },
        { files: canShare, failure: reject },
      );
      let seen = 0;
      page.on('download', () => void seen++);
      await page.getByRole('button', { name: 'Share' }).first().click();
      await page.waitForTimeout(1000);
      expect(seen).toBe(downloads);
      // Where files cannot go, no text-only share is sent either.
      expect(await page.evaluate(() => (navigator as Navigator & { shares?: number }).shares)).toBe(
        canShare ? 1 : 0,
      );
    });
  });
});
