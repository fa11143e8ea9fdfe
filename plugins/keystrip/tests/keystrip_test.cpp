// The piano-roll plug-in, headless: loaded by the program's loader, its view
// record and data records; the note-bars geometry, snapping and scale; the
// splitter's layout, divider snapping and tips; division marks, hit tests,
// finding and drawing bars; and the whole window over a MIDI file that
// python3-mido wrote: first start, markers, zoom, preferences, pictures and
// the play line.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "interface/controls/MCTimeEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/midifile/MCMidiFile.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "kernwood/transfer/MCTransfer.h"
#include "keystrip/CEnvelopeView.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/DCprData.h"
#include "keystrip/KeystripIds.h"
#include "pane_pictures.h"
#include "platform/drag_testing.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "plugin_host.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"
#include "sequencer/SCSequence.h"
#include "sequencer/Sequencer.h"
#include "structure_support.h"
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

// Counts the inspector commands the views send it.
class MainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(MainFrame)
  DECLARE_MESSAGE_MAP()
 public:
  static int s_inspector;
  afx_msg void OnInspector() { ++s_inspector; }
};
IMPLEMENT_DYNCREATE(MainFrame, CMDIFrameWnd)
int MainFrame::s_inspector = 0;
BEGIN_MESSAGE_MAP(MainFrame, CMDIFrameWnd)
ON_COMMAND(ID_EDIT_INSPECTOR, OnInspector)
END_MESSAGE_MAP()

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("KeystripTest") {}
};

TestApp* g_app = nullptr;
MCOpusTemplate* g_template = nullptr;
std::string g_dir;

void Pump() { PfUiProcessPending(); }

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
// the plug-in through the loader.
void Start() {
  if (g_app) return;
  const pluginhost::Tables tables{"keystrip-test", kStrings,  std::size(kStrings),
                                  IDR_MAIN,        kMainMenu, std::size(kMainMenu),
                                  IDR_SONG,        kSongMenu, std::size(kSongMenu)};
  pluginhost::Start(tables, KEYSTRIP_PLUGIN, &g_dir);
  if (::testing::Test::HasFatalFailure()) return;
  g_app = new TestApp;
  g_app->m_pMainWnd = pluginhost::ShowMainFrame(RUNTIME_CLASS(MainFrame), IDR_MAIN, 1000, 760);
  ASSERT_NE(g_app->m_pMainWnd, nullptr);
  g_template = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
}

std::string Fixture(const char* name = "keystrip.mid") {
  const std::string path = g_dir + "/" + name;
  const std::string command =
      std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR + "/plugins/keystrip/tests/make_fixture.py' '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes the fixture";
  return path;
}

CKeystripWnd* FrameOf(CDocument* doc) {
  POSITION pos = doc->GetFirstViewPosition();
  while (pos)
    if (auto* frame = dynamic_cast<CKeystripWnd*>(doc->GetNextView(pos)->GetParentFrame())) return frame;
  return nullptr;
}

// The engine's state bits, as the engine sets them (through member pointers
// of the base, so that no object is cast to a class it is not).
struct EngineState : CSequence {
  using CSequence::_AddState;
  using CSequence::_ClearState;
};

QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The picture of a pane; saved under the name.
QImage Shot(CWnd* wnd, const char* name) {
  wnd->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  PfSaveWindowPng(wnd->m_hWnd, uitest::Artifact(name).c_str());
  return PfGrabWindow(wnd->m_hWnd).convertToFormat(QImage::Format_RGB32);
}

// A pixel of the note bars at view coordinates.
QRgb At(CKeystripView* view, const QImage& image, int x, int y) {
  const CPoint offset = view->GetScrollOffset();
  return image.pixel(x - offset.x, y - offset.y);
}

class Keystrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Start(); }
  // Each test starts without preferences, as a first start does.
  void SetUp() override {
    static int n = 0;
    setenv("PF_PROFILE_DIR", (g_dir + "/profile-" + std::to_string(++n)).c_str(), 1);
    PfProfileTestReset();
  }
  void TearDown() override {
    if (g_template) g_template->CloseAllDocuments(TRUE);
    Pump();
    MCOpusDoc::SetActiveDoc(nullptr);
    MCCommandMgr::OnIdle();  // undo steps that fell off go at idle time, as in the program
  }
  // The fixture opened as the user opens a file; its piano-roll window shown.
  // A second window on the same music opens a copy of the file.
  CKeystripWnd* Open(const char* name = "keystrip.mid") {
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(Fixture(name).c_str()));
    EXPECT_NE(doc, nullptr);
    if (!doc) return nullptr;
    CKeystripWnd* frame = FrameOf(doc);
    EXPECT_NE(frame, nullptr);
    if (!frame) return nullptr;
    frame->ActivateFrame(SW_SHOWNORMAL);
    frame->MoveWindow(0, 0, 900, 700);
    frame->UpdateViews(1);
    Pump();
    return frame;
  }
  MCOpusDoc* doc = nullptr;
};

// ---------------------------------------------------------------------------
// Records.

TEST_F(Keystrip, TheLoaderRegistersTheViewAndItsDataRecords) {
  CPluginView* view = CPluginView::FindPlugin(RUNTIME_CLASS(CKeystripView));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetViewID(), 38635u);
  EXPECT_EQ(view->GetViewCode(), 5u);
  EXPECT_EQ(view->GetResID(), 16384u);
  EXPECT_EQ(view->GetOrder(), 41);
  EXPECT_EQ(view->GetFrameClass(), RUNTIME_CLASS(CKeystripWnd));
  CString title;
  EXPECT_TRUE(view->LoadTitleString(title));
  EXPECT_EQ(title, CString("Piano Roll"));
  ASSERT_NE(view->GetMenu(), nullptr);
  EXPECT_EQ(view->GetMenu()->GetMenuItemCount(), 8);
  EXPECT_EQ(GetPluginVersion(), 1);
  // Meter, note, tuplet and grace note get the piano roll's data.
  EXPECT_EQ(CPluginData::GetDataClass(5, 33), RUNTIME_CLASS(DCprMeter));
  for (int id : {27, 37, 66}) EXPECT_EQ(CPluginData::GetDataClass(5, id), RUNTIME_CLASS(DCprRect)) << id;
  CString prompt;
  EXPECT_TRUE(prompt.LoadString(38635));
  EXPECT_EQ(prompt, CString("Display Piano Roll View\nPiano Roll"));
  // The cursors of the library's folder and its button pictures.
  EXPECT_NE(::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_INSERT_NOTE)), nullptr);
  EXPECT_NE(::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_INSERT_NOTE_DRAG)), nullptr);
  for (const char* name : {"ZOOMINV0", "ZOOMOUTV2", "ENV_ADD1", "ENV_REMOVE0"})
    EXPECT_NE(MCBitmapResources::Find(name), nullptr) << name;
}

// ---------------------------------------------------------------------------
// Data and actions.

TEST(KeystripData, VelocityIsKeptBetweenZeroAndOne) {
  DCprRect r;
  EXPECT_EQ(r.GetVelocity(), 1.0f);
  const struct {
    float in, out;
  } cases[] = {{1.5f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}};
  for (const auto& c : cases) {
    r.SetVelocity(c.in);
    EXPECT_EQ(r.GetVelocity(), c.out) << c.in;
  }
}

TEST_F(Keystrip, DivisionMarksAreSortedDistinctAndReachPastSixteenBits) {
  const struct {
    int num, den;
    uint32_t length;
  } meters[] = {{4, 4, 1920}, {6, 8, 1440}, {7, 8, 1680}, {146, 4, 70080}};
  for (const auto& m : meters) {
    auto* meter = new ECMeter((unsigned char)m.num, (unsigned char)m.den, ECMeter::kComputeType);
    meter->Ref();
    DCprMeter* data = DCprMeter::Of(meter);
    ASSERT_NE(data, nullptr);
    auto& marks = data->GetDivMarks();
    ASSERT_GE(marks.GetCount(), 2);
    EXPECT_EQ(marks.GetHead()->m_nLevel, 0);
    EXPECT_EQ(marks.GetHead()->m_nTick, 0u);
    EXPECT_EQ(marks.GetTail()->m_nLevel, 0) << m.num << "/" << m.den;
    EXPECT_EQ(marks.GetTail()->m_nTick, m.length) << m.num << "/" << m.den;
    uint32_t last = 0;
    bool first = true;
    std::set<uint32_t> ticks;
    for (POSITION pos = marks.GetHeadPosition(); pos;) {
      MCDivMark* mark = marks.GetNext(pos);
      if (!first) {
        EXPECT_GT(mark->m_nTick, last);
      }
      first = false;
      last = mark->m_nTick;
      ticks.insert(mark->m_nTick);
      EXPECT_GE(mark->m_nLevel, 0);
      EXPECT_LE(mark->m_nLevel, 6);
    }
    // Every beat of the denominator is a mark.
    const uint32_t beat = 480u * 4 / (uint32_t)m.den;
    for (uint32_t t = 0; t <= m.length; t += beat) EXPECT_TRUE(ticks.count(t)) << m.num << "/" << m.den << " at " << t;
    // The data is made once and kept.
    EXPECT_EQ(DCprMeter::Of(meter), data);
    meter->Unref(1);
  }
}

// A strip chart over a window of its own, for the actions.
class Chart : public MCStripChartView {
 public:
  using MCStripChartView::m_bars;
};

struct ChartFixture {
  ChartFixture() {
    view = new Chart;
    parent.CreateEx(0, AfxRegisterWndClass(0), "chart", WS_OVERLAPPEDWINDOW, CRect(0, 0, 600, 400), nullptr, 0);
    view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 580, 380), &parent, 1);
    view->SetRowCount(128);
    view->SetRowHeight(10);
    view->SetRange(4800);
    view->SetScale(10);
  }
  ~ChartFixture() { parent.DestroyWindow(); }
  // A note at the time and pitch with its engine data, and its rectangle.
  ECNote* Note(float at, float length, int key, int velocity, int voice = 0, int track = 1) {
    auto* note = new ECNote(MCTime(at), MCTime(length));
    MCTime t(at);
    note->SetTime(&t);
    note->SetVoiceTrack(voice, track);
    if (auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 1))) {
      FCMidi on(0x90u | ((DWORD)key << 8) | ((DWORD)velocity << 16));
      data->SetNoteOnData(on);
    }
    view->m_bars.AddTail(note);
    return note;
  }
  CWnd parent;
  Chart* view;
};

TEST_F(Keystrip, StripChartGeometry) {
  ChartFixture f;
  Chart* v = f.view;
  // 4800 ticks at 10 ticks per pixel with a margin of 10: 490 wide.
  EXPECT_EQ(v->GetViewSize().cx, 490);
  const struct {
    float quarters;
    int x;
  } times[] = {{0.0f, 10}, {10.0f, 490}, {1.0f, 58}};
  for (const auto& t : times) {
    MCTime time(t.quarters);
    EXPECT_EQ(v->TIMEtoVP(time), t.x) << t.quarters;
    EXPECT_EQ(v->VPtoTIME(t.x).GetTicks(480), time.GetTicks(480)) << t.x;
  }
  // Left of the margin is time 0; right of the extent the extent's time.
  EXPECT_EQ(v->VPtoTIME(-50).GetTicks(480), 0);
  EXPECT_EQ(v->VPtoTIME(0).GetTicks(480), 0);
  EXPECT_EQ(v->VPtoTIME(10000).GetTicks(480), 4800);
  const struct { int y, row; } rows[] = {{-5, 0}, {0, 0}, {9, 0}, {10, 1}, {1279, 127}, {5000, 127}};
  for (const auto& r : rows) EXPECT_EQ(v->VPtoROW(r.y), r.row) << r.y;
  // The scale stays within 0.00001 and 1000.
  EXPECT_EQ(v->SetScale(0), 1);
  EXPECT_FLOAT_EQ(v->GetScale(), 0.00001f);
  EXPECT_EQ(v->SetScale(5000), 1);
  EXPECT_FLOAT_EQ(v->GetScale(), 1000.0f);
  EXPECT_EQ(v->SetScale(1000), 0);
  // Row steps: a line is a row, a page twelve rows.
  EXPECT_EQ(v->GetLineScroll().cy, 10);
  EXPECT_EQ(v->GetPageScroll().cy, 120);
}

TEST_F(Keystrip, HitTestsFindAndDrawBars) {
  ChartFixture f;
  ECNote* loud = f.Note(0.0f, 1.0f, 120, 127);
  ECNote* soft = f.Note(1.0f, 1.0f, 118, 0, 1, 1);
  ECNote* other = f.Note(2.0f, 1.0f, 116, 64, 0, 2);
  ECNote* empty = f.Note(3.0f, 0.0f, 114, 64);
  f.Note(0.0f, 1.0f, 10, 64);  // far below the visible part
  f.view->UpdateEventRects(1);
  CRect r;
  auto* data = dynamic_cast<DCprRect*>(loud->GetData(5, 0));
  ASSERT_NE(data, nullptr);
  data->GetRect(r);
  EXPECT_EQ(r, CRect(10, 70, 58, 81));
  EXPECT_FLOAT_EQ(data->GetVelocity(), 1.0f);
  EXPECT_FLOAT_EQ(dynamic_cast<DCprRect*>(soft->GetData(5, 0))->GetVelocity(), 0.0f);
  // A note without duration gets no rectangle.
  EXPECT_EQ(empty->GetData(5, 0), nullptr);
  // A note the engine does not know: without a preset it keeps its time and
  // gets no rectangle; with one it takes the preset's time and pitch.
  {
    auto* unknown = new ECNote(MCTime(5.0f), MCTime(1.0f));
    MCTime at(5.0f);
    unknown->SetTime(&at);
    unknown->SetVoiceTrack(0, 1);
    unknown->Ref();
    ACUpdateRects plain;
    plain.SetView(f.view);
    plain.Apply(unknown);
    EXPECT_TRUE(*unknown->GetTime() == MCTime(5.0f));
    EXPECT_EQ(unknown->GetData(5, 0), nullptr);
    ACUpdateRects preset;
    preset.SetView(f.view);
    preset.SetTime(MCTime(2.0f));
    preset.SetPitch(100);
    preset.Apply(unknown);
    EXPECT_TRUE(*unknown->GetTime() == MCTime(2.0f));
    ASSERT_NE(unknown->GetData(5, 0), nullptr);
    CRect placed;
    static_cast<DCprRect*>(unknown->GetData(5, 0))->GetRect(placed);
    EXPECT_EQ(placed, CRect(106, 270, 154, 281));
    unknown->Unref(1);
  }

  // The right edge column does not hit; one left of it hits the resize zone
  // with flag 8, the body with flag 1 only.
  const struct {
    int x, flags, part;
  } hits[] = {{58, 9, 0}, {57, 9, 8}, {57, 1, 1}, {54, 9, 8}, {53, 9, 1}, {10, 8, 0}};
  for (const auto& h : hits) {
    ACprHitTest hit;
    hit.SetPoint(CPoint(h.x, 75));
    hit.SetFlags(h.flags);
    hit.Apply(&f.view->m_bars, 1);
    EXPECT_EQ(hit.GetHitPart(), h.part) << "x " << h.x << " flags " << h.flags;
  }

  // Finding by mode, voice and track.
  loud->SetSelected(1);
  const struct {
    int mode, voice, track;
    size_t found;
  } finds[] = {{0, 0, 1, 4},     {1, 0, 1, 3},     {1, 14, 1, 4},    {1, 14, 2047, 5},
               {2, 14, 2047, 4}, {3, 14, 2047, 1}, {4, 14, 2047, 0}, {0, 0, 2, 1}};
  for (const auto& c : finds) {
    ACFindBars find;
    find.SetMode(c.mode);
    find.SetVoice(c.voice);
    find.SetTrack(c.track);
    find.Apply(&f.view->m_bars, 1);
    EXPECT_EQ((size_t)find.GetEvents().GetCount(), c.found) << "mode " << c.mode << " voice " << c.voice;
  }
  (void)other;

  // Drawing into a bitmap: square corners at 127, round ones at 0; with a
  // visible rectangle that ends before a bar, that bar is not drawn.
  CClientDC screen(f.view);
  CDC mem;
  mem.CreateCompatibleDC(&screen);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&screen, 200, 1300);
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(0, 0, 200, 1300, RGB(255, 255, 255));
  f.view->DrawBars(&mem, f.view->m_bars, RGB(0, 200, 0));
  mem.SelectObject(old);
  QImage image = PfBitmapToImage((HBITMAP)bitmap.GetSafeHandle()).convertToFormat(QImage::Format_RGB32);
  image.save(uitest::Artifact("keystrip_bars.png").c_str());
  const CPoint off = f.view->GetScrollOffset();
  auto px = [&](int x, int y) { return image.pixel(x - off.x, y - off.y); };
  EXPECT_EQ(px(11, 71), qRgb(0, 200, 0)) << "the loud bar's corner is square";
  EXPECT_EQ(px(59, 91), qRgb(255, 255, 255)) << "the soft bar's corner is cut";
  EXPECT_EQ(px(82, 96), qRgb(0, 200, 0)) << "the soft bar's middle";
  EXPECT_EQ(px(30, 1175), qRgb(255, 255, 255)) << "a bar outside the visible part is not drawn";
}

