// The piano roll's envelope row, headless, over a MIDI file that
// python3-mido wrote: the box and its dialogs, the value scale, the area's
// mappings, drawing, hit tests and point editing, and what showing and
// editing an envelope does to the document and its undo history.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "interface/MCMidiFile.h"
#include "interface/MCOpusDoc.h"
#include "interface/MCOpusTemplate.h"
#include "interface/MCPlugins.h"
#include "keystrip/CEnvelopeDialogs.h"
#include "keystrip/CEnvelopeView.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/KeystripIds.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/Sequencer.h"
#include "ui_support.h"

namespace {

enum : UINT { IDR_MAIN = 128, IDR_SONG = 131, ID_TOOLS_PLACEHOLDER = 21120 };

const PfStringEntry kStrings[] = {
    {IDR_MAIN, "Suite"},
    {IDR_SONG, "\nSong\nSong\nSong Files (*.qzm)\n.qzm\nSuite.Song\nSong"},
};
const PfMenuEntry kSongMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING | MF_END, ID_FILE_CLOSE, "&Close"},
    {MF_POPUP | MF_END, 0, "&Tools"},
    {MF_STRING | MF_END, ID_TOOLS_PLACEHOLDER, "(views)"},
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
  TestApp() : CWinApp("KeystripEnvelopeTest") {}
};

TestApp* g_app = nullptr;
MCOpusTemplate* g_template = nullptr;
std::string g_dir;
std::string g_lastMessage;

void Pump() { PfUiProcessPending(); }

int CatchMessage(HWND, const char* text, const char*, UINT) {
  g_lastMessage = text ? text : "";
  return IDOK;
}

// The program's start: the window layer, the engine, the MIDI-file reader and
// the plug-in through the loader.
void Start() {
  if (g_app) return;
  char pattern[] = "/tmp/keystrip-env-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  g_dir = pattern;
  setenv("PF_PROFILE_DIR", (g_dir + "/profile").c_str(), 1);
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  PfProfileTestReset();
  PfMediaTestReset();
  uitest::StartUi();
  AfxRegisterFrameworkStrings();
  RegisterStringTable("keystrip-env-test", kStrings, std::size(kStrings));
  RegisterMenuTable("keystrip-env-test", IDR_MAIN, kMainMenu, std::size(kMainMenu));
  RegisterMenuTable("keystrip-env-test", IDR_SONG, kSongMenu, std::size(kSongMenu));
  InitSequencer();
  MCInstallMidiFiles();
  static char plugin[] = KEYSTRIP_PLUGIN;
  ASSERT_EQ(CPlugin::InitPlugin(plugin), 1);
  g_app = new TestApp;
  auto* main = static_cast<MainFrame*>(RUNTIME_CLASS(MainFrame)->CreateObject());
  ASSERT_TRUE(main->LoadFrame(IDR_MAIN));
  g_app->m_pMainWnd = main;
  main->MoveWindow(0, 0, 1000, 760);
  main->ShowWindow(SW_SHOWNORMAL);
  g_template = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
  PfSetMessageBoxHook(CatchMessage);
}

std::string Python() { return "/usr/bin/python3"; }

std::string Fixture() {
  const std::string path = g_dir + "/envelopes.mid";
  const std::string command = Python() + " '" + SUITE_SOURCE_DIR +
                              "/plugins/keystrip/tests/envelope/make_envelopes.py' '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes the fixture";
  return path;
}

CKeystripWnd* FrameOf(CDocument* doc) {
  POSITION pos = doc->GetFirstViewPosition();
  while (pos)
    if (auto* frame = dynamic_cast<CKeystripWnd*>(doc->GetNextView(pos)->GetParentFrame())) return frame;
  return nullptr;
}

// Runs the steps on the window that find() gives, once it shows, while run()
// runs a modal loop.
struct Driver {
  size_t index = 0;
  std::vector<std::function<void(HWND)>> steps;
  std::function<HWND()> find;
  bool alive = true;
};

void RunWithWindow(std::function<HWND()> find, std::function<void()> run, std::vector<std::function<void(HWND)>> steps) {
  auto d = std::make_shared<Driver>();
  d->steps = std::move(steps);
  d->find = std::move(find);
  std::weak_ptr<Driver> weak = d;
  std::function<void()> tick;
  auto tickp = std::make_shared<std::function<void()>>();
  *tickp = [weak, tickp] {
    auto dd = weak.lock();
    if (!dd || !dd->alive) return;
    HWND h = dd->find();
    if (h && ::IsWindowVisible(h) && dd->index < dd->steps.size()) dd->steps[dd->index++](h);
    if (dd->index < dd->steps.size()) QTimer::singleShot(5, *tickp);
  };
  QTimer::singleShot(0, *tickp);
  run();
  d->alive = false;
  EXPECT_EQ(d->index, d->steps.size()) << "every step ran";
}

