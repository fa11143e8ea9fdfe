// The tempo and transposition mark tools driven by mouse input over a
// paginated score: a metronome mark by a click, a lasting tempo change and
// a transposition by a drag; the envelopes they go into, their track and
// voice, their steps; a staff the sequencer does not know refuses a
// transposition.
#include "grafton/CTempoCursor.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "sequencer/DCsqTrack.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

class MarkTools : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 4);
    Show();
  }
  void Click(CPoint vp) {
    CPoint c = Client(vp);
    tool->OnMouseMove(&c);
    tool->OnMouseDown(MK_LBUTTON, &c);
    tool->OnMouseUp(0, &c);
  }
  void Sweep(CPoint a, CPoint b) {
    CPoint ca = Client(a), cb = Client(b);
    tool->OnMouseMove(&ca);
    tool->OnMouseDown(MK_LBUTTON, &ca);
    tool->OnMouseDrag(MK_LBUTTON, &cb);
    tool->OnMouseUp(0, &cb);
  }
  std::vector<Added> AddedOf(int id) {
    std::vector<Added> out;
    for (const Added& a : added)
      if (a.child->GetEventId() == id) out.push_back(a);
    return out;
  }
  float Start(int number) { return M(0, number)->GetTime()->GetSeconds(); }
  DCsqStaff* Engine(int staff) { return dynamic_cast<DCsqStaff*>(Staff(staff)->GetData(0, 0)); }
};

// The view makes the tempo tool for every tempo kind but the fermata, and
// the transposition tool for transpositions.
TEST_F(MarkTools, TheViewMakesTheTools) {
  for (int type : {1, 22}) {
    ECTempo tempo((BYTE)type, MCTime(0.0f));
    std::unique_ptr<CMusicCursor> made(view->CreateMusicCursor(1502, &tempo));
    EXPECT_NE(nullptr, dynamic_cast<CTempoCursor*>(made.get())) << type;
  }
  ECTempo fermata(24, MCTime(0.0f));
  std::unique_ptr<CMusicCursor> other(view->CreateMusicCursor(1502, &fermata));
  EXPECT_EQ(nullptr, dynamic_cast<CTempoCursor*>(other.get()));
  ECTranspose transpose(0, MCTime(4.0f));
  std::unique_ptr<CMusicCursor> mark(view->CreateMusicCursor(1502, &transpose));
  EXPECT_NE(nullptr, dynamic_cast<CTransposeCursor*>(mark.get()));
}

// A metronome mark by a click, a rallentando by a drag with the dragged
// length: both into the conductor's tempo envelope whichever staff is under
// the mouse, on track 0, anchored, each one "Add Tempo" step (the map gives
// what it holds its own voice word: the tool's voice 14 is seen below).
TEST_F(MarkTools, TempoMarksGoToTheConductorsEnvelope) {
  // The map's first mark stands at 0 (a first mark is moved there).
  auto* opening = new ECTempo(1, MCTime(0.0f));
  MCTime zero(0.0f);
  opening->SetTime(&zero);
  conductor->GetConductorStaff()->GetTempoEnv()->AddChild(opening, 1);
  struct Case {
    int type, staff;
    float duration;
  } cases[] = {{1, 2, 0.0f}, {22, 1, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    added.clear();
    const int type = c.type;
    Palette(57, [type] { return new ECTempo((BYTE)type, MCTime(0.0f)); });
    ECTempo prototype((BYTE)type, MCTime(0.0f));
    Use(new CTempoCursor(view, &prototype));
    view->SetVoice(2);
    const CPoint a = At(c.staff, 3, XAtTick(3, 256), 2), b = At(c.staff, 3, XAtTick(3, 768), 2);
    if (c.duration > 0)
      Sweep(a, b);
    else
      Click(a);
    const std::vector<Added> marks = AddedOf(57);
    ASSERT_EQ(1u, marks.size());
    EXPECT_EQ(conductor->GetConductorStaff()->GetTempoEnv(), marks[0].parent);
    auto* made = dynamic_cast<ECTempo*>(marks[0].child);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(0, made->GetTrack());
    EXPECT_TRUE(made->IsAnchor() && made->IsAnchorHead());
    EXPECT_NEAR(Start(3) + 1.0f, made->GetTime()->GetSeconds(), 1e-3);
    EXPECT_NEAR(c.duration, made->GetDuration()->GetSeconds(), 1e-3);
    EXPECT_EQ("Add Tempo", UndoLabel());
  }
}

// With a caller's list each mark is a new tempo add of its own (the
// target, the envelope after the first, holds for the second).
TEST_F(MarkTools, ATempoListGetsAFreshAddEachTime) {
  ECTempo prototype(1, MCTime(0.0f));
  auto* tempo = Use(new CTempoCursor(view, &prototype));
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 0), 2)));
  MCCommandList list;
  for (int i = 0; i < 2; ++i) {
    auto* mark = new ECTempo(1, MCTime(0.0f));
    ASSERT_EQ(1, tempo->Apply(mark, &list));
    EXPECT_EQ(0, mark->GetTrack());
    EXPECT_EQ(14, mark->GetVoice());
  }
  ASSERT_EQ(2, list.GetCount());
  auto* first = dynamic_cast<CCAddTempo*>(static_cast<CCBase*>(list.GetHead()));
  auto* second = dynamic_cast<CCAddTempo*>(static_cast<CCBase*>(list.GetTail()));
  EXPECT_TRUE(first && second && first != second);
  EXPECT_EQ(0, tempo->Apply(nullptr, &list));
}