// ---------------------------------------------------------------------------
// The splitter.

TEST_F(Keystrip, SplitterLayoutDividersAndTips) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CPianoSplitter& s = frame->GetSplitter();
  // Rows: the ruler keeps its size, the envelope row shrinks with the window
  // and the note row keeps 3 pixels; the envelope row does not grow back.
  s.SetRowInfo(0, 20, 0);
  s.SetEnvelopeHeight(137);
  s.LayoutRows(700);
  int cur = 0, min = 0;
  s.GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 20);
  s.GetRowInfo(2, cur, min);
  EXPECT_EQ(cur, 137);
  s.GetRowInfo(1, cur, min);
  EXPECT_EQ(cur, 700 - 27 - 144);
  s.LayoutRows(100);
  EXPECT_EQ(s.GetEnvelopeHeight(), 100 - 3 - 20 - 14);
  s.GetRowInfo(1, cur, min);
  EXPECT_EQ(cur, 3);
  s.LayoutRows(700);
  EXPECT_EQ(s.GetEnvelopeHeight(), 63);
  s.SetColumnInfo(0, 98, 0);
  s.LayoutCols(800);
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 98);
  s.GetColumnInfo(1, cur, min);
  EXPECT_EQ(cur, 800 - 98 - 7);

  // Dividers open to their size or close.
  const int ey = 2 * ::GetSystemMetrics(SM_CYEDGE) + 1, ex = 2 * ::GetSystemMetrics(SM_CXEDGE) + 1;
  const struct {
    int hit;
    CPoint in, out;
  } snaps[] = {{101, {33, 10}, {33, ey}},    {101, {33, 11}, {33, 20 + ey}}, {201, {49, 7}, {ex, 7}},
               {201, {50, 7}, {98 + ex, 7}}, {301, {60, 5}, {98 + ex, ey}},  {316, {10, 300}, {ex, 300}},
               {102, {10, 300}, {10, 300}}};
  for (const auto& c : snaps) EXPECT_EQ(s.SnapDivider(c.hit, c.in), c.out) << c.hit;

  // Tips of 79 characters show, of 80 do not, missing ones neither.
  static const std::string tip79(79, 'x'), tip80(80, 'y');
  static const PfStringEntry tips[] = {{21500, "Prompt\nShort tip"}, {21501, nullptr}, {21502, nullptr}};
  static std::string a = "Prompt\n" + tip79, b = "Prompt\n" + tip80;
  static PfStringEntry table[] = {tips[0], {21501, a.c_str()}, {21502, b.c_str()}};
  RegisterStringTable("keystrip-tips", table, std::size(table));
  CString text;
  EXPECT_TRUE(CPianoSplitter::TipText(21500, text));
  EXPECT_EQ(text, CString("Short tip"));
  EXPECT_TRUE(CPianoSplitter::TipText(21501, text));
  EXPECT_EQ(text.GetLength(), 79);
  EXPECT_FALSE(CPianoSplitter::TipText(21502, text));
  EXPECT_FALSE(CPianoSplitter::TipText(21599, text));
  UnregisterStringTable("keystrip-tips");

  // The strip: the type box lists the seven kinds; tempo allows no adding.
  EXPECT_EQ(s.TypeBox().GetCount(), 7);
  EXPECT_EQ(s.TypeToIndex(58), 6);
  EXPECT_EQ(s.TypeToIndex(99), -1);
  EXPECT_EQ(s.GetEnvelopeType(), 58);
  EXPECT_FALSE(s.AddButton().IsWindowEnabled());
  s.SetEnvelopeType(19);
  EXPECT_TRUE(s.AddButton().IsWindowEnabled());
  // Six panes of their classes.
  EXPECT_NE(frame->GetRulerCtrlView(), nullptr);
  EXPECT_NE(frame->GetRulerView(), nullptr);
  EXPECT_NE(frame->GetPianoKeyView(), nullptr);
  EXPECT_NE(frame->GetEnvelopeView(), nullptr);
  EXPECT_NE(frame->GetEnvelopeCtrlView(), nullptr);
  EXPECT_EQ(frame->GetActiveView(), frame->GetKeystripView());
}

// ---------------------------------------------------------------------------
// The window over the fixture.

TEST_F(Keystrip, FirstStartWithoutPreferencesAndPreferencesReadBack) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  ASSERT_NE(view, nullptr);
  CPianoSplitter& s = frame->GetSplitter();
  int cur = 0, min = 0;
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 98);
  s.GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 20);
  EXPECT_EQ(s.GetEnvelopeHeight(), 137);
  EXPECT_EQ(frame->m_nGridMode, 1);
  EXPECT_EQ(frame->GetGridDiv(), 4);
  EXPECT_FLOAT_EQ(frame->m_fZoomHoriz, 10.0f);
  EXPECT_EQ(frame->m_nNoteFormat, 0);
  EXPECT_EQ(frame->m_bShowNoteNumber, 1);
  EXPECT_EQ(view->GetRowHeight(), 13);
  // Staff 1's notes only.
  EXPECT_EQ(view->GetBars().GetCount(), 20);
  // With no offset kept, the notes that start on the first screen are
  // centred in it.
  {
    CRect visible;
    view->GetVisibleRect(visible, nullptr);
    int top = INT_MAX, bottom = INT_MIN;
    for (POSITION pos = view->GetBars().GetHeadPosition(); pos;) {
      CRect r;
      if (auto* d = dynamic_cast<DCprRect*>(view->GetBars().GetNext(pos)->GetData(kKeystripViewCode, 0))) d->GetRect(r);
      if (r.IsRectEmpty() || r.left >= visible.Width()) continue;
      top = std::min(top, (int)r.top);
      bottom = std::max(bottom, (int)r.bottom);
    }
    ASSERT_LT(top, bottom);
    EXPECT_NE(view->GetScrollOffset().y, view->NOTEtoVP(72));
    // The test's frame is resized after it opened: the notes stay in sight,
    // clear of the top edge.
    EXPECT_GT(top, view->GetScrollOffset().y);
    EXPECT_LT(bottom, view->GetScrollOffset().y + visible.Height());
  }
  // Five measures' worth of bars and the markers of types 5, 6, 14 and 15 in
  // time order; the track name (3) is not one.
  std::vector<int> types;
  // A text of type 5 (a marker's kind the file format has no event for)
  // and one of type 7, added as an edit would.
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  ECBase* measure = conductor->GetMeasure(1, 1);
  ASSERT_NE(measure, nullptr);
  for (BYTE type : {5, 7}) {
    auto* text = new ECText(type, "added");
    MCTime at(2.0f);
    text->SetTime(&at);
    text->SetVoiceTrack(0, 1);
    measure->AddChild(text, 1);
  }
  frame->UpdateViews(1);
  for (POSITION pos = frame->m_markers.GetHeadPosition(); pos;)
    types.push_back(static_cast<ECText*>(frame->m_markers.GetNext(pos))->GetTextType());
  // The marker (15) at 1920 ticks, the added type 5 at 960, the cue point (6)
  // at 5760, the numbered marker (14) at 7200; not the plain text (0), the
  // track names (3, 8), type 7 or the lyric.
  EXPECT_EQ(types, (std::vector<int>{5, 15, 6, 14}));
  EXPECT_GE(frame->m_measures.GetCount(), 5);

  frame->m_nGridMode = 3;
  frame->m_fZoomHoriz = 15.0f;
  frame->m_nNoteFormat = 2;
  view->MCScrollView::ScrollTo(CPoint(0, 300));
  Pump();
  frame->SendMessage(WM_CLOSE);
  Pump();
  EXPECT_EQ(LoadIntPreference(KEYSTRIP_SECTION, "Grid Mode", -1), 3);
  EXPECT_FLOAT_EQ(LoadFloatPreference(KEYSTRIP_SECTION, "Zoom Horizontal", -1), 15.0f);
  EXPECT_EQ(LoadIntPreference(KEYSTRIP_SECTION, "Note Format", -1), 2);
  EXPECT_EQ(LoadIntPreference(KEYSTRIP_SECTION, "Offset Vertical", -1), 300);
  EXPECT_EQ(LoadIntPreference(KEYSTRIP_SECTION, "SizeLeft", -1), 98);
  EXPECT_EQ(LoadIntPreference(KEYSTRIP_SECTION, "Zoom Vertical", -1), 13);

  CKeystripWnd* again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->m_nGridMode, 3);
  EXPECT_FLOAT_EQ(again->m_fZoomHoriz, 15.0f);
  EXPECT_EQ(again->GetKeystripView()->GetScrollOffset().y, 300);
}

TEST_F(Keystrip, UpdateViewsOnAHiddenFrameChangesNothing) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  frame->ShowWindow(SW_HIDE);
  frame->m_bMeasuresDirty = 1;
  frame->m_bMarkersDirty = 1;
  const float zoom = frame->m_fZoomHoriz;
  frame->UpdateViews(1);
  EXPECT_EQ(frame->m_bMeasuresDirty, 1);
  EXPECT_EQ(frame->m_bMarkersDirty, 1);
  EXPECT_FLOAT_EQ(frame->m_fZoomHoriz, zoom);
  // Playing does not start the line on a hidden window.
  frame->GetKeystripView()->OnState(3302, nullptr);
  EXPECT_EQ(frame->GetKeystripView()->GetPlayTimer(), 0u);
}

TEST_F(Keystrip, ZoomKeepsTheLeftEdgeAndStopsBeforeCoordinatesOverflow) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  frame->m_fZoomHoriz = 10.0f;
  frame->UpdateViews(0);
  view->MCScrollView::ScrollTo(CPoint(200, view->GetScrollOffset().y));
  Pump();
  const MCTime left = view->VPtoTIME(view->GetScrollOffset().x);
  frame->SendMessage(WM_COMMAND, ID_ZOOM_IN);
  Pump();
  EXPECT_NEAR(frame->m_fZoomHoriz, 6.6667f, 0.0001f);
  EXPECT_NEAR(view->VPtoTIME(view->GetScrollOffset().x).GetTicks(480), left.GetTicks(480), 7);
  frame->SendMessage(WM_COMMAND, ID_ZOOM_OUT);
  frame->SendMessage(WM_COMMAND, ID_ZOOM_OUT);
  Pump();
  EXPECT_NEAR(frame->m_fZoomHoriz, 15.0f, 0.0001f);
  EXPECT_NEAR(view->VPtoTIME(view->GetScrollOffset().x).GetTicks(480), left.GetTicks(480), 15);
  // On a piece of a thousand 4/4 measures Zoom In goes on until the view
  // would pass 2^31 - 1 pixels, and there changes nothing.
  frame->m_fLength = 1920000.0f;
  frame->UpdateViews(0);
  float last = frame->m_fZoomHoriz;
  for (int i = 0; i < 200; ++i) {
    frame->SendMessage(WM_COMMAND, ID_ZOOM_IN);
    if (frame->m_fZoomHoriz == last) break;
    last = frame->m_fZoomHoriz;
  }
  const double width = std::floor(frame->m_fLength / frame->m_fZoomHoriz + 0.5) + 10;
  EXPECT_LE(width, 2147483647.0);
  EXPECT_GT(std::floor(frame->m_fLength / (frame->m_fZoomHoriz / 1.5f) + 0.5) + 10, 2147483647.0);
  EXPECT_GT(frame->m_fZoomHoriz, 0.00001f);
  EXPECT_GT(view->GetViewSize().cx, 0);
  MCTime end(4000.0f);
  EXPECT_GT(view->TIMEtoVP(end), 0);
  // Zoom Out stops at 1000.
  for (int i = 0; i < 200; ++i) frame->SendMessage(WM_COMMAND, ID_ZOOM_OUT);
  EXPECT_FLOAT_EQ(frame->m_fZoomHoriz, 1000.0f);
}

TEST_F(Keystrip, GeometryOfTheNoteBars) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  view->SetBarHeight(10);
  EXPECT_EQ(view->NOTEtoVP(127), 0);
  EXPECT_EQ(view->NOTEtoVP(0), 1270);
  const struct { int y, note; } notes[] = {{-40, 127}, {0, 127}, {9, 127}, {10, 126}, {1279, 0}, {99999, 0}};
  for (const auto& n : notes) EXPECT_EQ(view->VPtoNOTE(n.y), n.note) << n.y;
  // Snapping by grid mode (division of a quarter): a time of 0.3 quarters.
  const struct {
    int mode;
    LONG in, out;
  } snaps[] = {{0, 144, 144}, {1, 144, 120}, {2, 144, 240}, {3, 144, 0}, {3, 300, 480}, {1, 181, 240}};
  for (const auto& c : snaps) {
    frame->m_nGridMode = c.mode;
    MCTime t;
    t.SetTicks(c.in, 480);
    view->SnapTime(t);
    EXPECT_EQ(t.GetTicks(480), c.out) << "mode " << c.mode << " ticks " << c.in;
  }
  // Bar heights step through the table; a stored 15 takes the step of 20.
  view->SetBarHeight(39);
  view->SendMessage(WM_COMMAND, ID_ZOOM_IN_BAR);
  EXPECT_EQ(view->GetRowHeight(), 52);
  EXPECT_EQ(view->GetBarStep(), 7);
  view->SetBarHeight(15);
  EXPECT_EQ(view->GetBarStep(), 4);
  view->SendMessage(WM_COMMAND, ID_ZOOM_OUT_BAR);
  EXPECT_EQ(view->GetRowHeight(), 13);
  view->SetBarHeight(15);
  view->SendMessage(WM_COMMAND, ID_ZOOM_IN_BAR);
  EXPECT_EQ(view->GetRowHeight(), 26);
  view->SetBarHeight(5);
  EXPECT_EQ(view->GetBarStep(), 0);
}

