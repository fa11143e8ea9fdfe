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
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "interface/document/MCOpusDoc.h"
#include "interface/document/MCOpusTemplate.h"
#include "interface/midifile/MCMidiFile.h"
#include "interface/registry/MCPlugins.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/states/SCBase.h"
#include "keystrip/CEnvelopeDialogs.h"
#include "keystrip/CEnvelopeView.h"
#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/KeystripIds.h"
#include "pane_pictures.h"
#include "platform/debug.h"
#include "platform/graphics_qt.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"
#include "plugin_host.h"
#include "sequencer/DCsqTrack.h"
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
  const pluginhost::Tables tables{"keystrip-env-test",
                                  kStrings,
                                  std::size(kStrings),
                                  IDR_MAIN,
                                  kMainMenu,
                                  std::size(kMainMenu),
                                  IDR_SONG,
                                  kSongMenu,
                                  std::size(kSongMenu)};
  pluginhost::Start(tables, KEYSTRIP_PLUGIN, &g_dir);
  if (::testing::Test::HasFatalFailure()) return;
  g_app = new TestApp;
  g_app->m_pMainWnd = pluginhost::ShowMainFrame(RUNTIME_CLASS(MainFrame), IDR_MAIN, 1000, 760);
  ASSERT_NE(g_app->m_pMainWnd, nullptr);
  g_template = new MCOpusTemplate(IDR_SONG, nullptr, nullptr);
  PfSetMessageBoxHook(CatchMessage);
}

std::string Python() { return "/usr/bin/python3"; }

