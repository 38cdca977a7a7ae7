// @vitest-environment node
// The two lettering faces as shipped: character set, metrics, names, shared advances and the
// hollow face's doubled contours; and that the build script still makes exactly these bytes.
import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parse, type Font, type Glyph } from 'opentype.js';

const ROOT = resolve(__dirname, '../../..');
const FONTS = join(ROOT, 'frontend/public/fonts');
const FILES = { solid: 'pokemon_solid.ttf', hollow: 'pokemon_hollow.ttf' } as const;

function load(file: string): Font {
  const bytes = readFileSync(join(FONTS, file));
  return parse(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
}

const solid = load(FILES.solid);
const hollow = load(FILES.hollow);

function range(from: number, to: number): number[] {
  return Array.from({ length: to - from + 1 }, (_, i) => from + i);
}

const codes = (text: string) => [...text].map((c) => c.codePointAt(0)!);

const EXPECTED_CHARACTERS = [
  ...range(0x20, 0x7e).filter((c) => c !== 0x25),
  ...range(0xc0, 0xff).filter((c) => c !== 0xde && c !== 0xfe),
  ...codes('¡¢£¥¦¨«±´µ·¸»¿\u00ad'),
  ...codes('ŒœŠšŸƒˆ˜'),
  ...codes('–—‘’‚“”„†‡•…‰‹›'),
].sort((a, b) => a - b);

interface NameTable {
  windows: Record<string, Record<string, string>>;
}

interface Point {
  x: number;
  y: number;
  onCurve: boolean;
}

function mapped(font: Font): number[] {
  const cmap = font.tables.cmap as unknown as { glyphIndexMap: Record<string, number> };
  return Object.keys(cmap.glyphIndexMap)
    .map(Number)
    .sort((a, b) => a - b);
}

function glyphs(font: Font): Glyph[] {
  return Array.from({ length: font.numGlyphs }, (_, i) => font.glyphs.get(i));
}

function contours(glyph: Glyph): Point[][] {
  const g = glyph as unknown as { points?: Point[]; endPointIndices?: number[] };
  const points = g.points ?? [];
  const ends = g.endPointIndices ?? [];
  return ends.map((end, i) => points.slice(i === 0 ? 0 : ends[i - 1] + 1, end + 1));
}

function signedArea(points: Point[]): number {
  let total = 0;
  points.forEach((p, i) => {
    const q = points[(i + 1) % points.length];
    total += p.x * q.y - q.x * p.y;
  });
  return total / 2;
}

describe.each([
  ['solid', solid, 'Pokemon Solid'],
  ['hollow', hollow, 'Pokemon Hollow'],
] as const)('the %s face', (_, font, family) => {
  it('maps exactly the 194 characters of the lettering set', () => {
    expect(EXPECTED_CHARACTERS).toHaveLength(194);
    expect(mapped(font)).toEqual(EXPECTED_CHARACTERS);
  });

  it.each([
    ['%', 0x25],
    ['İ', 0x130],
    ['Ş', 0x15e],
    ['Ğ', 0x11e],
    ['ı', 0x131],
    ['ş', 0x15f],
    ['ğ', 0x11f],
    ['Þ', 0xde],
    ['þ', 0xfe],
  ])('leaves %s to the fallback face', (_char, code) => {
    expect(mapped(font)).not.toContain(code);
  });

  it('has a 2048-unit em, ascender 2048, descender -819, no line gap, so lines are 1.4 em', () => {
    const os2 = font.tables.os2 as Record<string, number>;
    const hhea = font.tables.hhea as Record<string, number>;
    expect(font.outlinesFormat).toBe('truetype');
    expect(font.unitsPerEm).toBe(2048);
    expect([hhea.ascender, hhea.descender, hhea.lineGap]).toEqual([2048, -819, 0]);
    expect([os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap]).toEqual([2048, -819, 0]);
    expect([os2.usWinAscent, os2.usWinDescent]).toEqual([2048, 819]);
    expect(os2.usWeightClass).toBe(400);
    expect((hhea.ascender - hhea.descender + hhea.lineGap) / font.unitsPerEm).toBeCloseTo(1.4, 3);
  });

  it('is named as one regular face of its own family', () => {
    const names = (font.names as unknown as NameTable).windows;
    expect(names.fontFamily.en).toBe(family);
    expect(names.fontSubfamily.en).toBe('Normal');
  });

  it('draws cartoon capitals whose ink runs past the advance and below the baseline', () => {
    const a = font.charToGlyph('A');
    const box = a.getBoundingBox();
    expect(box.x1).toBeLessThan(0);
    expect(box.x2).toBeGreaterThan(a.advanceWidth!);
    expect(box.y1).toBeLessThan(0);
    const capitals = [...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'].map((c) => font.charToGlyph(c).getBoundingBox());
    expect(capitals.filter((b) => b.y1 < 0).length).toBeGreaterThanOrEqual(20);
  });
});

describe('solid and hollow together', () => {
  it('share glyph order and every advance width, so switching never reflows', () => {
    expect(hollow.numGlyphs).toBe(solid.numGlyphs);
    const rows = (font: Font) => glyphs(font).map((g) => [g.name, g.advanceWidth]);
    expect(rows(hollow)).toEqual(rows(solid));
  });

  it('keeps each solid contour exactly and adds one counter-turning inner contour per contour', () => {
    for (const [s, h] of glyphs(solid).map((g, i) => [g, hollow.glyphs.get(i)] as const)) {
      const name = String(s.name);
      const solidContours = contours(s);
      const hollowContours = contours(h);
      expect(hollowContours.length, name).toBe(2 * solidContours.length);
      solidContours.forEach((contour, i) => {
        expect(hollowContours[2 * i], `${name} contour ${i}`).toEqual(contour);
        const twin = hollowContours[2 * i + 1];
        // The twin turns the other way and lies on the ink's side: smaller inside a filled
        // contour, larger around a counter.
        const area = signedArea(contour);
        const twinArea = signedArea(twin);
        expect(Math.sign(twinArea), `${name} contour ${i} direction`).toBe(-Math.sign(area));
        if (area < 0) expect(Math.abs(twinArea), `${name} contour ${i}`).toBeLessThan(Math.abs(area));
        else expect(Math.abs(twinArea), `${name} contour ${i}`).toBeGreaterThan(Math.abs(area));
      });
    }
  });
});

describe('build script', () => {
  it('rebuilds the shipped faces byte for byte', () => {
    const out = mkdtempSync(join(tmpdir(), 'faces-'));
    try {
      execFileSync('/usr/bin/python3', [join(ROOT, 'tools/fonts/build_faces.py'), '--out', out], {
        stdio: 'pipe',
      });
      for (const file of [...Object.values(FILES), 'OFL.txt']) {
        expect(readFileSync(join(out, file)).equals(readFileSync(join(FONTS, file))), file).toBe(true);
      }
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  }, 120_000);
});
