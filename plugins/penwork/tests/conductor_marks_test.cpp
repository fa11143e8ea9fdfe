// The barline and bracket pages: element edits of the conductor's marks,
// and the break of a group's barlines as an undoable command of the same
// step. Brackets outside a conductor staff are skipped, not the end of the
// reading.
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCGroupBar.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "penwork_support.h"

namespace penworktest {
namespace {

class ConductorMarksTest : public PenworkTest {
 protected:
  ECConductorStaff* Staff0() { return Conductor()->GetConductorStaff(); }
  ECMeasure* Measure0(int n) { return Conductor()->GetMeasure(0, n); }
  ECBarline* Barline(int measure, int type) {
    auto* b = Add(Measure0(measure), new ECBarline, false);
    b->SetBarlineType((BYTE)type);
    return b;
  }
  // A bracket over a new group of staves 1-2; entire is the group's flag.
  ECBrac* Bracket(int type, int entire, ECBase* parent, int first = 1, int last = 2) {
    int id = -1;
    EXPECT_EQ(Staff0()->GroupStaves(first, last, 1, id), 1);
    Staff0()->GetGroup().SetBarEntireGroup(id, entire);
    auto* brac = new ECBrac((BYTE)type);
    brac->SetGroupID((BYTE)id, 1);
    Add(parent, brac);
    return brac;
  }
  int Entire(ECBrac* brac) { return Staff0()->GetGroup().IsBarEntireGroup(brac->GetGroupID()); }
  void TearDown() override {
    PenworkTest::TearDown();  // the history lets go of its copies first
    for (ECBase* e : loose) e->Unref(1);
  }
  std::vector<ECBase*> loose;
};

TEST_F(ConductorMarksTest, BarlineStylesLeaveTypeFour) {
  ECBarline* bars[] = {Barline(1, 0), Barline(1, 0), Barline(2, 4), Barline(2, 0)};
  MCInspectorEvents list;
  Select(list, {bars[0], bars[1], bars[2], bars[3]});
  auto* page = Show<PCsvBarline>(list);
  ASSERT_NE(page, nullptr);
  auto down = [&](int i) {
    return static_cast<MCStateButton*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, IDC_BARLINE_FIRST + i)))
        ->GetButtonState();
  };
  EXPECT_TRUE(down(0));
  EXPECT_FALSE(down(2));
  Picture("penwork_barline.png");
  // The commands one Apply builds: one edit command, one item per barline.
  Click(page, IDC_BARLINE_FIRST + 2);
  EXPECT_TRUE(down(2));
  EXPECT_FALSE(down(0));
  page->UpdateData(TRUE);
  {
    MCInspectorCommands commands;
    for (ECBarline* b : bars) page->UpdateEvent(b, commands);
    ASSERT_EQ(commands.GetCount(), 1);
    auto* edit = dynamic_cast<CCEdit*>(static_cast<CCBase*>(commands.GetHead()));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetEditList().GetCount(), 4);  // type 4 gets an item but keeps its type
  }
  const int steps = UndoCount();
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(bars[0]->GetBarlineType(), 2);
  EXPECT_EQ(bars[1]->GetBarlineType(), 2);
  EXPECT_EQ(bars[2]->GetBarlineType(), 4);
  EXPECT_EQ(bars[3]->GetBarlineType(), 2);
  // A selection of type 4 alone shows no button down.
  Show<PCsvBarline>(Select(list, {bars[2]}));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(down(i)) << i;
}