std::string Fixture(const char* name = "envelopes.mid") {
  const std::string path = g_dir + "/" + name;
  const std::string command =
      Python() + " '" + SUITE_SOURCE_DIR + "/plugins/keystrip/tests/envelope/make_envelopes.py' '" + path + "'";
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

void RunWithWindow(std::function<HWND()> find, std::function<void()> run,
                   std::vector<std::function<void(HWND)>> steps) {
  auto d = std::make_shared<Driver>();
  d->steps = std::move(steps);
  d->find = std::move(find);
  std::weak_ptr<Driver> weak = d;
  // The tick reaches itself weakly: it lives while this call runs.
  auto tickp = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> self = tickp;
  *tickp = [weak, self] {
    auto dd = weak.lock();
    if (!dd || !dd->alive) return;
    HWND h = dd->find();
    if (h && ::IsWindowVisible(h) && dd->index < dd->steps.size()) dd->steps[dd->index++](h);
    if (dd->index < dd->steps.size())
      if (auto again = self.lock()) QTimer::singleShot(5, *again);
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
    // Undo steps cut off by a later edit wait in the trash for an idle turn.
    MCCommandMgr::OnIdle();
  }
  // A second window on the same music opens a copy of the file.
  CKeystripWnd* Open(const char* name = "envelopes.mid") {
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(Fixture(name).c_str()));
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

  // Without a staff the box stops and the area lets go of the envelope the
  // box has released.
  Show(46);
  ASSERT_NE(area->GetEnvelope(), nullptr);
  ECBase* staff = frame->m_pCurrentTrack;
  frame->m_pCurrentTrack = nullptr;
  frame->GetSplitter().SetEnvelopeType(46);
  EXPECT_EQ(area->GetEnvelope(), nullptr);
  EXPECT_EQ(scale->GetEnvelope(), nullptr);
  Shot(area, "envelope_row_no_staff.png");
  frame->m_pCurrentTrack = staff;
}

// ---------------------------------------------------------------------------
// The value scale and the area's geometry and pictures.

TEST_F(Envelopes, LabelsGridAndMappings) {
  ASSERT_NE(Open(), nullptr);
  struct Case {
    int kind, select;
    int labels[5];
  } cases[] = {
      {58, -1, {20, 115, 210, 305, 400}}, {46, -1, {0, 4095, 8191, 12287, 16383}}, {19, 7, {0, 31, 63, 95, 127}}};
  for (const auto& c : cases) {
    Show(c.kind, c.select);
    ECEnvelope* env = scale->GetEnvelope();
    ASSERT_NE(env, nullptr);
    const float low = env->GetLowerLimit(), step = (env->GetUpperLimit() - low) / 4;
    for (int i = 0; i <= 4; ++i) {
      CString text;
      scale->GetTextPoint(low + i * step, text);
      EXPECT_EQ(text, CString(std::to_string(c.labels[i]).c_str())) << c.kind << " " << i;
    }
    Shot(scale, ("envelope_scale_" + std::to_string(c.kind) + ".png").c_str());
    // The limits lie 4.5 pixels inside the area; mappings go both ways.
    CRect client;
    area->GetClientRect(&client);
    EXPECT_EQ(area->VALUEtoVP(env->GetLowerLimit()), (int)(client.Height() - 4.5f + 0.5f));
    EXPECT_EQ(area->VALUEtoVP(env->GetUpperLimit()), 5);
    MCTime t;
    t.SetTicks(960, MCTime::GlobalPPQ);
    EXPECT_NEAR(area->VPtoTIME(area->TIMEtoVP(t)).GetTicks(MCTime::GlobalPPQ), 960, frame->m_fZoomHoriz);
  }
  // Equal limits draw no label: the scale is all shadow.
  ECPitchBendEnv flat;
  flat.SetLimits(5, 5);
  EnvelopeInfo info;
  info.kind = 46;
  info.envelope = &flat;
  scale->SetEnvelopeInfo(&info);
  QImage empty = Shot(scale, "envelope_scale_flat.png");
  bool onlyShadow = true;
  for (int y = 70; y < empty.height(); ++y)
    for (int x = 0; x < empty.width(); ++x)
      onlyShadow = onlyShadow && empty.pixel(x, y) == Rgb(::GetSysColor(COLOR_BTNSHADOW));
  EXPECT_TRUE(onlyShadow);
  scale->SetEnvelopeInfo(area->GetEnvelopeInfo());

  // Pitch bend: the grid line at the default value is dark, the others not;
  // at tick 4400 the curve is at the top and no division line is near.
  Show(46);
  ECEnvelope* env = area->GetEnvelope();
  QImage row = Shot(area, "envelope_row_pitchbend_handles.png");
  MCTime at;
  at.SetTicks(4400, MCTime::GlobalPPQ);
  const int x = area->TIMEtoVP(at) - area->GetScrollOffset().x;
  const int yDefault = area->VALUEtoVP(8192) - area->GetScrollOffset().y;
  const int yQuarter = area->VALUEtoVP(4096) - area->GetScrollOffset().y;
  EXPECT_EQ(row.pixel(x, yDefault), Rgb(::GetSysColor(COLOR_3DDKSHADOW)));
  EXPECT_EQ(row.pixel(x, yQuarter), Rgb(::GetSysColor(COLOR_BTNSHADOW)));
  // The handle of the point at 2880 (value 16383): outline dark, inside light.
  ECEnvPoint* top = env->GetPointAtIndex(2);
  const CPoint h = area->CalcDrawPoint(top) - area->GetScrollOffset();
  EXPECT_EQ(row.pixel(h.x - 4, h.y), Rgb(::GetSysColor(COLOR_3DDKSHADOW)));
  EXPECT_EQ(row.pixel(h.x, h.y), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  // A step: the time-0 point the area adds is Constant, so the curve stays
  // level at the default up to the first point of the file (1920)...
  MCTime quarter;
  quarter.SetTicks(960, MCTime::GlobalPPQ);
  const int xq = area->TIMEtoVP(quarter) - area->GetScrollOffset().x;
  EXPECT_EQ(row.pixel(xq, yDefault), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_NE(row.pixel(xq, yDefault - 4), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  // ... and the file's points hold their values too: level at 0 from 1920 to 2400.
  const CPoint l = area->CalcDrawPoint(env->GetPointAtIndex(0)) - area->GetScrollOffset();
  const CPoint n = area->CalcDrawPoint(env->GetPointAtIndex(1)) - area->GetScrollOffset();
  EXPECT_EQ(row.pixel((l.x + n.x) / 2, l.y), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));

  // Lines style: one line per point from the default value.
  scale->SendMessage(WM_COMMAND, CEnvelopeCtrlView::IDC_LINES);
  EXPECT_EQ(area->GetDrawStyle(), 1);
  EXPECT_EQ(scale->LinesButton().GetButtonState(), 1);
  EXPECT_EQ(scale->HandlesButton().GetButtonState(), 0);
  QImage lines = Shot(area, "envelope_row_pitchbend_lines.png");
  EXPECT_EQ(lines.pixel(h.x, (h.y + yDefault) / 2), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_NE(lines.pixel(h.x + 8, h.y), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  Shot(scale, "envelope_scale_lines.png");
  Show(58);
  Shot(area, "envelope_row_tempo_lines.png");
  Show(19, 7);
  Shot(area, "envelope_row_cc7_lines.png");
  scale->SendMessage(WM_COMMAND, CEnvelopeCtrlView::IDC_HANDLES);
  Shot(area, "envelope_row_cc7_handles.png");
  Show(58);
  Shot(area, "envelope_row_tempo_handles.png");
}

TEST_F(Envelopes, HitTests) {
  ASSERT_NE(Open(), nullptr);
  Show(46);
  ECEnvelope* env = area->GetEnvelope();
  ECEnvPoint* top = env->GetPointAtIndex(2);
  std::vector<ECEnvPoint*> hit;
  const CPoint p = area->CalcDrawPoint(top);
  EXPECT_EQ(area->HitTest(p, hit), 1);
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(hit[0], top);
  // On the curve between points, and away from it.
  MCTime between;
  between.SetTicks(2100, MCTime::GlobalPPQ);
  const CPoint c = area->CalcDrawPoint(between);
  EXPECT_EQ(area->HitTest(c, hit), 2);
  EXPECT_EQ(area->HitTest(CPoint(c.x, c.y - 20), hit), 0);
  // Lines: the line below the point is the point.
  area->SetDrawStyle(1);
  EXPECT_EQ(area->HitTest(CPoint(p.x, p.y + 15), hit), 1);
  EXPECT_EQ(hit[0], top);
  area->SetDrawStyle(0);
  EXPECT_EQ(area->HitTest(CPoint(p.x, p.y + 15), hit), 0);

  // In the edit mode the pointer is a hand over a point and the adding
  // cursor over the curve.
  SCMode::SetMode(1502);
  Move(p, 0);
  EXPECT_EQ(area->GetHoverResult(), 1);
  EXPECT_EQ(::GetCursor(), area->GetPointCursor());
  Move(c, 0);
  EXPECT_EQ(area->GetHoverResult(), 2);
  EXPECT_EQ(::GetCursor(), area->GetAddCursor());
  SCMode::SetMode(1500);
}

// In lines style two points on one pixel column draw one line, the earlier's.
TEST_F(Envelopes, LinesOnOneColumnDrawOnce) {
  ASSERT_NE(Open(), nullptr);
  Show(46);
  ECEnvelope* env = area->GetEnvelope();
  ECEnvPoint* top = env->GetPointAtIndex(2);  // 2880, 16383
  // A point 1 tick later, low: the same pixel column at 10 ticks a pixel.
  auto* near = new ECPitchBend;
  MCTime t;
  t.SetTicks(2881, MCTime::GlobalPPQ);
  near->SetTime(&t);
  near->SetValue(1000);
  near->SetVoiceTrack(top->GetVoiceTrack());
  env->AddChild(near, 1);
  area->SetDrawStyle(1);
  const CPoint p = area->CalcDrawPoint(top) - area->GetScrollOffset();
  const CPoint q = area->CalcDrawPoint(near) - area->GetScrollOffset();
  ASSERT_EQ(p.x, q.x);
  QImage row = Shot(area, "envelope_row_lines_one_column.png");
  const int base = area->VALUEtoVP(8192) - area->GetScrollOffset().y;
  // The earlier point's line runs up from the default to the top; nothing
  // runs down to the later point's value.
  EXPECT_EQ(row.pixel(p.x, (p.y + base) / 2), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  EXPECT_NE(row.pixel(p.x, (q.y + base) / 2 + 6), Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT)));
  env->RemoveChild(near, 1);
}

// Drawing the row keeps its picture: neither a redraw nor a scroll throws it
// away (and leaves the old one behind) to start from nothing.
TEST_F(Envelopes, TheRowKeepsItsPictureThroughRedrawsAndScrolls) {
  ASSERT_NE(Open(), nullptr);
  Show(46);
  area->SetDrawStyle(0);
  Shot(area, "envelope_row_kept.png");
  CBitmap* image = area->GetImage();
  ASSERT_NE(image, nullptr);
  area->SetDrawStyle(0);
  area->UpdateWindow();
  EXPECT_EQ(area->GetImage(), image) << "after a redraw";
  frame->ScrollBy(area, CPoint(30, 0), TRUE);
  EXPECT_EQ(area->GetImage(), image) << "after a scroll";
  EXPECT_FALSE(area->GetNeedsDraw());
}

// A point moved past its neighbour by a command (as the inspector moves
// it), undone and redone: the row shows the points in their new order each
// time, as a row that looks them all up again shows them.
TEST_F(Envelopes, APointMovedPastItsNeighbourIsDrawnInItsNewPlace) {
  ASSERT_NE(Open(), nullptr);
  Show(19, 7);
  area->SetDrawStyle(0);
  ECEnvPoint* moved = Point(1);
  const LONG before = Ticks(moved), past = Ticks(Point(2)) + 120;
  ASSERT_LT(past, Ticks(Point(3)));
  auto fresh = [&](const char* name) {
    area->Points();
    area->SetDrawStyle(0);
    return Shot(area, name);
  };
  const QImage original = Shot(area, "envelope_row_before_move.png");
  MCTime to;
  to.SetTicks(past, MCTime::GlobalPPQ);
  MCCommandMgr::BeginUndo(Perf(), "Edit Time");
  auto* edit = new CCEditTime(moved, &to);
  edit->SetSynchronous(1);
  edit->Apply(Perf());
  MCCommandMgr::EndUndo(Perf());
  Pump();
  ASSERT_EQ(Ticks(moved), past);
  ASSERT_EQ(Point(2), moved) << "the envelope's order";
  const QImage after = Shot(area, "envelope_row_after_move.png");
  EXPECT_NE(after, original);
  EXPECT_EQ(after, fresh("envelope_row_after_move_fresh.png"));
  Perf()->Undo(1);
  Pump();
  ASSERT_EQ(Ticks(moved), before);
  EXPECT_EQ(Shot(area, "envelope_row_undone.png"), original);
  Perf()->Redo(1);
  Pump();
  EXPECT_EQ(Shot(area, "envelope_row_redone.png"), after);
}

// Many points to a pixel column: the handles show as if each were drawn in
// order over those before it. Painting every handle again over the row's
// picture in that order changes no pixel.
TEST_F(Envelopes, DenseHandlesShowAsIfEachWereDrawn) {
  ASSERT_NE(Open(), nullptr);
  Show(46);
  ECEnvelope* env = area->GetEnvelope();
  const CPoint off = area->GetScrollOffset();
  const LONG first = area->VPtoTIME(off.x + 60).GetTicks(MCTime::GlobalPPQ);
  const LONG last = area->VPtoTIME(off.x + 400).GetTicks(MCTime::GlobalPPQ);
  ASSERT_GT(last - first, 200);
  // Points a tick apart over a few hundred pixels, the value swinging fast
  // and slow, with some anchors and a selected stretch.
  MCEventList chosen;
  std::vector<ECBase*> added;
  for (LONG t = first, i = 0; t < last; t += 1 + (i % 7 == 0 ? 13 : 0), ++i) {
    auto* p = new ECPitchBend;
    MCTime at;
    at.SetTicks(t, MCTime::GlobalPPQ);
    p->SetTime(&at);
    p->SetValue((float)(8192 + 8000 * std::sin(i / (i < 600 ? 3.0 : 40.0))));
    p->SetVoiceTrack(env->GetVoiceTrack());
    if (i % 11 == 0) p->SetAnchor(1);
    if (!env->AddChild(p, 1)) {  // a point of the envelope's stands at that time
      p->Ref();
      p->Unref(1);
      continue;
    }
    added.push_back(p);
    if (i % 400 > 300) chosen.AddTail(p);
  }
  auto* select = new SCSelection(1701, &chosen);
  select->SetSynchronous(1);
  select->Apply(Perf());
  area->SetDrawStyle(0);
  QImage row = Shot(area, "envelope_row_dense_handles.png");
  QImage again = row;
  const QRgb sel = Rgb(SCSelection::GetColor()), dark = Rgb(::GetSysColor(COLOR_3DDKSHADOW)),
             light = Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT));
  int columns = 0, lastX = INT_MIN;
  for (ECEnvPoint* point : area->Points()) {
    const CPoint p = area->CalcDrawPoint(point) - off;
    if (p.x < -5 || p.x > row.width() + 5) continue;
    if (p.x != lastX) ++columns;
    lastX = p.x;
    const bool selected = area->IsPointSelected(point);
    for (int y = p.y - 4; y <= p.y + 4; ++y)
      for (int x = p.x - 4; x <= p.x + 4; ++x) {
        if (x < 0 || y < 0 || x >= row.width() || y >= row.height()) continue;
        const bool rim = y == p.y - 4 || y == p.y + 4 || x == p.x - 4 || x == p.x + 4;
        again.setPixel(x, y, rim || point->IsAnchor() ? (selected ? sel : dark) : light);
      }
  }
  EXPECT_GT(columns, 200);
  EXPECT_GT(added.size(), (size_t)2 * columns) << "several points share each column";
  int differ = 0;
  for (int y = 0; y < row.height(); ++y)
    for (int x = 0; x < row.width(); ++x) differ += row.pixel(x, y) != again.pixel(x, y);
  EXPECT_EQ(differ, 0);
  (new SCSelection(1700))->Apply(Perf());
  for (ECBase* p : added) env->RemoveChild(p, 1);
}

// Points a few ticks apart (several to a pixel column), scrolled through in
// both styles a column, a page and nearly the row's width at a time, both
// ways and with no whole redraw between: the row shows what a second window
// on the same file, redrawn whole at each place, shows. A scroll walks only
// the points of the strip it uncovers, and one beyond each side.
TEST_F(Envelopes, ScrollsMatchAFullRedrawAndWalkOnlyTheStrip) {
  ASSERT_NE(Open(), nullptr);
  CKeystripWnd* scrolled = frame;
  CEnvelopeView* row = area;
  ASSERT_NE(Open("envelopes-copy.mid"), nullptr);
  CKeystripWnd* redrawn = frame;
  CEnvelopeView* whole = area;
  ASSERT_NE(whole, row);
  for (CKeystripWnd* f : {scrolled, redrawn}) {
    f->m_fZoomHoriz = 2.0f;
    f->UpdateViews(1);
    f->GetSplitter().SetEnvelopeType(46);
    Pump();
    ECEnvelope* env = f->GetEnvelopeView()->GetEnvelope();
    ASSERT_NE(env, nullptr);
    for (LONG t = 1, i = 0; t < 7680; t += 1 + i % 5, ++i) {
      auto* p = new ECPitchBend;
      MCTime at;
      at.SetTicks(t, MCTime::GlobalPPQ);
      p->SetTime(&at);
      p->SetValue((float)(8192 + 8000 * std::sin(i / (i % 900 < 300 ? 2.0 : 30.0))));
      p->SetVoiceTrack(env->GetVoiceTrack());
      if (i % 13 == 0) p->SetAnchor(1);
      if (!env->AddChild(p, 1)) {  // a point of the file's stands there
        p->Ref();
        p->Unref(1);
      }
    }
  }
  ASSERT_GT(row->Points().size(), 2000u);
  const int w = row->GetViewRect().Width(), page = w / 10;
  ASSERT_GT(row->GetViewSize().cx, 3 * w) << "room to scroll";
  std::vector<int> steps = {1, 7, page, -3, -1};
  for (int i = 0; i < 14; ++i) steps.push_back(page);
  steps.push_back(w - 1);
  for (int i = 0; i < 13; ++i) steps.push_back(-page);
  steps.push_back(-(w - 1));
  steps.push_back(5);
  for (int style : {0, 1}) {
    for (CKeystripWnd* f : {scrolled, redrawn}) {
      f->GetEnvelopeView()->SetDrawStyle(style);
      f->ScrollBy(f->GetEnvelopeView(), CPoint(-1000000, 0), TRUE);
      panetest::RedrawWhole(f->GetEnvelopeView());
    }
    ASSERT_EQ(panetest::Differ(row->m_hWnd, whole->m_hWnd), 0) << "the two windows start alike";
    for (size_t k = 0; k < steps.size(); ++k) {
      const int before = row->GetScrollOffset().x;
      for (CKeystripWnd* f : {scrolled, redrawn}) f->ScrollBy(f->GetEnvelopeView(), CPoint(steps[k], 0), TRUE);
      Pump();
      const int after = row->GetScrollOffset().x;
      ASSERT_EQ(after - before, steps[k]) << k;
      const int walked = row->GetPointsWalked();
      panetest::RedrawWhole(whole);
      ASSERT_EQ(whole->GetScrollOffset(), row->GetScrollOffset());
      EXPECT_EQ(panetest::Differ(row->m_hWnd, whole->m_hWnd), 0)
          << "style " << style << " step " << k << " (" << steps[k] << ") at " << after;
      // The points near the strip: those that can reach into it.
      const int left = steps[k] > 0 ? after + w - steps[k] : after, right = left + std::abs(steps[k]);
      int near = 0;
      for (ECEnvPoint* point : row->Points()) {
        const int x = row->CalcDrawPoint(point).x;
        near += x >= left - 12 && x <= right + 12;
      }
      // Two walks (the curve, and the handles or lines), one point more on
      // each side of each.
      EXPECT_LE(walked, 2 * near + 4) << "style " << style << " step " << k;
      if (std::abs(steps[k]) <= page) {
        EXPECT_LT(walked * 4, whole->GetPointsWalked()) << k;
      }
    }
  }
  Shot(row, "envelope_row_scrolled.png");
}

// ---------------------------------------------------------------------------
// Editing.

TEST_F(Envelopes, DragsStayBetweenNeighboursAndAreOneStep) {
  ASSERT_NE(Open(), nullptr);
  // 48 ticks a pixel: the CC 7 points, a quarter apart, are 10 pixels apart.
  frame->m_fZoomHoriz = 48;
  frame->UpdateViews(1);
  Show(19, 7);
  ECEnvelope* env = area->GetEnvelope();
  ASSERT_EQ(env->GetPointCount(), 5);
  const int undo = Perf()->GetUndoCount();
  ECEnvPoint* middle = Point(2);
  const CPoint at = area->CalcDrawPoint(middle);
  Press(at);
  EXPECT_TRUE(middle->IsSelected());
  Move(at + CPoint(30, 0));
  EXPECT_EQ(area->GetDragDelta().cx, 9);
  Move(at + CPoint(-30, 0));
  EXPECT_EQ(area->GetDragDelta().cx, -9);
  Release(at + CPoint(-30, 0));
  EXPECT_EQ(Perf()->GetUndoCount(), undo + 1);
  CString label;
  Perf()->GetUndoString(label, -1);
  EXPECT_EQ(label, CString("Edit Envelope"));
  EXPECT_EQ(Ticks(Point(2)), 960 - 9 * 48);
  EXPECT_EQ(Point(2)->GetValue(), 64.0f);
  EXPECT_TRUE(doc->IsModified());
  Perf()->Undo(1);
  EXPECT_EQ(Ticks(Point(2)), 960);

  // A selection holding the time-0 point moves only in value.
  ECEnvPoint* first = Point(0);
  const CPoint f = area->CalcDrawPoint(first);
  Press(f);
  Move(f + CPoint(25, -20));
  EXPECT_EQ(area->GetDragDelta().cx, 0);
  Release(f + CPoint(25, -20));
  EXPECT_EQ(Ticks(Point(0)), 0);
  EXPECT_GT(Point(0)->GetValue(), 0.0f);

  // A press without a move changes nothing.
  const int before = Perf()->GetUndoCount();
  Press(area->CalcDrawPoint(Point(3)));
  Release(area->CalcDrawPoint(Point(3)));
  EXPECT_EQ(Perf()->GetUndoCount(), before);

  // A rubber band selects as it moves and ends with one plain state.
  MCTime t0;
  t0.SetTicks(400, MCTime::GlobalPPQ);
  const CPoint from(area->TIMEtoVP(t0), 1);
  Press(from);
  EXPECT_EQ(area->GetHoverResult(), 0);
  MCTime t1;
  t1.SetTicks(1500, MCTime::GlobalPPQ);
  CRect client;
  area->GetClientRect(&client);
  Move(CPoint(area->TIMEtoVP(t1), client.Height() - 1));
  EXPECT_TRUE(Point(1)->IsSelected());
  EXPECT_TRUE(Point(3)->IsSelected());
  EXPECT_FALSE(Point(4)->IsSelected());
  Release(CPoint(area->TIMEtoVP(t1), client.Height() - 1));
  EXPECT_TRUE(Point(2)->IsSelected());
}

TEST_F(Envelopes, TheFirstEditAddsTheEnvelopeAndEndPointsInItsOwnStep) {
  ASSERT_NE(Open(), nullptr);
  Show(48);  // poly pressure: the staff has none
  ASSERT_NE(area->GetEnvelope(), nullptr);
  ASSERT_TRUE(area->GetEnvelopeInfo()->phantom);
  ECBase* staff = frame->m_pCurrentTrack;
  const int children = staff->GetChildren()->GetCount();
  const int undo = Perf()->GetUndoCount();
  EXPECT_FALSE(Box().CanRemoveEnvelope());
  Box().DeleteEnvelope();  // a phantom stays
  EXPECT_EQ(Perf()->GetUndoCount(), undo);
  // In the select mode a press on the curve selects the envelope, and a
  // private one cannot be: nothing happens.
  SCMode::SetMode(1500);
  MCTime t;
  t.SetTicks(1000, MCTime::GlobalPPQ);
  const CPoint c = area->CalcDrawPoint(t);
  Press(c);
  Release(c);
  EXPECT_EQ(Perf()->GetUndoCount(), undo);
  EXPECT_EQ(doc->GetSelection().GetCount(), 0);
  // In the edit mode a press on the curve and a drag up: one step adds it all.
  SCMode::SetMode(1502);
  Press(c);
  EXPECT_EQ(area->GetHoverResult(), 2);
  EXPECT_EQ(Perf()->GetUndoCount(), undo) << "nothing added by the press";
  Move(c + CPoint(0, -30));
  Release(c + CPoint(0, -30));
  EXPECT_EQ(Perf()->GetUndoCount(), undo + 1);
  ECEnvelope* env = CEnvelopeBox::FindEnvelope(staff, 48, 0, 0);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(env->GetPointCount(), 3);
  EXPECT_EQ(Ticks(env->GetPointAtIndex(0)), 0);
  EXPECT_EQ(Ticks(env->GetPointAtIndex(2)), 16 * 480);
  EXPECT_GT(env->GetPointAtIndex(1)->GetValue(), 0.0f);
  EXPECT_EQ(staff->GetChildren()->GetCount(), children + 1);
  // The new point is Dynamic: a ramp down to the end point at 0.
  QImage row = Shot(area, "envelope_row_added_point.png");
  const CPoint a = area->CalcDrawPoint(env->GetPointAtIndex(1)) - area->GetScrollOffset();
  const CPoint e = area->CalcDrawPoint(env->GetPointAtIndex(2)) - area->GetScrollOffset();
  const int rx = a.x + 40, ry = a.y + (int)((double)(e.y - a.y) * 40 / (e.x - a.x) + 0.5);
  bool onRamp = false;
  for (int dy = -1; dy <= 1; ++dy) onRamp = onRamp || row.pixel(rx, ry + dy) == Rgb(::GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_TRUE(onRamp);
  SCMode::SetMode(1500);
  // One undo takes all of it away.
  Perf()->Undo(1);
  frame->UpdateViews(0);
  EXPECT_EQ(staff->GetChildren()->GetCount(), children);
  EXPECT_EQ(CEnvelopeBox::FindEnvelope(staff, 48, 0, 0), nullptr);
}

// ---------------------------------------------------------------------------
// The box and the add dialogs.

std::vector<int> ListedControllers(HWND dialog) {
  std::vector<int> out;
  HWND list = ::GetDlgItem(dialog, IDC_ENV_CTRL_LIST);
  const int count = (int)::SendMessage(list, LB_GETCOUNT, 0, 0);
  for (int i = 0; i < count; ++i) out.push_back((int)::SendMessage(list, LB_GETITEMDATA, i, 0));
  return out;
}

TEST_F(Envelopes, TheBoxAddsAndRemovesEnvelopes) {
  ASSERT_NE(Open(), nullptr);
  CPianoSplitter& s = frame->GetSplitter();
  // Tempo: one envelope, nothing to add or remove.
  Show(58);
  EXPECT_FALSE(s.AddButton().IsWindowEnabled());
  EXPECT_FALSE(s.RemoveButton().IsWindowEnabled());
  Show(19, 7);
  EXPECT_EQ(Box().GetCount(), 2);  // controllers 7 and 64
  EXPECT_TRUE(s.AddButton().IsWindowEnabled());
  EXPECT_TRUE(s.RemoveButton().IsWindowEnabled());
  // Choosing the other item in the box shows it.
  const int other = 1 - Box().GetCurSel();
  Box().SetCurSel(other);
  s.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ENV_BOX, CBN_SELCHANGE), (LPARAM)Box().m_hWnd);
  auto* chosen = dynamic_cast<ECControllerEnv*>(area->GetEnvelope());
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->GetControllerType(), 64);
  EXPECT_EQ(Box().GetSelectedIndex(), other);
  Show(19, 7);
  const int undo = Perf()->GetUndoCount();

  // The offered controllers leave out bank select, the parameter numbers,
  // the channel modes and those with envelopes; OK adds the chosen one.
  std::vector<int> offered;
  RunWithWindow([] { return ::FindWindow(nullptr, "Add Controller Envelope"); },
                [&] { s.SendMessage(WM_COMMAND, IDC_ENV_ADD); }, {[&](HWND h) {
                  offered = ListedControllers(h);
                  Shot(CWnd::FromHandle(h), "envelope_add_controller.png");
                  HWND list = ::GetDlgItem(h, IDC_ENV_CTRL_LIST);
                  for (int i = 0; i < (int)offered.size(); ++i)
                    if (offered[i] == 10) ::SendMessage(list, LB_SETCURSEL, i, 0);
                  ::SendMessage(h, WM_COMMAND, MAKEWPARAM(IDC_ENV_CTRL_LIST, LBN_SELCHANGE), (LPARAM)list);
                  Click(h, IDOK);
                }});
  for (int c : {0, 7, 32, 64, 98, 99, 100, 101, 120, 127})
    EXPECT_EQ(std::count(offered.begin(), offered.end(), c), 0) << c;
  EXPECT_EQ(offered.size(), 120u - 6 - 2);
  EXPECT_EQ(Perf()->GetUndoCount(), undo + 1);
  CString label;
  Perf()->GetUndoString(label, -1);
  EXPECT_EQ(label, CString("Add Controller Envelope"));
  auto* added = dynamic_cast<ECControllerEnv*>(area->GetEnvelope());
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetControllerType(), 10);
  EXPECT_EQ(Box().GetCount(), 3);
  // The selected item is drawn bold: more ink than the same item plain.
  Shot(&Box(), "envelope_box_bold.png");
  const int selected = Box().GetSelectedIndex();
  EXPECT_EQ(selected, Box().GetCurSel());
  auto ink = [&](int item) {
    CClientDC screen(&Box());
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&screen, 200, 20);
    CBitmap* old = mem.SelectObject(&bitmap);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.itemID = (UINT)item;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hDC = mem.m_hDC;
    dis.rcItem = CRect(0, 0, 200, 20);
    Box().DrawItem(&dis);
    int dark = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 200; ++x) dark += GetRValue(mem.GetPixel(x, y)) < 128;
    mem.SelectObject(old);
    return dark;
  };
  const int bold = ink(selected);
  Box().SetCurSel(selected == 0 ? 1 : 0);
  s.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ENV_BOX, CBN_SELCHANGE), (LPARAM)Box().m_hWnd);
  const int plain = ink(selected);
  EXPECT_GT(bold, plain + plain / 10) << bold << " " << plain;
  EXPECT_GT(plain, 0);
  Box().SetCurSel(selected);
  s.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ENV_BOX, CBN_SELCHANGE), (LPARAM)Box().m_hWnd);
  ASSERT_EQ(dynamic_cast<ECControllerEnv*>(area->GetEnvelope()), added);

  // Removing is one step and lists the rest.
  s.SendMessage(WM_COMMAND, IDC_ENV_REMOVE);
  EXPECT_EQ(Perf()->GetUndoCount(), undo + 2);
  Perf()->GetUndoString(label, -1);
  EXPECT_EQ(label, CString("Remove envelope"));
  EXPECT_EQ(Box().GetCount(), 2);
  EXPECT_EQ(CEnvelopeBox::FindEnvelope(frame->m_pCurrentTrack, 19, 0, 10), nullptr);

  // NRPN: MSB 128 is refused with a message and the dialog stays; 1 and 8
  // add parameter 136, which is then selected.
  Show(38);
  EXPECT_EQ(area->GetEnvelope(), nullptr);
  Shot(area, "envelope_row_no_nrpn.png");
  bool stayed = false;
  g_lastMessage.clear();
  RunWithWindow([] { return ::FindWindow(nullptr, "Add NRPN Envelope"); },
                [&] { s.SendMessage(WM_COMMAND, IDC_ENV_ADD); },
                {[&](HWND h) {
                   SetText(h, IDC_ENV_NRPN_MSB, "128");
                   SetText(h, IDC_ENV_NRPN_LSB, "8");
                   Click(h, IDOK);
                   stayed = ::IsWindow(h) && ::IsWindowVisible(h);
                 },
                 [&](HWND h) {
                   SetText(h, IDC_ENV_NRPN_MSB, "1");
                   SetText(h, IDC_ENV_NRPN_NAME, "Cutoff");
                   Click(h, IDOK);
                 }});
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(g_lastMessage.empty());
  auto* nrpn = dynamic_cast<ECNRPNEnv*>(area->GetEnvelope());
  ASSERT_NE(nrpn, nullptr);
  int msb = 0, lsb = 0;
  nrpn->GetNRPNType(msb, lsb);
  EXPECT_EQ(msb * 128 + lsb, 136);
  EXPECT_EQ(nrpn->GetEnvelopeName(), CString("Cutoff"));
}

