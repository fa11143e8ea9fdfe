// The wave-view plug-in, headless: loaded by the program's loader; the scale,
// rulers and row mapping; opening over a document that only looks; inserting
// files that sox wrote; selecting, dragging, cancelling and deleting clips;
// the forms' track states; recordings kept as clips; pictures.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "interface/controls/MCBitmap.h"
#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/registry/MCPlugins.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/states/MCStateMgr.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "platform/dialogs.h"
#include "platform/graphics_qt.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "plugin_host.h"
#include "portlane/CWaveFile.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"
#include "sonoscope/CWaveWnd.h"
#include "sonoscope/SonoscopeIds.h"
#include "ui_support.h"

// Tests the wave view through real windows: mouse, key and command messages go in, and the
// document, the undo list, the bar's fields and grabbed pixels are checked. Start sets up the
// application once; each test then gets its own profile folder, and those that need a document
// call Open, which fills the fixture's pointers. File dialogs are answered from g_fileAnswer, set
// beforehand, and notices land in g_boxes. Expected numbers rest on three facts: at scale 0.02 a
// second is 50 pixels, rows of 45 pixels start below a 15 pixel ruler, and the default piece runs
// at 120 quarters a minute.
extern "C" int GetPluginVersion();

namespace {

enum : UINT { IDR_MAIN = 128, IDR_SONG = 131, ID_TOOLS_PLACEHOLDER = 21120 };

// The song string follows MFC's document template layout, fields parted by newlines. The first,
// the window title, is left empty; the fifth gives the extension .qzm, with which a test saves its
// document.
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

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("SonoscopeTest") {}
};

// Start fills these once for the whole process. Tests share the template and the folder, so a file
// written under one name may be replaced by a later test.
TestApp* g_app = nullptr;
MCOpusTemplate* g_template = nullptr;
std::string g_dir;
std::vector<std::string> g_boxes;

// Stands in for message boxes so that no test waits for a user. The low four bits of type give the
// button set: a yes/no question gets IDYES, while a plain notice is recorded in g_boxes and gets
// IDOK.
int BoxHook(HWND, const char* text, const char*, UINT type) {
  // Questions (saving in the native format) are answered yes, and not kept.
  if ((type & 0xF) == MB_YESNOCANCEL || (type & 0xF) == MB_YESNO) return IDYES;
  g_boxes.push_back(text ? text : "");
  return IDOK;
}

// The answer of the next file dialog: "" cancels; several names of one folder
// as the folder, then the names, each ended by a zero.
std::string g_fileAnswer;
// Fills in the file name buffer as the common dialog would. memcpy is needed because an answer for
// several files contains zeros; the two zeros added here end the list, as in folder, zero, a.wav,
// zero, b.wav, zero, zero.
BOOL FileHook(const char*, void* record) {
  auto* ofn = (LPOPENFILENAME)record;
  if (g_fileAnswer.empty()) return FALSE;
  memcpy(ofn->lpstrFile, g_fileAnswer.data(), g_fileAnswer.size());
  ofn->lpstrFile[g_fileAnswer.size()] = 0;
  ofn->lpstrFile[g_fileAnswer.size() + 1] = 0;
  return TRUE;
}

void Pump() { PfUiProcessPending(); }

// Handles pending events until done returns true or the time is up. done is asked before the clock
// is looked at, so a condition met by the last round still counts.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Pump();
    usleep(2000);
  }
  return true;
}

void Start() {
  // Each fixture class runs SetUpTestSuite, so Start is called several times and must do its work
  // the first time alone.
  if (g_app) return;
  const pluginhost::Tables tables{"sonoscope-test", kStrings,  std::size(kStrings),
                                  IDR_MAIN,         kMainMenu, std::size(kMainMenu),
                                  IDR_SONG,         kSongMenu, std::size(kSongMenu)};
  pluginhost::Start(tables, SONOSCOPE_PLUGIN, &g_dir);
  // A fatal assertion leaves just the function it is in, so a failed start of the host has to be
  // looked for here.
  if (::testing::Test::HasFatalFailure()) return;
  g_app = new TestApp;
  g_app->m_pMainWnd = pluginhost::ShowMainFrame(RUNTIME_CLASS(CMDIFrameWnd), IDR_MAIN, 1000, 760);
  ASSERT_NE(g_app->m_pMainWnd, nullptr);
  g_template = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
  PfSetMessageBoxHook(&BoxHook);
  PfSetCommonDialogHook(&FileHook);
}

// A wave file written by sox: its options before the name, then a tone.
std::string Sox(const std::string& name, const std::string& options, double seconds) {
  const std::string path = g_dir + "/" + name;
  const std::string command =
      "sox -n " + options + " '" + path + "' synth " + std::to_string(seconds) + " sine 440 2>/dev/null";
  // The function returns a value, so it can use EXPECT but not ASSERT; a failed command is
  // reported and the path returned all the same.
  EXPECT_EQ(system(command.c_str()), 0) << command;
  return path;
}

// A MIDI file of python3-mido: 4/4 at bpm, measures long.
std::string Midi(int bpm, int measures) {
  // Tempo and length are in the name, so pieces such as 120 with 40 measures and 60 with 4 do not
  // overwrite each other.
  const std::string path = g_dir + "/piece-" + std::to_string(bpm) + "-" + std::to_string(measures) + ".mid";
  const std::string command = std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                              "/plugins/sonoscope/tests/make_fixture.py' '" + path + "' " + std::to_string(bpm) + " " +
                              std::to_string(measures);
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes the fixture";
  return path;
}

// Looks through the document's views for one whose parent frame is the wave window, since a
// document can have views of other kinds. GetNextView moves pos on.
CWaveWnd* FrameOf(CDocument* doc) {
  for (POSITION pos = doc->GetFirstViewPosition(); pos;)
    if (auto* frame = dynamic_cast<CWaveWnd*>(doc->GetNextView(pos)->GetParentFrame())) return frame;
  return nullptr;
}

// t comes by value, so converting it leaves the event's own time alone. At 120 quarters a minute a
// time of 8 quarters returns 4.
float Seconds(CSequence* sequence, MCTime t) {
  sequence->ClockTime(t);
  return t.GetSeconds();
}

// A pixel of a window's picture at window coordinates, through the
// picture's pixel ratio (2 on a screen of scale 2).
QRgb PixelAt(const QImage& image, CPoint at) {
  // At a ratio of 2, window point (125, 5) is pixel (250, 10) of the image.
  const double ratio = image.devicePixelRatio();
  return image.pixel((int)(at.x * ratio), (int)(at.y * ratio));
}

CString Text(CWnd& w) {
  CString text;
  w.GetWindowText(text);
  return text;
}

// A press and release of the left button in the middle of a control.
void Click(CWnd& control) {
  CRect r;
  control.GetClientRect(&r);
  const LPARAM at = MAKELPARAM(r.Width() / 2, r.Height() / 2);
  ::SendMessage(control.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessage(control.m_hWnd, WM_LBUTTONUP, 0, at);
  Pump();
}

// The value packs a voice into the low four bits and the track above it: voice 0 on track 5 is 80,
// and 80 shifted right by 4 is 5 again.
int TrackOf(ECBase* e) { return (e->GetVoiceTrack()->GetValue() >> 4) & 0x7FF; }

// Searches the performance for events of type 70, the wave clips, which is what the static_cast
// relies on. The order is the search's own, so a test that needs time order sorts the result. The
// events are not copied.
std::vector<ECWave*> Waves(ECPerformance* perf) {
  ACFindEvents find;
  find.AddEvtType(70);
  find.Apply(perf);
  std::vector<ECWave*> out;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;)
    out.push_back(static_cast<ECWave*>(find.GetEvents().GetNext(pos)));
  return out;
}

