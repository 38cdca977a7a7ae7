// Shared pieces of the studio's component tests: real photo headers and a fetch that answers health checks.
import { act } from '@testing-library/preact';
import { vi } from 'vitest';

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** A file that starts like a PNG, which is all the studio looks at before the service sees it. */
export function pngFile(name = 'photo.png', rest = 'png'): File {
  return new File([new Uint8Array(PNG_SIGNATURE), rest], name, { type: 'image/png' });
}

/** Waits, rendering as it goes, until `done` holds; reading a file can take a while on a busy machine. */
export async function settleUntil(done: () => boolean, timeoutMs = 10_000): Promise<void> {
  const start = Date.now();
  while (!done()) {
    if (Date.now() - start > timeoutMs) throw new Error('the studio did not settle');
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 10));
    });
  }
}

export type ApiHandler = (path: string, init?: RequestInit) => Promise<Response>;

/** A service from before cut-outs: it knows no photo endpoint. */
export const noPhotoService: ApiHandler = async () =>
  Response.json({ detail: 'Not Found', code: 'not_found' }, { status: 404 });

/**
 * Stubs fetch: the engine's health answers as given, the photo endpoint goes to `photos` (by default a
 * service without one), every other request goes to `api`.
 */
export function stubFetch(
  api: ApiHandler,
  healthy: () => boolean = () => true,
  photos: ApiHandler = noPhotoService,
) {
  const apiCalls: { path: string; init?: RequestInit }[] = [];
  const photoCalls: { path: string; init?: RequestInit }[] = [];
  const fetch = vi.fn((path: string, init?: RequestInit) => {
    if (path === '/healthz' || path === '/api/health')
      return Promise.resolve(
        healthy() ? Response.json({ status: 'ok' }) : new Response('down', { status: 502 }),
      );
    if (path.startsWith('/api/photos')) {
      photoCalls.push({ path, init });
      return photos(path, init);
    }
    apiCalls.push({ path, init });
    return api(path, init);
  });
  vi.stubGlobal('fetch', fetch);
  return { fetch, apiCalls, photoCalls };
}