TEST_F(Keystrip, DrawsRowsBarsMeasuresSelectionAndMarkers) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  view->SetBarHeight(13);
  frame->m_fZoomHoriz = 10.0f;
  frame->UpdateViews(1);
  view->MCScrollView::ScrollTo(CPoint(0, view->NOTEtoVP(72)));
  Pump();
  QImage image = Shot(view, "keystrip_notes.png");
  ASSERT_FALSE(image.isNull());
  // The red line between notes 60 and 59 (row 68's top).
  EXPECT_EQ(At(view, image, 100, 68 * 13), qRgb(192, 0, 0));
  // Middle C at 127: its bar from x 10 to 58, square at its top-left corner.
  const QRgb bar = Rgb(MCStripChartView::s_crBarNormal);
  EXPECT_EQ(At(view, image, 12, view->NOTEtoVP(60) + 2), bar);
  EXPECT_EQ(At(view, image, 11, view->NOTEtoVP(60) + 1), bar) << "square corner at 127";
  // G at velocity 1: its corner is round.
  const int gx = 10 + 960 / 10, gy = view->NOTEtoVP(67);
  EXPECT_NE(At(view, image, gx + 1, gy + 1), bar) << "round corner at velocity 1";
  EXPECT_EQ(At(view, image, gx + 40, gy + 6), bar);
  // The bar line of measure 3 at 10 + 3840 / 10 pixels; beat lines at this
  // zoom; the markers at 1920 (on measure 2's bar line), 5760 and 7200 ticks.
  const int row = view->NOTEtoVP(70) + 3;
  EXPECT_EQ(At(view, image, 10 + 384, row), Rgb(::GetSysColor(COLOR_3DDKSHADOW)));
  // 4/4 stresses its half notes (level 1) and divides them into beats (level 2).
  EXPECT_EQ(At(view, image, 10 + 96, row), Rgb(::GetSysColor(COLOR_BTNSHADOW)));
  EXPECT_EQ(At(view, image, 10 + 48, row), Rgb(::GetSysColor(COLOR_BTNFACE)));
  for (int x : {10 + 192, 10 + 576, 10 + 720}) EXPECT_EQ(At(view, image, x, row), qRgb(0, 0, 255)) << x;

  // The selection colour after selecting middle C.
  ECBase* middleC = view->GetBars().GetHead();
  (new SCSelection(1701, middleC))->Apply(doc->GetBaseEvent());
  // Only the changed bar is drawn, into the image: no full redraw is due.
  EXPECT_FALSE(view->GetNeedsDraw());
  Pump();
  image = Shot(view, "keystrip_selection.png");
  EXPECT_EQ(At(view, image, 20, view->NOTEtoVP(60) + 5), Rgb(SCSelection::GetColor()));
  EXPECT_EQ(At(view, image, 10 + 48 + 5, view->NOTEtoVP(64) + 5), bar) << "E stays unselected";
  (new SCSelection(1700))->Apply(doc->GetBaseEvent());
  EXPECT_FALSE(view->GetNeedsDraw());
  Pump();
  image = PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(At(view, image, 20, view->NOTEtoVP(60) + 5), bar) << "deselected";

  // At 60 ticks per pixel every second measure is drawn, bar lines only.
  frame->m_fZoomHoriz = 60.0f;
  frame->UpdateViews(0);
  view->MCScrollView::ScrollTo(CPoint(0, view->NOTEtoVP(72)));
  Pump();
  image = Shot(view, "keystrip_zoomed_out.png");
  const QRgb dark = Rgb(::GetSysColor(COLOR_3DDKSHADOW));
  const int y = view->NOTEtoVP(50);
  EXPECT_EQ(At(view, image, 10 + 3840 / 60, y), dark) << "measure 3";
  EXPECT_NE(At(view, image, 10 + 1920 / 60, y), dark) << "measure 2 is left out";
  EXPECT_NE(At(view, image, 10 + 480 / 60, y), Rgb(::GetSysColor(COLOR_BTNSHADOW))) << "no beat lines";
  Shot(frame, "keystrip_window.png");
}

TEST_F(Keystrip, PlayLineMovesRestoresItsColumnAndFollows) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  frame->m_fZoomHoriz = 10.0f;
  frame->UpdateViews(1);
  view->MCScrollView::ScrollTo(CPoint(0, view->NOTEtoVP(80)));
  Pump();
  QImage before = Shot(view, "keystrip_before_play.png");
  CSequence* seq = doc->GetSequence();
  seq->GetLocation() = MCTime(0.5f);  // 240 ticks: x 34
  view->OnState(3302, nullptr);
  EXPECT_NE(view->GetPlayTimer(), 0u);
  EXPECT_EQ(view->GetPlayX(), 34);
  QImage during = PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32);
  const COLORREF highlight =
      (COLORREF)LoadIntPreference("Settings\\Color", "Highlight", (int)MCStripChartView::s_crBarResize);
  const int y = view->NOTEtoVP(78);
  EXPECT_EQ(At(view, during, 34, y), Rgb(highlight));
  // The engine moves on: the timer draws the new column and restores the old.
  seq->GetLocation() = MCTime(1.5f);  // 720 ticks: x 82
  EXPECT_TRUE(PumpUntil([&] { return view->GetPlayX() == 82; }));
  QImage later = PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32);
  later.save(uitest::Artifact("keystrip_play_line.png").c_str());
  EXPECT_EQ(At(view, later, 82, y), Rgb(highlight));
  EXPECT_EQ(At(view, later, 34, y), At(view, before, 34, y));
  // Stop: the timer ends and the line goes.
  view->OnState(3300, nullptr);
  EXPECT_EQ(view->GetPlayTimer(), 0u);
  QImage after = PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(At(view, after, 82, y), At(view, before, 82, y));

  // Following: a time beyond the right edge scrolls it 10 pixels from the
  // left (at 2 ticks per pixel the view is 6130 pixels wide).
  view->OnState(3300, nullptr);
  frame->m_fZoomHoriz = 2.0f;
  frame->UpdateViews(0);
  view->SetOptions((BYTE)(view->GetOptions() | CKeystripView::kFollow));
  SCTime far(1901, MCTime(20.0f));  // 9600 ticks: x 4810
  view->OnState(1901, &far);
  Pump();
  EXPECT_EQ(view->GetScrollOffset().x, 4810 - 10);
  // Not during the count-in before recording.
  view->MCScrollView::ScrollTo(CPoint(0, view->GetScrollOffset().y));
  Pump();
  (seq->*&EngineState::_AddState)(CSequence::kRecordLeadInState);
  view->OnState(1901, &far);
  Pump();
  EXPECT_EQ(view->GetScrollOffset().x, 0);
  (seq->*&EngineState::_ClearState)(CSequence::kRecordLeadInState);
  EXPECT_EQ(view->GetPlayTimer(), 0u);
}

TEST_F(Keystrip, AResizePressReleasedWithoutMovingChangesNothing) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  frame->m_fZoomHoriz = 10.0f;
  frame->UpdateViews(1);
  Pump();
  ECBase* middleC = view->GetBars().GetHead();
  const MCTime duration = *middleC->GetDuration();
  const int undo = doc->GetBaseEvent()->GetUndoCount();
  CRect r;
  dynamic_cast<DCprRect*>(middleC->GetData(5, 0))->GetRect(r);
  // The press comes in client coordinates, as the window gives it.
  r.OffsetRect(-view->GetScrollOffset());
  CPoint press(r.right - 2, r.top + 3);
  view->OnMouseDragBegin(0, press);
  EXPECT_TRUE(view->GetFlags() & MCStripChartView::kResizing);
  view->OnMouseDragEnd(0, press);
  EXPECT_TRUE(*middleC->GetDuration() == duration);
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), undo);
  // A second press after a real resize does not reuse its rectangle.
  view->OnMouseDragBegin(0, press);
  CPoint to(r.right + 48, r.top + 3);
  view->OnMouseDragContinue(0, to);
  view->OnMouseDragEnd(0, to);
  EXPECT_EQ(middleC->GetDuration()->GetTicks(480), 960);
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), undo + 1);
  frame->UpdateViews(1);
  dynamic_cast<DCprRect*>(middleC->GetData(5, 0))->GetRect(r);
  r.OffsetRect(-view->GetScrollOffset());
  press = CPoint(r.right - 2, r.top + 3);
  view->OnMouseDragBegin(0, press);
  view->OnMouseDragEnd(0, press);
  EXPECT_EQ(middleC->GetDuration()->GetTicks(480), 960);
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), undo + 1);
}

// The measure and marker lists hold their elements: a marker taken out of
// the performance stays valid in the list until the next rebuild.
TEST_F(Keystrip, TheMeasureAndMarkerListsHoldTheirElements) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  ASSERT_FALSE(frame->m_markers.IsEmpty());
  ASSERT_FALSE(frame->m_measures.IsEmpty());
  ECBase* marker = frame->m_markers.GetHead();
  const WORD held = marker->GetRefCount();
  frame->m_markers.RemoveAll();
  EXPECT_EQ(marker->GetRefCount(), held - 1) << "the list held a reference";
  frame->UpdateMarkerList();
  ASSERT_EQ(frame->m_markers.GetHead(), marker);
  ECBase* measure = frame->m_measures.GetTail();
  const WORD measureHeld = measure->GetRefCount();
  frame->m_measures.RemoveTail();
  EXPECT_EQ(measure->GetRefCount(), measureHeld - 1);
  frame->UpdateMeasureList();
  // Taken out of its parents, the marker lives on in the list.
  marker->Ref();
  marker->RemoveFromParents();
  const WORD inList = marker->GetRefCount();
  EXPECT_GE(inList, 2);
  marker->Unref(1);
  EXPECT_EQ(static_cast<ECText*>(frame->m_markers.GetHead())->GetTextType(), 15);
  frame->m_bMarkersDirty = 1;
  frame->UpdateViews(0);
}

// Notes sound on the recording output at the row where they are drawn, with
// their own velocity, or 100 when they carry none.
TEST_F(Keystrip, BarsSoundAtTheirRowWithTheDefaultVelocityOf100) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  CPortlane* portlane = CPortlane::InitPortlane();
  ASSERT_NE(portlane, nullptr);
  portlane->Initialize(0xFFFF);
  portlane->OpenDevices();
  portlane->StartDevices();
  ECBase* middleC = view->GetBars().GetHead();
  auto* rect = dynamic_cast<DCprRect*>(middleC->GetData(5, 0));
  ASSERT_NE(rect, nullptr);
  auto play = [&](int rowsUp) {
    CRect r, kept;
    rect->GetRect(kept);
    r = kept;
    r.OffsetRect(0, -rowsUp * view->GetRowHeight());
    rect->SetRect(r);
    PfMediaClearRecorded();
    ACPlayBars bars;
    bars.SetDocument(doc);
    bars.SetView(view);
    bars.Apply(middleC);
    rect->SetRect(kept);
    std::vector<BYTE> on;
    PumpUntil([&] {
      for (const PfRecordedMidi& m : PfMediaRecorded())
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] != 0) {
          on = m.bytes;
          return true;
        }
      return false;
    });
    return on;
  };
  // The staff's voice 0 plays on the recording output (device 1).
  DCsqTrack* track = DCsqTrack::GetTrackData(middleC, 1, doc->GetSequence());
  ASSERT_NE(track, nullptr);
  ASSERT_NE(track->GetVoiceMap(0), nullptr);
  track->GetVoiceMap(0)->SetDevice(1);
  std::vector<BYTE> on = play(0);
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[1], 60);
  EXPECT_EQ(on[2], 127);
  on = play(2);
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[1], 62) << "two rows up sounds two semitones higher";
  // Without engine data: the profile's default velocity, 100 when unset.
  middleC->RemoveData(0);
  on = play(0);
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[2], 100);
  portlane->CloseDevices();
  CPortlane::ExitPortlane();
}

// Staff 1 taken out of the performance: the window shows the staff that is
// staff 1 now, and holds no pointer to the removed one.
TEST_F(Keystrip, ARemovedCurrentTrackGivesWayToStaffOne) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  ECConductor* conductor = doc->GetBaseEvent()->GetConductor();
  ECTrack* first = conductor->GetTrack(1, 1, 0);
  ASSERT_EQ(frame->m_pCurrentTrack, first);
  auto* remove = new CCRemoveTrack(first);
  remove->Ref();
  remove->SetSynchronous(1);
  // As the program removes a staff: the views hear of the batch when it ends.
  MCCommandMgr::BeginNotify(doc->GetBaseEvent());
  remove->Apply(doc->GetBaseEvent());
  MCCommandMgr::EndNotify(doc->GetBaseEvent());
  remove->Unref(1);
  Pump();
  ECTrack* now = conductor->GetTrack(1, 1, 0);
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(frame->m_pCurrentTrack, now);
  frame->UpdateViews(1);
  // The bass staff's two notes.
  EXPECT_EQ(frame->GetKeystripView()->GetBars().GetCount(), 2);
  Shot(frame->GetKeystripView(), "keystrip_after_track_removal.png");
}

// The status text of the pointer: snapped time and note, with the number
// beside names when the window shows it.
TEST_F(Keystrip, StatusTextNamesTheTimeAndNoteUnderThePointer) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  frame->m_fZoomHoriz = 10.0f;
  frame->UpdateViews(0);
  const int y = view->NOTEtoVP(61) + 2;
  const struct {
    int format, showNumber;
    const char* text;
  } cases[] = {{0, 1, "002:01:000 - 61"}, {1, 1, "002:01:000 - Db4 (61)"}, {2, 0, "002:01:000 - C#4"}};
  frame->m_nGridMode = 3;
  for (const auto& c : cases) {
    frame->m_nNoteFormat = c.format;
    frame->m_bShowNoteNumber = c.showNumber;
    // x 200 is 1900 ticks: a quarter grid snaps it to 1920, measure 2.
    EXPECT_EQ(view->StatusText(CPoint(200, y)), CString(c.text)) << c.format;
  }
}

