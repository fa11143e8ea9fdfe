#!/usr/bin/env python3
"""Builds the two symbol fonts of the score view as TrueType files.

The music font takes its glyphs from the packaged Emmentaler font (SIL Open
Font License), picked by name, placed under the character codes of
music-font-table.tsv and scaled so that the body (the em) is four staff
spaces. Symbols without a fitting source glyph are drawn here from strokes.
The chord-chart font holds one chord chart per character from code 33: the
twelve roots times the chord types of chord-chart-table.tsv, each voicing
found on a guitar in standard tuning.

Usage: build_fonts.py --source-dir DIR --out-dir DIR [--table TSV] [--chords TSV]
"""

import argparse
import math
import os
import re
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont

UPM = 2048
SPACE = UPM // 4          # one staff space: the body is four staff spaces
SOURCE_SPACE = 250.0      # staff space of the source font in its own units
STEM = SPACE // 8         # stem and thin line thickness
THICK = SPACE // 2        # thick barline stroke
LINE = SPACE * 3 // 25    # staff line and ledger line thickness

MUSIC_FAMILY = "Talvoro Classic"
CHART_FAMILY = "Fretwell"
COPYRIGHT = ("Outlines derived from the Emmentaler font, Copyright (c) 1996-2017 "
             "The LilyPond authors (lilypond.org), with Reserved Font Names "
             "\"Emmentaler\" and \"Feta\".")
LICENSE = ("This Font Software is licensed under the SIL Open Font License, "
           "Version 1.1. This license is available with a FAQ at: "
           "https://openfontlicense.org")
LICENSE_URL = "https://openfontlicense.org"
FONT_TIMESTAMP = 3_900_000_000        # seconds since 1904 (the font format's epoch)


class Shape:
    """An outline as recorded pen operations (cubic or line segments), with an advance."""

    def __init__(self, ops=None, advance=None):
        self.ops = list(ops or [])
        self.advance = advance

    def draw(self, pen):
        for op, args in self.ops:
            getattr(pen, op)(*args)

    def transformed(self, sx, sy=None, dx=0.0, dy=0.0):
        sy = sx if sy is None else sy
        rec = RecordingPen()
        self.draw(TransformPen(rec, (sx, 0, 0, sy, dx, dy)))
        ops = rec.value
        if sx * sy < 0:
            ops = reverse_contours(ops)
        adv = None if self.advance is None else self.advance * abs(sx)
        return Shape(ops, adv)

    def moved(self, dx, dy):
        return self.transformed(1, 1, dx, dy)

    def bounds(self):
        bp = BoundsPen(None)
        self.draw(bp)
        return bp.bounds

    def empty(self):
        return self.bounds() is None

    def __add__(self, other):
        return Shape(self.ops + other.ops, self.advance)


def reverse_contours(ops):
    """Reverses the direction of every contour (needed after a mirroring transform)."""
    from fontTools.pens.reverseContourPen import ReverseContourPen
    rec = RecordingPen()
    pen = ReverseContourPen(rec)
    for op, args in ops:
        getattr(pen, op)(*args)
    return rec.value


# ---------------------------------------------------------------- drawing helpers

def polygon(points):
    """A closed polygon; points listed counter-clockwise give an outer contour."""
    ops = [("moveTo", (points[0],))]
    ops += [("lineTo", (p,)) for p in points[1:]]
    ops.append(("closePath", ()))
    return Shape(ops)


def ccw(points):
    area = 0.0
    for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
        area += x0 * y1 - x1 * y0
    return points if area > 0 else list(reversed(points))


