// Helpers that act on the studio page the way a person would: dropping files, typing, pressing keys.
import type { Browser, BrowserContext, Page } from 'playwright-core';

export interface StudioPageOptions {
  width?: number;
  height?: number;
  locale?: string;
  /** Values put into local storage before the studio starts. */
  storage?: Record<string, string>;
  /** A touch screen, as on a phone. */
  hasTouch?: boolean;
}

export async function openStudio(
  browser: Browser,
  url: string,
  options: StudioPageOptions = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 1080, height: options.height ?? 900 },
    locale: options.locale ?? 'en-US',
    acceptDownloads: true,
    hasTouch: options.hasTouch ?? false,
    // The offline worker would only get in the way of a scripted back end.
    serviceWorkers: 'block',
  });
  // Nothing outside this machine is reachable; fail such requests at once instead of waiting for them.
  await context.route(
    (url) => url.hostname !== '127.0.0.1',
    (route) => route.abort('internetdisconnected'),
  );
  if (options.storage) {
    await context.addInitScript((entries: Record<string, string>) => {
      for (const [key, value] of Object.entries(entries)) window.localStorage.setItem(key, value);
    }, options.storage);
  }
  const page = await context.newPage();
  await page.goto(url);
  await page.waitForSelector('[data-testid=drop-zone]');
  return { context, page };
}

/** Drops one file on the drop zone through a real drop event carrying a DataTransfer. */
export async function dropFile(page: Page, bytes: Buffer, name: string, type: string): Promise<void> {
  const transfer = await page.evaluateHandle(
    ({ base64, fileName, mediaType }) => {
      const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const dt = new DataTransfer();
      dt.items.add(new File([data], fileName, { type: mediaType }));
      return dt;
    },
    { base64: bytes.toString('base64'), fileName: name, mediaType: type },
  );
  await page.dispatchEvent('[data-testid=drop-zone]', 'dragover', { dataTransfer: transfer });
  await page.dispatchEvent('[data-testid=drop-zone]', 'drop', { dataTransfer: transfer });
}

/** The four stage tiles' states as the progress panel shows them. */
export function tileStates(page: Page): Promise<string[]> {
  return page.$$eval('[data-stage-state]', (tiles) =>
    tiles.map((tile) => tile.getAttribute('data-stage-state') ?? ''),
  );
}