// Tips of the strip's and the note bars' buttons, asked for as a tool tip
// control asks: the text after the prompt's line break.
TEST_F(Keystrip, ButtonsOfTheStripAndTheNoteBarsHaveTips) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CPianoSplitter& s = frame->GetSplitter();
  CKeystripView* view = frame->GetKeystripView();
  auto ask = [](CWnd* owner, CWnd* tool) {
    TOOLTIPTEXT tip{};
    tip.hdr.hwndFrom = nullptr;
    tip.hdr.idFrom = (UINT_PTR)tool->m_hWnd;
    tip.hdr.code = TTN_NEEDTEXT;
    tip.uFlags = TTF_IDISHWND;
    LRESULT result = 1;
    const BOOL handled = owner->OnNotify(0, (LPARAM)&tip, &result);
    return handled ? std::string(tip.lpszText ? tip.lpszText : "") : std::string("(none)");
  };
  EXPECT_EQ(ask(&s, &s.AddButton()), "Add Envelope");
  EXPECT_EQ(ask(&s, &s.RemoveButton()), "Remove Envelope");
  EXPECT_EQ(ask(&s, &s.TypeBox()), "Select Envelope Type");
  EXPECT_EQ(ask(view, &view->ZoomInButton()), "Increase bar height");
  // The hit test names the button under the point.
  CRect r;
  view->ZoomInButton().GetWindowRect(&r);
  view->ScreenToClient(&r);
  TOOLINFO info{};
  EXPECT_EQ(view->OnToolHitTest(r.CenterPoint(), &info), (INT_PTR)ID_ZOOM_IN_BAR);
  EXPECT_EQ(info.uId, (UINT_PTR)view->ZoomInButton().m_hWnd);
  s.AddButton().GetWindowRect(&r);
  s.ScreenToClient(&r);
  EXPECT_EQ(s.OnToolHitTest(r.CenterPoint(), nullptr), (INT_PTR)IDC_ENV_ADD);
}

}  // namespace

// ---------------------------------------------------------------------------
// The keyboard pane.

// The note-ons of the recording output, in order, with the note-off of each
// one's key that followed it (its delay in ms; -1 when none came).
struct Sounded {
  int note, channel, velocity;
  double offAfterMs;
};
std::vector<Sounded> SoundedNotes() {
  std::vector<Sounded> out;
  const std::vector<PfRecordedMidi> all = PfMediaRecorded();
  for (size_t i = 0; i < all.size(); ++i) {
    const std::vector<BYTE>& m = all[i].bytes;
    if (m.size() != 3 || (m[0] & 0xF0) != 0x90 || m[2] == 0) continue;
    Sounded s{m[1], m[0] & 0x0F, m[2], -1};
    for (size_t j = i + 1; j < all.size(); ++j)
      // The device layer may send the note-off as a note-on of velocity 0.
      if (all[j].bytes.size() == 3 && all[j].bytes[1] == s.note &&
          (all[j].bytes[0] == (0x80 | s.channel) || (all[j].bytes[0] == (0x90 | s.channel) && all[j].bytes[2] == 0))) {
        s.offAfterMs = (all[j].deliveredNs - all[i].deliveredNs) / 1e6;
        break;
      }
    out.push_back(s);
  }
  return out;
}

// The recording output opened, the current staff's voices on it.
struct RecordingOutput {
  explicit RecordingOutput(CKeystripWnd* frame) {
    portlane = CPortlane::InitPortlane();
    portlane->Initialize(0xFFFF);
    portlane->OpenDevices();
    portlane->StartDevices();
    track = DCsqTrack::GetTrackData(frame->m_pCurrentTrack, 1, frame->m_pSequence);
    if (track)
      for (unsigned v = 0; v < 8; ++v) track->GetVoiceMap(v)->SetDevice(1);
    PfMediaClearRecorded();
  }
  ~RecordingOutput() {
    portlane->CloseDevices();
    CPortlane::ExitPortlane();
  }
  CPortlane* portlane;
  DCsqTrack* track = nullptr;
};

void Mouse(CWnd* wnd, UINT message, CPoint pt, WPARAM keys = 0) {
  wnd->SendMessage(message, keys, MAKELPARAM(pt.x, pt.y));
  Pump();
}

TEST_F(Keystrip, KeyboardRowsClampAndSizeFollowTheRowHeight) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CPianoKeyView* keys = frame->GetPianoKeyView();
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys->GetRowHeight(), frame->GetKeystripView()->GetRowHeight()) << "the note bars set it";
  keys->SetRowHeight(10);
  EXPECT_EQ(keys->GetViewSize(), CSize(98, 1280));
  const struct { int y, note; } cases[] = {{-50, 127}, {0, 127}, {9, 127}, {10, 126}, {1279, 0}, {1280, 0}, {5000, 0}};
  for (const auto& c : cases) EXPECT_EQ(keys->VPtoNOTE(c.y), c.note) << c.y;
  EXPECT_EQ(keys->NOTEtoVP(0), 1270);
  keys->SetRowHeight(13);
}

TEST_F(Keystrip, KeyboardClicksAndGlissandoSoundEachKeyOnce) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CPianoKeyView* keys = frame->GetPianoKeyView();
  RecordingOutput output(frame);
  ASSERT_NE(output.track, nullptr);
  output.track->GetVoiceMap(0)->SetChannel(5);
  output.track->GetVoiceMap(1)->SetChannel(9);
  frame->m_nVoice = 14;
  CRect client;
  keys->GetClientRect(&client);
  // Top row at the top of the scroll; below the last row at the bottom.
  frame->ScrollBy(keys, CPoint(0, -1000000), TRUE);
  Pump();
  ASSERT_EQ(keys->GetScrollOffset().y, 0);
  Mouse(keys, WM_LBUTTONDOWN, CPoint(20, 2), MK_LBUTTON);
  Mouse(keys, WM_LBUTTONUP, CPoint(20, 2));
  frame->ScrollBy(keys, CPoint(0, 1000000), TRUE);
  Pump();
  Mouse(keys, WM_LBUTTONDOWN, CPoint(20, client.bottom - 1), MK_LBUTTON);
  Mouse(keys, WM_LBUTTONUP, CPoint(20, client.bottom - 1));
  ASSERT_TRUE(PfMediaWaitRecorded(4, 3000));
  std::vector<Sounded> s = SoundedNotes();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].note, 127);
  EXPECT_EQ(s[1].note, 0);
  for (const Sounded& n : s) {
    EXPECT_EQ(n.channel, 5) << "all voices play on voice 0's channel";
    EXPECT_EQ(n.velocity, 127);
    EXPECT_GE(n.offAfterMs, 100.0) << "held, not released at once";
    EXPECT_LE(n.offAfterMs, 600.0);
  }
  // A glissando in the middle: within one key once, the next key, and back.
  frame->m_nVoice = 1;
  frame->ScrollBy(keys, CPoint(0, -1000000), TRUE);
  frame->ScrollBy(keys, CPoint(0, keys->NOTEtoVP(66)), TRUE);
  Pump();
  PfMediaClearRecorded();
  const int y = keys->NOTEtoVP(60) - keys->GetScrollOffset().y + 3;
  const int h = keys->GetRowHeight();
  Mouse(keys, WM_LBUTTONDOWN, CPoint(30, y), MK_LBUTTON);
  Mouse(keys, WM_MOUSEMOVE, CPoint(32, y + 2), MK_LBUTTON);
  Mouse(keys, WM_MOUSEMOVE, CPoint(34, y - h), MK_LBUTTON);
  Mouse(keys, WM_MOUSEMOVE, CPoint(34, y - h + 1), MK_LBUTTON);
  Mouse(keys, WM_MOUSEMOVE, CPoint(34, y), MK_LBUTTON);
  Mouse(keys, WM_LBUTTONUP, CPoint(34, y));
  ASSERT_TRUE(PfMediaWaitRecorded(6, 3000));
  s = SoundedNotes();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].note, 60);
  EXPECT_EQ(s[1].note, 61);
  EXPECT_EQ(s[2].note, 60);
  EXPECT_EQ(s[0].channel, 9) << "voice 1's channel";
  // Without a current track nothing sounds.
  ECBase* current = frame->m_pCurrentTrack;
  frame->m_pCurrentTrack = nullptr;
  PfMediaClearRecorded();
  keys->PlayNote(64);
  frame->m_pCurrentTrack = current;
  EXPECT_FALSE(PfMediaWaitRecorded(1, 400));
}