CString UndoLabel(ECPerformance* perf) {
  CString label;
  perf->GetCommandMgr().GetUndoString(label, -1);
  return label;
}

// Codes of the states seen since the last clear. Calls without a state are passed over.
std::vector<int> g_states;
int WatchStates(ECBase*, int, void* state, void*) {
  if (state) g_states.push_back(static_cast<SCBase*>(state)->GetCode());
  return 1;
}
int Count(int code) { return (int)std::count(g_states.begin(), g_states.end(), code); }

// Common ground of the tests. The pointers are null until Open succeeds, so a test must stop when
// Open returns null.
class Sonoscope : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Start(); }
  void SetUp() override {
    // The running number gives each test a new profile folder, so a display mode or divider kept
    // by one test does not change the next.
    static int n = 0;
    setenv("PF_PROFILE_DIR", (g_dir + "/profile-" + std::to_string(++n)).c_str(), 1);
    PfProfileTestReset();
    g_boxes.clear();
    g_states.clear();
    g_fileAnswer.clear();
    (new SCMode(1500))->Apply(nullptr);  // each test starts in select mode
    Pump();
  }
  void TearDown() override {
    // Documents are closed first, and their pending events are handled before the active document
    // is forgotten.
    if (g_template) g_template->CloseAllDocuments(TRUE);
    Pump();
    MCOpusDoc::SetActiveDoc(nullptr);
    MCCommandMgr::OnIdle();
  }
  // The wave window shown over a document: by default a MIDI file of 40
  // measures at 120 quarters a minute (a measure every 2 s).
  CWaveWnd* Open(std::string path = std::string()) {
    // Forty measures of four quarters at 120 last 80 s, enough for the test that follows a
    // position far to the right.
    if (path.empty()) path = Midi(120, 40);
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
    EXPECT_NE(doc, nullptr);
    if (!doc) return nullptr;
    MCOpusDoc::SetActiveDoc(doc);
    frame = FrameOf(doc);
    EXPECT_NE(frame, nullptr);
    if (!frame) return nullptr;
    frame->ActivateFrame(SW_SHOWNORMAL);
    // A fixed frame size makes it predictable what is in sight; the scrolling and cursor tests
    // rely on that.
    frame->MoveWindow(0, 0, 900, 600);
    Pump();
    perf = doc->GetBaseEvent();
    conductor = perf->GetConductor();
    sequence = doc->GetSequence();
    area = frame->GetScrollView();
    panel = frame->GetPanelView();
    // Attached after the view is made, so the states sent during its creation are not counted.
    perf->GetStateMgr().AddStateHandler(&WatchStates, nullptr);
    return frame;
  }
  // A click (and optional drag) in the wave area, in view coordinates.
  void Mouse(UINT message, CPoint view, UINT keys = 0) {
    CPoint p = view;
    // Tests speak in view coordinates, which scrolling does not change; the message needs the
    // point relative to the window.
    area->VPtoLP(&p, 1);
    ::SendMessage(area->m_hWnd, message, keys, MAKELPARAM(p.x, p.y));
    Pump();
  }
  CPoint Centre(ECWave* wave) {
    CSonoscope* clip = panel->FindView(wave);
    EXPECT_NE(clip, nullptr);
    return clip ? clip->GetWaveRect().CenterPoint() : CPoint();
  }
  // Inserts files at a track and time (seconds) through the view's dialog.
  void InsertThroughDialog(int track, float seconds, const std::vector<std::string>& names) {
    // Several files are answered as the folder and then bare names, one file as a full path. The
    // separator is built as a one-character string because appending the literal would stop at its
    // zero and add nothing.
    g_fileAnswer = g_dir;
    for (const std::string& n : names) g_fileAnswer += std::string(1, '\0') + n;
    if (names.size() == 1) g_fileAnswer = g_dir + "/" + names[0];
    MCTime t;
    t.SetMode(MCTime::kClock);
    t.SetSeconds(seconds);
    frame->InsertWave(track, t);
    g_fileAnswer.clear();
    Pump();
  }
  MCOpusDoc* doc = nullptr;
  CWaveWnd* frame = nullptr;
  ECPerformance* perf = nullptr;
  ECConductor* conductor = nullptr;
  CSequence* sequence = nullptr;
  CWaveScrollView* area = nullptr;
  CWavePanelView* panel = nullptr;
};

// ---------------------------------------------------------------------------
// Record and mapping.

TEST_F(Sonoscope, TheLoaderRegistersTheViewAndItsResources) {
  CPluginView* view = CPluginView::FindPlugin(RUNTIME_CLASS(CWaveScrollView));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetViewID(), 38634u);
  EXPECT_EQ(view->GetViewCode(), 4u);
  EXPECT_EQ(view->GetResID(), 15360u);
  EXPECT_EQ(view->GetOrder(), 40);
  EXPECT_EQ(view->GetFrameClass(), RUNTIME_CLASS(CWaveWnd));
  CString title, prompt;
  EXPECT_TRUE(view->LoadTitleString(title));
  EXPECT_EQ(title, CString("Wave View"));
  EXPECT_TRUE(prompt.LoadString(38634));
  EXPECT_EQ(prompt, CString("Display Wave Audio View\nWave View"));
  EXPECT_EQ(GetPluginVersion(), 1);
  EXPECT_NE(::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_WAVE_INSERT)), nullptr);
  for (const char* name : {"ZOOMIN0", "ZOOMOUT2", "MUTE1", "SOLO0", "PLAY1", "RECORD2"})
    EXPECT_NE(MCBitmapResources::Find(name), nullptr) << name;
  // The program's transport has pictures of the same names: while the
  // library is the resource module its own 15 x 15 ones are found.
  const BYTE* own = nullptr;
  // A one-bit picture 21 pixels wide: 40 bytes of header, two colours of 4 bytes and 21 rows of 21
  // bits padded to 4 bytes, 132 in total.
  std::vector<BYTE> other(40 + 4 * 2 + 4 * 21, 0);
  BITMAPINFOHEADER header{40, 21, 21, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
  memcpy(other.data(), &header, 40);
  for (const char* name : {"PLAY1", "RECORD0"}) {
    // Registering a 21 pixel picture under the plain name plays the program's part. A width of 15
    // read back shows that the library's key was found first.
    MCBitmapResources::Register(name, other.data(), other.size());
    SetResourceModule("PlugIns\\Sonoscope.DLL");
    own = MCBitmapResources::Find(name);
    ResetResourceModule();
    ASSERT_NE(own, nullptr) << name;
    EXPECT_EQ(reinterpret_cast<const BITMAPINFOHEADER*>(own)->biWidth, 15) << name;
  }
}