TEST_F(Envelopes, WithEveryControllerTakenOKWaits) {
  ASSERT_NE(Open(), nullptr);
  Show(19, 7);
  // Envelopes for every offered controller.
  ECBase* staff = frame->m_pCurrentTrack;
  for (int c = 1; c < 120; ++c) {
    if (c == 32 || (c >= 98 && c <= 101) || CEnvelopeBox::FindEnvelope(staff, 19, 0, c)) continue;
    auto* env = new ECControllerEnv;
    env->SetControllerType(c);
    env->SetVoice(0);
    env->SetTrack(staff->GetTrack());
    MCTime zero = MCTime::TimeZero();
    env->SetTime(&zero);
    auto* add = new CCAdd(env, staff, FCMidi::MidiNull());
    add->SetSynchronous(1);
    add->Apply(Perf());
  }
  const int undo = Perf()->GetUndoCount();
  bool okEnabled = true;
  size_t listed = 1;
  RunWithWindow([] { return ::FindWindow(nullptr, "Add Controller Envelope"); },
                [&] { frame->GetSplitter().SendMessage(WM_COMMAND, IDC_ENV_ADD); }, {[&](HWND h) {
                  listed = ListedControllers(h).size();
                  okEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDOK));
                  Click(h, IDOK);  // refused: nothing chosen
                  if (::IsWindow(h)) Click(h, IDCANCEL);
                }});
  EXPECT_EQ(listed, 0u);
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(Perf()->GetUndoCount(), undo);
}

