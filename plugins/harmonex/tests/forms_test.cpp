// The chord forms' apply on a score: collecting the chords of the chosen
// staves, the symbols' place, time and bass, "NoDuplicates" and
// "RemoveExisting", one undo step, and the runs' mends.
#include <gtest/gtest.h>

#include "forms_support.h"
#include "kernwood/states/Preferences.h"

namespace {

// Chord-symbol codes of the notes used.
enum { kCodeC = 1, kCodeE = 7 };

// Set writes to the profile, which ChordScore::SetUp clears, so a setting lasts for the rest of
// its test and a key not set here runs on its default.
class ChordForms : public hx::ChordScore {
 protected:
  std::string Track(int staff) { return std::to_string(Staff(staff)->GetTrack()); }
  // Staff 0 is the conductor's row, whose measures CollectNextChord takes as its place in the
  // score.
  ECConductorMeasure* CM(int n) { return dynamic_cast<ECConductorMeasure*>(M(0, n)); }
  void Set(const char* key, int value) { SaveIntPreference(MCChordSettings::kSection, key, value); }
};

}  // namespace

TEST_F(ChordForms, NotesStartingTogetherOnTheChosenStavesFormOneChordAsLongAsItsLongestNote) {
  ECNote* c = Put(1, 1, 0, 1, "C4");
  ECNote* e = Put(2, 1, 0, 2, "E3");
  Put(1, 1, 1, 1, "G4");  // starts inside the half note: skipped
  ECNote* a = Put(1, 1, 2, 1, "A4");
  Choose({1, 2});
  MCChordLabeler::EventList list;
  unsigned start = MCChordLabeler::kNone, duration = MCChordLabeler::kNone;
  // Both values go in as kNone and come back in ticks from the measure's start, 256 to the
  // quarter. C4 ends at 256 but E3 lasts two quarters, so the chord's duration is 2 * 256 = 512.
  ASSERT_EQ(1, labeler.CollectNextChord(CM(1), list, 0, start, duration));
  EXPECT_EQ((std::vector<ECBase*>{c, e}), structure::Listed(&list));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(512u, duration);

  MCChordLabeler::EventList next;
  start = duration = MCChordLabeler::kNone;
  // The search resumes at start + duration = 512, so G4 at tick 256 is already behind it and A4 at
  // beat 2 is next.
  ASSERT_EQ(1, labeler.CollectNextChord(CM(1), next, 512, start, duration));
  EXPECT_EQ((std::vector<ECBase*>{a}), structure::Listed(&next));
  EXPECT_EQ(512u, start);

  MCChordLabeler::EventList none;
  // A4 ends at 3 * 256 = 768 and no note starts from there on, so the answer is 0.
  EXPECT_EQ(0, labeler.CollectNextChord(CM(1), none, 768, start, duration));
}

// C4 at tick 256 is on the first chosen staff, E4 at tick 0 on the second. The earlier start must
// drop what was gathered before it: the list holds E4 alone, and the duration is E4's 256.
TEST_F(ChordForms, AnEarlierNoteOnALaterStaffStartsTheChordAfresh) {
  Put(1, 1, 1, 1, "C4");
  ECNote* early = Put(2, 1, 0, 1, "E4");
  Choose({1, 2});
  MCChordLabeler::EventList list;
  unsigned start = MCChordLabeler::kNone, duration = MCChordLabeler::kNone;
  ASSERT_EQ(1, labeler.CollectNextChord(CM(1), list, 0, start, duration));
  EXPECT_EQ((std::vector<ECBase*>{early}), structure::Listed(&list));
  EXPECT_EQ(0u, start);
  EXPECT_EQ(256u, duration);
}

TEST_F(ChordForms, AChosenStaffWithoutAMeasureEndsTheScanOfTheStavesAfterIt) {
  ECNote* c = Put(1, 1, 0, 1, "C4");
  Put(2, 1, 0, 1, "E4");
  auto* stray = structure::Held(new ECStaff((unsigned char)0));
  stray->SetVoiceTrack(0, 40);
  labeler.GetChosenStaves().AddTail(Staff(1));
  labeler.GetChosenStaves().AddTail(stray);
  // Staff 2 comes after the stray staff in the list, so its E4 is left out although it starts
  // together with C4. The order of these three calls is what the test rests on.
  labeler.GetChosenStaves().AddTail(Staff(2));
  MCChordLabeler::EventList list;
  unsigned start = MCChordLabeler::kNone, duration = MCChordLabeler::kNone;
  ASSERT_EQ(1, labeler.CollectNextChord(CM(1), list, 0, start, duration));
  EXPECT_EQ((std::vector<ECBase*>{c}), structure::Listed(&list));
  // The list must let go of the stray staff before its reference is given up, or it would still
  // point to a staff that may be gone.
  labeler.GetChosenStaves().RemoveAll();
  stray->Unref(1);
}

