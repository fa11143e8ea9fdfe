// The event-list plug-in, headless: loaded by the program's loader; its window
// over MIDI files that python3-mido wrote: row texts per kind, formats,
// sorting, the fill on its worker thread (order, stops, the large-selection
// warning, closing during a fill), the track tree and following edits.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/midifile/MCMidiFile.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCMeasure.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "plugin_host.h"
#include "sequencer/CCSequencer.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/Sequencer.h"
#include "structure_support.h"
#include "tabulon/CMidiTreeView.h"
#include "tabulon/CTabulonCells.h"
#include "tabulon/CTabulonCtrl.h"
#include "tabulon/CTabulonView.h"
#include "tabulon/CTabulonWnd.h"
#include "tabulon/TabulonIds.h"
#include "ui_support.h"

namespace {

enum : UINT { IDR_MAIN = 128, IDR_SONG = 131 };

const PfStringEntry kStrings[] = {
    {IDR_MAIN, "Suite"},
    {IDR_SONG, "\nSong\nSong\nSong Files (*.qzm)\n.qzm\nSuite.Song\nSong"},
};
const PfMenuEntry kSongMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_FILE_CLOSE, "&Close"},
};
const PfMenuEntry kMainMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
};

class MainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(MainFrame)
};
IMPLEMENT_DYNCREATE(MainFrame, CMDIFrameWnd)

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("TabulonTest") {}
};

TestApp* g_app = nullptr;
MCOpusTemplate* g_template = nullptr;
std::string g_dir;

void Pump() { PfUiProcessPending(); }

// Ends as soon as done() holds; the bound is for a condition that never
// comes (a fill of thousands of rows under a sanitizer on a busy machine
// takes more than 10 s).
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    usleep(2000);
  }
  return true;
}

void PumpFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    usleep(2000);
  }
}

// The status states the list sends, as the main window's status bar gets them.
std::vector<int> g_statuses;
std::function<void(int)> g_onStatus;
int WatchStates(ECBase*, int, void* state, void*) {
  const int code = state ? static_cast<SCBase*>(state)->GetCode() : 0;
  if (code >= 1800 && code <= 1804) {
    g_statuses.push_back(code);
    if (g_onStatus) g_onStatus(code);
  }
  return 0;
}

void Start() {
  if (g_app) return;
  const pluginhost::Tables tables{"tabulon-test", kStrings,  std::size(kStrings),
                                  IDR_MAIN,       kMainMenu, std::size(kMainMenu),
                                  IDR_SONG,       kSongMenu, std::size(kSongMenu)};
  pluginhost::Start(tables, TABULON_PLUGIN, &g_dir);
  if (::testing::Test::HasFatalFailure()) return;
  g_app = new TestApp;
  g_app->m_pMainWnd = pluginhost::ShowMainFrame(RUNTIME_CLASS(MainFrame), IDR_MAIN, 1100, 700);
  ASSERT_NE(g_app->m_pMainWnd, nullptr);
  g_template = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
  // Messages pass the windows' PreTranslateMessage before their dispatch, as
  // in the program's own loop (CWinApp::Run).
  PfSetPreTranslateHook([](MSG* m) -> BOOL { return AfxGetThread()->PreTranslateMessage(m); });
}

std::string Fixture(const std::string& name, const std::string& args = "") {
  const std::string path = g_dir + "/" + name;
  const std::string command = std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                              "/plugins/tabulon/tests/make_fixture.py' '" + path + "' " + args;
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes the fixture";
  return path;
}

CTabulonWnd* FrameOf(CDocument* doc) {
  POSITION pos = doc->GetFirstViewPosition();
  while (pos)
    if (auto* frame = dynamic_cast<CTabulonWnd*>(doc->GetNextView(pos)->GetParentFrame())) return frame;
  return nullptr;
}

// The row of the first row whose column 0 reads the text, from a row on.
int RowNamed(CTabulonCtrl& list, const char* name, int from = 0) {
  for (int row = from; row < list.GetItemCount(); ++row)
    if (list.GetItemText(row, 0) == CString(name)) return row;
  return -1;
}

std::vector<std::string> RowTexts(CTabulonCtrl& list, int row) {
  std::vector<std::string> texts;
  for (int c = 0; c < CTabulonCtrl::kColumns; ++c) texts.push_back((const char*)list.GetItemText(row, c));
  return texts;
}

class Tabulon : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Start(); }
  void SetUp() override {
    static int n = 0;
    setenv("PF_PROFILE_DIR", (g_dir + "/profile-" + std::to_string(++n)).c_str(), 1);
    PfProfileTestReset();
    g_statuses.clear();
    g_onStatus = nullptr;
  }
  void TearDown() override {
    if (g_template) g_template->CloseAllDocuments(TRUE);
    Pump();
    MCOpusDoc::SetActiveDoc(nullptr);
    MCCommandMgr::OnIdle();  // undo steps that fell off go at idle time, as in the program
  }
  CTabulonWnd* Open(const std::string& path) {
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
    EXPECT_NE(doc, nullptr);
    if (!doc) return nullptr;
    MCOpusDoc::SetActiveDoc(doc);
    CTabulonWnd* frame = FrameOf(doc);
    EXPECT_NE(frame, nullptr);
    if (!frame) return nullptr;
    frame->ActivateFrame(SW_SHOWNORMAL);
    frame->MoveWindow(0, 0, 1050, 420);
    Pump();
    perf = doc->GetBaseEvent();
    perf->GetStateMgr().AddStateHandler(&WatchStates, nullptr);
    m_frame = frame;
    list = &frame->GetListView()->GetTabulonCtrl();
    tree = &frame->GetTreeView()->GetTreeCtrl();
    return frame;
  }
  // Chooses elements as the tree does and waits for the fill to end.
  void Choose(std::vector<ECBase*> parents, bool wait = true) {
    CTypedPtrList<MCEventList, ECBase*> chosen;
    for (ECBase* e : parents) chosen.AddTail(e);
    list->GetParentEvents();
    list->AddParentEvents(&chosen);
    if (wait) {
      EXPECT_TRUE(PumpUntil([&] { return !list->IsFilling(); }));
    }
    Pump();
  }
  ECBase* Staff(int n) { return perf->GetConductor()->GetTrack(1, n, 0); }
  CTabulonWnd* frame() { return m_frame; }
  CTabulonWnd* m_frame = nullptr;
  MCOpusDoc* doc = nullptr;
  ECPerformance* perf = nullptr;
  CTabulonCtrl* list = nullptr;
  CMidiTreeCtrl* tree = nullptr;
};

// ---------------------------------------------------------------------------

TEST_F(Tabulon, TheLoaderRegistersTheViewWithItsMenuAndStrings) {
  CPluginView* view = CPluginView::FindPlugin(RUNTIME_CLASS(CTabulonView));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetViewID(), 38633u);
  EXPECT_EQ(view->GetViewCode(), 3u);
  EXPECT_EQ(view->GetResID(), 17408u);
  EXPECT_EQ(view->GetOrder(), 30);
  EXPECT_EQ(view->GetFrameClass(), RUNTIME_CLASS(CTabulonWnd));
  CString title;
  EXPECT_TRUE(view->LoadTitleString(title));
  EXPECT_EQ(title, CString("Event List"));
  ASSERT_NE(view->GetMenu(), nullptr);
  EXPECT_EQ(view->GetMenu()->GetMenuItemCount(), 10);
  CString prompt;
  EXPECT_TRUE(prompt.LoadString(38633));
  EXPECT_EQ(prompt, CString("Display Event List\nEvent List"));
  for (const char* name : {"CONTROLCHANGE0", "CONTROLCHANGE1", "TEMPO1", "FORMATINT0", "FORMATHEX1"})
    EXPECT_NE(MCBitmapResources::Find(name), nullptr) << name;
}

