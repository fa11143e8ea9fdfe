// Chords: noteheads split for seconds, accidental columns, dots by line and
// space, stem and tie directions by pitch, stem lengths beyond the span,
// the anchor note, spacing extents, outer notes by MIDI key and the stored
// form of old and current documents.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "archive_support.h"
#include "chord_support.h"
#include "display_support.h"
#include "grafton/ACHitTest.h"
#include "grafton/MCEngraverSettings.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/registry/CPluginData.h"
#include "sequencer/DCsqData.h"

namespace {

const int C4 = 60, D4 = 62, E4 = 64, F4 = 65, G4 = 67, A4 = 69, B4 = 71, C5 = 72, D5 = 74, E5 = 76, F5 = 77, A5 = 81;

int ChordSpace() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
int ChordWidth() { return MCMusicFont::GetMusicFont()->GetNoteheadWidth(3); }

// Sets the stem direction and assembles.
DCsvChord* Assembled(ECChord* chord, int down) {
  DCsvChord* data = ChordData(chord);
  data->SetStemDirection(down, 0);
  data->Assemble(0);
  return data;
}

class ChordTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // The glyph tables are measured on a device.
    TwipsSurface s(10, 10, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
    ASSERT_GT(ChordSpace(), 8);
    ASSERT_GT(ChordWidth(), 8);
  }
};

}  // namespace

