// Framing a real photo in the full studio and checking the file that reaches the render service.
import { beforeEach, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { decodePng, pixelAt, type Rgba } from '../support/pagePixels';
import { useScriptedStudio } from '../support/scriptedStudio';
import type { UploadedField } from '../support/studioTestServer';

/** A 1200×800 JPEG in four flat quadrants, so the framing can be read back from the crop's pixels. */
function makeQuadrantPhoto(): Buffer {
  const dir = mkdtempSync(join(tmpdir(), 'crop-photo-'));
  try {
    const file = join(dir, 'photo.jpg');
    const quadrant = (colour: string) => ['-f', 'lavfi', '-i', `color=c=${colour}:s=600x400`];
    execFileSync(
      'ffmpeg',
      [
        '-hide_banner',
        '-loglevel',
        'error',
        '-y',
        ...quadrant('red'),
        ...quadrant('lime'),
        ...quadrant('blue'),
        ...quadrant('yellow'),
        '-filter_complex',
        '[0][1][2][3]xstack=inputs=4:layout=0_0|w0_0|0_h0|w0_h0',
        '-frames:v',
        '1',
        '-q:v',
        '2',
        file,
      ],
      { stdio: 'pipe' },
    );
    return readFileSync(file);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

const RED: Rgba = [255, 0, 0, 255];
const LIME: Rgba = [0, 255, 0, 255];
const BLUE: Rgba = [0, 0, 255, 255];
const YELLOW: Rgba = [255, 255, 0, 255];
const CLEAR: Rgba = [0, 0, 0, 0];
const PREVIEW_BACKGROUND: Rgba = [0x09, 0x0d, 0x16, 255];

function expectColour(actual: Rgba, expected: Rgba, where: string) {
  const close = actual.every((value, i) => Math.abs(value - expected[i]) <= 24);
  expect(close, `${where}: got rgba(${actual.join(', ')}), wanted rgba(${expected.join(', ')})`).toBe(true);
}

/** Decodes an image in the page and reads the given pixels back. */
async function pixelsOf(page: Page, bytes: Buffer, points: [number, number][]) {
  const image = await decodePng(page, bytes);
  return {
    width: image.width,
    height: image.height,
    pixels: points.map(([x, y]) => pixelAt(image, x, y)),
  };
}

async function previewPixels(page: Page, points: [number, number][]): Promise<Rgba[]> {
  return page.locator('dialog canvas').evaluate((canvas, points) => {
    const ctx = (canvas as HTMLCanvasElement).getContext('2d') as CanvasRenderingContext2D;
    return points.map(([x, y]) => [...ctx.getImageData(x, y, 1, 1).data] as Rgba);
  }, points);
}

describe('crop in the studio', () => {
  const studio = useScriptedStudio();
  let context: BrowserContext;
  let page: Page;
  const photo = makeQuadrantPhoto();

  beforeEach(async () => {
    await context?.close();
    context = await studio.browser.newContext({ locale: 'en-US', viewport: { width: 1080, height: 800 } });
    await context.route(
      (url) => !url.href.startsWith(studio.server.url),
      (route) => route.abort(),
    );
    page = await context.newPage();
    await page.goto(studio.server.url);
    await page
      .locator('input[type=file]')
      .setInputFiles({ name: 'holiday.jpg', mimeType: 'image/jpeg', buffer: photo });
  });

  const dialog = () => page.getByRole('dialog', { name: 'Position & Zoom Image' });
  const openCrop = async () => {
    await page.getByRole('button', { name: 'Crop / Center' }).click();
    await expect.poll(() => dialog().isVisible()).toBe(true);
    // The photo is drawn once it has loaded: wait for the top band to show the dark fill.
    await expect
      .poll(async () => (await previewPixels(page, [[300, 300]]))[0][3], { timeout: 10_000 })
      .toBe(255);
  };

  it('sends the framed photo as an 800×800 PNG with transparent margins', async () => {
    await openCrop();
    const before = await previewPixels(page, [
      [150, 150],
      [450, 150],
      [150, 450],
      [450, 450],
      [300, 50],
      [300, 550],
    ]);
    [RED, LIME, BLUE, YELLOW, PREVIEW_BACKGROUND, PREVIEW_BACKGROUND].forEach((colour, i) =>
      expectColour(before[i], colour, `preview point ${i}`),
    );

    await dialog().getByRole('slider', { name: 'Image Zoom Level' }).fill('0.5');
    const canvasBox = await dialog().locator('canvas').boundingBox();
    if (!canvasBox) throw new Error('crop canvas is not laid out');
    const start = { x: canvasBox.x + canvasBox.width / 2, y: canvasBox.y + canvasBox.height / 2 };
    await page.mouse.move(start.x, start.y);
    await page.mouse.down();
    await page.mouse.move(start.x + 15, start.y + 7, { steps: 3 });
    await page.mouse.move(start.x + 30, start.y + 15, { steps: 3 });
    await page.mouse.up();

    await dialog().getByRole('button', { name: 'Apply' }).click();
    await expect.poll(() => dialog().count()).toBe(0);
    const shown = await page.getByAltText('Subject Preview').getAttribute('src');
    expect(shown).toMatch(/^blob:/);

    const posted = page.waitForResponse(
      (r) => r.url().endsWith('/api/jobs') && r.request().method() === 'POST',
    );
    await page.getByRole('button', { name: 'GENERATE VIDEO' }).first().click();
    await posted;
    const fields = studio.server.lastUpload() as UploadedField[];
    const file = fields.find((field) => field.name === 'file')?.file;
    if (!file) throw new Error('no file field in the upload');
    expect(file.name).toBe('cropped_subject.png');
    expect(file.type).toBe('image/png');
    expect(file.bytes.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));

    // Zoom 0.5 and a pan of (30, 15) CSS px: the photo spans 400×266.67 centred on (440, 420).
    const { width, height, pixels } = await pixelsOf(page, file.bytes, [
      [0, 0],
      [799, 0],
      [0, 799],
      [799, 799],
      [400, 100],
      [230, 420],
      [650, 420],
      [440, 280],
      [440, 560],
      [340, 353],
      [540, 353],
      [340, 487],
      [540, 487],
    ]);
    expect([width, height]).toEqual([800, 800]);
    const expected = [CLEAR, CLEAR, CLEAR, CLEAR, CLEAR, CLEAR, CLEAR, CLEAR, CLEAR, RED, LIME, BLUE, YELLOW];
    expected.forEach((colour, i) => expectColour(pixels[i], colour, `crop point ${i}`));
  });

  it('Escape and the close button leave through the studio; the backdrop keeps the dialog', async () => {
    await openCrop();
    await page.mouse.click(5, 5);
    expect(await dialog().isVisible()).toBe(true);

    await page.keyboard.press('Escape');
    await expect.poll(() => dialog().count()).toBe(0);
    await openCrop();
    await dialog().getByRole('button', { name: 'Close dialog' }).click();
    await expect.poll(() => dialog().count()).toBe(0);
    // Neither closing replaced the photo.
    const shown = await page.getByAltText('Subject Preview').getAttribute('src');
    expect(shown).toMatch(/^blob:/);
    await openCrop();
    expect(await dialog().isVisible()).toBe(true);
  });

  it('one finger pans the photo; a second finger freezes it', async () => {
    await openCrop();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
    const box = await dialog().locator('canvas').boundingBox();
    if (!box) throw new Error('crop canvas is not laid out');
    const at = (id: number, dx: number, dy: number) => ({
      id,
      x: box.x + box.width / 2 + dx,
      y: box.y + box.height / 2 + dy,
    });
    const touch = (type: 'touchStart' | 'touchMove' | 'touchEnd', touchPoints: ReturnType<typeof at>[]) =>
      cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
    // Left edge and top edge of the photo: dark before it, red from it on.
    const edges = (): Promise<Rgba[]> =>
      previewPixels(page, [
        [15, 200],
        [45, 200],
        [200, 108],
        [200, 122],
      ]);

    await touch('touchStart', [at(1, 0, 0)]);
    await touch('touchMove', [at(1, 15, 7)]);
    await touch('touchMove', [at(1, 30, 15)]);
    await expect.poll(async () => (await edges())[0]).toEqual(PREVIEW_BACKGROUND);
    const panned = await edges();
    [PREVIEW_BACKGROUND, RED, PREVIEW_BACKGROUND, RED].forEach((colour, i) =>
      expectColour(panned[i], colour, `panned edge ${i}`),
    );

    await touch('touchStart', [at(1, 30, 15), at(2, 100, 100)]);
    await touch('touchMove', [at(1, 130, 115), at(2, 200, 200)]);
    await touch('touchEnd', []);
    expect(await edges()).toEqual(panned);
    await cdp.detach();
  });

  it('reopening after an applied crop starts from the uncropped photo at zoom 1', async () => {
    await openCrop();
    await dialog().getByRole('slider', { name: 'Image Zoom Level' }).fill('3');
    await dialog().getByRole('button', { name: 'Apply' }).click();
    await expect.poll(() => dialog().count()).toBe(0);

    await openCrop();
    expect(await dialog().getByRole('slider', { name: 'Image Zoom Level' }).inputValue()).toBe('1');
    const pixels = await previewPixels(page, [
      [150, 150],
      [450, 450],
      [300, 50],
    ]);
    expectColour(pixels[0], RED, 'top left quadrant');
    expectColour(pixels[1], YELLOW, 'bottom right quadrant');
    expectColour(pixels[2], PREVIEW_BACKGROUND, 'band above the photo');
  });

  it('frames with the keyboard alone: Apply holds the focus, arrows move, + and - zoom, focus returns to the photo', async () => {
    await openCrop();
    expect(await page.evaluate(() => document.activeElement?.textContent?.trim())).toBe('Apply');
    // The top-left (red) quadrant ends at the preview's middle; a long step right carries it past x = 320.
    expectColour((await previewPixels(page, [[320, 150]]))[0], LIME, 'before moving');
    await page.keyboard.press('Shift+ArrowRight');
    expectColour((await previewPixels(page, [[320, 150]]))[0], RED, 'after Shift+Right');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowDown');
    expectColour((await previewPixels(page, [[320, 150]]))[0], RED, 'after Left and Down');

    const zoom = dialog().getByRole('slider');
    await page.keyboard.press('+');
    expect(await zoom.inputValue()).toBe('1.05');
    for (let i = 0; i < 3; i++) await page.keyboard.press('-');
    expect(await zoom.inputValue()).toBe('0.9');
    for (let i = 0; i < 60; i++) await page.keyboard.press('+');
    expect(await zoom.inputValue()).toBe('3');

    await page.keyboard.press('Enter');
    await expect.poll(() => dialog().count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('photo-zone');

    await openCrop();
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog().count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('photo-zone');
  });
});