def rect(x0, y0, x1, y1):
    return polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def ellipse(cx, cy, rx, ry, clockwise=False):
    k = 0.5523
    pts = [(cx + rx, cy), (cx, cy + ry), (cx - rx, cy), (cx, cy - ry)]
    if clockwise:
        pts = [pts[0], pts[3], pts[2], pts[1]]
    ops = [("moveTo", (pts[0],))]
    for i in range(4):
        a, b = pts[i], pts[(i + 1) % 4]
        # tangents of an axis-aligned ellipse at quadrant points
        ta = (-(a[1] - cy) / ry * rx, (a[0] - cx) / rx * ry)
        tb = (-(b[1] - cy) / ry * rx, (b[0] - cx) / rx * ry)
        if clockwise:
            ta, tb = (-ta[0], -ta[1]), (-tb[0], -tb[1])
        c1 = (a[0] + k * ta[0], a[1] + k * ta[1])
        c2 = (b[0] - k * tb[0], b[1] - k * tb[1])
        ops.append(("curveTo", (c1, c2, b)))
    ops.append(("closePath", ()))
    return Shape(ops)


def stroke(centre, width):
    """A band of the given width (a number or a function of 0..1) along a polyline."""
    n = len(centre)
    left, right = [], []
    for i, (x, y) in enumerate(centre):
        xa, ya = centre[max(i - 1, 0)]
        xb, yb = centre[min(i + 1, n - 1)]
        dx, dy = xb - xa, yb - ya
        length = math.hypot(dx, dy) or 1.0
        w = width(i / (n - 1)) if callable(width) else width
        nx, ny = -dy / length * w / 2, dx / length * w / 2
        left.append((x + nx, y + ny))
        right.append((x - nx, y - ny))
    return polygon(ccw(right + list(reversed(left))))


def bezier(p0, p1, p2, p3, steps=40):
    pts = []
    for i in range(steps + 1):
        t = i / steps
        u = 1 - t
        pts.append((u * u * u * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t * t * t * p3[0],
                    u * u * u * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t * t * t * p3[1]))
    return pts


def line_band(x0, y0, x1, y1, width):
    return stroke([(x0, y0), (x1, y1)], width)


# ---------------------------------------------------------------- source glyphs

class Source:
    def __init__(self, path, brace_path):
        self.font = TTFont(path)
        self.glyphs = self.font.getGlyphSet()
        self.hmtx = self.font["hmtx"]
        self.scale = SPACE / SOURCE_SPACE
        self.brace_font = TTFont(brace_path)

    def glyph(self, name):
        if name not in self.glyphs:
            raise KeyError("source glyph %r does not exist" % name)
        rec = RecordingPen()
        self.glyphs[name].draw(rec)
        shape = Shape(rec.value, self.hmtx[name][0])
        return shape.transformed(self.scale)

    def brace_half(self, upper):
        """One half of the brace whose height best suits a two-staff system, the whole
        brace one em high and centred on the baseline, cut at its middle."""
        gs = self.brace_font.getGlyphSet()
        best, best_d = None, None
        for name in self.brace_font.getGlyphOrder():
            if not name.startswith("brace"):
                continue
            bp = BoundsPen(gs)
            gs[name].draw(bp)
            if bp.bounds is None:
                continue
            d = abs((bp.bounds[3] - bp.bounds[1]) - 14 * SOURCE_SPACE)
            if best_d is None or d < best_d:
                best, best_d = name, d
        rec = RecordingPen()
        gs[best].draw(rec)
        shape = Shape(rec.value)
        x0, y0, x1, y1 = shape.bounds()
        s = UPM / (y1 - y0)
        shape = shape.transformed(s, s, -x0 * s, -(y0 + y1) / 2 * s)
        return cut_at_baseline(shape, upper)


