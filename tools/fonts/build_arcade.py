#!/usr/bin/python3
"""Builds the arcade lettering face from the Press Start 2P TrueType font.

Press Start 2P squeezes every accented capital into the plain capitals' eight-pixel box, so
its body shrinks to the height of a small letter: an upper-cased "ÉLODIE" reads "éLODIE".
This face keeps the base unchanged except for those capitals, which get the full capital
with the base's own accent pixels moved off it: marks above sit on the capital's top, marks
below hang under the baseline, exactly as the base draws them on small letters.

The base is licensed under the SIL Open Font License 1.1 with "Press Start 2P" as a reserved
name, so the derivative carries a name of its own and the licence travels beside it.

Deterministic: the base's glyphs are kept byte for byte, the changed ones are traced from
their pixel grids, hinting is dropped, time stamps are fixed. Needs Debian's
python3-fonttools.
"""

import argparse
import sys
import unicodedata
from array import array
from pathlib import Path

from fontTools.pens.pointInsidePen import PointInsidePen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphCoordinates

from web_face import WEB_OUT_DIR, save_woff2

ROOT = Path(__file__).resolve().parents[2]
PACKAGE = ROOT / 'frontend/node_modules/@expo-google-fonts/press-start-2p'
BASE_FONT = PACKAGE / '400Regular/PressStart2P_400Regular.ttf'
BASE_LICENCE = PACKAGE / 'LICENSE_FONT'
OUT_DIR = ROOT / 'frontend/public/fonts'
OUT_FILE = 'morlix_arcade.ttf'
WEB_FILE = 'arcade.woff2'
LICENCE_FILE = 'OFL-arcade.txt'

PIXEL = 125  # font units per pixel of the base's grid
COLUMNS = 8  # pixels per advance
LOWEST_ROW, HIGHEST_ROW = -2, 11  # rows searched, as multiples of PIXEL from the baseline
# In a squeezed capital the body ends at this row; the rows above it hold the mark.
SQUEEZED_BODY_TOP = 5  # rows 1..5, i.e. y 125..750
BODY_BOTTOM = 1  # every capital's body starts one pixel above the baseline
CAP_TOP = 8  # a plain capital's body ends under y = 1000

FAMILY = 'Morlix Arcade'
PS_NAME = 'MorlixArcade-Regular'
VERSION = '1.000'
TIMESTAMP = 3786825600  # 1 January 2024 in the TrueType epoch: rebuilds are byte-identical
COPYRIGHT = (
    'Copyright 2012 The Press Start 2P Project Authors (cody@zone38.net), with Reserved Font '
    'Name "Press Start 2P". Accented capitals redrawn at full height for the Who is Rera Morlix '
    'studio.'
)
LICENCE = (
    'This Font Software is licensed under the SIL Open Font License, Version 1.1. '
    'This license is available with a FAQ at: https://openfontlicense.org'
)
LICENCE_URL = 'https://openfontlicense.org'

ABOVE, BELOW = 'above', 'below'


def mark_side(char):
    """Where the marks of an accented capital sit, or None when it is not one."""
    if not char.isupper():
        return None
    parts = unicodedata.normalize('NFD', char)
    if len(parts) < 2 or not ('A' <= parts[0] <= 'Z'):
        return None
    classes = {unicodedata.combining(m) for m in parts[1:]}
    if classes <= {230}:  # all marks above
        return ABOVE
    if classes <= {202, 220}:  # cedilla, ogonek, dot or comma below
        return BELOW
    return None


def pixel_grid(glyph_set, name):
    """The set of (column, row) pixels the glyph fills; row 0 starts at the baseline."""
    glyph = glyph_set[name]
    filled = set()
    for row in range(LOWEST_ROW, HIGHEST_ROW + 1):
        for col in range(COLUMNS):
            pen = PointInsidePen(glyph_set, ((col + 0.5) * PIXEL, (row + 0.5) * PIXEL))
            glyph.draw(pen)
            if pen.getResult():
                filled.add((col, row))
    return filled


def full_height_capital(glyph_set, base_name, squeezed_name, side):
    """The plain capital's pixels plus the squeezed capital's mark pixels, moved off the body;
    None when the base already draws the whole capital (a caron beside an L)."""
    body = pixel_grid(glyph_set, base_name)
    squeezed = pixel_grid(glyph_set, squeezed_name)
    if body <= squeezed:
        return None
    if side == ABOVE:
        mark = {(c, r) for c, r in squeezed if r > SQUEEZED_BODY_TOP}
        shift = CAP_TOP - (SQUEEZED_BODY_TOP + 1)
    else:
        mark = {(c, r) for c, r in squeezed if r < BODY_BOTTOM + 1}
        # The squeezed body starts a row higher to make room; the mark's top row sits under it.
        top = max(r for _, r in mark)
        shift = (BODY_BOTTOM - 1) - top
    if not mark:
        raise RuntimeError(f'{squeezed_name}: no mark pixels found')
    return body | {(c, r + shift) for c, r in mark}


