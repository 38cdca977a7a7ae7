"""The web copy of a lettering face: the same font as WOFF2 (Brotli-compressed tables).

Browsers get the WOFF2 file; the render engine keeps reading the TrueType file it was made
from. Needs python3-fonttools and python3-brotli.
"""

from pathlib import Path

from fontTools.ttLib import TTFont

ROOT = Path(__file__).resolve().parents[2]
# Beside the style sheet that declares the faces: the page's bundler gives each file a
# content-hashed name, so a browser and the offline worker fetch it under one address.
WEB_OUT_DIR = ROOT / 'frontend/src/styles/fonts'


def save_woff2(ttf: Path, woff2: Path) -> None:
    # The stamps stay as built, so the copy is byte-identical on every rebuild.
    font = TTFont(ttf, recalcTimestamp=False, recalcBBoxes=False)
    font.flavor = 'woff2'
    woff2.parent.mkdir(parents=True, exist_ok=True)
    font.save(woff2, reorderTables=None)