def cut_at_baseline(shape, upper):
    """Splits a single contour that crosses the baseline at two on-curve points into
    its part above or below the baseline, closing the cut with a straight line."""
    segs = []   # (start point, op, args)
    start = cur = None
    for op, args in shape.ops:
        if op == "moveTo":
            start = cur = args[0]
        elif op in ("lineTo", "curveTo", "qCurveTo"):
            segs.append((cur, op, args))
            cur = args[-1]
        elif op == "closePath":
            if cur != start:
                segs.append((cur, "lineTo", (start,)))
    cut = [i for i, (p, _, _) in enumerate(segs) if abs(p[1]) < 1e-6]
    if len(cut) != 2:
        raise ValueError("brace outline does not cross the baseline at two on-curve points")
    a, b = cut
    parts = [segs[a:b], segs[b:] + segs[:a]]
    for part in parts:
        ys = [pt[1] for _, _, args in part for pt in args]
        if (sum(ys) > 0) == upper:
            ops = [("moveTo", (part[0][0],))]
            ops += [(op, args) for _, op, args in part]
            ops.append(("closePath", ()))
            return Shape(ops)
    raise ValueError("brace half not found")


# ---------------------------------------------------------------- recipes

class MusicBuilder:
    def __init__(self, source):
        self.src = source

    def head(self, name):
        return self.src.glyph(name)

    def note(self, head_name, flag_name=None, up=True, scale=1.0, grace=False):
        head = self.head(head_name)
        x0, y0, x1, y1 = head.bounds()
        length = int(SPACE * 3.5)
        if up:
            stem = rect(x1 - STEM, SPACE * 0.2, x1, length)
        else:
            stem = rect(x0, -length, x0 + STEM, -SPACE * 0.2)
        shape = head + stem
        if flag_name:
            flag = self.src.glyph(flag_name)
            fx0 = flag.bounds()[0]
            sx = (x1 - STEM) if up else x0
            flag = flag.moved(sx - fx0, length if up else -length)
            shape = shape + flag
            if grace:
                slash = self.src.glyph("flags.ugrace" if up else "flags.dgrace")
                slash = slash.moved(sx - fx0, length if up else -length)
                shape = shape + slash
        return shape.transformed(scale)

    def drawn(self, name, args):
        s = SPACE
        if name == "stem":
            shp = rect(0, 0, STEM, int(s * 3.5))
            shp.advance = STEM
            return shp
        if name == "thick":
            shp = rect(0, 0, THICK, 4 * s)
            shp.advance = THICK
            return shp
        if name == "ledger":
            # drawn at the notehead's drawing point, reaching beyond both its sides
            x0, _, x1, _ = self.head(args[0]).bounds()
            over = s * 0.3
            shp = rect(-over, -LINE / 2, x1 - x0 + over, LINE / 2)
            shp.advance = x1 - x0
            shp.keep_origin = True
            return shp
        if name == "wave":
            # one period of a wavy line whose ink is exactly its advance, so that a
            # row of them joins without gaps or overlaps
            period, amplitude, thick = (float(a) * s for a in args)
            n = 48
            top, bottom = [], []
            for i in range(n + 1):
                x = period * i / n
                y = amplitude * math.sin(2 * math.pi * i / n)
                top.append((x, y + thick / 2))
                bottom.append((x, y - thick / 2))
            shp = polygon(bottom + list(reversed(top)))
            shp.advance = period
            return shp
        if name == "repeatslash":
            # narrow enough that copies one staff space apart stand clear of each other
            return polygon([(0, -s), (s * 0.32, -s), (s * 0.82, s), (s * 0.5, s)])
        if name == "tremolo":
            n = int(args[0])
            shp = Shape()
            gap = s * 0.75
            y = -(n - 1) * gap / 2
            for _ in range(n):
                shp = shp + polygon([(0, y - s * 0.45), (s * 1.2, y - s * 0.05),
                                     (s * 1.2, y + s * 0.4), (0, y)])
                y += gap
            return shp
        if name == "colon":
            d = self.src.glyph("dots.dot").transformed(0.8)
            _, dy0, _, dy1 = d.bounds()
            h = dy1 - dy0
            return d.moved(0, s * 0.35 - dy0) + d.moved(0, s * 0.35 + h * 1.8 - dy0)
        if name == "equals":
            # drawn between a note and digits that abut it: a gap of its own on
            # both sides keeps it off the stem and the first digit
            gap = s * 0.3
            shp = rect(gap, s * 0.15, gap + s * 1.1, s * 0.15 + STEM * 1.2) + \
                rect(gap, s * 0.65, gap + s * 1.1, s * 0.65 + STEM * 1.2)
            shp.advance = s * 1.1 + 2 * gap
            shp.keep_origin = True
            return shp
        if name == "square":
            h = s * 0.5
            outer = rect(0, -h, 2 * h, h)
            if args[0] == "open":
                t = STEM * 1.3
                inner = polygon([(t, -h + t), (t, h - t), (2 * h - t, h - t), (2 * h - t, -h + t)])
                return outer + inner
            return outer
        if name == "crosscircle":
            r = s * 0.55
            t = STEM * 1.1
            ring = ellipse(r, 0, r, r) + ellipse(r, 0, r - t, r - t, clockwise=True)
            plus = rect(r - t / 2, -r + t, r + t / 2, r - t) + rect(t, -t / 2, 2 * r - t, t / 2)
            return ring + plus
        if name == "slash":
            return line_band(-s * 0.45, -s * 0.6, s * 0.45, s * 0.6, STEM * 1.4)
        if name == "percent":
            n = int(args[0])
            shp = Shape()
            for i in range(n):
                x = i * s * 0.9
                shp = shp + polygon([(x, -s), (x + s * 0.45, -s), (x + s * 1.65, s), (x + s * 1.2, s)])
            dot = self.src.glyph("dots.dot").transformed(1.3)
            dx0, dy0, dx1, dy1 = dot.bounds()
            shp = shp + dot.moved(-dx0 + s * 0.05, s * 0.45 - dy0)
            shp = shp + dot.moved((n - 1) * s * 0.9 + s * 1.6 - dx1 + (dx1 - dx0), -s * 0.45 - dy1)
            return shp
        if name == "gracenote":
            up = args[0] == "up"
            return self.note("noteheads.s2", "flags.u3" if up else "flags.d3", up=up,
                             scale=0.6, grace=True)
        if name == "note":
            return self.note(args[0], args[1] if len(args) > 1 else None)
        # jazz articulations: lines of about two staff spaces beside the note
        w = STEM * 1.6
        if name == "fall":
            return stroke(bezier((0, 0), (s * 1.0, 0), (s * 1.8, -s * 0.4), (s * 2.2, -s * 1.6)), w)
        if name == "doit":
            return stroke(bezier((0, 0), (s * 1.0, 0), (s * 1.8, s * 0.4), (s * 2.2, s * 1.6)), w)
        if name == "bend":
            return stroke(bezier((0, 0), (s * 0.3, s * 1.2), (s * 1.5, s * 1.2), (s * 1.8, 0)), w)
        if name == "spill":
            return stroke([(0, 0), (s * 2.2, -s * 1.4)], w)
        if name == "rip":
            return stroke(bezier((0, -s * 1.4), (s * 0.8, -s * 1.3), (s * 1.6, -s * 0.6), (s * 2.0, 0)), w)
        raise KeyError("no drawing named %r" % name)

    def item(self, text):
        """One recipe item: NAME, NAME*S, NAME>DX,DY or draw:NAME(ARGS)."""
        text = text.strip()
        m = re.fullmatch(r"draw:(\w+)(?:\(([^)]*)\))?", text)
        if m:
            args = [a.strip() for a in (m.group(2) or "").split(",") if a.strip()]
            return self.drawn(m.group(1), args)
        m = re.fullmatch(r"brace:(upper|lower)", text)
        if m:
            return self.src.brace_half(m.group(1) == "upper")
        m = re.fullmatch(r"([A-Za-z0-9_.*M-]+?)(?:\*([0-9.]+))?(?:>(-?[0-9.]+),(-?[0-9.]+))?", text)
        if not m:
            raise ValueError("cannot read recipe item %r" % text)
        shape = self.src.glyph(m.group(1))
        if m.group(2):
            shape = shape.transformed(float(m.group(2)))
        if m.group(3):
            keep = shape.advance
            shape = shape.moved(float(m.group(3)) * SPACE, float(m.group(4)) * SPACE)
            shape.advance = keep
        return shape

    def build(self, recipe):
        """A recipe ending in " !" keeps the source glyph's origin and advance (the
        arpeggio segments, which must line up with each other)."""
        if recipe.endswith(" !"):
            shape = self.build(recipe[:-2])
            shape.keep_origin = True
            return shape
        for op in (" + ", " | ", " / ", " & "):
            if op in recipe:
                parts = [self.item(p) for p in recipe.split(op)]
                return self.combine(op.strip(), parts)
        return self.item(recipe)

    def combine(self, op, parts):
        if op == "+":
            shp, x = Shape(), 0.0
            for p in parts:
                shp = shp + p.moved(x, 0)
                x += p.advance
            shp.advance = x
            return shp
        if op == "|":
            gap = SPACE * 0.12
            shp, x = Shape(), 0.0
            for p in parts:
                b = p.bounds()
                shp = shp + p.moved(x - b[0], 0)
                x += b[2] - b[0] + gap
            return shp
        if op == "/":
            # stacked top to bottom; the tallest part stays where it is
            gap = SPACE * 0.15
            heights = [p.bounds()[3] - p.bounds()[1] for p in parts]
            k = heights.index(max(heights))
            anchor = parts[k].bounds()
            cx = (anchor[0] + anchor[2]) / 2
            placed = {k: parts[k]}
            top = anchor[3]
            for i in range(k - 1, -1, -1):     # parts above the anchor
                b = parts[i].bounds()
                placed[i] = parts[i].moved(cx - (b[0] + b[2]) / 2, top + gap - b[1])
                top = placed[i].bounds()[3]
            bottom = anchor[1]
            for i in range(k + 1, len(parts)):  # parts below it
                b = parts[i].bounds()
                placed[i] = parts[i].moved(cx - (b[0] + b[2]) / 2, bottom - gap - b[3])
                bottom = placed[i].bounds()[1]
            shp = Shape()
            for i in range(len(parts)):
                shp = shp + placed[i]
            return shp
        if op == "&":
            b0 = parts[0].bounds()
            cx, cy = (b0[0] + b0[2]) / 2, (b0[1] + b0[3]) / 2
            shp = parts[0]
            for p in parts[1:]:
                b = p.bounds()
                shp = shp + p.moved(cx - (b[0] + b[2]) / 2, cy - (b[1] + b[3]) / 2)
            return shp
        raise ValueError(op)


