#!/usr/bin/python3
"""Builds the two lettering faces (solid and hollow) from the Titan One TrueType font.

The base font is licensed under the SIL Open Font License 1.1 with "Titan" as a reserved
name, so the derivatives carry names of their own and the licence travels beside them.

Solid: the base's glyphs for a fixed Latin character set, stretched into tall cartoon
capitals on a 2048-unit em whose ink runs past the advance width and below the baseline,
so that neighbouring letters overlap.
Hollow: every solid contour kept exactly, plus one contour inset by a constant distance
and turned the other way, so each shape becomes a band; advances are identical.

Deterministic: no hinting, no layout tables, fixed time stamps. Needs Debian's
python3-fonttools and python3-fontforge.
"""

import argparse
import os
import sys
import tempfile
from array import array
from pathlib import Path

import fontforge
from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates

from web_face import WEB_OUT_DIR, save_woff2

ROOT = Path(__file__).resolve().parents[2]
BASE_FONT = ROOT / 'frontend/node_modules/@expo-google-fonts/titan-one/400Regular/TitanOne_400Regular.ttf'
BASE_LICENCE = ROOT / 'frontend/node_modules/@expo-google-fonts/titan-one/LICENSE_FONT'
OUT_DIR = ROOT / 'frontend/public/fonts'

UNITS_PER_EM = 2048
ASCENDER = 2048
DESCENDER = -819

# Geometry relative to the base's 1000-unit em. The vertical stretch puts the capitals'
# ink from -565 to about 1850. Horizontally the ink is stretched more than the advance
# (A: ink about 1760 units wide on a 1476 advance), so every letter reaches into its
# neighbours, yet little enough that an announced line such as "IT'S ALEX!" still reads
# letter by letter; more overlap melts A, L, E and X into one blot.
X_SCALE = 2.45
Y_SCALE = 3.40
Y_SHIFT = -565
ADVANCE_SCALE = 2.0

# Distance from a solid contour to its inner twin in the hollow face.
HOLLOW_INSET = 70
# FontForge's overlap removal trips over some exact coincidences of a stroke with itself;
# a hair's change of the pen width avoids them. Tried in this order.
PEN_WIDTHS = (2 * HOLLOW_INSET, 2 * HOLLOW_INSET - 1, 2 * HOLLOW_INSET + 1, 2 * HOLLOW_INSET + 2)

# 1 January 2024, in seconds since 1904 (the TrueType epoch): a fixed stamp keeps
# rebuilds byte-identical.
TIMESTAMP = 3786825600

VERSION = '1.000'
COPYRIGHT = (
    'Copyright (c) 2011 Rodrigo Fuenzalida (hello@rfuenzalida.com), with Reserved Font Name '
    '"Titan One". Outlines rescaled, respaced and subset for the Who is Rera Morlix studio.'
)
LICENCE = (
    'This Font Software is licensed under the SIL Open Font License, Version 1.1. '
    'This license is available with a FAQ at: https://openfontlicense.org'
)
LICENCE_URL = 'https://openfontlicense.org'


# Latin Extended-A letters Titan One lacks (mostly comma-below forms); they stay with the
# fallback face.
LATIN_A_LEFT_OUT = 'ĢģĦĶķĸĻļŅņŉŖŢţŦŧſ'


def character_set():
    """The 300 characters both faces map: no '%', no thorn; every letter of Turkish, French
    and English in both cases, and most of Latin Extended-A."""
    chars = [c for c in range(0x20, 0x7F) if c != 0x25]
    chars += [c for c in range(0xC0, 0x100) if c not in (0xDE, 0xFE)]
    chars += [ord(c) for c in '¡¢£¥¦¨«±´µ·¸»¿'] + [0xAD]
    chars += [ord(c) for c in 'ŒœŠšŸƒˆ˜']
    chars += [c for c in range(0x100, 0x180) if chr(c) not in LATIN_A_LEFT_OUT]
    chars += [ord(c) for c in '–—‘’‚“”„†‡•…‰‹›']
    return sorted(set(chars))