TEST_F(Sonoscope, RulersLabelSecondsAndMeasuresByTheScale) {
  ASSERT_NE(Open(), nullptr);
  // The sparse ruler below may label measure 33, so the piece must be at least that long.
  ASSERT_GE(conductor->GetMaxMeasureNumber(), 33);
  auto labels = [&](int left, int right) {
    std::vector<std::pair<int, std::string>> out;
    for (auto& m : area->RulerMarks(left, right))
      if (!m.label.IsEmpty()) out.push_back({m.x, (const char*)m.label});
    return out;
  };
  area->SetScale(0.02f);
  auto seconds = labels(0, 160);
  ASSERT_GE(seconds.size(), 3u);
  EXPECT_EQ(seconds[0], std::make_pair(0, std::string(" 0")));
  EXPECT_EQ(seconds[1], std::make_pair(50, std::string("1s")));
  EXPECT_EQ(seconds[2], std::make_pair(100, std::string("2s")));
  area->SetScale(0.5f);
  // Half a second per pixel leaves 2 pixels a second, and labels every 20 s come 40 pixels apart.
  auto coarse = area->RulerMarks(0, 100);
  ASSERT_GE(coarse.size(), 2u);
  EXPECT_EQ(coarse[0].x, 0);
  EXPECT_EQ(coarse[1].x, 40);  // every 20 s
  EXPECT_EQ(coarse[1].label, CString("20s"));
  // Measures.
  ::SendMessage(frame->GetWaveBar().GetDlgItem(IDC_WAVE_MEASURES)->m_hWnd, BM_CLICK, 0, 0);
  Pump();
  ASSERT_EQ(frame->GetWaveBar().GetDisplayMode(), 0);
  area->SetScale(0.02f);
  // A measure lasts 2 s here, so measure 2 starts at x = 100 and measure 3 at 200.
  auto measures = labels(0, 250);
  ASSERT_GE(measures.size(), 3u);
  EXPECT_EQ(measures[0], std::make_pair(0, std::string(" 1")));
  EXPECT_EQ(measures[1], std::make_pair(100, std::string("m2")));
  EXPECT_EQ(measures[2], std::make_pair(200, std::string("m3")));
  area->SetScale(0.5f);
  // At 2 pixels a second a measure is 4 pixels wide, too narrow for a label of its own; one in
  // sixteen is labelled, 64 pixels apart.
  auto sparse = labels(0, 100000);
  ASSERT_GE(sparse.size(), 2u);
  EXPECT_EQ(sparse[0].second, " 1");
  EXPECT_EQ(sparse[1].second, "m17");
  if (sparse.size() > 2) {
    EXPECT_EQ(sparse[2].second, "m33");
  }
  EXPECT_EQ(LoadIntPreference(SONOSCOPE_SECTION, "DisplayMode", 1), 0);
}

TEST_F(Sonoscope, AKeptDisplayModeOfMeasuresOpensTheMeasuresRuler) {
  // The bar reads its mode while it is being set up, so the preference must be stored before Open.
  SaveIntPreference(SONOSCOPE_SECTION, "DisplayMode", 0);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(frame->GetWaveBar().GetDisplayMode(), 0);
  // Format 1 is what the bar gives its fields in measures mode.
  EXPECT_EQ(frame->GetWaveBar().StartField().GetTimeFormatA(), 1);
  EXPECT_TRUE(frame->GetWaveBar().IsDlgButtonChecked(IDC_WAVE_MEASURES));
  area->SetScale(0.02f);
  auto marks = area->RulerMarks(0, 120);
  ASSERT_GE(marks.size(), 2u);
  EXPECT_EQ(marks[1].label, CString("m2"));
}

TEST_F(Sonoscope, RowsClampAndZoomStopsAtItsLimits) {
  ASSERT_NE(Open(), nullptr);
  const int rows = area->GetTrackCount();
  ASSERT_GE(rows, 2);
  EXPECT_EQ(area->VPtoTRACK(0), 1);  // the ruler
  EXPECT_EQ(area->VPtoTRACK(15), 1);
  // Row n starts at 15 + 45 * (n - 1): y = 60 is the first pixel of row 2. Points on the ruler
  // count as row 1, and points below the last row count as the last.
  EXPECT_EQ(area->VPtoTRACK(15 + 45), 2);
  EXPECT_EQ(area->VPtoTRACK(100000), rows);
  EXPECT_EQ(area->TRACKtoVP(3), 15 + 90);
  EXPECT_EQ(area->VPtoTIME(-50).GetSeconds(), 0.0f);
  area->SetScale(0.02f);
  ::SendMessage(frame->m_hWnd, WM_COMMAND, ID_WAVE_ZOOM_IN, 0);
  EXPECT_FLOAT_EQ(area->GetScale(), 0.01f);
  // Twenty halvings of 0.01 would fall far below 0.001, and twenty doublings of that would pass 3,
  // so both loops end on a limit.
  for (int i = 0; i < 20; ++i) ::SendMessage(frame->m_hWnd, WM_COMMAND, ID_WAVE_ZOOM_IN, 0);
  EXPECT_FLOAT_EQ(area->GetScale(), 0.001f);
  for (int i = 0; i < 20; ++i) ::SendMessage(frame->m_hWnd, WM_COMMAND, ID_WAVE_ZOOM_OUT, 0);
  EXPECT_FLOAT_EQ(area->GetScale(), 3.0f);
  // The divider snaps to the split points plus the edge allowance.
  const int edge = 2 * ::GetSystemMetrics(SM_CXEDGE) + 1;
  const struct {
    int x, snapped;
  } cases[] = {{-5, 0}, {20, 0}, {40, 64}, {80, 94}, {100, 94}, {130, 124}, {150, 158}, {400, 158}};
  // 130 lies 6 from 124 and 28 from 158 and goes to 124, while 150 lies 26 and 8 away and goes to
  // 158.
  for (const auto& c : cases) EXPECT_EQ(frame->GetSplitter().FindClosestSplitPoint(c.x), c.snapped + edge) << c.x;
  // Tips of the form's dials and the strip's buttons: the text after the
  // newline.
  CWaveTrack* form = panel->GetTrack(1);
  ASSERT_NE(form, nullptr);
  CRect dial;
  // OnToolHitTest takes client coordinates of the window asked, so the screen rectangle is
  // converted by that same window.
  form->VolumeDial().GetWindowRect(&dial);
  form->ScreenToClient(&dial);
  EXPECT_EQ(form->OnToolHitTest(dial.CenterPoint(), nullptr), (INT_PTR)IDC_TRACK_VOLUME);
  CString tip;
  EXPECT_TRUE(MCToolTipText(IDC_TRACK_VOLUME, tip));
  EXPECT_EQ(tip, CString("Wave Volume"));
  CRect mute;
  form->StateStrip().MuteButton().GetWindowRect(&mute);
  form->StateStrip().ScreenToClient(&mute);
  EXPECT_EQ(form->StateStrip().OnToolHitTest(mute.CenterPoint(), nullptr), (INT_PTR)IDC_TRACK_MUTE);
  EXPECT_TRUE(MCToolTipText(IDC_TRACK_MUTE, tip));
  EXPECT_EQ(tip, CString("Mute"));
}

TEST_F(Sonoscope, AVerticalScrollKeepsFormsAndRowsLevel) {
  // Thirty rows need 15 + 30 * 45 = 1365 pixels, more than the 600 pixel frame shows, so there is
  // room to scroll by 90.
  SaveIntPreference(SONOSCOPE_WAVE_SECTION, "Track Count", 30);
  SaveIntPreference(SONOSCOPE_SECTION, "SplitPoint", 94);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(panel->GetTrackCount(), 30);
  int width = 0, min = 0;
  frame->GetSplitter().GetColumnInfo(0, width, min);
  EXPECT_EQ(width, 94);
  auto formTop = [&](int n) {
    CRect r;
    panel->GetTrack(n)->GetWindowRect(&r);
    panel->ScreenToClient(&r);
    return r.top;
  };
  EXPECT_EQ(formTop(3), 15 + 90);
  // The area moves and the forms must go the same distance: form 3 goes from 105 to 15.
  const CPoint done = area->ScrollBy(CPoint(0, 90), TRUE);
  EXPECT_EQ(done.y, 90);
  EXPECT_EQ(area->GetScrollOffset().y, 90);
  EXPECT_EQ(formTop(3), 15);
  // A horizontal scroll leaves the panel where it is.
  area->ScrollBy(CPoint(200, 0), TRUE);
  EXPECT_EQ(formTop(3), 15);
}

// ---------------------------------------------------------------------------
// Opening only looks.