def finish(shape):
    """Puts the ink's left edge on the origin and makes the advance the ink width,
    so that a symbol's box starts at its drawing point."""
    b = shape.bounds()
    if b is None:
        return Shape([], shape.advance or 0)
    if getattr(shape, "keep_origin", False):
        return shape
    out = shape.moved(-b[0], 0)
    out.advance = b[2] - b[0]
    return out


def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#") or line.startswith("code\t"):
                continue
            code, what, source = line.split("\t")
            rows.append((int(code), what, source))
    codes = [r[0] for r in rows]
    if len(set(codes)) != len(codes):
        raise ValueError("a code appears twice in %s" % path)
    for c in codes:
        if not 33 <= c <= 255:
            raise ValueError("code %d lies outside 33..255" % c)
    return rows


# ---------------------------------------------------------------- font writing

def write_font(path, family, glyphs, space_advance, version="1.000"):
    """glyphs: {code: Shape}. Writes a TrueType font with quadratic outlines, reachable
    through code points equal to the codes and through 0xF000 + code."""
    order = [".notdef", "space"] + ["c%03d" % c for c in sorted(glyphs)]
    fb = FontBuilder(UPM, isTTF=True)
    fb.setupGlyphOrder(order)
    cmap = {32: "space"}
    cmap.update({c: "c%03d" % c for c in glyphs})
    # the same glyphs in the private use area, where no text layout treats a code
    # as a control or invisible character (173, 127-159)
    cmap.update({0xF000 + c: n for c, n in list(cmap.items())})
    fb.setupCharacterMap(cmap)

    tt_glyphs, metrics = {}, {}
    notdef = TTGlyphPen(None)
    rect(SPACE * 0.1, 0, SPACE * 0.9, SPACE * 1.6).draw(Cu2QuPen(notdef, 1.0, reverse_direction=True))
    tt_glyphs[".notdef"] = notdef.glyph()
    metrics[".notdef"] = (SPACE, int(SPACE * 0.1))
    tt_glyphs["space"] = TTGlyphPen(None).glyph()
    metrics["space"] = (space_advance, 0)
    ymin, ymax = 0, 0
    for c, shape in glyphs.items():
        pen = TTGlyphPen(None)
        shape.draw(Cu2QuPen(pen, 1.0, reverse_direction=True))
        g = pen.glyph()
        name = "c%03d" % c
        tt_glyphs[name] = g
        b = shape.bounds()
        lsb = int(math.floor(b[0])) if b else 0
        metrics[name] = (int(round(shape.advance or 0)), lsb)
        if b:
            ymin, ymax = min(ymin, b[1]), max(ymax, b[3])
    fb.setupGlyf(tt_glyphs)
    # left side bearings must equal each glyph's xMin
    glyf = fb.font["glyf"]
    for name in order:
        g = glyf[name]
        g.recalcBounds(glyf)
        adv, _ = metrics[name]
        metrics[name] = (adv, getattr(g, "xMin", 0) if g.numberOfContours else 0)
    fb.setupHorizontalMetrics(metrics)
    asc = int(math.ceil(max(ymax, UPM * 0.75)))
    desc = int(math.ceil(max(-ymin, UPM * 0.25)))
    fb.setupHorizontalHeader(ascent=asc, descent=-desc)
    style = "Regular"
    ps = family.replace(" ", "") + "-" + style
    fb.setupNameTable({
        "copyright": COPYRIGHT,
        "familyName": family,
        "styleName": style,
        "uniqueFontIdentifier": ps + ";" + version,
        "fullName": family,
        "version": "Version " + version,
        "psName": ps,
        "licenseDescription": LICENSE,
        "licenseInfoURL": LICENSE_URL,
    }, windows=True, mac=False)
    fb.setupOS2(sTypoAscender=UPM * 3 // 4, sTypoDescender=-(UPM // 4), sTypoLineGap=0,
                usWinAscent=asc, usWinDescent=desc, fsType=0,
                ulCodePageRange1=(1 << 0) | (1 << 31))
    fb.setupPost(keepGlyphNames=False)
    # the same sources give the same bytes: fixed time stamps
    fb.font["head"].created = fb.font["head"].modified = FONT_TIMESTAMP
    fb.font.recalcTimestamp = False
    fb.save(path)


