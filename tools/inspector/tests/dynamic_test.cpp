// The dynamic performance page: a constant and a changing form.
#include "engine_support.h"
#include "inspector/PCsqDynamic.h"
#include "kernwood/registry/EventRegistry.h"

namespace inspectortest {
namespace {

// The tests place dynamics in controller envelopes and check which form the page shows for them:
// one for a constant level, one for a change over time, or none when the selection holds both.
// Edits go through the form's controls or its menu commands, then through Apply, and are read back
// from the events. The long hairpin test is a chain, in which each part starts from the length
// that the undo and redo steps before it have left. Times are in quarters, with four to a bar.
class DynamicTest : public EnginePageTest {
 protected:
  // A length of 0 gives a dynamic that the page treats as constant, a longer one a changing
  // dynamic. The time is taken as an MCTime, not a float, so that a test can also pass a start
  // held as bar, beat and tick.
  ECDynamic* Dynamic(int controller, const MCTime& time, float length, float value) {
    auto* dynamic = new ECDynamic(5, MCTime(length));
    dynamic->SetControllerNum((BYTE)controller);
    MCTime t(time);
    dynamic->SetTime(&t);
    dynamic->SetValue(value);
    manager->GetControllerEnv(controller, 1)->AddChild(dynamic, 1);
    return dynamic;
  }
  // Gives null when another kind of page is active, after reporting that page's class, so callers
  // check the result before using it. Comparing it with an earlier page also proves that the same
  // page object was shown again.
  PCsqDynamic* Show(MCInspectorEvents& events) {
    EXPECT_EQ(sheet->ShowProperties(events), 1);
    CPropertyPage* active = sheet->GetActivePage();
    if (active && !dynamic_cast<PCsqDynamic*>(active)) ADD_FAILURE() << active->GetRuntimeClass()->m_lpszClassName;
    return dynamic_cast<PCsqDynamic*>(active);
  }
  static float At(ECBase* event) { return event->GetTime()->GetSeconds(); }
  static float LengthOf(ECBase* event) { return event->GetDuration()->GetSeconds(); }
};

TEST_F(DynamicTest, ConstantAndChangingTogetherShowNoForm) {
  ECDynamic* constant = Dynamic(7, MCTime(0.0f), 0.0f, 64.0f);
  ECDynamic* changing = Dynamic(11, MCTime(4.0f), 2.0f, 40.0f);
  MCInspectorEvents one, both;
  one.AddTail(constant);
  PCsqDynamic* page = Show(one);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetDisplayedForm(), PCsqDynamic::kConstant);
  auto* form = dynamic_cast<PCsqDynamic1*>(page->GetForm(PCsqDynamic::kConstant));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Text(form, IDC_D1_VALUE), "64");
  Picture("inspector_dynamic_constant.png");
  // A level from the menu: its value from the preferences.
  form->SendMessage(WM_COMMAND, ID_DYNAMIC_LEVEL_FIRST + 7);  // ff
  Apply();
  // The expected level is asked from the same source as the menu's, so the test holds whatever
  // values the preferences give.
  EXPECT_EQ(constant->GetValue(), (float)GetDynamicValue(7));

  both.AddTail(constant);
  both.AddTail(changing);
  ASSERT_EQ(Show(both), page);
  // Lengths 0 and 2 call for different forms, and -1 stands for no form at all.
  EXPECT_EQ(page->GetDisplayedForm(), -1);
  const int steps = doc->GetBaseEvent()->GetUndoCount();
  // Nothing was edited, so the flag is set by hand to let Apply run; it must not leave an empty
  // undo step behind.
  page->SetModifiedFlag(TRUE);
  Apply();
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), steps);
  EXPECT_FLOAT_EQ(LengthOf(changing), 2.0f);
}

