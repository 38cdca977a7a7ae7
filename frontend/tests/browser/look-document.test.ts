// The built document shell and the brand images, as the web view and the desktop bundle get them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { isAbsolute, join, resolve } from 'node:path';
import { JSDOM } from 'jsdom';
import type { Browser, Page } from 'playwright-core';
import { launchChromium } from '../support/chromium';
import { decodePng } from '../support/pagePixels';
import { outlineIcons } from '../../src/icons';

const FRONTEND = resolve(__dirname, '../..');
const ROOT = resolve(FRONTEND, '..');
const DIST = (() => {
  const fromEnv = process.env.MORLIX_DIST;
  if (!fromEnv) return join(FRONTEND, 'dist');
  return isAbsolute(fromEnv) ? fromEnv : resolve(process.cwd(), fromEnv);
})();

function dist(path: string): Buffer {
  const file = join(DIST, path);
  if (!existsSync(file)) throw new Error(`${file} is missing: build the studio first or set MORLIX_DIST`);
  return readFileSync(file);
}

// Tag and every attribute of each head entry, in document order; null marks a hashed name.
const HEAD: [string, Record<string, string | null>][] = [
  ['meta', { charset: 'UTF-8' }],
  ['link', { rel: 'icon', type: 'image/png', href: '/favicon-96x96.png', sizes: '96x96' }],
  ['link', { rel: 'icon', type: 'image/svg+xml', href: '/favicon.svg' }],
  ['link', { rel: 'shortcut icon', href: '/favicon.ico' }],
  ['link', { rel: 'apple-touch-icon', sizes: '180x180', href: '/apple-touch-icon.png' }],
  ['meta', { name: 'apple-mobile-web-app-title', content: 'Vidi Zovu' }],
  ['meta', { name: 'viewport', content: 'width=device-width, initial-scale=1.0, viewport-fit=cover' }],
  ['meta', { name: 'color-scheme', content: 'light dark' }],
  ['meta', { name: 'theme-color', content: '#DC2626' }],
  [
    'meta',
    { name: 'description', content: 'Who is Rera Morlix - Create your own Pokémon reveal meme video!' },
  ],
  ['title', {}],
  ['script', { type: 'module', crossorigin: '', src: null }],
  ['link', { rel: 'stylesheet', crossorigin: '', href: null }],
  ['link', { rel: 'manifest', href: '/manifest.webmanifest' }],
  ['script', { id: null, src: '/registerSW.js' }],
];

