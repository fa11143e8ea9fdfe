// Re-notation after structure edits on notated scores: a clef removed while
// the next clef of its hand stands at the same time, measures pasted with
// their content, and the opening clefs and keys when measures go in at the
// start; the notation state after phase 0, the notation text after the
// batch, undo and redo against the tree picture and the text.
#include <functional>
#include <string>
#include <vector>

#include "grafton/DCsvMeasure.h"
#include "grafton/MCRuler.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCMeasure.h"
#include "renotate_structure_support.h"
#include "sequencer/DCsqData.h"

namespace renotate_structure_rows_test {

namespace {

class StructureRows : public RenotateTest {
 protected:
  // Played quarters C4 D4 E4 F4 in every measure of one staff.
  void Build(int measures) {
    MakeRaw(1, measures);
    for (int m = 1; m <= measures; ++m)
      for (int beat = 0; beat < 4; ++beat) Played(M(1, m), 4.0f * (m - 1) + beat, 1.0f, 60 + 2 * beat - (beat == 3));
    Notate();
  }
  ECClef* ClefAt(ECMeasure* measure, int type, float time) {
    auto* clef = new ECClef((BYTE)type);
    clef->SetVoiceTrack(0, measure->GetTrack());
    MCTime at(time);
    clef->SetTime(&at);
    measure->AddChild(clef, 1);
    clef->GetData(2, 1);
    return clef;
  }
  MCRuler* Ruler(ECMeasure* measure) {
    auto* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 0));
    return data ? data->GetRuler() : nullptr;
  }
  // Runs in phase 0 of every batch, after the controller prepared it.
  std::function<void()> onPrepared;

 private:
  static int AfterPreparation(ECBase*, int phase, void* data, void* user) {
    auto* self = static_cast<StructureRows*>(user);
    if (phase == 0 && data && self->onPrepared) self->onPrepared();
    return 1;
  }

 protected:
  void Watch() { perf->AddCommandHandler(&StructureRows::AfterPreparation, this); }
};

// Two clefs of one hand at one time (as a file may hold them): removing the
// first prepares the one measure at that time only, not a span that ends
// where it starts; the text keeps the other clef.
TEST_F(StructureRows, ClefRemovedWithItsNextClefAtTheSameTime) {
  Build(4);
  ECClef* bass = ClefAt(M(1, 3), 3, 8.0f);
  ClefAt(M(1, 3), 3, 8.0f);
  Renotate(1, 0.0f, 16.0f);
  const std::string tree = TreePicture(perf), text = Texts(1);
  Edit(new CCRemoveClef(bass));
  EXPECT_EQ("range 6 track 1 8-8/8-12 bits 16 paginate 15", prepared);
  std::string after = text;
  after.replace(after.find("clef:F clef:F"), 13, "clef:F");
  EXPECT_EQ(after, Texts(1));
  ExpectUndoRedo(tree, text);
}

// Measures pasted with their content (a conductor measure and a staff
// measure holding a note and a rest with their notation data, as copied)
// leave the notate range as it was: what they hold is notated already;
// empty ones set range 3 and are filled with a whole-measure rest. Inside
// the score the range starts at the measure before (ties over its barline).
// Undo takes them out, redo brings them back with one end barline.
TEST_F(StructureRows, PastedMeasuresWithContent) {
  const struct {
    const char* what;
    int index;  // insert after measure index
    bool content;
    const char* state;
    const char* pasted;  // the text of the new measure
  } rows[] = {
      {"with a note, inside", 1, true, "range 7 time 0-8 measures 0-8 bits 8 paginate 3 grid reset", "m2 v0: E4/2 r/2"},
      {"empty, inside", 1, false, "range 3 time 0-8 measures 0-8 bits 8 paginate 3 grid reset", "m2 v0: R"},
      {"with a note, appended", 4, true, "range 7 time 16-16 measures 16-16 bits 8 paginate 3 grid reset",
       "m5 v0: E4/2 r/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Fresh(&row != rows);
    Build(4);
    const std::string tree = TreePicture(perf), text = Texts(1);
    const float at = 4.0f * (float)row.index;
    auto* bar = new ECConductorMeasure;
    auto* measure = new ECMeasure;
    measure->SetVoiceTrack(14, 1);
    MCTime start(at);
    measure->SetTime(&start);
    if (row.content) {
      // As copied from a notated score: with its notation data.
      ECNote* note = Written(measure, 0, "E4", 512);
      FCMidi on((DWORD)(0x90 | 64 << 8 | 100 << 16));
      dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
      WrittenRest(measure, 512, 512);
    }
    auto* add = new CCAddMeasure(1, row.index);
    add->Add(bar, Staff0(), FCMidi::MidiNull());
    add->Add(measure, Staff(1), FCMidi::MidiNull());
    Edit(add);
    EXPECT_EQ(row.state, prepared);
    EXPECT_EQ(5, conductor->GetMaxMeasureNumber());
    const std::string after = Texts(1);
    EXPECT_NE(std::string::npos, after.find(row.pasted)) << after;
    EXPECT_EQ(std::string::npos, after.find('?')) << after;
    ExpectUndoRedo(tree, text);
  }
}

// Measures inserted at the very start: the clef and key that opened the
// score are taken out of the rulers of every staff while the batch is
// prepared (they move with the music), and the notation shows them again
// at the new start; inserted later, the opening ones stay in the rulers.
TEST_F(StructureRows, MeasuresInsertedAtTheStartReleaseTheOpeningClefsAndKeys) {
  for (int index : {0, 2}) {
    SCOPED_TRACE(index);
    Fresh(index != 0);
    MakeRaw(2, 3);
    for (int s = 1; s <= 2; ++s)
      for (int m = 1; m <= 3; ++m) Played(M(s, m), 4.0f * (m - 1), 4.0f, s == 1 ? 72 : 48);
    Notate();
    Watch();
    std::vector<MCRuler*> rulers = {Ruler(M(1, 1)), Ruler(M(2, 1))};
    // The widths the layout gives the opening clef and key (none without
    // a screen).
    for (MCRuler* r : rulers) {
      ASSERT_NE(nullptr, r);
      r->SetPrologWidth(0, 30);
      r->SetPrologWidth(1, 20);
      ASSERT_EQ(1, r->IsClefInProlog());
      ASSERT_EQ(1, r->IsKeyInProlog());
    }
    const std::string tree = TreePicture(perf), text = Texts(1) + " || " + Texts(2);
    std::string inPhase0;
    // The insertion's own batch (the new measures' barlines come in one of
    // their own).
    onPrepared = [&] {
      if (!inPhase0.empty()) return;
      for (MCRuler* r : rulers) inPhase0 += std::to_string(r->IsClefInProlog()) + std::to_string(r->IsKeyInProlog());
    };
    Edit(new CCAddMeasure(1, index));
    onPrepared = nullptr;
    EXPECT_EQ(index == 0 ? "0000" : "1111", inPhase0);
    EXPECT_EQ(0u, Texts(1).find(index == 0 ? "m1 clef:G key:0 meter:4/4 v0: R | m2 v0: C5/1 |"
                                           : "m1 clef:G key:0 meter:4/4 v0: C5/1 |"))
        << Texts(1);
    EXPECT_EQ(0u, Texts(2).find(index == 0 ? "m1 clef:F key:0 meter:4/4 v0: R | m2 v0: C3/1"
                                           : "m1 clef:F key:0 meter:4/4 v0: C3/1"))
        << Texts(2);
    ExpectUndoRedo(tree, "");
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(text, Texts(1) + " || " + Texts(2));
  }
}

}  // namespace

}  // namespace renotate_structure_rows_test