TEST_F(DynamicTest, TheChangingFormMovesStopAndLengthAndWritesItsAnchors) {
  // A hairpin from 40 at quarter 4 to 100 at quarter 8, its start held as bar/beat/tick.
  ECDynamic* hairpin = Dynamic(7, MCTime(1, 0, 0, (int)MCTime::GlobalPPQ), 4.0f, 40.0f);  // bar 2, counted from 0
  // Quarter 8 is the hairpin's start at 4 plus its length of 4, so the point sits exactly at its
  // end.
  ECControlChange* end = Point(manager->GetControllerEnv(7, 1), new ECControlChange(7), 8.0f, 100.0f);
  auto* envelope = static_cast<ECEnvelope*>(manager->GetControllerEnv(7, 1));
  MCEventList group;
  group.AddTail(hairpin);
  group.AddTail(end);
  // The order in the group matters: the hairpin is the first anchor and supplies the From value of
  // 40, the control change is the last and supplies the To value of 100.
  envelope->AddAnchorGroup(&group);
  MCInspectorEvents one;
  one.AddTail(hairpin);
  PCsqDynamic* page = Show(one);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->GetDisplayedForm(), PCsqDynamic::kChanging);
  auto* form = dynamic_cast<PCsqDynamic2*>(page->GetForm(PCsqDynamic::kChanging));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Text(form, IDC_D2_STOP), "003:01:000") << "bar/beat/tick start plus its length";
  EXPECT_EQ(Text(form, IDC_D2_FROM), "40");
  EXPECT_EQ(Text(form, IDC_D2_TO), "100");
  Picture("inspector_dynamic_changing.png");

  // "mf" from the From button's menu (its state is set while its menu is open).
  HWND fromButton = ::GetDlgItem(form->m_hWnd, IDC_D2_FROM_LEVELS);
  ::SendMessage(fromButton, BM_SETSTATE, TRUE, 0);
  // The command carries only the level, not which button it came from. The pressed state of the
  // From button tells the form where the level goes, so it must still be set when the command
  // arrives.
  form->SendMessage(WM_COMMAND, ID_DYNAMIC_LEVEL_FIRST + 5);
  ::SendMessage(fromButton, BM_SETSTATE, FALSE, 0);
  // Field 3 is the From value and field 4 the To value; only the first may be marked.
  EXPECT_EQ(form->GetStates().Get(3), MCFieldStates::kChanged);
  EXPECT_NE(form->GetStates().Get(4), MCFieldStates::kChanged);
  Apply();
  EXPECT_EQ(hairpin->GetValue(), (float)GetDynamicValue(5)) << "the first anchor";
  EXPECT_EQ(end->GetValue(), 100.0f) << "the last anchor kept";

  // "Half Note (&2)": a length of two quarters, the stop moves.
  ASSERT_EQ(Show(one), page);
  form->SendMessage(WM_COMMAND, ID_NOTE_VALUE_FIRST + 2);
  // Quarter 4 plus 2 is quarter 6, which is one full bar and two beats: bar 2, beat 3.
  EXPECT_EQ(Text(form, IDC_D2_STOP), "002:03:000");
  Apply();
  EXPECT_FLOAT_EQ(LengthOf(hairpin), 2.0f);
  EXPECT_FLOAT_EQ(At(end), 6.0f) << "the last anchor follows the length";
  EXPECT_TRUE(*hairpin->GetTime() == MCTime(1, 0, 0, (int)MCTime::GlobalPPQ)) << "the start written as it was";
  // The step holds the start and the length; its undo gives back both.
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  // The moved end point belongs to the same step as the length, so a single undo returns it to
  // quarter 8 as well.
  EXPECT_FLOAT_EQ(LengthOf(hairpin), 4.0f) << "undo of the half note";
  EXPECT_FLOAT_EQ(At(end), 8.0f);
  EXPECT_TRUE(*hairpin->GetTime() == MCTime(1, 0, 0, (int)MCTime::GlobalPPQ));
  ASSERT_EQ(doc->GetBaseEvent()->Redo(1), 1);
  EXPECT_FLOAT_EQ(LengthOf(hairpin), 2.0f) << "redo of the half note";
  EXPECT_FLOAT_EQ(At(end), 6.0f);
  // The half note is taken back and applied once more through the page, which shows that editing
  // still works after an undo and redo, and leaves a length of 2 for the next part.
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  ASSERT_EQ(Show(one), page);
  form->SendMessage(WM_COMMAND, ID_NOTE_VALUE_FIRST + 2);
  Apply();

  // A stop before the start: no length.
  ASSERT_EQ(Show(one), page);
  Type(form, IDC_D2_STOP, "001:03:000");
  Apply();
  // Bar 1, beat 3 is quarter 2, two quarters before the start at 4; the length stops at 0 and does
  // not become -2.
  EXPECT_FLOAT_EQ(LengthOf(hairpin), 0.0f);
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  EXPECT_FLOAT_EQ(LengthOf(hairpin), 2.0f);
}

TEST_F(DynamicTest, TwoLengthsAreMixedAndAStartEditMovesBoth) {
  ECDynamic* a = Dynamic(7, MCTime(4.0f), 2.0f, 40.0f);
  ECDynamic* b = Dynamic(11, MCTime(4.0f), 3.0f, 40.0f);
  MCInspectorEvents both;
  both.AddTail(a);
  both.AddTail(b);
  PCsqDynamic* page = Show(both);
  ASSERT_NE(page, nullptr);
  auto* form = dynamic_cast<PCsqDynamic2*>(page->GetForm(PCsqDynamic::kChanging));
  ASSERT_NE(form, nullptr);
  // The starts agree at quarter 4, but lengths of 2 and 3 put the stops at 6 and 7, so both of
  // these fields are mixed.
  EXPECT_TRUE(Indeterminate(form, IDC_D2_LENGTH));
  EXPECT_TRUE(Indeterminate(form, IDC_D2_STOP));
  EXPECT_FALSE(Indeterminate(form, IDC_D2_START));
  Type(form, IDC_D2_START, "003:01:000");
  Apply();
  // Bar 3, beat 1 is quarter 8. Only the start was typed, so each dynamic keeps its own length and
  // their stops move apart from each other as before.
  EXPECT_FLOAT_EQ(At(a), 8.0f);
  EXPECT_FLOAT_EQ(At(b), 8.0f);
  EXPECT_FLOAT_EQ(LengthOf(a), 2.0f) << "the mixed length is not written";
  EXPECT_FLOAT_EQ(LengthOf(b), 3.0f);
}

}  // namespace
}  // namespace inspectortest
