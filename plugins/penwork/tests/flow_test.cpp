// The flow-control page: the form by type, the expression list and its
// placement, the ending number (refused outside 1..16) and closed end, and
// the blank form in the user's large font.
#include "grafton/DCsvFlowControl.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/states/Preferences.h"
#include "pages_ii_support.h"

namespace penworktest {
namespace {

// Works the flow-control page as a user would: flow controls are placed on the conductor staff and
// selected, the page is shown, its current form is edited and applied, and the elements are read
// back. The selected types decide which form is current, so tests that use a form fetch it after
// showing the page. Values that differ across the selection start out blank, and a field left
// blank must not be written.
class FlowTest : public PenworkTest {
 protected:
  // Callers give each control of a selection its own n, so the controls stand at separate times on
  // the staff.
  ECFlowControl* Flow(int n, int type, int number = 1) {
    auto* flow = new ECFlowControl((BYTE)type);
    MCTime time((float)n);
    flow->SetTime(&time);
    flow->SetEndingNumber(number);
    return Add(Conductor()->GetConductorStaff(), flow);
  }
  // Gives null when the current form is not an F, so asserting on the result also checks which
  // form was chosen.
  template <class F>
  F* Form(PCsvFlow* page) {
    return dynamic_cast<F*>(page->GetForm(page->GetCurrentForm()));
  }
};

TEST_F(FlowTest, FormByTypeAndNothingWrittenWithoutAnEditableForm) {
  struct Case {
    std::vector<int> types;
    int form;
    const char* picture;
  } cases[] = {
      {{2}, 1, "penwork_flow_ending.png"},       {{3, 12}, 0, nullptr},
      {{0, 1, 13}, 2, "penwork_flow_blank.png"}, {{19}, 2, nullptr},
      {{2, 4}, -1, "penwork_flow_none.png"},     {{7, 0}, -1, nullptr},
  };
  MCInspectorEvents list;
  for (const Case& c : cases) {
    // Names the failing case by its first and last type: {3, 12} traces as 312, {2} as 202.
    SCOPED_TRACE(c.types[0] * 100 + c.types.back());
    list.RemoveAll();
    int n = 0;
    for (int type : c.types) list.AddTail(Flow(n++, type));
    auto* page = Show<PCsvFlow>(list);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetCurrentForm(), c.form);
    EXPECT_EQ(VisibleForm(page), c.form);
    if (c.picture) Picture(c.picture);
    // With the blank form (2) or no common form (-1) there is nothing to edit, so Apply must not
    // add an undo step.
    if (c.form != 0 && c.form != 1) {
      const int steps = UndoCount();
      Apply();
      EXPECT_EQ(UndoCount(), steps);
    }
    // Takes this case's controls off the staff so they don't appear in the next case's picture.
    // GetNext moves pos on before the element is removed.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      ECBase* f = list.GetNext(pos);
      f->GetParents().GetHead()->RemoveChild(f, 1);
    }
  }
}