TEST_F(Keystrip, KeyboardStatusMenuAndPicture) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CPianoKeyView* keys = frame->GetPianoKeyView();
  const struct {
    int format, showNumber;
    const char* text;
  } cases[] = {{0, 1, "61"}, {0, 0, "61"}, {1, 1, "Db4 (61)"}, {2, 1, "C#4 (61)"}, {2, 0, "C#4"}};
  for (const auto& c : cases) {
    frame->m_nNoteFormat = c.format;
    frame->m_bShowNoteNumber = c.showNumber;
    EXPECT_EQ(keys->StatusText(61), CString(c.text)) << c.format << c.showNumber;
  }
  // The menu marks the format and the number flag.
  frame->m_nNoteFormat = 2;
  frame->m_bShowNoteNumber = 1;
  HMENU menu = keys->MakeNoteMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(::GetMenuState(menu, ID_NOTE_FORMAT_FIRST + 2, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(::GetMenuState(menu, ID_NOTE_FORMAT_FIRST, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(::GetMenuState(menu, ID_SHOW_NOTE_NUMBER, MF_BYCOMMAND) & MF_CHECKED);
  ::DestroyMenu(menu);
  frame->m_bShowNoteNumber = 0;
  menu = keys->MakeNoteMenu();
  EXPECT_FALSE(::GetMenuState(menu, ID_SHOW_NOTE_NUMBER, MF_BYCOMMAND) & MF_CHECKED);
  ::DestroyMenu(menu);
  // Keys line up with the rows: C#4 black at the left, white at the right;
  // C4 white.
  frame->ScrollBy(keys, CPoint(0, -1000000), TRUE);
  frame->ScrollBy(keys, CPoint(0, keys->NOTEtoVP(72)), TRUE);
  Pump();
  QImage image = Shot(keys, "keystrip_keyboard.png");
  const int top = keys->GetScrollOffset().y;
  const int h = keys->GetRowHeight();
  const int ySharp = keys->NOTEtoVP(61) - top + h / 2, yC = keys->NOTEtoVP(60) - top + h / 2;
  EXPECT_EQ(image.pixel(20, ySharp), qRgb(0, 0, 0));
  EXPECT_EQ(image.pixel(80, ySharp), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(20, yC), qRgb(255, 255, 255));
  // The keyboard scrolls with the note bars.
  EXPECT_EQ(top, frame->GetKeystripView()->GetScrollOffset().y);
}

// ---------------------------------------------------------------------------
// The time ruler.

TEST_F(Keystrip, RulerScaleAndRegionMarkers) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CRulerView* ruler = frame->GetRulerView();
  ASSERT_NE(ruler, nullptr);
  frame->m_fZoomHoriz = 48.0f;
  frame->UpdateViews(1);
  const float scale = ruler->GetScale(), offset = ruler->GetOffset();
  const CSize size = ruler->GetViewSize();
  EXPECT_FLOAT_EQ(scale, 48.0f);
  EXPECT_EQ(size.cx, (int)(frame->m_fLength / 48.0f + 0.5f) + 10);
  EXPECT_EQ(ruler->TimeToPixel(MCTime(0.0f)), 10);
  EXPECT_EQ(ruler->PixelToTime(-30).GetTicks(480), 0) << "clamped to the left margin";
  EXPECT_EQ(ruler->PixelToTime(100000).GetTicks(480), ruler->PixelToTime(size.cx).GetTicks(480));
  // A zoom of 0 changes nothing.
  frame->m_fZoomHoriz = 0.0f;
  ruler->RecalcScale();
  EXPECT_EQ(ruler->GetScale(), scale);
  EXPECT_EQ(ruler->GetOffset(), offset);
  EXPECT_EQ(ruler->GetViewSize(), size);
  frame->m_fZoomHoriz = 48.0f;
  // Regions: shown when both ends are set and differ.
  MCTime t960, t1920;
  t960.SetTicks(960, 480);
  t1920.SetTicks(1920, 480);
  const struct {
    MCTime ps, pe, rs, re;
    bool play, record;
  } cases[] = {
      {t960, t960, t960, MCTime::TimeNull(), false, false},
      {t960, t1920, MCTime::TimeNull(), t1920, true, false},
      {MCTime::TimeNull(), t960, t960, t1920, false, true},
  };
  for (const auto& c : cases) {
    frame->m_playStart = c.ps;
    frame->m_playEnd = c.pe;
    frame->m_recordStart = c.rs;
    frame->m_recordEnd = c.re;
    ruler->Update();
    EXPECT_EQ(ruler->GetMarker(0)->m_bVisible != 0, c.play);
    EXPECT_EQ(ruler->GetMarker(1)->m_bVisible != 0, c.play);
    EXPECT_EQ(ruler->GetMarker(2)->m_bVisible != 0, c.record);
    EXPECT_EQ(ruler->GetMarker(3)->m_bVisible != 0, c.record);
  }
  // A play region from 960 to 1920: green flags left of 960 and right of
  // 1920; the hit box is x - 4 to x + 4.
  frame->m_playStart = t960;
  frame->m_playEnd = t1920;
  frame->m_recordStart = frame->m_recordEnd = MCTime::TimeNull();
  ruler->Update();
  QImage image = Shot(ruler, "keystrip_ruler_markers.png");
  const int sx = ruler->TimeToPixel(t960) - ruler->GetScrollOffset().x;
  const int ex = ruler->TimeToPixel(t1920) - ruler->GetScrollOffset().x;
  EXPECT_EQ(image.pixel(sx - 1, 5), qRgb(0, 160, 0));
  EXPECT_EQ(image.pixel(ex, 5), qRgb(0, 160, 0));
  EXPECT_EQ(image.pixel(sx - 8, 1), Rgb(::GetSysColor(COLOR_BTNSHADOW))) << "magenta is transparent";
  const int x = ruler->TimeToPixel(t960);
  EXPECT_TRUE(ruler->GetMarker(0)->HitTest(CPoint(x - 4, 0)));
  EXPECT_TRUE(ruler->GetMarker(0)->HitTest(CPoint(x + 4, 9)));
  EXPECT_FALSE(ruler->GetMarker(0)->HitTest(CPoint(x + 5, 0)));
  EXPECT_FALSE(ruler->GetMarker(0)->HitTest(CPoint(x, 10)));
  EXPECT_FALSE(ruler->GetMarker(0)->OnContextMenu(ruler, CPoint(x, 0))) << "markers claim no click";
  // The grid menu marks the current grid.
  for (int mode = 0; mode < 4; ++mode) {
    frame->m_nGridMode = mode;
    HMENU menu = ruler->MakeGridMenu();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ((::GetMenuState(menu, ID_GRID_FIRST + i, MF_BYCOMMAND) & MF_CHECKED) != 0, i == mode) << mode << i;
    ::DestroyMenu(menu);
  }
  // The status names the time under the pointer.
  frame->m_nTimeFormat = 1;
  CString text;
  MCTime at = ruler->PixelToTime(ruler->TimeToPixel(t1920));
  MCTimeEdit::FormatTimeString(text, at, 1, 0, 0);
  EXPECT_EQ(ruler->TimeStatus(ruler->TimeToPixel(t1920)), text);
  EXPECT_EQ(at.GetTicks(480), 1920);
}

using panetest::RedrawWhole;

int Differ(CWnd* a, CWnd* b) { return panetest::Differ(a->m_hWnd, b->m_hWnd); }

// Pixels of a pane that a full redraw at the same place changes.
int DifferFromFullRedraw(MCScrollView* pane) {
  QImage scrolled = PfGrabWindow(pane->m_hWnd).convertToFormat(QImage::Format_RGB32);
  RedrawWhole(pane);
  QImage full = PfGrabWindow(pane->m_hWnd).convertToFormat(QImage::Format_RGB32);
  if (scrolled.size() != full.size()) return -1;
  int differ = 0;
  for (int y = 0; y < full.height(); ++y)
    for (int x = 0; x < full.width(); ++x) differ += scrolled.pixel(x, y) != full.pixel(x, y);
  return differ;
}

// The panes that scroll with the note bars.
std::vector<MCScrollView*> ScrollingPanes(CKeystripWnd* frame) {
  return {frame->GetKeystripView(), frame->GetRulerView(), frame->GetEnvelopeView()};
}

// A scroll moves the panes' cached pictures and draws what it uncovers: each
// pane then shows what a full redraw at the same place draws.
TEST_F(Keystrip, ScrolledPanesMatchAFullRedraw) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  frame->m_fZoomHoriz = 4.0f;
  frame->UpdateViews(1);
  frame->ScrollBy(view, CPoint(-1000000, 0), TRUE);
  frame->ScrollBy(view, CPoint(300, 0), TRUE);
  Pump();
  const std::vector<MCScrollView*> panes = ScrollingPanes(frame);
  for (MCScrollView* pane : panes) RedrawWhole(pane);
  const char* names[] = {"bars", "ruler", "envelope"};
  struct Step {
    int dx, dy;
  };
  const Step steps[] = {{37, 0}, {128, 0}, {-53, 0}, {1, 0}, {5000, 0}, {-130, 0}, {0, 40}, {0, -17}, {90, 24}};
  for (const Step& step : steps) {
    frame->ScrollBy(view, CPoint(step.dx, step.dy), TRUE);
    Pump();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(DifferFromFullRedraw(panes[i]), 0)
          << names[i] << " after " << step.dx << "," << step.dy << " at " << panes[i]->GetScrollOffset().x;
  }
  Shot(view, "keystrip_scrolled.png");
}

// Runs of scrolls both ways without a whole redraw between them: single
// columns, pages, more pages than the picture is wide, the width less one,
// and a scroll that leaves a marker's line one column left of the strip it
// uncovers. Each pane shows what a second window on the same file, redrawn
// whole at the same place, shows, also where note bars cross the view's left
// edge.
TEST_F(Keystrip, ScrollsBothWaysMatchAFullRedraw) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripWnd* whole = Open("keystrip-copy.mid");
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(whole, frame);
  MCTime playStart, playEnd;
  playStart.SetTicks(2400, 480);
  playEnd.SetTicks(6000, 480);
  for (CKeystripWnd* f : {frame, whole}) {
    f->m_fZoomHoriz = 2.0f;
    f->m_playStart = playStart;
    f->m_playEnd = playEnd;
    f->UpdateViews(1);
    // Rows of 52 pixels from note 68 down: the long notes of bars 1 and 3.
    CKeystripView* bars = f->GetKeystripView();
    bars->SetBarHeight(52);
    f->ScrollBy(bars, CPoint(-1000000, bars->ROWtoVP(127 - 68) - bars->GetScrollOffset().y), TRUE);
  }
  Pump();
  const std::vector<MCScrollView*> panes = ScrollingPanes(frame), wholes = ScrollingPanes(whole);
  for (size_t i = 0; i < panes.size(); ++i) {
    RedrawWhole(panes[i]);
    RedrawWhole(wholes[i]);
    ASSERT_EQ(Differ(panes[i], wholes[i]), 0) << "the two windows start alike";
  }
  CKeystripView* view = frame->GetKeystripView();
  const int w = view->GetViewRect().Width(), page = view->GetPageScroll().cx;
  ASSERT_GT(page, 0);
  // The marker at 7200 ticks; a scroll of 40 from here uncovers the strip
  // that starts one column right of it.
  MCTime marker;
  marker.SetTicks(7200, 480);
  const int markerX = view->TIMEtoVP(marker);
  std::vector<CPoint> steps = {{1, 0}, {7, 0}, {page, 0}, {-3, 0}, {0, 50}, {-1, 0}};
  // Past the picture's width, and back.
  for (int i = 0; i < w / page + 1; ++i) steps.push_back({page, 0});
  for (int i = 0; i < w / page + 1; ++i) steps.push_back({-page, 0});
  steps.push_back({w - 1, 0});
  steps.push_back({-(w - 1), 0});
  steps.push_back({markerX + 1 - w, 0});  // relative to the offset, fixed below
  steps.push_back({40, 0});
  steps.push_back({-13, 0});
  int barsShown = 0, barsCut = 0;
  for (size_t k = 0; k < steps.size(); ++k) {
    CPoint step = steps[k];
    if (k + 3 == steps.size()) step.x = markerX + 1 - w - view->GetScrollOffset().x;
    for (CKeystripWnd* f : {frame, whole}) f->ScrollBy(f->GetKeystripView(), step, TRUE);
    Pump();
    for (MCScrollView* pane : wholes) RedrawWhole(pane);
    if (k + 2 == steps.size()) {
      ASSERT_EQ(view->GetScrollOffset().x + w - 40, markerX + 1) << "the marker's strip";
    }
    for (size_t i = 0; i < panes.size(); ++i) {
      ASSERT_EQ(panes[i]->GetScrollOffset(), wholes[i]->GetScrollOffset());
      EXPECT_EQ(Differ(panes[i], wholes[i]), 0)
          << i << " after " << k << ": " << step.x << "," << step.y << " at " << panes[i]->GetScrollOffset().x;
    }
    CRect visible;
    view->GetVisibleRect(visible, nullptr);
    for (POSITION pos = view->GetBars().GetHeadPosition(); pos;) {
      auto* data = dynamic_cast<DCprRect*>(view->GetBars().GetNext(pos)->GetData(kKeystripViewCode, 0));
      CRect r, common;
      if (data) data->GetRect(r);
      if (data && common.IntersectRect(&r, &visible)) {
        ++barsShown;
        break;
      }
    }
    for (POSITION pos = view->GetBars().GetHeadPosition(); pos;) {
      auto* data = dynamic_cast<DCprRect*>(view->GetBars().GetNext(pos)->GetData(kKeystripViewCode, 0));
      CRect r;
      if (data) data->GetRect(r);
      if (data && r.left < visible.left && r.right > visible.left && r.bottom > visible.top && r.top < visible.bottom) {
        if (++barsCut == 1) Shot(view, "keystrip_bar_across_left_edge.png");
        break;
      }
    }
  }
  EXPECT_GT(barsShown, 10) << "steps with note bars in view";
  EXPECT_GT(barsCut, 3) << "steps with a note bar across the left edge";
  Shot(view, "keystrip_scrolled_both_ways.png");
}

// Tick lengths by division level; deeper levels are not drawn.
int TickLength(int level) { return level == 0 ? 10 : level == 1 ? 7 : level <= 3 ? 4 : 0; }

TEST_F(Keystrip, RulerNumbersAndTicksAtTwoZooms) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CRulerView* ruler = frame->GetRulerView();
  const QRgb white = Rgb(::GetSysColor(COLOR_WINDOW)), shadow = Rgb(::GetSysColor(COLOR_BTNSHADOW));
  // A column of the ruler is white from the top down to exactly the length.
  auto tickLength = [&](const QImage& image, int x) {
    int n = 0;
    while (n < 20 && image.pixel(x, n) == white) ++n;
    return n;
  };
  // 10 pixels a quarter: every measure numbered, all levels ticked.
  frame->m_fZoomHoriz = 48.0f;
  frame->UpdateViews(1);
  frame->ScrollBy(frame->GetKeystripView(), CPoint(-1000000, 0), TRUE);
  Pump();
  QImage image = Shot(ruler, "keystrip_ruler_10.png");
  const int scroll = ruler->GetScrollOffset().x;
  MCTime bar2;
  bar2.SetTicks(1920, 480);
  const int x2 = ruler->TimeToPixel(bar2) - scroll;
  ECMeter* meter = frame->m_pConductor->GetMeterAtTime(bar2);
  ASSERT_NE(meter, nullptr);
  DCprMeter* marks = DCprMeter::Of(meter);
  ASSERT_NE(marks, nullptr);
  int checked = 0;
  for (POSITION pos = marks->GetDivMarks().GetHeadPosition(); pos;) {
    MCDivMark* mark = marks->GetDivMarks().GetNext(pos);
    MCTime offset;
    offset.SetTicks((LONG)mark->m_nTick, 480);
    const int x = x2 + ruler->TimeToPixel(offset) - 10;
    // The measure's end is the next measure's start: a 10-pixel tick.
    const int expected = pos ? TickLength(mark->m_nLevel) : 10;
    if (expected == 0) continue;
    EXPECT_EQ(tickLength(image, x), expected) << "tick " << mark->m_nTick << " level " << mark->m_nLevel;
    ++checked;
  }
  EXPECT_GE(checked, 5);
  // Numbers: something drawn below the ticks at each measure start.
  auto labelled = [&](const QImage& img, int x) {
    for (int y = 11; y < 19; ++y)
      for (int dx = -3; dx <= 3; ++dx)
        if (x + dx >= 0 && x + dx < img.width() && img.pixel(x + dx, y) != shadow) return true;
    return false;
  };
  EXPECT_TRUE(labelled(image, ruler->TimeToPixel(MCTime(0.0f)) - scroll));
  EXPECT_TRUE(labelled(image, x2));
  // 1.5 pixels a quarter: only measures 1, 9, 17 ... numbered, with their
  // start tick only.
  frame->m_fZoomHoriz = 320.0f;
  frame->UpdateViews(1);
  frame->ScrollBy(frame->GetKeystripView(), CPoint(-1000000, 0), TRUE);
  Pump();
  image = Shot(ruler, "keystrip_ruler_1_5.png");
  const int x1 = ruler->TimeToPixel(MCTime(0.0f)) - ruler->GetScrollOffset().x;
  const int x2b = ruler->TimeToPixel(bar2) - ruler->GetScrollOffset().x;
  EXPECT_EQ(tickLength(image, x1), 10);
  EXPECT_TRUE(labelled(image, x1));
  EXPECT_EQ(tickLength(image, x2b), 0) << "measure 2 is not ticked";
  MCTime half;
  half.SetTicks(960, 480);
  EXPECT_EQ(tickLength(image, ruler->TimeToPixel(half) - ruler->GetScrollOffset().x), 0);
  // The end of the music: a line over the whole height.
  const int end = ruler->TimeToPixel(frame->m_pConductor->GetMaxMeasureEndTime()) - ruler->GetScrollOffset().x;
  EXPECT_TRUE(image.pixel(end, 19) == white || image.pixel(end - 1, 19) == white);
}

// ---------------------------------------------------------------------------
// The piano bar.

TEST_F(Keystrip, PianoBarVoiceTrackAndGridMenu) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CPianoBar& bar = frame->GetPianoBar();
  ASSERT_TRUE(bar.VoiceBox().m_hWnd);
  ASSERT_TRUE(bar.TrackBox().m_hWnd);
  EXPECT_EQ(bar.VoiceBox().GetCount(), 9);
  // The box shows the frame's voice.
  const struct {
    int voice;
    const char* text;
  } shown[] = {{14, "All"}, {7, "8  -  4 L.H."}, {0, "1"}};
  for (const auto& c : shown) {
    frame->m_nVoice = c.voice;
    bar.Update();
    CString text;
    bar.VoiceBox().GetLBText(bar.VoiceBox().GetCurSel(), text);
    EXPECT_EQ(text, CString(c.text)) << c.voice;
  }
  // A choice in the box reaches the frame and the note bars.
  auto choose = [&](CComboBox& box, int index) {
    box.SetCurSel(index);
    bar.SendMessage(WM_COMMAND, MAKEWPARAM(box.GetDlgCtrlID(), CBN_SELCHANGE), (LPARAM)box.m_hWnd);
    Pump();
  };
  const struct { int index, voice; } chosen[] = {{5, 4}, {0, 14}, {8, 7}, {1, 0}};
  for (const auto& c : chosen) {
    choose(bar.VoiceBox(), c.index);
    EXPECT_EQ(bar.GetVoice(), c.voice);
    EXPECT_EQ(frame->m_nVoice, c.voice) << c.index;
  }
  choose(bar.VoiceBox(), 0);
  // Tracks: one row a staff, numbered; choosing the bass staff shows its notes.
  ASSERT_EQ(bar.TrackBox().GetCount(), 2);
  CString row;
  bar.TrackBox().GetLBText(1, row);
  EXPECT_NE(row.Find("2"), -1) << (const char*)row;
  EXPECT_EQ(bar.GetTrack(), 0);
  choose(bar.TrackBox(), 1);
  EXPECT_EQ(frame->m_nTrack, 2);
  ASSERT_NE(frame->m_pCurrentTrack, nullptr);
  EXPECT_EQ(frame->m_pCurrentTrack->GetTrack(), 2);
  EXPECT_EQ(frame->GetKeystripView()->GetBars().GetCount(), 2) << "the bass staff's two notes";
  EXPECT_EQ(bar.GetTrack(), 1);
  choose(bar.TrackBox(), 0);
  EXPECT_EQ(frame->m_nTrack, 1);
  // The grid button's menu: grids, a separator, the note formats.
  frame->m_nGridMode = 2;
  frame->m_nNoteFormat = 3;
  frame->m_bShowNoteNumber = 1;
  HMENU menu = bar.MakeGridMenu();
  ASSERT_NE(menu, nullptr);
  const UINT ids[] = {
      ID_GRID_FIRST,        ID_GRID_FIRST + 1,        ID_GRID_FIRST + 2,        ID_GRID_FIRST + 3,        0,
      ID_NOTE_FORMAT_FIRST, ID_NOTE_FORMAT_FIRST + 1, ID_NOTE_FORMAT_FIRST + 2, ID_NOTE_FORMAT_FIRST + 3, 0,
      ID_SHOW_NOTE_NUMBER};
  ASSERT_EQ(::GetMenuItemCount(menu), (int)std::size(ids));
  for (int i = 0; i < (int)std::size(ids); ++i) {
    if (ids[i] == 0) {
      EXPECT_TRUE(::GetMenuState(menu, (UINT)i, MF_BYPOSITION) & MF_SEPARATOR) << i;
      continue;
    }
    EXPECT_EQ(::GetMenuItemID(menu, i), ids[i]) << i;
    const bool marked =
        ids[i] == ID_GRID_FIRST + 2 || ids[i] == ID_NOTE_FORMAT_FIRST + 3 || ids[i] == ID_SHOW_NOTE_NUMBER;
    EXPECT_EQ((::GetMenuState(menu, ids[i], MF_BYCOMMAND) & MF_CHECKED) != 0, marked) << ids[i];
  }
  ::DestroyMenu(menu);
  // The bar's buttons carry their pictures, and the zoom buttons reach the
  // frame.
  EXPECT_EQ(bar.GridButton().GetImageCount(), 3);
  frame->m_fZoomHoriz = 10.0f;
  CWnd* zoomIn = bar.GetDlgItem(ID_ZOOM_IN);
  ASSERT_NE(zoomIn, nullptr);
  bar.SendMessage(WM_COMMAND, MAKEWPARAM(ID_ZOOM_OUT, BN_CLICKED), (LPARAM)bar.GetDlgItem(ID_ZOOM_OUT)->m_hWnd);
  Pump();
  EXPECT_GT(frame->m_fZoomHoriz, 10.0f) << "zoom out shows more ticks a pixel";
  EXPECT_TRUE(bar.IsWindowVisible());
  Shot(&bar, "keystrip_piano_bar.png");
  Shot(frame, "keystrip_window_with_bar.png");
}