# Letters the base lacks, put together from its own parts: (name, base glyph, glyph whose
# contours above the cap height are the accent). The accent is centred on the base's ink.
COMPOSED = {
    0x130: ('Idotaccent', 'I', 'Edotaccent'),
}
BASE_CAP_HEIGHT = 720


def composed_contours(glyf, base_name, accent_donor):
    body = base_contours(glyf, base_name)
    accent = [c for c in base_contours(glyf, accent_donor) if min(y for _, y, _ in c) > BASE_CAP_HEIGHT]
    if not accent:
        raise RuntimeError(f'{accent_donor} has no accent above the capitals')

    def centre(contours):
        xs = [x for contour in contours for x, _, _ in contour]
        return (min(xs) + max(xs)) / 2

    dx = round(centre(body) - centre(accent))
    return body + [[(x + dx, y, on) for x, y, on in contour] for contour in accent]


def empty_glyph():
    glyph = Glyph()
    glyph.numberOfContours = 0
    return glyph


def make_glyph(contours):
    """contours: list of [(x, y, on_curve)] in TrueType order."""
    if not contours:
        return empty_glyph()
    coords, flags, ends = [], [], []
    for contour in contours:
        for x, y, on in contour:
            coords.append((x, y))
            flags.append(1 if on else 0)
        ends.append(len(coords) - 1)
    glyph = Glyph()
    glyph.numberOfContours = len(ends)
    glyph.coordinates = GlyphCoordinates(coords)
    glyph.flags = array('B', flags)
    glyph.endPtsOfContours = ends
    glyph.program = ttProgram.Program()
    glyph.program.fromBytecode(b'')
    return glyph


def base_contours(glyf, name):
    coords, ends, flags = glyf[name].getCoordinates(glyf)
    contours, start = [], 0
    for end in ends:
        contours.append([(coords[i][0], coords[i][1], bool(flags[i] & 1)) for i in range(start, end + 1)])
        start = end + 1
    return contours


def inside(point, polygon):
    """Even-odd ray test of `point` against the polygon through a contour's points."""
    x, y = point
    crossings = 0
    for i, (x0, y0, _) in enumerate(polygon):
        x1, y1, _ = polygon[i - 1]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            crossings += 1
    return crossings % 2 == 1


def turned(points):
    points = list(reversed(points))
    first_on = next(i for i, p in enumerate(points) if p[2])
    return points[first_on:] + points[:first_on]


def orient(contours):
    """Turns every filled contour clockwise and every counter the other way, judged by how
    deeply each lies inside the others; a few base glyphs (the S of Ş, the C of Ç) draw their
    outline the other way round, which would put the hollow face's band outside the letter."""
    out = []
    for i, points in enumerate(contours):
        probe = points[0][:2]
        depth = sum(1 for j, other in enumerate(contours) if j != i and inside(probe, other))
        filled = depth % 2 == 0
        clockwise = signed_area(points) < 0
        out.append(points if filled == clockwise else turned(points))
    return out


def transform(contours, advance):
    """Stretches a base glyph and centres its ink in the new advance."""
    new_advance = round(advance * ADVANCE_SCALE)
    if not contours:
        return [], new_advance
    xs = [x * X_SCALE for contour in contours for x, _, _ in contour]
    shift = (new_advance - (max(xs) - min(xs))) / 2 - min(xs)
    out = [
        [(round(x * X_SCALE + shift), round(y * Y_SCALE + Y_SHIFT), on) for x, y, on in contour]
        for contour in contours
    ]
    return out, new_advance


def signed_area(points):
    """Shoelace over all points (off-curve ones too): the sign gives the direction."""
    total = 0.0
    for i, (x0, y0, _) in enumerate(points):
        x1, y1, _ = points[(i + 1) % len(points)]
        total += x0 * y1 - x1 * y0
    return total / 2


def ff_contour(points):
    contour = fontforge.contour()
    contour.is_quadratic = True
    for x, y, on in points:
        contour += fontforge.point(x, y, on)
    contour.closed = True
    return contour