// ---------------------------------------------------------------------------
// Point styles.

// While a pop-up menu runs: the texts of its checked items, then the key.
struct MenuAnswer {
  std::vector<std::string> checked;
  bool shown = false;
  std::shared_ptr<std::function<void()>> tick;  // lives with the answer
};

std::shared_ptr<MenuAnswer> AnswerMenu(int key) {
  auto answer = std::make_shared<MenuAnswer>();
  answer->tick = std::make_shared<std::function<void()>>();
  std::weak_ptr<MenuAnswer> weak = answer;
  auto start = std::chrono::steady_clock::now();
  *answer->tick = [weak, key, start] {
    auto answer = weak.lock();
    if (!answer) return;
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) {
      if (std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) QTimer::singleShot(5, *answer->tick);
      return;
    }
    answer->shown = true;
    for (QAction* a : menu->actions())
      if (a->isChecked()) answer->checked.push_back(a->text().toStdString());
    if (key)
      QTest::keyClick(menu, (Qt::Key)key);
    else
      menu->close();
  };
  QTimer::singleShot(0, *answer->tick);
  return answer;
}

TEST_F(Envelopes, ARightClickOnAPointChangesItsStyleInOneStep) {
  ASSERT_NE(Open(), nullptr);
  Show(46);
  ECEnvelope* env = area->GetEnvelope();
  ECEnvPoint* point = env->GetPointAtIndex(1);
  ASSERT_EQ(point->GetStyle(), 0);
  ECEnvPoint* other = env->GetPointAtIndex(0);
  auto* before = new SCSelection(1701, other);
  before->SetSynchronous(1);
  before->Apply(Perf());
  ASSERT_TRUE(other->IsSelected());
  const int undo = Perf()->GetUndoCount();
  CPoint screen = Client(area->CalcDrawPoint(point));
  area->ClientToScreen(&screen);
  auto answer = AnswerMenu(Qt::Key_D);
  area->SendMessage(WM_CONTEXTMENU, (WPARAM)area->m_hWnd, MAKELPARAM(screen.x, screen.y));
  Pump();
  EXPECT_TRUE(answer->shown);
  ASSERT_EQ(answer->checked.size(), 1u);
  EXPECT_EQ(answer->checked[0], "Constant");
  // The point alone is selected, and Dynamic now; the edit gave the
  // envelope the end points it lacked, in the same step.
  EXPECT_EQ(doc->GetSelection().GetCount(), 1);
  EXPECT_TRUE(point->IsSelected());
  EXPECT_FALSE(other->IsSelected());
  EXPECT_EQ(point->GetStyle(), 1);
  EXPECT_EQ(env->GetPointCount(), 5);
  EXPECT_EQ(Perf()->GetUndoCount(), undo + 1);
  CString label;
  Perf()->GetUndoString(label, -1);
  EXPECT_EQ(label, CString("Edit Point Style"));
  // Choosing the style it has changes nothing.
  auto same = AnswerMenu(Qt::Key_D);
  area->SendMessage(WM_CONTEXTMENU, (WPARAM)area->m_hWnd, MAKELPARAM(screen.x, screen.y));
  Pump();
  EXPECT_TRUE(same->shown);
  EXPECT_EQ(Perf()->GetUndoCount(), undo + 1);
  // Empty space: no menu of the area.
  CPoint empty = Client(area->CalcDrawPoint(point) + CPoint(30, 30));
  area->ClientToScreen(&empty);
  auto none = AnswerMenu(0);
  area->SendMessage(WM_CONTEXTMENU, (WPARAM)area->m_hWnd, MAKELPARAM(empty.x, empty.y));
  Pump();
  EXPECT_FALSE(none->shown);
}

