// The note modifier tools as the user drives them: a click marks the note
// or chord under the mouse in one step; accidentals take notes only; a dot
// lengthens (a dotted note again, a rest from its plain value, a chord's
// notes in one step); a sweep from empty paper selects live and its release
// marks every selected note in one step.
#include <algorithm>
#include <set>

#include "grafton/CModifierCursors.h"
#include "grafton/ToolCursors.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/registry/EventRegistry.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

CArray<int, int>* ParentsOf(ECBase* prototype) {
  static CArray<int, int> parents;
  parents.RemoveAll();
  prototype->Ref();
  prototype->GetParentTypes(parents);
  prototype->Unref(1);
  return &parents;
}

}  // namespace

class ModifierTools : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(1, 4);
    chord = new ECChord;
    MCTime at = *M(1, 3)->GetTime();
    chord->SetTime(&at);
    chord->SetVoiceTrack(0, 1);
    M(1, 3)->AddChild(chord, 1);
    for (int pitch : {60, 64, 67}) chordNotes.push_back(AddNote(chord, M(1, 3), 0, 256, pitch));
    chord->GetData(2, 1);
    a = AddNote(M(1, 2), M(1, 2), 0, 256, 72);
    b = AddNote(M(1, 2), M(1, 2), 512, 256, 74);
    // The engine data a loaded score's notes have.
    a->GetData(0, 1);
    b->GetData(0, 1);
    Show();
    if (auto* data = Data(chord)) {  // as the notation assembles it
      data->Assemble();
      data->UpdateFrame(&screen.dc, 0);
    }
    view->SetNeedsDraw(TRUE);
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  }
  CPoint On(ECBase* e) {
    CRect frame;
    Data(e)->GetVirtualFrame(0, &frame, 0, 0, 0);
    frame.NormalizeRect();
    return frame.CenterPoint();
  }
  void Click(CPoint vp) {
    CPoint c = Client(vp);
    tool->OnMouseMove(&c);
    tool->OnMouseDown(MK_LBUTTON, &c);
    Pump();
  }
  std::set<ECBase*> Selection() {
    std::set<ECBase*> out;
    for (POSITION pos = doc->GetSelection().GetHeadPosition(); pos;) out.insert(doc->GetSelection().GetNext(pos));
    return out;
  }
  float Length(ECBase* e) { return e->GetDuration()->GetSeconds(); }
  ECChord* chord = nullptr;
  std::vector<ECNote*> chordNotes;
  ECNote* a = nullptr;
  ECNote* b = nullptr;
};

// An accent on a note and on a chord (spread over its notes): one "Add %s"
// step each; an accidental takes a note but not a chord.
TEST_F(ModifierTools, AClickMarksTheNoteOrChordInOneStep) {
  Palette(0, [] { return new ECAccent(3); });
  auto* accent = Use(new CNoteModifierCursor(view, ParentsOf(new ECAccent(3))));
  const std::string label = "Add " + std::string((const char*)GetEventString(0));
  for (ECBase* target : {(ECBase*)a, (ECBase*)chord}) {
    added.clear();
    Click(On(target));
    EXPECT_EQ(target, accent->GetTarget());
    EXPECT_EQ(LoadToolCursor(IDC_TOOL_MODIFIER), accent->GetCursor());
    std::set<ECBase*> parents;
    for (const Added& one : added) parents.insert(one.parent);
    EXPECT_EQ(target == chord ? std::set<ECBase*>(chordNotes.begin(), chordNotes.end()) : std::set<ECBase*>({a}),
              parents);
    EXPECT_EQ(label, UndoLabel());
  }
  CursorOffset offset;
  EXPECT_EQ(0, accent->Move(&offset));

  Palette(1, [] { return new ECAccidental(2); });
  auto* accidental = Use(new CAccidentalCursor(view, ParentsOf(new ECAccidental(2))));
  added.clear();
  Click(On(b));
  ASSERT_EQ(1u, added.size());
  EXPECT_EQ(b, added[0].parent);
  EXPECT_EQ("Add Accidental", UndoLabel());
  EXPECT_EQ(1, accidental->CanAccept(1));
  EXPECT_EQ(0, accidental->CanAccept(0));
  // Over the chord the chord is no target: an accidental goes on one note,
  // the one under the pointer if any; without a target nothing is added.
  added.clear();
  const CPoint over = Client(On(chord));
  accidental->OnMouseMove(const_cast<CPoint*>(&over));
  ECBase* target = accidental->GetTarget();
  EXPECT_NE(chord, target);
  EXPECT_TRUE(!target || std::count(chordNotes.begin(), chordNotes.end(), target)) << "a note of the chord";
  EXPECT_EQ(0, accidental->Apply(nullptr, nullptr));
  EXPECT_TRUE(added.empty());
}