def from_ff(contour):
    points = [(round(p.x), round(p.y), bool(p.on_curve)) for p in contour]
    # Drop repeated on-curve points, which rounding may create.
    cleaned = []
    for point in points:
        if cleaned and cleaned[-1][2] and point[2] and cleaned[-1][:2] == point[:2]:
            continue
        cleaned.append(point)
    if len(cleaned) > 1 and cleaned[0][2] and cleaned[-1][2] and cleaned[0][:2] == cleaned[-1][:2]:
        cleaned.pop()
    first_on = next((i for i, p in enumerate(cleaned) if p[2]), 0)
    return cleaned[first_on:] + cleaned[:first_on]


def stroke_quietly(points, width):
    """Strokes one closed contour; returns the resulting contours and whether FontForge
    reported an internal error (it prints those on standard error and carries on)."""
    layer = fontforge.layer()
    layer.is_quadratic = True
    layer += ff_contour(points)
    # The stroker works on cubic splines; it mis-handles quadratic input.
    layer.is_quadratic = False
    with tempfile.TemporaryFile() as log:
        sys.stderr.flush()
        saved = os.dup(2)
        os.dup2(log.fileno(), 2)
        try:
            layer.stroke('circular', width, 'round', 'round', removeoverlap='contour')
        finally:
            os.dup2(saved, 2)
            os.close(saved)
        log.seek(0)
        complained = bool(log.read())
    layer.is_quadratic = True
    return [c for c in (from_ff(c) for c in layer) if len(c) >= 3], complained


def bounds(points):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return min(xs), min(ys), max(xs), max(ys)


def pick_twin(points, candidates):
    """The offset on the ink's side of `points`: inside a filled contour, around a counter."""
    original_area = signed_area(points)
    size = abs(original_area)
    x0, y0, x1, y1 = bounds(points)
    if original_area < 0:  # TrueType fills clockwise contours
        inner = [c for c in candidates if abs(signed_area(c)) < size]
        chosen = max(inner, key=lambda c: abs(signed_area(c)), default=None)
        if chosen is None:
            return None
        cx0, cy0, cx1, cy1 = bounds(chosen)
        if not (cx0 > x0 and cy0 > y0 and cx1 < x1 and cy1 < y1):
            return None
    else:
        chosen = max(candidates, key=lambda c: abs(signed_area(c)), default=None)
        if chosen is None or abs(signed_area(chosen)) <= size:
            return None
        cx0, cy0, cx1, cy1 = bounds(chosen)
        if not (cx0 < x0 and cy0 < y0 and cx1 > x1 and cy1 > y1):
            return None
    if (signed_area(chosen) < 0) == (original_area < 0):
        chosen = list(reversed(chosen))
        first_on = next(i for i, p in enumerate(chosen) if p[2])
        chosen = chosen[first_on:] + chosen[:first_on]
    return chosen


def inset_contour(points):
    """The contour HOLLOW_INSET units inside the ink next to `points`, turned the other way."""
    fallback = None
    for width in PEN_WIDTHS:
        candidates, complained = stroke_quietly(points, width)
        twin = pick_twin(points, candidates)
        if twin is not None and not complained:
            return twin
        fallback = fallback or twin
    # Every width drew a complaint, but a twin that passed the geometric checks is sound.
    if fallback is None:
        raise RuntimeError('no inset contour')
    return fallback


def hollow(contours, name):
    out = []
    for points in contours:
        try:
            twin = inset_contour(points)
        except RuntimeError:
            raise RuntimeError(f'glyph {name}: a contour too thin for a {HOLLOW_INSET}-unit band') from None
        out.append(points)
        out.append(twin)
    return out


