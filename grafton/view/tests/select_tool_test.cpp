// The selection tool and the erase tool on a paginated score: clicks,
// Ctrl toggling, a measure standing for its system, the live rubber band,
// the caret and the paste point, and deletion in one step.
#include <QElapsedTimer>
#include <set>

#include "grafton/CSelectCursor.h"
#include "grafton/DCsvFrame.h"
#include "grafton/DCsvKinds.h"
#include "grafton/ToolCursors.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECRepeat.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "tool_support.h"

using namespace tooltest;

class SelectTool : public ToolTest {
 protected:
  CSelectCursor* select = nullptr;
  ECNote *a = nullptr, *b = nullptr, *c = nullptr;
  std::vector<int> codes;
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 12);
    a = AddNote(M(1, 2), M(1, 2), 0, 256, 72);
    b = AddNote(M(1, 2), M(1, 2), 256, 256, 74);
    c = AddNote(M(1, 2), M(1, 2), 512, 256, 76);
    Show();
    perf->AddStateHandler(&SelectTool::OnCode, this);
    select = Use(new CSelectCursor(view));
  }
  static int OnCode(ECBase*, int, void* state, void* user) {
    static_cast<SelectTool*>(user)->codes.push_back(static_cast<SCBase*>(state)->GetCode());
    return 0;
  }
  std::set<ECBase*> Selection() {
    std::set<ECBase*> out;
    for (POSITION pos = doc->GetSelection().GetHeadPosition(); pos;) out.insert(doc->GetSelection().GetNext(pos));
    return out;
  }
  CPoint On(ECBase* e) {
    CRect r;
    Data(e)->GetVirtualFrame(0, &r, 0, 0, 0);
    r.NormalizeRect();
    return Client(r.CenterPoint());
  }
  // Between the two staves of the first system: no element, a column.
  CPoint Gap(int number, int tick) {
    CPoint top = At(1, number, XAtTick(number, tick), -8), bottom = At(2, number, XAtTick(number, tick), 0);
    return Client(CPoint(top.x, (top.y + bottom.y) / 2));
  }
  int Press(CPoint p, UINT flags = MK_LBUTTON) {
    select->OnMouseMove(&p);
    return select->OnMouseDown(flags, &p);
  }
};

// A click selects what is under it; Ctrl toggles; a press on an element of
// the selection keeps the whole selection (and would drag it).
TEST_F(SelectTool, ClicksSelectAndCtrlToggles) {
  EXPECT_EQ(1, Press(On(a)));
  EXPECT_EQ(std::set<ECBase*>({a}), Selection());
  EXPECT_EQ(1, Press(On(b), MK_LBUTTON | MK_CONTROL));
  EXPECT_EQ(std::set<ECBase*>({a, b}), Selection()) << "Ctrl adds";
  EXPECT_EQ(1, Press(On(a)));
  EXPECT_EQ(std::set<ECBase*>({a, b}), Selection()) << "a press on the selection keeps it";
  EXPECT_EQ(1, Press(On(a), MK_LBUTTON | MK_CONTROL));
  EXPECT_EQ(std::set<ECBase*>({b}), Selection()) << "Ctrl takes a selected one away";
  EXPECT_EQ(1, Press(On(c)));
  EXPECT_EQ(std::set<ECBase*>({c}), Selection());
  EXPECT_EQ(1, c->IsSelected());
  EXPECT_EQ(0, b->IsSelected());
}

// A click on a measure selects its staff's measures of that system.
TEST_F(SelectTool, AMeasureStandsForItsStaffsMeasuresOfTheSystem) {
  ASSERT_EQ(Data(M(0, 4))->GetY(0, 0, 0, 0), Data(M(0, 6))->GetY(0, 0, 0, 0));
  ASSERT_NE(Data(M(0, 6))->GetY(0, 0, 0, 0), Data(M(0, 7))->GetY(0, 0, 0, 0));
  EXPECT_EQ(1, Press(Client(At(2, 5, XAtTick(5, 512), -4))));
  EXPECT_EQ(std::set<ECBase*>({M(2, 4), M(2, 5), M(2, 6)}), Selection());
}

