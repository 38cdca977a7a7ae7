// PNG pictures decoded by Chromium itself, so tests judge the colours a person would see.
import type { Page } from 'playwright-core';

export type Rgba = [number, number, number, number];

export interface DecodedImage {
  readonly width: number;
  readonly height: number;
  /** Four bytes a pixel, row by row. */
  readonly rgba: Uint8Array;
}

/** Decodes a PNG in the page and hands its pixels back. */
export async function decodePng(page: Page, png: Buffer): Promise<DecodedImage> {
  const decoded = await page.evaluate(async (base64) => {
    const image = new Image();
    image.src = `data:image/png;base64,${base64}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    const ctx = canvas.getContext('2d') as CanvasRenderingContext2D;
    ctx.drawImage(image, 0, 0);
    const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    // Back as base64 in slices: a spread of a whole picture's bytes would overflow the call stack.
    let binary = '';
    for (let at = 0; at < data.length; at += 0x8000)
      binary += String.fromCharCode(...data.subarray(at, at + 0x8000));
    return { width: canvas.width, height: canvas.height, base64: btoa(binary) };
  }, png.toString('base64'));
  return {
    width: decoded.width,
    height: decoded.height,
    rgba: new Uint8Array(Buffer.from(decoded.base64, 'base64')),
  };
}

export function pixelAt(image: DecodedImage, x: number, y: number): Rgba {
  const at = 4 * (y * image.width + x);
  return [image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]];
}
