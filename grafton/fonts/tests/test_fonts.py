#!/usr/bin/env python3
"""Reads the built fonts with fontTools and checks them against the code tables."""

import argparse
import os
import sys
import unittest

from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont

ARGS = None
RESERVED = ("emmentaler", "feta")


def table_codes(path):
    codes = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or line.startswith("code\t") or not line.strip():
                continue
            codes.append(int(line.split("\t")[0]))
    return codes


def chord_types(path):
    n = 0
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or line.startswith("offset\t") or not line.strip():
                continue
            n += 1
    return n


def bounds(font, code):
    name = font.getBestCmap().get(code)
    if name is None:
        return None
    pen = BoundsPen(font.getGlyphSet())
    font.getGlyphSet()[name].draw(pen)
    return pen.bounds


class FontFiles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.music = TTFont(os.path.join(ARGS.font_dir, "TalvoroClassic.ttf"))
        cls.chart = TTFont(os.path.join(ARGS.font_dir, "Fretwell.ttf"))

    def test_names_and_licence(self):
        for font, family in ((self.music, "Talvoro Classic"), (self.chart, "Fretwell")):
            name = font["name"]
            self.assertEqual(name.getDebugName(1), family)
            self.assertEqual(name.getDebugName(4), family)
            # the primary names must not use the source font's reserved names
            for nid in (1, 4, 6, 16):
                text = (name.getDebugName(nid) or "").lower()
                for reserved in RESERVED:
                    self.assertNotIn(reserved, text)
            self.assertIn("Open Font License", name.getDebugName(13))
            self.assertIn("LilyPond", name.getDebugName(0))
        for extra in ("OFL.txt", "FONTLOG.txt"):
            with open(os.path.join(ARGS.font_dir, extra), encoding="utf-8") as f:
                self.assertIn("Open Font License", f.read())

    def test_truetype_outlines(self):
        for font in (self.music, self.chart):
            self.assertIn("glyf", font)
            self.assertNotIn("CFF ", font)

    def test_every_code_of_the_table_has_an_outline(self):
        codes = table_codes(ARGS.table)
        cmap = self.music.getBestCmap()
        for code in codes:
            with self.subTest(code=code):
                self.assertIn(code, cmap)
                self.assertEqual(cmap.get(0xF000 + code), cmap[code])
                self.assertIsNotNone(bounds(self.music, code))
        # nothing beyond the table and the space
        self.assertEqual(sorted(c for c in cmap if c < 0xF000), sorted(codes + [32]))

    def test_body_is_four_staff_spaces(self):
        upm = self.music["head"].unitsPerEm
        space = upm / 4
        x0, y0, x1, y1 = bounds(self.music, 207)
        self.assertAlmostEqual((y1 - y0) / space, 1.0, delta=0.15)
        self.assertAlmostEqual((y0 + y1) / 2, 0, delta=space * 0.05)
        self.assertEqual(x0, 0)
        # the notehead's advance is its width
        name = self.music.getBestCmap()[207]
        self.assertAlmostEqual(self.music["hmtx"][name][0], x1 - x0, delta=1)

    def advance(self, code):
        return self.music["hmtx"][self.music.getBestCmap()[code]][0]

    def test_rows_of_repeated_symbols_join_or_stand_apart(self):
        space = self.music["head"].unitsPerEm / 4
        # wavy line elements (trill, glissando, shake) are written as runs of one
        # character: the ink of each ends where the next begins
        for code in (126, 216):
            x0, _, x1, _ = bounds(self.music, code)
            self.assertEqual(x0, 0)
            self.assertAlmostEqual(x1, self.advance(code), delta=1)
        # repeat slashes are written one staff space apart and must not touch
        x0, _, x1, _ = bounds(self.music, 213)
        self.assertLess(x1 - x0, space * 0.9)
        # arpeggio segments are stacked at one x: the arrow segments keep the
        # plain segment's origin, their heads reaching out on both sides
        plain, up, down = bounds(self.music, 103), bounds(self.music, 134), bounds(self.music, 133)
        self.assertLess(up[0], plain[0])
        self.assertGreater(up[2], plain[2])
        self.assertLess(down[0], plain[0])
        self.assertEqual(self.advance(103), self.advance(134))

    def test_brace_halves_meet_on_the_baseline(self):
        upm = self.music["head"].unitsPerEm
        upper, lower = bounds(self.music, 132), bounds(self.music, 131)
        self.assertAlmostEqual(upper[1], 0, delta=2)
        self.assertAlmostEqual(lower[3], 0, delta=2)
        # together one em high, so that a font one span high draws the whole brace
        self.assertAlmostEqual(upper[3] - lower[1], upm, delta=upm * 0.01)
        self.assertAlmostEqual(upper[3], -lower[1], delta=upm * 0.01)

    def test_chart_font_has_its_charts(self):
        n = chord_types(ARGS.chords)
        self.assertEqual(12 * n, 216)
        cmap = self.chart.getBestCmap()
        for code in range(33, 33 + 216):
            with self.subTest(code=code):
                self.assertIsNotNone(bounds(self.chart, code))
        self.assertNotIn(33 + 216, cmap)


class Voicings(unittest.TestCase):
    """The chosen voicings sound the chord's tones with the root in the bass."""

    def test_voicings_sound_the_chords(self):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
        import build_fonts
        chords = build_fonts.read_chords(ARGS.chords)
        for root in range(12):
            for off, name, required, optional in chords:
                with self.subTest(root=root, chord=name):
                    frets = build_fonts.voicing(root, required, optional)
                    played = [(s, f) for s, f in enumerate(frets) if f is not None]
                    self.assertGreaterEqual(len(played), 4)
                    pitches = [build_fonts.TUNING[s] + f for s, f in played]
                    self.assertEqual(min(pitches) % 12, root)
                    pcs = {p % 12 for p in pitches}
                    self.assertTrue({(root + i) % 12 for i in required} <= pcs)
                    self.assertTrue(pcs <= {(root + i) % 12 for i in required | optional})
                    fretted = [f for _, f in played if f > 0]
                    if fretted:
                        self.assertLessEqual(max(fretted) - min(fretted), 3)
                    self.assertLessEqual(build_fonts.fingers_needed(frets), 4)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--font-dir", required=True)
    ap.add_argument("--table", required=True)
    ap.add_argument("--chords", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=1)


if __name__ == "__main__":
    main()
