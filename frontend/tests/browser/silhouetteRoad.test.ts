// The photo's cut-out as the studio follows it: the silhouette on the live stage before any render,
// jobs that name the photo instead of sending it again, and another look that keeps every choice.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { makePngFixture } from '../support/mediaFixtures';
import { dropFile } from '../support/studioPage';
import { useScriptedStudio } from '../support/scriptedStudio';
import {
  photoIdOf,
  statusAnswer,
  type ScriptedAnswer,
  type UploadedField,
} from '../support/studioTestServer';

const studio = useScriptedStudio();

const photoStatus = (status: string, extra: Record<string, unknown> = {}): ScriptedAnswer => ({
  status: 200,
  body: { status, ...extra },
});

const fieldNames = (fields: UploadedField[]) => fields.map((field) => field.name);
const valueOf = (fields: UploadedField[], name: string) => fields.find((field) => field.name === name)?.value;

/** Waits until the stage shows the silhouette the service drew, fully loaded. */
async function silhouetteShown(page: Page): Promise<{ width: number; src: string }> {
  const image = page.getByTestId('cutout-silhouette');
  await image.waitFor();
  await page.waitForFunction(() => {
    const img = document.querySelector<HTMLImageElement>('[data-testid=cutout-silhouette]');
    return img !== null && img.complete && img.naturalWidth > 0;
  });
  return image.evaluate((img: HTMLImageElement) => ({ width: img.naturalWidth, src: img.src }));
}

async function pressed(page: Page, selector: string): Promise<string | null> {
  return page.getAttribute(selector, 'aria-pressed');
}

