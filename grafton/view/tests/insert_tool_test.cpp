// The highlight, insert and range tools: what they accept, how Move shifts
// them, the voice kept by an element, the two ends of a range, a chord shown
// through its notes, snapping, and their status texts.
#include "grafton/CInsertCursor.h"
#include "kernwood/kinds/ECNote.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

CArray<int, int>* InsertParents(std::vector<int> ids) {
  static CArray<int, int> parents;
  parents.RemoveAll();
  for (int id : ids) parents.Add(id);
  return &parents;
}

ECBase* NewPaletteNote() { return new ECNote(MCTime(0.0f), MCTime(1.0f)); }

}  // namespace

class InsertTools : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 8);
  }
  void Click(CPoint vp, UINT flags = MK_LBUTTON) {
    CPoint c = Client(vp);
    tool->OnMouseMove(&c);
    tool->OnMouseDown(flags, &c);
  }
  std::string LastStatus() {
    MCCommandMgr::OnIdle();
    PfUiProcessPending();
    return statuses.empty() ? "(none)" : statuses.back();
  }
};

// CanAccept: -2 asks for a target, -1 is never accepted, an id is accepted
// when an element of it may be the target's child.
TEST_F(InsertTools, CanAcceptAsksTheTargetsKind) {
  Show();
  auto* insert = Use(new CInsertCursor(view, InsertParents({32})));
  struct Case {
    int type, without, with;
  } cases[] = {{-2, 0, 1}, {-1, 0, 0}, {37, 0, 1}, {51, 0, 1}, {17, 0, 0}, {999, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.without, insert->CanAccept(c.type)) << c.type;
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), -3)));
  for (const Case& c : cases) EXPECT_EQ(c.with, insert->CanAccept(c.type)) << c.type;
  auto* highlight = Use(new CHighlightCursor(view, InsertParents({32})));
  EXPECT_EQ(0, highlight->CanAccept(-2));
  ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), -3)));
  EXPECT_EQ(1, highlight->CanAccept(-2));
  EXPECT_EQ(0, highlight->CanAccept(-1));
  EXPECT_EQ(1, highlight->CanAccept(37));
}

// Move: the time by the offset, the pitch clamped to 0..127 (or -1 kept as
// -1), the voice -1 as 15; a measure target follows the time on its staff
// and is lost past the score's end.
TEST_F(InsertTools, MoveShiftsTimePitchAndVoiceAndFollowsTheMeasure) {
  ECNote* held = AddNote(M(1, 4), M(1, 4), 0, 256, 72);
  Show();
  auto* insert = Use(new CInsertCursor(view, InsertParents({32})));
  struct Case {
    int pitch, voice;
    float dt;
    int dpitch, dvoice;
    int pitchAfter, voiceAfter, measure;
  } cases[] = {
      {64, 0, 4.0f, 3, 1, 67, 1, 3},  // on to the next measure
      {120, 0, 0.5f, 20, -1, 127, 15, 2},
      {10, 2, 1.0f, -30, 0, 0, 2, 2},
      {64, 0, 0.0f, -1, -1, -1, 15, 2},  // each element keeps its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitchAfter);
    ASSERT_EQ(1, Move(At(1, 2, XAtTick(2, 256), -3)));
    insert->SetPitch(c.pitch);
    insert->SetVoice(c.voice);
    const float before = insert->GetTime().GetSeconds();
    CursorOffset offset;
    offset.time = MCTime(c.dt);
    offset.pitch = c.dpitch;
    offset.voice = c.dvoice;
    EXPECT_EQ(c.measure ? 1 : 0, insert->Move(&offset));
    EXPECT_FLOAT_EQ(before + c.dt, insert->GetTime().GetSeconds());
    EXPECT_EQ(c.pitchAfter, insert->GetPitch());
    EXPECT_EQ(c.voiceAfter, insert->GetVoice());
    EXPECT_EQ(M(1, c.measure), insert->GetTarget());
  }
  // A target of another kind than staff, conductor staff or measure is lost.
  auto* onNotes = Use(new CInsertCursor(view, InsertParents({37})));
  CRect frame;
  Data(held)->GetVirtualFrame(0, &frame, 0, 0, 0);
  frame.NormalizeRect();
  ASSERT_EQ(1, Move(frame.CenterPoint()));
  CursorOffset none;
  EXPECT_EQ(0, onNotes->Move(&none));
}

// With the tool's voice 15 each inserted element keeps its own voice, and
// the tool's voice stays 15; the insertion goes into a caller's list.
TEST_F(InsertTools, VoiceFifteenKeepsTheElementsOwnVoice) {
  Show();
  auto* insert = Use(new CInsertCursor(view, InsertParents({32})));
  ASSERT_EQ(1, Move(At(1, 3, XAtTick(3, 512), -3)));
  insert->SetVoice(15);
  ECBase* element = NewPaletteNote();
  element->SetVoiceTrack(3, 1);
  MCCommandList list;
  ASSERT_EQ(1, insert->Apply(element, &list));
  EXPECT_EQ(15, insert->GetVoice());
  EXPECT_EQ(3, element->GetVoice());
  EXPECT_TRUE(added.empty()) << "nothing applied until the caller applies its list";
  list.SetSynchronous(1);
  MCCommandMgr::BeginUndo(perf, "paste");
  list.Apply(perf);
  MCCommandMgr::EndUndo(perf);
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(M(1, 3), added[0].parent);
  EXPECT_EQ(3, added[0].child->GetVoice());
  EXPECT_EQ(1, added[0].child->GetTrack());
  EXPECT_EQ(0, insert->Apply(nullptr, nullptr));
}

