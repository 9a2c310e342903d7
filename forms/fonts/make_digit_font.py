#!/usr/bin/env python3
"""Makes the program's digit face: the Persian digits of a Persian face, reached from the
Latin digits' code points as well as their own, so that every digit is drawn in one Persian
shape while the text keeps the digits it holds (a search, a copy, a stored value).

    make_digit_font.py PERSIAN.ttf LINE_METRICS.ttf FAMILY STYLE OUT.ttf

The face keeps the line metrics (ascent, descent, line gap) of LINE_METRICS, the face that
draws the program's Latin letters: the digit face comes first among the program's faces, so
its lines set the height of every line of text."""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

PERSIAN_ZERO = 0x06F0


def main(persian_path, metrics_path, family, style, out_path):
    font = TTFont(persian_path)
    persian = list(range(PERSIAN_ZERO, PERSIAN_ZERO + 10))
    options = subset.Options()
    options.layout_features = []
    options.name_IDs = ["*"]
    options.notdef_outline = True
    options.hinting = True
    sub = subset.Subsetter(options)
    sub.populate(unicodes=persian)
    sub.subset(font)

    cmap = font.getBestCmap()
    glyphs = {0x30 + i: cmap[PERSIAN_ZERO + i] for i in range(10)}
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap.update(glyphs)

    metrics = TTFont(metrics_path)
    scale = font["head"].unitsPerEm / metrics["head"].unitsPerEm
    hhea, mhhea = font["hhea"], metrics["hhea"]
    hhea.ascent = round(mhhea.ascent * scale)
    hhea.descent = round(mhhea.descent * scale)
    hhea.lineGap = round(mhhea.lineGap * scale)
    os2, mos2 = font["OS/2"], metrics["OS/2"]
    for field in ("usWinAscent", "usWinDescent", "sTypoAscender", "sTypoDescender", "sTypoLineGap"):
        setattr(os2, field, round(getattr(mos2, field) * scale))
    os2.fsSelection = (os2.fsSelection & ~(1 << 7)) | (mos2.fsSelection & (1 << 7))

    names = font["name"]
    names.names = [n for n in names.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17, 21, 22)]
    full = family if style == "Regular" else f"{family} {style}"
    for name_id, text in ((1, family), (2, style), (3, f"{family.replace(' ', '')}-{style}"), (4, full),
                          (6, f"{family.replace(' ', '')}-{style}")):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    bold = style == "Bold"
    os2.usWeightClass = 700 if bold else 400
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0b100000 if bold else 0b1000000)
    font["head"].macStyle = 1 if bold else 0
    font.save(out_path)


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