TEST_F(Envelopes, DeleteRemovesNoEndPointAndOpensNoEmptyStep) {
  ASSERT_NE(Open(), nullptr);
  Show(19, 7);
  ECEnvelope* env = area->GetEnvelope();
  ASSERT_EQ(env->GetPointCount(), 5);
  const int undo = Perf()->GetUndoCount();
  // Only the time-0 end point selected: nothing to delete, no step.
  auto* state = new SCSelection(1701, env->GetPointAtIndex(0));
  state->SetSynchronous(1);
  state->Apply(Perf());
  area->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Perf()->GetUndoCount(), undo);
  EXPECT_EQ(env->GetPointCount(), 5);
  // A middle point goes in one step.
  ECEnvPoint* middle = env->GetPointAtIndex(2);
  state = new SCSelection(1702, middle);
  state->SetSynchronous(1);
  state->Apply(Perf());
  area->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Perf()->GetUndoCount(), undo + 1);
  EXPECT_EQ(env->GetPointCount(), 4);
  EXPECT_EQ(Ticks(env->GetPointAtIndex(0)), 0);
  Perf()->Undo(1);
  EXPECT_EQ(env->GetPointCount(), 5);

  // Select all, then Delete: every point but the end points goes.
  area->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
  EXPECT_EQ(doc->GetSelection().GetCount(), 5);
  area->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(env->GetPointCount(), 1);
  Perf()->Undo(1);
  EXPECT_EQ(env->GetPointCount(), 5);

  // A click on the curve in the select mode selects the envelope; Delete
  // removes it, and the area and the box show what is left.
  SCMode::SetMode(1500);
  MCTime t;
  t.SetTicks(2400, MCTime::GlobalPPQ);
  const CPoint c = area->CalcDrawPoint(t);
  Press(c);
  Release(c);
  EXPECT_TRUE(env->IsSelected());
  area->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
  Pump();
  EXPECT_EQ(CEnvelopeBox::FindEnvelope(frame->m_pCurrentTrack, 19, 0, 7), nullptr);
  CString label;
  Perf()->GetUndoString(label, -1);
  EXPECT_EQ(label, CString("Delete Envelope"));
  EXPECT_NE(area->GetEnvelope(), env);
  EXPECT_EQ(Box().GetCount(), 1);  // controller 64
}