// ---------------------------------------------------------------------------
// Editing by keys.

struct KeyEditing {
  KeyEditing(MCOpusDoc* d, CKeystripWnd* f) : doc(d), frame(f), view(f->GetKeystripView()) {}
  ECBase* Bar(int pitch) {
    for (POSITION pos = view->GetBars().GetHeadPosition(); pos;) {
      ECBase* e = view->GetBars().GetNext(pos);
      if (DCsqNote* n = dynamic_cast<DCsqNote*>(e->GetData(0, 0)))
        if (n->GetNoteOnData().GetDataByte1() == pitch) return e;
    }
    return nullptr;
  }
  void Select(std::initializer_list<ECBase*> elements) {
    MCEventList list;
    for (ECBase* e : elements) list.AddTail(e);
    auto* state = new SCSelection(1701, &list);
    state->SetSynchronous(1);
    state->Apply(doc->GetBaseEvent());
    Pump();
  }
  // A key as the view gets it: repeat count in the low word, Ctrl held
  // through the window layer's key state.
  void Key(UINT vk, int repeat, bool ctrl = false) {
    QWidget* widget = PfClientWidget(view->m_hWnd);
    if (ctrl) QTest::keyPress(widget, Qt::Key_Control);
    Pump();
    view->SendMessage(WM_KEYDOWN, vk, (LPARAM)repeat);
    if (ctrl) QTest::keyRelease(widget, Qt::Key_Control);
    Pump();
  }
  int Pitch(ECBase* e) { return dynamic_cast<DCsqNote*>(e->GetData(0, 0))->GetNoteOnData().GetDataByte1(); }
  LONG Ticks(ECBase* e) { return e->GetTime()->GetTicks(480); }
  int Undo() { return doc->GetBaseEvent()->GetUndoCount(); }
  CString LastLabel() {
    CString text;
    doc->GetBaseEvent()->GetUndoString(text, -1);
    return text;
  }
  MCOpusDoc* doc;
  CKeystripWnd* frame;
  CKeystripView* view;
};

TEST_F(Keystrip, KeysTransposeNudgeDeleteAndSelectAll) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  KeyEditing k(doc, frame);
  ECBase* c = k.Bar(60);
  ECBase* e = k.Bar(64);
  ECBase* g = k.Bar(67);
  ASSERT_TRUE(c && e && g);
  // Transposition stops at the ends of the range.
  const struct {
    int from;
    UINT key;
    int repeat, to;
  } transpose[] = {{126, VK_UP, 3, 127}, {1, VK_DOWN, 2, 0}, {60, VK_UP, 2, 62}};
  for (const auto& t : transpose) {
    dynamic_cast<DCsqNote*>(c->GetData(0, 0))->ChangeMidiPitch(t.from);
    k.Select({c});
    const int undo = k.Undo();
    k.Key(t.key, t.repeat, true);
    EXPECT_EQ(k.Pitch(c), t.to) << t.from;
    EXPECT_EQ(k.Undo(), undo + 1);
    EXPECT_EQ(k.LastLabel(), CString("Drag Note"));
  }
  // Without Ctrl, Up scrolls and changes no note.
  const int pitch = k.Pitch(c);
  k.Key(VK_UP, 1);
  EXPECT_EQ(k.Pitch(c), pitch);
  // Nudges: a sixteenth is 120 ticks at 480 a quarter.
  frame->m_nGridMode = 1;
  k.Select({e});
  k.Key(VK_LEFT, 1);
  EXPECT_EQ(k.Ticks(e), 360);
  EXPECT_EQ(k.LastLabel(), CString("Nudge Note"));
  k.Key(VK_RIGHT, 1);
  EXPECT_EQ(k.Ticks(e), 480);
  // At time 0 Left changes nothing and adds no undo step.
  k.Select({c});
  int undo = k.Undo();
  k.Key(VK_LEFT, 1);
  EXPECT_EQ(k.Ticks(c), 0);
  EXPECT_EQ(k.Undo(), undo);
  // The selection stops with its earliest note at 0, keeping the distances:
  // E at 120 and G at 600 nudged a quarter left are at 0 and 480.
  k.Select({e, g});
  k.Key(VK_LEFT, 3);  // 480 - 360
  frame->m_nGridMode = 1;
  EXPECT_EQ(k.Ticks(e), 360);
  for (int i = 0; i < 2; ++i) k.Key(VK_LEFT, 1);
  ASSERT_EQ(k.Ticks(e), 120);
  ASSERT_EQ(k.Ticks(g), 600);
  frame->m_nGridMode = 3;
  undo = k.Undo();
  k.Key(VK_LEFT, 1);
  EXPECT_EQ(k.Ticks(e), 0);
  EXPECT_EQ(k.Ticks(g), 480);
  EXPECT_EQ(k.Undo(), undo + 1);
  // Undo puts them back.
  doc->GetBaseEvent()->Undo(1);
  Pump();
  EXPECT_EQ(k.Ticks(e), 120);
  EXPECT_EQ(k.Ticks(g), 600);
  // Select All: exactly the notes of the current track and voice.
  frame->UpdateViews(1);
  Pump();
  const int bars = (int)frame->GetKeystripView()->GetBars().GetCount();
  EXPECT_EQ(bars, 20);
  frame->GetKeystripView()->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
  Pump();
  EXPECT_EQ(doc->GetSelection().GetCount(), bars);
  for (POSITION pos = doc->GetSelection().GetHeadPosition(); pos;) {
    ECBase* s = doc->GetSelection().GetNext(pos);
    EXPECT_EQ(s->GetTrack(), 1);
    EXPECT_NE(frame->GetKeystripView()->GetBars().Find(s), nullptr);
  }
  // Delete: one step "Delete Note".
  k.Select({g});
  k.Key(VK_DELETE, 1);
  EXPECT_EQ(k.LastLabel(), CString("Delete Note"));
  frame->UpdateViews(0);
  Pump();
  EXPECT_EQ(frame->GetKeystripView()->GetBars().GetCount(), bars - 1);
  EXPECT_EQ(frame->GetKeystripView()->GetBars().Find(g), nullptr);
  EXPECT_TRUE(doc->GetSelection().IsEmpty());
  doc->GetBaseEvent()->Undo(1);
  Pump();
  frame->UpdateViews(0);
  EXPECT_EQ(frame->GetKeystripView()->GetBars().GetCount(), bars) << "one step brings it back";
  // A double click opens the inspector.
  const int before = MainFrame::s_inspector;
  frame->GetKeystripView()->SendMessage(WM_LBUTTONDBLCLK, 0, MAKELPARAM(200, 200));
  Pump();
  EXPECT_EQ(MainFrame::s_inspector, before + 1);
}

// ---------------------------------------------------------------------------
// The drag record.

TEST(KeystripDrag, RecordIsThirtySixLittleEndianBytesAndOtherSizesAreRefused) {
  KeystripDragRecord record;
  record.rect.SetRect(-5, 10, 300, 0x12345);
  record.grab = CPoint(7, -3);
  record.viewId = 0x01020304;
  record.resizing = 1;
  record.inserting = 0;
  BYTE bytes[36];
  record.Pack(bytes);
  const struct {
    int offset;
    uint32_t value;
  } fields[] = {{0, 0xFFFFFFFBu},  {4, 10},          {8, 300}, {12, 0x12345}, {16, 7},
                {20, 0xFFFFFFFDu}, {24, 0x01020304}, {28, 1},  {32, 0}};
  for (const auto& f : fields)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bytes[f.offset + i], (BYTE)(f.value >> (8 * i))) << f.offset << " byte " << i;
  KeystripDragRecord back;
  ASSERT_TRUE(back.Unpack(bytes, 36));
  EXPECT_EQ(back.rect, record.rect);
  EXPECT_EQ(back.grab, record.grab);
  EXPECT_EQ(back.viewId, record.viewId);
  EXPECT_EQ(back.resizing, 1);
  for (int size : {0, 35, 37, 40}) EXPECT_FALSE(back.Unpack(bytes, size)) << size;
  EXPECT_FALSE(back.Unpack(nullptr, 36));
  // Read from a description: none, 35 bytes, 36 bytes.
  MCOleDataInfo none;
  EXPECT_FALSE(back.Read(&none));
  MCOleDataInfo shortInfo;
  void* data = bytes;
  int size = 35;
  shortInfo.SetInfo(5, data, size);
  EXPECT_FALSE(back.Read(&shortInfo));
  MCOleDataInfo info;
  size = 36;
  info.SetInfo(5, data, size);
  EXPECT_TRUE(back.Read(&info));
}

// Two piano rolls on one document: the record names the view the drag
// started in, whichever view's handler runs first.
TEST_F(Keystrip, OnlyTheViewThatStartsADragWritesItsRecord) {
  CKeystripWnd* first = Open();
  ASSERT_NE(first, nullptr);
  auto* second = dynamic_cast<CKeystripWnd*>(
      g_template->CreateNewFrameClass(doc, first, RUNTIME_CLASS(CKeystripWnd), RUNTIME_CLASS(CKeystripView)));
  ASSERT_NE(second, nullptr);
  second->ActivateFrame(SW_SHOWNORMAL);
  second->UpdateViews(1);
  Pump();
  CKeystripView* a = first->GetKeystripView();
  CKeystripView* b = second->GetKeystripView();
  ASSERT_NE(a->GetViewId(), b->GetViewId());
  ECBase* note = a->GetBars().GetHead();
  auto drag = [&]() {
    auto* command = new CCDrag;
    command->Ref();
    command->SetSynchronous(1);
    command->SetDocument(doc);
    MCEventList list;
    list.AddTail(note);
    command->CopyEvents(&list);
    command->Apply(doc->GetBaseEvent());
    uint32_t id = 0;
    if (auto* bytes = static_cast<BYTE*>(command->GetInfo(5)))
      id = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | ((uint32_t)bytes[27] << 24);
    command->Unref(1);
    return id;
  };
  b->SetDragStarted(TRUE);
  EXPECT_EQ(drag(), b->GetViewId());
  b->SetDragStarted(FALSE);
  a->SetDragStarted(TRUE);
  EXPECT_EQ(drag(), a->GetViewId());
  a->SetDragStarted(FALSE);
  EXPECT_EQ(drag(), 0u) << "no view started it: no record";
  second->SendMessage(WM_CLOSE);
  Pump();
  // The closed view's handler stays with the performance and does nothing.
  a->SetDragStarted(TRUE);
  EXPECT_EQ(drag(), a->GetViewId());
  a->SetDragStarted(FALSE);
}

// Dropped notes: onto the current track, voice 14 stored as 0, at the point's
// time and pitch; a note without duration is left out.
TEST_F(Keystrip, InsertedNotesTakeTheTrackVoiceTimeAndPitchAndNeedAMeasure) {
  CKeystripWnd* frame = Open();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  frame->m_fZoomHoriz = 10.0f;
  frame->m_nVoice = 14;
  frame->m_nGridMode = 3;
  frame->UpdateViews(1);
  Pump();
  MCTime zero, quarter;
  zero.SetTicks(0, 480);
  quarter.SetTicks(480, 480);
  auto make = [&](const MCTime& duration) {
    auto* n = new ECNote(zero, duration);
    n->Ref();
    ACUpdateRects rects;
    rects.SetView(view);
    rects.SetTime(zero);
    rects.SetPitch(72);
    rects.Apply(n);
    return n;
  };
  ECNote* note = make(quarter);
  ECNote* empty = make(MCTime::TimeZero());
  ASSERT_NE(note->GetData(5, 0), nullptr);
  MCTime bar2;
  bar2.SetTicks(1920, 480);
  CPoint at(view->TIMEtoVP(bar2), view->NOTEtoVP(65));
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(note);
  list.AddTail(empty);
  const int bars = (int)view->GetBars().GetCount();
  EXPECT_EQ(view->InsertEvents(list, at), 1);
  EXPECT_EQ(list.GetCount(), 1) << "the note without duration is left out";
  EXPECT_EQ(note->GetTime()->GetTicks(480), 1920);
  EXPECT_EQ(note->GetVoice(), 0);
  EXPECT_EQ(note->GetTrack(), 1);
  frame->UpdateViews(0);
  Pump();
  EXPECT_EQ(view->GetBars().GetCount(), bars + 1);
  auto* engine = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->GetNoteOnData().GetDataByte1(), 65);
  for (ECNote* n : {note, empty}) n->Unref(1);
}

// ---------------------------------------------------------------------------
// Drags: scripted through the layer's drag input, dropped on the targets the
// views registered with the window layer.

// A client point of the view from view coordinates.
CPoint Client(CKeystripView* view, CPoint vp) { return vp - view->GetScrollOffset(); }

CRect BarRect(ECBase* e) {
  CRect r;
  if (auto* d = dynamic_cast<DCprRect*>(e->GetData(5, 0))) d->GetRect(r);
  return r;
}

// Notes of the track and voice at a pitch and time.
int NotesAt(CKeystripView* view, int pitch, LONG ticks) {
  int n = 0;
  for (POSITION pos = view->GetBars().GetHeadPosition(); pos;) {
    ECBase* e = view->GetBars().GetNext(pos);
    auto* note = dynamic_cast<DCsqNote*>(e->GetData(0, 0));
    if (note && note->GetNoteOnData().GetDataByte1() == pitch && e->GetTime()->GetTicks(480) == ticks) ++n;
  }
  return n;
}

