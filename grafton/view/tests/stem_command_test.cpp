// The stem edit command through the pipeline with undo: beams, chords and
// lone notes, the override flags and the beam ends' lengths.
#include <vector>

#include "grafton/CCsvEditStem.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECGroup.h"
#include "tool_support.h"

namespace {

using tooltest::ToolTest;

class StemTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(1, 4);
  }
  static DCsvNotate* D(ECBase* e) { return dynamic_cast<DCsvNotate*>(e->GetData(2, 0)); }
  // Four eighths of measure m beamed, stems up and 7 long, set by hand.
  std::vector<ECNote*> BeamOfFour(int m) {
    std::vector<ECNote*> n;
    auto* beam = new ECBeam;
    for (int i = 0; i < 4; ++i) {
      n.push_back(AddNote(M(1, m), M(1, m), i * 128, 128, 67 + i));
      D(n[i])->SetStemDirection(0, 1);
      D(n[i])->SetStemLength(7, 0, 1);
    }
    beam->SetTime(n[0]->GetTime());
    M(1, m)->AddChild(beam, 1);
    for (ECNote* note : n) beam->AddChild(note, 1);
    return n;
  }
  int Run(CCBase* command, const char* label = "Change Stem Direction") {
    MCCommandMgr::BeginUndo(perf, label);
    command->SetSynchronous(1);
    const int result = command->Apply(perf);
    MCCommandMgr::EndUndo(perf);
    return result;
  }
};

TEST_F(StemTest, StemsDownOnOneNoteOfABeam) {
  std::vector<ECNote*> n = BeamOfFour(1);
  auto* edit = new CCsvEditStem;
  edit->EditStem(n[1])->SetStemDirection(1);
  edit->EditStem(n[2])->SetStemDirection(1);  // the same beam: no new item
  ASSERT_EQ(1, edit->GetEditList().GetCount());
  Run(edit);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(1, D(n[i])->GetStemDirection());
    EXPECT_EQ(0, D(n[i])->GetStemSide());
    if (i != 1) {
      EXPECT_EQ(0, D(n[i])->IsStemLengthOverride());  // the others' hand-set lengths
    }
  }
  ASSERT_EQ(1, perf->Undo(1));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, D(n[i])->GetStemDirection()) << i;
}

// A middle note's length moves the beam's ends: lengthening by 3,
// shortening too far (nothing), lengthening past 255 (saturating); undo
// moves the ends back.
TEST_F(StemTest, MiddleLengthMovesTheEnds) {
  struct Case {
    const char* name;
    int endLength, middleLength, wanted, ends;
  };
  const std::vector<Case> cases = {
      {"lengthen by 3", 7, 7, 10, 10},
      {"shorten too far", 7, 20, 5, 7},
      {"past 255", 250, 7, 17, 255},
  };
  int m = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ECNote*> n = BeamOfFour(++m);
    D(n[0])->SetStemLength((unsigned char)c.endLength, 0, 1);
    D(n[3])->SetStemLength((unsigned char)c.endLength, 0, 1);
    D(n[1])->SetStemLength((unsigned char)c.middleLength, 0, 1);
    D(n[0])->SetStemLengthOverride(0);
    auto* edit = new CCsvEditStem;
    edit->EditStem(n[1])->SetStemLength((unsigned char)c.wanted);
    Run(edit, "Stem");
    EXPECT_EQ(c.ends, D(n[0])->GetStem()->GetLength());
    EXPECT_EQ(c.ends, D(n[3])->GetStem()->GetLength());
    EXPECT_EQ(c.middleLength, D(n[1])->GetStem()->GetLength());
    EXPECT_EQ(c.ends != c.endLength, D(n[0])->IsStemLengthOverride() != 0);
    if (c.ends != c.endLength && c.ends != 255) {
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_EQ(c.endLength, D(n[0])->GetStem()->GetLength());
      EXPECT_EQ(c.endLength, D(n[3])->GetStem()->GetLength());
    }
  }
}

// A lone note's undo gives back direction, side and override, not length;
// a hand-set direction is edited again.
TEST_F(StemTest, LoneNoteUndoAndHandSetDirection) {
  ECNote* note = AddNote(M(1, 1), M(1, 1), 0, 256, 60);
  D(note)->SetStemDirection(0, 0);
  D(note)->SetStemSide(1, 0);
  D(note)->SetStemLength(9, 0, 0);
  auto* edit = new CCsvEditStem;
  edit->EditStem(note)->SetStemDirection(1);
  Run(edit);
  EXPECT_EQ(1, D(note)->GetStemDirection());
  EXPECT_EQ(0, D(note)->GetStemSide());
  EXPECT_EQ(1, D(note)->IsStemDirectionOverride());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(0, D(note)->GetStemDirection());
  EXPECT_EQ(1, D(note)->GetStemSide());
  EXPECT_EQ(0, D(note)->IsStemDirectionOverride());
  EXPECT_EQ(9, D(note)->GetStem()->GetLength());
  // Set by hand, then edited by hand again.
  D(note)->SetStemDirection(1, 1);
  auto* again = new CCsvEditStem;
  again->EditStem(note)->SetStemDirection(0);
  Run(again);
  EXPECT_EQ(0, D(note)->GetStemDirection());
  EXPECT_EQ(1, D(note)->IsStemDirectionOverride());
}

// A chord's stem: one item for the chord and its note; undo restores the chord's
// own direction, captured before the first processing.
TEST_F(StemTest, ChordUndo) {
  auto* chord = new ECChord;
  MCTime zero(0.0f);
  chord->SetTime(&zero);
  M(1, 1)->AddChild(chord, 1);
  chord->GetData(2, 1);
  ECNote* a = AddNote(chord, M(1, 1), 0, 256, 60);
  ECNote* b = AddNote(chord, M(1, 1), 0, 256, 64);
  for (ECBase* e : std::vector<ECBase*>{chord, a, b}) D(e)->SetStemDirection(1, 1);
  auto* edit = new CCsvEditStem;
  edit->EditStem(chord)->SetStemDirection(0);
  edit->EditStem(b);
  ASSERT_EQ(1, edit->GetEditList().GetCount());
  Run(edit);
  for (ECBase* e : std::vector<ECBase*>{chord, a, b}) EXPECT_EQ(0, D(e)->GetStemDirection());
  ASSERT_EQ(1, perf->Undo(1));
  for (ECBase* e : std::vector<ECBase*>{chord, a, b}) EXPECT_EQ(1, D(e)->GetStemDirection());
}

TEST_F(StemTest, MadeByIdAndClass) {
  MCCommandList list;
  CCBase* made = list.GetCommand(3012, RUNTIME_CLASS(CCsvEditStem));
  ASSERT_NE(nullptr, dynamic_cast<CCsvEditStem*>(made));
  EXPECT_EQ(made, list.GetCommand(3012, nullptr));
}

}  // namespace