// A press on empty paper clears the selection and lets the view start its
// rubber band, which selects live as it grows; with Ctrl it adds.
TEST_F(SelectTool, TheRubberBandSelectsLiveAndAddsWithCtrl) {
  Press(On(c));
  ASSERT_EQ(std::set<ECBase*>({c}), Selection());
  CPoint start = Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 1500));  // above the system
  EXPECT_EQ(0, Press(start));
  EXPECT_TRUE(Selection().empty());
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));  // the view's band
  ASSERT_TRUE(view->IsDragging());
  const CPoint pa = On(a), pb = On(b), pc = On(c);
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((pa.x + pb.x) / 2, pa.y + 20));
  EXPECT_EQ(std::set<ECBase*>({a}), Selection());
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((pb.x + pc.x) / 2, pa.y + 20));
  EXPECT_EQ(std::set<ECBase*>({a, b}), Selection()) << "live, as the band grows";
  Save("select-band");
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM((pb.x + pc.x) / 2, pa.y + 20));
  EXPECT_FALSE(view->IsDragging());
  EXPECT_TRUE(view->GetDragRect().IsRectEmpty()) << "the release ends the view's band";
  EXPECT_EQ(std::set<ECBase*>({a, b}), Selection());
  // With Ctrl a band around c adds it.
  CPoint right = Client(CPoint(ViewPoint(pc).x + 300, At(1, 2, 0, 0).y + 1500));
  EXPECT_EQ(0, Press(right, MK_LBUTTON | MK_CONTROL));
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELPARAM(right.x, right.y));
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM((pb.x + pc.x) / 2, pc.y + 20));
  view->SendMessage(WM_LBUTTONUP, MK_CONTROL, MAKELPARAM((pb.x + pc.x) / 2, pc.y + 20));
  EXPECT_EQ(std::set<ECBase*>({a, b, c}), Selection());
}

// A click on empty space: a caret blinks at the clicked time until the next
// press; with Ctrl the play position moves there. The tool's point is the
// click's, and moving does not change it (a paste goes there).
TEST_F(SelectTool, AnEmptyClickLeavesACaretAndThePastePoint) {
  const QImage plain = Grab();
  const CPoint gap = Gap(3, 512);
  EXPECT_EQ(0, Press(gap, MK_LBUTTON | MK_CONTROL));
  EXPECT_EQ(0, select->OnMouseUp(MK_CONTROL, const_cast<CPoint*>(&gap)));
  EXPECT_EQ((UINT_PTR)CSelectCursor::kCaretTimerId, select->GetCaretTimer());
  EXPECT_NE(plain, Grab());
  Save("select-caret");
  EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(), 1901)) << "Ctrl locates";
  const CPoint clicked = ViewPoint(gap);
  EXPECT_EQ(clicked, select->GetPoint());
  CPoint elsewhere = On(b);
  select->OnMouseMove(&elsewhere);
  EXPECT_EQ(clicked, select->GetPoint()) << "moving keeps where a paste goes";
  view->SendMessage(WM_TIMER, CSelectCursor::kCaretTimerId, 0);
  EXPECT_EQ(0, select->IsCaretOn());
  Press(On(b));
  EXPECT_EQ(0u, select->GetCaretTimer());
  EXPECT_EQ(std::set<ECBase*>({b}), Selection());
}

class EraseTool : public SelectTool {};

// The erase tool deletes what the selection tool would select, among the
// erasable kinds, in one "Delete %s" step each; measures are not erased.
TEST_F(EraseTool, WhatAClickOrABandSelectsIsDeletedInOneStep) {
  auto* erase = Use(new CEraseCursor(view));
  EXPECT_EQ(LoadToolCursor(IDC_TOOL_ERASE), erase->GetCursor());
  EXPECT_EQ(31, erase->GetTargetTypes().GetSize());
  EXPECT_EQ(0, erase->CanAccept(37));
  CPoint pb = On(b);
  erase->OnMouseMove(&pb);
  erase->OnMouseDown(MK_LBUTTON, &pb);
  EXPECT_EQ(0, erase->OnMouseUp(0, &pb));
  EXPECT_EQ(nullptr, M(1, 2)->GetChildren()->Find(b));
  EXPECT_EQ("Delete Note", UndoLabel());
  const int steps = perf->GetUndoCount();
  // A band over a and c: both in one step.
  CPoint start = Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 1500));
  erase->OnMouseMove(&start);
  EXPECT_EQ(0, erase->OnMouseDown(MK_LBUTTON, &start));
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
  const CPoint pc = On(c);
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pc.x + 20, pc.y + 20));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pc.x + 20, pc.y + 20));
  EXPECT_EQ(nullptr, M(1, 2)->GetChildren()->Find(a));
  EXPECT_EQ(nullptr, M(1, 2)->GetChildren()->Find(c));
  EXPECT_EQ(steps + 1, perf->GetUndoCount());
  EXPECT_EQ("Delete Note", UndoLabel());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_NE(nullptr, M(1, 2)->GetChildren()->Find(a));
  EXPECT_NE(nullptr, M(1, 2)->GetChildren()->Find(c));
  // A measure is selected but stays.
  const int before = perf->GetUndoCount();
  CPoint empty = Client(At(1, 5, XAtTick(5, 512), -4));
  erase->OnMouseMove(&empty);
  erase->OnMouseDown(MK_LBUTTON, &empty);
  erase->OnMouseUp(0, &empty);
  EXPECT_EQ(M(1, 5), conductor->GetConductorStaff()->GetMeasure(1, 5));
  EXPECT_EQ(before, perf->GetUndoCount()) << "no step for what cannot be erased";
}