// The whole gesture on the view: press on a point (view coordinates), move
// through the others, release at the last one with the given keys.
void DragOn(CKeystripView* view, CPoint from, std::initializer_list<std::pair<CWnd*, CPoint>> path, DWORD keys = 0) {
  ScriptedDrag script;
  const CPoint press = Client(view, from);
  script.Press(view, press);
  for (const auto& step : path) script.Add(step.first, step.second, MK_LBUTTON | keys);
  script.Add(path.end()[-1].first, path.end()[-1].second, keys);
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
  Pump();
}

class KeystripDrop : public Keystrip {
 protected:
  CKeystripWnd* OpenAt(int zoom = 10) {
    CKeystripWnd* frame = Open();
    if (!frame) return nullptr;
    frame->m_fZoomHoriz = (float)zoom;
    frame->m_nGridMode = 3;  // quarters
    frame->UpdateViews(1);
    Pump();
    return frame;
  }
  void TearDown() override {
    SCMode::SetMode(1500);
    SCMode::SetEventFunc(nullptr, nullptr);
    SCMode::SetEventType(0);
    Keystrip::TearDown();
  }
  CString LastLabel() {
    CString text;
    doc->GetBaseEvent()->GetUndoString(text, -1);
    return text;
  }
};

// A move is one step that undo takes back; Ctrl makes it a copy.
TEST_F(KeystripDrop, MovesAndCopiesWithinAView) {
  CKeystripWnd* frame = OpenAt();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  KeyEditing k(doc, frame);
  ECBase* e = k.Bar(64);  // E at 480, a quarter long
  ASSERT_NE(e, nullptr);
  const int bars = (int)view->GetBars().GetCount();
  const int undo = k.Undo();
  const CRect r = BarRect(e);
  MCTime one;
  one.SetTicks(480, 480);
  const int quarter = view->TIMEtoVP(one) - view->GetLeftMargin();
  ASSERT_EQ(quarter, 48);
  // Two rows up and a quarter later: G#4 at 960.
  const CPoint grab(r.left + 5, r.top + 3);
  const CPoint to = grab + CPoint(quarter, -2 * view->GetRowHeight());
  DragOn(view, grab, {{view, Client(view, grab + CPoint(20, 0))}, {view, Client(view, to)}});
  frame->UpdateViews(0);
  Pump();
  EXPECT_EQ((int)view->GetBars().GetCount(), bars) << "a move keeps the count";
  EXPECT_EQ(NotesAt(view, 64, 480), 0);
  EXPECT_EQ(NotesAt(view, 66, 960), 1);
  EXPECT_EQ(k.Undo(), undo + 1);
  EXPECT_EQ(LastLabel(), CString("Copy Note"));
  EXPECT_TRUE(doc->IsModified());
  // The dropped note is the selection.
  ASSERT_EQ(doc->GetSelection().GetCount(), 1);
  EXPECT_EQ(doc->GetSelection().GetHead()->GetTime()->GetTicks(480), 960);
  EXPECT_TRUE(view->GetDragList().IsEmpty());
  EXPECT_FALSE(view->GetFlags() & (MCStripChartView::kDragging | MCStripChartView::kDropped));
  doc->GetBaseEvent()->Undo(1);
  Pump();
  frame->UpdateViews(1);
  Pump();
  EXPECT_EQ(NotesAt(view, 64, 480), 1) << "undo restores the place";
  EXPECT_EQ(NotesAt(view, 66, 960), 0);
  EXPECT_EQ((int)view->GetBars().GetCount(), bars);

  // With Ctrl held the same gesture copies.
  e = k.Bar(64);
  ASSERT_NE(e, nullptr);
  const CRect r2 = BarRect(e);
  const CPoint grab2(r2.left + 5, r2.top + 3);
  DragOn(view, grab2, {{view, Client(view, grab2 + CPoint(20, 0))}, {view, Client(view, grab2 + CPoint(quarter, 0))}},
         MK_CONTROL);
  frame->UpdateViews(0);
  Pump();
  EXPECT_EQ((int)view->GetBars().GetCount(), bars + 1);
  EXPECT_EQ(NotesAt(view, 64, 480), 1);
  EXPECT_EQ(NotesAt(view, 64, 960), 1);
  // A press released where it began is no drag and no change.
  const int steps = k.Undo();
  {
    ScriptedDrag script;
    const CPoint press = Client(view, grab2);
    script.Press(view, press);
    script.Add(view, press, 0);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    Pump();
  }
  frame->UpdateViews(0);
  EXPECT_EQ((int)view->GetBars().GetCount(), bars + 1);
  EXPECT_LE(k.Undo(), steps + 1);
}

// A second piano roll of the same document: a move inside the first stays a
// move (the record names the view the drag began in).
TEST_F(KeystripDrop, AMoveInOneOfTwoPianoRollsOfADocumentStaysAMove) {
  CKeystripWnd* first = OpenAt();
  ASSERT_NE(first, nullptr);
  auto* second = dynamic_cast<CKeystripWnd*>(
      g_template->CreateNewFrameClass(doc, first, RUNTIME_CLASS(CKeystripWnd), RUNTIME_CLASS(CKeystripView)));
  ASSERT_NE(second, nullptr);
  second->ActivateFrame(SW_SHOWNORMAL);
  second->MoveWindow(500, 0, 400, 700);
  second->UpdateViews(1);
  first->MoveWindow(0, 0, 480, 700);
  first->ActivateFrame(SW_SHOWNORMAL);
  first->UpdateViews(1);
  Pump();
  CKeystripView* view = first->GetKeystripView();
  KeyEditing k(doc, first);
  ECBase* e = k.Bar(64);
  ASSERT_NE(e, nullptr);
  const int bars = (int)view->GetBars().GetCount();
  const CRect r = BarRect(e);
  const CPoint grab(r.left + 5, r.top + 3);
  DragOn(view, grab, {{view, Client(view, grab + CPoint(20, 0))}, {view, Client(view, grab + CPoint(96, 0))}});
  first->UpdateViews(0);
  second->UpdateViews(0);
  Pump();
  EXPECT_EQ((int)view->GetBars().GetCount(), bars) << "no duplicate";
  EXPECT_EQ((int)second->GetKeystripView()->GetBars().GetCount(), bars);
  EXPECT_EQ(NotesAt(view, 64, 480), 0);
  EXPECT_EQ(NotesAt(view, 64, 1440), 1);
  second->SendMessage(WM_CLOSE);
  Pump();
}

// Another document's piano roll takes a copy onto its own track and voice
// (voice 14 stored as 0), at the pointer's time and pitch, without the dots
// and accidentals of the notes, which keep their distances in time and
// pitch; the source keeps its notes. A record of 35 bytes is refused.
TEST_F(KeystripDrop, ADropIntoAnotherDocumentCopiesOntoItsTrackAndVoice) {
  CKeystripWnd* source = OpenAt();
  ASSERT_NE(source, nullptr);
  MCOpusDoc* sourceDoc = doc;
  const std::string otherPath = g_dir + "/other.mid";
  ASSERT_EQ(system(("cp '" + Fixture() + "' '" + otherPath + "'").c_str()), 0);
  auto* otherDoc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(otherPath.c_str()));
  ASSERT_NE(otherDoc, nullptr);
  ASSERT_NE(otherDoc, sourceDoc);
  CKeystripWnd* target = FrameOf(otherDoc);
  ASSERT_NE(target, nullptr);
  target->ActivateFrame(SW_SHOWNORMAL);
  target->MoveWindow(480, 0, 420, 700);
  target->m_fZoomHoriz = 10.0f;
  target->m_nGridMode = 3;
  // The bass staff, chosen in the bar as the user chooses it; all voices.
  CPianoBar& bar = target->GetPianoBar();
  bar.TrackBox().SetCurSel(1);
  bar.SendMessage(WM_COMMAND, MAKEWPARAM(bar.TrackBox().GetDlgCtrlID(), CBN_SELCHANGE), (LPARAM)bar.TrackBox().m_hWnd);
  Pump();
  ASSERT_EQ(target->m_nTrack, 2);
  ASSERT_EQ(target->m_nVoice, 14);
  source->MoveWindow(0, 0, 470, 700);
  source->ActivateFrame(SW_SHOWNORMAL);
  target->UpdateViews(1);
  source->UpdateViews(1);
  Pump();
  CKeystripView* from = source->GetKeystripView();
  CKeystripView* to = target->GetKeystripView();
  KeyEditing k(sourceDoc, source);
  ECBase* e = k.Bar(64);
  ECBase* c = k.Bar(60);
  ASSERT_TRUE(e && c);
  k.Select({c, e});
  // The source note carries a dot and an accidental.
  e->AddChild(new ECDot(1), 0);
  e->AddChild(new ECAccidental(1), 0);
  const int sourceBars = (int)from->GetBars().GetCount();
  const int targetBars = (int)to->GetBars().GetCount();
  ASSERT_EQ(targetBars, 2);
  // Over the other window at a quarter and a half and note 50.
  MCTime at;
  at.SetTicks(600, 480);
  // Note 50 in sight in the other window, as the user scrolls it.
  to->MCScrollView::ScrollTo(CPoint(0, to->NOTEtoVP(60)));
  Pump();
  const CPoint over(to->TIMEtoVP(at) + 3, to->NOTEtoVP(50) + 2);
  const CRect r = BarRect(e);
  const CPoint grab(r.left + 5, r.top + 3);
  DragOn(from, grab, {{from, Client(from, grab + CPoint(20, 0))}, {to, Client(to, over)}, {to, Client(to, over)}});
  source->UpdateViews(0);
  target->UpdateViews(0);
  Pump();
  EXPECT_EQ((int)from->GetBars().GetCount(), sourceBars) << "the source keeps its note";
  EXPECT_EQ(NotesAt(from, 64, 480), 1);
  ASSERT_EQ((int)to->GetBars().GetCount(), targetBars + 2);
  // The highest note at the pointer's row; the earliest at the pointer's
  // time, snapped to the quarter; E was a quarter after C and 4 above it.
  EXPECT_EQ(NotesAt(to, 50, 960), 1);
  EXPECT_EQ(NotesAt(to, 46, 480), 1);

  ECBase* dropped = nullptr;
  for (POSITION pos = to->GetBars().GetHeadPosition(); pos;) {
    ECBase* b = to->GetBars().GetNext(pos);
    if (dynamic_cast<DCsqNote*>(b->GetData(0, 0))->GetNoteOnData().GetDataByte1() == 50) dropped = b;
  }
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->GetTrack(), 2);
  EXPECT_EQ(dropped->GetVoice(), 0);
  EXPECT_EQ(dropped->GetDuration()->GetTicks(480), 480);
  int modifiers = 0;
  if (auto* children = dropped->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      const int id = children->GetNext(pos)->GetEventId();
      if (id == 1 || id == 20) ++modifiers;
    }
  EXPECT_EQ(modifiers, 0) << "no dots or accidentals";
  EXPECT_TRUE(otherDoc->IsModified());
  CString label;
  otherDoc->GetBaseEvent()->GetUndoString(label, -1);
  EXPECT_EQ(otherDoc->GetBaseEvent()->GetUndoCount(), 1) << "a step of the document that took the note";
  EXPECT_EQ(label, CString("Copy Note"));
  otherDoc->GetBaseEvent()->Undo(1);
  Pump();
  target->UpdateViews(1);
  Pump();
  EXPECT_EQ((int)to->GetBars().GetCount(), targetBars);
  otherDoc->GetBaseEvent()->Redo(1);
  Pump();
  target->UpdateViews(1);
  Pump();

  // A record of 35 bytes: the target refuses the data.
  MCOleDataInfo info;
  BYTE bytes[36] = {};
  void* data = bytes;
  int size = 35;
  info.SetInfo(5, data, size);
  auto* out = new MCOleDataOut(sourceDoc);
  ASSERT_TRUE(out->CacheInfo(&info));
  MCEventList one;
  one.AddTail(e);
  ASSERT_TRUE(out->CacheEvents(one));
  IDropTarget* target35 = to->GetDropTarget();
  ASSERT_NE(target35, nullptr);
  POINT screen = Client(to, over);
  ::ClientToScreen(to->m_hWnd, &screen);
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  target35->DragEnter(out, MK_LBUTTON, POINTL{screen.x, screen.y}, &effect);
  EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  target35->Drop(out, 0, POINTL{screen.x, screen.y}, &effect);
  EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
  EXPECT_EQ((int)to->GetBars().GetCount(), targetBars + 2);
  out->Release();
  otherDoc->SetModifiedFlag(FALSE);
}

// A resize by the mouse: every selected note takes the new duration in one
// step "Edit duration".
TEST_F(KeystripDrop, AResizeDragGivesEverySelectedNoteTheNewDuration) {
  CKeystripWnd* frame = OpenAt();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  KeyEditing k(doc, frame);
  ECBase* c = k.Bar(60);
  ECBase* g = k.Bar(67);
  ASSERT_TRUE(c && g);
  k.Select({c, g});
  const int undo = k.Undo();
  const CRect r = BarRect(c);  // a quarter: 48 pixels
  const CPoint press = Client(view, CPoint(r.right - 2, r.top + 3));
  const CPoint to = Client(view, CPoint(r.right + 48, r.top + 3));  // two quarters
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  Pump();
  EXPECT_EQ(c->GetDuration()->GetTicks(480), 960);
  EXPECT_EQ(g->GetDuration()->GetTicks(480), 960);
  EXPECT_EQ(k.Undo(), undo + 1);
  EXPECT_EQ(LastLabel(), CString("Edit duration"));
}

// A drop where the window's track has no measure adds nothing: the drop
// answers no effect, and a moved source keeps its notes.
TEST_F(KeystripDrop, ADropWithoutAMeasureIsRefusedAndTheSourceKeepsItsNotes) {
  CKeystripWnd* frame = OpenAt();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  KeyEditing k(doc, frame);
  ECBase* e = k.Bar(64);
  ASSERT_NE(e, nullptr);
  const int bars = (int)view->GetBars().GetCount();
  k.Select({e});
  CTypedPtrList<MCEventList, ECBase*> selection;
  selection.AddTail(e);
  const CRect r = BarRect(e);
  const CPoint grab(r.left + 5, r.top + 3);
  ScriptedDrag script;
  script.Press(view, Client(view, grab));
  script.Add(view, Client(view, grab + CPoint(20, 0)), MK_LBUTTON);
  script.Add(view, Client(view, grab + CPoint(96, 0)), MK_LBUTTON);
  // While the drag runs the window's track becomes one the conductor does not
  // know, so no note finds its measure.
  struct Swap : public IDropTarget {
    IDropTarget* real;
    CKeystripWnd* frame;
    HRESULT QueryInterface(REFIID i, void** p) override { return real->QueryInterface(i, p); }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT DragEnter(IDataObject* d, DWORD k, POINTL p, DWORD* e) override { return real->DragEnter(d, k, p, e); }
    HRESULT DragOver(DWORD k, POINTL p, DWORD* e) override { return real->DragOver(k, p, e); }
    HRESULT DragLeave() override { return real->DragLeave(); }
    HRESULT Drop(IDataObject* d, DWORD k, POINTL p, DWORD* e) override {
      const int track = frame->m_nTrack;
      frame->m_nTrack = -1;
      HRESULT hr = real->Drop(d, k, p, e);
      frame->m_nTrack = track;
      dropEffect = *e;
      return hr;
    }
    DWORD dropEffect = 0xFF;
  } swap;
  swap.real = view->GetDropTarget();
  swap.frame = frame;
  struct Input : public PfDragInput {
    ScriptedDrag* script;
    IDropTarget* target;
    void GetState(PfDragState& s) override { script->GetState(s); }
    BOOL WaitState(DWORD ms, PfDragState& s) override { return script->WaitState(ms, s); }
    IDropTarget* TargetFromPoint(POINT) override { return target; }
  } input;
  input.script = &script;
  input.target = &swap;
  script.Add(view, Client(view, grab + CPoint(96, 0)), 0);
  PfDragInput* previous = PfSetDragInput(&input);
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(e);
  CPoint vp = grab;
  const DWORD effect = view->DoDrag(list, vp, 0);
  PfSetDragInput(previous);
  EXPECT_EQ(swap.dropEffect, (DWORD)DROPEFFECT_NONE);
  EXPECT_EQ(effect, (DWORD)DROPEFFECT_NONE);
  frame->UpdateViews(1);
  Pump();
  EXPECT_EQ((int)view->GetBars().GetCount(), bars);
  EXPECT_EQ(NotesAt(view, 64, 480), 1) << "the source keeps its note";
  EXPECT_EQ(NotesAt(view, 64, 1440), 0);
}

