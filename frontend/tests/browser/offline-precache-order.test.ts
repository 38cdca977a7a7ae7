import { describe, expect, it } from 'vitest';
import { orderPrecacheEntries } from '../../build/pwa';

// The build's last word on the offline list: fixed download order, and no
// build at all when a part of the app shell is missing.

const entry = (url: string) => ({ url, revision: url.startsWith('assets/') ? null : `rev-${url}`, size: 1 });
const SHELL = [
  'registerSW.js',
  'index.html',
  'assets/index-B.js',
  'assets/index-C.css',
  'assets/outfit-latin-400-D.woff2',
  'favicon.svg',
  'pwa-192x192.svg',
  'pwa-512x512.svg',
  'manifest.webmanifest',
];

async function order(urls: string[]): Promise<string[]> {
  const result = await orderPrecacheEntries(urls.map(entry));
  return result.manifest.map((e) => e.url);
}

describe('precache order', () => {
  it.each([
    ['already in order', SHELL, SHELL],
    ['reversed', [...SHELL].reverse(), SHELL],
    [
      'with split script chunks and style sheets, each group sorted by name',
      ['assets/z.css', ...SHELL, 'assets/a-chunk.js', 'assets/0.css'],
      [
        'registerSW.js',
        'index.html',
        'assets/a-chunk.js',
        'assets/index-B.js',
        'assets/0.css',
        'assets/index-C.css',
        'assets/z.css',
        'assets/outfit-latin-400-D.woff2',
        'favicon.svg',
        'pwa-192x192.svg',
        'pwa-512x512.svg',
        'manifest.webmanifest',
      ],
    ],
  ])('puts the shell %s into download order', async (_label, input, expected) => {
    expect(await order(input)).toEqual(expected);
  });

  it('keeps each entry with its own revision', async () => {
    const result = await orderPrecacheEntries([...SHELL].reverse().map(entry));
    expect(result.manifest).toEqual(SHELL.map(entry));
  });

  it.each([
    ['favicon.svg', ['favicon.svg']],
    ['assets/index-C.css', ['assets/*.css']],
    ['manifest.webmanifest', ['manifest.webmanifest']],
    ['assets/outfit-latin-400-D.woff2', ['assets/*.woff2']],
  ])('refuses to build a shell without %s', async (missing, named) => {
    const run = () => order(SHELL.filter((url) => url !== missing));
    await expect(run()).rejects.toThrow(`offline shell is missing ${named.join(', ')}`);
  });

  it('does not take a nested file for a top-level part', async () => {
    const input = SHELL.filter((url) => url !== 'favicon.svg').concat('icons/favicon.svg');
    await expect(order(input)).rejects.toThrow('favicon.svg');
  });
});