void Click(HWND dialog, int id) {
  ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)::GetDlgItem(dialog, id));
}

void SetText(HWND dialog, int id, const char* text) { ::SetWindowText(::GetDlgItem(dialog, id), text); }

QImage Shot(CWnd* wnd, const char* name) {
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  PfSaveWindowPng(wnd->m_hWnd, uitest::Artifact(name).c_str());
  return PfGrabWindow(wnd->m_hWnd).convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

LONG Ticks(ECBase* e) { return e->GetTime()->GetTicks(MCTime::GlobalPPQ); }

class Envelopes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Start(); }
  void SetUp() override {
    static int n = 0;
    setenv("PF_PROFILE_DIR", (g_dir + "/profile-" + std::to_string(++n)).c_str(), 1);
    PfProfileTestReset();
  }
  void TearDown() override {
    if (g_template) g_template->CloseAllDocuments(TRUE);
    Pump();
    MCOpusDoc::SetActiveDoc(nullptr);
  }
  CKeystripWnd* Open() {
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(Fixture().c_str()));
    EXPECT_NE(doc, nullptr);
    if (!doc) return nullptr;
    frame = FrameOf(doc);
    EXPECT_NE(frame, nullptr);
    if (!frame) return nullptr;
    frame->ActivateFrame(SW_SHOWNORMAL);
    frame->MoveWindow(0, 0, 900, 700);
    frame->UpdateViews(1);
    Pump();
    area = frame->GetEnvelopeView();
    scale = frame->GetEnvelopeCtrlView();
    return frame;
  }
  CEnvelopeBox& Box() { return frame->GetSplitter().EnvelopeBox(); }
  void Show(int kind, int select = -1) {
    frame->GetSplitter().SetEnvelopeType(kind);
    if (select >= 0) Box().SetType(kind, select);
    Pump();
  }
  ECPerformance* Perf() { return doc->GetBaseEvent(); }
  // The view point as a client point.
  CPoint Client(CPoint v) { return v - area->GetScrollOffset(); }
  void Press(CPoint v, UINT flags = MK_LBUTTON) {
    const CPoint c = Client(v);
    area->SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(c.x, c.y));
  }
  void Move(CPoint v, UINT flags = MK_LBUTTON) {
    const CPoint c = Client(v);
    area->SendMessage(WM_MOUSEMOVE, flags, MAKELPARAM(c.x, c.y));
  }
  void Release(CPoint v) {
    const CPoint c = Client(v);
    area->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
  }
  ECEnvPoint* Point(int i) { return area->GetEnvelope()->GetPointAtIndex(i); }

  MCOpusDoc* doc = nullptr;
  CKeystripWnd* frame = nullptr;
  CEnvelopeView* area = nullptr;
  CEnvelopeCtrlView* scale = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// What the reader makes, and what looking at it does.

TEST_F(Envelopes, TheWindowStartsOnTempoAndShowingChangesNothing) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(frame->GetSplitter().GetEnvelopeType(), 58);
  ASSERT_NE(area->GetEnvelope(), nullptr);
  EXPECT_TRUE(area->GetEnvelope()->IsKindOf(RUNTIME_CLASS(ECTempoEnv)));
  const int undo = Perf()->GetUndoCount();
  struct Case {
    int kind, select;
    CRuntimeClass* cls;
    int points;  // points of the file
  } cases[] = {{46, -1, RUNTIME_CLASS(ECPitchBendEnv), 3},
               {58, -1, RUNTIME_CLASS(ECTempoEnv), 4},
               {19, 7, RUNTIME_CLASS(ECControllerEnv), 5},
               {11, -1, RUNTIME_CLASS(ECChanPressureEnv), 3},
               {48, -1, RUNTIME_CLASS(ECPolyPressureEnv), 0}};
  for (const auto& c : cases) {
    Show(c.kind, c.select);
    ECEnvelope* env = area->GetEnvelope();
    ASSERT_NE(env, nullptr) << c.kind;
    EXPECT_TRUE(env->IsKindOf(c.cls)) << c.kind;
    EXPECT_EQ(env->GetPointCount(), c.points) << c.kind;
    // The end points it lacks are shown without being added.
    const auto& shown = area->Points();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(Ticks(shown.front()), 0) << c.kind;
    EXPECT_EQ(Ticks(shown.back()), 16 * 480) << c.kind;
    Shot(area, ("envelope_kind_" + std::to_string(c.kind) + ".png").c_str());
  }
  EXPECT_EQ(Perf()->GetUndoCount(), undo);
  EXPECT_FALSE(doc->IsModified());
  // No phantom joined the staff: poly pressure is still not an envelope of it.
  auto* data = dynamic_cast<DCsqTrack*>(frame->m_pCurrentTrack->GetData(0, 0));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetEnvelope(48, 0, 0, 0, -1), nullptr);
}