// The edit mode's element: a quarter note, as the program gives it.
ECBase* QuarterNote(void*) {
  MCTime zero, quarter;
  zero.SetTicks(0, 480);
  quarter.SetTicks(480, 480);
  return new ECNote(zero, quarter);
}

// In the edit mode a press drags a copy of the element at once; the release
// adds it at the snapped time and pitch in one step "Insert Notes" and
// selects it; a release where no view takes it adds nothing. Pictures of the
// selection, a drag in progress and an insertion.
TEST_F(KeystripDrop, InsertionInTheEditModeAndPictures) {
  CKeystripWnd* frame = OpenAt();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  KeyEditing k(doc, frame);
  // A selection, and a drag of it in progress.
  k.Select({k.Bar(60), k.Bar(64), k.Bar(67)});
  Shot(frame, "keystrip_selection.png");
  {
    ECBase* e = k.Bar(64);
    const CRect r = BarRect(e);
    const CPoint grab(r.left + 3, r.top + 3);
    ScriptedDrag script;
    script.Press(view, Client(view, grab));
    script.Add(view, Client(view, grab + CPoint(10, 0)), MK_LBUTTON);
    script.Add(view, Client(view, grab + CPoint(200, 3 * view->GetRowHeight())), MK_LBUTTON);
    script.Add(view, Client(view, grab + CPoint(200, 3 * view->GetRowHeight())), MK_LBUTTON | MK_RBUTTON);
    QImage during;
    int dragged = 0;
    script.m_nHookAt = 1;  // before the cancelling state: the bars over their new place
    script.m_onStep = [&] {
      dragged = (int)view->GetDragList().GetCount();
      PfSaveWindowPng(frame->m_hWnd, uitest::Artifact("keystrip_drag_in_progress.png").c_str());
      during = PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32);
    };
    const int bars = (int)view->GetBars().GetCount();
    const CPoint press = Client(view, grab);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    Pump();
    EXPECT_EQ(dragged, 3) << "the selection is dragged";
    // The feedback: a dragged bar in the highlight colour over its new place.
    const CPoint shown = grab + CPoint(200, 3 * view->GetRowHeight());
    EXPECT_EQ(At(view, during, shown.x + 10, shown.y + 2), Rgb(MCStripChartView::s_crBarResize));
    frame->UpdateViews(0);
    EXPECT_EQ((int)view->GetBars().GetCount(), bars) << "the right button cancelled the drag";
  }

  // The edit mode with a quarter note.
  SCMode::SetEventType(37);
  SCMode::SetEventFunc(&QuarterNote, nullptr);
  (new SCMode(1502))->Apply(doc->GetBaseEvent());
  ASSERT_EQ(SCMode::GetMode(), 1502);
  const int bars = (int)view->GetBars().GetCount();
  const int undo = k.Undo();
  // Pressed at 2000 ticks and note 90, released at 2400 ticks and note 88.
  MCTime t0, t1;
  t0.SetTicks(2000, 480);
  t1.SetTicks(2410, 480);
  const CPoint p0(view->TIMEtoVP(t0), view->NOTEtoVP(90) + 4), p1(view->TIMEtoVP(t1), view->NOTEtoVP(88) + 4);
  view->ScrollToNote(90, 1);
  Pump();
  {
    ScriptedDrag script;
    script.Press(view, Client(view, p0));
    script.Add(view, Client(view, p1), MK_LBUTTON);
    script.Add(view, Client(view, p1), MK_LBUTTON);
    script.Add(view, Client(view, p1), 0);
    script.m_nHookAt = 1;
    script.m_onStep = [&] { PfSaveWindowPng(frame->m_hWnd, uitest::Artifact("keystrip_insertion.png").c_str()); };
    const CPoint press = Client(view, p0);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    Pump();
  }
  frame->UpdateViews(0);
  Pump();
  EXPECT_EQ((int)view->GetBars().GetCount(), bars + 1);
  EXPECT_EQ(NotesAt(view, 88, 2400), 1) << "snapped to the quarter, at the release's row";
  EXPECT_EQ(k.Undo(), undo + 1);
  EXPECT_EQ(LastLabel(), CString("Insert Notes"));
  ASSERT_EQ(doc->GetSelection().GetCount(), 1);
  EXPECT_EQ(doc->GetSelection().GetHead()->GetTime()->GetTicks(480), 2400);
  EXPECT_EQ(doc->GetSelection().GetHead()->GetDuration()->GetTicks(480), 480);
  EXPECT_EQ(doc->GetSelection().GetHead()->GetTrack(), 1);

  // A quick click: the button is up again by the time the press is handled,
  // with nothing between. It inserts where it was pressed.
  {
    MCTime t2;
    t2.SetTicks(2885, 480);
    const CPoint p2(view->TIMEtoVP(t2), view->NOTEtoVP(86) + 4);
    ScriptedDrag script;
    script.Press(view, Client(view, p2), 0);
    const CPoint press = Client(view, p2);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(press.x, press.y));
    Pump();
  }
  frame->UpdateViews(0);
  Pump();
  EXPECT_EQ((int)view->GetBars().GetCount(), bars + 2);
  EXPECT_EQ(NotesAt(view, 86, 2880), 1) << "a quick click inserts, snapped";
  EXPECT_EQ(k.Undo(), undo + 2);

  // Released over the keyboard, which takes no drops: nothing is added.
  {
    ScriptedDrag script;
    script.Press(view, Client(view, p0));
    script.Add(view, Client(view, p1), MK_LBUTTON);
    CPianoKeyView* keys = frame->GetPianoKeyView();
    script.Add(keys, CPoint(5, 40), MK_LBUTTON);
    script.Add(keys, CPoint(5, 40), 0);
    const CPoint press = Client(view, p0);
    view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    Pump();
  }
  frame->UpdateViews(0);
  Pump();
  EXPECT_EQ((int)view->GetBars().GetCount(), bars + 2);
  EXPECT_TRUE(view->GetDragList().IsEmpty());
  // Over the view in the edit mode the pointer is the insertion cursor.
  QTest::mouseMove(PfClientWidget(view->m_hWnd), QPoint(Client(view, p1).x, Client(view, p1).y));
  Pump();
  EXPECT_EQ(::GetCursor(), ::LoadCursor(nullptr, MAKEINTRESOURCE(IDC_INSERT_NOTE)));
}

// Dragged notes sound when the pointer reaches a new row, at that row's
// pitch, through the track's voice map on the recording output.
TEST_F(KeystripDrop, DraggedNotesSoundAtEachNewRow) {
  CKeystripWnd* frame = OpenAt();
  ASSERT_NE(frame, nullptr);
  CKeystripView* view = frame->GetKeystripView();
  CPortlane* portlane = CPortlane::InitPortlane();
  ASSERT_NE(portlane, nullptr);
  portlane->Initialize(0xFFFF);
  portlane->OpenDevices();
  portlane->StartDevices();
  KeyEditing k(doc, frame);
  ECBase* e = k.Bar(64);
  ASSERT_NE(e, nullptr);
  DCsqTrack* track = DCsqTrack::GetTrackData(e, 1, doc->GetSequence());
  ASSERT_TRUE(track && track->GetVoiceMap(0));
  track->GetVoiceMap(0)->SetDevice(1);
  PfMediaClearRecorded();
  const CRect r = BarRect(e);
  const CPoint grab(r.left + 5, r.top + 3);
  const int row = view->GetRowHeight();
  // Along the row first (no sound), then up two rows.
  DragOn(view, grab,
         {{view, Client(view, grab + CPoint(20, 0))},
          {view, Client(view, grab + CPoint(48, 0))},
          {view, Client(view, grab + CPoint(48, -2 * row))}});
  std::set<int> heard;
  PumpUntil([&] {
    heard.clear();
    for (const PfRecordedMidi& m : PfMediaRecorded())
      if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] != 0) heard.insert(m.bytes[1]);
    return heard.count(66) > 0;
  });
  EXPECT_EQ(heard, (std::set<int>{64, 66})) << "on entering at its own row, then two rows up";
  portlane->CloseDevices();
  CPortlane::ExitPortlane();
}

// ---------------------------------------------------------------------------
// Exact undo: each editing command of the piano roll, driven by keys and the
// mouse through the view, is one step whose Undo gives back the whole tree
// as it was and whose Redo gives the tree after it, twice over.

namespace {

// The whole tree, with each note's key, velocity and length.
std::string UndoState(MCOpusDoc* doc) {
  auto& more = structure::DescribeMore();
  auto saved = more;
  more = [](ECBase* e) {
    std::string out;
    if (auto* note = dynamic_cast<DCsqNote*>(e->GetData(0, 0)))
      out += " key=" + std::to_string(note->GetNoteOnData().GetDataByte1()) +
             " velocity=" + std::to_string(note->GetNoteOnData().GetDataByte2());
    if (MCTime* d = e->GetEventId() == 37 ? e->GetDuration() : nullptr)
      out += " ticks=" + std::to_string(d->GetTicks(480));
    return out;
  };
  std::string text = structure::Picture(doc->GetBaseEvent()).text;
  more = saved;
  return text;
}

}  // namespace

struct KeystripUndoRow {
  const char* name;
  std::function<void(KeystripDrop&, KeyEditing&)> prepare, command;
};

class KeystripUndo : public KeystripDrop {
 public:
  void Run(const KeystripUndoRow& row) {
    SCOPED_TRACE(row.name);
    CKeystripWnd* frame = OpenAt();
    ASSERT_NE(frame, nullptr);
    KeyEditing k(doc, frame);
    if (row.prepare) row.prepare(*this, k);
    const std::string before = UndoState(doc);
    const int steps = k.Undo();
    row.command(*this, k);
    SCMode::SetMode(1500);
    EXPECT_EQ(k.Undo(), steps + 1) << "one step";
    const std::string after = UndoState(doc);
    EXPECT_FALSE(after == before) << "the command changed the tree";
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      // Edit > Undo and Redo as their menu items send them.
      frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
      Pump();
      EXPECT_TRUE(UndoState(doc) == before) << "undo:\n" << UndoState(doc);
      frame->SendMessage(WM_COMMAND, ID_EDIT_REDO);
      Pump();
      EXPECT_TRUE(UndoState(doc) == after) << "redo:\n" << UndoState(doc);
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
    MCCommandMgr::OnIdle();
  }
};

TEST_F(KeystripUndo, EveryCommandIsUndoneAndRedoneExactly) {
  auto view = [](KeyEditing& k) { return k.view; };
  auto drag = [view](KeyEditing& k, DWORD keys) {
    const CRect r = BarRect(k.Bar(64));
    const CPoint grab(r.left + 5, r.top + 3);
    const CPoint to = grab + CPoint(48, -2 * view(k)->GetRowHeight());
    DragOn(view(k), grab, {{view(k), Client(view(k), grab + CPoint(20, 0))}, {view(k), Client(view(k), to)}}, keys);
  };
  const KeystripUndoRow rows[] = {
      {"Transpose (Ctrl+Up)", [](KeystripDrop&, KeyEditing& k) { k.Select({k.Bar(64)}); },
       [](KeystripDrop&, KeyEditing& k) { k.Key(VK_UP, 2, true); }},
      {"Nudge (Left)",
       [](KeystripDrop&, KeyEditing& k) {
         k.frame->m_nGridMode = 1;
         k.Select({k.Bar(64)});
       },
       [](KeystripDrop&, KeyEditing& k) { k.Key(VK_LEFT, 1); }},
      {"Delete", [](KeystripDrop&, KeyEditing& k) { k.Select({k.Bar(67)}); },
       [](KeystripDrop&, KeyEditing& k) { k.Key(VK_DELETE, 1); }},
      {"Drag", [](KeystripDrop&, KeyEditing& k) { k.Select({k.Bar(64)}); },
       [drag](KeystripDrop&, KeyEditing& k) { drag(k, 0); }},
      {"Ctrl drag", [](KeystripDrop&, KeyEditing& k) { k.Select({k.Bar(64)}); },
       [drag](KeystripDrop&, KeyEditing& k) { drag(k, MK_CONTROL); }},
      // The right edge pulled a quarter longer: the press, moves and the
      // release as the window hands them to the view.
      {"Resize", nullptr,
       [view](KeystripDrop&, KeyEditing& k) {
         const CRect r = BarRect(k.Bar(60));
         const CPoint grab = Client(view(k), CPoint(r.right - 2, r.top + 3));
         const CPoint to = grab + CPoint(48, 0);
         view(k)->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(grab.x, grab.y));
         view(k)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grab.x, grab.y));
         view(k)->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(grab.x + 20, grab.y));
         view(k)->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
         view(k)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
         Pump();
         EXPECT_GT(k.Bar(60)->GetDuration()->GetTicks(480), 480);
       }},
      {"Insert (a click in Edit mode)",
       [](KeystripDrop&, KeyEditing& k) {
         SCMode::SetEventType(37);
         SCMode::SetEventFunc(&QuarterNote, nullptr);
         (new SCMode(1502))->Apply(k.doc->GetBaseEvent());
         k.view->ScrollToNote(86, 1);
         Pump();
       },
       [view](KeystripDrop&, KeyEditing& k) {
         MCTime at;
         at.SetTicks(2885, 480);
         const CPoint p = Client(view(k), CPoint(view(k)->TIMEtoVP(at), view(k)->NOTEtoVP(86) + 4));
         ScriptedDrag script;
         script.Press(view(k), p, 0);
         view(k)->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
         view(k)->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
         Pump();
       }},
  };
  for (const KeystripUndoRow& row : rows) {
    Run(row);
    if (HasFatalFailure()) return;
  }
}