TEST_F(ConductorMarksTest, BracketStylesByIndex) {
  Conductor()->GetTrack(1, 3, 1);
  ECBrac* brace = Bracket(0, 1, Measure0(1), 1, 3);
  ECBrac* bracket = Bracket(1, 1, Measure0(1), 1, 2);
  MCInspectorEvents list;
  auto* page = Show<PCsvBrac>(Select(list, {bracket}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Radio(page, {IDC_BRAC_BRACKET, IDC_BRAC_THICK, IDC_BRAC_BRACE}), 0);
  EXPECT_EQ(Checked(page, IDC_BRAC_BREAK), BST_UNCHECKED);
  Show<PCsvBrac>(Select(list, {brace}));
  EXPECT_EQ(Radio(page, {IDC_BRAC_BRACKET, IDC_BRAC_THICK, IDC_BRAC_BRACE}), 2);
  Show<PCsvBrac>(Select(list, {brace, bracket}));
  EXPECT_EQ(Radio(page, {IDC_BRAC_BRACKET, IDC_BRAC_THICK, IDC_BRAC_BRACE}), -1);
  Picture("penwork_bracket.png");
  Click(page, IDC_BRAC_THICK);
  Apply();
  EXPECT_EQ(brace->GetBracType(), 2);
  EXPECT_EQ(bracket->GetBracType(), 2);
  EXPECT_EQ(Entire(brace), 1);
}

// Mend: the break was written to the live group table at Apply, outside the
// step, so Undo left it. Now a command of the step carries it.
TEST_F(ConductorMarksTest, BreakBarlineIsUndone) {
  ECBrac* brac = Bracket(1, 1, Measure0(1));
  MCInspectorEvents list;
  auto* page = Show<PCsvBrac>(Select(list, {brac}));
  ASSERT_NE(page, nullptr);
  Click(page, IDC_BRAC_BREAK);
  EXPECT_EQ(Checked(page, IDC_BRAC_BREAK), BST_CHECKED);
  EXPECT_EQ(Entire(brac), 1);  // nothing written before Apply
  const int steps = UndoCount();
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(Entire(brac), 0);
  EXPECT_EQ(brac->GetBracType(), 1);  // edited unchanged in the same step
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(Entire(brac), 1);
  ASSERT_EQ(perf->Redo(1), 1);
  EXPECT_EQ(Entire(brac), 0);
}

// Mend: a bracket without a conductor staff ended the reading, so a later
// bracket's different break showed as uniform.
TEST_F(ConductorMarksTest, BracketOutsideConductorStaffIsSkipped) {
  Conductor()->GetTrack(1, 3, 1);
  auto* outside = new ECBrac(1);  // never placed in a conductor measure
  outside->Ref();
  outside->GetData(2, 1);
  loose.push_back(outside);
  ECBrac* first = Bracket(1, 1, Measure0(1), 1, 3);
  ECBrac* second = Bracket(0, 0, Measure0(2), 1, 2);
  MCInspectorEvents list;
  auto* page = Show<PCsvBrac>(Select(list, {first, outside, second}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Radio(page, {IDC_BRAC_BRACKET, IDC_BRAC_THICK, IDC_BRAC_BRACE}), -1);
  EXPECT_EQ(Checked(page, IDC_BRAC_BREAK), BST_INDETERMINATE);
  EXPECT_EQ(page->GetStates().Get(PCsvBrac::kBreak), PFieldStates::kMixed);
  // Checked: both groups break; the outside bracket has no group to write.
  while (Checked(page, IDC_BRAC_BREAK) != BST_CHECKED) Click(page, IDC_BRAC_BREAK);
  Apply();
  EXPECT_EQ(Entire(first), 0);
  EXPECT_EQ(Entire(second), 0);
}

TEST(CCGroupBar, SetsAndUndoesTheGroupFlagOnly) {
  // The command alone, on the group table of a performance's conductor staff.
  ECPerformance* perf = new ECPerformance;
  perf->Ref();
  auto* conductor = new ECConductor;
  perf->AddChild(conductor, 1);
  for (int i = 1; i <= 3; ++i) conductor->GetTrack(1, i, 1);
  ECConductorStaff* cs = conductor->GetConductorStaff();
  int id = -1, other = -1;
  ASSERT_EQ(cs->GroupStaves(1, 2, 1, id), 1);
  ASSERT_EQ(cs->GroupStaves(3, 3, 1, other), 1);
  ASSERT_EQ(cs->GetGroup().IsBarEntireGroup(id), 1);
  struct Case {
    int group, entire, after;
  } cases[] = {{id, 0, 0}, {id, 1, 1}, {99, 0, -1}};
  for (const Case& c : cases) {
    MCCommandMgr::BeginUndo(perf, "Edit Bracket");
    auto* command = new CCGroupBar(c.group, c.entire);
    command->SetSynchronous(1);
    command->Ref();
    command->Apply(perf);
    MCCommandMgr::EndUndo(perf);
    EXPECT_EQ(command->IsDone(), c.after >= 0 ? 1 : 0) << c.group;
    if (c.after >= 0) {
      EXPECT_EQ(cs->GetGroup().IsBarEntireGroup(c.group), c.after);
    }
    EXPECT_EQ(cs->GetGroup().IsBarEntireGroup(other), 1);
    command->Unref(1);
  }
  // Back through the history: 0 then 1 again.
  ASSERT_EQ(perf->Undo(1), 1);  // the missing group's step
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(cs->GetGroup().IsBarEntireGroup(id), 0);
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(cs->GetGroup().IsBarEntireGroup(id), 1);
  perf->ClearUndo();
  MCCommandMgr::OnIdle();
  perf->RemoveChildren(1);
  perf->Unref(1);
}

}  // namespace
}  // namespace penworktest