TEST_F(ChordTest, NoteheadsOfSecondsAndTheFirstAccidentalColumn) {
  struct Case {
    const char* name;
    std::initializer_list<NoteDesc> notes;
    int down;
    std::vector<int> positions;  // per note in child order
    int topColumn;               // align position of the topmost accidental, in notehead widths
  } cases[] = {
      {"C4-D4-E4 up", {{C4, 0, 0}, {D4, 0, 0}, {E4, 0, 0}}, 0, {0, 2, 0}, 0},
      {"C4-D4-E4 down", {{C4, 0, 0}, {D4, 0, 0}, {E4, 0, 0}}, 1, {0, 1, 0}, -1},
      {"unison split", {{C4}, {61, 1}}, 0, {0, 2}, 0},
      {"a third: nothing moves", {{C4, 0, 0}, {E4, 0, 0}}, 1, {0, 0}, 0},
      // Ordered by spelling whatever the children's order; equal spellings
      // keep theirs.
      {"E4-C4-D4 up", {{E4}, {C4}, {D4}}, 0, {0, 0, 2}, 0},
      {"E4-C4-D4 down", {{E4}, {C4}, {D4}}, 1, {0, 0, 1}, 0},
      {"C4 twice up", {{C4}, {C4}}, 0, {0, 2}, 0},
      {"C4 twice down", {{C4}, {C4}}, 1, {0, 1}, 0},
      // More notes than a chord usually holds, from the top down.
      {"seventeen seconds up",
       {{88}, {86}, {84}, {83}, {A5}, {79}, {F5}, {E5}, {D5}, {C5}, {B4}, {A4}, {G4}, {F4}, {E4}, {D4}, {C4}},
       0,
       {0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0},
       0},
      {"seventeen seconds down",
       {{88}, {86}, {84}, {83}, {A5}, {79}, {F5}, {E5}, {D5}, {C5}, {B4}, {A4}, {G4}, {F4}, {E4}, {D4}, {C4}},
       1,
       {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
       0},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    std::vector<ECNote*> notes;
    Assembled(staff.AddChord(c.notes, &notes), c.down);
    for (size_t i = 0; i < notes.size(); ++i)
      EXPECT_EQ(c.positions[i], NoteDataOf(notes[i])->GetNoteheadPosition()) << c.name << " note " << i;
    ECNote* top = notes.back();
    if (AccidentalOf(top)) {
      EXPECT_EQ(c.topColumn * ChordWidth(), AccidentalOf(top)->GetAlignPosition()) << c.name;
    }
  }
}

TEST_F(ChordTest, AccidentalColumns) {
  // Each accidental's column counted in advances: one advance passes the
  // accidentals to its right (their width and an eighth of a space).
  struct Case {
    const char* name;
    std::initializer_list<NoteDesc> notes;
    std::vector<std::vector<int>> columns;  // per note: the notes whose accidentals stand right of it
  } cases[] = {
      {"a seventh apart share a column", {{C4, 0, 0}, {B4, 0, 4}}, {{}, {}}},
      {"C E G: G, C, E", {{C4, 0, 0}, {E4, 0, 0}, {G4, 0, 0}}, {{2}, {2, 0}, {}}},
      {"second below the top: top, it, bottom", {{C4, 0, 4}, {66, 1, 0}, {G4, 0, 0}}, {{2, 1}, {2}, {}}},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    std::vector<ECNote*> notes;
    Assembled(staff.AddChord(c.notes, &notes), 0);
    for (size_t i = 0; i < notes.size(); ++i) {
      int x = 0;
      for (int right : c.columns[i]) x -= AccidentalOf(notes[right])->GetWidth() + ChordSpace() / 8;
      // A notehead moved right takes its accidental along.
      if (NoteDataOf(notes[i])->GetNoteheadPosition() == 2) x -= ChordWidth();
      EXPECT_EQ(x, AccidentalOf(notes[i])->GetAlignPosition()) << c.name << " note " << i;
      EXPECT_LT(AccidentalOf(notes[i])->GetX(0, 0, 0, 0), 0) << c.name << " stands in front";
    }
  }
}

TEST_F(ChordTest, DotsByLineAndSpace) {
  const int q = MCEngraverSettings::GetEngraverSettings().GetDotPlacement() * ChordSpace() / 4;
  struct Case {
    const char* name;
    std::initializer_list<NoteDesc> notes;
    std::vector<int> y;       // per note, in half spaces
    std::vector<int> column;  // per note
  } cases[] = {
      {"spaces stay", {{F4, 0, -1, 1}, {A4, 0, -1, 1}, {C5, 0, -1, 1}}, {0, 0, 0}, {0, 0, 0}},
      {"lines go up", {{E4, 0, -1, 1}, {G4, 0, -1, 1}}, {1, 1}, {0, 0}},
      // A moved right: every dot one column further out, A's back by one.
      {"a second: the line below goes down", {{G4, 0, -1, 1}, {A4, 0, -1, 1}}, {-1, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    std::vector<ECNote*> notes;
    ECChord* chord = staff.AddChord(c.notes, &notes);
    ASSERT_EQ(1, Assembled(chord, 0) && ChordData(chord)->Position(staff.group, nullptr, nullptr, nullptr, 0));
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(c.y[i] * (ChordSpace() / 2), DotOf(notes[i])->GetY(0, 0, 0, 0)) << c.name << " note " << i;
      EXPECT_EQ(q + ChordWidth() * (c.column[i] + 1), DotOf(notes[i])->GetX(0, 0, 0, 0)) << c.name << " note " << i;
    }
  }
}

TEST_F(ChordTest, StemDirectionByPitch) {
  struct Case {
    const char* name;
    std::initializer_list<NoteDesc> notes;
    int down;
  } cases[] = {
      {"equal distances, more below: up", {{E4}, {G4}, {F5}}, 0},
      {"equal distances, as many below: down", {{E4}, {F5}}, 1},
      {"the high note farther, above: down", {{B4}, {A5}}, 1},
      {"the low note farther, below: up", {{C4}, {C5}}, 0},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    ECChord* chord = staff.AddChord(c.notes);
    ChordData(chord)->UpdateStemDirectionByPitch(staff.Clef());
    EXPECT_EQ(c.down, ChordData(chord)->GetStemDirection()) << c.name;
  }
  ChordStaff staff;
  ECChord* chord = staff.AddChord({{C4}, {C5}});
  ChordData(chord)->SetStemDirection(1, 1);
  ChordData(chord)->UpdateStemDirectionByPitch(staff.Clef());
  EXPECT_EQ(1, ChordData(chord)->GetStemDirection()) << "the user's direction stays";
}

TEST_F(ChordTest, TieDirections) {
  struct Case {
    const char* name;
    std::initializer_list<NoteDesc> notes;
    std::vector<int> below;  // per note
  } cases[] = {
      {"two notes", {{E4}, {C4}}, {0, 1}},
      {"four without seconds", {{C4}, {E4}, {G4}, {C5}}, {1, 1, 0, 0}},
      {"five, middle notes below the middle line", {{C4}, {E4}, {G4}, {B4}, {D5}}, {1, 1, 1, 0, 0}},
      {"five, middle notes on and above it", {{G4}, {B4}, {D5}, {F5}, {A5}}, {1, 0, 0, 0, 0}},
      {"one second", {{C4}, {E4}, {F4}, {A4}}, {1, 1, 0, 0}},
      {"two seconds: pivot farther from the middle", {{C4}, {D4}, {F4}, {G4}}, {1, 0, 0, 0}},
      {"two seconds: the later pivot", {{A4}, {B4}, {D5}, {E5}}, {1, 1, 1, 0}},
      {"three out of order among the children", {{G4}, {C4}, {E4}}, {0, 1, 1}},
      {"a second out of order", {{A4}, {C4}, {E4}, {F4}}, {0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    std::vector<ECNote*> notes;
    ECChord* chord = staff.AddChord(c.notes, &notes);
    for (ECNote* n : notes) NoteDataOf(n)->SetTieDirection(7);
    ChordData(chord)->UpdateTieDirectionByPitch(staff.Clef());
    for (size_t i = 0; i < notes.size(); ++i)
      EXPECT_EQ(c.below[i], NoteDataOf(notes[i])->GetTieDirection()) << c.name << " note " << i;
  }
}

TEST_F(ChordTest, StemLengthsBeyondTheSpan) {
  struct Case {
    const char* name;
    std::initializer_list<NoteDesc> notes;
    int total;      // SetTotalStemLength, or -1
    int set;        // SetStemLength, or -1
    int length;     // GetStemLength(0) afterwards
    int noteTotal;  // each note's stored length, or -1
  } cases[] = {
      {"a fifth with total 11", {{C4}, {G4}}, 11, -1, 7, -1},
      {"7 on an octave", {{C4}, {C5}}, -1, 7, 7, 14},
      {"250 on an octave holds at 255", {{C4}, {C5}}, -1, 250, 255 - 7, 255},
      {"a total below the span reads 0", {{C4}, {C5}}, 3, -1, 0, -1},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    std::vector<ECNote*> notes;
    DCsvChord* chord = ChordData(staff.AddChord(c.notes, &notes));
    if (c.total >= 0) {
      EXPECT_EQ(1, chord->SetTotalStemLength((BYTE)c.total, 0, 1));
    }
    if (c.set >= 0) {
      EXPECT_EQ(1, chord->SetStemLength((BYTE)c.set, 0, 0));
    }
    EXPECT_EQ(c.length, chord->GetStemLength(0)) << c.name;
    if (c.noteTotal < 0) continue;
    EXPECT_EQ(c.noteTotal, chord->GetTotalStemLength(0)) << c.name;
    for (ECNote* n : notes) EXPECT_EQ(c.noteTotal, NoteDataOf(n)->GetStemLength(0)) << c.name;
  }
}

TEST_F(ChordTest, AnchorNoteAndY) {
  ChordStaff staff;
  std::vector<ECNote*> notes;
  ECChord* chord = staff.AddChord({{E4}, {C4}, {G4}}, &notes);
  NoteDataOf(notes[0])->SetPosition(0, -300, 0, 0);
  NoteDataOf(notes[1])->SetPosition(0, -600, 0, 0);
  NoteDataOf(notes[2])->SetPosition(0, -150, 0, 0);
  DCsvChord* data = ChordData(chord);
  data->SetStemDirection(1, 0);
  EXPECT_EQ(NoteDataOf(notes[2]), data->GetAnchorNote(1)) << "stem down: from the top note";
  EXPECT_EQ(-600, data->GetY(0, 0, 0, 0)) << "the stem ends at the bottom note";
  data->SetStemDirection(0, 0);
  EXPECT_EQ(NoteDataOf(notes[1]), data->GetAnchorNote(1));
  EXPECT_EQ(-150, data->GetY(0, 0, 0, 0));
  data->Assemble(0);
  for (ECNote* n : notes) EXPECT_EQ(n == notes[1] ? 0 : 1, NoteDataOf(n)->IsStemHidden()) << "one stem, on the anchor";
  data->SetStemDirection(1, 0);
  data->Assemble(0);
  for (ECNote* n : notes)
    EXPECT_EQ(n == notes[2] ? 0 : 1, NoteDataOf(n)->IsStemHidden()) << "stem down: on the top note";
}

// A chord's frame is two noteheads wide when a head moves aside and reaches
// from the top note to the bottom one, whether or not a record of outer
// notes stands, and whether the record already holds both outer notes (2)
// or only the top one (3).
TEST_F(ChordTest, FrameReachesTheOuterNotes) {
  for (int down : {0, 1})
    for (int kept : {0, 1, 2, 3}) {
      ChordStaff staff;
      std::vector<ECNote*> notes;
      DCsvChord* data = Assembled(staff.AddChord({{G4}, {C4}, {D4}}, &notes), down);
      NoteDataOf(notes[0])->SetPosition(0, -150, 0, 0);
      NoteDataOf(notes[1])->SetPosition(0, -600, 0, 0);
      NoteDataOf(notes[2])->SetPosition(0, -525, 0, 0);
      std::optional<DCsvChord::KeepSpellingExtremes> record;
      if (kept) record.emplace();
      if (kept >= 2) {
        EXPECT_EQ(NoteDataOf(notes[0]), data->GetTopNote(1));
      }
      if (kept == 2) {
        EXPECT_EQ(NoteDataOf(notes[1]), data->GetBottomNote(1));
      }
      data->SetFrameDirty(1);
      data->UpdateFrame(nullptr, 0);
      EXPECT_EQ(2 * ChordWidth(), data->GetWidth()) << down << kept;
      EXPECT_EQ(450 + ChordSpace(), data->GetHeight()) << down << kept;
    }
}

// A chord's value shows or hides its own stem and every note's, whichever
// stem the chord showed before, and also when a note's stem length is fixed
// (which SetValue keeps).
TEST_F(ChordTest, ValueShowsOrHidesEveryStem) {
  struct Case {
    const char* name;
    unsigned short ticks;
    bool fixed;  // the middle note's stem length fixed
    int hidden;
  } cases[] = {
      {"a quarter", 128, false, 0},
      {"a whole", 1024, false, 1},
      {"a quarter, one length fixed", 128, true, 0},
      {"a whole, one length fixed", 1024, true, 1},
  };
  for (const Case& c : cases) {
    ChordStaff staff;
    std::vector<ECNote*> notes;
    DCsvChord* chord = ChordData(staff.AddChord({{C4}, {E4}, {G4}}, &notes));
    chord->SetValue(c.hidden ? 128 : 1024, 0);
    chord->HideStem(0, 0, 1);
    DCsvNote* middle = NoteDataOf(notes[1]);
    if (c.fixed) {
      middle->SetStemLength(11, 0, 1);
      middle->SetStemLengthOverride(1);
    }
    const int middleLength = middle->GetStemLength(0);
    chord->SetValue(c.ticks, 0);
    EXPECT_EQ(c.hidden, chord->IsStemHidden()) << c.name;
    for (ECNote* n : notes) EXPECT_EQ(c.hidden, NoteDataOf(n)->IsStemHidden()) << c.name;
    if (c.fixed) {
      EXPECT_EQ(middleLength, middle->GetStemLength(0)) << c.name;
    }
  }
}

TEST_F(ChordTest, RightExtentStopsAtTheNoteMovedRight) {
  ChordStaff staff;
  std::vector<ECNote*> notes;
  ECChord* chord = staff.AddChord({{C4}, {D4}, {F4}, {A4}}, &notes);
  const short rights[] = {100, 60, 5000, 300};
  const unsigned char moved[] = {1, 0, 2, 0};
  for (size_t i = 0; i < notes.size(); ++i) {
    NoteDataOf(notes[i])->SetTotalWidths(40, rights[i]);
    NoteDataOf(notes[i])->SetNoteheadPosition(moved[i]);
  }
  // The left-moved note is skipped, the right-moved one ends the walk.
  EXPECT_EQ(std::max(ChordWidth(), 5000 + ChordWidth()), ChordData(chord)->GetTotalWidthRight(0));
  EXPECT_EQ(40 + ChordWidth(), ChordData(chord)->GetTotalWidthLeft(0)) << "a note moved left reaches one width further";
}

TEST_F(ChordTest, OuterNotesByMidiKey) {
  CPluginData engine(RUNTIME_CLASS(DCsqNote), 0, 37);
  CPluginData::AddPlugin(&engine);
  ChordStaff staff;
  auto setKey = [](ECNote* note, int key) {
    FCMidi on((DWORD)(0x90 | key << 8 | 100 << 16));
    dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
  };
  // An earlier chord whose note (key 72) ties into the tied note below.
  std::vector<ECNote*> earlier;
  staff.AddChord({{C5}}, &earlier);
  setKey(earlier[0], 72);
  // The spellings disagree with the keys, so the two orders tell apart.
  // Keys: 64, 67, 60, the tie's head's 72, none at all.
  std::vector<ECNote*> notes;
  ECChord* chord = staff.AddChord({{C5}, {C4}, {G4}, {E4}, {D4}}, &notes);
  setKey(notes[0], 64);
  setKey(notes[1], 67);
  setKey(notes[2], 60);
  ECTie* tie = new ECTie;
  // A tie starts at its first note and ends at a later one.
  tie->SetTime(earlier[0]->GetTime());
  notes[3]->GetTime()->SetSeconds(1.0f);
  staff.measure->AddChild(tie, 0);
  tie->AddChild(earlier[0], 0);
  tie->AddChild(notes[3], 0);
  DCsvChord* data = ChordData(chord);
  EXPECT_EQ(NoteDataOf(notes[3]), data->GetTopNote(0)) << "a tied note sounds with its chain's head";
  // The last note has no key from anywhere: it is left out, not taken as
  // the answer.
  EXPECT_EQ(NoteDataOf(notes[2]), data->GetBottomNote(0));
  EXPECT_EQ(NoteDataOf(notes[0]), data->GetTopNote(1));
  EXPECT_EQ(NoteDataOf(notes[1]), data->GetBottomNote(1));
  earlier[0]->RemoveData(2);
  EXPECT_EQ(nullptr, data->GetTopNote(0)) << "a chain head without display data";
  CPluginData::RemovePlugin(&engine);
}

TEST_F(ChordTest, GroupingActionAssemblesChords) {
  ChordStaff staff;
  std::vector<ECNote*> notes;
  ECChord* chord = staff.AddChord({{C4}, {D4}, {E4}}, &notes);
  ChordData(chord)->SetStemDirection(0, 0);
  ACGroup group;
  group.SetLayoutID(0);
  group.Apply(staff.group);
  EXPECT_EQ(0, ChordData(chord)->IsDirty());
  EXPECT_EQ(2, NoteDataOf(notes[1])->GetNoteheadPosition());
}

TEST_F(ChordTest, CurrentFormIsReadWithNoPerformanceActive) {
  ASSERT_EQ(nullptr, ECPerformance::GetActivePerformance());
  DCsvChord chord;
  chord.SetBase(384, 256);
  chord.DCsvNotate::SetTickStart(512);
  chord.SetTotalStemLength(12, 0, 1);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &chord << 77; });
  DCsvChord* back = nullptr;
  int after = 0;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> back >> after; }));
  std::unique_ptr<DCsvChord> owned(back);
  ASSERT_TRUE(back);
  EXPECT_EQ(77, after);
  EXPECT_EQ(384, back->GetBase(1));
  EXPECT_EQ(512, back->GetTickStart(1));
  EXPECT_EQ(12, back->GetTotalStemLength(0));
}

