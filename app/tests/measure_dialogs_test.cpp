// The add and remove measure dialogs driven through their controls on a
// score of twelve measures: the commands they apply, undone where they can
// be, and the undo history they keep or clear.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "app/CMeasureDialogs.h"
#include "app/EditResources.h"
#include "dialog_support.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"

using namespace apptest;
using doctest::TheAnswers;

namespace {

// The score starts with one undo step, the added note. Undo counts in the tests build on it: 2
// after an add, 1 when nothing happened, 0 when the history was cleared.
class MeasureDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    doc = NewDoc(2, 12, 1);
    NoteStep(doc, "Add Note", 1, 0.5f);
    // Taken after the note went in, so undoing one later step has to lead back to exactly this
    // picture.
    before = Picture(doc);
  }
  void TearDown() override {
    doc->OnCloseDocument();
    DialogTest::TearDown();
  }
  int Measures() { return doc->GetBaseEvent()->GetConductor()->GetMaxMeasureNumber(); }
  // The add runs through the posted path: the events are run until it is done.
  void WaitForMeasures(int count) {
    // Stops when the count is reached or after 10 seconds, without reporting which. Callers
    // therefore check Measures() themselves afterwards.
    QElapsedTimer timer;
    timer.start();
    while (Measures() != count && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  static void SetSpin(HWND h, int id, int value) {
    ::SetDlgItemInt(h, id, (UINT)value, FALSE);
    // Setting the number alone does not pass for a user's change, so the dialog is also sent the
    // spin's notification and can update the fields that depend on it.
    Notify(h, id, MCSpinEdit::kChanged);
  }
  // Reads the field as unsigned and drops the success flag, so a text that is no number reads as
  // 0.
  static int Int(HWND h, int id) { return (int)::GetDlgItemInt(h, id, nullptr, FALSE); }
  // Replaces the selection by the measures first to last, both included and counted from 1. A
  // first greater than last leaves it empty.
  void SelectMeasures(int first, int last) {
    doc->GetSelection().RemoveAll();
    for (int m = first; m <= last; ++m)
      doc->GetSelection().AddTail(doc->GetBaseEvent()->GetConductor()->GetMeasure(1, m));
  }

  MCOpusDoc* doc = nullptr;
  std::string before;
};

}  // namespace

// The index is the number of measures that stay in front of the new ones. Before measure 7 gives
// 6, after measure 12 gives 12; at the end the reference of 5 plays no part and the index is the
// measure count, 12.
TEST(AddMeasureIndex, LocationsGiveTheIndexPassed) {
  struct Case {
    int location, reference, measures, index;
  } cases[] = {
      {CAddMeasure::kBefore, 1, 12, 0}, {CAddMeasure::kAfter, 1, 12, 1},   {CAddMeasure::kAtEnd, 5, 12, 12},
      {CAddMeasure::kBefore, 7, 12, 6}, {CAddMeasure::kAfter, 12, 12, 12},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CAddMeasure::InsertIndex(c.location, c.reference, c.measures), c.index)
        << c.location << " " << c.reference;
}

TEST_F(MeasureDialogTest, AddingIsOneUndoStepThatUndoesToTheSameTree) {
  CAddMeasure dialog;
  BOOL referenceAtEnd = TRUE, referenceBefore = FALSE;
  const INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
                                    // Read before anything is clicked: the dialog opens set to the
                                    // end of the score, where a reference has no meaning.
                                    referenceAtEnd = ::IsWindowEnabled(::GetDlgItem(h, IDC_AM_REFERENCE));
                                    ::CheckRadioButton(h, IDC_AM_BEFORE, IDC_AM_END, IDC_AM_BEFORE);
                                    // CheckRadioButton moves the mark without a notification; the
                                    // click lets the dialog see the choice and enable the
                                    // reference.
                                    Click(h, IDC_AM_BEFORE);
                                    referenceBefore = ::IsWindowEnabled(::GetDlgItem(h, IDC_AM_REFERENCE));
                                    SetSpin(h, IDC_AM_COUNT, 4);
                                    SetSpin(h, IDC_AM_REFERENCE, 3);
                                    Screenshot(h, "add_measures");
                                    Click(h, IDOK);
                                  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(referenceAtEnd) << "the reference is disabled at the end of the score";
  EXPECT_TRUE(referenceBefore);
  EXPECT_EQ(dialog.m_nCount, 4);
  EXPECT_EQ(dialog.m_nReference, 3);
  // DoModalForDocument can return before the measures are there, so the count is awaited: 12 + 4 =
  // 16.
  WaitForMeasures(16);
  ASSERT_EQ(Measures(), 16);
  EXPECT_TRUE(doc->IsModified());
  CString label;
  doc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_STREQ(label.c_str(), "Add Measure");
  const int steps = doc->GetBaseEvent()->GetUndoCount();
  // The note's step and one more: the four measures went in as a single step, which is why Undo(1)
  // takes all of them out.
  EXPECT_EQ(steps, 2);
  doc->GetBaseEvent()->Undo(1);
  EXPECT_EQ(Picture(doc), before);
}

