// The flow control performance page: time, the ignore flag and a repeat's count.
#include "engine_support.h"
#include "inspector/PCsqFlow.h"
#include "kernwood/kinds/ECBarline.h"
#include "sequencer/DCsqFlowControl.h"

namespace inspectortest {
namespace {

// The tests put flow marks on the conductor staff and edit them through the form that the page
// picks for their type. The time belongs to the event, while the ignore flag and the count live in
// the mark's engine data, so the checks read from both places. Within a test the same page and
// form are used again, and the marks are shown anew before each edit.
class FlowTest : public EnginePageTest {
 protected:
  // The data is asked for only once the mark has its time and its place on the staff; the result
  // is dropped here, and tests fetch it through FlowData. Type 1 is shown as a repeat, while type
  // 3 gets the default form.
  ECFlowControl* Mark(int type, float time) {
    auto* mark = new ECFlowControl((BYTE)type);
    MCTime t(time);
    mark->SetTime(&t);
    doc->GetBaseEvent()->GetConductor()->GetConductorStaff()->AddChild(mark, 1);
    mark->GetData(0, 1);
    return mark;
  }
  PCsqFlow* Show(MCInspectorEvents& events) {
    EXPECT_EQ(sheet->ShowProperties(events), 1);
    return dynamic_cast<PCsqFlow*>(sheet->GetActivePage());
  }
  void Click(CWnd* form, int id) {
    HWND box = ::GetDlgItem(form->m_hWnd, id);
    ::SendMessage(box, BM_CLICK, 0, 0);
    PfUiProcessPending();
  }
};

TEST_F(FlowTest, TheIgnoreFlagAndTheCountAreWrittenToTheEngineData) {
  ECFlowControl* a = Mark(1, 4.0f);
  ECFlowControl* b = Mark(1, 8.0f);
  DCsqFlowControl* da = PCsqFlow::FlowData(a);
  DCsqFlowControl* db = PCsqFlow::FlowData(b);
  ASSERT_NE(da, nullptr);
  ASSERT_NE(db, nullptr);
  // One repeat is switched off so that the two differ and the box starts in its third state. The
  // box is the reverse of the engine's flag: checked means not enabled.
  db->SetEnabled(0);
  MCInspectorEvents both;
  both.AddTail(a);
  both.AddTail(b);
  PCsqFlow* page = Show(both);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetDisplayedForm(), PCsqFlow::kRepeat);
  auto* form = dynamic_cast<PCsqFlowDefault*>(page->GetForm(PCsqFlow::kRepeat));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->SendDlgItemMessage(IDC_FL_IGNORE, BM_GETCHECK, 0, 0), BST_INDETERMINATE);
  Picture("inspector_flow_repeat.png");

  // Left in its third state after a click round, the flag changes nothing.
  ::SendDlgItemMessage(form->m_hWnd, IDC_FL_IGNORE, BM_SETCHECK, BST_INDETERMINATE, 0);
  // BM_SETCHECK changes the box without any notice to its parent, so the click is sent separately
  // for the form to see an edit.
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FL_IGNORE, BN_CLICKED),
                    (LPARAM)::GetDlgItem(form->m_hWnd, IDC_FL_IGNORE));
  // The field does count as changed, but a box in its third state has no value to give, so Apply
  // must leave one repeat on and the other off.
  EXPECT_EQ(form->GetStates().Get(1), MCFieldStates::kChanged);
  Apply();
  EXPECT_TRUE(da->IsEnabled());
  EXPECT_FALSE(db->IsEnabled());

  // Checked: both repeats are ignored by playback.
  ASSERT_EQ(Show(both), page);
  ::SendDlgItemMessage(form->m_hWnd, IDC_FL_IGNORE, BM_SETCHECK, BST_CHECKED, 0);
  form->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FL_IGNORE, BN_CLICKED),
                    (LPARAM)::GetDlgItem(form->m_hWnd, IDC_FL_IGNORE));
  Apply();
  // The data is fetched again after Apply, so the check does not depend on the object from before
  // the edit still being the one in use.
  EXPECT_FALSE(PCsqFlow::FlowData(a)->IsEnabled());
  EXPECT_FALSE(PCsqFlow::FlowData(b)->IsEnabled());
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  // The first repeat is the one that shows the undo, since the second was off before the edit too.
  EXPECT_TRUE(PCsqFlow::FlowData(a)->IsEnabled());

  // The count: 0 and 10000 taken, 10001 refused.
  for (auto [text, count] : {std::pair{"0", 0}, std::pair{"10000", 10000}}) {
    ASSERT_EQ(Show(both), page);
    Type(form, IDC_FL_REPETITIONS, text);
    Apply();
    EXPECT_EQ(PCsqFlow::FlowData(a)->GetNumRepetitions(), count) << text;
    EXPECT_EQ(PCsqFlow::FlowData(b)->GetNumRepetitions(), count) << text;
  }
  ASSERT_EQ(Show(both), page);
  ::SetDlgItemText(form->m_hWnd, IDC_FL_REPETITIONS, "10001");
  // Field 2 is the count; the text was set directly, so the form is told of the edit here.
  form->OnFieldChanged(2);
  Apply();
  // The last accepted count is still there, so the refused one was written to neither a shortened
  // nor a limited value.
  EXPECT_EQ(PCsqFlow::FlowData(a)->GetNumRepetitions(), 10000);
  EXPECT_TRUE(page->IsModified()) << "the refused count stays to be mended";
  doctest::TheAnswers().asked.clear();
}

TEST_F(FlowTest, ARepeatWithAnEndingShowsNoFormAndATimeEditWritesNoData) {
  ECFlowControl* repeat = Mark(1, 4.0f);
  ECFlowControl* ending = Mark(3, 8.0f);
  MCInspectorEvents both, one;
  both.AddTail(repeat);
  both.AddTail(ending);
  PCsqFlow* page = Show(both);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetDisplayedForm(), -1);

  one.AddTail(ending);
  ASSERT_EQ(Show(one), page);
  // With the repeat gone from the selection, the ending alone has a form again.
  ASSERT_EQ(page->GetDisplayedForm(), PCsqFlow::kDefault);
  auto* form = dynamic_cast<PCsqFlowDefault*>(page->GetForm(PCsqFlow::kDefault));
  ASSERT_NE(form, nullptr);
  Picture("inspector_flow_default.png");
  Type(form, IDC_FL_TIME, "003:02:000");
  MCInspectorCommands commands;
  // The typed time has to be read from the controls first, because UpdateEvent builds its commands
  // from what the page holds. Calling both directly, with a list of its own, lets the test look at
  // each command before anything is applied.
  page->UpdateData(TRUE);
  page->UpdateEvent(ending, commands);
  ASSERT_FALSE(commands.IsEmpty());
  for (POSITION pos = commands.GetHeadPosition(); pos;)
    EXPECT_NE(commands.GetNext(pos)->GetCommandId(), 23) << "no edit of the engine data";
  commands.RemoveAll();  // the list holds the commands; they were never applied
  Apply();
  // Bar 3, beat 2 is two full bars and one beat, so 8 + 1 = 9 quarters.
  EXPECT_FLOAT_EQ(ending->GetTime()->GetSeconds(), 9.0f);
}

}  // namespace
}  // namespace inspectortest
