// The staff pages: the performance page's transposition.
#include <QTest>

#include "inspector/InspectorVoices.h"
#include "inspector_support.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "sequencer/DCsqTrack.h"

namespace inspectortest {
namespace {

// Checks how the staff performance page splits a transposition into direction, octaves, half steps
// and a named interval, and puts it together again. The fixture makes the staves and the sheet,
// and a test sets transpositions on the track data, selects staves by number, edits the page and
// applies. Results are read from the track data, where one signed number of half steps holds both
// the amount and the direction. The page tracks these two as separate fields, which is what the
// second test relies on.
class StaffPageTest : public InspectorTest {
 protected:
  // The base set-up comes first, because the document and the frame used here come from it.
  void SetUp() override {
    InspectorTest::SetUp();
    conductor = doc->GetBaseEvent()->GetConductor();
    for (int n = 2; n <= 3; ++n) conductor->GetTrack(1, n, 1);
    sheet = new CInspector(frame);
    ASSERT_TRUE(sheet->Create(frame, WS_CHILD | WS_GROUP | WS_TABSTOP, 0));
  }
  // The sheet's window goes before the base class tears down the rest. The sheet is not deleted
  // here, as it deletes itself with its window.
  void TearDown() override {
    if (sheet && sheet->m_hWnd) sheet->DestroyWindow();
    InspectorTest::TearDown();
  }
  ECStaff* Staff(int n) { return static_cast<ECStaff*>(conductor->GetTrack(1, n, 0)); }
  DCsqStaff* Data(int n) { return dynamic_cast<DCsqStaff*>(Staff(n)->GetData(0, 1)); }
  void Select(std::initializer_list<int> numbers) {
    selection.RemoveAll();
    for (int n : numbers) selection.AddTail(Staff(n));
    ASSERT_EQ(sheet->ShowProperties(selection), 1);
  }
  // Finds the page by its class, not by its tab position, and activates it before use; null when
  // no tab holds it.
  template <class T>
  T* Show() {
    for (int i = 0; i < sheet->GetPageCount(); ++i)
      if (auto* page = dynamic_cast<T*>(sheet->GetPage(i))) {
        sheet->SetActivePage(i);
        return page;
      }
    return nullptr;
  }
  void Type(CWnd* page, int id, const char* text) {
    HWND edit = ::GetDlgItem(page->m_hWnd, id);
    ::SetWindowText(edit, text);
    // FromHandlePermanent finds only a control that has its own C++ object attached, so a null
    // here means that the page did not set up its spin edit.
    auto* spin = static_cast<MCSpinEdit*>(CWnd::FromHandlePermanent(edit));
    ASSERT_NE(spin, nullptr);
    spin->OnChange();
  }
  std::string Text(CWnd* page, int id) {
    CString text;
    page->GetDlgItemText(id, text);
    return (LPCTSTR)text;
  }
  void Apply() {
    sheet->PressButton(PSBTN_APPLYNOW);
    // Runs what the button press left pending, so that the checks after this call see its outcome.
    PfUiProcessPending();
  }
  void Picture(const char* name) {
    sheet->ShowWindow(SW_SHOWNA);
    PfUiProcessPending();
    PfSaveWindowPng(sheet->m_hWnd, uitest::Artifact(name).c_str());
  }
  ECConductor* conductor = nullptr;
  CInspector* sheet = nullptr;
  MCInspectorEvents selection;
};

TEST_F(StaffPageTest, ThePerformancePageShowsAndTypesTheTransposition) {
  // 14 half steps are 1 * 12 + 2, shown as one octave and two half steps; the minus sign appears
  // only as the pressed direction button.
  Data(1)->SetTrackTransposition(-14.0f);
  Select({1});
  auto* page = Show<PCsqStaffPerform>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_PERFORM_OCTAVES), "1");
  EXPECT_EQ(Text(page, IDC_PERFORM_HALFSTEPS), "2");
  auto* direction =
      static_cast<MCButton*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, IDC_PERFORM_DIRECTION)));
  ASSERT_NE(direction, nullptr);
  EXPECT_EQ(direction->GetButtonState(), 1) << "down";
  EXPECT_EQ(Text(page, IDC_PERFORM_INTERVAL), "Major 9th");
  EXPECT_FALSE(page->IsModified());
  Picture("inspector-staff-performance.png");

  // Octaves and half steps select the first interval of that many half steps.
  struct Case {
    const char *octaves, *halfSteps, *interval;
    int semitones;
  };
  // The amount is 12 * octaves + half steps, and the half steps may be negative: 1 and -1 give 12
  // - 1 = 11, a major 7th.
  for (const Case& c :
       {Case{"1", "0", "Octave", 12}, Case{"1", "1", "Minor 9th", 13}, Case{"1", "-1", "Major 7th", 11}}) {
    Type(page, IDC_PERFORM_OCTAVES, c.octaves);
    Type(page, IDC_PERFORM_HALFSTEPS, c.halfSteps);
    EXPECT_EQ(page->m_nSemitones, c.semitones) << c.interval;
    EXPECT_EQ(Text(page, IDC_PERFORM_INTERVAL), c.interval);
  }
  EXPECT_TRUE(page->IsModified());
  Apply();
  // The last case left an amount of 11, and the untouched direction supplies the minus sign.
  EXPECT_FLOAT_EQ(Data(1)->GetTrackTransposition(), -11.0f) << "the direction stays down";
  CString label;
  doc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_EQ(label, "Edit " + GetEventString(55));

  // Choosing an interval shows its octaves and half steps.
  auto* box = static_cast<CComboBox*>(CWnd::FromHandle(::GetDlgItem(page->m_hWnd, IDC_PERFORM_INTERVAL)));
  const int octave = box->FindStringExact(-1, "Octave");
  ASSERT_GE(octave, 0);
  // The list goes up by one half step per item here: octave 12, minor 9th 13, major 9th 14.
  // SetCurSel does not notify the page, so the message after it does.
  box->SetCurSel(octave + 2);  // "Major 9th"
  page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PERFORM_INTERVAL, CBN_SELCHANGE), (LPARAM)box->m_hWnd);
  EXPECT_EQ(Text(page, IDC_PERFORM_OCTAVES), "1");
  EXPECT_EQ(Text(page, IDC_PERFORM_HALFSTEPS), "2");
  EXPECT_EQ(page->m_nSemitones, 14);
}