TEST_F(MeasureDialogTest, AReferenceBeyondTheLastMeasureAsksToAddAtTheEnd) {
  CAddMeasure dialog;
  // The answers are used in turn: the first OK meets Cancel and leaves the dialog open, the second
  // meets OK and goes on. Both questions are recorded in asked.
  TheAnswers().boxes = {IDCANCEL, IDOK};
  int stillOpen = 0;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             ::CheckRadioButton(h, IDC_AM_BEFORE, IDC_AM_END, IDC_AM_AFTER);
             Click(h, IDC_AM_AFTER);
             ::SetDlgItemInt(h, IDC_AM_REFERENCE, 40, FALSE);  // typed past the spin's range
             Click(h, IDOK);
             stillOpen = ::IsWindow(h) && ::IsWindowVisible(h);
             Click(h, IDOK);
           }});
  ASSERT_EQ(TheAnswers().asked.size(), 2u);
  EXPECT_EQ(TheAnswers().asked[0],
            "There are only 12 measures in this document.  Would you like to add the measures at the end of the "
            "document?");
  EXPECT_TRUE(stillOpen) << "Cancel keeps the dialog open";
  // The 40 typed in has been brought back to the last measure.
  EXPECT_EQ(dialog.m_nReference, 12);
  // The count was left as the dialog set it, one measure: 12 + 1 = 13.
  WaitForMeasures(13);
  EXPECT_EQ(Measures(), 13);
}

// The count is to - from + 1, and changing one field corrects another. The selection 5 to 8 opens
// with a count of 4.
TEST_F(MeasureDialogTest, RemoveOpensOnTheSelectedMeasuresAndCouplesItsFields) {
  SelectMeasures(5, 8);
  CRemoveMeasure dialog;
  int from = 0, to = 0, count = 0, toAfterCount = 0, countReversed = -1, countAfterBegin = 0;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             from = Int(h, IDC_RM_FROM);
             to = Int(h, IDC_RM_TO);
             count = Int(h, IDC_RM_COUNT);
             Screenshot(h, "remove_measures");
             SetSpin(h, IDC_RM_FROM, 10);
             // Changing the count moves the end and leaves the start: 10 + 3 - 1 = 12.
             SetSpin(h, IDC_RM_COUNT, 3);
             toAfterCount = Int(h, IDC_RM_TO);
             // With the start still at 10, an end of 4 would give 4 - 10 + 1 = -5; the field stops
             // at 0.
             SetSpin(h, IDC_RM_TO, 4);
             countReversed = Int(h, IDC_RM_COUNT);
             // The begin button puts the start at measure 1 while the end stays at 4, so the count
             // becomes 4.
             Click(h, IDC_RM_BEGIN);
             countAfterBegin = Int(h, IDC_RM_COUNT);
             Click(h, IDCANCEL);
           }});
  EXPECT_EQ(from, 5);
  EXPECT_EQ(to, 8);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(toAfterCount, 12);
  EXPECT_EQ(countReversed, 0) << "the end before the start counts 0";
  EXPECT_EQ(countAfterBegin, 4);
  EXPECT_EQ(Picture(doc), before);

  // Without selected measures: all of them, which OK refuses.
  doc->GetSelection().RemoveAll();
  CRemoveMeasure all;
  // Drops earlier questions, so the list compared below holds only what this second dialog asks.
  TheAnswers().asked.clear();
  RunModal(all, [&] { return all.DoModalForDocument(doc); }, {[&](HWND h) {
             from = Int(h, IDC_RM_FROM);
             to = Int(h, IDC_RM_TO);
             count = Int(h, IDC_RM_COUNT);
             // The refusal leaves the dialog open, so the Cancel after it is needed to end the
             // modal loop.
             Click(h, IDOK);
             Click(h, IDCANCEL);
           }});
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 12);
  EXPECT_EQ(count, 12);
  EXPECT_EQ(TheAnswers().asked, std::vector<std::string>{"The document must have at least one measure."});
  EXPECT_EQ(Picture(doc), before);
}