// A range: two ends on one line wait for a second click; dragged from
// right to left it gives the same element as from left to right. The
// status shows "start - end" while anchored.
TEST_F(InsertTools, ARangeTakesTwoEndsInEitherOrder) {
  Show();
  auto* range = Use(new CInsertRangeCursor(view, InsertParents({32})));
  range->SetSnap(1);
  Palette(37, [] { return NewPaletteNote(); });
  const CPoint a = At(1, 2, XAtTick(2, 256), -3), b = At(1, 2, XAtTick(2, 768), -3);
  const float start = M(1, 2)->GetTime()->GetSeconds();
  // A click that ends on its own line adds nothing and stays anchored.
  Click(a);
  EXPECT_TRUE(range->IsAnchored());
  EXPECT_TRUE(view->IsDragging());
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(Client(a).x, Client(a).y));
  EXPECT_TRUE(added.empty());
  EXPECT_TRUE(range->IsAnchored());
  Save("range-anchored");
  Move(b);
  EXPECT_EQ("002:02.000 - 002:04.000", LastStatus());
  Click(b);  // the second click completes it
  ASSERT_EQ(1u, added.size());
  EXPECT_FLOAT_EQ(start + 1.0f, added[0].child->GetTime()->GetSeconds());
  EXPECT_FLOAT_EQ(2.0f, added[0].child->GetDuration()->GetSeconds());
  EXPECT_FALSE(range->IsAnchored());
  EXPECT_FALSE(view->IsDragging());
  // Right to left, pressed, dragged and released.
  Click(b);
  CPoint ca = Client(a);
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(ca.x, ca.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(ca.x, ca.y));
  ASSERT_EQ(2u, added.size());
  EXPECT_FLOAT_EQ(start + 1.0f, added[1].child->GetTime()->GetSeconds());
  EXPECT_FLOAT_EQ(2.0f, added[1].child->GetDuration()->GetSeconds());
  EXPECT_EQ(M(1, 2), added[1].parent);
  Move(a);
  EXPECT_EQ("002:02:000", LastStatus());
}

// A chord is highlighted through its notes (the chord itself has no
// drawing of its own); leaving it draws them plain again. A click adds the
// palette's element to it.
TEST_F(InsertTools, AChordIsHighlightedThroughItsNotes) {
  auto* chord = new ECChord;
  MCTime at = *M(1, 2)->GetTime();
  chord->SetTime(&at);
  chord->SetVoiceTrack(0, 1);
  M(1, 2)->AddChild(chord, 1);
  ECNote* low = AddNote(chord, M(1, 2), 0, 256, 67);
  ECNote* high = AddNote(chord, M(1, 2), 0, 256, 76);
  chord->GetData(2, 1);
  Show();
  if (auto* data = Data(chord)) {  // as the notation assembles it
    data->Assemble();
    data->UpdateFrame(&screen.dc, 0);
  }
  view->SetNeedsDraw(TRUE);
  view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  auto* highlight = Use(new CHighlightCursor(view, InsertParents({12})));
  Palette(37, [] { return NewPaletteNote(); });
  CRect frame;
  Data(chord)->GetVirtualFrame(0, &frame, 0, 0, 0);
  frame.NormalizeRect();
  const QImage plain = Grab();
  ASSERT_EQ(1, Move(frame.CenterPoint()));
  EXPECT_EQ(chord, highlight->GetTarget());
  EXPECT_EQ(chord, highlight->GetHighlighted());
  EXPECT_EQ(1, Data(low)->IsSelected());
  EXPECT_EQ(1, Data(high)->IsSelected());
  EXPECT_EQ(0, Data(chord)->IsSelected());
  EXPECT_NE(plain, Grab()) << "the notes are drawn in the selection state";
  Save("highlight-chord");
  EXPECT_FLOAT_EQ(at.GetSeconds(), highlight->GetTime().GetSeconds()) << "the time is the target's";
  Click(frame.CenterPoint());
  Pump();  // the highlight tool's add is posted, not synchronous
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(chord, added[0].parent);
  EXPECT_EQ("Add Note", UndoLabel());
  ASSERT_EQ(0, Move(At(1, 5, XAtTick(5, 512), -3)));
  EXPECT_EQ(0, Data(low)->IsSelected());
  EXPECT_EQ(0, Data(high)->IsSelected());
  // Without a target a click returns the view to the selection tool.
  ASSERT_EQ(1502, SCMode::GetMode());
  Click(At(1, 5, XAtTick(5, 512), -3));
  EXPECT_EQ(1500, SCMode::GetMode());
}

// A generic insert tool inserts at the exact time under the mouse; with the
// snap flag (a repeat sign's tool) at the nearest ruler division.
TEST_F(InsertTools, OnlyASnappingToolSnapsToTheRuler) {
  Show();
  auto* insert = Use(new CInsertCursor(view, InsertParents({32})));
  // A point between the first two quarter divisions, off the eighths.
  const int x = (XAtTick(2, 256) + XAtTick(2, 320)) / 2 + 7;
  ASSERT_EQ(1, Move(At(1, 2, x, -3)));
  const float exact = insert->GetTime().GetSeconds() - M(1, 2)->GetTime()->GetSeconds();
  EXPECT_NE(0.0f, std::fmod(exact * 256.0f, 32.0f)) << "not on a division";
  insert->SetSnap(1);
  ASSERT_EQ(1, Move(At(1, 2, x + 15, -3)));
  const float snapped = insert->GetTime().GetSeconds() - M(1, 2)->GetTime()->GetSeconds();
  EXPECT_NEAR(exact, snapped, 0.25f);
  EXPECT_FLOAT_EQ(0.0f, std::fmod(snapped * 256.0f, 16.0f)) << "on a division";
  Save("insert-snapped");
}
