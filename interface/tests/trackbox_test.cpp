// The track-number text on a table of typed texts, the staves the lists
// show and their names, the track box's Enter, and the check list's marks.
#include <sys/stat.h>
#include <QApplication>

#include <string>
#include <vector>

#include "document_support.h"
#include "interface/controls/MCTrackBox.h"
#include "interface/midifile/MCMidiFile.h"
#include "kernwood/kinds/ECText.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "ui_support.h"

namespace trackbox_test {

using namespace doctest;

namespace {

// Widens the words to int so that they compare directly with the tables' vectors and print as
// numbers when a check fails.
std::vector<int> Numbers(const CWordArray& words) {
  std::vector<int> out;
  for (INT_PTR i = 0; i < words.GetSize(); ++i) out.push_back(words[i]);
  return out;
}

// Both ends are included, so Range(1, 10) has ten numbers; a first above last gives an empty
// vector.
std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int n = first; n <= last; ++n) out.push_back(n);
  return out;
}

TEST(TrackNumbers, TypedTextsAreReadOrRefusedWhole) {
  // Names 2000 times 2046 numbers, over four million, of which only 2046 differ, so a parser that
  // stored the repeats would run far past the expected result.
  const std::string many = [] {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "1-2046,";
    return text;
  }();
  // Numbers keep the order in which they are first typed and are not sorted: "4,1-3" gives 4, 1,
  // 2, 3. One bad piece refuses the whole text, so "1, x" does not even give 1. 4294967297 is 2 to
  // the 32nd plus 1, which would pass as track 1 if it were cut to 32 bits.
  struct Case {
    std::string text;
    std::vector<int> numbers;  // empty: refused
  } cases[] = {
      {"1-3, 4; 5-10", Range(1, 10)},
      {"3, 3 2", {3, 2}},
      {"4,1-3", {4, 1, 2, 3}},
      {"  12\t", {12}},
      {"2:7;7", {2, 7}},
      {"1-2046", Range(1, 2046)},
      {many, Range(1, 2046)},  // repeats cost nothing and add nothing
      {"8-8", {8}},
      // Refused: reversed, signed, malformed, out of range, empty.
      {"10-8", {}},
      {"-5", {}},
      {"5-", {}},
      {"1-3-5", {}},
      {"a", {}},
      {"3abc", {}},
      {"1, x", {}},
      {"0", {}},
      {"2047", {}},
      {"1-99999999999", {}},
      {"4294967297", {}},
      {"", {}},
      {"--, ;", {}},
      {"+3", {}},
  };
  for (const Case& c : cases) {
    // Long texts are cut for the trace, as the repeated one runs to 14000 characters.
    SCOPED_TRACE(c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text);
    CWordArray tracks;
    tracks.Add(99);  // emptied first
    const int count = MCTrackBox::ParseStringForTracks(c.text.c_str(), tracks);
    // The return value is the number of tracks stored, so a refusal is a return of 0 together with
    // an emptied array.
    EXPECT_EQ(count, (int)c.numbers.size());
    EXPECT_EQ(Numbers(tracks), c.numbers);
  }
}

using uitest::StartUi;