TEST_F(ChordForms, IdentifyChordsLabelsEveryChordAboveTheTargetStaffAtTheRootsPlace) {
  Put(2, 1, 0, 4, "C3");  // a whole note: the rest of the measure is inside it
  Put(1, 1, 0, 1, "E4");
  Put(1, 1, 0, 1, "G4");
  Put(1, 1, 2, 1, "F4");
  // Measure 2 starts at quarter 4, so these two equal chords fall at t=4 and t=6. B flat is the
  // lowest note, hence the bass 18 under root 1.
  for (float beat : {0.0f, 2.0f})
    for (const char* name : {"Bb3", "C4", "E4", "G4"}) Put(1, 2, beat, 2, name);
  Choose({1, 2});
  labeler.SetStaffNumber(3);
  const std::string t3 = " tr=" + Track(3) + " ";
  struct Case {
    int noDuplicates;
    std::vector<std::string> added;
  } cases[] = {
      {1, {"t=0" + t3 + "1/0 ", "t=4" + t3 + "1/18 "}},  // C; C/B flat once
      {0, {"t=0" + t3 + "1/0 ", "t=4" + t3 + "1/18 ", "t=6" + t3 + "1/18 "}},
  };
  for (const Case& c : cases) {
    Set("NoDuplicates", c.noDuplicates);
    // The commands are only read, not applied, so the second case meets the same score without
    // symbols from the first.
    MCCommandList commands;
    labeler.IdentifyChords(commands);
    EXPECT_EQ(c.added, hx::Added(commands)) << "NoDuplicates " << c.noDuplicates;
  }
}

// A chord counts as a duplicate only of the one just before it. C, F, C, C gives symbols at 0, 1
// and 2: the third differs from F, the fourth repeats the third. NoDuplicates is left unset, so
// this also pins its default as on.
TEST_F(ChordForms, AnEqualChordAfterADifferentOneIsLabelledAgain) {
  const char* chords[][3] = {{"C4", "E4", "G4"}, {"F4", "A4", "C5"}, {"C4", "E4", "G4"}, {"C4", "E4", "G4"}};
  for (int beat = 0; beat < 4; ++beat)
    for (const char* name : chords[beat]) Put(1, 1, (float)beat, 1, name);
  Choose({1});
  MCCommandList commands;
  labeler.IdentifyChords(commands);
  const std::string t1 = " tr=" + Track(1) + " ";
  EXPECT_EQ((std::vector<std::string>{"t=0" + t1 + "1/0 ", "t=1" + t1 + "10/0 ", "t=2" + t1 + "1/0 "}),
            hx::Added(commands));
}

TEST_F(ChordForms, TheBassIsWrittenOnlyWhenTheAnalyserShowsIt) {
  std::vector<ECNote*> notes = {Put(1, 1, 0, 1, "E4"), Put(1, 1, 0, 1, "G4"), Put(1, 1, 0, 1, "C5")};
  MCChordLabeler::EventList selection;
  for (ECNote* n : notes) selection.AddTail(n);
  for (int inversions : {1, 0}) {
    Set("IdentifyInversions", inversions);
    MCCommandList commands;
    labeler.IdentifyChord(selection, commands);
    ASSERT_EQ(1u, hx::Added(commands).size());
    auto* add = dynamic_cast<CCAdd*>(commands.GetCommand(0, nullptr));
    MCEventList events;
    add->GetAddEvents(events);
    // The symbol is read directly because Describe prints a bass above 21 as 0, which would hide
    // the difference between an unwritten bass and a zero.
    auto* symbol = dynamic_cast<ECChordSymbol*>((ECBase*)events.GetHead());
    EXPECT_EQ(kCodeC, symbol->GetChordRoot());
    EXPECT_EQ(1, symbol->GetChordStyle());
    // E4 is the lowest note of the C chord, so the bass is E with inversions on. With them off it
    // must equal that of a fresh symbol, meaning it was left untouched.
    EXPECT_EQ(inversions ? (int)kCodeE : (int)ECChordSymbol().GetChordBass(), symbol->GetChordBass()) << inversions;
  }
}