// A transposition dragged over staff 2 goes into that staff's envelope,
// made for it, with the envelope's track and the tool's voice (not the
// voice of a note under the mouse); "Add Transposition".
TEST_F(MarkTools, TranspositionsGoToTheStaffsEnvelope) {
  AddNote(M(2, 2), M(2, 2), 256, 256, 67, 5);
  EXPECT_EQ(nullptr, Engine(2)->GetTranspositionEnv(0));
  Palette(62, [] { return new ECTranspose(0, MCTime(0.0f)); });
  Use(new CTransposeCursor(view));
  view->SetVoice(3);
  Sweep(At(2, 2, XAtTick(2, 256), 2), At(2, 2, XAtTick(2, 768), 2));
  const std::vector<Added> marks = AddedOf(62);
  ASSERT_EQ(1u, marks.size());
  ECEnvelope* envelope = Engine(2)->GetTranspositionEnv(0);
  ASSERT_NE(nullptr, envelope);
  EXPECT_EQ(envelope, marks[0].parent);
  EXPECT_EQ(envelope->GetTrack(), marks[0].child->GetTrack());
  EXPECT_EQ(3, marks[0].child->GetVoice());
  EXPECT_NEAR(2.0f, marks[0].child->GetDuration()->GetSeconds(), 1e-3);
  EXPECT_EQ("Add Transposition", UndoLabel());
}

// A staff without sequencer data has no transposition envelope: the drag
// adds nothing and makes no step.
TEST_F(MarkTools, AStaffWithoutSequencerDataRefusesATransposition) {
  Staff(2)->RemoveData(0);
  ASSERT_EQ(nullptr, Staff(2)->GetData(0, 0));
  Palette(62, [] { return new ECTranspose(0, MCTime(0.0f)); });
  auto* transpose = Use(new CTransposeCursor(view));
  const int steps = perf->GetUndoCount();
  Sweep(At(2, 2, XAtTick(2, 256), 2), At(2, 2, XAtTick(2, 768), 2));
  EXPECT_TRUE(AddedOf(62).empty());
  EXPECT_EQ(steps, perf->GetUndoCount());
  ASSERT_EQ(1, Move(At(2, 2, XAtTick(2, 256), 2)));
  auto* refused = new ECTranspose(0, MCTime(1.0f));
  refused->Ref();
  EXPECT_EQ(0, transpose->Apply(refused, nullptr));
  EXPECT_TRUE(refused->GetParents().IsEmpty());
  refused->Unref(1);
}

}  // namespace
