// The score view through its plug-in, headless: loaded by the program's
// loader, its records and hooks; the duration functions; a MIDI file that
// python3-mido wrote opened in the score's frame, notated, paginated and
// drawn in page and track mode at several zooms (pictures saved); the
// updates after commands and states; tools, zoom, voices and tracks.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <chrono>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "display_support.h"
#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"
#include "grafton/CMarginView.h"
#include "grafton/CMusicCursor.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CScoreWnd.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DrawMusicButton.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "interface/controls/MCMusicButton.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/document/SCInterface.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "plugin_host.h"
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

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("ScoreViewTest") {}
};

TestApp* g_app = nullptr;
std::vector<std::string> g_boxes;

// Message boxes are recorded and answered with their default.
int Box(HWND, const char* text, const char*, UINT type) {
  g_boxes.push_back(text ? text : "");
  return PfDefaultMessageBoxAnswer(type);
}
MCOpusTemplate* g_template = nullptr;
std::string g_dir;

void Pump() {
  for (int i = 0; i < 3; ++i) PfUiProcessPending();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    usleep(2000);
  }
  return true;
}

// The program's start: the window layer, the engine, the MIDI-file reader and
// the plug-in through the loader; a shown main frame.
void Start() {
  if (g_app) return;
  // The music fonts beside the program, as the program registers them.
  uitest::StartUi();
  ASSERT_GE(PfRegisterSuiteFonts(), 2);
  const pluginhost::Tables tables{"score-view-test", kStrings,  std::size(kStrings),
                                  IDR_MAIN,          kMainMenu, std::size(kMainMenu),
                                  IDR_SONG,          kSongMenu, std::size(kSongMenu)};
  pluginhost::Start(tables, GRAFTON_PLUGIN, &g_dir);
  if (::testing::Test::HasFatalFailure()) return;
  PfSetMessageBoxHook(&Box);
  g_app = new TestApp;
  g_app->m_pMainWnd = pluginhost::ShowMainFrame(RUNTIME_CLASS(CMDIFrameWnd), IDR_MAIN, 1000, 800);
  ASSERT_NE(g_app->m_pMainWnd, nullptr);
  g_template = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
}

// A fixture of the notation tests, written by python3-mido.
std::string Fixture(const char* name) {
  std::string file = name;
  for (char& c : file)
    if (c == ' ' || c == ',') c = '_';
  const std::string path = g_dir + "/" + file + ".mid";
  const std::string command = std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                              "/grafton/autonote/tests/notation_fixtures.py' '" + name + "' '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes the fixture";
  return path;
}

