"""Writes a small TrueType font with a symbol character map (codes at 0xF000)
for the tests: face "Pf Test Symbol", glyphs at codes 0x41 (a square) and
0xCF (a wide bar).

With --unicode the same glyphs sit at U+F041 and U+F0CF of a Unicode
character map instead (face "Pf Test Private"), the form in which symbol fonts
made with common font tools carry their codes. --family=NAME names the face
otherwise."""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def square(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


fb = FontBuilder(1000, isTTF=True)
order = [".notdef", "square", "bar"]
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0xF041: "square", 0xF0CF: "bar"})
fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "square": square(100, 0, 600, 500),
              "bar": square(0, 200, 1200, 300)})
fb.setupHorizontalMetrics({".notdef": (500, 0), "square": (700, 100), "bar": (1200, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
unicode = "--unicode" in sys.argv[1:]
path = [a for a in sys.argv[1:] if not a.startswith("--")][0]
family = "Pf Test Private" if unicode else "Pf Test Symbol"
for a in sys.argv[1:]:
    if a.startswith("--family="):
        family = a[len("--family="):]
fb.setupNameTable({"familyName": family, "styleName": "Regular"})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200,
            xAvgCharWidth=700, usFirstCharIndex=0xF041, usLastCharIndex=0xF0CF)
fb.setupPost()
if not unicode:
    # Platform 3 encoding 0: the symbol form.
    for table in fb.font["cmap"].tables:
        table.platEncID = 0 if table.platformID == 3 else table.platEncID
    fb.font["cmap"].tables = [t for t in fb.font["cmap"].tables if t.platformID == 3]
fb.save(path)
