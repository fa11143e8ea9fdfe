// The score view's output while the document plays: the notes sounding in
// the selection colour and back, their tied partners with them, the measure
// played kept in view. The document plays to the media layer's test devices
// through the device layer, whose polls and clocks the test drives; the
// highlight and follow timers are driven by the test too.
#include <atomic>
#include <thread>

#include "kernwood/commands/CCRemove.h"
#include "portlane/CPortlane.h"
#include "score_support.h"
#include "sequencer/CHighlightMgr.h"
#include "sequencer/CSequence.h"

using namespace scoretest;

namespace {

std::atomic<DWORD> g_deviceClock{0};
std::atomic<DWORD> g_highlightClock{0};
DWORD DeviceClock() { return g_deviceClock.load(); }
DWORD HighlightClock() { return g_highlightClock.load(); }

// An output that takes what it is sent and plays nothing.
class SilentOut : public CMDDevice {
 public:
  explicit SilentOut(int index) : CMDDevice(index) {}
  int PlayData(MD_EventList* list, DWORD, DWORD end) override {
    while (!list->IsEmpty() && list->GetHead()->m_dwTimeStamp < end) delete list->RemoveHead();
    return 1;
  }
  int PlayMidi(DWORD) override { return 1; }
};

// A file of the output tests, written by python3-mido.
std::string OutputFixture(const std::string& name) {
  std::string file = name;
  for (char& c : file)
    if (c == ':' || c == ' ') c = '_';
  const std::string path = g_dir + "/output_" + file + ".mid";
  const std::string command = std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                              "/grafton/view/tests/score/output_fixtures.py' '" + name + "' '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes " << name;
  return path;
}

std::vector<ECBase*> NotesOf(CGrafton* view, int track, int measure) {
  std::vector<ECBase*> out;
  ECMeasure* m = view->GetConductor()->GetConductorStaff()->GetMeasure(track, measure);
  if (!m) return out;
  ACFindEvents notes;
  notes.AddEvtType(37);
  notes.Apply(m);
  for (POSITION pos = notes.GetEvents().GetHeadPosition(); pos;) out.push_back(notes.GetEvents().GetNext(pos));
  return out;
}

}  // namespace

class ScorePlayback : public ScoreView {
 protected:
  CPortlane* portlane = nullptr;
  MCOpusDoc* doc = nullptr;
  CGrafton* view = nullptr;
  SeqClockProc previousClock = nullptr;

  void SetUp() override {
    ScoreView::SetUp();
    if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    CPortlane::SetDeviceFactory([](int, int, int index) -> CMDDevice* { return new SilentOut(index); });
    CPortlane::SetClock(&DeviceClock);
    previousClock = CHighlightMgr::SetClock(&HighlightClock);
    g_deviceClock = 0;
    g_highlightClock = 0;
    portlane = CPortlane::InitPortlane();
    ASSERT_NE(portlane, nullptr);
    portlane->Initialize(MD_INIT_MIDI);
  }
  void TearDown() override {
    if (doc) doc->GetSequence()->Stop(0);
    Pump();
    ScoreView::TearDown();
    doc = nullptr;
    view = nullptr;
    if (portlane) CPortlane::ExitPortlane();
    CPortlane::SetDeviceFactory(nullptr);
    CPortlane::SetClock(nullptr);
    CHighlightMgr::SetClock(previousClock);
  }
  void OpenScore(const std::string& name) {
    doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(OutputFixture(name).c_str()));
    ASSERT_NE(doc, nullptr);
    view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    auto* main = static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd);
    view->GetParentFrame()->ActivateFrame(SW_SHOW);
    main->MDIActivate(view->GetParentFrame());
    main->MDIMaximize(view->GetParentFrame());
    Pump();
  }
  // A transport button's state, as the transport bar applies it.
  void Transport(int code) {
    (new SCPerform(code))->Apply(doc->GetBaseEvent());
    Pump();
  }
  // One window of the device layer per call; the device clock follows it.
  void Poll(int windows) {
    for (int i = 0; i < windows; ++i) {
      portlane->_PollPerformances();
      g_deviceClock = portlane->GetBufferTime();
    }
  }
  // The highlight clock at t, the player's output past it, and the callback
  // run at least once.
  void At(DWORD t) {
    g_highlightClock = t;
    do Poll(1);
    while (portlane->GetBufferTime() < t + 400);
  }
  // The highlight timer's tick, as the window's timer sends it.
  void Tick() {
    view->SendMessage(WM_TIMER, CGrafton::kHighlightTimer, 0);
    Pump();
  }
  CRect ClientRect(ECBase* e) {
    CRect r;
    Data(e)->GetVirtualFrame((BYTE)view->GetSelectedLayoutIndex(), &r, 0, 0, 0);
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->VPtoDP(&dc, &r);
    r.NormalizeRect();
    return r;
  }
  // Pixels of the selection colour in the element's box on screen.
  int Lit(const QImage& shot, ECBase* e) {
    const CRect r = ClientRect(e);
    const QRgb want = Rgb(SCSelection::s_color);
    int n = 0;
    for (int y = std::max(0, (int)r.top); y < std::min(shot.height(), (int)r.bottom); ++y)
      for (int x = std::max(0, (int)r.left); x < std::min(shot.width(), (int)r.right); ++x)
        if ((shot.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
    return n;
  }
  // The window as painted now (no repaint forced).
  QImage Shot() {
    view->UpdateWindow();
    Pump();
    return PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32);
  }
};