bool HaveMido() { return system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") == 0; }

CGrafton* ViewOf(CDocument* doc) {
  for (POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr; pos;)
    if (auto* view = dynamic_cast<CGrafton*>(doc->GetNextView(pos))) return view;
  return nullptr;
}

QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

DCsvBase* Data(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

class ScoreView : public ::testing::Test {
 protected:
  void SetUp() override {
    Start();
    ASSERT_NE(g_app, nullptr);
  }
  void TearDown() override {
    if (g_template) g_template->CloseAllDocuments(TRUE);
    Pump();
  }
  // A fixture opened as the user opens it: the template makes the frame of
  // the first registered view.
  MCOpusDoc* Open(const char* name) {
    auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(Fixture(name).c_str()));
    CGrafton* view = ViewOf(doc);
    // Shown as the program shows a frame it opened.
    if (CFrameWnd* frame = view ? view->GetParentFrame() : nullptr) frame->ActivateFrame(SW_SHOW);
    Pump();
    return doc;
  }
  QImage Grab(CWnd* wnd) {
    wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    return PfGrabWindow(wnd->m_hWnd).convertToFormat(QImage::Format_RGB32);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The plug-in.

TEST_F(ScoreView, ThePlugInRegistersTheViewTheNotationDataAndItsHooks) {
  // The view record.
  CPluginView* view = CPluginView::FindPlugin(38632);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetViewCode(), 2u);
  EXPECT_EQ(view->GetResID(), 13312u);
  EXPECT_EQ(view->GetOrder(), 10);
  EXPECT_EQ(view->GetViewClass(), RUNTIME_CLASS(CGrafton));
  EXPECT_EQ(view->GetFrameClass(), RUNTIME_CLASS(CScoreWnd));
  CString title;
  ASSERT_TRUE(view->LoadTitleString(title));
  EXPECT_EQ(title, CString("Music Score"));
  // The first view: documents open in the score.
  EXPECT_EQ(CPluginView::GetPlugins().GetHead(), view);
  // Its menu: the popup "&View" with eleven items.
  CMenu* menu = view->GetMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetMenuItemCount(), 11);
  EXPECT_EQ(menu->GetMenuItemID(0), 38620u);
  EXPECT_EQ(menu->GetMenuItemID(3), 13352u);
  EXPECT_EQ(menu->GetMenuItemID(10), 41986u);

  // The data records: the display class of each notated kind.
  struct Kind {
    int id;
    const char* dataClass;
  } kinds[] = {{0, "DCsvAccent"},
               {1, "DCsvAccidental"},
               {2, "DCsvArpeggio"},
               {5, "DCsvBarline"},
               {6, "DCsvBase"},
               {7, "DCsvBeam"},
               {8, "DCsvBrac"},
               {12, "DCsvChord"},
               {13, "DCsvChordSymbol"},
               {14, "DCsvClef"},
               {15, "DCsvConductor"},
               {16, "DCsvConductorMeasure"},
               {17, "DCsvConductorStaff"},
               {20, "DCsvDot"},
               {21, "DCsvDynamic"},
               {24, "DCsvFlowControl"},
               {25, "DCsvFrame"},
               {27, "DCsvGraceNote"},
               {26, "DCsvGlissando"},
               {28, "DCsvGroup"},
               {29, "DCsvKey"},
               {30, "DCsvLyric"},
               {31, "DCsvLyricBlock"},
               {32, "DCsvMeasure"},
               {33, "DCsvMeter"},
               {35, "DCsvMirror"},
               {36, "DCsvMordent"},
               {37, "DCsvNote"},
               {40, "DCsvOrnament"},
               {43, "DCsvPedal"},
               {44, "DCsvPerformance"},
               {50, "DCsvRepeat"},
               {51, "DCsvRest"},
               {54, "DCsvSlur"},
               {55, "DCsvStaff"},
               {57, "DCsvTempo"},
               {59, "DCsvText"},
               {60, "DCsvTie"},
               {62, "DCsvTranspose"},
               {64, "DCsvTremolo"},
               {65, "DCsvTrill"},
               {66, "DCsvTuplet"},
               {67, "DCsvTurn"}};
  ASSERT_EQ(std::size(kinds), 43u);
  for (const Kind& k : kinds) {
    CRuntimeClass* cls = CPluginData::GetDataClass(2, k.id);
    ASSERT_NE(cls, nullptr) << k.id;
    EXPECT_STREQ(cls->m_lpszClassName, k.dataClass) << k.id;
  }
  // An element of the base kind gets a plain DCsvBase; an envelope none.
  ECBase* base = CreateEvent(6);
  ASSERT_NE(base, nullptr);
  DCBase* data = base->GetData(2, 1);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(data->GetRuntimeClass()->m_lpszClassName, "DCsvBase");
  base->Unref(1);
  EXPECT_EQ(CPluginData::GetDataClass(2, 19), nullptr) << "a controller envelope has no notation";
  EXPECT_EQ(CPluginData::GetDataClass(2, 58), nullptr) << "a tempo envelope has no notation";

  // The hooks: palette buttons draw through the plug-in's function, notes
  // play shortened by the gate.
  ASSERT_EQ(MCMusicButton::GetDrawItemFunc(), &DrawMusicButton);
  {
    MCMusicButton button;
    ECBase* clef = new ECClef(0);
    button.SetEvent(clef, 0);
    TwipsSurface target(40, 40, 96);
    DRAWITEMSTRUCT item{};
    item.hDC = target.hdc;
    item.rcItem = CRect(0, 0, 40, 40);
    CBitmap* bitmap = MCMusicButton::GetDrawItemFunc()(&button, &item);
    ASSERT_NE(bitmap, nullptr);
    const QImage picture = PfBitmapToImage((HBITMAP)bitmap->GetSafeHandle()).convertToFormat(QImage::Format_RGB32);
    delete bitmap;
    int dark = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 64;
    EXPECT_GT(dark, 10) << "the clef is drawn";
  }
  const LONG ppq = MCTime::GlobalPPQ;
  MCTime::SetGlobalPPQ(480);
  const int gate = CGrafton::s_nDurFuncGate;
  CGrafton::s_nDurFuncGate = 95;
  MCTime quarter;
  quarter.SetTicks(480, 480);
  EXPECT_EQ(ECNote::ScaleDuration(&quarter, 0).GetTicks(480), 456);
  MCTime played;
  played.SetTicks(456, 480);
  EXPECT_EQ(ECNote::ScaleDuration(&played, 1).GetTicks(480), 480);
  CGrafton::s_nDurFuncGate = gate;
  MCTime::SetGlobalPPQ(ppq);

  // Whatever the registries hold, the entry counts its 46 records.
  void* handle = ::dlopen(GRAFTON_PLUGIN, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto init = reinterpret_cast<int (*)()>(::dlsym(handle, "InitPlugins"));
  auto version = reinterpret_cast<int (*)()>(::dlsym(handle, "GetPluginVersion"));
  ASSERT_NE(init, nullptr);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 1);
  EXPECT_EQ(init(), 46);
  // The second view record goes again.
  CPluginView::RemovePlugin(CPluginView::FindPlugin(38632));
  ::dlclose(handle);
  EXPECT_NE(CPluginView::FindPlugin(38632), nullptr);
}

// The performed length of a written one at 480 to the quarter: whole beats
// stay, the last part (or beat) is scaled by the gate; the inverse undoes it.
// Ticks count in 32 bits: nothing stays nothing, long notes do not wrap.
TEST(DurationFunctions, ScaleTheLastBeatAndInvertExactly) {
  const LONG ppq = MCTime::GlobalPPQ;
  MCTime::SetGlobalPPQ(480);
  const int gate = CGrafton::s_nDurFuncGate;
  struct Case {
    int gate, ticks, performed;
  } cases[] = {{95, 480, 456},    {95, 720, 708},     {95, 960, 936},     {95, 0, 0},    {100, 480, 480},
               {100, 1000, 1000}, {95, 70000, 69980}, {50, 70080, 69840}, {80, 240, 192}};
  for (const Case& c : cases) {
    CGrafton::s_nDurFuncGate = c.gate;
    MCTime written;
    written.SetTicks(c.ticks, 480);
    EXPECT_EQ(CGrafton::DurFunc(&written, nullptr).GetTicks(480), c.performed) << c.gate << " " << c.ticks;
  }
  // The inverse: exact for multiples of a sixteenth; a gate of 0 gives 0;
  // 0 gives 0; a gate of 100 changes nothing.
  for (int g : {95, 80, 50}) {
    CGrafton::s_nDurFuncGate = g;
    for (int t = 120; t <= 4800; t += 120) {
      MCTime written;
      written.SetTicks(t, 480);
      MCTime performed = CGrafton::DurFunc(&written, nullptr);
      EXPECT_EQ(CGrafton::DurFuncInverse(&performed, nullptr).GetTicks(480), t) << g << " " << t;
    }
  }
  struct Inverse {
    int gate, ticks, written;
  } inverses[] = {{0, 480, 0}, {95, 0, 0}, {100, 720, 720}, {95, 69980, 70000}};
  for (const Inverse& c : inverses) {
    CGrafton::s_nDurFuncGate = c.gate;
    MCTime performed;
    performed.SetTicks(c.ticks, 480);
    EXPECT_EQ(CGrafton::DurFuncInverse(&performed, nullptr).GetTicks(480), c.written) << c.gate << " " << c.ticks;
  }
  EXPECT_EQ(CGrafton::DurFuncInverse(nullptr, nullptr).GetTicks(480), 0);
  CGrafton::s_nDurFuncGate = gate;
  MCTime::SetGlobalPPQ(ppq);
}

// ---------------------------------------------------------------------------
// A file opened: notated, paginated, drawn.

TEST_F(ScoreView, AMidiFileOpensNotatedInTheScoreFrameOnPagesOfTheDesktopColour) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  MCOpusDoc* doc = Open("straight");
  ASSERT_NE(doc, nullptr);
  CGrafton* view = ViewOf(doc);
  ASSERT_NE(view, nullptr) << "the document opened in the score view";
  auto* frame = dynamic_cast<CScoreWnd*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd)->MDIMaximize(frame);
  Pump();
  EXPECT_EQ(view->GetViewMode(), 1);
  ASSERT_NE(view->GetSelectedLayout(), nullptr);
  EXPECT_EQ(view->GetSelectedLayout()->GetLayoutType(), 0) << "a page layout";
  // Notated: the first staff's first measure holds notes with notation data.
  ECConductor* conductor = view->GetConductor();
  ASSERT_NE(conductor, nullptr);
  ECMeasure* first = conductor->GetConductorStaff()->GetMeasure(1, 1);
  ASSERT_NE(first, nullptr);
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(first);
  ASSERT_GE(notes.GetEvents().GetCount(), 4);
  ECBase* note = notes.GetEvents().GetHead();
  ASSERT_NE(dynamic_cast<DCsvNotate*>(note->GetData(2, 0)), nullptr);

  PfSaveWindowPng(g_app->m_pMainWnd->m_hWnd, uitest::Artifact("score_view_page.png").c_str());
  const QImage shot = Grab(view);
  // The desktop colour around the page.
  const QRgb desktop = Rgb(::GetSysColor(COLOR_BACKGROUND));
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(shot.pixel(2, 2), desktop);
  // A notehead inside its note's frame: dark pixels there.
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  CRect f;
  Data(note)->GetFrame((BYTE)view->GetSelectedLayoutIndex(), &f, 0, 0, 0);
  view->VPtoDP(&dc, &f);
  f.NormalizeRect();
  const int scale = shot.width() / std::max(1, (int)client.Width());
  int dark = 0;
  for (int y = f.top; y < f.bottom; ++y)
    for (int x = f.left; x < f.right; ++x)
      if (x >= 0 && y >= 0 && x * scale < shot.width() && y * scale < shot.height())
        dark += qGray(shot.pixel(x * scale, y * scale)) < 100;
  EXPECT_GT(dark, 3) << "a notehead at (" << f.left << "," << f.top << ")-(" << f.right << "," << f.bottom << ")";
}