// A window that keeps the private messages its children post.
class Host : public CWnd {
 public:
  Host() { CreateEx(0, AfxRegisterWndClass(0), "Tracks", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0); }
  // Locals are destroyed in reverse order, so the tests declare the host before its controls; the
  // controls are then gone before their parent window is.
  ~Host() override { DestroyWindow(); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Counted and still passed on, so the base class handles every message as usual. A posted
    // message is counted only once the queue has been processed.
    if (message == WM_MC_TRACKBOX_VALID) ++valid;
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int valid = 0;
};

// Gives each test an open document with ten staves. The vector holds staff number i at index i -
// 1, so staves[3] is the staff named "Horn 4".
class TrackLists : public DocumentTest {
 protected:
  void SetUp() override {
    StartUi();
    DocumentTest::SetUp();
    doc = new MCOpusDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
    // Ten staves: the second has no name and is not listed, the third has an
    // empty one; the first has two lines.
    for (int i = 1; i <= 10; ++i) {
      ECBase* staff = conductor->GetTrack(1, i, 1);
      ASSERT_NE(staff, nullptr);
      staff->GetData(0, 1);
      staves.push_back(staff);
      // Leaves the second staff without any text child, whereas the third gets one whose text is
      // empty. The lists treat these differently: the second is left out and the third is shown
      // under a made-up name.
      if (i == 2) continue;
      CString name;
      if (i == 1)
        name = "Violin I\nsolo";
      else if (i > 3)
        name.Format("Horn %d", i);
      ECText* text = new ECText(3, name);
      MCTime zero(0.0f);
      text->SetTime(&zero);
      staff->AddChild(text, 1);
    }
  }
  void TearDown() override {
    doc->OnCloseDocument();
    DocumentTest::TearDown();
  }
  MCOpusDoc* doc = nullptr;
  std::vector<ECBase*> staves;
};

// The row texts from top to bottom, read from the list and not from the edit field.
std::vector<std::string> Rows(CComboBox& box) {
  std::vector<std::string> rows;
  for (int i = 0; i < box.GetCount(); ++i) {
    CString text;
    box.GetLBText(i, text);
    rows.push_back((const char*)text);
  }
  return rows;
}

TEST_F(TrackLists, StavesAreListedByTheFirstLineOfTheirNames) {
  Host host;
  // The third staff is called "Track 2" because the made-up name uses its position in the list,
  // where it is second once the unnamed staff is left out. The first staff shows only "Violin I",
  // without the line "solo".
  const std::vector<std::string> names = {"Violin I", "Track 2", "Horn 4", "Horn 5", "Horn 6",
                                          "Horn 7",   "Horn 8",  "Horn 9", "Horn 10"};
  const std::vector<ECBase*> listed = {staves[0], staves[2], staves[3], staves[4], staves[5],
                                       staves[6], staves[7], staves[8], staves[9]};

  MCTrackBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL, CRect(4, 4, 200, 200), &host, 100));
  box.SetDocument(doc, 0);
  EXPECT_EQ(box.GetCount(), 0) << "no refresh asked";
  box.SetDocument(doc, 1);
  EXPECT_EQ(Rows(box), names);
  // Each row carries its staff pointer as item data, which is how a row leads back to its staff
  // when the two numberings differ.
  for (int i = 0; i < box.GetCount(); ++i) EXPECT_EQ((ECBase*)box.GetItemData(i), listed[(size_t)i]);
  box.SetDisplayTrackNum(1);
  box.RefreshTracks();
  ASSERT_EQ(box.GetCount(), 9);
  std::vector<std::string> rows = Rows(box);
  // The number in front is the row's position, padded to two characters, and not the staff's
  // number: staff 10 is shown as 9.
  EXPECT_EQ(rows[0], " 1)  Violin I");
  EXPECT_EQ(rows[1], " 2)  Track 2");
  EXPECT_EQ(rows[8], " 9)  Horn 10");
  // Refreshing with no document empties the box, so no row is left holding a pointer to a staff.
  box.SetDocument(nullptr, 1);
  EXPECT_EQ(box.GetCount(), 0);

  MCTrackList list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(210, 4, 390, 200), &host, 101));
  list.SetDocument(doc, 1);
  ASSERT_EQ(list.GetCount(), 9);
  for (int i = 0; i < 9; ++i) {
    CString text;
    list.GetText(i, text);
    EXPECT_EQ(text, names[(size_t)i].c_str());
    EXPECT_EQ((ECBase*)list.GetItemData(i), listed[(size_t)i]);
  }

  MCTrackCheckList checks;
  ASSERT_TRUE(
      checks.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, CRect(4, 210, 390, 296), &host, 102, 1));
  checks.SetDocument(doc, 1);
  ASSERT_EQ(checks.GetItemCount(), 9);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(checks.GetItemText(i, 0), names[(size_t)i].c_str());
    EXPECT_EQ(checks.GetCheck((UINT)i), 0);
  }
  // Marked out of order on purpose: the chosen staves must still come back in row order, row 1 at
  // the head and row 4 at the tail.
  checks.SetCheck(4, 1);
  checks.SetCheck(1, 1);
  MCEventList chosen;
  EXPECT_EQ(checks.GetSelectedTracks(chosen), 2);
  ASSERT_EQ(chosen.GetCount(), 2);
  EXPECT_EQ(chosen.GetHead(), listed[1]);
  EXPECT_EQ(chosen.GetTail(), listed[4]);
  const char* env = getenv("PF_TEST_ARTIFACTS");
  const std::string dir = env ? env : QCoreApplication::applicationDirPath().toStdString() + "/screenshots";
  // The result is ignored because the folder may well exist from an earlier run.
  mkdir(dir.c_str(), 0755);
  // Lets queued messages such as painting run first, so that the saved picture shows the finished
  // controls.
  PfUiProcessPending();
  PfSaveWindowPng(host.m_hWnd, (dir + "/track_lists.png").c_str());
}