TEST_F(MeasureDialogTest, RemovingAsksThenClearsTheHistoryAndNothingToRemoveKeepsIt) {
  // Nothing to remove: no warning, the score and the history stay.
  CRemoveMeasure none;
  int warned = 0;
  // Waits beside the dialog for the warning window. If one came up, it would be counted and
  // cancelled, so the test would fail on warned instead of hanging in a modal box.
  auto watch = Drive([] { return WindowTitled("Cannot Undo Remove Measures"); }, {[&](HWND w) {
                       ++warned;
                       Click(w, IDCANCEL);
                     }});
  const INT_PTR nothing = RunModal(none, [&] { return none.DoModalForDocument(doc); }, {[&](HWND h) {
                                     // From 6 to 2 is an empty range, so OK finds nothing to
                                     // remove.
                                     SetSpin(h, IDC_RM_FROM, 6);
                                     SetSpin(h, IDC_RM_TO, 2);
                                     Click(h, IDOK);
                                   }});
  // Retires the watcher before the second half, where the same window title does appear and has to
  // be answered by other steps.
  watch->alive = false;
  watch->steps.clear();
  watch->index = 0;
  EXPECT_NE(nothing, IDOK);
  EXPECT_EQ(warned, 0);
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 1);
  EXPECT_EQ(Picture(doc), before);
  // Measures count from 1, so a range starting at 0 is turned down: the result is 0 and the
  // history keeps its one step.
  EXPECT_EQ(CRemoveMeasure::RemoveMeasures(doc, 0, 3, nullptr), 0);
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 1);

  // Declined, then consented: measures 3 to 5 go and the history is cleared.
  CRemoveMeasure dialog;
  std::string text;
  const INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
                                    SetSpin(h, IDC_RM_FROM, 3);
                                    SetSpin(h, IDC_RM_TO, 5);
                                    // Set up before the click, because OK opens the warning as a
                                    // modal box inside the click. The click returns only once the
                                    // box has been answered.
                                    auto refuse =
                                        Drive([] { return WindowTitled("Cannot Undo Remove Measures"); }, {[&](HWND w) {
                                                text = ItemText(w, 11712);
                                                Click(w, IDCANCEL);
                                              }});
                                    Click(h, IDOK);
                                    // After the refusal nothing is gone and the dialog is still
                                    // open, so OK can be pressed again with the same range.
                                    EXPECT_EQ(Measures(), 12);
                                    auto consent = Drive([] { return WindowTitled("Cannot Undo Remove Measures"); },
                                                         {[&](HWND w) { Click(w, IDOK); }});
                                    Click(h, IDOK);
                                  }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(text, "You cannot undo removal of measures.  Are you sure you want to continue?");
  // Measures 3 to 5 are three, so 12 - 3 = 9. Unlike the add, this needs no waiting: the count is
  // right as soon as the dialog returns.
  EXPECT_EQ(Measures(), 9);
  // The note's step goes as well, though it was made before the removal.
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 0);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(MeasureDialogTest, NoDocumentRunsNothing) {
  CAddMeasure add;
  CRemoveMeasure remove;
  // A null document returns 0 at once from both dialogs, so no steps are needed to close a window.
  EXPECT_EQ(add.DoModalForDocument(nullptr), 0);
  EXPECT_EQ(remove.DoModalForDocument(nullptr), 0);
}

TEST_F(MeasureDialogTest, ControlsShowTheirTips) {
  CAddMeasure dialog;
  std::string count, reference;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             // Asked for while the dialog is open; the Cancel at the end of the step closes it
             // without adding anything.
             count = Tip(dialog, IDC_AM_COUNT);
             reference = Tip(dialog, IDC_AM_REFERENCE);
             Click(h, IDCANCEL);
           }});
  EXPECT_EQ(count, "Number of measures to add");
  EXPECT_EQ(reference, "-") << "a control without a string shows no tip";
}
