// Faults the analyser avoids: notes without display data, and a doubled
// root in the bass read as an inversion.
#include <gtest/gtest.h>

#include "chord_support.h"

TEST(ChordAnalyserMends, NotesWithoutDisplayDataTakeNoPart) {
  // The note without a spelling sorts last; duplicate removal and degree
  // building would read its spelling.
  hx::NoteSet set({"C4", "-", "E4", "G4", "-"});
  MCIdentifyChord a;
  const hx::Naming n = hx::Name(a, set);
  EXPECT_EQ(3, a.GetNotes().GetCount());
  EXPECT_EQ(1, n.named);
  EXPECT_EQ(1, n.root);
  EXPECT_EQ("", n.text);

  hx::NoteSet bare({"-", "-"});
  MCIdentifyChord b;
  EXPECT_EQ(0, b.Identify(bare.list));
  CString text;
  EXPECT_EQ(0, b.GetChordName(text));
}

TEST(ChordAnalyserMends, ADoubledRootInTheBassIsNoInversion) {
  // Of C3 and C4 the lower stays: the chord is in root position. Keeping the
  // upper one would leave E3 lowest and name the chord C/E.
  struct Case {
    std::vector<std::string> notes;
    int root, bass;
    const char* text;
  } cases[] = {
      {{"C3", "E3", "G3", "C4"}, 1, 0, ""},
      {{"C3", "G3", "Bb3", "C4", "E4"}, 1, 0, "7"},
      {{"E3", "C4", "G4", "E5"}, 1, 7, ""},  // a real inversion keeps its bass
  };
  for (const auto& c : cases) {
    hx::NoteSet set(c.notes);
    MCIdentifyChord a;
    const hx::Naming n = hx::Name(a, set);
    SCOPED_TRACE(testing::PrintToString(c.notes));
    EXPECT_EQ(1, n.named);
    EXPECT_EQ(c.root, n.root);
    EXPECT_EQ(c.bass, n.bass);
    EXPECT_EQ(c.text, n.text);
  }
}