TEST_F(Sonoscope, OpeningTheViewChangesNothingInTheDocument) {
  const std::string a = Sox("clip3.wav", "-r 22050 -b 16 -c 1", 1.0);
  const std::string b = Sox("clip10.wav", "-r 22050 -b 16 -c 1", 1.0);
  // A document with wave tracks 1 to 12 and clips on 3 and 10, saved.
  ASSERT_NE(Open(), nullptr);
  // With a last argument of 1 GetTrack makes a missing track; with 0, as further down, it just
  // looks one up.
  for (int k = conductor->GetMaxTrackNumber(2) + 1; k <= 12; ++k) ASSERT_NE(conductor->GetTrack(2, k, 1), nullptr);
  for (auto [track, path] : {std::pair{3, a}, std::pair{10, b}}) {
    CString name = path.c_str();
    auto* wave = new ECWave(name);
    wave->SetVoiceTrack(0, track);
    MCTime d;
    d.SetMode(MCTime::kClock);
    d.SetSeconds(1.0f);
    wave->SetDuration(&d);
    // The clips go in as commands, without the view's own insertion. The document is saved and
    // closed afterwards, so the undo count below starts afresh.
    auto* add = new CCAdd(wave, conductor->GetTrack(2, track, 0), FCMidi::MidiNull());
    add->SetSynchronous(1);
    add->Apply(perf);
  }
  const std::string saved = g_dir + "/twelve.qzm";
  ASSERT_TRUE(doc->OnSaveDocument(saved.c_str()));
  g_template->CloseAllDocuments(TRUE);
  Pump();
  // Opened again: the view is made and shown over it.
  ASSERT_NE(Open(saved), nullptr);
  EXPECT_EQ(conductor->GetMaxTrackNumber(2), 12);
  EXPECT_EQ(Waves(perf).size(), 2u);
  // Making the view may not create tracks or edits, or merely looking at a file would mark it as
  // changed.
  EXPECT_EQ(perf->GetUndoCount(), 0);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(panel->GetTrackCount(), 12);
  EXPECT_EQ(area->GetTrackCount(), 12);
  EXPECT_EQ(area->GetWaveCount(3), 1);
  EXPECT_EQ(area->GetWaveCount(10), 1);
  EXPECT_EQ(area->GetWaveCount(-1), 2);
}

TEST_F(Sonoscope, ARowWithoutATrackGetsOneInTheStepOfItsFirstInsertion) {
  SaveIntPreference(SONOSCOPE_WAVE_SECTION, "Track Count", 6);
  const std::string a = Sox("row5.wav", "-r 22050 -b 16 -c 1", 1.0);
  ASSERT_NE(Open(), nullptr);
  // The test needs a row 5 that has no track behind it, which six rows and a shorter track list
  // provide.
  const int before = conductor->GetMaxTrackNumber(2);
  ASSERT_LT(before, 5);
  EXPECT_EQ(panel->GetTrackCount(), std::max(6, before));
  const int steps = perf->GetUndoCount();
  InsertThroughDialog(5, 1.0f, {"row5.wav"});
  EXPECT_EQ(conductor->GetMaxTrackNumber(2), 5);
  ASSERT_EQ(Waves(perf).size(), 1u);
  EXPECT_EQ(TrackOf(Waves(perf)[0]), 5);
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  EXPECT_EQ(UndoLabel(perf), CString("Add Wave"));
  // One undo must take back the clip together with the tracks made for it.
  perf->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_EQ(Waves(perf).size(), 0u);
  EXPECT_EQ(conductor->GetMaxTrackNumber(2), before);
  EXPECT_EQ(area->GetWaveCount(-1), 0);
}

// ---------------------------------------------------------------------------
// Insertion.

TEST_F(Sonoscope, ThreeFilesLandOneAfterAnotherInOneUndoStep) {
  // Rate, sample size and channels differ, so sizes in bytes say nothing about order or length;
  // the positions have to come from the real durations.
  Sox("one.wav", "-r 22050 -b 16 -c 1", 1.5);
  Sox("two.wav", "-r 11025 -b 8 -e unsigned -c 2", 2.25);
  Sox("three.wav", "-r 44100 -b 16 -c 2", 0.5);
  ASSERT_NE(Open(), nullptr);
  const int steps = perf->GetUndoCount();
  InsertThroughDialog(2, 10.0f, {"one.wav", "two.wav", "three.wav"});
  auto waves = Waves(perf);
  ASSERT_EQ(waves.size(), 3u);
  std::sort(waves.begin(), waves.end(), [&](ECWave* x, ECWave* y) { return *x->GetTime() < *y->GetTime(); });
  const float expected[3] = {10.0f, 11.5f, 13.75f};
  const float lengths[3] = {1.5f, 2.25f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Seconds(sequence, *waves[i]->GetTime()), expected[i], 0.002) << i;
    EXPECT_NEAR(waves[i]->GetDuration()->GetSeconds(), lengths[i], 0.002) << i;
    EXPECT_EQ(TrackOf(waves[i]), 2);
  }
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  EXPECT_EQ(UndoLabel(perf), CString("Add Wave"));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(area->GetWaveCount(2), 3);
  perf->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_EQ(Waves(perf).size(), 0u);
  EXPECT_EQ(area->GetWaveCount(-1), 0);
}

TEST_F(Sonoscope, AFileEndingPastTheLastMeasureAddsJustEnoughMeasuresInItsStep) {
  Sox("late.wav", "-r 22050 -b 16 -c 1", 2.5);
  // Four 4/4 measures at 60 quarters a minute: the piece ends at 16 s.
  ASSERT_NE(Open(Midi(60, 4)), nullptr);
  ASSERT_EQ(conductor->GetMaxMeasureNumber(), 4);
  ASSERT_NEAR(Seconds(sequence, conductor->GetMaxMeasureEndTime()), 16.0f, 0.001);
  // At 12 s it ends at 14.5 s: no measure.
  InsertThroughDialog(1, 12.0f, {"late.wav"});
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 4);
  // At 15 s it ends at 17.5 s: exactly one more, in the same step.
  const int steps = perf->GetUndoCount();
  InsertThroughDialog(2, 15.0f, {"late.wav"});
  // Measure 5 ends at 20 s, which covers 17.5 s.
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 5);
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  EXPECT_EQ(area->GetWaveCount(-1), 2);
  perf->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 4);
  EXPECT_EQ(Waves(perf).size(), 1u);
  // A drag of the first past the end grows the piece as well.
  Mouse(WM_LBUTTONDOWN, Centre(Waves(perf)[0]), MK_LBUTTON);
  // The offset of 100 pixels is 2 s at a scale of 0.02, which this test takes as the view opens.
  const CPoint from = Centre(Waves(perf)[0]);
  Mouse(WM_MOUSEMOVE, CPoint(from.x + 100, from.y), MK_LBUTTON);  // 2 s later: 14 s to 16.5 s
  Mouse(WM_LBUTTONUP, CPoint(from.x + 100, from.y));
  EXPECT_NEAR(Seconds(sequence, *Waves(perf)[0]->GetTime()), 14.0f, 0.03);
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 5);
  // A clip another view adds at 19 s (to 21.5 s) grows it by one more.
  CString name = (g_dir + "/late.wav").c_str();
  auto* pasted = new ECWave(name);
  pasted->SetVoiceTrack(0, 3);
  MCTime at(19.0f);  // quarters at 60: seconds
  pasted->SetTime(&at);
  MCTime length;
  length.SetMode(MCTime::kClock);
  length.SetSeconds(2.5f);
  pasted->SetDuration(&length);
  // EnsureTrack gives row 3 a track if it has none; the command needs one to add to.
  auto* add = new CCAdd(pasted, panel->GetTrack(3)->EnsureTrack(), FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(perf);
  Pump();
  // A clip ending at 21.5 s passes the 20 s end of measure 5, and measure 6 reaches 24 s.
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 6);
  EXPECT_EQ(area->GetWaveCount(3), 1);
}