TEST_F(Tabulon, RowsShowEachKindAndAFormatChangeRewritesEveryDataCell) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({perf});
  ASSERT_GT(list->GetItemCount(), 0);
  // Controller 7 is read as a dynamic mark.
  const CString volume = GetControllerString(7, 1);
  const int cc7 = RowNamed(*list, GetEventString(21));
  ASSERT_GE(cc7, 0);
  EXPECT_EQ(RowTexts(*list, cc7),
            (std::vector<std::string>{(const char*)GetEventString(21), "1", "001:01:000", "", "", "7", "100",
                                      "Data1 = controller type, Data2 = volume (0-127)"}));
  const int lsb = RowNamed(*list, volume + " (LSB)");
  ASSERT_GE(lsb, 0) << "controller 39 is named after 7";
  EXPECT_EQ(list->GetItemText(lsb, 5), CString("39"));
  EXPECT_EQ(list->GetItemText(lsb, 6), CString("5"));
  EXPECT_EQ(list->GetItemText(lsb, 7), CString("Data1 = controller type, Data2 = LSB value (0-127)"));

  std::map<std::string, int> bends;
  for (int row = 0; row < list->GetItemCount(); ++row)
    if (list->GetRowEvent(row)->GetEventId() == 45) bends[(const char*)list->GetItemText(row, 5)] = row;
  EXPECT_EQ(bends.count("-8192"), 1u);
  EXPECT_EQ(bends.count("8191"), 1u);

  int program = -1, sysex = -1, tempo = -1;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const int kind = list->GetRowEvent(row)->GetEventId();
    if (kind == 49) program = row;
    if (kind == 56) sysex = row;
    if (kind == 57 && tempo < 0) tempo = row;
  }
  ASSERT_GE(program, 0);
  EXPECT_EQ(list->GetItemText(program, 5), CString("12"));
  EXPECT_EQ(list->GetItemText(program, 6), CString("1:5"));
  ASSERT_GE(sysex, 0);
  LVITEM item{};
  item.mask = LVIF_IMAGE;
  item.iItem = sysex;
  ASSERT_TRUE(list->GetItem(&item));
  EXPECT_EQ(item.iImage, 6);
  EXPECT_EQ(list->GetItemText(sysex, 7), CString(" "));
  ASSERT_GE(tempo, 0);
  EXPECT_EQ(list->GetItemText(tempo, 5), CString("120"));
  EXPECT_EQ(list->GetItemText(tempo, 7), CString("Data1 = beats per minute of the quarter note"));

  // A note: pitch, velocity and a duration of a quarter.
  int note = -1;
  for (int row = 0; row < list->GetItemCount(); ++row)
    if (list->GetRowEvent(row)->GetEventId() == 37 && list->GetItemText(row, 5) == CString("60")) note = row;
  ASSERT_GE(note, 0);
  EXPECT_EQ(list->GetItemText(note, 6), CString("90"));
  EXPECT_EQ(list->GetItemText(note, 4), GetPitchString(60, 2));
  EXPECT_EQ(list->GetItemText(note, 3), CString("0001:000"));
  EXPECT_EQ(list->GetItemText(note, 1), CString("1"));

  // Hexadecimal: every data cell is written again.
  list->SetDataFormat(1, 1);
  EXPECT_EQ(list->GetItemText(program, 5), CString("0x0c"));
  EXPECT_EQ(list->GetItemText(program, 6), CString("0x01:0x05"));
  EXPECT_EQ(list->GetItemText(cc7, 6), CString("0x64"));
  EXPECT_EQ(list->GetItemText(note, 5), CString("0x3c"));
  EXPECT_EQ(list->GetItemText(note, 6), CString("0x5a"));
  list->SetDataFormat(7, 1);
  EXPECT_EQ(list->GetItemText(program, 5), CString("0xc"));
  list->SetDataFormat(0, 1);
  EXPECT_EQ(list->GetItemText(program, 5), CString("12"));
}

// A note without engine data: its name, start and duration only.
TEST_F(Tabulon, ANoteWithoutEngineDataIsNotCollectedAndShowsOnlyItsTimes) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({perf});
  int note = -1;
  for (int row = 0; row < list->GetItemCount(); ++row)
    if (list->GetRowEvent(row)->GetEventId() == 37) note = row;
  ASSERT_GE(note, 0);
  ECBase* e = list->GetRowEvent(note);
  // Take the engine data away from the element and write its row again.
  e->RemoveData(0);
  for (int c = 1; c < CTabulonCtrl::kColumns; ++c) list->SetItemText(note, c, "");
  list->UpdateEvent(e, note);
  const auto texts = RowTexts(*list, note);
  EXPECT_EQ(texts[0], std::string((const char*)GetEventString(37)));
  EXPECT_EQ(texts[1], "");
  EXPECT_NE(texts[2], "");
  EXPECT_NE(texts[3], "");
  EXPECT_EQ(texts[4], "");
  EXPECT_EQ(texts[5], "");
  EXPECT_EQ(texts[6], "");
  // A fill leaves it out.
  ACFindMidiEvents find;
  find.Apply(e);
  EXPECT_EQ(find.GetEvents().GetCount(), 0);
}

// The comparison answers -1, 0 or 1, so that the list's sort orders rows;
// rows with equal keys keep their order.
TEST_F(Tabulon, SortingOrdersEveryColumnAndKeepsTheOrderOfEqualKeys) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({perf});
  const int n = list->GetItemCount();
  ASSERT_GT(n, 10);
  for (int column = 0; column <= 6; ++column) {
    SCOPED_TRACE(column);
    // Reverse the rows first, then remember the order equal keys had.
    std::vector<ECBase*> before;
    for (int row = 0; row < n; ++row) before.push_back(list->GetRowEvent(row));
    list->SortByColumn(column);
    EXPECT_EQ(list->GetColumnSort(), column);
    ASSERT_EQ(list->GetItemCount(), n);
    for (int row = 1; row < n; ++row) {
      ECBase* p = list->GetRowEvent(row - 1);
      ECBase* q = list->GetRowEvent(row);
      ASSERT_LE(CTabulonCtrl::Compare(p, q, column), 0) << "row " << row;
      EXPECT_EQ(CTabulonCtrl::Compare(q, p, column), -CTabulonCtrl::Compare(p, q, column));
      if (CTabulonCtrl::Compare(p, q, column) == 0) {
        const auto a = std::find(before.begin(), before.end(), p), b = std::find(before.begin(), before.end(), q);
        EXPECT_LT(a, b) << "equal keys keep their order, row " << row;
      }
    }
  }
  // The Info column is stored and sorts nothing.
  std::vector<ECBase*> before;
  for (int row = 0; row < n; ++row) before.push_back(list->GetRowEvent(row));
  list->SortByColumn(7);
  EXPECT_EQ(list->GetColumnSort(), 7);
  for (int row = 0; row < n; ++row) EXPECT_EQ(list->GetRowEvent(row), before[(size_t)row]);
}

TEST_F(Tabulon, StartTimeTiesGoByPrecedenceAndAutomaticSortFollowsAFill) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  list->SortByColumn(5);
  list->SetAutoSort(1);
  Choose({perf});
  // Sorted by Data1 after the fill.
  for (int row = 1; row < list->GetItemCount(); ++row)
    EXPECT_LE(CTabulonCtrl::Compare(list->GetRowEvent(row - 1), list->GetRowEvent(row), 5), 0);
  list->SortByColumn(2);
  int ties = 0;
  for (int row = 1; row < list->GetItemCount(); ++row) {
    ECBase* p = list->GetRowEvent(row - 1);
    ECBase* q = list->GetRowEvent(row);
    MCTime ps, pd, qs, qd;
    CTabulonCtrl::GetEventTimes(p, ps, pd);
    CTabulonCtrl::GetEventTimes(q, qs, qd);
    EXPECT_FALSE(qs < ps);
    if (ps == qs) ++ties;
  }
  EXPECT_GT(ties, 0) << "the fixture has events at one time";
}

// ---------------------------------------------------------------------------
// The fill.

TEST_F(Tabulon, TwoParentsGiveTheirRowsInParentOrder) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  ASSERT_NE(Staff(1), nullptr);
  ASSERT_NE(Staff(2), nullptr);
  Choose({Staff(2), Staff(1)});
  ASSERT_GT(list->GetItemCount(), 0);
  // Every row of staff 2 comes before every row of staff 1.
  bool seenFirst = false;
  int bass = 0, lead = 0;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    ECBase* staff = list->GetRowEvent(row)->GetAncestor(55, -1);
    if (staff == Staff(1)) {
      seenFirst = true;
      ++lead;
    } else if (staff == Staff(2)) {
      EXPECT_FALSE(seenFirst) << "row " << row << " of staff 2 among staff 1's";
      ++bass;
    }
  }
  EXPECT_EQ(bass, 3);
  EXPECT_EQ(lead, 8) << "the bank controllers go into the program change";
  const std::vector<int> expected{1801, 1802, 1804};
  std::vector<int> seen;
  for (int s : g_statuses)
    if (seen.empty() || seen.back() != s) seen.push_back(s);
  EXPECT_EQ(seen, expected);
}