// The points a user adds are written as controller events that mido reads.
TEST_F(Envelopes, AddedPointsAreSavedAsControllerEvents) {
  ASSERT_NE(Open(), nullptr);
  Show(19, 7);
  RunWithWindow([] { return ::FindWindow(nullptr, "Add Controller Envelope"); },
                [&] { frame->GetSplitter().SendMessage(WM_COMMAND, IDC_ENV_ADD); }, {[&](HWND h) {
                  HWND list = ::GetDlgItem(h, IDC_ENV_CTRL_LIST);
                  const int count = (int)::SendMessage(list, LB_GETCOUNT, 0, 0);
                  for (int i = 0; i < count; ++i)
                    if (::SendMessage(list, LB_GETITEMDATA, i, 0) == 10) ::SendMessage(list, LB_SETCURSEL, i, 0);
                  Click(h, IDOK);
                }});
  auto* pan = dynamic_cast<ECControllerEnv*>(area->GetEnvelope());
  ASSERT_NE(pan, nullptr);
  ASSERT_EQ(pan->GetControllerType(), 10);
  SCMode::SetMode(1502);
  const int rises[3] = {-20, 15, -35};
  const LONG at[3] = {960, 1920, 2880};
  for (int i = 0; i < 3; ++i) {
    MCTime t;
    t.SetTicks(at[i], MCTime::GlobalPPQ);
    const CPoint c = area->CalcDrawPoint(t);
    Press(c);
    Move(c + CPoint(0, rises[i]));
    Release(c + CPoint(0, rises[i]));
  }
  SCMode::SetMode(1500);
  ASSERT_EQ(pan->GetPointCount(), 5);  // with the two end points
  const std::string path = g_dir + "/saved.mid";
  ASSERT_TRUE(doc->OnSaveDocument(path.c_str()));
  const std::string script = g_dir + "/cc10.py";
  std::ofstream(script) << "import sys, mido\n"
                           "f = mido.MidiFile(sys.argv[1])\n"
                           "for tr in f.tracks:\n"
                           "    now = 0\n"
                           "    for m in tr:\n"
                           "        now += m.time\n"
                           "        if m.type == 'control_change' and m.control == 10:\n"
                           "            print(now * 480 // f.ticks_per_beat, m.value)\n";
  FILE* out = popen((Python() + " '" + script + "' '" + path + "'").c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string read;
  char buf[256];
  while (fgets(buf, sizeof buf, out)) read += buf;
  EXPECT_EQ(pclose(out), 0);
  // The points are Dynamic: the file holds the ramps between them as
  // streams of values; every value read is the envelope's at its time, and
  // each point's own value is there at its time.
  std::istringstream lines(read);
  LONG t = 0;
  int v = 0, count = 0;
  std::set<std::pair<LONG, int>> events;
  while (lines >> t >> v) {
    ++count;
    events.insert({t, v});
    MCTime when;
    when.SetTicks(t, MCTime::GlobalPPQ);
    float value = 0;
    pan->GetValue(when, value, 1);
    EXPECT_NEAR(value, v, 1.0) << t;
  }
  EXPECT_GT(count, 5);
  for (int i = 0; i < 4; ++i) {
    ECEnvPoint* p = pan->GetPointAtIndex(i);
    if (i == 2) continue;  // the ramp reaches this value a step before 1920
    EXPECT_EQ(events.count({Ticks(p), (int)(p->GetValue() + 0.5f)}), 1u) << i;
  }
}

// ---------------------------------------------------------------------------
// Exact undo: each edit of the envelope row, by the mouse and keys through
// the area, is one step whose Undo gives back the whole tree as it was and
// whose Redo gives the tree after it, twice over.

namespace {

// The whole tree, with each point's value and style.
std::string EnvelopeState(ECPerformance* perf) {
  auto& more = structure::DescribeMore();
  auto saved = more;
  more = [](ECBase* e) {
    std::ostringstream out;
    if (auto* point = dynamic_cast<ECEnvPoint*>(e))
      out << " value=" << point->GetValue() << " style=" << point->GetStyle();
    return out.str();
  };
  std::string text = structure::Picture(perf).text;
  more = saved;
  return text;
}

class EnvelopeUndo : public Envelopes {
 public:
  using Envelopes::area;
  using Envelopes::Client;
  using Envelopes::Move;
  using Envelopes::Point;
  using Envelopes::Press;
  using Envelopes::Release;
  using Envelopes::Show;
  struct Row {
    const char* name;
    std::function<void(EnvelopeUndo&)> prepare, command;
  };
  void Run(const Row& row) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(Open(), nullptr);
    frame->m_fZoomHoriz = 48;
    frame->UpdateViews(1);
    Pump();
    row.prepare(*this);
    const std::string before = EnvelopeState(Perf());
    const int steps = Perf()->GetUndoCount();
    row.command(*this);
    Pump();
    SCMode::SetMode(1500);
    EXPECT_EQ(Perf()->GetUndoCount(), steps + 1) << "one step";
    const std::string after = EnvelopeState(Perf());
    EXPECT_FALSE(after == before) << "the command changed the tree";
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      // Edit > Undo and Redo as their menu items send them.
      frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
      Pump();
      EXPECT_TRUE(EnvelopeState(Perf()) == before) << "undo:\n" << EnvelopeState(Perf());
      frame->SendMessage(WM_COMMAND, ID_EDIT_REDO);
      Pump();
      EXPECT_TRUE(EnvelopeState(Perf()) == after) << "redo:\n" << EnvelopeState(Perf());
    }
    g_template->CloseAllDocuments(TRUE);
    Pump();
    MCOpusDoc::SetActiveDoc(nullptr);
    MCCommandMgr::OnIdle();
  }
  void Select(ECBase* e) {
    auto* state = new SCSelection(1701, e);
    state->SetSynchronous(1);
    state->Apply(Perf());
    Pump();
  }
};

}  // namespace

