// The road against the real render service: the tiles never mark a stage done while it runs, a job
// can be cancelled, and the engine light follows the service.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../support/chromium';
import { startRenderService, type RenderService } from '../support/renderService';
import { dropFile, openStudio } from '../support/studioPage';

// A real photo with a person in it, from the cut-out stage's own fixtures.
const PHOTO = fileURLToPath(
  new URL('../../../render/cutout/tests/fixtures/astronaut_256.png', import.meta.url),
);

let service: RenderService;
let browser: Browser;
let photo: Buffer;

beforeAll(async () => {
  photo = readFileSync(PHOTO);
  service = await startRenderService();
  browser = await launchChromium();
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await service?.stop();
});

interface Sample {
  status: string;
  percent: number;
  tiles: string[];
}

// Watches the progress panel from inside the page, so no short stage slips between two looks.
function recordProgress(page: Page): Promise<void> {
  return page.evaluate(() => {
    const samples: Sample[] = [];
    (window as unknown as { samples: Sample[] }).samples = samples;
    const look = () => {
      const panel = document.querySelector('[data-status]');
      if (!panel) return;
      samples.push({
        status: panel.getAttribute('data-status') ?? '',
        percent: Number.parseInt(
          document.querySelector('[data-testid=progress-percent]')?.textContent ?? '0',
          10,
        ),
        tiles: [...document.querySelectorAll('[data-stage-state]')].map(
          (t) => t.getAttribute('data-stage-state') ?? '',
        ),
      });
    };
    new MutationObserver(look).observe(document.body, {
      subtree: true,
      childList: true,
      attributes: true,
      characterData: true,
    });
  });
}

const TILE_OF: Record<string, number> = {
  REMOVING_BACKGROUND: 0,
  GENERATING_SILHOUETTE: 1,
  RENDERING_VIDEO: 2,
};
// From 65 % the frames are drawn and the file is being finished: the last tile's work.
const FINISHING_FROM = 65;
const workingTile = (sample: { status: string; percent: number }) =>
  sample.status === 'RENDERING_VIDEO' && sample.percent >= FINISHING_FROM ? 3 : TILE_OF[sample.status];

describe('the studio on the real render service', () => {
  it('shows each stage running, never done early, then plays the video', async () => {
    const { context, page } = await openStudio(browser, service.url, { storage: { morlix_lang: 'en' } });
    try {
      await page.waitForSelector('[data-engine=online]');
      await dropFile(page, photo, 'astronaut.png', 'image/png');
      await page.locator('#name').pressSequentially('eileen');
      await page.getByRole('button', { name: /1:1/ }).click();
      await recordProgress(page);
      const [submit] = await Promise.all([
        page.waitForRequest((r) => r.url().endsWith('/api/jobs') && r.method() === 'POST'),
        page.keyboard.press('Control+Enter'),
      ]);
      // A job that names a photo whose cut-out is made skips the model: its first stage is then as
      // brief as the silhouette's.
      const sentFile = (submit.postDataBuffer() ?? Buffer.alloc(0)).includes('name="file"');
      await page.waitForSelector('[data-testid=result-panel][data-playback=playing]', { timeout: 240_000 });
      await page.waitForFunction(() => (document.querySelector('video')?.currentTime ?? 0) > 0);
      expect(await page.getAttribute('[data-testid=result-panel]', 'data-format')).toBe('square');

      const samples = await page.evaluate(() => (window as unknown as { samples: Sample[] }).samples);
      const running = samples.filter((s) => s.status in TILE_OF);
      // The silhouette stage can begin and end between two of the studio's polls (it takes a few
      // tenths of a second), so only the two long stages must have been seen running; every
      // stage that was seen is checked below.
      const seen = new Set(running.map((s) => s.status));
      const longStages = sentFile ? ['REMOVING_BACKGROUND', 'RENDERING_VIDEO'] : ['RENDERING_VIDEO'];
      for (const longStage of longStages) expect(seen).toContain(longStage);
      for (const sample of running) {
        // The stage being worked on is never shown as done, nor any after it.
        expect(sample.tiles.slice(workingTile(sample)), JSON.stringify(sample)).not.toContain('done');
      }
      for (let i = 1; i < samples.length; i++)
        expect(samples[i].percent).toBeGreaterThanOrEqual(samples[i - 1].percent);
    } finally {
      await context.close();
    }
  });

  it('cancels a running job on the service and returns to the editor', async () => {
    const { context, page } = await openStudio(browser, service.url);
    try {
      await dropFile(page, photo, 'astronaut.png', 'image/png');
      // The photo is taken once it is read and decoded; a shortcut before that has nothing to send.
      await page.waitForSelector('img[alt="Subject Preview"]');
      const [submitted] = await Promise.all([
        page.waitForResponse((r) => r.url().endsWith('/api/jobs') && r.request().method() === 'POST'),
        page.keyboard.press('Control+Enter'),
      ]);
      const { job_id: jobId } = (await submitted.json()) as { job_id: string };
      // Before the frames are drawn: with a cut-out made in advance, the first stages may pass unseen.
      await page.waitForSelector('[data-status]');
      await page.getByRole('button', { name: 'Cancel' }).click();
      await page.waitForSelector('img[alt="Subject Preview"]');
      await expect
        .poll(async () => (await fetch(`${service.url}/api/jobs/${jobId}`)).json())
        .toMatchObject({ status: 'FAILED', code: 'cancelled' });
      // The worker is free again: the next job runs to its video.
      await page.keyboard.press('Control+Enter');
      await page.waitForSelector('[data-testid=result-panel] video', { timeout: 240_000 });
    } finally {
      await context.close();
    }
  });

  it('turns the engine light red once the service has stopped', async () => {
    const { context, page } = await openStudio(browser, service.url);
    try {
      await page.waitForSelector('[data-engine=online]');
      await service.stop();
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await page.waitForSelector('[data-engine=offline]');
      expect(await page.textContent('[data-engine]')).toBe('MORLIX ENGINE OFFLINE');
    } finally {
      await context.close();
    }
  });
});