TEST_F(Sonoscope, AFloatingPointFileIsRefused) {
  Sox("float.wav", "-r 44100 -e floating-point -b 32 -c 1", 1.0);
  ASSERT_NE(Open(), nullptr);
  const int steps = perf->GetUndoCount();
  InsertThroughDialog(1, 0.0f, {"float.wav"});
  EXPECT_EQ(Waves(perf).size(), 0u);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Wave files must be in standard PCM format.");
  // A refused file must not leave an empty step behind, though InsertWaves has opened one.
  EXPECT_EQ(perf->GetUndoCount(), steps);
  g_boxes.clear();
  MCTime zero;
  // InsertWaves is called directly, past the dialog, so a path that does not exist can reach it.
  EXPECT_EQ(frame->InsertWaves(1, zero, {CString((g_dir + "/missing.wav").c_str())}), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Error opening file " + g_dir + "/missing.wav.");
}

// ---------------------------------------------------------------------------
// Clips.

class SonoscopeClips : public Sonoscope {
 protected:
  // Three 1-second clips: at 1 s on track 1, at 3 s on track 2, at 1 s on 3.
  void SetUp() override {
    Sonoscope::SetUp();
    Sox("c1.wav", "-r 22050 -b 16 -c 1", 1.0);
    ASSERT_NE(Open(), nullptr);
    // At this scale the clips start at x = 50, 150 and 50 and are 50 pixels wide.
    area->SetScale(0.02f);
    InsertThroughDialog(1, 1.0f, {"c1.wav"});
    InsertThroughDialog(2, 3.0f, {"c1.wav"});
    InsertThroughDialog(3, 1.0f, {"c1.wav"});
    auto waves = Waves(perf);
    ASSERT_EQ(waves.size(), 3u);
    // Indexed by track number, so element 0 stays null. The index is the track at the start; after
    // a clip is moved or a track removed it no longer gives the current row.
    for (ECWave* w : waves) on[TrackOf(w)] = w;
    g_states.clear();
  }
  ECWave* on[4] = {};
};

TEST_F(SonoscopeClips, AClickSelectsOneClipAndEmptySpaceClearsTheSelection) {
  Mouse(WM_LBUTTONDOWN, Centre(on[2]), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(on[2]));
  EXPECT_EQ(area->GetSingleSelectedWave(), panel->FindView(on[2]));
  // State 1701 goes with a selection and 1700, further down, with clearing it.
  EXPECT_EQ(Count(1701), 1);
  EXPECT_EQ(perf->GetUndoCount() > 0 ? UndoLabel(perf) : CString(), CString("Add Wave"));  // nothing moved
  EXPECT_TRUE(frame->GetWaveBar().IsTimeEnabled());
  EXPECT_NEAR(frame->GetWaveBar().GetStartTime().GetSeconds(), 3.0f, 0.01);
  EXPECT_NEAR(frame->GetWaveBar().GetStopTime().GetSeconds(), 4.0f, 0.01);
  // Control adds another; the fields show the span.
  Mouse(WM_LBUTTONDOWN, Centre(on[1]), MK_LBUTTON | MK_CONTROL);
  Mouse(WM_LBUTTONUP, Centre(on[1]));
  EXPECT_EQ(area->GetSelection().GetCount(), 2);
  // With two clips the fields give the earliest start and the latest stop, here 1 s from one clip
  // and 4 s from the other.
  EXPECT_NEAR(frame->GetWaveBar().GetStartTime().GetSeconds(), 1.0f, 0.01);
  EXPECT_NEAR(frame->GetWaveBar().GetStopTime().GetSeconds(), 4.0f, 0.01);
  g_states.clear();
  Mouse(WM_LBUTTONDOWN, CPoint(600, 30), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, CPoint(600, 30));
  EXPECT_EQ(area->GetSelection().GetCount(), 0);
  EXPECT_EQ(Count(1700), 1);
}

TEST_F(SonoscopeClips, DraggingOneClipToRowFourAndOneSecondLaterIsOneEditStep) {
  const int steps = perf->GetUndoCount();
  // The handler is a lambda without captures, as a plain function pointer is wanted, so the ids go
  // into a static list that must be emptied first.
  static std::vector<int> ids;
  ids.clear();
  perf->AddCommandHandler(
      [](ECBase*, int phase, void* commands, void*) {
        if (phase == 1)
          for (POSITION pos = static_cast<MCCommandList*>(commands)->GetHeadPosition(); pos;)
            ids.push_back(static_cast<MCCommandList*>(commands)->GetNextCommand(pos)->GetCommandId());
        return 1;
      },
      nullptr);
  const CPoint from = Centre(on[2]);
  const CPoint to(from.x + 50, area->TRACKtoVP(4) + 20);  // 50 pixels: 1 s
  Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, CPoint(from.x + 20, from.y + 20), MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, to);
  EXPECT_EQ(TrackOf(on[2]), 4);
  EXPECT_EQ(on[2]->GetVoiceTrack()->GetValue() & 0xF, 0);
  // Row 4 had no track: it is added, then one batch of a track edit and a
  // time edit, all in the one step.
  EXPECT_EQ(ids, (std::vector<int>{11, 21, 29}));
  // The track is added ahead of the edits, as it has to exist before a clip can be moved to it.
  EXPECT_EQ(conductor->GetMaxTrackNumber(2), 4);
  EXPECT_NEAR(Seconds(sequence, *on[2]->GetTime()), 4.0f, 0.03);
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  EXPECT_EQ(UndoLabel(perf), CString("Edit Wave"));
  EXPECT_EQ(area->GetWaveCount(4), 1);
  EXPECT_EQ(area->GetWaveCount(2), 0);
  EXPECT_EQ(area->GetSingleSelectedWave(), panel->FindView(on[2]));
  perf->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_EQ(conductor->GetMaxTrackNumber(2), 3);
  EXPECT_EQ(TrackOf(on[2]), 2);
  EXPECT_NEAR(Seconds(sequence, *on[2]->GetTime()), 3.0f, 0.001);
  EXPECT_EQ(area->GetWaveCount(2), 1);
}