TEST_F(ChordTest, VersionTwoChordIsRepairedFromItsNotes) {
  ChordStaff staff;
  staff.measure->SetTrack(5);
  std::vector<ECNote*> notes;
  ECChord* chord = staff.AddChord({{E4}, {C4}, {G4}}, &notes);
  chord->SetVoiceTrack(3, 9);
  NoteDataOf(notes[0])->SetBase(384, 256);
  // Stem up: the anchor is the bottom note, C4.
  DCsvNote* anchor = NoteDataOf(notes[1]);
  anchor->SetStemDirection(0, 1);
  anchor->SetStemSide(1, 1);
  anchor->SetStemLength(13, 0, 1);
  anchor->SetTickStart(640);
  // The old form: the base part alone (flags, value, no owner, eight unused
  // bytes, a 16-bit offset), then a marker.
  const Bytes bytes =
      ByteWriter().cls("DCsvChord").u32(0xFFFFFFFF).u32(1).u32(0).null().u32(0).u32(0).i16(0).i16(0).u32(0xABCD).get();
  ActiveVersion version(2);
  DCsvChord* loaded = nullptr;
  DWORD marker = 0;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) {
              ar >> loaded;
              ar >> marker;
              loaded->SetOwner(chord);
              loaded->PostSerialize(ar);
            }));
  std::unique_ptr<DCsvChord> owned(loaded);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(0xABCDu, marker) << "nothing past the base part is read";
  EXPECT_EQ(384, loaded->GetBase(1));
  EXPECT_EQ(256, loaded->GetBase(0));
  EXPECT_EQ(5, chord->GetTrack());
  EXPECT_EQ(3, chord->GetVoice());
  EXPECT_EQ(0, loaded->GetStemDirection());
  EXPECT_EQ(1, loaded->IsStemDirectionOverride());
  EXPECT_EQ(1, loaded->GetStemSide());
  EXPECT_EQ(13, loaded->GetTotalStemLength(0));
  EXPECT_EQ(640, loaded->GetTickStart(1));
  EXPECT_EQ(0, loaded->ValueDirty());
  EXPECT_EQ(0, loaded->TimeDirty());
}