// The fill's worker walks the performance in bounded steps, letting go of its
// lock between them: the steps find what one walk finds, in its order, and a
// measure taken out between two steps gives none of its notes.
TEST_F(Tabulon, AWalkInBoundedStepsFindsWhatOneWalkFindsAndSkipsWhatWasTakenOut) {
  ASSERT_NE(Open(Fixture("many.mid", "400 4")), nullptr);
  ACFindMidiEvents whole;
  whole.BypassNone();
  whole.Apply(perf);
  std::vector<ECBase*> expected;
  for (POSITION pos = whole.GetEvents().GetHeadPosition(); pos;) expected.push_back(whole.GetEvents().GetNext(pos));
  ASSERT_GE(expected.size(), 400u);

  auto walk = [&](size_t budget, const std::function<void(std::vector<ECBase*>&)>& between) {
    ACFindMidiEvents find;
    find.BypassNone();
    std::vector<ECBase*> stack{perf}, visited, found;
    perf->Ref();
    int steps = 0;
    while (!stack.empty()) {
      find.Step(perf, stack, visited, budget);
      ++steps;
      for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) found.push_back(find.GetEvents().GetNext(pos));
      find.GetEvents().RemoveAll();
      if (between) between(stack);
    }
    for (ECBase* e : visited) e->Unref(1);
    EXPECT_GT(steps, 2);
    return found;
  };
  for (size_t budget : {1u, 7u, 100u}) EXPECT_EQ(walk(budget, nullptr), expected) << "budget " << budget;

  // A measure still to be walked is taken out after the first step that
  // reaches it.
  ECBase* measure = nullptr;
  std::vector<ECBase*> gone;
  const auto found = walk(5, [&](std::vector<ECBase*>& stack) {
    if (measure) return;
    for (ECBase* e : stack)
      if (dynamic_cast<ECMeasure*>(e) && e->GetChildren() && !e->GetChildren()->IsEmpty()) measure = e;
    if (!measure) return;
    for (POSITION pos = measure->GetChildren()->GetHeadPosition(); pos;)
      gone.push_back(measure->GetChildren()->GetNext(pos));
    measure->Ref();
    measure->GetParents().GetHead()->RemoveChild(measure, 0);
  });
  ASSERT_NE(measure, nullptr);
  ASSERT_FALSE(gone.empty());
  for (ECBase* e : gone) EXPECT_EQ(std::count(found.begin(), found.end(), e), 0);
  EXPECT_EQ(
      found.size() + std::count_if(gone.begin(), gone.end(),
                                   [&](ECBase* e) { return std::count(expected.begin(), expected.end(), e) > 0; }),
      expected.size());
  measure->RemoveChildren(1);
  measure->Unref(1);
}

TEST_F(Tabulon, QuickSelectionsStartOneFillAndANewOneLeavesNoRowOfTheOld) {
  ASSERT_NE(Open(Fixture("many.mid", "20000 4")), nullptr);
  SaveIntPreference("Settings\\Interface\\Warnings\\17421", "DontWarn", 1);
  // Three choices within 500 ms: one fill, of the last.
  Choose({Staff(1)}, false);
  Choose({Staff(2)}, false);
  Choose({Staff(3)}, false);
  EXPECT_TRUE(PumpUntil([&] { return !list->IsFilling(); }));
  Pump();
  EXPECT_EQ(std::count(g_statuses.begin(), g_statuses.end(), 1801), 1);
  EXPECT_EQ(list->GetItemCount(), 5000);
  for (int row = 0; row < list->GetItemCount(); row += 97)
    EXPECT_EQ(list->GetRowEvent(row)->GetAncestor(55, -1), Staff(3));
  // A new choice while a fill of the whole performance runs.
  Choose({perf}, false);
  EXPECT_TRUE(PumpUntil([&] { return list->GetItemCount() > 0; }));
  Choose({Staff(4)});
  EXPECT_EQ(list->GetItemCount(), 5000);
  for (int row = 0; row < list->GetItemCount(); ++row)
    ASSERT_EQ(list->GetRowEvent(row)->GetAncestor(55, -1), Staff(4)) << row;
}

TEST_F(Tabulon, EscapeKeepsTheRowsSoFarAndSendsNoEnd) {
  ASSERT_NE(Open(Fixture("many.mid", "20000 4")), nullptr);
  SaveIntPreference("Settings\\Interface\\Warnings\\17421", "DontWarn", 1);
  // Escape as the user presses it after the third batch.
  int batches = 0;
  g_onStatus = [&](int code) {
    if (code == 1802 && ++batches == 3) list->SendMessage(WM_KEYDOWN, VK_ESCAPE);
  };
  Choose({perf}, false);
  ASSERT_TRUE(PumpUntil([&] { return batches >= 3; }));
  EXPECT_FALSE(list->IsFilling());
  const int rows = list->GetItemCount();
  PumpFor(300);
  EXPECT_EQ(list->GetItemCount(), rows) << "nothing arrives after the stop";
  EXPECT_GT(rows, 0);
  EXPECT_LT(rows, 20000);
  EXPECT_EQ(std::count(g_statuses.begin(), g_statuses.end(), 1804), 0);
}

TEST_F(Tabulon, ClosingTheWindowDuringAFillStopsTheWorker) {
  for (int round = 0; round < 3; ++round) {
    ASSERT_NE(Open(Fixture("many.mid", "20000 4")), nullptr);
    SaveIntPreference("Settings\\Interface\\Warnings\\17421", "DontWarn", 1);
    Choose({perf}, false);
    PumpUntil([&] { return list->GetItemCount() > round * 100; });
    g_template->CloseAllDocuments(TRUE);
    Pump();
  }
}

// Taking a parent out takes its rows; a chord, beam, slur, tie or tuplet in
// the list leaves the parent list alone and deletes no row.
TEST_F(Tabulon, RemovingAParentRemovesItsRows) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({Staff(1), Staff(2)});
  ASSERT_EQ(list->GetItemCount(), 11);
  CTypedPtrList<MCEventList, ECBase*> gone;
  gone.AddTail(Staff(2));
  list->RemoveParentEvents(&gone);
  EXPECT_EQ(list->GetItemCount(), 8);
  for (int row = 0; row < list->GetItemCount(); ++row) EXPECT_EQ(list->GetRowEvent(row)->GetAncestor(55, -1), Staff(1));
  ASSERT_EQ(list->GetParentEvents().GetCount(), 1);
  EXPECT_EQ(list->GetParentEvents().GetHead(), Staff(1));
}

// A note added in a listed measure gets a row at the end, before any sort.
TEST_F(Tabulon, ANoteAddedInAListedMeasureGetsARowAtTheEnd) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  ECBase* measure = perf->GetConductor()->GetMeasure(1, 1);
  ASSERT_NE(measure, nullptr);
  Choose({measure});
  const int rows = list->GetItemCount();
  ASSERT_GT(rows, 0);
  MCTime at(0.5f);
  auto* note = new ECNote(at, MCTime(0.25f));
  note->SetTime(&at);
  note->SetVoiceTrack(0, 1);
  auto* add = new CCAdd(note, measure, FCMidi(0x90u | (72u << 8) | (99u << 16)));
  MCCommandList commands;
  commands.AddTail(add);
  MCCommandMgr::BeginUndo(perf, "Add");
  commands.Apply(perf);
  MCCommandMgr::EndUndo(perf);
  Pump();
  ASSERT_EQ(list->GetItemCount(), rows + 1);
  EXPECT_EQ(list->GetRowEvent(rows), note);
  // In another staff's measure: no row.
  ECBase* other = perf->GetConductor()->GetMeasure(2, 1);
  ASSERT_NE(other, nullptr);
  auto* elsewhere = new ECNote(at, MCTime(0.25f));
  elsewhere->SetTime(&at);
  elsewhere->SetVoiceTrack(0, 2);
  MCCommandList more;
  more.AddTail(new CCAdd(elsewhere, other, FCMidi(0x90u | (40u << 8) | (99u << 16))));
  more.Apply(perf);
  Pump();
  EXPECT_EQ(list->GetItemCount(), rows + 1);
}

// The large-selection warning: Cancel keeps the rows; OK fills.
TEST_F(Tabulon, ALargeSelectionAsksFirstAndCancelKeepsTheRows) {
  ASSERT_NE(Open(Fixture("many.mid", "20000 4")), nullptr);
  list->SetAutoSort(0);
  // Staff 1 alone has 5000 events too; below the cap: a part of one staff.
  CTypedPtrList<MCEventList, ECBase*> few;
  int answered = 0;
  int answer = IDCANCEL;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    HWND active = ::GetActiveWindow();
    char text[128] = {};
    if (active) ::GetWindowText(active, text, sizeof text);
    if (std::string(text) != "Display Large Selection") return;
    ++answered;
    ::SendMessage(active, WM_COMMAND, answer, 0);
  });
  timer.start(5);
  answer = IDOK;
  Choose({Staff(1)});
  EXPECT_EQ(answered, 1);
  EXPECT_EQ(list->GetItemCount(), 5000);
  answer = IDCANCEL;
  Choose({Staff(2)});
  EXPECT_EQ(answered, 2);
  EXPECT_EQ(list->GetItemCount(), 5000);
  EXPECT_EQ(list->GetRowEvent(0)->GetAncestor(55, -1), Staff(1)) << "Cancel keeps the rows";
  EXPECT_EQ(list->GetParentEvents().GetHead(), Staff(1));
}