TEST_F(SonoscopeClips, TwoClipsDraggedTogetherKeepTheirRowsAndEscapeCancels) {
  Mouse(WM_LBUTTONDOWN, Centre(on[1]), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(on[1]));
  Mouse(WM_LBUTTONDOWN, Centre(on[3]), MK_LBUTTON | MK_CONTROL);
  Mouse(WM_LBUTTONUP, Centre(on[3]));
  ASSERT_EQ(area->GetSelection().GetCount(), 2);
  // Escape during a drag: nothing is edited and the clips go back.
  const int steps = perf->GetUndoCount();
  const CRect before = panel->FindView(on[1])->GetWaveRect();
  CPoint from = Centre(on[1]);
  Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
  // The mouse goes two seconds right and one row down without letting go, so the clip is moved on
  // screen while the document is still untouched.
  Mouse(WM_MOUSEMOVE, CPoint(from.x + 100, from.y + 45), MK_LBUTTON);
  EXPECT_NE(panel->FindView(on[1])->GetWaveRect(), before);
  ::SendMessage(area->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  // The release after Escape must not complete the drag.
  Mouse(WM_LBUTTONUP, CPoint(from.x + 100, from.y + 45));
  EXPECT_EQ(perf->GetUndoCount(), steps);
  EXPECT_EQ(panel->FindView(on[1])->GetWaveRect(), before);
  EXPECT_NEAR(Seconds(sequence, *on[1]->GetTime()), 1.0f, 0.001);
  // Down and right: both move right by the same time, rows kept.
  from = Centre(on[1]);
  Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
  Mouse(WM_MOUSEMOVE, CPoint(from.x + 100, from.y + 45), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, CPoint(from.x + 100, from.y + 45));
  // With several clips selected the vertical movement is ignored, even though the mouse ended on
  // row 2.
  EXPECT_EQ(TrackOf(on[1]), 1);
  EXPECT_EQ(TrackOf(on[3]), 3);
  EXPECT_NEAR(Seconds(sequence, *on[1]->GetTime()), 3.0f, 0.03);
  EXPECT_NEAR(Seconds(sequence, *on[3]->GetTime()), 3.0f, 0.03);
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
}

TEST_F(SonoscopeClips, DeletingTwoClipsIsOneStep) {
  Mouse(WM_LBUTTONDOWN, Centre(on[1]), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(on[1]));
  Mouse(WM_LBUTTONDOWN, Centre(on[2]), MK_LBUTTON | MK_CONTROL);
  Mouse(WM_LBUTTONUP, Centre(on[2]));
  const int steps = perf->GetUndoCount();
  ::SendMessage(area->m_hWnd, WM_KEYDOWN, VK_DELETE, 0);
  Pump();
  // Waits instead of checking at once, so a deletion finished by a later message is accepted too.
  EXPECT_TRUE(PumpUntil([&] { return Waves(perf).size() == 1u; }));
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  EXPECT_EQ(UndoLabel(perf), CString("Delete Wave"));
  EXPECT_EQ(area->GetWaveCount(-1), 1);
  EXPECT_EQ(area->GetSelection().GetCount(), 0);
}

TEST_F(SonoscopeClips, TheStartFieldsSpinIsOneUndoableStepAndTheStopFieldFollows) {
  // In measures: the clip at 3 s starts at bar 2, beat 3 (2 s a measure).
  ::SendMessage(frame->GetWaveBar().GetDlgItem(IDC_WAVE_MEASURES)->m_hWnd, BM_CLICK, 0, 0);
  Pump();
  Mouse(WM_LBUTTONDOWN, Centre(on[2]), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(on[2]));
  doc->SetModifiedFlag(FALSE);
  const int steps = perf->GetUndoCount();
  MCTimeEdit& start = frame->GetWaveBar().StartField();
  // 3 s is one measure of 2 s and two beats of 0.5 s, hence bar 2, beat 3.
  ASSERT_EQ(std::string((const char*)Text(start)), "002:03:000");
  // The beat group clicked, then the up arrow key.
  bool clicked = false;
  // Character 6 follows the beat digits. The search finds its position without knowing the font,
  // and clicking 2 pixels to the left lands in the beat group.
  for (int x = 0; x < 200 && !clicked; ++x)
    if (LOWORD(start.SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(x, 6))) == 6) {
      QTest::mouseClick(PfClientWidget(start.m_hWnd), Qt::LeftButton, {}, QPoint(x - 2, 6));
      clicked = true;
    }
  ASSERT_TRUE(clicked);
  Pump();
  QTest::keyClick(PfClientWidget(start.m_hWnd), Qt::Key_Up);
  Pump();
  EXPECT_EQ(std::string((const char*)Text(start)), "002:04:000");
  EXPECT_NEAR(Seconds(sequence, *on[2]->GetTime()), 3.5f, 0.002);
  // The stop is 4.5 s: two measures and one beat, hence bar 3, beat 2.
  EXPECT_EQ(std::string((const char*)Text(frame->GetWaveBar().StopField())), "003:02:000");
  EXPECT_EQ(perf->GetUndoCount(), steps + 1);
  EXPECT_EQ(UndoLabel(perf), CString("Edit Wave"));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(panel->FindView(on[2])->GetWaveRect().left, 175);
  perf->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_NEAR(Seconds(sequence, *on[2]->GetTime()), 3.0f, 0.002);
  EXPECT_EQ(panel->FindView(on[2])->GetWaveRect().left, 150);

  // In seconds: the seconds group clicked, then the up arrow key.
  ::SendMessage(frame->GetWaveBar().GetDlgItem(IDC_WAVE_SECONDS)->m_hWnd, BM_CLICK, 0, 0);
  Pump();
  ASSERT_EQ(std::string((const char*)Text(start)), "0:00:03.000");
  clicked = false;
  // In the clock format character 7 follows the seconds digits, so the arrow steps by a whole
  // second.
  for (int x = 0; x < 200 && !clicked; ++x)
    if (LOWORD(start.SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(x, 6))) == 7) {
      QTest::mouseClick(PfClientWidget(start.m_hWnd), Qt::LeftButton, {}, QPoint(x - 2, 6));
      clicked = true;
    }
  ASSERT_TRUE(clicked);
  Pump();
  QTest::keyClick(PfClientWidget(start.m_hWnd), Qt::Key_Up);
  Pump();
  EXPECT_EQ(std::string((const char*)Text(start)), "0:00:04.000");
  EXPECT_NEAR(Seconds(sequence, *on[2]->GetTime()), 4.0f, 0.002);
  EXPECT_EQ(std::string((const char*)Text(frame->GetWaveBar().StopField())), "0:00:05.000");
  EXPECT_EQ(UndoLabel(perf), CString("Edit Wave"));
  perf->GetCommandMgr().Undo(1);
  Pump();
  EXPECT_NEAR(Seconds(sequence, *on[2]->GetTime()), 3.0f, 0.002);
}

TEST_F(SonoscopeClips, SelectionsAndTrackStatesFromElsewhereReachTheView) {
  // Another view selects two clips, then one of them alone.
  MCEventList both;
  // SCSelection takes a list of events or a single one; both forms are used here.
  both.AddTail(on[1]);
  both.AddTail(on[3]);
  auto* select = new SCSelection(1701, &both);
  select->SetSynchronous(1);
  select->Apply(perf);
  Pump();
  EXPECT_EQ(area->GetSelection().GetCount(), 2);
  EXPECT_TRUE(panel->FindView(on[3])->IsSelected());
  select = new SCSelection(1701, on[1]);
  select->SetSynchronous(1);
  select->Apply(perf);
  Pump();
  EXPECT_EQ(area->GetSingleSelectedWave(), panel->FindView(on[1]));
  EXPECT_FALSE(panel->FindView(on[3])->IsSelected());
  // The engine's states: track 2 armed, track 3 muted, track 1 at half volume.
  auto* armed = new SCTrack(SCTrack::kRecordConfig);
  armed->SetTrackType(2);
  // One state can name tracks to arm and tracks to disarm; the forms must read both lists.
  armed->AddOnTrack(2);
  armed->AddOffTrack(1);
  armed->SetSynchronous(1);
  armed->Apply(perf);
  auto* muted = new SCTrack(SCTrack::kMute);
  muted->SetTrackType(2);
  muted->SetTrack(3);
  muted->SetValue(1);
  muted->SetSynchronous(1);
  muted->Apply(perf);
  auto* gain = new SCTrack(SCTrack::kGain);
  gain->SetTrackType(2);
  gain->SetTrack(1);
  // Gain travels in ten-thousandths, so 5000 is a volume of 0.5.
  gain->SetValue(5000);
  gain->SetSynchronous(1);
  gain->Apply(perf);
  Pump();
  EXPECT_EQ(panel->GetTrack(2)->GetRecordMode(), 1);
  EXPECT_EQ(panel->GetTrack(2)->StateStrip().ModeButton().GetButtonState(), 1);
  EXPECT_EQ(panel->GetTrack(1)->GetRecordMode(), 0);
  EXPECT_TRUE(panel->GetTrack(3)->IsMuted());
  EXPECT_FALSE(panel->GetTrack(2)->IsMuted());
  EXPECT_NEAR(panel->GetTrack(1)->GetVolume(), 0.5, 0.001);
}

