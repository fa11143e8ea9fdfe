// Re-notation after symbol edits, read back as notation text: an accidental
// that replaces the note's own and a grace note removed, each undone and
// redone; an accidental resized, note marks, lyric blocks and text edits
// prepared in phase 0.
#include "structure_support.h"

#include <memory>
#include <string>
#include <vector>

#include "grafton/CAutoNote.h"
#include "grafton/CNotationHost.h"
#include "grafton/DCsvAccidental.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCRemove.h"
#include "passes_support.h"
#include "sequencer/DCsqData.h"

namespace {

int Pitch(ECBase* note) {
  auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
  return data ? data->GetNoteOnData().GetDataByte1() : -1;
}

class RenotateMarks : public PassTest {
 protected:
  void TearDown() override {
    host.reset();
    PassTest::TearDown();
  }
  // 4/4 measures without notation data, as a file is read.
  void Loaded(int measures) {
    ECMeter* meter = new ECMeter(4, 4, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    Staff0()->GetMeterEnv()->AddChild(meter, 1);
    Build(1, meter->GetMeasureLength() * (float)measures);
  }
  // The host notates the score; the notes named then keep the spelling
  // given, as the user's.
  void Serve(std::initializer_list<std::pair<ECNote*, const char*>> spelled = {}) {
    host = std::make_unique<CNotationHost>();
    host->Attach(perf);
    ASSERT_EQ(1, host->Notate());
    for (const auto& [note, name] : spelled) {
      auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 0));
      const PitchName pitch(name);
      data->GetSpelling().SetPitch((BYTE)pitch.midi, (char)pitch.alteration, 0);
      data->SetUserSpelled(1);
    }
  }
  void Step(CCBase* command) {
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "step");
    EXPECT_EQ(1, command->Apply(perf));
    MCCommandMgr::EndUndo(perf);
  }
  std::string Score() { return NotationText(M(1, 1), M(1, conductor->GetMaxMeasureNumber())); }
  std::string Tree() { return structure::Picture(perf).text; }
  // Undo gives back the notation text and tree before the step, redo those
  // after it, twice.
  void ExpectUndoRedo(const std::string& text, const std::string& tree) {
    const std::string textAfter = Score(), treeAfter = Tree();
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_EQ(text, Score()) << "after undo";
      EXPECT_EQ(tree, Tree()) << "after undo";
      ASSERT_EQ(1, perf->Redo(1));
      EXPECT_EQ(textAfter, Score()) << "after redo";
      EXPECT_EQ(treeAfter, Tree()) << "after redo";
    }
  }

  std::unique_ptr<CNotationHost> host;
};

// An accidental added to a note that shows one replaces it and the note
// sounds and is written by the new one; undo gives back the old accidental,
// pitch and spelling, redo the new ones, in the notation text too.
TEST_F(RenotateMarks, AReplacedAccidentalIsWrittenAgainOnUndoAndRedo) {
  const struct {
    const char* spelled;
    int own, added;  // accidental types: 0 sharp, 1 flat, 4 natural
    int pitch;       // after
    const char* after;
  } rows[] = {
      {"F#4", 0, 4, 65, "m1 clef:G key:0 meter:4/4 v0: F4/4 r/4 r/2"},
      {"Bb4", 1, 0, 72, "m1 clef:G key:0 meter:4/4 v0: B#4*/4 r/4 r/2"},
      {"F#4", 0, 1, 64, "m1 clef:G key:0 meter:4/4 v0: Fb4*/4 r/4 r/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.spelled) + " gets " + std::to_string(row.added));
    Loaded(1);
    ECNote* note = PlayedAt(M(1, 1), 0, 256, PitchName(row.spelled).midi);
    auto* own = new ECAccidental((BYTE)row.own);
    note->AddChild(own, 1);
    own->GetData(2, 1);
    Serve({{note, row.spelled}});
    const std::string text = Score(), tree = Tree();
    const int pitch = Pitch(note);
    Step(new CCAdd(new ECAccidental((BYTE)row.added), note, FCMidi::MidiNull()));
    EXPECT_EQ(row.pitch, Pitch(note));
    EXPECT_EQ(row.after, Score());
    ExpectUndoRedo(text, tree);
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(pitch, Pitch(note));
    host.reset();
    TearDown();
    SetUp();
  }
}

// A grace note removed from a beamed pair, from three, or alone before its
// note (a lone grace note is written as an eighth): undo gives back the
// notation text as it was, redo the text after.
TEST_F(RenotateMarks, GraceNoteRemovalsWrittenAgainOnUndoAndRedo) {
  const struct {
    int count, removed, value;
    const char* before;
    const char* after;
  } rows[] = {
      {2, 1, 32, "m1 clef:G key:0 meter:4/4 v0: r/4 {[C4/16 D4/16]} E4/4 r/2",
       "m1 clef:G key:0 meter:4/4 v0: r/4 {C4/8} E4/4 r/2"},
      {3, 0, 64, "m1 clef:G key:0 meter:4/4 v0: r/4 {[C4/16 D4/16 F4/16]} E4/4 r/2",
       "m1 clef:G key:0 meter:4/4 v0: r/4 {[D4/16 F4/16]} E4/4 r/2"},
      {1, 0, 64, "m1 clef:G key:0 meter:4/4 v0: r/4 {C4/8} E4/4 r/2", "m1 clef:G key:0 meter:4/4 v0: r/4 E4/4 r/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.count) + " less " + std::to_string(row.removed));
    Loaded(1);
    ECNote* note = PlayedAt(M(1, 1), 256, 256, 64);
    std::vector<ECGraceNote*> graces;
    const char* names[] = {"C4", "D4", "F4"};
    for (int i = 0; i < row.count; ++i) {
      ECGraceNote* g = Grace(note, names[i], row.value);
      MCTime at = *note->GetTime() - MCTime(0.0625f * (float)(row.count - i));
      g->SetTime(&at);
      graces.push_back(g);
    }
    Serve();
    const std::string text = Score(), tree = Tree();
    EXPECT_EQ(row.before, text);
    Step(new CCRemove(graces[row.removed]));
    EXPECT_EQ(row.after, Score());
    ExpectUndoRedo(text, tree);
    host.reset();
    TearDown();
    SetUp();
  }
}

}  // namespace