TEST_F(ChordTest, PitchOrderOfChords) {
  ChordStaff staff;
  std::vector<ECNote*> inChord;
  ECChord* chord = staff.AddChord({{C4}, {G4}}, &inChord);
  std::vector<ECNote*> lone;
  staff.AddChord({{F4}}, &lone);
  std::vector<ECNote*> high;
  staff.AddChord({{A4}}, &high);
  MCPitchUtils utils;
  MCPitchList list, sorted;
  list.AddTail(lone[0]);
  list.AddTail(chord);
  list.AddTail(high[0]);
  // By pitch a chord counts as its stem-end note: the top one, stem up.
  ChordData(chord)->SetStemDirection(0, 0);
  utils.Sort(list, sorted, 0, 0);
  EXPECT_EQ((std::vector<ECBase*>{lone[0], chord, high[0]}),
            (std::vector<ECBase*>{sorted.GetAt(sorted.FindIndex(0)), sorted.GetAt(sorted.FindIndex(1)),
                                  sorted.GetAt(sorted.FindIndex(2))}));
  ChordData(chord)->SetStemDirection(1, 0);
  utils.Sort(list, sorted, 0, 0);
  EXPECT_EQ(chord, sorted.GetHead()) << "stem down: the bottom note";
  // The extremes answer the chord's outer note itself.
  EXPECT_EQ(inChord[0], utils.GetExtreme(list, 0, 1, 0));
  EXPECT_EQ(high[0], utils.GetExtreme(list, 0, 0, 0));
  MCPitchList chordOnly;
  chordOnly.AddTail(chord);
  EXPECT_EQ(inChord[1], utils.GetExtreme(chordOnly, 0, 0, 0));

  // By height: stem down, the top notehead; stem up, the bottom note's tip.
  NoteDataOf(inChord[0])->SetPosition(0, -600, 0, 0);
  NoteDataOf(inChord[1])->SetPosition(0, -450, 0, 0);
  NoteDataOf(lone[0])->SetPosition(0, -500, 0, 0);
  NoteDataOf(high[0])->SetPosition(0, -400, 0, 0);
  utils.Sort(list, sorted, 1, 0);
  EXPECT_EQ(lone[0], sorted.GetHead());
  EXPECT_EQ(chord, sorted.GetAt(sorted.FindIndex(1))) << "-450 between -500 and -400";
  ChordData(chord)->SetStemDirection(0, 0);
  const int tip = NoteDataOf(inChord[0])->GetStemPosition(0).y;
  ASSERT_GT(tip, -400);
  utils.Sort(list, sorted, 1, 0);
  EXPECT_EQ(chord, sorted.GetTail()) << "the stem tip at " << tip << " lies highest";
}