TEST_F(SonoscopeClips, ARemovedTrackTakesItsClipsAndTheLaterRowsMoveUp) {
  Mouse(WM_LBUTTONDOWN, Centre(on[2]), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(on[2]));
  // Removing track 2 renumbers track 3, so on[3] is found on row 2 afterwards.
  auto* remove = new CCRemoveTrack(conductor->GetTrack(2, 2, 0));
  remove->SetSynchronous(1);
  remove->Apply(perf);
  Pump();
  EXPECT_EQ(conductor->GetMaxTrackNumber(2), 2);
  EXPECT_EQ(area->GetWaveCount(-1), 2);
  EXPECT_EQ(area->GetWaveCount(2), 1);
  EXPECT_EQ(panel->FindView(on[3]), panel->GetTrack(2)->FindWave(on[3]));
  EXPECT_EQ(area->GetSelection().GetCount(), 0);
  // A forced paint exercises the drawing once the removed clip is gone from rows and selection.
  area->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
}

TEST_F(SonoscopeClips, InsertModeFollowsTheEditModeAndAClickOpensTheDialogThere) {
  (new SCMode(1502))->Apply(perf);  // as the main frame hands it on
  Pump();
  ASSERT_TRUE(area->GetInsertMode());
  // The marker snaps to the top of the row under the mouse.
  Mouse(WM_MOUSEMOVE, CPoint(625, area->TRACKtoVP(3) + 30));
  // Row 3 starts at 105; offsets 30 and 44, the row's last pixel, both snap to it, while x follows
  // the mouse.
  EXPECT_EQ(area->GetLastPoint(), CPoint(625, area->TRACKtoVP(3)));
  Mouse(WM_MOUSEMOVE, CPoint(625, area->TRACKtoVP(3) + 44));
  EXPECT_EQ(area->GetLastPoint(), CPoint(625, area->TRACKtoVP(3)));
  QImage marker = PfGrabWindow(area->m_hWnd).convertToFormat(QImage::Format_RGB32);
  marker.save(uitest::Artifact("sonoscope_insert_marker.png").c_str());
  CPoint at(625, area->TRACKtoVP(3) + 10);
  area->VPtoLP(&at, 1);
  // The point lies on the marker, 10 pixels below its top, where it has to be red.
  EXPECT_EQ(PixelAt(marker, at), qRgb(255, 0, 0));
  // A click at 12.5 s on row 3: the dialog opens preset there.
  int track = 0;
  float seconds = -1;
  // The dialog is cancelled, yet its presets can be read afterwards: 625 * 0.02 = 12.5 s on row 3.
  g_fileAnswer.clear();
  Mouse(WM_LBUTTONDOWN, CPoint(625, area->TRACKtoVP(3) + 10), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, CPoint(625, area->TRACKtoVP(3) + 10));
  track = frame->GetOpenDialog().GetTrack();
  seconds = frame->GetOpenDialog().GetTime().GetSeconds();
  EXPECT_EQ(track, 3);
  EXPECT_NEAR(seconds, 12.5f, 0.001);
  EXPECT_EQ(Waves(perf).size(), 3u);
  (new SCMode(1500))->Apply(perf);
  Pump();
  EXPECT_FALSE(area->GetInsertMode());
}

TEST_F(SonoscopeClips, ADoubleClickOpensTheClipsFileThroughTheShellOrSaysWhyNot) {
  static std::vector<std::string> opened;
  opened.clear();
  PfShellOpenHook previous = PfSetShellOpenHook([](const char* url) {
    opened.push_back(url);
    return TRUE;
  });
  Mouse(WM_LBUTTONDOWN, Centre(on[1]), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(on[1]));
  Mouse(WM_LBUTTONDBLCLK, Centre(on[1]), MK_LBUTTON);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "file://" + g_dir + "/c1.wav");
  EXPECT_TRUE(g_boxes.empty());
  // The file gone: nothing opens and the user is told.
  ASSERT_EQ(rename((g_dir + "/c1.wav").c_str(), (g_dir + "/c1.gone").c_str()), 0);
  Mouse(WM_LBUTTONDBLCLK, Centre(on[1]), MK_LBUTTON);
  EXPECT_EQ(opened.size(), 1u);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "The wave file " + g_dir + "/c1.wav could not be opened.");
  // The file's name and the hook are put back, since both outlast this test.
  rename((g_dir + "/c1.gone").c_str(), (g_dir + "/c1.wav").c_str());
  PfSetShellOpenHook(previous);
}

TEST_F(SonoscopeClips, ThePlayCursorFollowsTheEnginesLocationAndPicturesShowTheWindow) {
  area->ScrollTo(CPoint(0, 0));
  Mouse(WM_LBUTTONDOWN, Centre(on[2]), MK_LBUTTON);
  Mouse(WM_LBUTTONUP, Centre(on[2]));
  Pump();
  frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  // Taken before playback as a reference for what the cursor covers and must uncover.
  QImage before = PfGrabWindow(area->m_hWnd).convertToFormat(QImage::Format_RGB32);
  // Selected and plain clips in their colours.
  auto pixel = [&](const QImage& image, CPoint view) {
    area->VPtoLP(&view, 1);
    return PixelAt(image, view);
  };
  EXPECT_EQ(pixel(before, Centre(on[2]) + CPoint(0, 15)), qRgb(0x31, 0xB5, 0xC6));
  EXPECT_EQ(pixel(before, Centre(on[1]) + CPoint(0, 15)), qRgb(0x00, 0x7B, 0xA5));
  // Playing from 2.5 s: the cursor at x 125, in the highlight colour.
  doc->GetSequence()->GetLocation() = MCTime(5.0f);
  // Hint 3302 starts the following of the location and 3309 stops it, as the highlight timer
  // shows. Location 5 is in quarters: 2.5 s, x = 125.
  doc->UpdateAllViews(nullptr, 3302, nullptr);
  Pump();
  EXPECT_NE(area->GetHighlightTimer(), 0u);
  EXPECT_EQ(area->GetCursorX(), 125);
  QImage during = PfGrabWindow(area->m_hWnd).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(pixel(during, CPoint(125, 5)), qRgb(255, 255, 0));
  frame->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PfSaveWindowPng(frame->m_hWnd, uitest::Artifact("sonoscope_seconds.png").c_str());
  doc->GetSequence()->GetLocation() = MCTime(7.0f);  // 3.5 s: x 175
  // No update is sent this time; the view's timer has to notice the new location, so the test
  // pumps until it does.
  EXPECT_TRUE(PumpUntil([&] { return area->GetCursorX() == 175; }));
  QImage later = PfGrabWindow(area->m_hWnd).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(pixel(later, CPoint(175, 5)), qRgb(255, 255, 0));
  // The cursor's old place must look as it did before playback.
  EXPECT_EQ(pixel(later, CPoint(125, 5)), pixel(before, CPoint(125, 5)));
  doc->UpdateAllViews(nullptr, 3309, nullptr);
  EXPECT_EQ(area->GetHighlightTimer(), 0u);
  // Following: a located time beyond the right edge is brought to 10 pixels
  // from the left; one in sight does not scroll.
  SCTime far(1901, MCTime(80.0f));  // 40 s: x 2000
  // The state travels as the update hint by a cast, under code 1901. 80 quarters are 40 s or x =
  // 2000, so the view starts at 1990, and x = 2050 is then 60 pixels in.
  doc->UpdateAllViews(nullptr, 1901, reinterpret_cast<CObject*>(&far));
  Pump();
  EXPECT_EQ(area->GetScrollOffset().x, 2000 - 10);
  SCTime near(1901, MCTime(82.0f));  // 41 s: x 2050, in sight
  doc->UpdateAllViews(nullptr, 1901, reinterpret_cast<CObject*>(&near));
  Pump();
  EXPECT_EQ(area->GetScrollOffset().x, 2000 - 10);
  area->ScrollTo(CPoint(0, 0));
  Pump();
  QImage after = PfGrabWindow(area->m_hWnd).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(pixel(after, CPoint(175, 5)), pixel(before, CPoint(175, 5)));
  // The measures ruler.
  ::SendMessage(frame->GetWaveBar().GetDlgItem(IDC_WAVE_MEASURES)->m_hWnd, BM_CLICK, 0, 0);
  Pump();
  frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Pump();
  PfSaveWindowPng(frame->m_hWnd, uitest::Artifact("sonoscope_measures.png").c_str());
}