// A frame on the page gives way to what lies in it: a click on a note in a
// frame selects the note; on the frame's empty part, the frame.
TEST_F(SelectTool, AFrameGivesWayToANoteInIt) {
  auto* frame = new ECFrame;
  perf->AddChild(frame, 1);
  auto* data = dynamic_cast<DCsvFrame*>(frame->GetData(2, 1));
  ASSERT_NE(data, nullptr);
  CRect note;
  Data(b)->GetVirtualFrame(0, &note, 0, 0, 0);
  note.NormalizeRect();
  // From left of b to well below the staff (view y grows upwards).
  const CPoint corner(note.left - 200, note.bottom + 200);
  data->SetPosition(corner, 0, 0);
  CSize size(note.Width() + 400, note.Height() + 3000);
  data->SetSizeLP(size);
  data->SetPositionDirty(0);
  data->SetFrameDirty(0);
  CRect box;
  data->GetVirtualFrame(0, &box, 0, 0, 0);
  box.NormalizeRect();
  ASSERT_TRUE(box.PtInRect(note.CenterPoint()));
  EXPECT_EQ(1, Press(On(b)));
  EXPECT_EQ(std::set<ECBase*>({b}), Selection()) << "the note, not the frame";
  const CPoint empty(note.CenterPoint().x, box.top + 300);
  ASSERT_TRUE(box.PtInRect(empty));
  EXPECT_EQ(1, Press(Client(empty)));
  EXPECT_EQ(std::set<ECBase*>({frame}), Selection()) << "the frame alone";
}

// One element of an erasable kind in an otherwise plain score: a click of
// the erase tool on it deletes it in one "Delete <kind>" step, and undo
// brings it back to its parent.
class EraseKinds;
struct ErasableKind {
  int id;
  const char* name;
  // Makes the element (before layout) and returns it.
  ECBase* (*make)(EraseKinds& t, ECMeasure* measure);
};

class EraseKinds : public ToolTest, public ::testing::WithParamInterface<ErasableKind> {
 public:
  static ECBase* At(ECBase* e, ECMeasure* measure, int tick) {
    MCTime t = *measure->GetTime();
    MCTime offset;
    offset.SetTicks(tick, 256);
    t += offset;
    e->SetTime(&t);
    return e;
  }
  ECNote* NoteIn(ECMeasure* m) { return AddNote(m, m, 256, 256, 72); }
  using ToolTest::AddNote;
  using ToolTest::conductor;
  using ToolTest::Staff;
};

namespace {

// A child of a note of the measure.
ECBase* Child(EraseKinds& t, ECMeasure* m, ECBase* child) {
  ECNote* note = t.NoteIn(m);
  child->SetTime(note->GetTime());
  child->SetVoiceTrack(0, note->GetTrack());
  note->AddChild(child, 1);
  return child;
}

}  // namespace

TEST_P(EraseKinds, AClickDeletesTheElementInOneStep) {
  MakeScore(2, 8);
  ECMeasure* measure = M(1, 2);
  ECBase* element = GetParam().make(*this, measure);
  ASSERT_NE(element, nullptr);
  ASSERT_EQ(GetParam().id, element->GetEventId());
  ECBase* parent = element->GetParents().IsEmpty() ? nullptr : element->GetParents().GetHead();
  ASSERT_NE(parent, nullptr);
  {
    ACCreateData create;
    create.CreateAll(1);
    create.Apply(conductor);
  }
  Show();
  auto* erase = Use(new CEraseCursor(view));
  ASSERT_NE(nullptr, Data(element)) << "display data";
  ASSERT_EQ(0, Data(element)->PositionDirty()) << "placed by the layout";
  CRect frame;
  Data(element)->GetVirtualFrame(0, &frame, 0, 0, 0);
  frame.NormalizeRect();
  ASSERT_FALSE(frame.IsRectEmpty());
  CPoint p = Client(frame.CenterPoint());
  const int steps = perf->GetUndoCount();
  erase->OnMouseMove(&p);
  erase->OnMouseDown(MK_LBUTTON, &p);
  EXPECT_EQ(0, erase->OnMouseUp(0, &p));
  EXPECT_EQ(nullptr, parent->GetChildren()->Find(element)) << "deleted";
  // Rests come back wherever notes leave room: their deletion is no step.
  if (GetParam().id == 51) {
    EXPECT_EQ(steps, perf->GetUndoCount());
    return;
  }
  EXPECT_EQ(steps + 1, perf->GetUndoCount());
  EXPECT_EQ(std::string("Delete ") + GetParam().name, UndoLabel());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_NE(nullptr, parent->GetChildren()->Find(element)) << "undo restores it";
}