TEST_F(TrackLists, EnterInTheEditFieldSelectsAddsOrRefuses) {
  Host host;
  MCTrackBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL, CRect(4, 4, 200, 200), &host, 100));
  box.SetDocument(doc, 1);
  // The owner's row for all staves.
  box.InsertString(0, "All Tracks");
  // A 0 in place of a staff pointer marks the row that stands for all staves. Choosing it gives
  // tracks 1 to 10, including the second staff, which has no row of its own.
  box.SetItemData(0, 0);
  MSG enter = {};
  // The key message is built by hand and given straight to PreTranslateMessage, so the test needs
  // neither keyboard focus nor a message loop.
  enter.hwnd = box.m_hWnd;
  enter.message = WM_KEYDOWN;
  enter.wParam = VK_RETURN;

  // Not editable: Enter is left to the framework.
  box.SetWindowText("1-3");
  // FALSE means the message was not consumed and goes on to normal handling.
  EXPECT_FALSE(box.PreTranslateMessage(&enter));
  box.SetEditable(1);

  // The rows run against one box, in order: the first "1-3, 4" adds the row that the second one
  // has to find. Tracks are staff numbers and not row positions, so "Horn 5" gives 5 although it
  // is the fifth row, at index 4, with "All Tracks" on top.
  struct Case {
    const char* typed;
    int valid;
    const char* selected;  // row text after
    std::vector<int> tracks;
  } cases[] = {
      {"violin i", 1, "Violin I", {1}},  // the exact text, in any case
      {"Horn 5", 1, "Horn 5", {5}},
      {"1-3, 4", 1, "1-3, 4", {1, 2, 3, 4}},  // added as a row of its own
      {"1-3, 4", 1, "1-3, 4", {1, 2, 3, 4}},  // found again, not added twice
      {"All Tracks", 1, "All Tracks", Range(1, 10)},
      {"Hor", 1, "Horn 4", {4}},  // no number: the first row beginning with it
      {"", 0, nullptr, {}},
      {"--, ;", 0, nullptr, {}},
      {"10-8", 0, nullptr, {}},
      {"1-99999", 0, nullptr, {}},
      {"Cello", 0, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Holds the message boxes shown so far; clearing it lets each case count only its own.
    TheAnswers().asked.clear();
    host.valid = 0;
    const int rows = box.GetCount();
    // Removing the selection also clears the edit field, so it has to come before the text is
    // typed. It also makes any selection found later the work of Enter.
    box.SetCurSel(-1);
    box.SetWindowText(c.typed);
    EXPECT_TRUE(box.PreTranslateMessage(&enter)) << "the key is consumed";
    // The notice to the parent is posted and not sent, so the host's count stays at 0 until the
    // queue is processed.
    PfUiProcessPending();
    EXPECT_EQ(host.valid, c.valid);
    if (c.valid) {
      EXPECT_TRUE(TheAnswers().asked.empty());
      ASSERT_GE(box.GetCurSel(), 0);
      CString text;
      box.GetLBText(box.GetCurSel(), text);
      EXPECT_EQ(text, c.selected);
      CWordArray tracks;
      EXPECT_EQ(box.GetTracks(tracks), (int)c.tracks.size());
      EXPECT_EQ(Numbers(tracks), c.tracks);
    } else {
      ASSERT_EQ(TheAnswers().asked.size(), 1u);
      EXPECT_EQ(TheAnswers().asked[0],
                "Please enter a valid combination of track numbers such as 1, 2, 3 or 1-3, 4, 5-10");
      EXPECT_EQ(box.GetCount(), rows) << "nothing added";
      EXPECT_EQ(box.GetCurSel(), -1);
      DWORD start = 0, end = 0;
      // The message writes both ends of the edit field's selection through the pointers. For
      // "10-8" that is 0 to 4, the whole text; for an empty text both are 0.
      box.SendMessage(CB_GETEDITSEL, (WPARAM)&start, (LPARAM)&end);
      EXPECT_EQ(start, 0u);
      EXPECT_EQ(end, (DWORD)strlen(c.typed)) << "the text selected for retyping";
    }
  }
  CWordArray none;
  box.SetCurSel(-1);
  EXPECT_EQ(box.GetTracks(none), 0);
}

