// The accent page: the form by the family of the selected accents' types,
// the type chosen from music buttons (an element edit) and the side (a
// notation-data edit with the override flag).
#include "grafton/DCsvAccent.h"
#include "kernwood/commands/CCEdit.h"
#include "penwork_support.h"

namespace penworktest {
namespace {

class AccentTest : public PenworkTest {
 protected:
  ECAccent* Accent(int note, int type, int location = 0) {
    auto* accent = Add(Note(1, 1, note), new ECAccent((BYTE)type));
    Data<DCsvAccent>(accent)->SetLocation(location, 0);
    return accent;
  }
  // The index of the music button that is down in the form, -1 for none.
  static int Down(PCsvAccentForm* form) {
    for (int i = 0; i < form->GetTable().GetCount(); ++i) {
      auto* button = dynamic_cast<MCStateButton*>(
          CWnd::FromHandlePermanent(::GetDlgItem(form->m_hWnd, (int)form->GetFirstButton() + i)));
      if (button && button->GetButtonState()) return i;
    }
    return -1;
  }
  static PCsvAccentForm* Current(PCsvAccent* page) {
    return dynamic_cast<PCsvAccentForm*>(page->GetForm(page->GetCurrentForm()));
  }
  static int Visible(PCsvAccent* page) {
    int shown = -1;
    for (int i = 0; i < page->GetFormCount(); ++i)
      if (page->GetForm(i)->m_hWnd && page->GetForm(i)->IsWindowVisible()) shown = shown == -1 ? i : -2;
    return shown;
  }
};

TEST_F(AccentTest, FormsByTypeFamily) {
  struct Case {
    std::vector<int> types;
    int form, down;  // the form shown (-1 none) and its button down (-1 none)
    const char* picture;
  } cases[] = {
      {{4}, 0, 1, "penwork_accent_symbol.png"},
      {{4, 7}, 0, -1, nullptr},
      {{31}, 1, 1, "penwork_accent_string.png"},
      {{34}, 1, -1, nullptr},
      {{51}, 2, 1, "penwork_accent_wind.png"},
      {{31, 50}, -1, -1, "penwork_accent_none.png"},
      {{70}, -1, -1, nullptr},
      {{4, 75}, -1, -1, nullptr},
      {{75, 4}, -1, -1, nullptr},
  };
  MCInspectorEvents list;
  for (const Case& c : cases) {
    list.RemoveAll();
    int n = 0;
    for (int type : c.types) list.AddTail(Accent(n++, type));
    auto* page = Show<PCsvAccent>(list);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetCurrentForm(), c.form) << c.types[0];
    EXPECT_EQ(Visible(page), c.form) << c.types[0];
    if (c.form >= 0) {
      EXPECT_EQ(Down(Current(page)), c.down) << c.types[0];
    }
    if (c.picture) Picture(c.picture);
    // Apply without a form or without a touch writes nothing.
    const int steps = UndoCount();
    Apply();
    EXPECT_EQ(UndoCount(), steps);
    for (POSITION pos = list.GetHeadPosition(); pos;) list.GetNext(pos)->RemoveChildren(1);
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      ECBase* accent = list.GetNext(pos);
      accent->GetParents().GetHead()->RemoveChild(accent, 1);
    }
  }
}

TEST_F(AccentTest, TypeAndSideWrittenToEveryAccentInOneStep) {
  ECAccent* a = Accent(0, 4, 0);
  ECAccent* b = Accent(1, 7, 1);
  MCInspectorEvents list;
  Select(list, {a, b});
  auto* page = Show<PCsvAccent>(list);
  ASSERT_NE(page, nullptr);
  PCsvAccentForm* form = Current(page);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Down(form), -1);
  EXPECT_EQ(Radio(form, {IDC_ACCENT_ABOVE, IDC_ACCENT_BELOW}), -1);
  // "A3" is type 2.
  const int steps = UndoCount();
  Click(form, IDC_ACCENT_SYMBOL_FIRST + 2);
  EXPECT_EQ(Down(form), 2);
  {
    // With the side touched too: one edit command (21) and one data-edit
    // command (23), in the order first taken, one item per accent each.
    Click(form, IDC_ACCENT_ABOVE);
    page->UpdateData(TRUE);
    MCInspectorCommands commands;
    for (ECAccent* accent : {a, b}) page->UpdateEvent(accent, commands);
    std::vector<std::pair<int, INT_PTR>> built;
    for (POSITION pos = commands.GetHeadPosition(); pos;) {
      CCBase* command = commands.GetNextCommand(pos);
      auto* edit = dynamic_cast<CCEdit*>(command);
      built.push_back({command->GetCommandId(), edit ? edit->GetEditList().GetCount() : -1});
    }
    EXPECT_EQ(built, (std::vector<std::pair<int, INT_PTR>>{{21, 2}, {23, 2}}));
    // Back to the side as read, for the step below.
    form->GetStates().Set(PCsvAccentForm::kLocation, PFieldStates::kMixed);
  }
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(a->GetAccentType(), 2);
  EXPECT_EQ(b->GetAccentType(), 2);
  EXPECT_EQ(Data<DCsvAccent>(a)->GetLocation(), 0);
  EXPECT_EQ(Data<DCsvAccent>(b)->GetLocation(), 1);
  EXPECT_FALSE(Data<DCsvAccent>(a)->IsLocationFixed());

  // The side alone: the location with the override flag, types kept.
  Show<PCsvAccent>(list);
  form = Current(page);
  Click(form, IDC_ACCENT_BELOW);
  Apply();
  for (ECAccent* accent : {a, b}) {
    EXPECT_EQ(accent->GetAccentType(), 2);
    EXPECT_EQ(Data<DCsvAccent>(accent)->GetLocation(), 1);
    EXPECT_TRUE(Data<DCsvAccent>(accent)->IsLocationFixed());
  }
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(Data<DCsvAccent>(a)->GetLocation(), 0);
  EXPECT_FALSE(Data<DCsvAccent>(a)->IsLocationFixed());
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(a->GetAccentType(), 4);
  EXPECT_EQ(b->GetAccentType(), 7);
}

}  // namespace
}  // namespace penworktest
