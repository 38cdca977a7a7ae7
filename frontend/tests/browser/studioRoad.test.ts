import { describe, expect, it } from 'vitest';
import { makePngFixture } from '../support/mediaFixtures';
import { dropFile, tileStates } from '../support/studioPage';
import { useScriptedStudio } from '../support/scriptedStudio';
import { statusAnswer, type RenderScript } from '../support/studioTestServer';

const studio = useScriptedStudio();

describe('the whole road from a dropped photo to a saved video', () => {
  it('drops, names, starts with Control+Enter, shows each stage, plays and downloads the video', async () => {
    studio.server.setScript({ jobId: 'road-1', statuses: [statusAnswer('REMOVING_BACKGROUND', 7)] });
    const { context, page } = await studio.open();
    try {
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.waitForSelector('img[alt="Subject Preview"]');
      await page.locator('#name').pressSequentially('ash ketchum');
      // The field keeps what was typed (its undo history with it) and shows it upper-cased.
      expect(await page.inputValue('#name')).toBe('ash ketchum');

      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-status=REMOVING_BACKGROUND]');
      expect(await tileStates(page)).toEqual(['active', 'pending', 'pending', 'pending']);
      expect(await page.textContent('[data-testid=progress-message]')).toBe(
        'Removing background with AI model...',
      );

      const upload = studio.server.lastUpload();
      expect(upload?.map((field) => field.name)).toEqual([
        'file',
        'name',
        'theme',
        'font_style',
        'lang',
        'format',
      ]);
      expect(upload?.[0].file).toMatchObject({ name: 'portrait.png', type: 'image/png' });
      expect(upload?.[0].file?.bytes.equals(studio.photo)).toBe(true);
      expect(upload?.slice(1).map((field) => field.value)).toEqual([
        'ASH KETCHUM',
        'classic',
        'solid',
        'en',
        'landscape',
      ]);

      // The service's bands: a stage's tile turns done only once the next stage has begun.
      const stages: [string, number, string[], string][] = [
        [
          'GENERATING_SILHOUETTE',
          20,
          ['done', 'active', 'pending', 'pending'],
          'Generating solid black silhouette...',
        ],
        [
          'RENDERING_VIDEO',
          50,
          ['done', 'done', 'active', 'pending'],
          'Rendering reveal video & mixing audio...',
        ],
        [
          'RENDERING_VIDEO',
          80,
          ['done', 'done', 'done', 'active'],
          'Rendering reveal video & mixing audio...',
        ],
      ];
      for (const [status, progress, tiles, message] of stages) {
        studio.server.pushStatus(statusAnswer(status, progress));
        await page.waitForFunction(
          (p) => document.querySelector('[data-testid=progress-percent]')?.textContent === `${p}%`,
          progress,
        );
        await page.waitForSelector(`[data-status=${status}]`);
        expect(await tileStates(page)).toEqual(tiles);
        expect(await page.textContent('[data-testid=progress-percent]')).toBe(`${progress}%`);
        expect(await page.textContent('[data-testid=progress-message]')).toBe(message);
      }

      studio.server.pushStatus(statusAnswer('COMPLETED', 100));
      await page.waitForSelector('[data-testid=result-panel] video');
      await page.waitForFunction(() => {
        const video = document.querySelector('video');
        return video !== null && !video.paused && video.currentTime > 0;
      });
      expect(await page.$eval('video', (video) => video.src.startsWith('blob:'))).toBe(true);

      const [download] = await Promise.all([
        page.waitForEvent('download'),
        page.getByRole('button', { name: 'Download (MP4)' }).click(),
      ]);
      expect(download.suggestedFilename()).toBe('vidi_zovu_ash_ketchum.mp4');

      // Where files can be shared, the video read back from its object URL goes to the share sheet.
      await page.evaluate(() => {
        const nav = navigator as Navigator & { lastShare?: unknown };
        nav.canShare = () => true;
        nav.share = async (data?: ShareData) => {
          const file = data?.files?.[0];
          nav.lastShare = {
            name: file?.name,
            type: file?.type,
            size: file?.size,
            title: data?.title,
            text: data?.text,
          };
        };
      });
      await page.getByRole('button', { name: 'Share' }).first().click();
      await page.waitForFunction(() => 'lastShare' in navigator);
      expect(await page.evaluate(() => (navigator as Navigator & { lastShare?: unknown }).lastShare)).toEqual(
        {
          name: 'vidi_zovu_ash_ketchum.mp4',
          type: 'video/mp4',
          size: studio.video.length,
          title: "Who's Rera Morlix?",
          text: "Who's that Morlix? It's ASH KETCHUM!",
        },
      );

      await page.waitForSelector('[data-testid=result-panel][data-playback=playing]');
      expect(await page.textContent('[data-testid=result-panel]')).toContain('VIDEO READY!');
      // This service predates cut-outs: the studio asked once, was told no, and sent the file.
      expect(studio.server.requests.filter((request) => request.path.startsWith('/api/photos'))).toEqual([
        { method: 'POST', path: '/api/photos' },
      ]);
      const api = studio.server.requests.filter(
        (request) => request.path.startsWith('/api/') && !request.path.startsWith('/api/photos'),
      );
      expect(api[0]).toEqual({ method: 'POST', path: '/api/jobs' });
      expect(api.at(-1)).toEqual({ method: 'GET', path: '/api/jobs/road-1/download' });
      expect(api.filter((request) => request.path.endsWith('/download'))).toHaveLength(1);
      expect(api.slice(1, -1).every((request) => request.path === '/api/jobs/road-1')).toBe(true);

      // A new video starts over with an empty zone but keeps the choices.
      await page.getByRole('button', { name: 'New Video' }).click();
      await page.waitForSelector('[data-testid=drop-zone]');
      expect(await page.$('img[alt="Subject Preview"]')).toBeNull();
      expect(await page.inputValue('#name')).toBe('');
    } finally {
      await context.close();
    }
  });
});