TEST_F(EnvelopeUndo, EveryEditIsUndoneAndRedoneExactly) {
  MCTime later;
  later.SetTicks(1000, MCTime::GlobalPPQ);
  const Row rows[] = {
      {"Drag a point", [](EnvelopeUndo& t) { t.Show(19, 7); },
       [](EnvelopeUndo& t) {
         const CPoint at = t.area->CalcDrawPoint(t.Point(2));
         t.Press(at);
         t.Move(at + CPoint(-30, -10));
         t.Release(at + CPoint(-30, -10));
       }},
      {"Add a point in Edit mode", [](EnvelopeUndo& t) { t.Show(19, 7); },
       [later](EnvelopeUndo& t) mutable {
         SCMode::SetMode(1502);
         const CPoint c = t.area->CalcDrawPoint(later);
         t.Press(c);
         t.Move(c + CPoint(0, -30));
         t.Release(c + CPoint(0, -30));
       }},
      // The staff has no poly pressure: the first edit adds the envelope.
      {"The first point of a new envelope", [](EnvelopeUndo& t) { t.Show(48); },
       [later](EnvelopeUndo& t) mutable {
         SCMode::SetMode(1502);
         const CPoint c = t.area->CalcDrawPoint(later);
         t.Press(c);
         t.Move(c + CPoint(0, -30));
         t.Release(c + CPoint(0, -30));
       }},
      {"Delete a point",
       [](EnvelopeUndo& t) {
         t.Show(19, 7);
         t.Select(t.Point(2));
       },
       [](EnvelopeUndo& t) { t.area->SendMessage(WM_KEYDOWN, VK_DELETE, 0); }},
      {"Delete the envelope", [](EnvelopeUndo& t) { t.Show(19, 7); },
       [](EnvelopeUndo& t) {
         MCTime at;
         at.SetTicks(2400, MCTime::GlobalPPQ);
         const CPoint c = t.area->CalcDrawPoint(at);
         t.Press(c);
         t.Release(c);
         ASSERT_TRUE(t.area->GetEnvelope()->IsSelected());
         t.area->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
       }},
      {"A point's style from its menu", [](EnvelopeUndo& t) { t.Show(46); },
       [](EnvelopeUndo& t) {
         CPoint screen = t.Client(t.area->CalcDrawPoint(t.area->GetEnvelope()->GetPointAtIndex(1)));
         t.area->ClientToScreen(&screen);
         auto answer = AnswerMenu(Qt::Key_D);
         t.area->SendMessage(WM_CONTEXTMENU, (WPARAM)t.area->m_hWnd, MAKELPARAM(screen.x, screen.y));
         Pump();
         EXPECT_TRUE(answer->shown);
       }},
  };
  for (const Row& row : rows) {
    Run(row);
    if (HasFatalFailure()) return;
  }
}