// Highlight times are those of the device clock: at 120 a minute E5 sounds
// from 0, F5 from 500, C5 from 1000 to 3000 across the barline (a tie), G5
// from 3000, A5 from 3500.
TEST_F(ScorePlayback, SoundingNotesTakeTheSelectionColourAndGiveItBackTiedPartnersWithThem) {
  OpenScore("tied");
  const std::vector<ECBase*> first = NotesOf(view, 1, 1), second = NotesOf(view, 1, 2);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  ECBase *e5 = first[0], *f5 = first[1], *c5 = first[2], *tied = second[0], *g5 = second[1];
  ASSERT_EQ(view->GetHighlightCallback(), 0);
  Transport(SCPerform::kPlay);
  ASSERT_NE(view->GetHighlightCallback(), 0);
  EXPECT_TRUE(view->IsHighlightTimerRunning());
  EXPECT_TRUE(view->IsFollowTimerRunning());
  // The player runs ahead; only what is due reaches the view.
  Poll(12);
  EXPECT_EQ(view->GetPendingHighlights(0), 1) << "E5 only";
  Tick();
  QImage shot = Shot();
  shot.save(QString::fromStdString(ArtifactPath("highlight_first_note.png")));
  EXPECT_GT(Lit(shot, e5), 10);
  EXPECT_EQ(Lit(shot, f5), 0);
  EXPECT_EQ(Lit(shot, c5), 0);
  // At 1000: E5 and F5 over, C5 sounding, and the note it is tied to shown
  // with it in the same tick.
  At(1000);
  Tick();
  shot = Shot();
  shot.save(QString::fromStdString(ArtifactPath("highlight_tied_note.png")));
  EXPECT_EQ(Lit(shot, e5), 0);
  EXPECT_EQ(Lit(shot, f5), 0);
  EXPECT_GT(Lit(shot, c5), 10);
  EXPECT_GT(Lit(shot, tied), 10) << "the tied partner";
  EXPECT_EQ(Lit(shot, g5), 0);
  // At 3000 the chain ends, both back; G5 lit.
  At(3000);
  Tick();
  shot = Shot();
  EXPECT_EQ(Lit(shot, c5), 0);
  EXPECT_EQ(Lit(shot, tied), 0);
  EXPECT_GT(Lit(shot, g5), 10);
  // A stop in the middle of G5 leaves nothing in the selection colour and
  // ends the callback and both timers.
  Transport(SCPerform::kStop);
  Poll(2);
  Pump();
  EXPECT_EQ(view->GetHighlightCallback(), 0);
  EXPECT_FALSE(view->IsHighlightTimerRunning());
  EXPECT_FALSE(view->IsFollowTimerRunning());
  shot = Shot();
  EXPECT_EQ(Lit(shot, g5), 0);
  EXPECT_FALSE(Data(g5)->IsSelected());
}