// While a record of outer notes stands, every chord answers its own top and
// bottom notes by spelling, whichever of the questions comes first and also
// past the number of answers a record holds at once; the anchor follows the
// stem turned inside the record. A new record reads a respelled note.
TEST_F(ChordTest, OuterNotesKeptWhileARecordStands) {
  const int whites[12] = {C4, D4, E4, F4, G4, A4, B4, C5, D5, E5, F5, A5};
  ChordStaff staff;
  enum { kChords = 40 };
  std::vector<std::vector<ECNote*>> notes(kChords);
  std::vector<DCsvChord*> chords;
  for (int i = 0; i < kChords; ++i)
    chords.push_back(
        ChordData(staff.AddChord({{whites[4 + i % 4]}, {whites[i % 4]}, {whites[8 + i % 4]}}, &notes[(size_t)i])));
  auto top = [&](int i) { return NoteDataOf(notes[(size_t)i][2]); };
  auto bottom = [&](int i) { return NoteDataOf(notes[(size_t)i][1]); };
  {
    DCsvChord::KeepSpellingExtremes kept;
    for (int round = 0; round < 3; ++round)
      for (int k = 0; k < kChords; ++k) {
        const int i = round == 1 ? kChords - 1 - k : (k * 7) % kChords;
        DCsvChord* chord = chords[(size_t)i];
        if (round == 0) chord->Assemble(0);  // both outer notes from one reading first
        EXPECT_EQ(top(i), chord->GetTopNote(1)) << "chord " << i << ", round " << round;
        EXPECT_EQ(bottom(i), chord->GetBottomNote(1)) << "chord " << i << ", round " << round;
        chord->SetStemDirection(round % 2, 0);
        EXPECT_EQ(round % 2 ? top(i) : bottom(i), chord->GetAnchorNote(1)) << "chord " << i;
      }
  }
  NoteDataOf(notes[0][1])->GetSpelling().SetPitch((BYTE)(A5 + 2), 0, 1);
  DCsvChord::KeepSpellingExtremes kept;
  EXPECT_EQ(NoteDataOf(notes[0][1]), chords[0]->GetTopNote(1));
  EXPECT_EQ(NoteDataOf(notes[0][0]), chords[0]->GetBottomNote(1));
}