// ---------------------------------------------------------------------------
// Forms.

TEST_F(Sonoscope, FormControlsSendTrackStates) {
  ASSERT_NE(Open(), nullptr);
  CWaveTrack* form = panel->GetTrack(1);
  ASSERT_NE(form, nullptr);
  // Pairs of state code and value for wave tracks, sent to this list through the handler's last
  // argument.
  std::vector<std::pair<int, int>> sent;
  perf->GetStateMgr().AddStateHandler(
      [](ECBase*, int, void* state, void* out) {
        if (auto* t = dynamic_cast<SCTrack*>(static_cast<SCBase*>(state)))
          if (t->GetTrackType() == 2)
            static_cast<std::vector<std::pair<int, int>>*>(out)->push_back({t->GetCode(), t->GetValue()});
        return 1;
      },
      &sent);
  doc->SetModifiedFlag(FALSE);
  // The dial is set first, because the value sent after the notification below has to be the new
  // one.
  form->VolumeDial().SetValue(0.75);
  ::SendMessage(form->m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_TRACK_VOLUME, 12416), (LPARAM)form->VolumeDial().m_hWnd);
  Pump();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), std::make_pair(3406, 7500));
  EXPECT_TRUE(doc->IsModified());
  doc->SetModifiedFlag(FALSE);
  sent.clear();
  Click(form->StateStrip().ModeButton());
  Pump();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().first, 3402);
  EXPECT_EQ(sent.back().second, 1);
  // Arming a track is no change to the piece, unlike volume and mute, so the modified mark must
  // stay off.
  EXPECT_FALSE(doc->IsModified());
  sent.clear();
  Click(form->StateStrip().MuteButton());
  Pump();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), std::make_pair(3400, 1));
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(form->IsMuted());
}

// ---------------------------------------------------------------------------
// Recordings.

class SonoscopeRecording : public Sonoscope {
 protected:
  void SetUp() override {
    Sonoscope::SetUp();
    ASSERT_NE(Open(), nullptr);
    // The recording state names the track's data object, so the track must exist before a
    // recording can be reported.
    track2 = panel->GetTrack(2) ? panel->GetTrack(2)->EnsureTrack() : nullptr;
    ASSERT_NE(track2, nullptr);
    data = dynamic_cast<DCsqWaveTrack*>(track2->GetData(0, 1));
    ASSERT_NE(data, nullptr);
  }
  // The state the engine sends when a recording on track 2 stops: a new
  // temporary file (22.05 kHz stereo, 1.5 s) recorded from 4 s on.
  std::string Recorded(const std::string& name = "SM000001.wav") {
    // The answer to the save dialog must be set before this is called, because the dialog comes up
    // while the state is handled.
    const std::string temp = Sox(name, "-r 22050 -b 16 -c 2", 1.5);
    auto* info = new SCWaveInfo(SCWaveInfo::kWaveRecorded);
    info->SetFilename(temp.c_str());
    info->SetTime(MCTime(8.0f));  // 8 quarters at 120: 4 s
    info->SetTrack(data);
    info->SetSynchronous(1);
    info->Apply(perf);
    Pump();
    return temp;
  }
  static std::string Soxi(const std::string& option, const std::string& path) {
    // Returns soxi's answer without its newline, or an empty string if it could not be run, which
    // then fails the comparison.
    std::string out;
    FILE* p = popen(("soxi " + option + " '" + path + "' 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buffer[128];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  ECWaveTrack* track2 = nullptr;
  DCsqWaveTrack* data = nullptr;
};

TEST_F(SonoscopeRecording, AKeptRecordingIsWhereAskedAndAClipAtItsStart) {
  const std::string target = g_dir + "/take.wav";
  // An older file of that name is replaced.
  Sox("take.wav", "-r 8000 -b 8 -e unsigned -c 1", 0.2);
  // The old file was 8000 Hz mono and 0.2 s long, so the values read from the target show that it
  // was replaced.
  g_fileAnswer = target;
  const std::string temp = Recorded();
  EXPECT_NE(access(temp.c_str(), F_OK), 0) << "the temporary file was moved";
  EXPECT_EQ(Soxi("-r", target), "22050");
  EXPECT_EQ(Soxi("-c", target), "2");
  EXPECT_EQ(Soxi("-D", target), "1.500000");
  auto waves = Waves(perf);
  ASSERT_EQ(waves.size(), 1u);
  EXPECT_EQ(std::string((const char*)waves[0]->GetFileName()), target);
  EXPECT_EQ(TrackOf(waves[0]), 2);
  EXPECT_NEAR(Seconds(sequence, *waves[0]->GetTime()), 4.0f, 0.001);
  EXPECT_EQ(UndoLabel(perf), CString("Add Wave"));
  EXPECT_EQ(area->GetWaveCount(2), 1);
  EXPECT_TRUE(g_boxes.empty());
}

TEST_F(SonoscopeRecording, CancelDeletesTheTemporaryFileAndItsOwnNameKeepsIt) {
  g_fileAnswer.clear();
  const std::string temp = Recorded();
  // With no name chosen, neither the file nor a clip may remain.
  EXPECT_NE(access(temp.c_str(), F_OK), 0);
  EXPECT_EQ(Waves(perf).size(), 0u);
  // Kept under the temporary file's own name: the recording stays.
  const std::string second = g_dir + "/SM000002.wav";
  // Target and temporary file are now the same, so moving must not end in deleting it.
  g_fileAnswer = second;
  Recorded("SM000002.wav");
  EXPECT_EQ(access(second.c_str(), F_OK), 0);
  EXPECT_EQ(Soxi("-D", second), "1.500000");
  ASSERT_EQ(Waves(perf).size(), 1u);
}

TEST_F(SonoscopeRecording, ATargetThatCannotBeWrittenKeepsTheRecordingAndSaysWhere) {
  // A read-only folder; for a user who may write anywhere, the kernel's
  // read-only sysfs (another file system, so the copy beside it fails too).
  std::string folder = g_dir + "/locked";
  mkdir(folder.c_str(), 0755);
  chmod(folder.c_str(), 0555);
  if (geteuid() == 0) folder = "/sys";
  const std::string target = folder + "/take.wav";
  g_fileAnswer = target;
  const std::string temp = Recorded();
  // A failed move must lose nothing: the recording stays where it was, no clip points at the
  // missing target, and the one message names both paths.
  EXPECT_EQ(access(temp.c_str(), F_OK), 0) << "the recording stays";
  EXPECT_NE(access(target.c_str(), F_OK), 0);
  EXPECT_EQ(Waves(perf).size(), 0u);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].find(temp), std::string::npos) << g_boxes[0];
  EXPECT_NE(g_boxes[0].find(target), std::string::npos) << g_boxes[0];
  // Made writable again so that the folder can be cleared away later.
  chmod((g_dir + "/locked").c_str(), 0755);
}

}  // namespace