// Dots: a note already dotted is lengthened again from its written value;
// a chord's three notes in one "Add Dot" step that one Undo takes back
// whole.
TEST_F(ModifierTools, DotsLengthenNotesAndChordsInOneStep) {
  Palette(20, [] { return new ECDot(1); });
  auto* dot = Use(new CDotCursor(view, ParentsOf(new ECDot(1))));
  const std::string label = "Add " + std::string((const char*)GetEventString(20));
  Click(On(a));
  EXPECT_FLOAT_EQ(1.5f, Length(a));
  EXPECT_EQ(label, UndoLabel());
  Click(On(a));
  EXPECT_FLOAT_EQ(2.25f, Length(a)) << "a dotted note is lengthened again";
  EXPECT_EQ(1, dot->CanAccept(20));
  EXPECT_TRUE(added.empty()) << "the dot itself is not added";

  Click(On(chord));
  ASSERT_EQ(chord, dot->GetTarget());
  for (ECNote* n : chordNotes) EXPECT_FLOAT_EQ(1.5f, Length(n));
  EXPECT_EQ(label, UndoLabel());
  ASSERT_EQ(1, perf->Undo(1));
  MCCommandMgr::OnIdle();
  for (ECNote* n : chordNotes) EXPECT_FLOAT_EQ(1.0f, Length(n)) << "one step for the whole chord";
  EXPECT_FLOAT_EQ(2.25f, Length(a));

  // Double and triple dots give 1.75 and 1.875 of the written value;
  // another type leaves it.
  struct Case {
    int type;
    float length;
  } cases[] = {{1, 1.5f}, {2, 1.75f}, {3, 1.875f}, {0, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ECDot kind((BYTE)c.type);
    MCCommandList list;
    dot->AddDot(&kind, b, &list);
    auto* edit = dynamic_cast<CCEditDuration*>(list.GetCommand(24, nullptr));
    ASSERT_NE(nullptr, edit);
    ASSERT_EQ(1, edit->GetEditList().GetCount());
    auto* item = static_cast<CCEditDurItem*>(edit->GetEditList().GetHead());
    EXPECT_FLOAT_EQ(c.length, item->GetNewDuration().GetSeconds());
  }
}

// A press on empty paper starts a sweep (the view's rubber band) that
// selects the notes inside live; the release accents each in one step.
TEST_F(ModifierTools, ASweepSelectsLiveAndMarksAllInOneStep) {
  Palette(0, [] { return new ECAccent(1); });
  auto* accent = Use(new CNoteModifierCursor(view, ParentsOf(new ECAccent(1))));
  const CPoint pa = Client(On(a)), pb = Client(On(b));
  CPoint start = Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 1500));
  accent->OnMouseMove(&start);
  EXPECT_EQ(CMusicCursor::CrossCursor(), accent->GetCursor());
  EXPECT_EQ(0, accent->OnMouseDown(MK_LBUTTON, &start));
  EXPECT_EQ(1, accent->IsSweeping());
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));  // the view's band
  ASSERT_TRUE(view->IsDragging());
  CPoint mid((pa.x + pb.x) / 2, pa.y + 20);
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(mid.x, mid.y));
  EXPECT_EQ(std::set<ECBase*>({a}), Selection()) << "live, as the band grows";
  CPoint past(pb.x + 10, pb.y + 20);
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(past.x, past.y));
  EXPECT_EQ(std::set<ECBase*>({a, b}), Selection());
  Save("modifier-sweep");
  EXPECT_TRUE(added.empty());
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(past.x, past.y));
  Pump();
  EXPECT_EQ(0, accent->IsSweeping());
  ASSERT_EQ(2u, added.size());
  EXPECT_EQ(std::set<ECBase*>({a, b}), std::set<ECBase*>({added[0].parent, added[1].parent}));
  EXPECT_EQ("Add " + std::string((const char*)GetEventString(0)), UndoLabel());
  ASSERT_EQ(1, perf->Undo(1));
  MCCommandMgr::OnIdle();
  EXPECT_EQ("", UndoLabel()) << "one step for the sweep";
}
