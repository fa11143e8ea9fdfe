// The slur and tie tools on a paginated score: press and band select, the
// release over two or more notes adds one slur or the ties of each run in
// one undo step; undo gives the tree back exactly and redo makes it again.
#include <set>

#include "grafton/CGrafton.h"
#include "grafton/CSlurCursor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"
#include "sequencer/CMidiScoreMgr.h"
#include "structure_support.h"
#include "tool_support.h"

using namespace tooltest;

namespace {

typedef CTypedPtrList<MCEventList, ECBase*> List;

class SlurTieTool : public ToolTest {
 protected:
  std::vector<ECNote*> n;
  std::vector<int> codes;
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 12);
    for (int i = 0; i < 4; ++i) n.push_back(AddNote(M(1, 2), M(1, 2), i * 128, 128, 67 + 2 * i));
    Show();
    perf->AddStateHandler(&SlurTieTool::OnSelection, this);
  }
  static int OnSelection(ECBase*, int, void* state, void* user) {
    if (auto* s = dynamic_cast<SCSelection*>(static_cast<SCBase*>(state)))
      static_cast<SlurTieTool*>(user)->codes.push_back(s->GetCode());
    return 0;
  }
  void SelectNotes(std::vector<ECBase*> notes) {
    List list;
    for (ECBase* e : notes) list.AddTail(e);
    auto* state = new SCSelection(1701, &list);
    state->SetSynchronous(1);
    state->Apply(perf);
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
  // A note with the engine data that holds its pitch.
  ECNote* Sounding(int staff, int measure, int tick, int pitch) {
    ECNote* note = AddNote(M(staff, measure), M(staff, measure), tick, 256, pitch);
    FCMidi on((DWORD)(0x90 | (pitch << 8) | (100 << 16)));
    doc->GetSequence()->GetMidiScoreMgr()->AddEventData(note, on);
    return note;
  }
  CPoint Paper() { return Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 1500)); }
  std::vector<ECBase*> Kids(ECBase* e) { return structure::Listed(e->GetChildren()); }
  std::vector<ECBase*> OfKind(int id) {
    std::vector<ECBase*> out;
    for (ECBase* e : Kids(Staff(1)))
      if (e->GetEventId() == id) out.push_back(e);
    return out;
  }
};

// Both tools: the cross cursor everywhere; a press on a note selects it
// alone, on paper clears the selection; one selected note adds nothing.
TEST_F(SlurTieTool, ClicksSelectAndOneNoteAddsNothing) {
  std::vector<std::pair<std::string, CMusicCursor*>> tools = {{"slur", new CSlurCursor(view)},
                                                              {"tie", new CTieCursor(view)}};
  for (auto& [name, made] : tools) {
    SCOPED_TRACE(name);
    Use(made);
    CPoint paper = Paper(), on = On(n[1]);
    EXPECT_EQ(0, made->OnMouseMove(&paper));
    EXPECT_EQ(CMusicCursor::CrossCursor(), made->GetCursor());
    EXPECT_EQ(1, made->OnMouseMove(&on));
    EXPECT_EQ(CMusicCursor::CrossCursor(), made->GetCursor());
    const int steps = perf->GetUndoCount();
    EXPECT_EQ(0, made->OnMouseDown(MK_LBUTTON, &on));
    EXPECT_EQ(std::set<ECBase*>({n[1]}), Selection());
    EXPECT_EQ(1701, codes.back());
    EXPECT_EQ(0, made->OnMouseUp(0, &on));
    EXPECT_EQ(1702, codes.back());
    EXPECT_EQ(steps, perf->GetUndoCount());
    EXPECT_EQ(0, made->OnMouseDown(MK_LBUTTON, &paper));
    EXPECT_TRUE(Selection().empty());
    EXPECT_EQ(1700, codes.back());
  }
}

// A band over four eighths through the view's own input: the slur holds
// them, in one "Add Slur" step; undo gives back the tree as it was (no
// note keeps the slur as a parent) and redo makes it again.
TEST_F(SlurTieTool, BandSlursAndUndoGivesTheNotesBack) {
  auto* slur = Use(new CSlurCursor(view));
  Palette(54, [] { return new ECSlur; });
  const structure::Picture before(perf);
  CPoint start = Paper(), last = On(n[3]);
  CPoint to(last.x + 20, last.y + 40);
  slur->OnMouseMove(&start);
  EXPECT_EQ(0, slur->OnMouseDown(MK_LBUTTON, &start));
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  std::vector<ECBase*> slurs = OfKind(54);
  ASSERT_EQ(1u, slurs.size());
  EXPECT_EQ(4u, Kids(slurs[0]).size());
  EXPECT_EQ("Add Slur", UndoLabel());
  EXPECT_TRUE(doc->IsModified());
  const structure::Picture after(perf);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(before.text, structure::Picture(perf).text) << "undo leaves the notes as they were";
  for (ECNote* note : n) EXPECT_EQ(1, note->GetParents().GetCount());
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(after.text, structure::Picture(perf).text);
  Save("slur-tool-after-redo");
}

