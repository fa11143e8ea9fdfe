// The glissando tool on a paginated score: the press and the band select
// live, the release adds the glissandi in one "Add Glissando" step; one
// note or none adds nothing and leaves no step.
#include <set>

#include "grafton/CGlissandoCursor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECNote.h"
#include "tool_support.h"

using namespace tooltest;

class GlissandoTool : public ToolTest {
 protected:
  CGlissandoCursor* gliss = nullptr;
  std::vector<ECNote*> n;
  std::vector<std::pair<int, int>> selections;  // code, dynamic
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 12);
    for (int i = 0; i < 4; ++i) n.push_back(AddNote(M(1, 2), M(1, 2), i * 128, 128, 67 + 2 * i));
    Show();
    perf->AddStateHandler(&GlissandoTool::OnSelection, this);
    gliss = Use(new CGlissandoCursor(view));
    Palette(26, [] { return new ECGlissando; });
  }
  static int OnSelection(ECBase*, int, void* state, void* user) {
    if (auto* s = dynamic_cast<SCSelection*>(static_cast<SCBase*>(state)))
      static_cast<GlissandoTool*>(user)->selections.push_back({s->GetCode(), s->IsDynamic()});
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
  std::vector<ECBase*> Glissandi() {
    std::vector<ECBase*> out;
    CsvList* c = Staff(1)->GetChildren();
    for (POSITION pos = c->GetHeadPosition(); pos;) {
      ECBase* e = c->GetNext(pos);
      if (e->GetEventId() == 26 && e->GetChildren() && !e->GetChildren()->IsEmpty()) out.push_back(e);
    }
    return out;
  }
  typedef CTypedPtrList<MCEventList, ECBase*> CsvList;
  // A band from above the system's left over to point `to`, released there.
  void Band(CPoint to) {
    CPoint start = Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 1500));
    gliss->OnMouseMove(&start);
    EXPECT_EQ(0, gliss->OnMouseDown(MK_LBUTTON, &start));
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
    view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  }
};

TEST_F(GlissandoTool, Construction) {
  EXPECT_EQ(CMusicCursor::CrossCursor(), gliss->GetCursor());
  ASSERT_EQ(1, gliss->GetTargetTypes().GetSize());
  EXPECT_EQ(37, gliss->GetTargetTypes()[0]);
  EXPECT_EQ(0, gliss->IsVisible());
}

// Moving over a note targets it and shows its time; over paper, nothing.
TEST_F(GlissandoTool, MoveShowsTheTimeOverANote) {
  CPoint on = On(n[1]);
  EXPECT_EQ(1, gliss->OnMouseMove(&on));
  Pump();  // the status notice is posted
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ("002:01:240", statuses.back().substr(0, 10));
  CPoint paper = Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 1500));
  EXPECT_EQ(0, gliss->OnMouseMove(&paper));
  Pump();
  EXPECT_EQ("", statuses.back());
}

// A band over four eighths: live selections while dragging, then two
// glissandi in one step; undo takes exactly them away.
TEST_F(GlissandoTool, ABandOverFourEighthsAddsTwo) {
  const QImage before = Grab();
  Save("glissando-before");
  const CPoint last = On(n[3]);
  Band(CPoint(last.x + 20, last.y + 40));
  EXPECT_EQ(std::set<ECBase*>(n.begin(), n.end()), Selection());
  bool live = false;
  for (auto& [code, dynamic] : selections)
    if (code == 1701 && dynamic) live = true;
  EXPECT_TRUE(live) << "the band selects live";
  EXPECT_EQ(std::make_pair(1702, 0), selections.back());
  std::vector<ECBase*> made = Glissandi();
  ASSERT_EQ(2u, made.size());
  EXPECT_EQ(n[0], made[0]->GetChildren()->GetHead());
  EXPECT_EQ(n[1], made[0]->GetChildren()->GetTail());
  EXPECT_EQ(n[2], made[1]->GetChildren()->GetHead());
  EXPECT_EQ("Add Glissando", UndoLabel());
  EXPECT_TRUE(doc->IsModified());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(Glissandi().empty());
  (void)before;
}

// A press on one note selects it; its release adds nothing and no step.
// A press on paper clears the selection.
TEST_F(GlissandoTool, OneNoteOrNoneAddsNothing) {
  const int steps = perf->GetUndoCount();
  CPoint on = On(n[1]);
  gliss->OnMouseMove(&on);
  EXPECT_EQ(0, gliss->OnMouseDown(MK_LBUTTON, &on));
  EXPECT_EQ(std::set<ECBase*>({n[1]}), Selection());
  EXPECT_EQ(std::make_pair(1701, 1), selections.back());
  EXPECT_EQ(0, gliss->OnMouseUp(0, &on));
  EXPECT_TRUE(Glissandi().empty());
  EXPECT_EQ(steps, perf->GetUndoCount());
  CPoint paper = Client(CPoint(At(1, 2, 0, 0).x + 20, At(1, 2, 0, 0).y + 1500));
  EXPECT_EQ(0, gliss->OnMouseDown(MK_LBUTTON, &paper));
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ(std::make_pair(1700, 1), selections.back());
}

// Two selected notes with a rest between them: no pair, so no step at all
// and the document stays unmodified.
TEST_F(GlissandoTool, NoPairOpensNoStep) {
  ECNote* far = AddNote(M(1, 4), M(1, 4), 512, 128, 72);
  ECNote* near = AddNote(M(1, 4), M(1, 4), 0, 128, 72);
  CTypedPtrList<MCEventList, ECBase*> both;
  both.AddTail(near);
  both.AddTail(far);
  auto* state = new SCSelection(1701, &both);
  state->SetSynchronous(1);
  state->Apply(perf);
  const int steps = perf->GetUndoCount();
  EXPECT_EQ(1, gliss->Apply(new ECGlissando, nullptr));
  EXPECT_EQ(steps, perf->GetUndoCount());
  EXPECT_TRUE(Glissandi().empty());
  EXPECT_FALSE(doc->IsModified()) << "nothing done, nothing to save";
}
