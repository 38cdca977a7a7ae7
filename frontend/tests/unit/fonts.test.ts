// @vitest-environment node
// The lettering faces as shipped: character set, metrics, names, shared advances and the
// hollow face's doubled contours; the arcade face's full-height accented capitals; and that the
// build scripts still make exactly these bytes.
import { describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { parse, type Font, type Glyph } from 'opentype.js';

const ROOT = resolve(__dirname, '../../..');
const FONTS = join(ROOT, 'frontend/public/fonts');
const WEB_FONTS = join(ROOT, 'frontend/src/styles/fonts');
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
  ...new Set([
    ...range(0x20, 0x7e).filter((c) => c !== 0x25),
    ...range(0xc0, 0xff).filter((c) => c !== 0xde && c !== 0xfe),
    ...codes('¡¢£¥¦¨«±´µ·¸»¿\u00ad'),
    ...codes('ŒœŠšŸƒˆ˜'),
    ...range(0x100, 0x17f).filter((c) => !'ĢģĦĶķĸĻļŅņŉŖŢţŦŧſ'.includes(String.fromCodePoint(c))),
    ...codes('–—‘’‚“”„†‡•…‰‹›'),
  ]),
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
  it('maps exactly the 300 characters of the lettering set', () => {
    expect(EXPECTED_CHARACTERS).toHaveLength(300);
    expect(mapped(font)).toEqual(EXPECTED_CHARACTERS);
  });

  it.each([
    ['%', 0x25],
    ['Ģ', 0x122],
    ['Þ', 0xde],
    ['þ', 0xfe],
  ])('leaves %s to the fallback face', (_char, code) => {
    expect(mapped(font)).not.toContain(code);
  });

  it.each([...'İıŞşĞğÇçÖöÜüŒœŸÉÈÊËÀÂÎÏÔÙÛ'])('draws %s itself', (char) => {
    expect(mapped(font)).toContain(char.codePointAt(0));
  });

  it('stands the dotted capital I as tall as I, with its dot above', () => {
    const plain = font.charToGlyph('I').getBoundingBox();
    const dotted = font.charToGlyph('İ').getBoundingBox();
    expect(dotted.y1).toBe(plain.y1);
    expect(dotted.y2).toBeGreaterThan(plain.y2);
    expect(font.charToGlyph('İ').advanceWidth).toBe(font.charToGlyph('I').advanceWidth);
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

describe('the arcade face', () => {
  const arcade = load('morlix_arcade.ttf');

  it.each([...'ÉÈÊËÏÎÔÛÙÜŸÀÂÄİĞŞÇÖ'])('draws %s with the whole capital under or over its mark', (char) => {
    const base = font(arcade, char.normalize('NFD')[0]);
    const accented = font(arcade, char);
    // The plain capital's outline is kept: same ink at the baseline's side and at the top.
    expect(accented.y2 > base.y2 || accented.y1 < base.y1).toBe(true);
    expect(Math.min(accented.y2, base.y2)).toBe(base.y2);
    expect(Math.max(accented.y1, base.y1)).toBe(base.y1);
  });

  function font(face: Font, char: string) {
    return face.charToGlyph(char).getBoundingBox();
  }

  it('is named as a face of its own', () => {
    const names = (arcade.names as unknown as NameTable).windows;
    expect(names.fontFamily.en).toBe('Morlix Arcade');
  });
});

describe('build scripts', () => {
  it('rebuild the shipped faces byte for byte', () => {
    const out = mkdtempSync(join(tmpdir(), 'faces-'));
    try {
      for (const script of ['build_faces.py', 'build_arcade.py']) {
        execFileSync(
          '/usr/bin/python3',
          [join(ROOT, 'tools/fonts', script), '--out', out, '--web-out', join(out, 'web')],
          { stdio: 'pipe' },
        );
      }
      for (const file of [...Object.values(FILES), 'OFL.txt', 'morlix_arcade.ttf', 'OFL-arcade.txt']) {
        expect(readFileSync(join(out, file)).equals(readFileSync(join(FONTS, file))), file).toBe(true);
      }
      for (const file of ['solid.woff2', 'hollow.woff2', 'arcade.woff2']) {
        expect(readFileSync(join(out, 'web', file)).equals(readFileSync(join(WEB_FONTS, file))), file).toBe(
          true,
        );
      }
    } finally {
      rmSync(out, { recursive: true, force: true });
    }
  }, 120_000);
});