TEST_F(FlowTest, ExpressionListAndPlacement) {
  ECFlowControl* dcAlFine = Flow(0, 7);
  ECFlowControl* segno = Flow(1, 3);
  Data<DCsvFlowControl>(dcAlFine)->SetLocation(0, 0);
  Data<DCsvFlowControl>(segno)->SetLocation(1, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvFlow>(Select(list, {dcAlFine, segno}));
  ASSERT_NE(page, nullptr);
  auto* form = Form<PCsvFlowExpression>(page);
  ASSERT_NE(form, nullptr);
  // Types 7 and 3 differ, and so do locations 0 and 1, so neither the list nor the radio pair
  // shows a choice.
  EXPECT_EQ(Chosen(form, IDC_FLOW_EXPRESSION), -1);
  EXPECT_EQ(Radio(form, {IDC_FLOW_ABOVE, IDC_FLOW_BELOW}), -1);
  Picture("penwork_flow_expression.png");
  Choose(form, IDC_FLOW_EXPRESSION, 8);  // "Fine"
  Apply();
  EXPECT_EQ(dcAlFine->GetFlowControlType(), 5);
  EXPECT_EQ(segno->GetFlowControlType(), 5);
  EXPECT_EQ(Data<DCsvFlowControl>(segno)->GetLocation(), 1);  // untouched
  // Each entry's type: "Coda", "DC", "DC al Coda", "DC al Fine", "DC al
  // Segno", "DS", "DS al Coda", "DS al Fine", "Fine", "Segno".
  const int types[10] = {4, 6, 9, 7, 8, 10, 12, 11, 5, 3};
  // Odd entries go above (location 0) and even ones below (location 1), so both fields are written
  // together. For i = 3 the type becomes 7 and the location 0.
  for (int i = 0; i < 10; ++i) {
    Show<PCsvFlow>(Select(list, {segno}));
    form = Form<PCsvFlowExpression>(page);
    Choose(form, IDC_FLOW_EXPRESSION, i);
    Click(form, i % 2 ? IDC_FLOW_ABOVE : IDC_FLOW_BELOW);
    Apply();
    EXPECT_EQ(segno->GetFlowControlType(), types[i]) << Entry(form, IDC_FLOW_EXPRESSION, i);
    EXPECT_EQ(Data<DCsvFlowControl>(segno)->GetLocation(), i % 2 ? 0 : 1) << i;
    // Loading must reverse the save: the stored type has to select the same list entry again, for
    // instance type 7 entry 3.
    Show<PCsvFlow>(list);
    EXPECT_EQ(Chosen(Form<PCsvFlowExpression>(page), IDC_FLOW_EXPRESSION), i);
  }
}

TEST_F(FlowTest, EndingNumberAndClosedEnd) {
  ECFlowControl* first = Flow(0, 2, 1);
  ECFlowControl* second = Flow(1, 2, 2);
  Data<DCsvFlowControl>(first)->SetEndOpen(1, 0);
  Data<DCsvFlowControl>(second)->SetEndOpen(0, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvFlow>(Select(list, {first, second}));
  ASSERT_NE(page, nullptr);
  auto* form = Form<PCsvFlowSymbol>(page);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Text(form, IDC_FLOW_NUMBER), "");
  EXPECT_EQ(Checked(form, IDC_FLOW_CLOSED), BST_INDETERMINATE);
  int lower = 0, upper = 0;
  form->GetNumberEdit().GetRange(lower, upper);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, 16);
  // Only the number is edited, so Apply must write it to both endings while their differing open
  // ends survive.
  TypeText(form, IDC_FLOW_NUMBER, "3");
  Apply();
  EXPECT_EQ(first->GetEndingNumber(), 3);
  EXPECT_EQ(second->GetEndingNumber(), 3);
  EXPECT_EQ(Data<DCsvFlowControl>(first)->GetEndOpen(), 1);  // the box left in its third state
  EXPECT_EQ(Data<DCsvFlowControl>(second)->GetEndOpen(), 0);

  // "Closed Ending": the open end off on both, with the user's flag.
  Show<PCsvFlow>(list);
  form = Form<PCsvFlowSymbol>(page);
  EXPECT_EQ(Text(form, IDC_FLOW_NUMBER), "3");
  while (Checked(form, IDC_FLOW_CLOSED) != BST_CHECKED) Click(form, IDC_FLOW_CLOSED);
  Apply();
  for (ECFlowControl* f : {first, second}) {
    EXPECT_EQ(Data<DCsvFlowControl>(f)->GetEndOpen(), 0);
    EXPECT_TRUE(Data<DCsvFlowControl>(f)->IsEndOpenUser());
  }
  Show<PCsvFlow>(list);
  form = Form<PCsvFlowSymbol>(page);
  EXPECT_EQ(Checked(form, IDC_FLOW_CLOSED), BST_CHECKED);
  // Both endings now agree, so a single click must clear the box, and clearing it opens the end
  // again: the box shows the reverse of GetEndOpen.
  Click(form, IDC_FLOW_CLOSED);
  Apply();
  EXPECT_EQ(Data<DCsvFlowControl>(first)->GetEndOpen(), 1);

  // Numbers outside 1..16 are refused with the framework's message and
  // nothing is written; 16 is taken.
  for (const char* typed : {"17", "0", "65537", "16"}) {
    SCOPED_TRACE(typed);
    Show<PCsvFlow>(list);
    form = Form<PCsvFlowSymbol>(page);
    const int steps = UndoCount();
    // Empties the collected message boxes, so the second TakeBoxes returns only those raised by
    // this entry.
    TakeBoxes();
    TypeText(form, IDC_FLOW_NUMBER, typed);
    Apply();
    const std::vector<std::string> boxes = TakeBoxes();
    if (std::string(typed) == "16") {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(first->GetEndingNumber(), 16);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], "Please enter an integer between 1 and 16.");
      EXPECT_EQ(UndoCount(), steps);
      EXPECT_EQ(first->GetEndingNumber(), 3);
      EXPECT_EQ(second->GetEndingNumber(), 3);
    }
  }
}

TEST_F(FlowTest, BlankFormInTheLargeFont) {
  LOGFONT wanted{};
  strcpy(wanted.lfFaceName, "Liberation Serif");
  wanted.lfHeight = -30;
  wanted.lfCharSet = 1;
  // Saved before the page is shown, so that the blank form can pick it up when it makes its large
  // font.
  ASSERT_TRUE(SaveFontPreference("Settings\\Font", "Large Font", wanted));
  ECFlowControl* repeat = Flow(0, 1);
  MCInspectorEvents list;
  auto* page = Show<PCsvFlow>(Select(list, {repeat}));
  ASSERT_NE(page, nullptr);
  auto* form = Form<PCsvFlowBlank>(page);
  ASSERT_NE(form, nullptr);
  CWnd* text = form->GetDlgItem(IDC_FLOW_BLANK_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->IsWindowEnabled());
  EXPECT_EQ(Text(form, IDC_FLOW_BLANK_TEXT), "No Editable Appearance Data");
  ASSERT_NE(form->GetLargeFont(), nullptr);
  // Compares pointers: the text must use the form's own font object, not merely one that looks the
  // same.
  EXPECT_EQ(text->GetFont(), form->GetLargeFont());
  LOGFONT used{};
  form->GetLargeFont()->GetLogFont(&used);
  EXPECT_STREQ(used.lfFaceName, "Liberation Serif");
  EXPECT_EQ(used.lfHeight, -30);
  Picture("penwork_flow_blank_large.png");
}

}  // namespace
}  // namespace penworktest