# ---------------------------------------------------------------- chord charts

TUNING = [40, 45, 50, 55, 59, 64]     # E2 A2 D3 G3 B3 E4, lowest string first
CHART_STRING_GAP = 220                # chart geometry in font units
CHART_FRET_GAP = 300
CHART_MARGIN = 480                    # room for the fret number, kept on both sides
CHART_ADVANCE = 2 * CHART_MARGIN + 5 * CHART_STRING_GAP
ROOT_NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]


def read_chords(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#") or line.startswith("offset\t"):
                continue
            off, name, ivs = line.split("\t")
            required, optional = set(), set()
            for tok in ivs.split():
                if tok.startswith("("):
                    optional.add(int(tok.strip("()")) % 12)
                else:
                    required.add(int(tok) % 12)
            rows.append((int(off), name, required, optional))
    rows.sort()
    if [r[0] for r in rows] != list(range(len(rows))):
        raise ValueError("chord type offsets must run 0, 1, 2, ...")
    return rows


def fingers_needed(frets):
    fretted = [(i, f) for i, f in enumerate(frets) if f is not None and f > 0]
    if not fretted:
        return 0
    low = min(f for _, f in fretted)
    at_low = [i for i, f in fretted if f == low]
    others = len([1 for _, f in fretted if f > low])
    if len(at_low) > 1:
        # a barre across the strings from the first to the last at the lowest fret
        first, last = at_low[0], at_low[-1]
        if all(frets[i] is not None and frets[i] >= low for i in range(first, last + 1)):
            return 1 + others
    return len(fretted)


def voicing(root, required, optional):
    """Frets per string (None = not played, 0 = open) of a playable voicing with the
    root in the bass, found by searching every four-fret window up the neck."""
    tones = {(root + i) % 12 for i in required | optional}
    best, best_score = None, None
    for base in range(0, 12):
        lo, hi = max(base, 1), max(base, 1) + 3
        choices = []
        for s, open_pitch in enumerate(TUNING):
            opts = []
            if base <= 1 and open_pitch % 12 in tones:
                opts.append(0)
            opts += [f for f in range(lo, hi + 1) if (open_pitch + f) % 12 in tones]
            if s < 2:
                opts.append(None)   # only the two lowest strings may be left out
            choices.append(opts)

        def walk(s, frets):
            nonlocal best, best_score
            if s == len(TUNING):
                score = judge(frets)
                if score is not None and (best_score is None or score < best_score):
                    best, best_score = list(frets), score
                return
            for f in choices[s]:
                if f is None and any(x is not None for x in frets):
                    continue        # left-out strings only below the played ones
                frets.append(f)
                walk(s + 1, frets)
                frets.pop()

        def judge(frets):
            played = [(s, f) for s, f in enumerate(frets) if f is not None]
            if len(played) < 4:
                return None
            bass = TUNING[played[0][0]] + played[0][1]
            if bass % 12 != root % 12:
                return None
            pcs = {(TUNING[s] + f) % 12 for s, f in played}
            need = {(root + i) % 12 for i in required}
            if not need <= pcs:
                return None
            missing_optional = len({(root + i) % 12 for i in optional} - pcs)
            if missing_optional and len(need) < 3:
                return None
            n = fingers_needed(frets)
            if n > 4:
                return None
            fretted = [f for _, f in played if f > 0]
            top = max(fretted) if fretted else 0
            low = min(fretted) if fretted else 0
            if fretted and top - low > 3:
                return None
            # open strings between fretted ones make a hand shape hard to hold
            first_fret = next((s for s, f in played if f > 0), None)
            last_fret = max((s for s, f in played if f > 0), default=None)
            inner_open = 0 if first_fret is None else len(
                [1 for s, f in played if f == 0 and first_fret < s < last_fret])
            return ((top + low) * 2 + (top - low) + (6 - len(played)) * 3 + n
                    + missing_optional * 4 + inner_open * 2)
        walk(0, [])
    return best


def chart_shape(frets, digits):
    """A chord chart standing on the baseline: six strings, four fret spaces, dots on
    the fretted places, a ring over open strings and a cross over strings not played;
    a nut on top in the first position, else the number of the first fret at the left.
    Every chart has the same advance with the grid in its middle."""
    gx, gy = CHART_STRING_GAP, CHART_FRET_GAP
    x0, y0 = CHART_MARGIN, 60         # lower left of the grid
    rows = 4
    lw = 36
    fretted = [f for f in frets if f]
    first = 1
    if fretted and max(fretted) > 4:
        first = min(fretted)
    top = y0 + rows * gy
    shp = Shape()
    for s in range(6):
        x = x0 + s * gx
        shp = shp + rect(x - lw / 2, y0, x + lw / 2, top)
    for r in range(rows + 1):
        y = y0 + r * gy
        shp = shp + rect(x0 - lw / 2, y - lw / 2, x0 + 5 * gx + lw / 2, y + lw / 2)
    if first == 1:
        shp = shp + rect(x0 - lw / 2, top, x0 + 5 * gx + lw / 2, top + 3 * lw)
    else:
        num = Shape()
        x = 0.0
        for ch in str(first):
            d = digits[ch]
            num = num + d.moved(x, 0)
            x += d.advance
        b = num.bounds()
        shp = shp + num.moved(x0 - 130 - b[2], top - gy / 2 - (b[1] + b[3]) / 2)
    mark_y = top + 3 * lw + 130
    for s, f in enumerate(frets):
        x = x0 + s * gx
        if f is None:
            a = 70
            shp = shp + line_band(x - a, mark_y - a, x + a, mark_y + a, lw * 1.1)
            shp = shp + line_band(x - a, mark_y + a, x + a, mark_y - a, lw * 1.1)
        elif f == 0:
            shp = shp + ellipse(x, mark_y, 75, 75) + ellipse(x, mark_y, 75 - lw, 75 - lw, clockwise=True)
        else:
            row = f - first          # 0 = the fret space just below the top
            y = top - row * gy - gy / 2
            shp = shp + ellipse(x, y, 90, 90)
    shp.advance = CHART_ADVANCE
    shp.keep_origin = True
    return shp


def build_chart_font(source, chords_path, out_path):
    chords = read_chords(chords_path)
    # digits for the fret numbers, from the source font's numbers
    names = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
    digits = {}
    for i, n in enumerate(names):
        d = source.glyph(n).transformed(0.26)
        digits[str(i)] = d
    glyphs = {}
    listing = []
    per_root = len(chords)
    for pc in range(12):
        for off, name, required, optional in chords:
            frets = voicing(pc, required, optional)
            if frets is None:
                raise ValueError("no voicing for %s %s" % (ROOT_NAMES[pc], name))
            code = 33 + per_root * pc + off
            glyphs[code] = chart_shape(frets, digits)
            listing.append((code, ROOT_NAMES[pc], name,
                            " ".join("x" if f is None else str(f) for f in frets)))
    write_font(out_path, CHART_FAMILY, glyphs, CHART_ADVANCE)
    return listing


def build_music_font(source, table_path, out_path):
    builder = MusicBuilder(source)
    glyphs = {}
    for code, what, recipe in read_table(table_path):
        try:
            shape = finish(builder.build(recipe))
        except Exception as e:
            raise SystemExit("code %d (%s): %s" % (code, what, e))
        if shape.empty():
            raise SystemExit("code %d (%s) has an empty outline" % (code, what))
        glyphs[code] = shape
    write_font(out_path, MUSIC_FAMILY, glyphs, SPACE)
    return glyphs


def main(argv):
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--source-dir", required=True, help="folder of emmentaler-20.otf and emmentaler-brace.otf")
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("--table", default=os.path.join(here, "music-font-table.tsv"))
    ap.add_argument("--chords", default=os.path.join(here, "chord-chart-table.tsv"))
    ap.add_argument("--chord-listing", help="write the chosen voicings to this file")
    a = ap.parse_args(argv)
    src = Source(os.path.join(a.source_dir, "emmentaler-20.otf"),
                 os.path.join(a.source_dir, "emmentaler-brace.otf"))
    os.makedirs(a.out_dir, exist_ok=True)
    build_music_font(src, a.table, os.path.join(a.out_dir, "TalvoroClassic.ttf"))
    listing = build_chart_font(src, a.chords, os.path.join(a.out_dir, "Fretwell.ttf"))
    if a.chord_listing:
        with open(a.chord_listing, "w", encoding="utf-8") as f:
            f.write("code\troot\ttype\tfrets (low E to high E)\n")
            for row in listing:
                f.write("%d\t%s\t%s\t%s\n" % row)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