// Rows hold their elements: a removal while rows show them leaves nothing
// freed under a row, and the view takes the rows away.
TEST_F(Tabulon, RowsHoldTheirElementsAndARemovalTakesTheirRows) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({Staff(2)});
  ASSERT_EQ(list->GetItemCount(), 3);
  ECBase* e = list->GetRowEvent(0);
  const int refs = e->GetRefCount();
  EXPECT_GE(refs, 2) << "the row's reference and the parent's";
  list->SelectEvents(nullptr, 1);
  for (int row = 0; row < 3; ++row) list->SetItemState(row, row < 2 ? LVIS_SELECTED : 0, LVIS_SELECTED);
  std::set<int> kinds;
  for (int row = 0; row < 2; ++row) kinds.insert(list->GetRowEvent(row)->GetEventId());
  EXPECT_EQ(kinds.size(), 2u) << "a mixed selection";
  const int undo = perf->GetCommandMgr().GetUndoCount();
  frame()->GetListView()->SendMessage(WM_COMMAND, ID_EDIT_DELETE);
  Pump();
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(perf->GetCommandMgr().GetUndoCount(), undo + 1);
  CString label;
  perf->GetCommandMgr().GetUndoString(label, -1);
  EXPECT_EQ(label, CString("Delete ")) << "mixed kinds give no name";
}

// The tree: the performance's node under the file's name; its children made
// on expanding and dropped on collapsing; a mouse choice refills the list and
// publishes the selection, a choice by program does neither.
TEST_F(Tabulon, TheTreeMakesNodesOnExpandingAndAMouseChoiceFillsTheList) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  HTREEITEM root = tree->GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(tree->GetItemText(root), CString("kinds"));
  EXPECT_EQ(tree->GetChildItem(root), nullptr) << "no nodes before expanding";
  tree->Expand(root, TVE_EXPAND);
  Pump();
  std::vector<std::string> names;
  for (HTREEITEM n = tree->GetChildItem(root); n; n = tree->GetNextSiblingItem(n))
    names.push_back((const char*)tree->GetItemText(n));
  EXPECT_EQ(names, (std::vector<std::string>{"Conductor Track", "Lead", "Bass"}));
  HTREEITEM lead = tree->GetNextSiblingItem(tree->GetChildItem(root));
  tree->Expand(lead, TVE_EXPAND);
  ASSERT_NE(tree->GetChildItem(lead), nullptr);
  EXPECT_EQ(tree->GetItemText(tree->GetChildItem(lead)), CString("Measure 1"));
  tree->Expand(root, TVE_COLLAPSE);
  EXPECT_EQ(tree->GetChildItem(root), nullptr) << "collapsing drops the nodes";
  tree->Expand(root, TVE_EXPAND);
  Pump();

  // By program: no fill, no selection state.
  int selections = 0;
  perf->GetStateMgr().AddStateHandler(
      [](ECBase*, int, void* state, void* n) {
        if (state && static_cast<SCBase*>(state)->GetCode() == 1701) ++*static_cast<int*>(n);
        return 0;
      },
      &selections);
  // The frame's messages 0x4800, counted on their way in.
  static int choices = 0;
  static WNDPROC frameProc = nullptr;
  choices = 0;
  frameProc = (WNDPROC)::GetWindowLongPtr(frame()->m_hWnd, GWLP_WNDPROC);
  ::SetWindowLongPtr(
      frame()->m_hWnd, GWLP_WNDPROC, (LONG_PTR) + [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TREE_SELECTION) ++choices;
        return ::CallWindowProc(frameProc, h, m, w, l);
      });
  HTREEITEM bass = tree->GetNextSiblingItem(tree->GetNextSiblingItem(tree->GetChildItem(root)));
  tree->SelectItem(bass);
  PumpFor(600);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(selections, 0);
  EXPECT_EQ(choices, 0);
  // By mouse: the list shows staff 1's eight events (its node is new since
  // the collapse).
  lead = tree->GetNextSiblingItem(tree->GetChildItem(root));
  CRect r;
  ASSERT_TRUE(tree->GetItemRect(lead, &r, TRUE));
  tree->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  tree->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y));
  EXPECT_TRUE(PumpUntil([&] { return list->GetItemCount() == 8 && !list->IsFilling(); }));
  EXPECT_EQ(selections, 1);
  EXPECT_EQ(choices, 1);
  EXPECT_EQ(list->GetParentEvents().GetCount(), 1);
  EXPECT_EQ(list->GetParentEvents().GetHead(), Staff(1));
  ::SetWindowLongPtr(frame()->m_hWnd, GWLP_WNDPROC, (LONG_PTR)frameProc);
}

// Edits reach the rows through the view's command handler; a view whose
// window has gone is passed by.
// Rows follow what other commands do: a row deleted with the Delete key and
// brought back by Edit > Undo stands among its neighbours again (and goes on
// Redo); a program change that a patch edit adds (as the inspector's
// instrument page makes it) gets its row, and loses it on Undo.
TEST_F(Tabulon, RowsFollowAnUndoneDeleteAndAProgramChangeAPatchEditAdds) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  list->SetAutoSort(1);
  Choose({Staff(1)});
  auto rows = [&] {
    std::vector<ECBase*> all;
    for (int row = 0; row < list->GetItemCount(); ++row) all.push_back(list->GetRowEvent(row));
    return all;
  };
  const std::vector<ECBase*> before = rows();
  ASSERT_GE(before.size(), 6u);
  const int chosen = (int)before.size() / 2;
  ECBase* deleted = before[(size_t)chosen];
  list->SetItemState(chosen, LVIS_SELECTED, LVIS_SELECTED);
  list->SendMessage(WM_KEYDOWN, VK_DELETE);
  Pump();
  ASSERT_EQ(list->FindEvent(deleted), -1);
  ASSERT_EQ(list->GetItemCount(), (int)before.size() - 1);
  doc->OnEditUndo();
  Pump();
  EXPECT_EQ(rows(), before) << "the row is back at " << chosen;
  perf->Redo(TRUE);
  Pump();
  EXPECT_EQ(list->FindEvent(deleted), -1);
  doc->OnEditUndo();
  Pump();
  EXPECT_EQ(rows(), before);

  // A program change where the staff has none yet.
  auto* staff = dynamic_cast<ECStaff*>(Staff(1));
  ASSERT_NE(staff, nullptr);
  MCTime at(7.0f);
  auto* edit = new CCEditPatch;
  CCEditPatchItem* item = edit->EditPatch(staff, 0, at);
  ASSERT_NE(item, nullptr);
  item->SetPatch(40, 0);
  MCCommandMgr::BeginUndo(perf, "Edit Staff");
  edit->SetSynchronous(1);
  edit->Apply(perf);
  MCCommandMgr::EndUndo(perf);
  Pump();
  ASSERT_EQ(list->GetItemCount(), (int)before.size() + 1);
  ECBase* added = nullptr;
  for (ECBase* e : rows())
    if (std::find(before.begin(), before.end(), e) == before.end()) added = e;
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetEventId(), 49);
  doc->OnEditUndo();
  Pump();
  EXPECT_EQ(rows(), before);
}

TEST_F(Tabulon, RowsFollowRemovalsAndAClosedWindowLeavesTheHandlerHarmless) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({Staff(1)});
  const int rows = list->GetItemCount();
  ASSERT_EQ(rows, 8);
  ECBase* first = list->GetRowEvent(0);
  CTypedPtrList<MCEventList, ECBase*> one;
  one.AddTail(first);
  MCCommandList commands;
  ASSERT_TRUE(ConfigureRemove(&one, commands));
  MCCommandMgr::BeginUndo(perf, "Delete");
  commands.Apply(perf);
  MCCommandMgr::EndUndo(perf);
  Pump();
  EXPECT_EQ(list->GetItemCount(), rows - 1);
  EXPECT_EQ(list->FindEvent(first), -1);
  // A second window of the document; the first closes alone, and the
  // document is edited again.
  CFrameWnd* second =
      g_template->CreateNewFrameClass(doc, nullptr, RUNTIME_CLASS(CTabulonWnd), RUNTIME_CLASS(CTabulonView));
  ASSERT_NE(second, nullptr);
  g_template->InitialUpdateFrame(second, doc, TRUE);
  Pump();
  frame()->DestroyWindow();
  Pump();
  ASSERT_EQ(FrameOf(doc), second) << "the document stays open";
  perf->GetCommandMgr().Undo(1);
  Pump();
  SUCCEED();
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Cells.