describe('the silhouette before the render, and another look', () => {
  it('shows the real silhouette while the user types, then renders twice from one cut-out', async () => {
    const photoId = photoIdOf(studio.photo);
    studio.server.setScript({
      jobId: 'look-1',
      photos: {
        statuses: [
          photoStatus('PENDING'),
          photoStatus('PENDING'),
          photoStatus('READY', { verdict: 'small_subject' }),
        ],
      },
      statuses: [
        statusAnswer('REMOVING_BACKGROUND', 10.4),
        statusAnswer('GENERATING_SILHOUETTE', 27.8),
        // An answer that would move the bar back (a late or re-estimated one) must not.
        statusAnswer('GENERATING_SILHOUETTE', 21),
        statusAnswer('RENDERING_VIDEO', 52.3),
        statusAnswer('COMPLETED', 100),
      ],
    });
    const { context, page } = await studio.open({ width: 1440, height: 900 });
    try {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      const previewSrc = await page.getAttribute('img[alt="Subject Preview"]', 'src');
      // The cut-out is under way while the user types.
      await page.locator('#name').pressSequentially('misty');
      const shown = await silhouetteShown(page);
      expect(shown.width).toBe(256);
      expect(new URL(shown.src).pathname).toBe(`/api/photos/${photoId}/silhouette`);
      expect(await page.getByTestId('cutout-advice').textContent()).toBe(
        'The subject is small in this photo: crop closer.',
      );
      expect(studio.server.photoUploads()).toHaveLength(1);
      expect(studio.server.photoUploads()[0].equals(studio.photo)).toBe(true);

      await page.click('[data-theme=gold]');
      await page.click('[data-font-style=hollow]');
      await page.getByRole('button', { name: /1:1/ }).click();

      // Every percentage the bar shows, in order, to see it move and never go back.
      await page.evaluate(() => {
        const seen: string[] = [];
        (window as Window & { seenPercent?: string[] }).seenPercent = seen;
        new MutationObserver(() => {
          const text = document.querySelector('[data-testid=progress-percent]')?.textContent;
          if (text && seen.at(-1) !== text) seen.push(text);
        }).observe(document.body, { subtree: true, childList: true, characterData: true });
      });
      await page.getByRole('button', { name: 'GENERATE VIDEO' }).click();
      await page.waitForSelector('[data-testid=result-panel] video');
      const seen = await page.evaluate(() => (window as Window & { seenPercent?: string[] }).seenPercent);
      expect(seen).toEqual(['5%', '10%', '27%', '52%', '100%']);

      const first = studio.server.jobUploads()[0];
      expect(fieldNames(first)).toEqual(['photo_id', 'name', 'theme', 'font_style', 'lang', 'format']);
      expect(valueOf(first, 'photo_id')).toBe(photoId);

      await page.getByRole('button', { name: 'Try another look' }).click();
      await page.waitForSelector('[data-testid=drop-zone]');
      expect(await page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe(
        'drop-zone',
      );
      expect(await page.getAttribute('img[alt="Subject Preview"]', 'src')).toBe(previewSrc);
      expect(await page.inputValue('#name')).toBe('misty');
      expect(await pressed(page, '[data-theme=gold]')).toBe('true');
      expect(await pressed(page, '[data-font-style=hollow]')).toBe('true');
      expect(await page.getByRole('button', { name: /1:1/ }).getAttribute('aria-pressed')).toBe('true');
      await silhouetteShown(page);
      expect(await page.getByTestId('cutout-advice').textContent()).toBe(
        'The subject is small in this photo: crop closer.',
      );

      // The service's script ends on COMPLETED, which the second job hears at once.
      await page.click('[data-theme=neon]');
      await page.getByRole('button', { name: 'GENERATE VIDEO' }).click();
      await page.waitForSelector('[data-testid=result-panel] video');
      const second = studio.server.jobUploads()[1];
      expect(fieldNames(second)).toEqual(['photo_id', 'name', 'theme', 'font_style', 'lang', 'format']);
      expect(second.map((field) => field.value ?? '(file)')).toEqual([
        photoId,
        'MISTY',
        'neon',
        'hollow',
        'en',
        'square',
      ]);
      expect(studio.server.jobUploads()).toHaveLength(2);
      expect(studio.server.photoUploads()).toHaveLength(1);
    } finally {
      await context.close();
    }
  });
});

describe('when the cut-out cannot help', () => {
  it('sends the file again when the service forgot the photo, and hands the photo over anew', async () => {
    studio.server.setScript({ jobId: 'expired-1', photos: {}, statuses: [statusAnswer('COMPLETED', 100)] });
    const { context, page } = await studio.open();
    try {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await silhouetteShown(page);
      studio.server.forgetPhotos();
      await page.getByRole('button', { name: 'GENERATE VIDEO' }).click();
      await page.waitForSelector('[data-testid=result-panel] video');
      expect(await page.$('[role=alert]')).toBeNull();
      const [named, resent] = studio.server.jobUploads();
      expect(fieldNames(named)[0]).toBe('photo_id');
      expect(fieldNames(resent)).toEqual(['file', 'name', 'theme', 'font_style', 'lang', 'format']);
      expect(resent[0].file?.bytes.equals(studio.photo)).toBe(true);

      // Back in the editor, the forgotten photo is handed over once more, so the next look needs no file.
      await page.getByRole('button', { name: 'Try another look' }).click();
      await silhouetteShown(page);
      expect(studio.server.photoUploads()).toHaveLength(2);
      await page.getByRole('button', { name: 'GENERATE VIDEO' }).click();
      await page.waitForSelector('[data-testid=result-panel] video');
      expect(fieldNames(studio.server.jobUploads()[2])[0]).toBe('photo_id');
    } finally {
      await context.close();
    }
  });

  it('says at once that no subject was found and keeps Generate off until another photo', async () => {
    studio.server.setScript({
      photos: {
        statuses: [
          photoStatus('FAILED', { error: { code: 'no_subject', detail: 'No subject found in the photo.' } }),
        ],
      },
    });
    const { context, page } = await studio.open({ locale: 'fr-FR' });
    try {
      await dropFile(page, studio.photo, 'empty-wall.png', 'image/png');
      const advice = page.getByTestId('cutout-advice');
      await advice.waitFor();
      expect(await advice.textContent()).toBe(
        "Aucun sujet n'a été trouvé sur la photo. Essayez une photo au sujet bien visible.",
      );
      const generate = page.getByRole('button', { name: 'CRÉER LA VIDÉO' });
      expect(await generate.isDisabled()).toBe(true);
      await page.keyboard.press('Control+Enter');
      expect(studio.server.jobUploads()).toHaveLength(0);

      studio.server.setScript({ photos: {} });
      await dropFile(page, makePngFixture('teal'), 'person.png', 'image/png');
      await silhouetteShown(page);
      expect(await page.$('[data-testid=cutout-advice]')).toBeNull();
      expect(await generate.isEnabled()).toBe(true);
    } finally {
      await context.close();
    }
  });

  it('leaves an old service on the ordinary road: the job sends the file', async () => {
    studio.server.setScript({ jobId: 'old-1', statuses: [statusAnswer('COMPLETED', 100)] });
    const { context, page } = await studio.open();
    try {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.waitForFunction(() => document.querySelector('[data-testid=cutout-stage]') === null);
      await page.getByRole('button', { name: 'GENERATE VIDEO' }).click();
      await page.waitForSelector('[data-testid=result-panel] video');
      expect(fieldNames(studio.server.jobUploads()[0])[0]).toBe('file');
      expect(studio.server.requests.filter((r) => r.path.startsWith('/api/photos'))).toEqual([
        { method: 'POST', path: '/api/photos' },
      ]);
    } finally {
      await context.close();
    }
  });
});

describe('a picture the page cannot decode', () => {
  it('is refused at once in the studio language, keeping the photo before it and sending nothing', async () => {
    studio.server.setScript({ photos: {} });
    const { context, page } = await studio.open({ locale: 'tr-TR' });
    try {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      const alt = 'img[alt="Fotoğraf önizlemesi"]';
      await page.waitForSelector(alt);
      await silhouetteShown(page);
      const before = await page.getAttribute(alt, 'src');

      // A real PNG's first 40 bytes (signature and header), then nothing a decoder can use.
      const corrupt = Buffer.concat([studio.photo.subarray(0, 40), Buffer.alloc(200, 0x5a)]);
      await dropFile(page, corrupt, 'broken.png', 'image/png');
      const alert = page.getByRole('alert');
      await alert.waitFor();
      expect(await alert.textContent()).toBe(
        'Bu fotoğraf okunamıyor. Lütfen PNG, JPEG veya WebP bir görsel seçin.',
      );
      expect(await page.getAttribute(alt, 'src')).toBe(before);
      await silhouetteShown(page);
      expect(studio.server.photoUploads()).toHaveLength(1);
      expect(await page.getByRole('button', { name: 'VİDEOYU OLUŞTUR' }).isEnabled()).toBe(true);
    } finally {
      await context.close();
    }
  });
});