def trace(pixels):
    """Outlines of a pixel set as TrueType contours (filled clockwise, holes counter-clockwise),
    every corner on-curve and no point in the middle of a straight run."""
    edges = {}
    for col, row in pixels:
        x0, y0, x1, y1 = col * PIXEL, row * PIXEL, (col + 1) * PIXEL, (row + 1) * PIXEL
        # Clockwise with y up: left side up, top right, right side down, bottom left.
        for a, b in (((x0, y0), (x0, y1)), ((x0, y1), (x1, y1)), ((x1, y1), (x1, y0)), ((x1, y0), (x0, y0))):
            if (b, a) in edges:
                del edges[(b, a)]  # shared with a neighbour: inside the shape
            else:
                edges[(a, b)] = True
    outgoing = {}
    for a, b in edges:
        outgoing.setdefault(a, []).append(b)
    contours = []
    while outgoing:
        start = min(outgoing)
        points = [start]
        previous, current = None, start
        while True:
            choices = outgoing[current]
            if len(choices) == 1 or previous is None:
                nxt = choices[0]
            else:
                # Two pixels meeting at a corner: turn right, so each keeps its own outline.
                dx, dy = current[0] - previous[0], current[1] - previous[1]
                right = (current[0] + dy, current[1] - dx)
                nxt = right if right in choices else choices[0]
            choices.remove(nxt)
            if not choices:
                del outgoing[current]
            previous, current = current, nxt
            if current == start:
                break
            points.append(current)
        contours.append(drop_straight_points(points))
    return contours


def drop_straight_points(points):
    kept = []
    for i, p in enumerate(points):
        a, b = points[i - 1], points[(i + 1) % len(points)]
        if (p[0] - a[0]) * (b[1] - p[1]) - (p[1] - a[1]) * (b[0] - p[0]) != 0:
            kept.append(p)
    first = kept.index(min(kept))
    return kept[first:] + kept[:first]


def make_glyph(contours):
    coords, ends = [], []
    for contour in contours:
        coords.extend(contour)
        ends.append(len(coords) - 1)
    glyph = Glyph()
    glyph.numberOfContours = len(ends)
    glyph.coordinates = GlyphCoordinates(coords)
    glyph.flags = array('B', [1] * len(coords))
    glyph.endPtsOfContours = ends
    glyph.program = ttProgram.Program()
    glyph.program.fromBytecode(b'')
    return glyph


def drop_hinting(font):
    for tag in ('fpgm', 'prep', 'cvt ', 'gasp'):
        if tag in font:
            del font[tag]
    glyf = font['glyf']
    for name in font.getGlyphOrder():
        glyph = glyf[name]
        if glyph.numberOfContours > 0 and hasattr(glyph, 'program'):
            glyph.program = ttProgram.Program()
            glyph.program.fromBytecode(b'')


def rename(font):
    table = font['name']
    table.names = []
    names = {
        0: COPYRIGHT,
        1: FAMILY,
        2: 'Regular',
        3: f'{FAMILY} Regular {VERSION}',
        4: f'{FAMILY} Regular',
        5: f'Version {VERSION}',
        6: PS_NAME,
        13: LICENCE,
        14: LICENCE_URL,
    }
    for name_id, text in names.items():
        table.setName(text, name_id, 3, 1, 0x409)
        table.setName(text, name_id, 1, 0, 0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--out', type=Path, default=OUT_DIR)
    parser.add_argument('--web-out', type=Path, default=WEB_OUT_DIR,
                        help='where the WOFF2 copies for the studio page go')
    args = parser.parse_args()

    font = TTFont(BASE_FONT)
    cmap = font.getBestCmap()
    glyph_set = font.getGlyphSet()
    glyf = font['glyf']
    redrawn = {}
    for code, name in sorted(cmap.items()):
        side = mark_side(chr(code))
        if side is None or name in redrawn:
            continue
        base = cmap[ord(unicodedata.normalize('NFD', chr(code))[0])]
        pixels = full_height_capital(glyph_set, base, name, side)
        if pixels is not None:
            redrawn[name] = trace(pixels)
    if not redrawn:
        sys.exit('build_arcade: the base has no accented capitals')
    for name, contours in redrawn.items():
        glyph = make_glyph(contours)
        glyph.recalcBounds(glyf)
        glyf[name] = glyph
    font['hmtx'].metrics.update(
        {name: (font['hmtx'][name][0], glyf[name].xMin) for name in redrawn})
    drop_hinting(font)
    rename(font)
    # Marks now stand a pixel or two above the old top; keep them inside the line box.
    tallest = max(glyf[name].yMax for name in redrawn)
    deepest = min(glyf[name].yMin for name in redrawn)
    hhea, os2 = font['hhea'], font['OS/2']
    hhea.ascent = max(hhea.ascent, tallest)
    hhea.descent = min(hhea.descent, deepest)
    os2.usWinAscent = max(os2.usWinAscent, tallest)
    os2.usWinDescent = max(os2.usWinDescent, -deepest)
    os2.achVendID = 'NONE'
    head = font['head']
    head.fontRevision = float(VERSION)
    head.created = TIMESTAMP
    head.modified = TIMESTAMP
    font.recalcTimestamp = False

    args.out.mkdir(parents=True, exist_ok=True)
    font.save(args.out / OUT_FILE)
    save_woff2(args.out / OUT_FILE, args.web_out / WEB_FILE)
    (args.out / LICENCE_FILE).write_bytes(BASE_LICENCE.read_bytes())
    print(f'build_arcade: {len(redrawn)} capitals redrawn at full height -> {args.out / OUT_FILE}')


if __name__ == '__main__':
    main()