describe('document shell', () => {
  const html = () => dist('index.html').toString('utf8');
  const doc = () => new JSDOM(html()).window.document;

  it('is an HTML5 document in Turkish titled "Who is Rera Morlix?"', () => {
    expect(html()).toMatch(/^<!doctype html>/i);
    const d = doc();
    expect(d.documentElement.getAttribute('lang')).toBe('tr');
    expect(d.title).toBe('Who is Rera Morlix?');
  });

  it('holds the fifteen head entries in order with exactly their attributes', () => {
    const entries = [...doc().head.children];
    expect(entries.map((e) => e.tagName.toLowerCase())).toEqual(HEAD.map(([tag]) => tag));
    entries.forEach((element, i) => {
      const [, wanted] = HEAD[i];
      const got = Object.fromEntries([...element.attributes].map((a) => [a.name, a.value]));
      expect(Object.keys(got).sort(), `entry ${i + 1}`).toEqual(Object.keys(wanted).sort());
      for (const [name, value] of Object.entries(wanted)) {
        if (value !== null) expect(got[name], `entry ${i + 1} ${name}`).toBe(value);
      }
    });
    // The loader is a classic script, the studio a module; neither carries inline code.
    expect(entries[14].getAttribute('type')).toBeNull();
    expect(entries.filter((e) => e.tagName === 'SCRIPT').every((e) => e.textContent === '')).toBe(true);
  });

  it('names the hashed studio script and style sheet under /assets/, and both exist', () => {
    const entries = [...doc().head.children];
    const script = entries[11].getAttribute('src') ?? '';
    const sheet = entries[12].getAttribute('href') ?? '';
    expect(script).toMatch(/^\/assets\/index-[\w-]{8}\.js$/);
    expect(sheet).toMatch(/^\/assets\/index-[\w-]{8}\.css$/);
    expect(dist(script).length).toBeGreaterThan(0);
    expect(dist(sheet).toString('utf8')).toContain('--studio-bg');
  });

  it('gives the body its page classes and an empty mount point as its only child', () => {
    const body = doc().body;
    expect([...body.classList].sort()).toEqual(
      [
        'bg-slate-950',
        'min-h-screen',
        'selection:bg-poke-yellow',
        'selection:text-slate-900',
        'text-slate-100',
      ].sort(),
    );
    expect(body.children).toHaveLength(1);
    expect(body.children[0].outerHTML).toBe('<div id="root"></div>');
  });

  it('ships the lettering faces, their licence and their declarations', () => {
    expect(dist('fonts/OFL.txt').equals(readFileSync(join(FRONTEND, 'public/fonts/OFL.txt')))).toBe(true);
    const sheet = readdirSync(join(DIST, 'assets'))
      .filter((f) => f.endsWith('.css'))
      .map((f) => dist(`assets/${f}`).toString('utf8'))
      .join('');
    for (const [family, face] of [
      ['PokemonSolid', 'solid'],
      ['PokemonHollow', 'hollow'],
      ['MorlixArcade', 'arcade'],
    ]) {
      const declared = new RegExp(
        `font-family:${family};src:url\\("?\\/assets\\/(${face}-[\\w-]+\\.woff2)"?\\)\\s*format\\("woff2"\\)`,
      ).exec(sheet);
      expect(declared, family).not.toBeNull();
      const shipped = readFileSync(join(FRONTEND, 'src/styles/fonts', `${face}.woff2`));
      expect(dist(`assets/${declared![1]}`).equals(shipped), face).toBe(true);
    }
  });

  it('bundles no outline icon beyond the studio set', () => {
    const bundle = readdirSync(join(DIST, 'assets'))
      .filter((f) => f.endsWith('.js'))
      .map((f) => dist(`assets/${f}`).toString('utf8'))
      .join('');
    const bundled = [...bundle.matchAll(/name:\s*[`"']([a-z0-9-]+)[`"'],\s*size:\s*24\b/g)].map((m) => m[1]);
    expect(bundled.length).toBeGreaterThan(0);
    expect(bundled.filter((name) => !(name in outlineIcons))).toEqual([]);
  });
});

/** Width, height, bit depth and colour type from a PNG's header. */
function pngHeader(bytes: Buffer) {
  expect(bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]))).toBe(
    true,
  );
  expect(bytes.toString('latin1', 12, 16)).toBe('IHDR');
  return {
    width: bytes.readUInt32BE(16),
    height: bytes.readUInt32BE(20),
    depth: bytes[24],
    colourType: bytes[25],
  };
}

/** Size and bit count of each image in a Windows icon file. */
function icoImages(bytes: Buffer) {
  expect(bytes.readUInt16LE(0)).toBe(0);
  expect(bytes.readUInt16LE(2)).toBe(1);
  return Array.from({ length: bytes.readUInt16LE(4) }, (_, i) => {
    const at = 6 + 16 * i;
    return { size: bytes[at] || 256, bits: bytes.readUInt16LE(at + 6) };
  });
}