// The slur takes the first selected note's time, voice and track, and
// holds the notes in selection order whatever their times; through a
// caller's list it goes into the list's add.
TEST_F(SlurTieTool, SlurFollowsTheSelectionOrder) {
  auto* slur = Use(new CSlurCursor(view));
  ECNote* low = AddNote(M(2, 3), M(2, 3), 0, 128, 60, 2);
  SelectNotes({n[2], low, n[0]});
  auto* made = new ECSlur;
  made->Ref();
  ASSERT_EQ(1, slur->Apply(made, nullptr));
  EXPECT_EQ(n[2]->GetTime()->GetSeconds(), made->GetTime()->GetSeconds());
  EXPECT_EQ(n[2]->GetTrack(), made->GetTrack());
  EXPECT_EQ(n[2]->GetVoice(), made->GetVoice());
  EXPECT_EQ(std::vector<ECBase*>({n[2], low, n[0]}), Kids(made));
  EXPECT_EQ(Staff(1), made->GetParents().GetHead());
  made->Unref(1);
  // Refusals: no element, fewer than two notes.
  EXPECT_EQ(0, slur->Apply(nullptr, nullptr));
  SelectNotes({n[1]});
  ECSlur lone;
  EXPECT_EQ(0, slur->Apply(&lone, nullptr));
  // A list: its add takes the slur and its links, nothing is applied yet.
  SelectNotes({n[0], n[1]});
  auto* queued = new ECSlur;
  queued->Ref();
  MCCommandList list;
  ASSERT_EQ(1, slur->Apply(queued, &list));
  auto* add = dynamic_cast<CCAdd*>(static_cast<CCBase*>(list.GetHead()));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(3, add->GetAddList().GetCount());
  EXPECT_TRUE(Kids(queued).empty());
  queued->Unref(1);
}

// Ties: runs of equal pitch per staff and voice, in one "Add Tie" step that
// undo and redo take back and make again; a selection without a run still
// opens and closes an empty "Add Tie" step and changes nothing.
TEST_F(SlurTieTool, TiesByRunAndAnEmptyStep) {
  auto* tie = Use(new CTieCursor(view));
  ECNote* a = Sounding(1, 3, 0, 72);
  ECNote* b = Sounding(1, 3, 256, 72);
  ECNote* c = Sounding(2, 3, 0, 64);
  ECNote* d = Sounding(2, 3, 256, 64);
  SelectNotes({c, a, d, b});  // staff 2 first: ordered by staff, then voice
  const structure::Picture before(perf);
  ASSERT_EQ(1, tie->Apply(new ECTie, nullptr));
  EXPECT_EQ("Add Tie", UndoLabel());
  const structure::Picture after(perf);
  for (int staff : {1, 2}) {
    int ties = 0;
    for (ECBase* e : Kids(Staff(staff))) ties += e->GetEventId() == 60 && e->GetChildren() ? 1 : 0;
    EXPECT_EQ(1, ties) << "staff " << staff;
  }
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(before.text, structure::Picture(perf).text);
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(after.text, structure::Picture(perf).text);
  // Two notes of different pitches: no run; the step opened and closed
  // is empty, which the undo list does not keep; the tie goes.
  SelectNotes({n[0], n[1]});
  const int steps = perf->GetUndoCount();
  const structure::Picture unchanged(perf);
  ASSERT_EQ(1, tie->Apply(new ECTie, nullptr));
  EXPECT_EQ(steps, perf->GetUndoCount());
  EXPECT_EQ(unchanged.text, structure::Picture(perf).text);
}

// Tie Notes and Slur Notes of the notes' context menu reach the view
// through its command map with no tool chosen: each is one step, named as
// the tool's, which undo takes back exactly and redo makes again. With one
// note selected neither adds anything nor opens a step.
TEST_F(SlurTieTool, TheContextMenuTiesAndSlursInOneStepEach) {
  ECNote* a = Sounding(1, 3, 0, 72);
  ECNote* b = Sounding(1, 3, 256, 72);
  struct Row {
    UINT id;
    const char* label;
    int kind;
    std::vector<ECBase*> notes;
  };
  const Row rows[] = {{42121, "Add Tie", 60, {a, b}}, {42122, "Add Slur", 54, {n[0], n[1], n[2]}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    SelectNotes({row.notes[0]});
    const int steps = perf->GetUndoCount();
    view->SendMessage(WM_COMMAND, row.id);
    EXPECT_EQ(steps, perf->GetUndoCount()) << "one note: nothing";
    EXPECT_TRUE(OfKind(row.kind).empty());

    SelectNotes(row.notes);
    const structure::Picture before(perf);
    view->SendMessage(WM_COMMAND, row.id);
    EXPECT_EQ(steps + 1, perf->GetUndoCount());
    EXPECT_EQ(row.label, UndoLabel());
    std::vector<ECBase*> made = OfKind(row.kind);
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ(row.notes, Kids(made[0]));
    const structure::Picture after(perf);
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(before.text, structure::Picture(perf).text);
    for (ECBase* note : row.notes) EXPECT_EQ(1, note->GetParents().GetCount());
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(after.text, structure::Picture(perf).text);
  }
}

}  // namespace