describe('failures end in the banner with every choice intact', () => {
  const cases: {
    title: string;
    script: RenderScript;
    abortApi?: boolean;
    banner: string;
  }[] = [
    {
      title: 'a job the service reports as failed',
      script: {
        statuses: [
          statusAnswer('REMOVING_BACKGROUND', 10),
          statusAnswer('FAILED', 12, { error: 'No subject found in the photo.', code: 'no_subject' }),
        ],
      },
      banner: 'No person or subject was found in the photo. Try a photo with a clear subject.',
    },
    {
      title: 'a refused submit with a list of validation errors',
      script: {
        submit: { status: 422, body: { detail: [{ loc: ['body', 'file'], msg: 'field required' }] } },
      },
      // The service's own words never reach the banner: the studio says what failed.
      banner: 'Failed to submit rendering job.',
    },
    {
      title: 'a service that cannot be reached',
      script: {},
      abortApi: true,
      banner: 'The render service cannot be reached. Check your connection and try again.',
    },
  ];

  it.each(cases)('$title', async ({ script, abortApi, banner }) => {
    studio.server.setScript(script);
    const { context, page } = await studio.open();
    try {
      if (abortApi) await page.route('**/api/**', (route) => route.abort('connectionrefused'));
      await dropFile(page, studio.photo, 'portrait.png', 'image/png');
      await page.locator('#name').pressSequentially('misty');
      await page.click('[data-theme=gold]');
      await page.click('[data-font-style=hollow]');
      await page.getByRole('button', { name: 'GENERATE VIDEO' }).click();

      const alert = page.getByRole('alert');
      await alert.waitFor();
      expect(await alert.textContent()).toContain(banner);
      expect(await page.$('[data-status]')).toBeNull();
      expect(await page.$('img[alt="Subject Preview"]')).not.toBeNull();
      expect(await page.inputValue('#name')).toBe('misty');
      expect(await page.getAttribute('[data-theme=gold]', 'aria-pressed')).toBe('true');
      expect(await page.getAttribute('[data-font-style=hollow]', 'aria-pressed')).toBe('true');
      expect(await page.getByRole('button', { name: 'GENERATE VIDEO' }).isEnabled()).toBe(true);
    } finally {
      await context.close();
    }
  });
});

describe('photo intake by drop', () => {
  it('refuses a dropped PDF with the invalid-file text and keeps the photo; an image then clears it', async () => {
    const { context, page } = await studio.open({ locale: 'fr-FR' });
    try {
      await dropFile(page, studio.photo, 'first.png', 'image/png');
      const firstSrc = await page.getAttribute('img[alt="Aperçu de la photo"]', 'src');
      await dropFile(page, Buffer.from('%PDF-1.4\n%%EOF\n'), 'paper.pdf', 'application/pdf');
      const alert = page.getByRole('alert');
      await alert.waitFor();
      expect(await alert.textContent()).toBe(
        'Veuillez sélectionner un fichier image valide (PNG, JPG, WEBP).',
      );
      expect(await page.getAttribute('img[alt="Aperçu de la photo"]', 'src')).toBe(firstSrc);

      await dropFile(page, makePngFixture('teal'), 'second.png', 'image/png');
      await alert.waitFor({ state: 'detached' });
      expect(await page.getAttribute('img[alt="Aperçu de la photo"]', 'src')).not.toBe(firstSrc);
    } finally {
      await context.close();
    }
  });
});
