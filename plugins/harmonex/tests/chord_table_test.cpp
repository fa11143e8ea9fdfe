// The chord table: spelled notes (lowest first) and options, and what the
// analyser names them: root, bass shown, quality text and the rules that
// fired. Each expected value was worked out by hand from the naming rules;
// the comments give the steps that decide the row.
#include <gtest/gtest.h>

#include <sstream>

#include "chord_support.h"

namespace {

// Note codes of chord symbols.
enum { C = 1, Cs, Db, D, Ds, Eb, E, Es, Fb, F, Fs, Gb, G, Gs, Ab, A, As, Bb, B, Bs, Cb };

struct Row {
  std::vector<std::string> notes;
  const char* options;  // "name=0 ..." changes to the dialog's defaults
  int named, root, bass;
  const char* text;
  const char* path;
};

hx::Options Parse(const char* changes) {
  hx::Options o;
  std::istringstream in(changes);
  std::string item;
  while (in >> item) {
    const std::string key = item.substr(0, item.find('='));
    const int value = std::stoi(item.substr(item.find('=') + 1));
    int* field = key == "sixth"        ? &o.sixth
                 : key == "flatSixth"  ? &o.flatSixth
                 : key == "slash"      ? &o.slash
                 : key == "inversions" ? &o.inversions
                 : key == "unaltered"  ? &o.unaltered
                 : key == "alt"        ? &o.shorthandAlt
                 : key == "flat"       ? &o.shorthandFlat
                 : key == "halfDim"    ? &o.shorthandHalfDim
                                       : nullptr;
    EXPECT_NE(nullptr, field) << key;
    if (field) *field = value;
  }
  return o;
}

// clang-format off
const Row kRows[] = {
    // The worked examples.
    // C-G beats E-B; maj7 by the last major-seventh rule.
    {{"C4", "E4", "G4", "B4"}, "", 1, C, 0, "maj7", "1.maj.7 FormatMajorSeventh"},
    // Root A (E-A wins the tie); Am7 with C in the bass re-roots on C: a sixth chord in root position.
    {{"C3", "E3", "G3", "A3"}, "", 1, C, 0, "6", "1.min.3 reroot 3.maj.6 FormatSixth"},
    {{"C3", "E3", "G3", "A3"}, "sixth=0", 1, A, C, "m7", "1.min.6 FormatMinorSeventh"},
    // Root B; A flat is a diminished seventh, counted as a major sixth.
    {{"B3", "D4", "F4", "Ab4"}, "", 1, B, 0, "^D", "3.dim.1"},
    // Root D (upper note of a second); C is its seventh in the bass.
    {{"C3", "D3"}, "", 1, D, C, "", "1.dom.1"},
    // One note left after the duplicate goes: a plain major symbol.
    {{"C3", "C4"}, "", 1, C, 0, "", "2.maj.2"},
    {{"C3", "C4", "C5"}, "", 1, C, 0, "", "2.maj.2"},

    // Edge cases. With E lowest root finding already takes A.
    {{"E3", "G3", "A3", "C4"}, "", 1, A, E, "m7", "1.min.6 FormatMinorSeventh"},
    {{"E3", "G3", "A3", "C4"}, "sixth=0", 1, A, E, "m7", "1.min.6 FormatMinorSeventh"},
    // C E G A flat: a flat sixth on C, or re-rooted on A flat as an augmented major seventh.
    {{"C4", "E4", "G4", "Ab4"}, "", 1, C, 0, "(^F6)", "3.maj.4"},
    {{"C4", "E4", "G4", "Ab4"}, "flatSixth=0", 1, Ab, C, "maj7[^S5",
     "3.maj.5 reroot 1.aug.4 FormatAugmentedSeventh"},
    // The minor third beside the major one is a sharp nine.
    {{"C4", "E4", "G4", "Bb4", "Eb5"}, "", 1, C, 0, "7[^S9", "1.dom.14 FormatDominant"},
    // Spelled D sharp, B flat-D sharp wins the tie (C lies a seventh above D sharp); on D sharp
    // E is a flat nine and C a sixth: the chord re-roots on that sixth.
    {{"C4", "E4", "G4", "Bb4", "D#5"}, "", 1, C, 0, "7[^S9", "7.maj.4 reroot 1.dom.14 FormatDominant"},
    // One key, two spellings: two notes, C lowest by spelling and root.
    {{"C4", "B#3"}, "", 1, C, 0, "", "2.maj.2"},

    // Triads.
    {{"C4", "E4", "G4"}, "", 1, C, 0, "", "2.maj.2"},
    {{"C4", "Eb4", "G4"}, "", 1, C, 0, "m", "2.min.1"},
    {{"C4", "Eb4", "Gb4"}, "", 1, C, 0, "dim", "2.dim.1"},
    {{"C4", "E4", "G#4"}, "", 1, C, 0, "^A", "2.aug.1"},
    // An augmented triad is named on its lowest note, whatever root finding took (C).
    {{"E4", "G#4", "C5"}, "", 1, E, 0, "^A", "2.aug.1"},
    {{"C4", "E4", "Gb4"}, "", 1, C, 0, "[(^F5)", "2.maj.1"},

    // Sevenths.
    {{"C4", "E4", "G4", "Bb4"}, "", 1, C, 0, "7", "1.dom.14 FormatDominant"},
    {{"C4", "Eb4", "G4", "Bb4"}, "", 1, C, 0, "m7", "1.min.6 FormatMinorSeventh"},
    {{"C4", "Eb4", "G4", "B4"}, "", 1, C, 0, "m(maj7)", "1.min.5 FormatMinorMajorSeventh"},
    // Half-diminished: E flat-B flat is the strongest pair; the minor sixth chord on E flat
    // re-roots on C.
    {{"C4", "Eb4", "Gb4", "Bb4"}, "", 1, C, 0, "m7[^F5", "3.min.4 reroot 1.dim.2 FormatDiminishedSeventh"},
    // With a flat nine: the shorthand leaves the flat nine out.
    {{"C4", "Eb4", "Gb4", "Bb4", "Db5"}, "", 1, C, 0, "m7[^F5^F9",
     "1.min.2 reroot 1.dim.2 FormatDiminishedSeventh"},
    {{"C4", "Eb4", "Gb4", "Bb4", "Db5"}, "halfDim=1", 1, C, 0, "m7[^F5",
     "1.min.2 reroot 1.dim.2 FormatDiminishedSeventh"},
    // Diminished sevenths: named on the lowest note.
    {{"C4", "Eb4", "Gb4", "Bbb4"}, "", 1, C, 0, "^D", "3.dim.1"},
    {{"Eb4", "Gb4", "Bbb4", "C5"}, "", 1, Eb, 0, "^D", "3.dim.1"},
    {{"C4", "E4", "G#4", "Bb4"}, "", 1, C, 0, "7^A", "1.aug.4 FormatAugmentedSeventh"},

    // Extensions with and without "Allow Unaltered Extensions".
    {{"C4", "E4", "G4", "Bb4", "D5"}, "", 1, C, 0, "9", "1.dom.14 FormatDominant"},
    {{"C4", "E4", "G4", "Bb4", "D5"}, "unaltered=0", 1, C, 0, "7", "1.dom.14 FormatDominant"},
    // Root finding takes G (G-D); the minor chord on G with C in the bass re-roots on C.
    {{"C4", "Eb4", "G4", "Bb4", "D5", "F5"}, "", 1, C, 0, "m11", "1.min.4 reroot 1.min.6 FormatMinorSeventh"},
    {{"C4", "Eb4", "G4", "Bb4", "D5", "F5"}, "unaltered=0", 1, C, 0, "m7",
     "1.min.4 reroot 1.min.6 FormatMinorSeventh"},
    // Root A (E-A); a minor ninth chord over its third re-roots on C.
    {{"C4", "E4", "Bb4", "A5"}, "", 1, C, 0, "13", "5.min.1 reroot 1.dom.14 FormatDominant"},
    {{"C4", "E4", "Bb4", "A5"}, "unaltered=0", 1, C, 0, "7", "5.min.1 reroot 1.dom.14 FormatDominant"},

    // Altered dominants.
    {{"C4", "E4", "G4", "Bb4", "Db5"}, "", 1, C, 0, "7[^F9", "1.dom.14 FormatDominant"},
    {{"C4", "E4", "G4", "Bb4", "F#5"}, "", 1, C, 0, "7[^S11", "1.dom.14 FormatDominant"},
    {{"C4", "E4", "G4", "Bb4", "Ab5"}, "", 1, C, 0, "7[^F13", "1.dom.14 FormatDominant"},
    // G flat beside G is a sharp eleven.
    {{"C4", "E4", "G4", "Bb4", "Db5", "Gb5"}, "", 1, C, 0, "7[^F9^S11", "1.dom.14 FormatDominant"},
    {{"C4", "E4", "G4", "Bb4", "Db5", "Gb5"}, "flat=1", 1, C, 0, "7[^F9", "1.dom.14 FormatDominant"},
    // G sharp beside G is a flat thirteen.
    {{"C4", "E4", "G4", "Bb4", "Eb5", "G#5"}, "", 1, C, 0, "7[^S9^F13", "1.dom.14 FormatDominant"},
    {{"C4", "E4", "G4", "Bb4", "Eb5", "G#5"}, "alt=1", 1, C, 0, "7alt", "1.dom.14 FormatDominant"},

    // Dominants with extensions over their root in the bass are named on it,
    // not as slash chords on another note (Gm11/C, D9(b13)/C, Dbm(maj13)/C).
    {{"C3", "G3", "Bb3", "D4", "F4"}, "", 1, C, 0, "11", "dominant over the bass reroot 1.dom.14 FormatDominant"},
    {{"C3", "E3", "Bb3", "D4", "A4"}, "", 1, C, 0, "13", "dominant over the bass reroot 1.dom.14 FormatDominant"},
    {{"C3", "E3", "Bb3", "Db4", "Ab4"}, "", 1, C, 0, "7[^F9^F13",
     "dominant over the bass reroot 1.dom.14 FormatDominant"},
    {{"C3", "E3", "Bb3", "Db4", "Eb4", "Ab4"}, "alt=1", 1, C, 0, "7alt",
     "dominant over the bass reroot 1.dom.14 FormatDominant"},
    // A minor seventh chord over its root stays one.
    {{"C3", "Eb3", "G3", "Bb3", "D4", "F4"}, "", 1, C, 0, "m11", "1.min.4 reroot 1.min.6 FormatMinorSeventh"},

    // Inversions.
    {{"E4", "G4", "C5"}, "", 1, C, E, "", "2.maj.2"},
    {{"E4", "G4", "C5"}, "inversions=0", 1, C, 0, "", "2.maj.2"},
    {{"G4", "C5", "E5"}, "", 1, C, G, "", "2.maj.2"},

    // Slash chords: the seventh in the bass, each quality's slash rule.
    {{"Bb3", "C4", "E4", "G4"}, "", 1, C, Bb, "", "1.dom.1"},
    {{"B3", "C4", "E4", "G4"}, "", 1, C, B, "", "1.maj.1"},
    {{"Bb3", "C4", "Eb4", "G4"}, "", 1, C, Bb, "m", "1.min.1"},
    {{"Bb3", "C4", "Eb4", "G4"}, "slash=0", 1, C, Bb, "m7", "1.min.6 FormatMinorSeventh"},
    {{"Bb3", "C4", "Eb4", "G4"}, "inversions=0", 1, C, Bb, "m", "1.min.1"},
    {{"Bb3", "C4", "Eb4", "G4"}, "inversions=0 slash=0", 1, C, 0, "m7", "1.min.6 FormatMinorSeventh"},
    // Root E flat (B flat-E flat); the minor sixth chord re-roots on C, a half-diminished
    // chord over its seventh.
    {{"Bb3", "C4", "Eb4", "Gb4"}, "", 1, C, Bb, "dim", "3.min.4 reroot 1.dim.1"},
    {{"Bb3", "C4", "E4", "G#4"}, "", 1, C, Bb, "^A", "1.aug.1"},
    {{"Ab3", "C4", "E4", "G4"}, "", 1, C, Ab, "", "3.maj.3"},
    {{"G3", "C4", "E4", "F#4"}, "", 1, C, G, "", "4.maj.1"},
    {{"G3", "C4", "E4", "F#4"}, "slash=0", 1, C, G, "(^S4)", "4.maj.2"},
    {{"Db3", "C4", "E4", "G4"}, "", 1, C, Db, "", "5.maj.1"},

    // Sixth and flat-sixth chords under their options.
    {{"C4", "Eb4", "G4", "A4"}, "", 1, C, 0, "m6", "3.min.3 FormatMinorSixth"},
    {{"C4", "Eb4", "G4", "A4"}, "sixth=0", 1, A, C, "m7[^F5", "3.min.4 reroot 1.dim.2 FormatDiminishedSeventh"},
    // Root A flat (E flat-A flat); the major seventh over its third re-roots on C.
    {{"C4", "Eb4", "G4", "Ab4"}, "", 1, C, 0, "m^F6", "1.maj.2 reroot 3.min.1 FormatMinorSixth"},
    {{"C4", "Eb4", "G4", "Ab4"}, "sixth=0", 1, Ab, C, "maj7", "1.maj.7 FormatMajorSeventh"},

    // Suspended chords.
    {{"C4", "F4", "G4"}, "", 1, C, 0, "sus", "5.maj.5 reroot 4.maj.3"},
    {{"C4", "D4", "G4"}, "", 1, C, 0, "sus2", "5.maj.7"},
    {{"C4", "F4", "G4", "Bb4"}, "", 1, C, 0, "sus7", "7.maj.5 reroot 1.dom.12"},

    // Re-rooted namings.
    // C-G is the root pair; the flat thirteen without a third re-roots on A flat.
    {{"C4", "G4", "Ab4"}, "", 1, Ab, C, "maj7", "3.maj.1 reroot 1.maj.7 FormatMajorSeventh"},
    // A sharp eleven over a minor triad, nothing else.
    {{"C4", "Eb4", "F#4", "G4"}, "", 1, C, 0, "dim", "4.min.1"},
    // A flat nine alone re-roots on it; on D flat, C is a major seventh and G a sharp eleven.
    {{"C4", "Db4", "E4", "G4"}, "", 1, Db, C, "m(maj7)[^S4", "5.maj.3 reroot 1.min.5 FormatMinorMajorSeventh"},
    // A sharp nine alone re-roots on the major third; on E, C is a flat sixth.
    {{"C4", "D#4", "E4", "G4"}, "", 1, E, C, "m(maj7)[^S5", "5.maj.4 reroot 1.min.5 FormatMinorMajorSeventh"},
    // A-D wins the ties: root D with C, its seventh, in the bass; re-rooted on C a six-nine.
    {{"C4", "E4", "G4", "A4", "D5"}, "", 1, C, 0, "6/9", "1.dom.5 reroot 7.maj.8"},
    // A major seventh over its third with the sixth option: the minor flat-sixth chord on E.
    {{"E3", "G3", "B3", "C4"}, "", 1, E, 0, "m^F6", "1.maj.2 reroot 3.min.1 FormatMinorSixth"},
    {{"E3", "G3", "B3", "C4"}, "sixth=0", 1, C, E, "maj7", "1.maj.7 FormatMajorSeventh"},
    // D-G wins: G with C, its fourth, in the bass re-roots on C: suspended second and fourth.
    {{"C4", "D4", "F4", "G4"}, "", 1, C, 0, "sus2", "1.dom.11 reroot 6.maj.4"},

    // C-G wins; the major ninth with its ninth in the bass re-roots on D: 9, 11 and 13 without
    // third or fifth.
    {{"D3", "C4", "E4", "G4", "B4"}, "", 1, D, 0, "13", "1.maj.3 reroot 1.dom.4"},
    {{"D3", "C4", "E4", "G4", "B4"}, "unaltered=0", 1, D, 0, "7sus4", "1.maj.3 reroot 1.dom.4"},
    // Minor chords with a ninth only.
    {{"C4", "Db4", "Eb4", "G4"}, "", 1, C, 0, "m^F2", "5.min.2"},
    {{"C4", "D4", "Eb4", "G4"}, "", 1, C, 0, "m(add9)", "5.min.4"},
    // An augmented triad with a ninth re-roots on E: a seventh with a flat thirteen over C.
    {{"C4", "D4", "E4", "G#4"}, "", 1, E, C, "7[^F13", "5.aug.1 reroot 1.dom.14 FormatDominant"},
    // D flat-G flat wins: on G flat, C is a sharp eleven in the bass; on C a diminished triad
    // with a flat nine.
    {{"C4", "Db4", "Eb4", "Gb4"}, "", 1, C, 0, "dim[(add^F9)", "8.maj.1 reroot 5.dim.1"},
    // Root F with C, its fifth, in the bass and a flat thirteen: re-rooted on C, a suspended
    // chord with a flat nine.
    {{"C4", "Db4", "F4", "G4"}, "", 1, C, 0, "sus[^F9", "7.maj.1 reroot 6.maj.3 FormatSusFlatNine"},
    // D-A wins: on D a flat nine and eleven over C in the bass; re-rooted, a minor six-nine.
    {{"C4", "D4", "Eb4", "G4", "A4"}, "", 1, C, 0, "m6/9", "1.dom.9 reroot 7.min.2"},
    // Root F, C its fifth in the bass: on C the fourth and sixth are not named.
    {{"C4", "F4", "G4", "A4"}, "", 0, C, 0, "", "5.maj.5 reroot 8.maj.3"},
    // A flat thirteen without third, ninth or eleventh re-roots on A flat: a major ninth.
    {{"C4", "G4", "Ab4", "Bb4"}, "", 1, Ab, C, "maj9", "1.dom.10 reroot 1.maj.7 FormatMajorSeventh"},
    // F-B flat wins: the minor chord on B flat with its ninth in the bass re-roots on C.
    {{"C4", "Db4", "F4", "G4", "Bb4"}, "", 1, C, 0, "sus[^F9", "7.min.1 reroot 1.dom.13 FormatSusFlatNine"},
    // An augmented seventh over its seventh with a ninth re-roots on B flat.
    {{"Bb3", "C4", "D4", "E4", "G#4"}, "", 1, Bb, 0, "9[^S11", "1.aug.2 reroot 1.dom.14 FormatDominant"},

    // A sharp eleven over a dominant seventh with its fifth in the bass re-roots on F sharp.
    {{"G3", "C4", "E4", "F#4", "Bb4"}, "", 1, Fs, G, "7[^F5^F9", "1.dom.3 reroot 1.dom.14 FormatDominant"},
    // D-G wins: G with A, its ninth, in the bass re-roots on A: a minor eleventh.
    {{"A3", "C4", "D4", "G4"}, "", 1, A, 0, "m11", "6.maj.2 reroot 1.min.6 FormatMinorSeventh"},
    // C-A flat wins: an augmented chord with a sharp eleven only is not named.
    {{"C4", "D4", "E4", "Ab4"}, "", 0, Ab, C, "", "4.aug.1"},

    // Ambiguous sets.
    {{"C4", "F4", "Bb4"}, "", 1, C, 0, "sus7", "5.maj.6 reroot 1.dom.12"},
    {{"C4", "D4", "E4"}, "", 1, C, 0, "(add9)", "5.maj.7"},
    {{"C4"}, "", 0, 0, 0, "", ""},
    {{}, "", 0, 0, 0, "", ""},

    // The names a musician writes: a minor or major chord with an added
    // ninth, a power chord (root and fifth), a cluster.
    {{"C4", "Eb4", "G4", "D5"}, "", 1, C, 0, "m(add9)", "5.min.4"},
    {{"C4", "E4", "G4", "D5"}, "", 1, C, 0, "(add9)", "5.maj.7"},
    {{"C4", "G4"}, "", 1, C, 0, "5", "2.maj.3"},
    {{"C3", "G3", "C4"}, "", 1, C, 0, "5", "2.maj.3"},
    {{"G3", "C4", "G4"}, "", 1, C, G, "5", "2.maj.3"},
    {{"C4", "C#4", "D4"}, "", 0, D, C, "", ""},
    {{"C4", "Db4", "D4", "Eb4"}, "", 0, C, 0, "", ""},
};
// clang-format on

}  // namespace

TEST(ChordTable, EveryRowNamesAsWorkedOutByHand) {
  for (const Row& row : kRows) {
    hx::NoteSet set(row.notes);
    MCIdentifyChord a;
    const hx::Naming n = hx::Name(a, set, Parse(row.options));
    SCOPED_TRACE(testing::PrintToString(row.notes) + " " + row.options);
    EXPECT_EQ(row.named, n.named);
    EXPECT_EQ(row.root, n.root);
    EXPECT_EQ(row.bass, n.bass);
    EXPECT_EQ(row.text, n.text);
    EXPECT_EQ(row.path, n.path);
  }
}