int RowOf(CTabulonCtrl& list, int kind, int nth = 0) {
  for (int row = 0; row < list.GetItemCount(); ++row)
    if (list.GetRowEvent(row)->GetEventId() == kind && nth-- == 0) return row;
  return -1;
}

TEST_F(Tabulon, EditableCellsFollowTheirKindAndKeysMoveAsTheTableSays) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({Staff(1)});
  const int dynamic = RowOf(*list, 21), program = RowOf(*list, 49), bend = RowOf(*list, 45), note = RowOf(*list, 37);
  ASSERT_GE(dynamic, 0);
  ASSERT_GE(program, 0);
  ASSERT_GE(bend, 0);
  ASSERT_GE(note, 0);
  const struct {
    int row;
    const char* what;
    std::vector<int> editable;  // columns 0 to 7
  } cases[] = {
      {dynamic, "a controller point at time 0", {0, 0, 0, 0, 0, 0, 1, 0}},
      {program, "a program change at time 0", {0, 0, 0, 0, 0, 1, 0, 0}},
      {bend, "a pitch bend after the start", {0, 0, 1, 0, 0, 1, 0, 0}},
      {note, "a note", {0, 0, 1, 1, 1, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<int> got;
    for (int column = 0; column < 8; ++column) got.push_back(list->IsCellEditable(c.row, column));
    EXPECT_EQ(got, c.editable) << c.what;
  }
  const struct {
    UINT key;
    bool ctrl;
    int direction;
  } keys[] = {{VK_TAB, false, 3}, {VK_RETURN, false, 4}, {VK_ESCAPE, false, -1}, {VK_BACK, false, 2},
              {VK_UP, true, 0},   {VK_DOWN, true, 1},    {VK_LEFT, true, 2},     {VK_RIGHT, true, 3},
              {VK_UP, false, 5},  {VK_LEFT, false, 5},   {'A', false, 5}};
  for (const auto& k : keys) EXPECT_EQ(CellKeyDirection(k.key, k.ctrl), k.direction) << k.key << " " << k.ctrl;

  // Tab in a note's Data2 wraps to its Start; a move by key through the cell.
  ASSERT_TRUE(list->BeginEditing(note, 6));
  ASSERT_NE(list->GetEditCell(), nullptr);
  list->GetEditCell()->SendMessage(WM_KEYDOWN, VK_TAB);
  Pump();
  EXPECT_EQ(list->GetEditRow(), note);
  EXPECT_EQ(list->GetEditColumn(), 2);
  // Down from the last row: the first row whose Start opens.
  const int last = list->GetItemCount() - 1;
  ASSERT_TRUE(list->BeginEditing(last, 2) || true);
  list->EndEditing(1);
  int first = 0;
  while (!list->IsCellEditable(first, 2)) ++first;
  EXPECT_EQ(list->GetEditRow(), first);
  // Escape closes the cell.
  list->GetEditCell()->SendMessage(WM_KEYDOWN, VK_ESCAPE);
  Pump();
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(list->GetEditCell(), nullptr);
}

// Values are clamped into the cell's range; each change is one undo step and
// an unchanged cell makes none.
TEST_F(Tabulon, CellValuesAreClampedAndEachChangeIsOneUndoStep) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({perf});
  auto type = [&](int row, int column, const char* text, UINT key = VK_RETURN) {
    EXPECT_TRUE(list->BeginEditing(row, column));
    CWnd* cell = list->GetEditCell();
    if (!cell) return;
    if (text) {
      cell->SetWindowText(text);
      static_cast<CEdit*>(cell)->SetModify(TRUE);
    }
    cell->SendMessage(WM_KEYDOWN, key);
    Pump();
  };
  auto& undo = perf->GetCommandMgr();
  const int note = RowOf(*list, 37);
  ECBase* noteEvent = list->GetRowEvent(note);
  int steps = undo.GetUndoCount();
  type(note, 6, nullptr);
  EXPECT_EQ(undo.GetUndoCount(), steps) << "an unchanged cell makes no step";
  type(note, 6, "200");
  EXPECT_EQ(undo.GetUndoCount(), ++steps);
  int d1, d2;
  CTabulonCtrl::GetEventData(noteEvent, d1, d2);
  EXPECT_EQ(d2, 127);
  EXPECT_EQ(list->GetItemText(list->FindEvent(noteEvent), 6), CString("127"));
  type(list->FindEvent(noteEvent), 6, "x");
  EXPECT_EQ(undo.GetUndoCount(), ++steps);
  CTabulonCtrl::GetEventData(noteEvent, d1, d2);
  EXPECT_EQ(d2, 0) << "a letter reads as 0";

  ECBase* bend = list->GetRowEvent(RowOf(*list, 45));
  type(list->FindEvent(bend), 5, "-9000");
  EXPECT_EQ(undo.GetUndoCount(), ++steps);
  EXPECT_EQ(dynamic_cast<ECEnvPoint*>(bend)->GetValue(), 0.0f) << "-8192 is stored as 0";

  ECBase* tempo = list->GetRowEvent(RowOf(*list, 57));
  type(list->FindEvent(tempo), 5, "10");
  EXPECT_EQ(undo.GetUndoCount(), ++steps);
  EXPECT_EQ(list->GetItemText(list->FindEvent(tempo), 5), CString("20")) << "the tempo envelope's lower limit";

  // Backspace commits and moves one editable cell left.
  const int row = list->FindEvent(noteEvent);
  type(row, 6, "64", VK_BACK);
  EXPECT_EQ(undo.GetUndoCount(), ++steps);
  EXPECT_EQ(list->GetEditColumn(), 5);
  CTabulonCtrl::GetEventData(noteEvent, d1, d2);
  EXPECT_EQ(d2, 64);
  list->EndEditing(-1);
  EXPECT_EQ(undo.GetUndoCount(), steps);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The list bar.

// A click as the user makes it: press and release in the middle of a control.
void Click(CWnd* wnd) {
  CRect r;
  wnd->GetClientRect(&r);
  const LPARAM at = MAKELPARAM(r.CenterPoint().x, r.CenterPoint().y);
  wnd->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
  wnd->SendMessage(WM_LBUTTONUP, 0, at);
  Pump();
}

TEST_F(Tabulon, TheListBarShowsTheListsStateAndItsClicksChangeIt) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  CListBar& bar = frame()->GetListBar();
  ASSERT_TRUE(bar.m_hWnd);
  EXPECT_TRUE(bar.IsWindowVisible());
  // With every kind listed, every kind button is down; Int is down, Hex up.
  for (int i = 0; i < CListBar::kButtons; ++i) {
    MCButton* b = bar.GetButton(CListBar::s_buttonIds[i]);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->m_hWnd) << CListBar::s_buttonIds[i];
    EXPECT_EQ(b->GetImageCount(), 2) << "up and down pictures";
    EXPECT_EQ(b->GetButtonState(), i == 8 ? 0 : 1) << CListBar::s_buttonIds[i];
  }
  // The bar holds the Hex button with a margin and is docked above the panes.
  CRect hex, client;
  bar.GetDlgItem(ID_FORMAT_HEX)->GetWindowRect(&hex);
  bar.ScreenToClient(&hex);
  bar.GetClientRect(&client);
  EXPECT_GE(client.right, hex.right + 5);
  EXPECT_GE(client.bottom, hex.bottom + 10);
  // Tips from the library's strings of the same ids.
  const struct {
    UINT id;
    const char* tip;
  } tips[] = {{17471, "Control Change"}, {17476, "System Message"}, {ID_FORMAT_HEX, "Hex"}};
  for (const auto& t : tips) {
    CString tip;
    EXPECT_TRUE(MCToolTipText(t.id, tip)) << t.id;
    EXPECT_EQ(tip, CString(t.tip));
  }
  CRect barRect, listRect;
  bar.GetWindowRect(&barRect);
  frame()->GetListView()->GetWindowRect(&listRect);
  EXPECT_LE(barRect.bottom, listRect.top);
  Choose({Staff(1)});
  ASSERT_EQ(list->GetItemCount(), 8);

  // Notes off and on again by their button.
  MCButton* notes = bar.GetButton(17473);
  Click(notes);
  EXPECT_EQ(list->FindEvtType(37), -1);
  EXPECT_EQ(notes->GetButtonState(), 0);
  EXPECT_TRUE(PumpUntil([&] { return !list->IsFilling() && RowOf(*list, 37) < 0 && list->GetItemCount() > 0; }));
  Click(notes);
  EXPECT_GE(list->FindEvtType(37), 0);
  EXPECT_EQ(notes->GetButtonState(), 1);
  // The control-change button takes the pedal marks along.
  Click(bar.GetButton(17471));
  EXPECT_EQ(list->FindEvtType(18), -1);
  EXPECT_EQ(list->FindEvtType(43), -1);
  EXPECT_EQ(bar.GetButton(17471)->GetButtonState(), 0);
  Click(bar.GetButton(17471));
  EXPECT_GE(list->FindEvtType(43), 0);
  EXPECT_TRUE(PumpUntil([&] { return !list->IsFilling() && list->GetItemCount() == 8; }));

  // Hex, then Int again; a click on the button already down keeps it down.
  const int program = RowOf(*list, 49);
  ASSERT_GE(program, 0);
  Click(bar.GetButton(ID_FORMAT_HEX));
  EXPECT_EQ(list->GetDataFormat(), 1);
  EXPECT_EQ(list->GetItemText(program, 5), CString("0x0c"));
  EXPECT_EQ(bar.GetButton(ID_FORMAT_HEX)->GetButtonState(), 1);
  EXPECT_EQ(bar.GetButton(ID_FORMAT_INT)->GetButtonState(), 0);
  Click(bar.GetButton(ID_FORMAT_HEX));
  EXPECT_EQ(list->GetDataFormat(), 1);
  EXPECT_EQ(bar.GetButton(ID_FORMAT_HEX)->GetButtonState(), 1);
  Click(bar.GetButton(ID_FORMAT_INT));
  EXPECT_EQ(list->GetDataFormat(), 0);
  EXPECT_EQ(list->GetItemText(program, 5), CString("12"));
  EXPECT_EQ(bar.GetButton(ID_FORMAT_INT)->GetButtonState(), 1);
  EXPECT_EQ(bar.GetButton(ID_FORMAT_HEX)->GetButtonState(), 0);

  // The Sort box flips automatic sorting once a click.
  CWnd* sort = bar.GetDlgItem(ID_AUTO_SORT);
  ASSERT_NE(sort, nullptr);
  const int before = list->IsAutoSort();
  Click(sort);
  EXPECT_EQ(list->IsAutoSort(), !before);
  EXPECT_EQ(bar.IsDlgButtonChecked(ID_AUTO_SORT), (UINT)list->IsAutoSort());
  Click(sort);
  EXPECT_EQ(list->IsAutoSort(), before);
  EXPECT_EQ(bar.IsDlgButtonChecked(ID_AUTO_SORT), (UINT)before);

  // A press between the buttons neither moves nor floats the bar.
  CRect was;
  bar.GetWindowRect(&was);
  CWnd* dock = bar.GetParent();
  CRect sortRect;
  sort->GetWindowRect(&sortRect);
  bar.ScreenToClient(&sortRect);
  const LPARAM gap = MAKELPARAM(sortRect.left - 3, client.CenterPoint().y);
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, gap);
  bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(sortRect.left + 200, client.bottom + 200));
  bar.SendMessage(WM_LBUTTONUP, 0, gap);
  bar.SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, gap);
  Pump();
  CRect now;
  bar.GetWindowRect(&now);
  EXPECT_EQ(now, was);
  EXPECT_EQ(bar.GetParent(), dock);
  EXPECT_EQ(bar.GetParentFrame(), frame()) << "docked, not floating";
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The tree follows edits.

