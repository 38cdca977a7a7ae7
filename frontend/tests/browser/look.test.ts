// The studio's style sheet in Chromium: a fixture page built with the real sheet, read back
// through computed styles in both colour schemes, at several widths and pointer kinds.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { createServer, type Server } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, normalize, resolve, sep } from 'node:path';
import type { AddressInfo } from 'node:net';
import { build } from 'vite';
import tailwindcss from '@tailwindcss/vite';
import preact from '@preact/preset-vite';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { launchChromium } from '../support/chromium';
import { contentTypeOf } from '../support/contentTypes';

const FRONTEND = resolve(__dirname, '../..');
const FIXTURE = join(FRONTEND, 'tests/fixtures/look');

function serve(root: string): Promise<Server> {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': contentTypeOf(file) });
    res.end(readFileSync(file));
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

type Scheme = 'dark' | 'light';
interface View {
  scheme: Scheme;
  width?: number;
  touch?: boolean;
  systemScheme?: Scheme;
}

let outDir: string;
let server: Server;
let origin: string;
let browser: Browser;
let css: string;
const contexts: BrowserContext[] = [];

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'look-fixture-'));
  await build({
    root: FIXTURE,
    configFile: false,
    logLevel: 'error',
    publicDir: join(FRONTEND, 'public'),
    plugins: [preact(), tailwindcss()],
    build: { outDir, emptyOutDir: true },
  });
  const assets = join(outDir, 'assets');
  css = readdirSync(assets)
    .filter((f) => f.endsWith('.css'))
    .map((f) => readFileSync(join(assets, f), 'utf8'))
    .join('\n');
  server = await serve(outDir);
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  browser = await launchChromium();
});

afterEach(async () => {
  for (const context of contexts.splice(0)) await context.close();
});