def build(family, style_name, ps_name, glyph_order, cmap, glyphs, metrics, base):
    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(glyph_order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (adv, glyphs[name].xMin if glyphs[name].numberOfContours else 0)
                               for name, adv in metrics.items()})
    fb.setupHorizontalHeader(ascent=ASCENDER, descent=DESCENDER, lineGap=0)
    names = {
        'copyright': COPYRIGHT,
        'familyName': family,
        'styleName': style_name,
        'uniqueFontIdentifier': f'{family} {style_name} {VERSION}',
        'fullName': family,
        'version': f'Version {VERSION}',
        'psName': ps_name,
        'licenseDescription': LICENCE,
        'licenseInfoURL': LICENCE_URL,
    }
    fb.setupNameTable(names, mac=True)
    base_os2 = base['OS/2']
    stretch = Y_SCALE
    fb.setupOS2(
        version=4,
        usWeightClass=400,
        usWidthClass=5,
        fsType=0,
        fsSelection=(1 << 6) | (1 << 7),  # regular, use typographic metrics
        sTypoAscender=ASCENDER,
        sTypoDescender=DESCENDER,
        sTypoLineGap=0,
        usWinAscent=ASCENDER,
        usWinDescent=-DESCENDER,
        sxHeight=round(base_os2.sxHeight * stretch + Y_SHIFT) if getattr(base_os2, 'sxHeight', 0) else 0,
        sCapHeight=round(710 * stretch + Y_SHIFT),
        achVendID='NONE',
        panose=base_os2.panose,
        ulCodePageRange1=1,  # Latin 1
        ulCodePageRange2=0,
    )
    fb.setupPost(keepGlyphNames=True, underlinePosition=-280, underlineThickness=150)
    font = fb.font
    head = font['head']
    head.fontRevision = float(VERSION)
    head.created = TIMESTAMP
    head.modified = TIMESTAMP
    head.macStyle = 0
    font['OS/2'].recalcUnicodeRanges(font)
    font.recalcTimestamp = False
    return font


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', type=Path, default=OUT_DIR)
    parser.add_argument('--web-out', type=Path, default=WEB_OUT_DIR,
                        help='where the WOFF2 copies for the studio page go')
    args = parser.parse_args()

    base = TTFont(BASE_FONT)
    base_cmap = base.getBestCmap()
    glyf = base['glyf']
    hmtx = base['hmtx']

    chars = character_set()
    missing = [f'U+{c:04X}' for c in chars if c not in base_cmap and c not in COMPOSED]
    if missing:
        sys.exit(f'base font lacks {", ".join(missing)}')

    glyph_order = ['.notdef', '.null', 'nonmarkingreturn']
    cmap = {}
    for c in chars:
        name = base_cmap[c] if c in base_cmap else COMPOSED[c][0]
        if name not in glyph_order:
            glyph_order.append(name)
        cmap[c] = name
    recipes = {name: (base, donor) for name, base, donor in COMPOSED.values()}

    solid, hollow_glyphs, metrics = {}, {}, {}
    for name in glyph_order:
        if name in recipes:
            base_name, donor = recipes[name]
            source, advance = composed_contours(glyf, base_name, donor), hmtx[base_name][0]
        else:
            source, advance = base_contours(glyf, name), hmtx[name][0]
        contours, advance = transform(orient(source), advance)
        metrics[name] = advance
        solid[name] = make_glyph(contours)
        hollow_glyphs[name] = make_glyph(hollow(contours, name))

    args.out.mkdir(parents=True, exist_ok=True)
    faces = [
        ('Pokemon Solid', 'PokemonSolid-Normal', solid, 'pokemon_solid.ttf', 'solid.woff2'),
        ('Pokemon Hollow', 'PokemonHollow-Normal', hollow_glyphs, 'pokemon_hollow.ttf', 'hollow.woff2'),
    ]
    for family, ps_name, glyphs, file_name, web_name in faces:
        font = build(family, 'Normal', ps_name, glyph_order, cmap, glyphs, metrics, base)
        font.save(args.out / file_name)
        save_woff2(args.out / file_name, args.web_out / web_name)
    (args.out / 'OFL.txt').write_bytes(BASE_LICENCE.read_bytes())
    print(f'build_faces: {len(chars)} characters, {len(glyph_order)} glyphs -> {args.out}')


if __name__ == '__main__':
    main()