// A hidden view registers no callback and starts no timer; a second start
// while registered keeps the one callback.
TEST_F(ScorePlayback, AHiddenViewRegistersNothingAndASecondStartChangesNothing) {
  OpenScore("tied");
  view->ShowWindow(SW_HIDE);
  Transport(SCPerform::kPlay);
  EXPECT_EQ(view->GetHighlightCallback(), 0);
  EXPECT_FALSE(view->IsHighlightTimerRunning());
  EXPECT_FALSE(view->IsFollowTimerRunning());
  Poll(3);
  EXPECT_EQ(view->GetPendingHighlights(0), 0);
  Transport(SCPerform::kStop);
  Poll(2);
  view->ShowWindow(SW_SHOW);
  Transport(SCPerform::kPlay);
  const int callback = view->GetHighlightCallback();
  ASSERT_NE(callback, 0);
  view->StartHighlighting();
  EXPECT_EQ(view->GetHighlightCallback(), callback);
  At(g_deviceClock + 100);
  EXPECT_GT(view->GetPendingHighlights(0), 0);
}

// Notes that sound while a command deletes them leave the pending lists in
// the same batch: the next tick draws nothing of them, and they are freed
// with the undo history while the playback goes on.
TEST_F(ScorePlayback, NotesDeletedWhilePlayingLeaveThePendingLists) {
  OpenScore("tied");
  Transport(SCPerform::kPlay);
  g_highlightClock = 1000;
  Poll(12);
  ASSERT_EQ(view->GetPendingHighlights(0), 3);
  std::vector<ECBase*> first = NotesOf(view, 1, 1);
  CTypedPtrList<MCEventList, ECBase*> doomed;
  for (ECBase* e : first) doomed.AddTail(e);
  MCCommandMgr::BeginUndo(doc->GetBaseEvent(), "Delete");
  view->RemoveEvents(&doomed);
  MCCommandMgr::EndUndo(doc->GetBaseEvent());
  doomed.RemoveAll();
  doc->GetBaseEvent()->ClearUndo();
  Pump();
  EXPECT_EQ(view->GetPendingHighlights(0), 0);
  EXPECT_EQ(view->GetPendingHighlights(1), 0);
  Tick();
  At(3200);
  Tick();
  QImage shot = Shot();
  int lit = 0;
  for (ECBase* e : NotesOf(view, 1, 2)) lit += Lit(shot, e) > 0;
  EXPECT_EQ(lit, 1) << "G5 alone";
}

// Following: a locate before the score shows its first measure, one after
// it the last, and back again; a measure already in view does not scroll.
TEST_F(ScorePlayback, LocatesBeforeAndAfterTheScoreShowTheFirstAndLastMeasure) {
  OpenScore("bars:160:2");
  ECConductor* conductor = view->GetConductor();
  const int last = conductor->GetMaxMeasureNumber();
  ASSERT_GE(last, 160);
  ASSERT_GT(view->GetSelectedLayout()->GetNumberOfPages(), 2);
  // The measure of either staff entirely in the window (following keeps
  // to the staff it chose first).
  auto shown = [&](int number) {
    CRect visible = view->GetViewRect();
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->DPtoVP(&dc, &visible);
    visible.NormalizeRect();
    for (int staff : {1, 2}) {
      CRect r, common;
      Data(conductor->GetMeasure(staff, number))->GetVirtualFrame((BYTE)view->GetSelectedLayoutIndex(), &r, 0, 0, 0);
      r.NormalizeRect();
      if (common.IntersectRect(&r, &visible) && common == r) return true;
    }
    return false;
  };
  auto locate = [&](float quarters) {
    (new SCTime(1901, MCTime(quarters)))->Apply(doc->GetBaseEvent());
    Pump();
  };
  ASSERT_TRUE(shown(1));
  ASSERT_FALSE(shown(last));
  struct Case {
    float at;
    int measure;
  } cases[] = {{4.0f * 1000, last}, {-8.0f, 1}, {4.0f * (last - 1) + 1, last}, {-1.0f, 1}, {4.0f * 80 + 2, 81}};
  for (const Case& c : cases) {
    locate(c.at);
    EXPECT_TRUE(shown(c.measure)) << c.at;
    if (c.measure == 1) EXPECT_EQ(view->GetScrollOffset(), CPoint(0, 0)) << c.at;
  }
  // A locate within the measure shown scrolls nothing.
  const CPoint before = view->GetScrollOffset();
  locate(4.0f * 80 + 3);
  EXPECT_EQ(view->GetScrollOffset(), before);
  PfSaveWindowPng(view->m_hWnd, ArtifactPath("follow_measure_81.png").c_str());
}