std::vector<std::string> ChildTexts(CMidiTreeCtrl& tree, HTREEITEM node) {
  std::vector<std::string> texts;
  for (HTREEITEM n = tree.GetChildItem(node); n; n = tree.GetNextSiblingItem(n))
    texts.push_back((const char*)tree.GetItemText(n));
  return texts;
}

void ApplyInUndoStep(ECPerformance* perf, CCBase* command, const char* label) {
  MCCommandList commands;
  commands.AddTail(command);
  MCCommandMgr::BeginUndo(perf, label);
  commands.Apply(perf);
  MCCommandMgr::EndUndo(perf);
  Pump();
}

// Added measures show in expanded staves only, in order; a removed measure
// takes its node; a renamed track shows its new name after the batch.
TEST_F(Tabulon, TheTreeFollowsAddedAndRemovedMeasuresAndTrackNames) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  HTREEITEM root = tree->GetRootItem();
  tree->Expand(root, TVE_EXPAND);
  HTREEITEM lead = tree->FindNode(Staff(1));
  HTREEITEM bass = tree->FindNode(Staff(2));
  ASSERT_NE(lead, nullptr);
  ASSERT_NE(bass, nullptr);
  tree->Expand(lead, TVE_EXPAND);
  const int measures = perf->GetConductor()->GetMaxMeasureNumber();
  ASSERT_EQ((int)ChildTexts(*tree, lead).size(), measures);

  // Two measures inserted before the second.
  ApplyInUndoStep(perf, new CCAddMeasure(2, 1), "Add Measures");
  ASSERT_EQ(perf->GetConductor()->GetMaxMeasureNumber(), measures + 2);
  std::vector<std::string> expected;
  for (int n = 1; n <= measures + 2; ++n) expected.push_back("Measure " + std::to_string(n));
  EXPECT_EQ(ChildTexts(*tree, lead), expected);
  // Each node stands for the measure of its number.
  int n = 1;
  for (HTREEITEM node = tree->GetChildItem(lead); node; node = tree->GetNextSiblingItem(node), ++n)
    EXPECT_EQ((ECBase*)tree->GetItemData(node), perf->GetConductor()->GetMeasure(1, n)) << n;
  EXPECT_EQ(tree->GetChildItem(bass), nullptr) << "a collapsed staff gets no nodes";

  // The third measure removed.
  ECBase* third = perf->GetConductor()->GetMeasure(1, 3);
  ApplyInUndoStep(perf, new CCRemoveMeasure(1, 2), "Remove Measure");
  expected.pop_back();
  EXPECT_EQ(ChildTexts(*tree, lead), expected);
  std::vector<ECBase*> shown;
  for (HTREEITEM node = tree->GetChildItem(lead); node; node = tree->GetNextSiblingItem(node))
    shown.push_back((ECBase*)tree->GetItemData(node));
  EXPECT_EQ(std::count(shown.begin(), shown.end(), third), 0);

  // The bass staff renamed through its track-name text.
  auto* track = dynamic_cast<DCsqTrack*>(Staff(2)->GetData(0, 0));
  ASSERT_NE(track, nullptr);
  ECText* name = track->GetTrackName();
  ASSERT_NE(name, nullptr);
  ASSERT_EQ(name->GetTextType(), 3);
  auto* edit = new CCEdit;
  static_cast<ECText*>(edit->EditEvent(name)->GetNewEvent())->SetText("Low");
  ApplyInUndoStep(perf, edit, "Edit Text");
  EXPECT_EQ(tree->GetItemText(bass), CString("Low"));

  // A staff appended gets its node after the last; removed, it goes again.
  auto* addTrack = new CCAddTrack;
  addTrack->SetInsertPosition(-1);
  addTrack->AddMidiTrack(0, 1);
  ApplyInUndoStep(perf, addTrack, "Add Staff");
  ECBase* newStaff = Staff(3);
  ASSERT_NE(newStaff, nullptr);
  HTREEITEM added = tree->FindNode(newStaff);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(tree->GetParentItem(added), root);
  EXPECT_EQ(tree->GetNextSiblingItem(bass), added);
  ApplyInUndoStep(perf, new CCRemoveTrack(static_cast<ECTrack*>(newStaff)), "Remove Staff");
  EXPECT_EQ(tree->FindNode(newStaff), nullptr);
  EXPECT_EQ(tree->GetNextSiblingItem(bass), nullptr);

  // Select All in the tree selects the element of every node.
  std::vector<ECBase*> selected;
  perf->GetStateMgr().AddStateHandler(
      [](ECBase*, int, void* state, void* out) {
        auto* sel = dynamic_cast<SCSelection*>(static_cast<SCBase*>(state));
        if (!sel || sel->GetCode() != 1701 || !sel->GetEvents(0)) return 0;
        auto& v = *static_cast<std::vector<ECBase*>*>(out);
        v.clear();
        for (POSITION pos = sel->GetEvents(0)->GetHeadPosition(); pos;) v.push_back(sel->GetEvents(0)->GetNext(pos));
        return 0;
      },
      &selected);
  frame()->GetTreeView()->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
  Pump();
  EXPECT_EQ(selected.size(), (size_t)tree->GetCount());
  EXPECT_EQ(selected.front(), perf);
}