// Only the part the user changed is written: each staff keeps the other.
TEST_F(StaffPageTest, OnlyTheChangedPartOfTheTranspositionIsWritten) {
  // Both staves go up by different amounts, so the amount is mixed while the direction agrees.
  Data(1)->SetTrackTransposition(3.0f);
  Data(2)->SetTrackTransposition(5.0f);
  Select({1, 2});
  auto* page = Show<PCsqStaffPerform>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetStates().Get(PCsqStaffPerform::kAmount), MCFieldStates::kMixed);
  EXPECT_EQ(Text(page, IDC_PERFORM_OCTAVES), "");
  HWND button = ::GetDlgItem(page->m_hWnd, IDC_PERFORM_DIRECTION);
  ::SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  ::SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  PfUiProcessPending();
  EXPECT_EQ(page->GetStates().Get(PCsqStaffPerform::kDirection), MCFieldStates::kChanged);
  Apply();
  // Each staff keeps its own amount and takes only the new direction: 3 becomes -3 and 5 becomes
  // -5.
  EXPECT_FLOAT_EQ(Data(1)->GetTrackTransposition(), -3.0f);
  EXPECT_FLOAT_EQ(Data(2)->GetTrackTransposition(), -5.0f);

  // Directions differ (staff 2 goes back up): a new amount keeps each one's.
  Data(2)->SetTrackTransposition(5.0f);
  Select({1, 2});
  EXPECT_EQ(page->GetStates().Get(PCsqStaffPerform::kDirection), MCFieldStates::kMixed);
  // The amount is 0 * 12 + 7 = 7 for both staves; their signs stay apart, giving -7 and 7.
  Type(page, IDC_PERFORM_OCTAVES, "0");
  Type(page, IDC_PERFORM_HALFSTEPS, "7");
  Apply();
  EXPECT_FLOAT_EQ(Data(1)->GetTrackTransposition(), -7.0f);
  EXPECT_FLOAT_EQ(Data(2)->GetTrackTransposition(), 7.0f);
}

}  // namespace
}  // namespace inspectortest