TEST_F(ChordForms, IdentifyChordPlacesTheSymbolAtTheRootsNotatedPositionOnTheTargetStaff) {
  // The root C sits on staff 2 at beat 1.5 of measure 2; the symbol goes to staff 1.
  std::vector<ECNote*> notes = {Put(2, 2, 1.5f, 1, "C3"), Put(1, 2, 1.5f, 1, "E4"), Put(1, 2, 1.5f, 1, "G4")};
  MCChordLabeler::EventList selection;
  for (ECNote* n : notes) selection.AddTail(n);
  labeler.SetStaffNumber(1);
  MCCommandList commands;
  labeler.IdentifyChord(selection, commands);
  // Measure 2 starts at quarter 4, so beat 1.5 gives t=5.5. C is both root and lowest note, so no
  // bass shows.
  EXPECT_EQ((std::vector<std::string>{"t=5.5 tr=" + Track(1) + " 1/0 "}), hx::Added(commands));
}

TEST_F(ChordForms, RemoveExistingTakesTheSymbolsAtTheNewTimeOnlyInTheSameUndoStep) {
  for (const char* name : {"C4", "E4", "G4"}) Put(2, 1, 1, 1, name);
  // This symbol shares t=1 with the chord on staff 2, while the next one stands at t=2, where no
  // chord starts.
  ECChordSymbol* same = Symbol(1, 1, 1, "old");
  ECChordSymbol* other = Symbol(1, 1, 2, "other");
  Choose({2});
  labeler.SetStaffNumber(1);
  {
    Set("RemoveExisting", 0);
    MCCommandList commands;
    labeler.IdentifyChords(commands);
    EXPECT_TRUE(hx::Removed(commands).empty());
  }
  Set("RemoveExisting", 1);
  MCCommandList commands;
  labeler.IdentifyChords(commands);
  EXPECT_EQ((std::vector<ECBase*>{same}), hx::Removed(commands));

  const structure::Picture before(perf);
  Apply(commands);
  const structure::Picture after(perf);
  std::vector<std::string> symbols;
  for (ECBase* e : structure::Listed(M(1, 1)->GetChildren()))
    if (e->GetEventId() == 13) symbols.push_back(hx::Describe(e));
  const std::string t1 = " tr=" + Track(1) + " ";
  // Symbol sets no root, yet "other" reads 1/0 as the new C chord does. Only the quality tells
  // them apart: an empty one at t=1 shows that "old" was replaced.
  EXPECT_EQ((std::vector<std::string>{"t=1" + t1 + "1/0 ", "t=2" + t1 + "1/0 other"}), symbols);
  EXPECT_FALSE(other->GetParents().IsEmpty()) << "the symbol at another time stays";
  EXPECT_EQ(1, perf->Undo(1)) << "one step";
  // One Undo must both take out the new symbol and bring back the removed one for the texts to
  // match.
  EXPECT_EQ(before.text, structure::Picture(perf).text);
  EXPECT_EQ(1, perf->Redo(1));
  EXPECT_EQ(after.text, structure::Picture(perf).text);
}

TEST_F(ChordForms, ATargetStaffWithoutAMeasureAddsNothingAndTheRunGoesOn) {
  for (const char* name : {"C4", "E4", "G4"}) Put(1, 1, 0, 1, name);
  for (const char* name : {"F4", "A4", "C5"}) Put(1, 2, 0, 1, name);
  Choose({1});
  // The score has kStaves staves, so this target has no measure to hold a symbol, though the
  // chords themselves are still found on staff 1.
  labeler.SetStaffNumber(kStaves + 1);
  MCCommandList commands;
  labeler.IdentifyChords(commands);
  EXPECT_TRUE(hx::Added(commands).empty());
  labeler.SetStaffNumber(kStaves);
  labeler.IdentifyChords(commands);
  // The same command list is used again, so exactly two symbols also shows that the first run left
  // none in it.
  EXPECT_EQ(2u, hx::Added(commands).size());
}

// With duration 0, start + duration stays at tick 0, and a run moving on by that alone would
// collect the C chord again without end. Reaching the F chord at tick 256 shows that it gets past.
TEST_F(ChordForms, AChordOfNoDurationStillMovesTheRunOn) {
  for (const char* name : {"C4", "E4", "G4"}) Put(1, 1, 0, 0, name);
  for (const char* name : {"F4", "A4", "C5"}) Put(1, 1, 1, 1, name);
  Choose({1});
  MCCommandList commands;
  labeler.IdentifyChords(commands);
  const std::string t1 = " tr=" + Track(1) + " ";
  EXPECT_EQ((std::vector<std::string>{"t=0" + t1 + "1/0 ", "t=1" + t1 + "10/0 "}), hx::Added(commands));
}