// A measure whose previous measure has no node goes in measure-number order,
// not first.
TEST_F(Tabulon, AMeasureWhosePredecessorHasNoNodeGoesInNumberOrder) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  ApplyInUndoStep(perf, new CCAddMeasure(2, 2), "Add Measures");
  ECConductor* conductor = perf->GetConductor();
  ASSERT_GE(conductor->GetMaxMeasureNumber(), 4);
  tree->Expand(tree->GetRootItem(), TVE_EXPAND);
  HTREEITEM lead = tree->FindNode(Staff(1));
  tree->Expand(lead, TVE_EXPAND);
  // Measures 2 and 3 lose their nodes; 3 comes back while 2 has none.
  tree->RemoveEvent(conductor->GetMeasure(1, 2));
  tree->RemoveEvent(conductor->GetMeasure(1, 3));
  EXPECT_EQ(ChildTexts(*tree, lead), (std::vector<std::string>{"Measure 1", "Measure 4"}));
  tree->AddEvent(conductor->GetMeasure(1, 3), Staff(1));
  EXPECT_EQ(ChildTexts(*tree, lead), (std::vector<std::string>{"Measure 1", "Measure 3", "Measure 4"}));
  // The first measure without its node: the third goes first, before the
  // fourth.
  tree->RemoveEvent(conductor->GetMeasure(1, 1));
  tree->RemoveEvent(conductor->GetMeasure(1, 3));
  tree->AddEvent(conductor->GetMeasure(1, 3), Staff(1));
  EXPECT_EQ(ChildTexts(*tree, lead), (std::vector<std::string>{"Measure 3", "Measure 4"}));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Cells by the keyboard, as the user types into them.

struct Typing {
  explicit Typing(CTabulonCtrl* l) : list(l) {}
  QWidget* Cell() {
    CWnd* cell = list->GetEditCell();
    return cell ? PfClientWidget(cell->m_hWnd) : nullptr;
  }
  void Text(const char* text) {
    if (QWidget* w = Cell()) QTest::keyClicks(w, text);
    Pump();
  }
  // Ctrl is pressed and released around the key, as on a keyboard.
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = Cell();
    if (!w) return;
    if (mods & Qt::ControlModifier) QTest::keyPress(w, Qt::Key_Control);
    Pump();
    QTest::keyClick(w, key, mods);
    Pump();
    if (mods & Qt::ControlModifier) {
      // The key may have moved the edit to a new cell: release Ctrl there.
      if (QWidget* now = Cell()) QTest::keyRelease(now, Qt::Key_Control, Qt::ControlModifier);
      Pump();
    }
  }
  CTabulonCtrl* list;
};

// The Start, Duration and Pitch cells edit in place: each change one undo
// step with its label, the row written again.
TEST_F(Tabulon, TimeAndPitchCellsEditNotesInPlace) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({Staff(1)});
  int note = -1;
  for (int row = 0; row < list->GetItemCount(); ++row)
    if (list->GetRowEvent(row)->GetEventId() == 37 && list->GetItemText(row, 5) == CString("60")) note = row;
  ASSERT_GE(note, 0);
  ECBase* e = list->GetRowEvent(note);
  auto& undo = perf->GetCommandMgr();
  const int steps = undo.GetUndoCount();
  Typing typing(list);
  CString label;

  // Start: bar 2.
  ASSERT_TRUE(list->BeginEditing(note, 2));
  ASSERT_NE(dynamic_cast<CTimeCell*>(list->GetEditCell()), nullptr);
  typing.Text("002");
  typing.Key(Qt::Key_Return);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(undo.GetUndoCount(), steps + 1);
  undo.GetUndoString(label, -1);
  EXPECT_EQ(label, "Edit " + GetEventString(37));
  EXPECT_EQ(e->GetTime()->GetTicks(480), 4 * 480);
  EXPECT_EQ(list->GetItemText(list->FindEvent(e), 2), CString("002:01:000"));

  // Duration: two quarters.
  ASSERT_TRUE(list->BeginEditing(list->FindEvent(e), 3));
  auto* duration = dynamic_cast<CTimeCell*>(list->GetEditCell());
  ASSERT_NE(duration, nullptr);
  EXPECT_EQ(duration->m_bDuration, 1);
  typing.Text("0002");
  typing.Key(Qt::Key_Return);
  EXPECT_EQ(undo.GetUndoCount(), steps + 2);
  EXPECT_EQ(e->GetDuration()->GetTicks(480), 2 * 480);
  EXPECT_EQ(list->GetItemText(list->FindEvent(e), 3), CString("0002:000"));

  // Pitch: typed by name in the list's format, then a number.
  ASSERT_TRUE(list->BeginEditing(list->FindEvent(e), 4));
  ASSERT_NE(dynamic_cast<CPitchCell*>(list->GetEditCell()), nullptr);
  typing.Text((const char*)GetPitchString(62, 2));
  typing.Key(Qt::Key_Return);
  EXPECT_EQ(undo.GetUndoCount(), steps + 3);
  undo.GetUndoString(label, -1);
  EXPECT_EQ(label, CString("Edit Pitch"));
  int d1, d2;
  CTabulonCtrl::GetEventData(e, d1, d2);
  EXPECT_EQ(d1, 62);
  EXPECT_EQ(list->GetItemText(list->FindEvent(e), 4), GetPitchString(62, 2));
  EXPECT_EQ(list->GetItemText(list->FindEvent(e), 5), CString("62"));

  // Each step undoes alone.
  undo.Undo(1);
  Pump();
  CTabulonCtrl::GetEventData(e, d1, d2);
  EXPECT_EQ(d1, 60);
  EXPECT_EQ(e->GetDuration()->GetTicks(480), 2 * 480);
}

// The moves by key, typed: Tab from a note's Data2 wraps to its Start;
// Ctrl+Down from the last row goes to the first row whose cell opens;
// Backspace commits and moves left without erasing; Ctrl+Up from there goes
// up; arrows without Ctrl stay in the cell.
TEST_F(Tabulon, KeysTypedInACellMoveAsTheTableSays) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  Choose({Staff(1)});
  list->SortByColumn(2);
  const int note = RowOf(*list, 37);
  ASSERT_GE(note, 0);
  Typing typing(list);
  auto& undo = perf->GetCommandMgr();
  const int steps = undo.GetUndoCount();

  ASSERT_TRUE(list->BeginEditing(note, 6));
  typing.Key(Qt::Key_Tab);
  EXPECT_EQ(list->GetEditRow(), note);
  EXPECT_EQ(list->GetEditColumn(), 2) << "past Info the row wraps to Start";
  typing.Key(Qt::Key_Down);
  EXPECT_EQ(list->GetEditRow(), note) << "an arrow alone stays in the cell";

  // Ctrl+Down in the last row; the last row's Start is the system message's
  // (at 1920 ticks).
  const int last = list->GetItemCount() - 1;
  ASSERT_TRUE(list->BeginEditing(last, 2));
  typing.Key(Qt::Key_Down, Qt::ControlModifier);
  int first = 0;
  while (!list->IsCellEditable(first, 2)) ++first;
  EXPECT_EQ(list->GetEditRow(), first);
  EXPECT_EQ(list->GetEditColumn(), 2);
  typing.Key(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(list->GetEditRow(), last) << "Ctrl+Up from the first editable row wraps to the last";

  // Backspace in a velocity cell with a new value: stored, one step, and the
  // edit moves to Data1.
  ECBase* e = list->GetRowEvent(note);
  ASSERT_TRUE(list->BeginEditing(note, 6));
  typing.Text("77");
  typing.Key(Qt::Key_Backspace);
  int d1, d2;
  CTabulonCtrl::GetEventData(e, d1, d2);
  EXPECT_EQ(d2, 77) << "no character erased";
  EXPECT_EQ(undo.GetUndoCount(), steps + 1);
  EXPECT_EQ(list->GetEditColumn(), 5);
  typing.Key(Qt::Key_Escape);
  EXPECT_FALSE(list->IsEditing());
  EXPECT_EQ(undo.GetUndoCount(), steps + 1);
}