TEST_F(TrackLists, CheckListMarksFollowClicksAndTheSpaceBar) {
  Host host;
  MCCheckList list;
  ASSERT_TRUE(
      list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_NOCOLUMNHEADER, CRect(4, 4, 300, 200), &host, 103, 1));
  // This style was not among those passed to Create, so the control must have added it itself.
  EXPECT_TRUE(list.GetStyle() & LVS_SHOWSELALWAYS);
  EXPECT_NE(list.GetImageList(LVSIL_STATE), nullptr);
  for (int i = 0; i < 4; ++i) {
    CString text;
    text.Format("Row %d", i);
    // State images count from 1, with 0 meaning no image, so a row needs image 1 to start with an
    // empty check box, which GetCheck reports as 0.
    list.InsertItem(LVIF_TEXT | LVIF_STATE, i, text, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK, 0, 0);
  }
  auto marks = [&] {
    std::vector<int> out;
    for (int i = 0; i < 4; ++i) out.push_back(list.GetCheck((UINT)i));
    return out;
  };
  // A click on a row's label toggles it.
  CRect label;
  // The label's rectangle leaves out the check box image, so a point 4 pixels inside it tests a
  // click on the text and not on the mark.
  ASSERT_TRUE(list.GetItemRect(1, &label, LVIR_LABEL));
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(label.left + 4, label.CenterPoint().y));
  list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(label.left + 4, label.CenterPoint().y));
  EXPECT_EQ(marks(), (std::vector<int>{0, 1, 0, 0}));
  list.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(label.left + 4, label.CenterPoint().y));
  list.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(label.left + 4, label.CenterPoint().y));
  EXPECT_EQ(marks(), (std::vector<int>{0, 0, 0, 0}));
  // The space bar toggles the first selected row only.
  for (int i = 0; i < 4; ++i) list.SetItemState(i, 0, LVIS_SELECTED);
  // All rows were deselected just before, since the clicks may have left row 1 selected, and the
  // key would then toggle that row instead of this one.
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(marks(), (std::vector<int>{0, 0, 1, 0}));
  list.SetCheck(3, 1);
  // Both calls change a mark without regard to the selection: row 2 is the selected one, yet rows
  // 3 and 0 change and row 2 keeps its mark.
  list.ToggleCheck(0);
  EXPECT_EQ(marks(), (std::vector<int>{1, 0, 1, 1}));
  // Without a selected row the key is the control's own.
  list.SetItemState(2, 0, LVIS_SELECTED);
  list.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(marks(), (std::vector<int>{1, 0, 1, 1}));
}

}  // namespace

// A MIDI file's names in the Western code page are shown as they were
// written, beside a name in UTF-8 (the track box showed "Sp\xEF\xBF\xBDr 1").
TEST_F(TrackLists, NamesOfAMidiFileInTheWesternCodePageShowAsWritten) {
  if (system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-mido is missing";
  MCInstallMidiFiles();
  const std::string path = Path("latin1.mid");
  // The script's path is joined from string literals at compile time, and the single quotes keep
  // blanks in either path from splitting the arguments. A nonzero exit stops the test before it
  // opens a file that was not made.
  ASSERT_EQ(
      system(("/usr/bin/python3 '" SUITE_SOURCE_DIR "/interface/tests/midifile_fixtures.py' make latin1 '" + path + "'")
                 .c_str()),
      0);
  // A second document beside the fixture's own, which TearDown closes; this one has to be closed
  // by the test itself.
  auto* file = new MCOpusDoc;
  ASSERT_TRUE(file->OnOpenDocument(path.c_str()));
  Host host;
  MCTrackBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL, CRect(4, 4, 200, 200), &host, 100));
  box.SetDocument(file, 1);
  // Both rows are expected in UTF-8. C3 A5 is the letter that the Western code page stores as the
  // single byte E5; read as UTF-8, a lone E5 is invalid and turns into the replacement character
  // EF BF BD.
  EXPECT_EQ(Rows(box), (std::vector<std::string>{"Sp\xC3\xA5r 1", "Str\xC3\xB6m"}));
  box.SetCurSel(0);
  CString shown;
  // Selecting a row copies its text into the edit field, so this checks the second place where the
  // name is shown.
  box.GetWindowText(shown);
  EXPECT_EQ(shown, "Sp\xC3\xA5r 1");
  // The rows hold pointers to the document's staves, so the box is emptied before the document
  // closes.
  box.SetDocument(nullptr, 1);
  file->OnCloseDocument();
}

}  // namespace trackbox_test