describe('brand images', () => {
  let browser: Browser;
  let page: Page;

  beforeAll(async () => {
    browser = await launchChromium();
    page = await browser.newPage();
  });

  afterAll(async () => {
    await browser?.close();
  });

  /** Per-pixel alpha of a PNG, decoded by Chromium. */
  async function alpha(png: Buffer): Promise<{ width: number; height: number; values: number[] }> {
    const { width, height, rgba } = await decodePng(page, png);
    return { width, height, values: Array.from({ length: width * height }, (_, i) => rgba[4 * i + 3]) };
  }

  it('the two app-icon vectors are the same bytes: the ball emblem as drawn', () => {
    const small = dist('pwa-192x192.svg');
    expect(small.equals(dist('pwa-512x512.svg'))).toBe(true);
    const svg = new JSDOM(small.toString('utf8'), { contentType: 'image/svg+xml' }).window.document
      .documentElement;
    expect(svg.getAttribute('viewBox')).toBe('0 0 512 512');
    expect([svg.getAttribute('width'), svg.getAttribute('height')]).toEqual(['100%', '100%']);
    const shapes = [...svg.children].map((el) =>
      [
        el.tagName,
        ...['cx', 'cy', 'r', 'd', 'x', 'y', 'width', 'height', 'fill', 'stroke', 'stroke-width']
          .filter((a) => el.hasAttribute(a))
          .map((a) => `${a}=${el.getAttribute(a)}`),
      ].join(' '),
    );
    expect(shapes).toEqual([
      'circle cx=256 cy=256 r=240 fill=#EE1515 stroke=#111827 stroke-width=24',
      'path d=M 16 256 A 240 240 0 0 0 496 256 Z fill=#F8FAFC',
      'rect x=16 y=240 width=480 height=32 fill=#111827',
      'circle cx=256 cy=256 r=72 fill=#111827',
      'circle cx=256 cy=256 r=48 fill=#F8FAFC stroke=#111827 stroke-width=8',
      'circle cx=256 cy=256 r=24 fill=#FFFFFF',
    ]);
    expect(dist('favicon.svg').toString('utf8')).toContain('viewBox="0 0 512 512"');
  });

  it.each([
    ['favicon-96x96.png', 96, 1],
    ['apple-touch-icon.png', 180, 2],
  ])('%s is %ipx RGBA with %i clear pixel columns at each side', async (file, size, clear) => {
    const png = dist(file);
    expect(pngHeader(png)).toEqual({ width: size, height: size, depth: 8, colourType: 6 });
    const { values } = await alpha(png);
    const column = (x: number) => Array.from({ length: size }, (_, y) => values[y * size + x]);
    for (let x = 0; x < clear; x++) {
      expect(Math.max(...column(x)), `column ${x}`).toBe(0);
      expect(Math.max(...column(size - 1 - x)), `column ${size - 1 - x}`).toBe(0);
    }
    expect(Math.max(...column(clear)), 'the ball reaches the next column').toBeGreaterThan(0);
    expect(values[(size / 2) * size + size / 2]).toBe(255);
  });

  it.each([192, 512])('the %i px web-app-manifest image is fully opaque', async (size) => {
    const png = dist(`web-app-manifest-${size}x${size}.png`);
    expect(pngHeader(png)).toEqual({ width: size, height: size, depth: 8, colourType: 6 });
    const { values } = await alpha(png);
    expect(values).toHaveLength(size * size);
    expect(values.reduce((low, v) => Math.min(low, v), 255)).toBe(255);
  });

  it('favicon.ico holds 48, 32 and 16 pixel images of 32 bits', () => {
    expect(icoImages(dist('favicon.ico'))).toEqual([
      { size: 48, bits: 32 },
      { size: 32, bits: 32 },
      { size: 16, bits: 32 },
    ]);
  });

  it.each([
    ['32x32.png', 32],
    ['128x128.png', 128],
    ['128x128@2x.png', 256],
  ])('the desktop bundle icon %s is %ipx RGBA', (file, size) => {
    const png = readFileSync(join(ROOT, 'shell/icons', file));
    expect(pngHeader(png)).toEqual({ width: size, height: size, depth: 8, colourType: 6 });
  });

  it('the desktop bundle carries icns and ico containers', () => {
    const icns = readFileSync(join(ROOT, 'shell/icons/icon.icns'));
    expect(icns.toString('latin1', 0, 4)).toBe('icns');
    expect(icns.readUInt32BE(4)).toBe(icns.length);
    const ico = icoImages(readFileSync(join(ROOT, 'shell/icons/icon.ico')));
    expect(ico.map((i) => i.size)).toEqual(expect.arrayContaining([16, 32, 48, 256]));
    expect(ico.every((i) => i.bits === 32)).toBe(true);
  });
});

describe('brand image script', () => {
  it('rebuilds every committed brand image byte for byte', () => {
    const scratch = mkdtempSync(join(tmpdir(), 'brand-'));
    try {
      const publicDir = join(scratch, 'public');
      const shellDir = join(scratch, 'shell');
      execFileSync('bash', [join(ROOT, 'tools/brand/make-images.sh')], {
        env: { ...process.env, BRAND_PUBLIC_DIR: publicDir, BRAND_SHELL_ICONS_DIR: shellDir },
        stdio: 'pipe',
      });
      const made = [
        ...readdirSync(publicDir).map((f) => [join(publicDir, f), join(FRONTEND, 'public', f)]),
        ...readdirSync(shellDir).map((f) => [join(shellDir, f), join(ROOT, 'shell/icons', f)]),
      ];
      expect(made).toHaveLength(13);
      for (const [fresh, committed] of made) {
        expect(readFileSync(fresh).equals(readFileSync(committed)), committed).toBe(true);
      }
    } finally {
      rmSync(scratch, { recursive: true, force: true });
    }
  }, 120_000);
});