afterAll(async () => {
  await browser?.close();
  await new Promise((done) => server?.close(done));
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

async function open({ scheme, width = 1024, touch = false, systemScheme }: View): Promise<Page> {
  const context = await browser.newContext({
    viewport: { width, height: 900 },
    hasTouch: touch,
    isMobile: touch,
    colorScheme: systemScheme ?? (scheme === 'dark' ? 'light' : 'dark'),
  });
  contexts.push(context);
  // Only this machine's fixture server: the web-font service stays out of reach.
  await context.route(
    (url) => !url.href.startsWith(origin),
    (route) => route.abort(),
  );
  const page = await context.newPage();
  await page.goto(origin);
  await page.evaluate((dark) => document.documentElement.classList.toggle('dark', dark), scheme === 'dark');
  return page;
}

/** How Chromium writes CSS colours once computed, so the intended values compare with computed ones. */
function colours(page: Page, values: readonly string[]): Promise<string[]> {
  return page.evaluate((list) => {
    const probe = document.createElement('i');
    document.body.append(probe);
    const out = list.map((v) => {
      probe.style.color = v;
      return getComputedStyle(probe).color;
    });
    probe.remove();
    return out;
  }, values);
}

async function colour(page: Page, value: string): Promise<string> {
  return (await colours(page, [value]))[0];
}

/** Chromium floors border widths to whole pixels; compare with what it makes of the wanted width. */
function borderWidth(page: Page, value: string): Promise<string> {
  return page.evaluate((v) => {
    const probe = document.createElement('i');
    probe.style.border = `${v} solid`;
    document.body.append(probe);
    const out = getComputedStyle(probe).borderTopWidth;
    probe.remove();
    return out;
  }, value);
}

async function setScheme(page: Page, scheme: Scheme): Promise<void> {
  await page.evaluate((dark) => document.documentElement.classList.toggle('dark', dark), scheme === 'dark');
}

function style(page: Page, selector: string, property: string, pseudo?: string): Promise<string> {
  return page.$eval(selector, (el, [p, ps]) => getComputedStyle(el, ps ?? null).getPropertyValue(p), [
    property,
    pseudo,
  ] as const);
}

const SCHEMES: Scheme[] = ['dark', 'light'];

describe('colour schemes', () => {
  const STUDIO_PROPERTIES: [string, string, string][] = [
    ['--studio-bg', '#090d16', '#f1f5f9'],
    ['--studio-deck', '#0f172a', '#fff'],
    ['--studio-surface', '#1e293b', '#f8fafc'],
    ['--studio-surface-raised', '#334155', '#e2e8f0'],
    ['--studio-border', '#334155', '#cbd5e1'],
    ['--studio-border-subtle', '#1e293b', '#e2e8f0'],
    ['--studio-border-focus', '#ffcb05', '#2563eb'],
    ['--studio-ink', '#f8fafc', '#0f172a'],
    ['--studio-ink-muted', '#94a3b8', '#64748b'],
    ['--scrollbar-track', '#090d16', '#f1f5f9'],
    ['--scrollbar-thumb', '#334155', '#94a3b8'],
    ['--poke-red', '#dc2626', '#dc2626'],
    ['--poke-red-hover', '#b91c1c', '#b91c1c'],
    ['--poke-yellow', '#ffcb05', '#ffcb05'],
    ['--poke-yellow-hover', '#eab308', '#eab308'],
    ['--poke-blue', '#2563eb', '#2563eb'],
    ['--poke-blue-hover', '#1d4ed8', '#1d4ed8'],
    ['--poke-dark', '#0f172a', '#0f172a'],
  ];

  it.each(SCHEMES)('root custom properties follow the dark class alone (%s)', async (scheme) => {
    // The operating system prefers the other scheme: it must change nothing.
    const page = await open({ scheme });
    const got = await colours(
      page,
      STUDIO_PROPERTIES.map(([property]) => `var(${property})`),
    );
    const want = await colours(
      page,
      STUDIO_PROPERTIES.map(([, dark, light]) => (scheme === 'dark' ? dark : light)),
    );
    expect(Object.fromEntries(STUDIO_PROPERTIES.map(([p], i) => [p, got[i]]))).toEqual(
      Object.fromEntries(STUDIO_PROPERTIES.map(([p], i) => [p, want[i]])),
    );
  });

  it.each([
    // scheme, system preference, page, page text, card, card border, bezel
    ['dark', 'light', '#090d16', '#f8fafc', '#0f172a', '#334155', '#1e293b'],
    ['dark', 'dark', '#090d16', '#f8fafc', '#0f172a', '#334155', '#1e293b'],
    ['light', 'dark', '#f1f5f9', '#0f172a', '#fff', '#cbd5e1', '#f8fafc'],
    ['light', 'light', '#f1f5f9', '#0f172a', '#fff', '#cbd5e1', '#f8fafc'],
  ] as const)(
    '%s scheme with the system preferring %s: page, card and bezel colours',
    async (scheme, systemScheme, pageBg, ink, card, cardBorder, bezel) => {
      const page = await open({ scheme, systemScheme });
      // The body's own classes name slate-950 and slate-100; the document rule wins.
      expect(await style(page, 'body', 'background-color')).toBe(await colour(page, pageBg));
      expect(await style(page, 'html', 'background-color')).toBe(await colour(page, pageBg));
      expect(await style(page, 'body', 'color')).toBe(await colour(page, ink));
      // The card names dark:bg-slate-900, a scheme value the named style outranks.
      expect(await style(page, '#card', 'background-color')).toBe(await colour(page, card));
      expect(await style(page, '#card', 'border-top-color')).toBe(await colour(page, cardBorder));
      expect(await style(page, '#card', 'box-shadow')).toBe(
        'rgba(0, 0, 0, 0.12) 0px 4px 16px 0px, rgba(0, 0, 0, 0.08) 0px 1px 3px 0px',
      );
      expect(await style(page, '#bezel', 'background-color')).toBe(await colour(page, bezel));
    },
  );

  it('palette entries and brand tokens are root custom properties with their exact values', async () => {
    const page = await open({ scheme: 'dark' });
    const palette: [string, string][] = [
      ['poke-red', '#ee1515'],
      ['poke-yellow', '#ffcb05'],
      ['poke-blue', '#2a75bb'],
      ['slate-100', 'oklch(96.8% .007 247.896)'],
      ['slate-200', 'oklch(92.9% .013 255.508)'],
      ['slate-300', 'oklch(86.9% .022 252.894)'],
      ['slate-400', 'oklch(70.4% .04 256.788)'],
      ['slate-500', 'oklch(55.4% .046 257.417)'],
      ['slate-600', 'oklch(44.6% .043 257.281)'],
      ['slate-700', 'oklch(37.2% .044 257.287)'],
      ['slate-800', 'oklch(27.9% .041 260.031)'],
      ['slate-900', 'oklch(20.8% .042 265.755)'],
      ['slate-950', 'oklch(12.9% .042 264.695)'],
      ['red-200', 'oklch(88.5% .062 18.334)'],
      ['red-400', 'oklch(70.4% .191 22.216)'],
      ['red-500', 'oklch(63.7% .237 25.331)'],
      ['red-600', 'oklch(57.7% .245 27.325)'],
      ['red-700', 'oklch(50.5% .213 27.518)'],
      ['red-800', 'oklch(44.4% .177 26.899)'],
      ['red-900', 'oklch(39.6% .141 25.723)'],
      ['red-950', 'oklch(25.8% .092 26.042)'],
      ['amber-400', 'oklch(82.8% .189 84.429)'],
      ['amber-500', 'oklch(76.9% .188 70.08)'],
      ['amber-600', 'oklch(66.6% .179 58.318)'],
      ['yellow-400', 'oklch(85.2% .199 91.936)'],
      ['green-500', 'oklch(72.3% .219 149.579)'],
      ['emerald-400', 'oklch(76.5% .177 163.223)'],
      ['emerald-500', 'oklch(69.6% .17 162.48)'],
      ['cyan-300', 'oklch(86.5% .127 207.078)'],
      ['cyan-400', 'oklch(78.9% .154 211.53)'],
      ['blue-400', 'oklch(70.7% .165 254.624)'],
      ['blue-500', 'oklch(62.3% .214 259.815)'],
      ['blue-600', 'oklch(54.6% .245 262.881)'],
      ['indigo-600', 'oklch(51.1% .262 276.966)'],
      ['fuchsia-400', 'oklch(74% .238 322.16)'],
      ['fuchsia-500', 'oklch(66.7% .295 322.15)'],
      ['fuchsia-600', 'oklch(59.1% .293 322.896)'],
      ['black', '#000'],
      ['white', '#fff'],
    ];
    const got = await colours(
      page,
      palette.map(([name]) => `var(--color-${name})`),
    );
    const want = await colours(
      page,
      palette.map(([, value]) => value),
    );
    expect(Object.fromEntries(palette.map(([n], i) => [n, got[i]]))).toEqual(
      Object.fromEntries(palette.map(([n], i) => [n, want[i]])),
    );
    // slate-50 is ours to choose: a near-white slate lighter than slate-100.
    const lightness = (v: string) => Number(/oklch\(([\d.]+)/.exec(v)?.[1] ?? NaN);
    const slate50 = await colour(page, 'var(--color-slate-50)');
    expect(lightness(slate50)).toBeGreaterThan(lightness(await colour(page, 'var(--color-slate-100)')));
    expect(lightness(slate50)).toBeLessThan(1);
  });

  it('stands in sRGB colours with alpha where colour mixing is unsupported', () => {
    expect(css).toMatch(/\.bg-amber-600\\\/70\{background-color:#dd7400b3\}/);
    expect(css).toMatch(
      /@supports \(color:color-mix\(in lab,\s*red,\s*red\)\)\{\.bg-amber-600\\\/70\{background-color:color-mix\(in oklab,\s*var\(--color-amber-600\) 70%,\s*transparent\)\}/,
    );
    expect(css).not.toMatch(/prefers-color-scheme:\s*dark\)\s*\{[^}]*--studio/);
  });
});

describe('precedence', () => {
  it('the bezel beats base, breakpoint and scheme borders and fills at every width', async () => {
    // Chromium draws 1.5px as 1px, so the declared width is read from the sheet itself.
    expect(css).toMatch(/\.studio-monitor-bezel\{[^}]*border:1\.5px solid var\(--studio-border\)/);
    const page = await open({ scheme: 'dark' });
    for (const scheme of SCHEMES) {
      for (const width of [500, 700, 900]) {
        await setScheme(page, scheme);
        await page.setViewportSize({ width, height: 900 });
        const where = `${scheme} at ${width}px`;
        expect(await style(page, '#bezel', 'border-top-style'), where).toBe('solid');
        expect(await style(page, '#bezel', 'border-left-width'), where).toBe(
          await borderWidth(page, '1.5px'),
        );
        expect(await style(page, '#bezel', 'border-left-width'), where).not.toBe(
          await borderWidth(page, '2px'),
        );
        expect(await style(page, '#bezel', 'border-bottom-color'), where).toBe(
          await colour(page, 'var(--studio-border)'),
        );
        expect(await style(page, '#bezel', 'background-color'), where).toBe(
          await colour(page, 'var(--studio-surface)'),
        );
        expect(await style(page, '#bezel', 'box-shadow'), where).toBe(
          'rgba(0, 0, 0, 0.25) 0px 2px 4px 0px inset',
        );
      }
    }
  });

  it('a hover value outranks the named style', async () => {
    const page = await open({ scheme: 'dark' });
    await page.hover('#bezel-hover');
    expect(await style(page, '#bezel-hover', 'border-top-color')).toBe(await colour(page, '#ffcb05'));
    expect(await style(page, '#bezel-hover', 'border-top-width')).toBe(await borderWidth(page, '1.5px'));
  });

  it('btn-tactile keeps only its own transition and its press beats a plain pressed value', async () => {
    const page = await open({ scheme: 'dark' });
    expect(await style(page, '#tactile', 'transition-property')).toBe('transform, filter, box-shadow');
    expect(await style(page, '#tactile', 'transition-duration')).toBe('0.08s, 0.08s, 0.08s');
    expect(await style(page, '#tactile', 'transition-timing-function')).toBe('ease, ease, ease');
    expect(await style(page, '#tactile', 'transform')).toBe('none');
    // Jump each 80ms transition to its end instead of waiting for it.
    const settled = () => page.$eval('#tactile', (el) => el.getAnimations().forEach((a) => a.finish()));
    await page.hover('#tactile');
    await page.mouse.down();
    await settled();
    expect(await style(page, '#tactile', 'transform')).toBe('matrix(1, 0, 0, 1, 0, 1.5)');
    await page.mouse.up();
    await settled();
    expect(await style(page, '#tactile', 'transform')).toBe('none');
  });

  it.each([
    // scheme, pointer can hover, plain hover target, scheme-hover target, group child
    ['dark', true, 'var(--color-slate-700)', 'var(--color-slate-600)', '#ffcb05'],
    ['light', true, 'var(--color-slate-700)', 'var(--color-slate-200)', '#ffcb05'],
    ['dark', false, 'var(--color-slate-900)', 'var(--color-slate-800)', 'var(--color-slate-500)'],
    ['light', false, 'var(--color-slate-100)', 'var(--color-slate-100)', 'var(--color-slate-500)'],
  ] as const)(
    'hover in the %s scheme where the pointer can hover: %s',
    async (scheme, canHover, plain, schemeHover, groupChild) => {
      const page = await open({ scheme, touch: !canHover });
      expect(await page.evaluate(() => matchMedia('(hover: hover)').matches)).toBe(canHover);
      await page.hover('#hover');
      expect(await style(page, '#hover', 'background-color')).toBe(await colour(page, plain));
      await page.hover('#scheme-hover');
      expect(await style(page, '#scheme-hover', 'background-color')).toBe(await colour(page, schemeHover));
      await page.hover('#group');
      expect(await style(page, '#group-child', 'color')).toBe(await colour(page, groupChild));
    },
  );

  it('keyboard focus draws a 2px outline in the colour the element names', async () => {
    const page = await open({ scheme: 'dark' });
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('tactile');
    expect(await style(page, '#tactile', 'outline-style')).toBe('solid');
    expect(await style(page, '#tactile', 'outline-width')).toBe('2px');
    expect(await style(page, '#tactile', 'outline-color')).toBe(await colour(page, '#ffcb05'));
  });
});

describe('lettering', () => {
  it('the classic stroke is thin below 40rem and thick from there', async () => {
    const page = await open({ scheme: 'light' });
    for (const [width, strokeWidth, shadow] of [
      [500, '1.5px', 'rgb(29, 44, 94) 0px 2px 0px'],
      [639, '1.5px', 'rgb(29, 44, 94) 0px 2px 0px'],
      [640, '3px', 'rgb(29, 44, 94) 0px 3px 0px'],
      [900, '3px', 'rgb(29, 44, 94) 0px 3px 0px'],
    ] as const) {
      await page.setViewportSize({ width, height: 900 });
      expect(await style(page, '#stroke', '-webkit-text-stroke-width'), `${width}px`).toBe(strokeWidth);
      expect(await style(page, '#stroke', '-webkit-text-stroke-color'), `${width}px`).toBe(
        'rgb(42, 117, 187)',
      );
      expect(await style(page, '#stroke', 'text-shadow'), `${width}px`).toBe(shadow);
    }
  });

  it('declares the three lettering faces, loads them and never fakes their bold', async () => {
    const page = await open({ scheme: 'dark' });
    const faces = await page.evaluate(async () => {
      await document.fonts.load('900 40px PokemonSolid', 'A');
      await document.fonts.load('900 40px PokemonHollow', 'A');
      await document.fonts.load('40px MorlixArcade', 'A');
      return [...document.fonts]
        .filter((f) => f.family.startsWith('Pokemon') || f.family === 'MorlixArcade')
        .map((f) => [f.family, f.weight, f.style, f.display, f.status].join(' '))
        .sort();
    });
    expect(faces).toEqual([
      'MorlixArcade 400 normal swap loaded',
      'PokemonHollow 400 normal swap loaded',
      'PokemonSolid 400 normal swap loaded',
    ]);
    expect(await style(page, '#title', 'font-family')).toBe('PokemonSolid, Righteous, sans-serif');
    expect(await style(page, '#stroke', 'font-family')).toBe('PokemonHollow, Righteous, sans-serif');
    expect(await style(page, '#title', 'font-synthesis-weight')).toBe('none');
    expect(await style(page, '#mono', 'font-family')).toBe(
      'ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, "Liberation Mono", "Courier New", monospace',
    );
    expect(await style(page, '#arcade', 'font-family')).toBe('MorlixArcade, monospace');
    expect(await style(page, '#studio', 'font-family')).toBe('Outfit, system-ui, sans-serif');
    expect(await style(page, 'body', 'font-family')).toBe(
      'Outfit, system-ui, -apple-system, BlinkMacSystemFont, sans-serif',
    );
  });
});

describe('animations', () => {
  const ANIMATIONS: {
    id: string;
    name: string;
    timing: string;
    duration: string;
    frames: [string, string][];
  }[] = [
    {
      id: 'wobble',
      name: 'wobble',
      duration: '0.8s',
      timing: 'ease-in-out',
      frames: [
        ['0%, 100%', 'transform: rotate(0deg)'],
        ['25%', 'transform: rotate(-20deg)'],
        ['75%', 'transform: rotate(20deg)'],
      ],
    },
    {
      id: 'pulse',
      name: 'pulse',
      duration: '2s',
      timing: 'cubic-bezier(0.4, 0, 0.6, 1)',
      frames: [['50%', 'opacity: 0.5']],
    },
    {
      id: 'ping',
      name: 'ping',
      duration: '1s',
      timing: 'cubic-bezier(0, 0, 0.2, 1)',
      frames: [['75%, 100%', 'transform: scale(2); opacity: 0']],
    },
    {
      id: 'bounce',
      name: 'bounce',
      duration: '1s',
      timing: 'ease',
      frames: [
        ['0%, 100%', 'transform: translateY(-25%); animation-timing-function: cubic-bezier(0.8, 0, 1, 1)'],
        ['50%', 'transform: none; animation-timing-function: cubic-bezier(0, 0, 0.2, 1)'],
      ],
    },
    {
      id: 'spin',
      name: 'spin',
      duration: '1s',
      timing: 'linear',
      frames: [['100%', 'transform: rotate(360deg)']],
    },
  ];

  it('runs the five animations with their timings and keyframes', async () => {
    const page = await open({ scheme: 'dark' });
    for (const a of ANIMATIONS) {
      expect(await style(page, `#${a.id}`, 'animation-name')).toBe(a.name);
      expect(await style(page, `#${a.id}`, 'animation-duration')).toBe(a.duration);
      expect(await style(page, `#${a.id}`, 'animation-timing-function')).toBe(a.timing);
      expect(await style(page, `#${a.id}`, 'animation-iteration-count')).toBe('infinite');
      // Each keyframe's declarations, resolved by Chromium, against the wanted ones resolved alike.
      const resolved = await page.evaluate(
        ({ name, wanted }) => {
          const probe = document.createElement('div');
          document.body.append(probe);
          const read = (text: string) => {
            probe.style.cssText = text;
            const s = getComputedStyle(probe);
            return [s.transform, s.opacity, s.animationTimingFunction].join(' | ');
          };
          const rules: CSSRule[] = [];
          const walk = (list: CSSRuleList) => {
            for (const rule of list) {
              rules.push(rule);
              if ('cssRules' in rule) walk((rule as CSSGroupingRule).cssRules);
            }
          };
          for (const sheet of document.styleSheets) walk(sheet.cssRules);
          const keyframes = rules.filter((r): r is CSSKeyframesRule => r instanceof CSSKeyframesRule);
          const own = keyframes.filter((r) => r.name === name);
          const frames = own.flatMap((r) => [...r.cssRules] as CSSKeyframeRule[]);
          const got = frames.map((f) => [f.keyText, read(f.style.cssText)]);
          const want = wanted.map(([key, text]) => [key, read(text)]);
          probe.remove();
          return { count: own.length, got, want };
        },
        { name: a.name, wanted: a.frames },
      );
      expect(resolved.count, a.name).toBe(1);
      expect(resolved.got, a.name).toEqual(resolved.want);
    }
  });
});

describe('document rules', () => {
  it('the modal backdrop is #090d16bf whatever the dialog names, and contains overscroll', async () => {
    const page = await open({ scheme: 'light' });
    await page.evaluate(() => (document.getElementById('dialog') as HTMLDialogElement).showModal());
    expect(await style(page, '#dialog', 'background-color', '::backdrop')).toBe(
      await colour(page, '#090d16bf'),
    );
    expect(await style(page, '#dialog', 'overscroll-behavior-y', '::backdrop')).toBe('contain');
    expect(await style(page, '#dialog', 'overscroll-behavior-y')).toBe('contain');
  });

  it('html and body carry the document rules', async () => {
    const page = await open({ scheme: 'dark' });
    for (const [selector, property, value] of [
      ['html', 'user-select', 'none'],
      ['body', 'user-select', 'none'],
      ['html', 'line-height', '24px'],
      ['html', 'tab-size', '4'],
      ['body', 'margin-top', '0px'],
      ['body', 'padding-left', '0px'],
      ['html', 'overflow-x', 'clip'],
      ['body', 'overflow-x', 'clip'],
      ['html', 'scrollbar-width', 'thin'],
      ['html', 'color-scheme', 'light dark'],
      ['body', '-webkit-font-smoothing', 'antialiased'],
      ['body', '-webkit-tap-highlight-color', 'rgba(0, 0, 0, 0)'],
    ] as const) {
      expect(await style(page, selector, property), `${selector} ${property}`).toBe(value);
    }
  });

  it('scrollbars take the thumb and track colours of the scheme', async () => {
    for (const [scheme, thumb, track] of [
      ['dark', '#334155', '#090d16'],
      ['light', '#94a3b8', '#f1f5f9'],
    ] as const) {
      const page = await open({ scheme });
      expect(await style(page, 'html', 'scrollbar-color')).toBe(
        `${await colour(page, thumb)} ${await colour(page, track)}`,
      );
    }
  });

  it('gradients run to the right, interpolated in OKLab', async () => {
    const page = await open({ scheme: 'dark' });
    const image = await style(page, '#gradient', 'background-image');
    expect(image).toMatch(/^linear-gradient\(to right in oklab, /);
    expect(image).toContain(await colour(page, '#ee1515'));
    expect(image).toContain(await colour(page, '#ffcb05'));
    expect(image).toContain(await colour(page, '#2a75bb'));
  });
});

describe('outline icons', () => {
  it('draws all 28 on a 24-unit grid with a round 2-unit stroke in the text colour, hidden from assistive technology', async () => {
    const page = await open({ scheme: 'dark' });
    const icons = await page.$$eval('#icons svg', (svgs) =>
      svgs.map((svg) => ({
        name: svg.id,
        attributes: [
          'viewBox',
          'width',
          'height',
          'fill',
          'stroke',
          'stroke-width',
          'stroke-linecap',
          'stroke-linejoin',
          'aria-hidden',
        ]
          .map((a) => `${a}=${svg.getAttribute(a)}`)
          .join(' '),
        shapes: svg.childElementCount,
        stroke: getComputedStyle(svg).stroke,
      })),
    );
    expect(icons).toHaveLength(29);
    const textColour = await style(page, '#icons', 'color');
    for (const icon of icons.slice(0, 28)) {
      expect(icon.attributes, icon.name).toBe(
        'viewBox=0 0 24 24 width=16 height=16 fill=none stroke=currentColor stroke-width=2 stroke-linecap=round stroke-linejoin=round aria-hidden=true',
      );
      expect(icon.shapes, icon.name).toBeGreaterThan(0);
      expect(icon.stroke, icon.name).toBe(textColour);
    }
    // A label given by a caller does not make the pictogram visible to assistive technology.
    expect(icons[28].attributes).toContain('aria-hidden=true');
    expect(icons[28].stroke).toBe(await colour(page, '#ffcb05'));
  });
});