INSTANTIATE_TEST_SUITE_P(
    Erasable, EraseKinds,
    ::testing::Values(
        ErasableKind{37, "Note", [](EraseKinds& t, ECMeasure* m) -> ECBase* { return t.NoteIn(m); }},
        ErasableKind{51, "Rest",
                     [](EraseKinds&, ECMeasure* m) -> ECBase* {
                       auto* rest = new ECRest(0);
                       MCTime quarter(1.0f);
                       rest->SetDuration(&quarter);
                       m->AddChild(EraseKinds::At(rest, m, 256), 1);
                       return rest;
                     }},
        ErasableKind{14, "Clef",
                     [](EraseKinds&, ECMeasure* m) -> ECBase* {
                       auto* clef = new ECClef(3);
                       m->AddChild(EraseKinds::At(clef, m, 512), 1);
                       return clef;
                     }},
        ErasableKind{13, "Chord Symbol",
                     [](EraseKinds&, ECMeasure* m) -> ECBase* {
                       auto* chord = new ECChordSymbol(1, 0, 0, 1);
                       m->AddChild(EraseKinds::At(chord, m, 256), 1);
                       return chord;
                     }},
        ErasableKind{0, "Accent", [](EraseKinds& t, ECMeasure* m) -> ECBase* { return Child(t, m, new ECAccent(0)); }},
        ErasableKind{1, "Accidental",
                     [](EraseKinds& t, ECMeasure* m) -> ECBase* { return Child(t, m, new ECAccidental(1)); }},
        ErasableKind{50, "Repeat Pattern",
                     [](EraseKinds&, ECMeasure* m) -> ECBase* {
                       auto* repeat = new ECRepeat(0);
                       m->AddChild(EraseKinds::At(repeat, m, 0), 1);
                       return repeat;
                     }},
        ErasableKind{29, "Key",
                     [](EraseKinds&, ECMeasure* m) -> ECBase* {
                       auto* key = new ECKey(2, 0, 0);
                       m->AddChild(EraseKinds::At(key, m, 512), 1);
                       return key;
                     }},
        ErasableKind{36, "Mordent",
                     [](EraseKinds& t, ECMeasure* m) -> ECBase* { return Child(t, m, new ECMordent(0)); }},
        ErasableKind{67, "Turn", [](EraseKinds& t, ECMeasure* m) -> ECBase* { return Child(t, m, new ECTurn(0)); }},
        ErasableKind{64, "Tremolo",
                     [](EraseKinds& t, ECMeasure* m) -> ECBase* { return Child(t, m, new ECTremolo(0)); }},
        ErasableKind{40, "Ornament",
                     [](EraseKinds& t, ECMeasure* m) -> ECBase* { return Child(t, m, new ECOrnament(0)); }},
        ErasableKind{65, "Trill", [](EraseKinds& t, ECMeasure* m) -> ECBase* { return Child(t, m, new ECTrill(0)); }},
        ErasableKind{59, "Text",
                     [](EraseKinds& t, ECMeasure* m) -> ECBase* {
                       auto* text = new ECText(0, CString("Words"));
                       t.Staff(1)->AddChild(EraseKinds::At(text, m, 256), 1);
                       return text;
                     }},
        ErasableKind{24, "Repeat",
                     [](EraseKinds& t, ECMeasure* m) -> ECBase* {
                       auto* flow = new ECFlowControl(0);
                       t.conductor->GetConductorStaff()->AddChild(EraseKinds::At(flow, m, 0), 1);
                       return flow;
                     }},
        ErasableKind{30, "Lyric",
                     [](EraseKinds& t, ECMeasure* m) -> ECBase* {
                       t.NoteIn(m);
                       auto* lyric = new ECLyric(CString("la"));
                       MCTime quarter(1.0f);
                       lyric->SetDuration(&quarter);
                       m->AddChild(EraseKinds::At(lyric, m, 256), 1);
                       return lyric;
                     }},
        ErasableKind{66, "Tuplet",
                     [](EraseKinds& t, ECMeasure* m) -> ECBase* {
                       // Three eighths in the time of two from beat 2, with
                       // the written ticks the notation passes give the group
                       // and its notes: its number, where it is hit, stands
                       // over the middle one.
                       auto* tuplet = new ECTuplet(3, 2, 3);
                       tuplet->SetVoiceTrack(0, m->GetTrack());
                       m->AddChild(EraseKinds::At(tuplet, m, 256), 1);
                       if (auto* data = dynamic_cast<DCsvTuplet*>(tuplet->GetData(2, 1))) data->SetTickStart(256);
                       for (int i = 0; i < 3; ++i) t.AddNote(tuplet, m, 256 + i * 128, 128, 72 + i);
                       return tuplet;
                     }}),
    [](const ::testing::TestParamInfo<ErasableKind>& info) {
      return std::string("Kind") + std::to_string(info.param.id);
    });