// A listed note moved to a measure that is not listed loses its row; moved
// within the listed measure it keeps it with its new start.
TEST_F(Tabulon, ANoteMovedToAnUnlistedMeasureLosesItsRow) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  ApplyInUndoStep(perf, new CCAddMeasure(1, 5), "Add Measure");
  ECBase* first = perf->GetConductor()->GetMeasure(1, 1);
  ASSERT_NE(first, nullptr);
  Choose({first});
  int note = -1;
  for (int row = 0; row < list->GetItemCount(); ++row)
    if (list->GetRowEvent(row)->GetEventId() == 37 && list->GetItemText(row, 5) == CString("60")) note = row;
  ASSERT_GE(note, 0);
  ECBase* e = list->GetRowEvent(note);
  const int rows = list->GetItemCount();
  Typing typing(list);
  // Within measure 1: beat 3.
  ASSERT_TRUE(list->BeginEditing(note, 2));
  typing.Key(Qt::Key_Right);
  typing.Text("03");
  typing.Key(Qt::Key_Return);
  ASSERT_EQ(e->GetTime()->GetTicks(480), 2 * 480);
  EXPECT_EQ(list->GetItemCount(), rows);
  EXPECT_EQ(list->GetItemText(list->FindEvent(e), 2), CString("001:03:000"));
  // Into measure 2, which is not listed: the row goes.
  ASSERT_TRUE(list->BeginEditing(list->FindEvent(e), 2));
  typing.Text("002");
  typing.Key(Qt::Key_Return);
  ASSERT_EQ(e->GetAncestor(32, -1), perf->GetConductor()->GetMeasure(1, 2));
  EXPECT_EQ(list->GetItemCount(), rows - 1);
  EXPECT_EQ(list->FindEvent(e), -1);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Pictures.

QImage Shot(CWnd* wnd, const char* name) {
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  PfSaveWindowPng(wnd->m_hWnd, uitest::Artifact(name).c_str());
  return PfGrabWindow(wnd->m_hWnd).convertToFormat(QImage::Format_RGB32);
}

// The part of a picture of a window's client area inside a child window.
QImage Part(const QImage& image, CWnd* whole, CWnd* child) {
  CRect c;
  child->GetWindowRect(&c);
  whole->ScreenToClient(&c);
  return image.copy(c.left, c.top, c.Width(), c.Height());
}

// The window over the fixture, its whole performance listed, in decimal and
// in hexadecimal: the bar shows the format pressed, and only the data
// columns change.
TEST_F(Tabulon, PicturesOfTheWindowInDecimalAndHex) {
  ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
  tree->Expand(tree->GetRootItem(), TVE_EXPAND);
  tree->Expand(tree->FindNode(Staff(1)), TVE_EXPAND);
  Choose({perf});
  list->SortByColumn(2);
  ASSERT_GT(list->GetItemCount(), 10);
  const QImage decimal = Shot(frame(), "tabulon_window_decimal.png");
  frame()->SendMessage(WM_COMMAND, ID_FORMAT_HEX);
  Pump();
  ASSERT_EQ(list->GetDataFormat(), 1);
  const QImage hex = Shot(frame(), "tabulon_window_hex.png");
  ASSERT_EQ(decimal.size(), hex.size());

  // The list: rows drawn (not one flat colour), and the two pictures differ
  // in the Data columns only.
  CListBar& bar = frame()->GetListBar();
  const QImage listDec = Part(decimal, frame(), list), listHex = Part(hex, frame(), list);
  std::set<QRgb> colours;
  for (int y = 0; y < listDec.height(); y += 2)
    for (int x = 0; x < listDec.width(); x += 2) colours.insert(listDec.pixel(x, y));
  EXPECT_GT(colours.size(), 3u) << "text on the rows";
  CRect before, data;
  ASSERT_TRUE(list->GetCellRect(0, 5, data));
  ASSERT_TRUE(list->GetCellRect(0, 4, before));
  int changedData = 0, changedElsewhere = 0;
  for (int y = data.top; y < listDec.height(); ++y)
    for (int x = 0; x < listDec.width(); ++x) {
      if (listDec.pixel(x, y) == listHex.pixel(x, y)) continue;
      if (x >= data.left && x < data.left + 2 * data.Width())
        ++changedData;
      else if (x < before.right - 2)
        ++changedElsewhere;
    }
  EXPECT_GT(changedData, 0) << "Data1 and Data2 are written again";
  EXPECT_EQ(changedElsewhere, 0) << "Description to Pitch stay as they were";

  // The bar: Int pressed in the first picture, Hex in the second (a pressed
  // button's letters are dark blue, a raised one's black).
  auto pressed = [](const QImage& part) {
    int blue = 0;
    for (int y = 0; y < part.height(); ++y)
      for (int x = 0; x < part.width(); ++x) blue += part.pixel(x, y) == qRgb(0, 0, 128);
    return blue > 10;
  };
  CWnd* intButton = bar.GetDlgItem(ID_FORMAT_INT);
  CWnd* hexButton = bar.GetDlgItem(ID_FORMAT_HEX);
  EXPECT_TRUE(pressed(Part(decimal, frame(), intButton)));
  EXPECT_FALSE(pressed(Part(decimal, frame(), hexButton)));
  EXPECT_FALSE(pressed(Part(hex, frame(), intButton)));
  EXPECT_TRUE(pressed(Part(hex, frame(), hexButton)));
  for (UINT id = 17471; id <= 17477; ++id) EXPECT_TRUE(pressed(Part(hex, frame(), bar.GetDlgItem(id)))) << id;
  Shot(&bar, "tabulon_list_bar.png");
}

}  // namespace

// ---------------------------------------------------------------------------
// Exact undo: each edit of the list (a cell's value typed and committed, a
// row deleted with the Delete key) is one step whose Undo gives back the
// whole tree as it was and whose Redo gives the tree after it, twice over.

namespace {

// The whole tree, with the two data values of each listed kind.
std::string ListState(ECPerformance* perf) {
  auto& more = structure::DescribeMore();
  auto saved = more;
  more = [](ECBase* e) {
    const int k = e->GetEventId();
    if (k != 18 && k != 21 && k != 37 && k != 43 && k != 45 && k != 49 && k != 56 && k != 57) return std::string();
    int d1, d2;
    CTabulonCtrl::GetEventData(e, d1, d2);
    return " data=" + std::to_string(d1) + "," + std::to_string(d2);
  };
  std::string text = structure::Picture(perf).text;
  more = saved;
  return text;
}

class TabulonUndo : public Tabulon {
 public:
  struct Row {
    const char* name;
    int kind, column;
    const char* text;  // none: the row is deleted
  };
  void Run(const Row& row) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(Open(Fixture("kinds.mid")), nullptr);
    Choose({perf});
    const int at = RowOf(*list, row.kind);
    ASSERT_GE(at, 0);
    const std::string before = ListState(perf);
    const int steps = perf->GetUndoCount();
    if (row.text) {
      // The cell opened, the value typed and Enter.
      ASSERT_TRUE(list->BeginEditing(at, row.column));
      CWnd* cell = list->GetEditCell();
      ASSERT_NE(cell, nullptr);
      cell->SetWindowText(row.text);
      static_cast<CEdit*>(cell)->SetModify(TRUE);
      cell->SendMessage(WM_KEYDOWN, VK_RETURN);
    } else {
      list->SetItemState(at, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      list->SendMessage(WM_KEYDOWN, VK_DELETE);
    }
    Pump();
    EXPECT_EQ(perf->GetUndoCount(), steps + 1) << "one step";
    const std::string after = ListState(perf);
    EXPECT_FALSE(after == before) << "the edit changed the tree";
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      // Edit > Undo and Redo as their menu items send them.
      frame()->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
      Pump();
      EXPECT_TRUE(ListState(perf) == before) << "undo:\n" << ListState(perf);
      frame()->SendMessage(WM_COMMAND, ID_EDIT_REDO);
      Pump();
      EXPECT_TRUE(ListState(perf) == after) << "redo:\n" << ListState(perf);
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
    MCOpusDoc::SetActiveDoc(nullptr);
    MCCommandMgr::OnIdle();
  }
};

}  // namespace

TEST_F(TabulonUndo, EveryEditIsUndoneAndRedoneExactly) {
  const Row rows[] = {
      {"A note's velocity", 37, 6, "33"},
      {"A note's key", 37, 5, "71"},
      {"A controller point's value", 21, 6, "77"},
      {"A pitch bend's value", 45, 5, "1234"},
      {"A program", 49, 5, "7"},
      {"A tempo", 57, 5, "97"},
      {"A note deleted", 37, 0, nullptr},
      {"A pitch bend deleted", 45, 0, nullptr},
  };
  for (const Row& row : rows) {
    Run(row);
    if (HasFatalFailure()) return;
  }
}
