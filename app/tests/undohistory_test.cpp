// The undo history dialog driven through its list and buttons on a document
// with three undo steps: the tree after each choice compared with the tree
// of that point of the history.
#include "app/CUndoHistory.h"
#include "app/DocResources.h"
#include "dialog_support.h"

using namespace apptest;
using doctest::TheAnswers;

namespace {

class UndoHistoryTest : public DialogTest {
 protected:
  // Builds the history the tests move through. The picture of the untouched document is taken
  // first, then each step's picture is put in front of the earlier ones. At the end pictures[0]
  // has all three steps done and pictures[3] has none, so an index here equals both a line of the
  // list and the document's undo index.
  void SetUp() override {
    DialogTest::SetUp();
    doc = NewDoc(2, 2, 0);
    pictures.push_back(Picture(doc));  // nothing done
    const char* labels[] = {"Add Note", "Add Chord", "Add Rest"};
    for (int i = 0; i < 3; ++i) {
      NoteStep(doc, labels[i], 1 + i % 2, 0.5f * (float)i);
      pictures.insert(pictures.begin(), Picture(doc));
    }
    // pictures[i]: the tree with the i newest steps undone.
  }
  void TearDown() override {
    // The document is closed before the base fixture takes down what the document may still need.
    doc->OnCloseDocument();
    DialogTest::TearDown();
  }
  // Gives -1 when no line is selected.
  static int Selected(HWND h) { return (int)::SendDlgItemMessage(h, IDC_UNDO_LIST, LB_GETCURSEL, 0, 0); }
  // Setting the selection this way sends the dialog no notification, just as in Windows, so a test
  // that needs one has to send it itself.
  static void Select(HWND h, int line) { ::SendDlgItemMessage(h, IDC_UNDO_LIST, LB_SETCURSEL, (WPARAM)line, 0); }

  MCOpusDoc* doc = nullptr;
  std::vector<std::string> pictures;
};

}  // namespace

TEST_F(UndoHistoryTest, ChoosingStartUndoesEverythingAndALineRedoes) {
  CUndoHistory dialog;
  std::vector<std::string> shown;
  // The list can answer -1 or a line number but never -2, so a callback that did not run cannot
  // pass unnoticed.
  int selected = -2;
  INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); },
                            {[&](HWND h) {
                               shown = ListTexts(h, IDC_UNDO_LIST);
                               selected = Selected(h);
                             },
                             [&](HWND h) {
                               Screenshot(h, "undo_history");
                               Select(h, 3);
                               Click(h, IDOK);
                             }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(shown, (std::vector<std::string>{"Add Rest", "Add Chord", "Add Note", "< Start >"}));
  EXPECT_EQ(selected, 0);
  EXPECT_EQ(Picture(doc), pictures[3]);
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoIndex(), 3);

  // Redo two steps: the dialog opens on the present point.
  doc->GetBaseEvent()->SetUndoIndex(2);
  EXPECT_EQ(Picture(doc), pictures[2]);
  CUndoHistory again;
  result = RunModal(again, [&] { return again.DoModalForDocument(doc); }, {[&](HWND h) {
                      selected = Selected(h);
                      Select(h, 0);
                      Click(h, IDOK);
                    }});
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(Picture(doc), pictures[0]);
}

TEST_F(UndoHistoryTest, DoubleClickAppliesAtOnceAndCancelKeepsIt) {
  CUndoHistory dialog;
  std::string between;
  INT_PTR result = RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
                              Select(h, 1);
                              // The double click is sent as a notification for the line selected
                              // just before.
                              Notify(h, IDC_UNDO_LIST, LBN_DBLCLK);
                              between = Picture(doc);
                              // Selected but not applied, so Cancel must leave the tree at
                              // pictures[1] and not move it to pictures[3].
                              Select(h, 3);
                              Click(h, IDCANCEL);
                            }});
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(between, pictures[1]);
  EXPECT_EQ(Picture(doc), pictures[1]) << "cancel undoes nothing more and keeps what was applied";
}

TEST_F(UndoHistoryTest, ClearAsksAndEmptiesTheHistory) {
  CUndoHistory dialog;
  std::vector<std::string> afterRefusal, afterClear;
  int selectedAfterClear = -2;
  std::string warning;
  RunModal(dialog, [&] { return dialog.DoModalForDocument(doc); }, {[&](HWND h) {
             // The warning is answered Cancel, then OK.
             auto refuse = Drive([] { return WindowTitled("Clear Undo History"); }, {[&](HWND w) {
                                   warning = ItemText(w, 11712);
                                   Click(w, IDCANCEL);
                                 }});
             // The click does not return until the warning is closed, so the driver that answers
             // the warning has to be set up before it.
             Click(h, IDC_UNDO_CLEAR);
             afterRefusal = ListTexts(h, IDC_UNDO_LIST);
             // A second driver is needed because the warning comes up anew with each click on
             // Clear.
             auto consent = Drive([] { return WindowTitled("Clear Undo History"); }, {[&](HWND w) { Click(w, IDOK); }});
             Click(h, IDC_UNDO_CLEAR);
             afterClear = ListTexts(h, IDC_UNDO_LIST);
             selectedAfterClear = Selected(h);
             Click(h, IDOK);
           }});
  EXPECT_EQ(warning, "This operation clears the undo stack and cannot be undone.  Do you want to proceed?");
  // The three steps and "< Start >" are all still there after Cancel.
  EXPECT_EQ(afterRefusal.size(), 4u);
  EXPECT_EQ(afterClear, std::vector<std::string>{"< Start >"});
  // One line is left but it is not selected, so the OK that follows has no point of the history to
  // go to.
  EXPECT_EQ(selectedAfterClear, -1);
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), 0);
  EXPECT_EQ(Picture(doc), pictures[0]) << "clearing changes no element, nor does OK after it";
}

TEST_F(UndoHistoryTest, NoDocumentRunsNothingAndNoPerformanceListsNothing) {
  CUndoHistory dialog;
  // Called without RunModal, as no window opens and there is nothing to drive.
  EXPECT_EQ(dialog.DoModalForDocument(nullptr), 0);
  // This document never gets OnNewDocument, so it has no performance whose history could be
  // listed.
  MCOpusDoc bare;
  CUndoHistory empty;
  // Starts with an entry, so the empty list below proves that the callback ran. Not even "< Start
  // >" is shown in this case.
  std::vector<std::string> shown{"stale"};
  EXPECT_EQ(RunModal(empty, [&] { return empty.DoModalForDocument(&bare); }, {[&](HWND h) {
                       shown = ListTexts(h, IDC_UNDO_LIST);
                       Click(h, IDOK);
                     }}),
            IDOK);
  EXPECT_TRUE(shown.empty());
}
