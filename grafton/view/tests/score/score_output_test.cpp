// The score view's output while the document plays: the notes sounding in
// the selection colour and back, their tied partners with them, the measure
// played kept in view. The document plays to the media layer's test devices
// through the device layer, whose polls and clocks the test drives; the
// highlight and follow timers are driven by the test too.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "grafton/ACHitTest.h"
#include "grafton/ACPosition.h"
#include "grafton/CCsvEditLayout.h"
#include "grafton/CPaginate.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvTie.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCPage.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "portlane/CPortlane.h"
#include "score_support.h"
#include "sequencer/CHighlightMgr.h"
#include "sequencer/CSequence.h"
#include "structure_support.h"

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

// Plays the device thread's part while the engine drains a stop or a pause
// (the thread that stopped it waits meanwhile): polls the device layer then
// only and leaves the device clock as it is, so play never moves on by itself.
class DrainPoller {
 public:
  DrainPoller(CPortlane* portlane, CSequence* sequence)
      : m_thread([this, portlane, sequence] {
          while (m_run.load()) {
            if (sequence->TestState(CSequence::kStopping | CSequence::kPausing))
              portlane->_PollPerformances();
            else
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~DrainPoller() {
    m_run = false;
    m_thread.join();
  }

 private:
  std::atomic<bool> m_run{true};
  std::thread m_thread;
};

}  // namespace

class ScorePlayback : public ScoreView {
 protected:
  CPortlane* portlane = nullptr;
  MCOpusDoc* doc = nullptr;
  CGrafton* view = nullptr;
  SeqClockProc previousClock = nullptr;
  // Half size: the staves fit the small window of screen scale 2 too.
  int zoom = 50;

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
    // The engine comes to rest on the polls the test gives it.
    if (doc && portlane) {
      doc->GetSequence()->Stop(0);
      Poll(3);
    }
    Pump();
    ScoreView::TearDown();
    // The next view opens at the usual zoom.
    SaveIntPreference("Settings", "ViewZoom", 100);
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
    // Each view starts at the zoom the last one closed with: set here.
    view = ShowMaximised(doc, zoom);
    ASSERT_NE(view, nullptr);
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
  // Pixels of the selection colour in the element's box on screen; the
  // element scrolled into the window first when it is not in it (a small
  // window at screen scale 2).
  int Lit(ECBase* e) {
    CRect frame, visible = view->GetViewRect(), common;
    Data(e)->GetVirtualFrame((BYTE)view->GetSelectedLayoutIndex(), &frame, 0, 0, 0);
    frame.NormalizeRect();
    {
      CClientDC dc(view);
      view->OnPrepareDC(&dc);
      view->DPtoVP(&dc, &visible);
    }
    visible.NormalizeRect();
    if (!common.IntersectRect(&frame, &visible) || common != frame) {
      view->ScrollRectToVisible(frame, 0);
      Pump();
    }
    const QImage shot = Shot();
    // The picture is in device pixels: twice the client's at screen scale 2.
    CRect client;
    view->GetClientRect(&client);
    const double scale = client.Width() > 0 ? shot.width() / (double)client.Width() : 1.0;
    CRect r = ClientRect(e);
    r = CRect((int)(r.left * scale), (int)(r.top * scale), (int)(r.right * scale), (int)(r.bottom * scale));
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
  EXPECT_GT(Lit(e5), 3);
  EXPECT_EQ(Lit(f5), 0);
  EXPECT_EQ(Lit(c5), 0);
  // F5 from 500 has a tick of its own: a note that starts and ends within
  // one tick would stay lit for the next.
  At(500);
  Tick();
  // At 1000: E5 and F5 over, C5 sounding, and the note it is tied to shown
  // with it in the same tick.
  At(1000);
  Tick();
  shot = Shot();
  shot.save(QString::fromStdString(ArtifactPath("highlight_tied_note.png")));
  EXPECT_EQ(Lit(e5), 0);
  EXPECT_EQ(Lit(f5), 0);
  EXPECT_GT(Lit(c5), 3);
  EXPECT_GT(Lit(tied), 3) << "the tied partner";
  EXPECT_EQ(Lit(g5), 0);
  // At 3000 the chain ends, both back; G5 lit.
  At(3000);
  Tick();
  EXPECT_EQ(Lit(c5), 0);
  EXPECT_EQ(Lit(tied), 0);
  EXPECT_GT(Lit(g5), 3);
  // A stop in the middle of G5 leaves nothing in the selection colour and
  // ends the callback and both timers.
  Transport(SCPerform::kStop);
  Poll(2);
  Pump();
  EXPECT_EQ(view->GetHighlightCallback(), 0);
  EXPECT_FALSE(view->IsHighlightTimerRunning());
  EXPECT_FALSE(view->IsFollowTimerRunning());
  EXPECT_EQ(Lit(g5), 0);
  EXPECT_FALSE(Data(g5)->IsSelected());
}

// F5 sounds from 500 to 562: one device window brings its start and its end
// together, and the next tick still shows it lit; the tick after puts it
// out. G5 follows at 1000.
TEST_F(ScorePlayback, ANoteThatStartsAndEndsWithinATickShowsLitForATick) {
  OpenScore("short");
  const std::vector<ECBase*> notes = NotesOf(view, 1, 1);
  ASSERT_EQ(notes.size(), 3u);
  ECBase *e5 = notes[0], *f5 = notes[1], *g5 = notes[2];
  Transport(SCPerform::kPlay);
  // The ticks are this test's alone: the window's own timer would tick too
  // while the pictures are taken.
  ASSERT_TRUE(view->IsHighlightTimerRunning());
  view->KillTimer(CGrafton::kHighlightTimer);
  At(100);
  Tick();
  EXPECT_GT(Lit(e5), 3);
  At(600);
  Tick();
  PfSaveWindowPng(view->m_hWnd, ArtifactPath("highlight_short_note.png").c_str());
  EXPECT_GT(Lit(f5), 3) << "the short note, lit for a tick";
  EXPECT_EQ(Lit(e5), 0);
  EXPECT_EQ(Lit(g5), 0);
  Tick();
  EXPECT_EQ(Lit(f5), 0) << "and out at the next";
  EXPECT_EQ(view->GetPendingHighlights(1), 0);
  At(1100);
  Tick();
  EXPECT_GT(Lit(g5), 3);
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
  int lit = 0;
  for (ECBase* e : NotesOf(view, 1, 2)) lit += Lit(e) > 0;
  EXPECT_EQ(lit, 1) << "G5 alone";
}

// Following while playing: a locate before the score shows its first
// measure, one after it the last, and back again; a measure already in view
// does not scroll.
TEST_F(ScorePlayback, LocatesBeforeAndAfterTheScoreShowTheFirstAndLastMeasure) {
  // Each locate while playing stops the engine and waits for the device
  // layer to drain it: that is polled at once, and the followed position
  // stays the located one.
  OpenScore("bars:160:2");
  DrainPoller drain(portlane, doc->GetSequence());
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
      // Whole, or from its left edge on, its full height, when the window
      // is narrower (screen scale 2).
      if (common.IntersectRect(&r, &visible) && common.left == r.left && common.top == r.top &&
          common.bottom == r.bottom)
        return true;
    }
    return false;
  };
  auto locate = [&](float quarters) {
    (new SCTime(1901, MCTime(quarters)))->Apply(doc->GetBaseEvent());
    Pump();
  };
  ASSERT_FALSE(shown(last));
  // Following runs while the document plays.
  Transport(SCPerform::kPlay);
  ASSERT_TRUE(view->IsFollowTimerRunning());
  struct Case {
    float at;
    int measure;
  } cases[] = {{4.0f * 1000, last}, {-8.0f, 1}, {4.0f * (last - 1) + 1, last}, {-1.0f, 1}, {4.0f * 80 + 2, 81}};
  for (const Case& c : cases) {
    locate(c.at);
    EXPECT_TRUE(shown(c.measure)) << c.at;
    if (c.measure == 1) {
      EXPECT_EQ(view->GetScrollOffset(), CPoint(0, 0)) << c.at;
    }
  }
  // A locate within the measure shown scrolls nothing.
  const CPoint before = view->GetScrollOffset();
  locate(4.0f * 80 + 3);
  EXPECT_EQ(view->GetScrollOffset(), before);
  PfSaveWindowPng(view->m_hWnd, ArtifactPath("follow_measure_81.png").c_str());
}

// The device thread appends while this thread drains, 200 rounds: each
// round the manager gets an "on" and an "off" of a note, the device layer
// polls (running the view's callback), and the timer ticks here meanwhile.
// Under ThreadSanitizer no race is reported; in the end nothing is pending
// and the note is drawn plain.
TEST_F(ScorePlayback, TheDeviceThreadAppendsWhileTheTimerDrains) {
  OpenScore("tied");
  ECBase* note = NotesOf(view, 1, 1).at(0);
  CHighlightMgr* manager = doc->GetSequence()->GetHighlightMgr();
  view->StartHighlighting();
  ASSERT_NE(view->GetHighlightCallback(), 0);
  std::atomic<int> rounds{0};
  std::atomic<bool> ticking{false};
  std::thread device([&] {
    // Starts once the timer runs, so the two really overlap.
    while (!ticking.load()) std::this_thread::yield();
    for (int i = 0; i < 200; ++i) {
      manager->SetHighlightOn(note, 0);
      manager->SetHighlightOff(note, 0);
      portlane->_PollPerformances();
      rounds = i + 1;
    }
  });
  int ticks = 0;
  do {
    view->OnHighlightTimer();
    ++ticks;
    ticking = true;
  } while (rounds.load() < 200);
  device.join();
  // The last ends wait a tick after their starts.
  view->OnHighlightTimer();
  view->OnHighlightTimer();
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(view->GetPendingHighlights(0), 0);
  EXPECT_EQ(view->GetPendingHighlights(1), 0);
  EXPECT_FALSE(Data(note)->IsSelected()) << "each tick draws the ends after the starts";
  view->StopHighlighting();
  EXPECT_EQ(view->GetHighlightCallback(), 0);
}

namespace {

std::string g_pdf;
// The paper the print and print setup dialogs choose; 0 leaves the printer's.
short g_paper = 0;
BOOL AnswerPrint(const char* kind, void* record) {
  if (!strcmp(kind, "print")) {
    auto* pd = (PRINTDLG*)record;
    if (g_paper && pd->hDevMode)
      if (auto* dm = (DEVMODE*)GlobalLock(pd->hDevMode)) {
        dm->dmFields |= DM_PAPERSIZE;
        dm->dmPaperSize = g_paper;
        GlobalUnlock(pd->hDevMode);
      }
    return TRUE;
  }
  if (!strcmp(kind, "save")) {
    auto* ofn = (OPENFILENAME*)record;
    strncpy(ofn->lpstrFile, g_pdf.c_str(), ofn->nMaxFile - 1);
    return TRUE;
  }
  return FALSE;
}

int PdfPages(const std::string& pdf) {
  const std::string command = "pdfinfo '" + pdf + "' 2>/dev/null | sed -n 's/^Pages: *//p'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  int pages = -1;
  if (fscanf(pipe, "%d", &pages) != 1) pages = -1;
  pclose(pipe);
  return pages;
}

// A page of the PDF at dpi, by pdftoppm.
QImage PdfPage(const std::string& pdf, int page, int dpi) {
  const std::string out = g_dir + "/pdfpage";
  const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -png -singlefile -f " + std::to_string(page) +
                              " -l " + std::to_string(page) + " '" + pdf + "' '" + out + "'";
  if (system(command.c_str()) != 0) return QImage();
  QImage image(QString::fromStdString(out + ".png"));
  return image.convertToFormat(QImage::Format_RGB32);
}

// Rows of the image where at least 80 % of the pixels from x0 to x1 are
// dark, neighbouring rows taken as one line: the centre of each line.
std::vector<int> LongLines(const QImage& image, int x0, int x1, int y0, int y1) {
  std::vector<int> lines;
  x0 = std::max(0, x0);
  x1 = std::min(image.width(), x1);
  int run = -1;
  for (int y = std::max(0, y0); y <= std::min(image.height() - 1, y1); ++y) {
    int dark = 0;
    for (int x = x0; x < x1; ++x) dark += qGray(image.pixel(x, y)) < 160;
    const bool line = x1 > x0 && dark * 5 >= (x1 - x0) * 4;
    if (line && run < 0) run = y;
    if (!line && run >= 0) {
      lines.push_back((run + y - 1) / 2);
      run = -1;
    }
  }
  if (run >= 0) lines.push_back((run + std::min(image.height() - 1, y1)) / 2);
  return lines;
}

}  // namespace

// A preference of the score layout for one test: set, and the default again
// at its end.
struct LayoutPreference {
  LayoutPreference(const char* key, int value) : key(key) {
    SaveIntPreference("Settings\\Notation", key, value);
    MCLayoutMgr::LoadPreferences();
  }
  ~LayoutPreference() {
    PfWriteProfileString("Settings\\Notation", key, nullptr);
    MCLayoutMgr::LoadPreferences();
  }
  const char* key;
};

class ScorePrint : public ScorePlayback {
 protected:
  std::vector<int> states;
  void SetUp() override {
    // The staves are checked against the frames the screen measures after
    // printing; at 100 % their staff space is the printer's (at 50 % the
    // screen's font steps give it 120 twips, not 105).
    zoom = 100;
    ScorePlayback::SetUp();
    g_boxes.clear();
  }
  // Called as a pass of the paginator ends, while it is set.
  std::function<void()> capture;
  static int OnState(ECBase*, int, void* state, void* user) {
    auto* self = static_cast<ScorePrint*>(user);
    self->states.push_back(static_cast<SCBase*>(state)->GetCode());
    if (self->states.back() == 1804 && self->capture) self->capture();
    return 0;
  }
  void Watch() { doc->GetBaseEvent()->AddStateHandler(&ScorePrint::OnState, this); }
  int Count(int code) { return (int)std::count(states.begin(), states.end(), code); }
  // File > Print with the dialog answered and the PDF named.
  void Print(const std::string& name) {
    g_pdf = g_dir + "/" + name + ".pdf";
    remove(g_pdf.c_str());
    PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPrint);
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    PfSetCommonDialogHook(old);
    Pump();
  }
};

// The staff lines of the staves of each measure of the page drawn where
// the layout put them: 5 long lines in the measure's band, and no other
// long line on the page. dpi of the picture, page (0-based) of the layout,
// column of the tile.
void ExpectStavesWhereTheLayoutPutsThem(CGrafton* view, const QImage& image, int page, int dpi) {
  MCLayout* layout = view->GetSelectedLayout();
  const BYTE index = (BYTE)view->GetSelectedLayoutIndex();
  const CRect paper = layout->GetPageRect(page, -1, -1);
  auto px = [&](long twips) { return (int)(twips * dpi / 1440); };
  ECConductor* conductor = view->GetConductor();
  std::set<int> bands;
  int measures = 0;
  for (int staff = 1; staff <= conductor->GetMaxTrackNumber(1); ++staff)
    for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
      CRect f;
      Data(conductor->GetMeasure(staff, n))->GetVirtualFrame(index, &f, 0, 0, 0);
      f.NormalizeRect();
      const CPoint centre = f.CenterPoint();
      if (centre.x < paper.left || centre.x > paper.right || centre.y > paper.top || centre.y < paper.bottom) continue;
      ++measures;
      const int x0 = px(f.left - paper.left), x1 = px(f.right - paper.left);
      const int y0 = px(paper.top - f.bottom), y1 = px(paper.top - f.top);
      EXPECT_EQ(LongLines(image, x0 + 3, x1 - 3, y0 - 2, y1 + 2).size(), 5u)
          << "page " << page + 1 << " staff " << staff << " measure " << n;
      bands.insert(y0);
    }
  EXPECT_GT(measures, 0) << "page " << page + 1;
  EXPECT_EQ(LongLines(image, image.width() / 3, image.width() * 2 / 3, 0, image.height()).size(), 5 * bands.size())
      << "page " << page + 1;
}

// A 12-page score printed to PDF: the file has the layout's 12 pages with
// the staves where its systems are. A printer whose page geometry differs
// from the one the score was laid out for lays it out again once (the
// progress state of the paginator); printing again on it does not.
TEST_F(ScorePrint, ATwelvePageScorePrintsItsPagesAndRepaginatesForANewPrinterOnce) {
  OpenScore("bars:492:2");
  MCLayout* layout = view->GetSelectedLayout();
  ASSERT_EQ(layout->GetNumberOfPages(), 12);
  const CSize letter = MCLayoutMgr::GetPageSize();
  MCLayoutMgr::SetPageSize(CSize(11906, -16838));  // laid out for another paper
  Watch();
  Print("twelve");
  EXPECT_EQ(MCLayoutMgr::GetPageSize(), letter);
  const int paginations = Count(1801);
  EXPECT_GT(paginations, 0) << "laid out again for the printer";
  ASSERT_EQ(PdfPages(g_pdf), 12);
  for (int page : {1, 7, 12}) {
    const QImage image = PdfPage(g_pdf, page, 100);
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromStdString(ArtifactPath("print_page_" + std::to_string(page) + ".png")));
    ExpectStavesWhereTheLayoutPutsThem(view, image, page - 1, 100);
  }
  Print("twelve_again");
  EXPECT_EQ(Count(1801), paginations) << "the same printer: no new layout";
  EXPECT_EQ(PdfPages(g_pdf), 12);
  EXPECT_TRUE(g_boxes.empty());
}

// Lines and pages as full as they can be: each line holds the measures
// whose widths at one space between noteheads (compression level 1) fit
// 97 % of it (the first measure of the next line would not fit beside
// them), each page but the last has no room for one more system, and the
// first staff starts within 1.5 inches of the paper's top.
TEST_F(ScorePrint, LinesAndPagesHoldAsMuchAsFits) {
  OpenScore("bars:140:2");
  MCLayout* layout = view->GetSelectedLayout();
  const BYTE index = (BYTE)view->GetSelectedLayoutIndex();
  ECConductor* conductor = view->GetConductor();
  const int pages = layout->GetNumberOfPages();
  std::printf("140 bars on two staves: %d pages\n", pages);
  for (int p = 0; p + 1 < pages; ++p) {
    MCPage* page = layout->GetPage(p, 0);
    const CRect m = layout->GetMarginOffsets(p);
    const int available = m.top - layout->GetPageSize().cy - m.bottom + (p == 0 ? layout->GetFirstSystemIndent().y : 0);
    long long used = 0;
    int h = 0;
    for (int s = 0; s < page->GetSystemsPerPage(1); ++s) {
      h = -page->GetSystem(s, 0)->GetSystemSize().cy;
      used += h;
    }
    EXPECT_GT(used + h, available) << "page " << p + 1 << " has room for one more system";
  }
  const CRect paper = layout->GetPageRect(0, -1, -1);
  CRect first;
  Data(conductor->GetMeasure(1, 1))->GetVirtualFrame(index, &first, 0, 0, 0);
  first.NormalizeRect();
  EXPECT_LT(paper.top - first.bottom, 2160) << "the first staff's top line within 1.5 inches of the paper's top";
  Print("full");
  const QImage image = PdfPage(g_pdf, 1, 100);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(ArtifactPath("full_page_1.png")));
  ExpectStavesWhereTheLayoutPutsThem(view, image, 0, 100);

  // The lines by the measures' y; then each measure at level 1.
  std::vector<std::vector<DCsvConductorMeasure*>> lines;
  int y = 0;
  for (int n = 1; n <= conductor->GetMaxMeasureNumber(); ++n) {
    auto* data = dynamic_cast<DCsvConductorMeasure*>(Data(conductor->GetMeasure(0, n)));
    ASSERT_NE(data, nullptr);
    const int my = data->GetY(index, 0, 0, 0);
    if (lines.empty() || std::abs(my - y) > 20) lines.emplace_back();
    lines.back().push_back(data);
    y = my;
  }
  ASSERT_GT(lines.size(), 1u);
  std::vector<int> line(lines.size(), 0);
  for (size_t i = 0; i < lines.size(); ++i)
    for (DCsvConductorMeasure* data : lines[i]) line[i] += data->GetWidth();
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    int natural = 0;
    for (DCsvConductorMeasure* data : lines[i]) {
      data->GetRuler()->SetOptimumWidth(1);
      natural += data->GetWidth();
    }
    lines[i + 1].front()->GetRuler()->SetOptimumWidth(1);
    EXPECT_GT(natural + lines[i + 1].front()->GetWidth(), line[i] * 97 / 100)
        << "line " << i + 1 << " of " << lines[i].size() << " measures could take one more";
  }
}

// Staff names longer than the layout's indent: the first system starts far
// enough in for the widest name as drawn to stand inside the left margin,
// before the music; later systems carry no names and start at the margin.
// On paper no ink lies left of the margin. The widest name may be the first
// staff's or a later one's.
TEST_F(ScorePrint, StaffNamesStandInsideTheMarginBeforeTheFirstSystem) {
  for (const char* file : {"named:24:2", "pianos:24:3", "chunk:24:3"}) {
    SCOPED_TRACE(file);
    OpenScore(file);
    MCLayout* layout = view->GetSelectedLayout();
    const BYTE index = (BYTE)view->GetSelectedLayoutIndex();
    ECConductor* conductor = view->GetConductor();
    const CRect paper = layout->GetPageRect(0, -1, -1);
    const int margin = paper.left + layout->GetMarginOffsets(0).left;
    // The names' frames, the widest first.
    std::vector<CRect> names;
    for (int staff = 1; staff <= conductor->GetMaxTrackNumber(1); ++staff) {
      CTypedPtrList<MCEventList, ECBase*>* children = conductor->GetTrack(1, staff, 0)->GetChildren();
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        auto* text = dynamic_cast<ECText*>(children->GetNext(pos));
        if (!text || text->GetTextType() != 3) continue;
        CRect r;
        Data(text)->GetVirtualFrame(index, &r, 0, 0, 0);
        r.NormalizeRect();
        names.push_back(r);
      }
    }
    ASSERT_EQ((int)names.size(), conductor->GetMaxTrackNumber(1)) << "a name for each staff";
    std::sort(names.begin(), names.end(), [](const CRect& a, const CRect& b) { return a.Width() > b.Width(); });
    const CRect f = names[0];
    ASSERT_GT(f.Width(), layout->GetFirstSystemIndent().x) << "the name is wider than the indent";
    CRect first;
    Data(conductor->GetMeasure(1, 1))->GetVirtualFrame(index, &first, 0, 0, 0);
    first.NormalizeRect();
    for (const CRect& name : names) {
      EXPECT_GE(name.left, margin) << "the name's left edge inside the margin";
      EXPECT_LE(name.right, first.left) << "the name ends before the music";
    }
    // The first measure of the second line starts at the margin.
    int second = 0;
    const int y1 = Data(conductor->GetMeasure(0, 1))->GetY(index, 0, 0, 0);
    for (int n = 2; n <= conductor->GetMaxMeasureNumber() && !second; ++n)
      if (std::abs(Data(conductor->GetMeasure(0, n))->GetY(index, 0, 0, 0) - y1) > 20) second = n;
    ASSERT_GT(second, 0);
    CRect later;
    Data(conductor->GetMeasure(1, second))->GetVirtualFrame(index, &later, 0, 0, 0);
    later.NormalizeRect();
    EXPECT_LT(later.left - margin, first.left - margin) << "later systems are not indented for the names";
    const std::string pdf = std::string("named_") + file;
    Print(pdf.substr(0, pdf.find(':')));
    const QImage image = PdfPage(g_pdf, 1, 100);
    ASSERT_FALSE(image.isNull());
    image.save(QString::fromStdString(ArtifactPath("staff_names_" + pdf.substr(0, pdf.find(':')) + "_page_1.png")));
    const int left = (int)((long long)(margin - paper.left) * 100 / 1440);
    for (const CRect& name : names) {
      int ink = 0, inside = 0;
      for (int y = (int)((paper.top - name.bottom) * 100 / 1440); y <= (paper.top - name.top) * 100 / 1440; ++y)
        for (int x = 0; x < image.width() / 2; ++x)
          if (qGray(image.pixel(x, y)) < 160) ++(x < left - 1 ? ink : inside);
      EXPECT_EQ(ink, 0) << "ink left of the margin in the name's rows";
      EXPECT_GT(inside, 0) << "the name is printed";
    }
    g_template->CloseAllDocuments(TRUE);
    // The next file opens afresh; the closed one is not the fixture's.
    doc = nullptr;
    view = nullptr;
    Pump();
  }
}

namespace {
// The elements of an event id under a staff's measure, in child order.
std::vector<ECBase*> Under(ECBase* measure, int id) {
  std::vector<ECBase*> out;
  ACFindEvents find;
  find.AddEvtType(id);
  find.Apply(measure);
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.push_back(find.GetEvents().GetNext(pos));
  return out;
}
}  // namespace

// A 5/4 file notated and printed: the eighths of beats 3 to 5 with a rest
// on beat 4 are beamed beat by beat.
TEST_F(ScorePrint, ARestBetweenBeatsBreaksTheBeamsOfANotatedFile) {
  OpenScore("engrave");
  Print("engrave");
  const QImage image = PdfPage(g_pdf, 1, 150);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(ArtifactPath("engrave_page_1.png")));
  ECConductor* conductor = view->GetConductor();
  // Beams: none holds notes of two beats.
  const std::vector<ECBase*> beams = Under(conductor->GetMeasure(1, 1), 7);
  EXPECT_FALSE(beams.empty());
  for (ECBase* beam : beams) {
    std::set<int> beats;
    CTypedPtrList<MCEventList, ECBase*>* members = beam->GetChildren();
    for (POSITION pos = members->GetHeadPosition(); pos;)
      if (auto* d = dynamic_cast<DCsvNotate*>(Data(members->GetNext(pos)))) beats.insert(d->GetTickStart(1) / 256);
    EXPECT_EQ(beats.size(), 1u) << "a beam across beats over the rest";
  }
}

// A system taller than the page is set tighter, with no box shown: less
// room between the staves, then a smaller staff size, until it fits. The
// staves of the first system stand one below the other, inside the page,
// and print where the layout puts them.
TEST_F(ScorePrint, ASystemTallerThanThePageIsSetTighterUntilItFits) {
  OpenScore("bars:8:16");
  EXPECT_TRUE(g_boxes.empty());
  MCLayout* layout = view->GetSelectedLayout();
  const BYTE index = (BYTE)view->GetSelectedLayoutIndex();
  ECConductor* conductor = view->GetConductor();
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 16);
  EXPECT_LT(layout->GetLedgerSpaceAbove() + layout->GetLedgerSpaceBelow(), 8);
  const CRect paper = layout->GetPageRect(0, -1, -1);
  const CRect m = layout->GetMarginOffsets(0);
  CRect above;
  for (int staff = 1; staff <= 16; ++staff) {
    CRect f;
    Data(conductor->GetMeasure(staff, 1))->GetVirtualFrame(index, &f, 0, 0, 0);
    f.NormalizeRect();
    if (staff > 1) {
      EXPECT_LT(f.bottom, above.top) << "staff " << staff << " below staff " << staff - 1;
    }
    EXPECT_GT(f.top, paper.bottom + m.bottom) << "staff " << staff << " above the bottom margin";
    above = f;
  }
  Print("tall");
  const QImage image = PdfPage(g_pdf, 1, 100);
  ASSERT_FALSE(image.isNull());
  image.save(QString::fromStdString(ArtifactPath("tall_page_1.png")));
  ExpectStavesWhereTheLayoutPutsThem(view, image, 0, 100);
  EXPECT_TRUE(g_boxes.empty());
}

namespace {

// The hit test of a drawn area without the pages' time window: every
// measure of every staff tested, as before the window.
class EveryMeasureInRect : public ACInRect {
 public:
  int BeginAction() override {
    const int begun = ACInRect::BeginAction();
    m_bPages = 0;
    return begun;
  }
};

// What the hit test of a drawn area finds, with the pages' window or
// without it.
std::vector<ECBase*> InRect(CGrafton* view, CRect area, bool everyMeasure) {
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  EveryMeasureInRect every;
  ACInRect windowed;
  ACInRect& find = everyMeasure ? every : windowed;
  find.SetRect(&area);
  find.SetLayout(view->GetSelectedLayout(), (BYTE)view->GetSelectedLayoutIndex());
  find.SetOrigin(CPoint(0, 0));
  find.m_pDC = &dc;
  find.m_pConductor = view->GetConductor();
  find.Apply(view->GetDocument()->GetBaseEvent());
  std::vector<ECBase*> out;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.push_back(find.GetEvents().GetNext(pos));
  return out;
}

}  // namespace

// Drawing a page or an area tests only the measures of the pages the area
// meets: it finds what testing every measure finds, for each page, an area
// across two pages and one between them, and after edits (notes added and
// removed, measures moved to other pages by a layout edit; each undone and
// redone), with pages one below the other, side by side and two to a row.
// The layout edit undone gives each filled line its own count again.
TEST_F(ScorePrint, TheHitTestOfAnAreaFindsWhatTestingEveryMeasureFinds) {
  OpenScore("bars:240:2");
  MCLayout* layout = view->GetSelectedLayout();
  ASSERT_GE(layout->GetNumberOfPages(), 6);
  ECPerformance* perf = doc->GetBaseEvent();
  auto pageTimes = [&] {
    std::vector<float> times;
    for (int i = 0; i < layout->GetNumberOfVirtualPages(); ++i)
      times.push_back(layout->GetPage(i, 0)->GetTime()->GetSeconds());
    return times;
  };
  auto expectSame = [&](const char* when) {
    const int pages = layout->GetNumberOfVirtualPages();
    std::vector<CRect> areas;
    for (int i = 0; i < pages; ++i) areas.push_back(layout->GetPageRect(i, -1, -1));
    // The lower half of page 4 and the upper half of page 5, and the strip
    // between pages 2 and 3.
    CRect four = layout->GetPageRect(3, -1, -1), five = layout->GetPageRect(4, -1, -1);
    four.NormalizeRect();
    five.NormalizeRect();
    areas.push_back(CRect(four.left, four.CenterPoint().y, five.right, five.CenterPoint().y));
    CRect two = layout->GetBackgroundRect(1), three = layout->GetPageRect(2, -1, -1);
    two.NormalizeRect();
    three.NormalizeRect();
    areas.push_back(CRect(two.left, two.bottom - 10, two.right, three.top));
    for (size_t i = 0; i < areas.size(); ++i) {
      const std::vector<ECBase*> windowed = InRect(view, areas[i], false);
      EXPECT_EQ(windowed, InRect(view, areas[i], true)) << when << ", area " << i;
      if ((int)i < pages) {
        // Staff measures (32).
        EXPECT_GT(std::count_if(windowed.begin(), windowed.end(), [](ECBase* e) { return e->GetEventId() == 32; }), 0)
            << when << ", page " << i;
      }
    }
  };
  expectSame("opened");
  const std::vector<float> opened = pageTimes();
  // Sixteenths filling measures 20 to 23 of staff 1.
  MCCommandMgr::BeginUndo(perf, "Add Note");
  for (int number = 20; number <= 23; ++number) {
    ECMeasure* measure = view->GetConductor()->GetMeasure(1, number);
    ASSERT_NE(measure, nullptr);
    for (int k = 0; k < 16; ++k) {
      MCTime at = *measure->GetTime(), offset, length;
      offset.SetTicks(120 * k, 480);
      at += offset;
      length.SetTicks(120, 480);
      AddNote(perf, measure, at, length);
    }
  }
  MCCommandMgr::EndUndo(perf);
  Pump();
  expectSame("added");
  ASSERT_EQ(perf->Undo(1), 1);
  Pump();
  expectSame("undone");
  ASSERT_EQ(perf->Redo(1), 1);
  Pump();
  expectSame("redone");
  // Each line's count of measures and whether the user set it.
  auto lines = [&] {
    std::vector<std::pair<int, int>> counts;
    for (int i = 0; i < layout->GetNumberOfVirtualPages(); ++i) {
      MCPage* page = layout->GetPage(i, 0);
      for (int k = 0; page && k < page->GetSystemsPerPage(1); ++k)
        if (MCSystem* system = page->GetSystem(k, 0); system && !system->IsUnused())
          counts.emplace_back(system->GetNumberOfMeasures(), system->IsNumberOfMeasuresOverride());
    }
    return counts;
  };
  const auto filled = lines();
  const std::string tree = structure::Picture(perf).text;
  ASSERT_NE(std::count(filled.begin(), filled.end(), filled.front()), (long)filled.size())
      << "filled lines of unequal counts";
  // One measure more on each system moves every page's start; undone, each
  // line has its filled count again.
  MCLayoutMgr* mgr = view->GetLayoutMgr();
  auto* edit = new CCsvEditLayout;
  auto* wanted = static_cast<MCLayout*>(edit->ChangeLayout(mgr, layout)->GetNewEvent());
  wanted->SetMeasuresPerSystem(layout->GetMeasuresPerSystem() + 1);
  MCCommandMgr::BeginUndo(perf, "Edit Layout");
  edit->SetSynchronous(1);
  edit->Apply(perf);
  MCCommandMgr::EndUndo(perf);
  Pump();
  const std::vector<float> wider = pageTimes();
  const auto widerLines = lines();
  const std::string widerTree = structure::Picture(perf).text;
  EXPECT_NE(wider, opened) << "the pages begin at other measures";
  EXPECT_NE(widerLines, filled);
  expectSame("more measures on each system");
  ASSERT_EQ(perf->Undo(1), 1);
  Pump();
  EXPECT_EQ(pageTimes(), opened);
  EXPECT_EQ(lines(), filled) << "undone";
  EXPECT_TRUE(structure::Picture(perf).text == tree) << "the tree undone";
  expectSame("layout edit undone");
  ASSERT_EQ(perf->Redo(1), 1);
  Pump();
  EXPECT_EQ(pageTimes(), wider);
  EXPECT_EQ(lines(), widerLines) << "redone";
  EXPECT_TRUE(structure::Picture(perf).text == widerTree) << "the tree redone";
  expectSame("layout edit redone");
  // Pages side by side, and two to a row (a style stored files carry), laid
  // out again.
  for (BYTE style : {(BYTE)1, (BYTE)2}) {
    layout->SetViewStyle(style);
    {
      CClientDC dc(view);
      view->OnPrepareDC(&dc, nullptr);
      CPaginate* paginate = view->GetPaginate();
      paginate->SetCurrentLayout(layout, (unsigned char)view->GetSelectedLayoutIndex());
      paginate->SetRepaginateAll(1);
      ECPerformanceLock lock(perf);
      paginate->Prepare(&dc);
      paginate->BeginPaginate(1);
    }
    Pump();
    expectSame(style == 1 ? "pages side by side" : "two pages to a row");
  }
  // The notes of measures 40 to 60 of staff 2 removed.
  CTypedPtrList<MCEventList, ECBase*> doomed;
  for (int number = 40; number <= 60; ++number)
    for (ECBase* e : NotesOf(view, 2, number)) doomed.AddTail(e);
  ASSERT_FALSE(doomed.IsEmpty());
  MCCommandMgr::BeginUndo(perf, "Delete");
  view->RemoveEvents(&doomed);
  MCCommandMgr::EndUndo(perf);
  doomed.RemoveAll();
  Pump();
  expectSame("removed");
  ASSERT_EQ(perf->Undo(1), 1);
  Pump();
  expectSame("removal undone");
}

// The printed pages are the printer's, whatever the screen's zoom: a
// score laid out at 50 % and printed with and without a new layout, and
// printed again at 100 %, gives the same pixels each time. The screen's
// layout puts measures on its own pixel steps (30 twips at 50 %), which
// printing must not keep.
TEST_F(ScorePrint, ThePagesDoNotDependOnTheScreensZoom) {
  zoom = 50;
  OpenScore("bars:48:2");
  const CSize letter = MCLayoutMgr::GetPageSize();
  MCLayoutMgr::SetPageSize(CSize(11906, -16838));  // laid out for another paper
  Print("zoom_new_layout");
  ASSERT_EQ(MCLayoutMgr::GetPageSize(), letter);
  const int pages = PdfPages(g_pdf);
  ASSERT_GE(pages, 2);
  std::vector<QImage> first;
  for (int page = 1; page <= pages; ++page) first.push_back(PdfPage(g_pdf, page, 100));
  first[0].save(QString::fromStdString(ArtifactPath("print_zoom_first.png")));
  struct Case {
    int zoom;
    const char* name;
  } cases[] = {{50, "zoom_50_again"}, {100, "zoom_100"}, {200, "zoom_200"}};
  for (const Case& c : cases) {
    view->SetZoom(c.zoom);
    Pump();
    Print(c.name);
    ASSERT_EQ(PdfPages(g_pdf), pages) << c.name;
    for (int page = 1; page <= pages; ++page) {
      const QImage image = PdfPage(g_pdf, page, 100);
      if (page == 1) image.save(QString::fromStdString(ArtifactPath(std::string("print_") + c.name + ".png")));
      EXPECT_TRUE(image == first[page - 1]) << c.name << " page " << page;
    }
  }
  EXPECT_TRUE(g_boxes.empty());
}

namespace {

// Every element's frame, by element, with its kind.
using FrameTable = std::map<ECBase*, std::pair<int, MCMusicFont::MusicFontMetrics>>;
FrameTable FramesOf(ECBase* root) {
  FrameTable out;
  std::function<void(ECBase*)> walk = [&](ECBase* e) {
    if (DCsvBase* d = Data(e)) out[e] = {e->GetEventId(), d->GetFrameMetrics()};
    if (auto* children = e->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) walk(children->GetNext(pos));
  };
  walk(root);
  return out;
}

// Each page's systems: their tops and heights.
std::vector<std::vector<std::pair<int, int>>> SystemsOf(MCLayout* layout) {
  std::vector<std::vector<std::pair<int, int>>> pages;
  for (int p = 0; p < layout->GetNumberOfPages(); ++p) {
    MCPage* page = layout->GetPage(p, 0);
    pages.emplace_back();
    for (int s = 0; page && s < page->GetSystemsPerPage(1); ++s)
      pages.back().push_back({page->GetSystem(s, 0)->GetPosition().y, page->GetSystem(s, 0)->GetSystemSize().cy});
  }
  return pages;
}

}  // namespace

// Laid out again for a printer of other paper, the score is measured on the
// printer as the screen measures it at 100 %: every glyph's frame (clefs,
// accidentals, noteheads, rests, keys, meters) within a screen pixel or two,
// and the systems spaced as on the screen. A layout made for Letter printed
// on A4, and one made for A4 (File > Print Setup) printed on Letter.
TEST_F(ScorePrint, OnOtherPaperTheFramesAndSpacingAreTheScreens) {
  struct Case {
    const char* score;
    short laidOut;  // 0: the layout's own paper
    short printed;
    std::vector<int> kinds;  // measured in the score: clefs, notes, accidentals, rests
  } cases[] = {{"bars:24:2", 0, DMPAPER_A4, {14, 37, 1}}, {"engrave", DMPAPER_A4, DMPAPER_LETTER, {14, 37, 51}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    OpenScore(c.score);
    if (c.laidOut) {
      g_paper = c.laidOut;
      PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPrint);
      view->SendMessage(WM_COMMAND, ID_FILE_PRINT_SETUP, 0);
      PfSetCommonDialogHook(old);
      Pump();
      ASSERT_EQ(view->GetSelectedLayout()->GetPaperSize(), c.laidOut);
    }
    const FrameTable screen = FramesOf(doc->GetBaseEvent());
    const auto spacing = SystemsOf(view->GetSelectedLayout());
    // What the printer's layout measured, read as its pass ends.
    FrameTable printed;
    std::vector<std::vector<std::pair<int, int>>> printedSpacing;
    capture = [&] {
      if (!printed.empty()) return;
      printed = FramesOf(doc->GetBaseEvent());
      printedSpacing = SystemsOf(view->GetSelectedLayout());
    };
    Watch();
    g_paper = c.printed;
    Print(std::string("other_paper_") + c.score);
    g_paper = 0;
    capture = nullptr;
    ASSERT_FALSE(printed.empty()) << "laid out again for the printer";
    // The view as large as the layout's pages.
    const CRect all = view->GetSelectedLayout()->GetBackgroundRect(-1);
    const CSize size = view->GetViewSize();
    EXPECT_EQ(CSize(std::abs(size.cx), std::abs(size.cy)), CSize(all.Width(), std::abs(all.Height())));
    EXPECT_GT(PdfPages(g_pdf), 0);
    const int tolerance = 2 * 1440 / 96;
    std::map<int, int> kinds, apart;
    for (const auto& [e, was] : screen) {
      auto it = printed.find(e);
      if (it == printed.end()) continue;
      const MCMusicFont::MusicFontMetrics &a = was.second, &b = it->second.second;
      // A measure's extent is its spacing on the device's pixel steps; the
      // pass makes its mirrors anew (one may take the place of another
      // kind); a frame not measured yet is left for the drawing.
      if (was.first == 16 || was.first == 32 || was.first == 35 || (!a.GetWidth() && !a.GetHeight()) ||
          (!b.GetWidth() && !b.GetHeight()))
        continue;
      ++kinds[was.first];
      if (std::abs(a.GetWidth() - b.GetWidth()) > tolerance || std::abs(a.GetHeight() - b.GetHeight()) > tolerance ||
          std::abs(a.GetWidthOffset() - b.GetWidthOffset()) > tolerance ||
          std::abs(a.GetHeightOffset() - b.GetHeightOffset()) > tolerance) {
        if (!apart[was.first]++)
          ADD_FAILURE() << "kind " << was.first << ": screen " << a.GetWidth() << "x" << a.GetHeight() << " at "
                        << a.GetWidthOffset() << "," << a.GetHeightOffset() << ", printer " << b.GetWidth() << "x"
                        << b.GetHeight() << " at " << b.GetWidthOffset() << "," << b.GetHeightOffset();
      }
    }
    for (int kind : c.kinds) EXPECT_GT(kinds[kind], 0) << "kind " << kind << " measured";
    for (const auto& [kind, n] : apart) ADD_FAILURE() << n << " of " << kinds[kind] << " of kind " << kind << " apart";
    ASSERT_EQ(printedSpacing.size(), spacing.size()) << "pages";
    for (size_t p = 0; p < spacing.size(); ++p) {
      ASSERT_EQ(printedSpacing[p].size(), spacing[p].size()) << "systems of page " << p + 1;
      for (size_t s = 0; s < spacing[p].size(); ++s) {
        EXPECT_NEAR(printedSpacing[p][s].first, spacing[p][s].first, tolerance)
            << "page " << p + 1 << " system " << s + 1 << " top";
        EXPECT_NEAR(printedSpacing[p][s].second, spacing[p][s].second, tolerance)
            << "page " << p + 1 << " system " << s + 1 << " height";
      }
    }
    doc->OnCloseDocument();
    doc = nullptr;
    Pump();
  }
  EXPECT_TRUE(g_boxes.empty());
}

namespace {
ECBase* g_tempoPrototype = nullptr;
ECBase* TempoPrototype(void*) { return g_tempoPrototype; }
}  // namespace

// A gradual tempo change dragged across a measure with the tempo tool, as
// the palette hands it, prints its dotted line dotted: along the line on
// the PDF page at 100 dpi the ink breaks into many short runs (dots of a
// 600-dpi printer's pixels had read as one solid line).
TEST_F(ScorePrint, AGradualTempoChangePrintsItsLineDotted) {
  zoom = 50;  // measure 2 inside the small window of screen scale 2
  OpenScore("bars:24:2");
  auto* prototype = new ECTempo(22, MCTime(0.0f));
  prototype->Ref();
  g_tempoPrototype = prototype;
  SCMode::SetEventFunc(&TempoPrototype, nullptr);
  const int mode = SCMode::GetMode();
  SCMode::SetMode(1502);
  view->OnUpdate(nullptr, 1502, nullptr);
  CRect m;
  Data(view->GetConductor()->GetMeasure(1, 2))->GetVirtualFrame(0, &m, 0, 0, 0);
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc, nullptr);
    view->VPtoDP(&dc, &m);
  }
  m.NormalizeRect();
  const CPoint a(m.left + 4, m.CenterPoint().y), b(m.right - 4, m.CenterPoint().y);
  const int steps = doc->GetBaseEvent()->GetUndoCount();
  view->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(a.x, a.y));
  view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(a.x, a.y));
  for (int x = a.x + 8; x <= b.x; x += 8) view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, a.y));
  view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(b.x, b.y));
  Pump();
  SCMode::SetMode(mode);
  SCMode::SetEventFunc(nullptr, nullptr);
  view->OnUpdate(nullptr, 1500, nullptr);
  g_tempoPrototype = nullptr;
  prototype->Unref(1);
  ASSERT_EQ(doc->GetBaseEvent()->GetUndoCount(), steps + 1);
  ACFindEvents find(1);
  find.BypassNone();
  find.AddEvtType(57);
  find.Apply(doc->GetBaseEvent());
  ECBase* gradual = nullptr;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    auto* t = static_cast<ECTempo*>(find.GetEvents().GetNext(pos));
    if (t->GetTempoType() == 22) gradual = t;
  }
  ASSERT_NE(gradual, nullptr);
  Print("gradual");
  const QImage page = PdfPage(g_pdf, 1, 100);
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(ArtifactPath("print_gradual_tempo.png")));
  // The rows above the first staff from measure 2 on: the one with the
  // most dark runs is the dotted line (a solid one gives one run, the
  // text's letters a few).
  const BYTE index = (BYTE)view->GetSelectedLayoutIndex();
  const CRect paper = view->GetSelectedLayout()->GetPageRect(0, -1, -1);
  auto px = [&](long twips) { return (int)(twips * 100 / 1440); };
  CRect second;
  Data(view->GetConductor()->GetMeasure(1, 2))->GetVirtualFrame(index, &second, 0, 0, 0);
  second.NormalizeRect();
  const int x0 = px(second.left - paper.left), staffTop = px(paper.top - second.bottom);
  int most = 0;
  for (int y = std::max(0, staffTop - 60); y < staffTop - 2; ++y) {
    int runs = 0;
    bool in = false;
    for (int x = x0; x < page.width(); ++x) {
      const bool dark = qGray(page.pixel(x, y)) < 160;
      runs += dark && !in;
      in = dark;
    }
    most = std::max(most, runs);
  }
  EXPECT_GE(most, 10) << "the line's dots";
}

// A layout page two sheets wide prints as two sheets a page: the first
// shows the left part of each system up to the paper's edge, the second
// the rest, moved left by the printable width.
TEST_F(ScorePrint, APageWiderThanThePaperPrintsAsOffsetTiles) {
  OpenScore("bars:24:2");
  MCLayout* layout = view->GetSelectedLayout();
  MCLayout::TILES tiles{2, 1};
  layout->SetTileArrangment(tiles);
  view->OnUpdate(nullptr, 1600, nullptr);
  Pump();
  const int pages = layout->GetNumberOfPages();
  ASSERT_GE(pages, 2);
  ASSERT_EQ(pages % 2, 0);
  Print("tiles");
  ASSERT_EQ(PdfPages(g_pdf), pages);
  const int dpi = 50;
  auto px = [&](long twips) { return (int)(twips * dpi / 1440); };
  // The first system: the measures of staff 1 beside measure 1.
  const BYTE index = (BYTE)view->GetSelectedLayoutIndex();
  ECConductor* conductor = view->GetConductor();
  CRect system;
  Data(conductor->GetMeasure(1, 1))->GetVirtualFrame(index, &system, 0, 0, 0);
  system.NormalizeRect();
  for (int n = 2; n <= conductor->GetMaxMeasureNumber(); ++n) {
    CRect f;
    Data(conductor->GetMeasure(1, n))->GetVirtualFrame(index, &f, 0, 0, 0);
    f.NormalizeRect();
    if (f.top != system.top) break;
    system.UnionRect(&system, &f);
  }
  const CRect paper = layout->GetPageRect(0, -1, -1);
  const long print = MCLayoutMgr::GetPrintSize().cx;
  ASSERT_GT(system.right - paper.left, print) << "the system runs onto the second sheet";
  const int y0 = px(paper.top - system.bottom) - 2, y1 = px(paper.top - system.top) + 2;
  const QImage left = PdfPage(g_pdf, 1, dpi), right = PdfPage(g_pdf, 2, dpi);
  ASSERT_FALSE(left.isNull());
  ASSERT_FALSE(right.isNull());
  left.save(QString::fromStdString(ArtifactPath("print_tile_left.png")));
  right.save(QString::fromStdString(ArtifactPath("print_tile_right.png")));
  EXPECT_EQ(LongLines(left, px(system.left - paper.left) + 3, left.width() - 2, y0, y1).size(), 5u);
  const int end = px(system.right - paper.left - print);
  EXPECT_EQ(LongLines(right, 2, end - 3, y0, y1).size(), 5u);
  EXPECT_TRUE(LongLines(right, end + 4, end + 40, y0, y1).empty()) << "the system ends there";
}

// Refusals: a preview while playing (13322); printing or previewing the
// track layout (13323). Nothing is printed or previewed.
TEST_F(ScorePrint, APreviewWhilePlayingAndPrintingFromTrackViewAreRefused) {
  OpenScore("tied");
  auto* main = static_cast<CFrameWnd*>(g_app->m_pMainWnd);
  struct Case {
    int play, trackView;
    UINT command;
    const char* message;
  } cases[] = {{1, 0, ID_FILE_PRINT_PREVIEW, "Corvale cannot display a Print Preview while you are playing a file."},
               {0, 1, ID_FILE_PRINT, "Unable to print from Track View."},
               {0, 1, ID_FILE_PRINT_PREVIEW, "Unable to print from Track View."}};
  for (const Case& c : cases) {
    g_boxes.clear();
    if (c.play) Transport(SCPerform::kPlay);
    if (c.trackView) view->SetViewMode(0);
    g_pdf = g_dir + "/refused.pdf";
    remove(g_pdf.c_str());
    PfCommonDialogHook old = PfSetCommonDialogHook(&AnswerPrint);
    view->SendMessage(WM_COMMAND, c.command, 0);
    PfSetCommonDialogHook(old);
    Pump();
    ASSERT_EQ(g_boxes.size(), 1u) << c.command;
    EXPECT_EQ(g_boxes[0].rfind(c.message, 0), 0u) << g_boxes[0];
    EXPECT_EQ(main->m_pPreview, nullptr);
    EXPECT_NE(access(g_pdf.c_str(), F_OK), 0) << "nothing printed";
    if (c.play) {
      Transport(SCPerform::kStop);
      Poll(2);
    }
    if (c.trackView) view->SetViewMode(1);
  }
}

// The preview shows the pages; closed, the score on screen is measured for
// the screen again (measuring it there anew changes no pixel) and the view
// keeps the size of all pages.
TEST_F(ScorePrint, ThePreviewShowsThePageAndTheScreenComesBackMeasuredForIt) {
  OpenScore("bars:24:2");
  const CSize size = view->GetViewSize();
  auto* main = static_cast<CFrameWnd*>(g_app->m_pMainWnd);
  view->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
  Pump();
  ASSERT_NE(main->m_pPreview, nullptr);
  const QImage preview = Grab(main);
  preview.save(QString::fromStdString(ArtifactPath("print_preview.png")));
  EXPECT_GE(LongLines(preview, preview.width() * 2 / 5, preview.width() * 3 / 5, 0, preview.height()).size(), 20u)
      << "the staff lines of the page's systems";
  main->m_pPreview->SendMessage(WM_COMMAND, CPreviewWnd::idClose, 0);
  Pump();
  EXPECT_EQ(main->m_pPreview, nullptr);
  EXPECT_EQ(view->GetViewSize(), size);
  const QImage after = Grab(view);
  after.save(QString::fromStdString(ArtifactPath("print_preview_closed.png")));
  view->OnUpdate(nullptr, 1705, nullptr);
  view->OnUpdate(nullptr, 3006, nullptr);
  EXPECT_EQ(Grab(view), after) << "the screen's fonts and frames already";
}

// The tempo mark of an opened file (the MIDI file's tempo, at time 0) is
// drawn at once, above the first staff's first measure, at both zooms:
// placing it and measuring every frame anew changes no pixel. The mark was placed before
// the measures had their places and stayed at the page's top edge.
TEST_F(ScorePlayback, ATempoMarkOfAnOpenedFileIsDrawnAtOnce) {
  for (int z : {50, 100}) {
    zoom = z;
    OpenScore("bars:24:2");
    ACFindEvents find(1);
    find.BypassNone();
    find.AddEvtType(57);
    find.Apply(doc->GetBaseEvent());
    ASSERT_EQ(find.GetEventCount(), 1) << z;
    auto* tempo = dynamic_cast<DCsvBase*>(find.GetEvents().GetHead()->GetData(2, 0));
    ASSERT_NE(tempo, nullptr);
    const BYTE index = (BYTE)view->GetSelectedLayoutIndex();
    CRect mark, measure;
    tempo->GetVirtualFrame(index, &mark, 0, 0, 0);
    Data(view->GetConductor()->GetMeasure(1, 1))->GetVirtualFrame(index, &measure, 0, 0, 0);
    mark.NormalizeRect();
    measure.NormalizeRect();
    EXPECT_GT(mark.top, measure.bottom) << "above the staff, y upward";
    EXPECT_LT(mark.bottom, measure.bottom + 1440) << "within an inch of it";
    EXPECT_GE(mark.left, measure.left);
    EXPECT_LE(mark.left, measure.right);
    const QImage opened = Grab(view);
    opened.save(QString::fromStdString(ArtifactPath("tempo_opened_" + std::to_string(z) + ".png")));
    // Ink inside the mark's frame on screen.
    CPoint corners[2] = {mark.TopLeft(), mark.BottomRight()};
    {
      CClientDC dc(view);
      view->OnPrepareDC(&dc, nullptr);
      view->VPtoDP(&dc, corners, 2);
    }
    const double scale = opened.devicePixelRatio();
    QRect onScreen = QRect(QPoint((int)(corners[0].x * scale), (int)(corners[0].y * scale)),
                           QPoint((int)(corners[1].x * scale), (int)(corners[1].y * scale)))
                         .normalized() &
                     opened.rect();
    int ink = 0;
    for (int y = onScreen.top(); y <= onScreen.bottom(); ++y)
      for (int x = onScreen.left(); x <= onScreen.right(); ++x) ink += qGray(opened.pixel(x, y)) < 128;
    EXPECT_GT(ink, 4) << "zoom " << z << " frame on screen " << onScreen.x() << "," << onScreen.y() << " "
                      << onScreen.width() << "x" << onScreen.height();
    {
      // The mark placed and every frame measured anew, on the view's DC.
      CClientDC dc(view);
      view->OnPrepareDC(&dc, nullptr);
      ACDirty placed(0);
      placed.AddDirtyType(9);
      placed.Apply(find.GetEvents().GetHead());
      ACPosition position;
      position.SetView(view);
      position.SetDC(&dc);
      position.SetLayoutID(index);
      position.SetStaffParent(view->GetConductor());
      position.Apply(view->GetConductor());
      position.DoLast();
      ACDirty measured(0);
      measured.AddDirtyType(8);
      measured.Apply(doc->GetBaseEvent());
      ACCalculateFrame frames;
      frames.SetDC(&dc);
      frames.Apply(doc->GetBaseEvent());
    }
    view->SetNeedsDraw(TRUE);
    view->Invalidate(FALSE);
    Pump();
    const QImage again = Grab(view);
    again.save(QString::fromStdString(ArtifactPath("tempo_remeasured_" + std::to_string(z) + ".png")));
    EXPECT_TRUE(again == opened) << "zoom " << z;
    doc->OnCloseDocument();
    Pump();
    doc = nullptr;
  }
}

// A lyric block inserted as the palette's lyric form does it (one "Add
// Block Lyric" step) stands after the music, on a lyric-block system below
// the last music system, and is drawn there once the view shows it.
TEST_F(ScorePlayback, AnInsertedLyricBlockStandsAfterTheMusicAndIsDrawnThere) {
  OpenScore("bars:24:2");
  ECPerformance* performance = doc->GetBaseEvent();
  auto* block = new ECLyricBlock(CString("Twin-kle twin-kle\r\nlit-tle star"));
  MCCommandMgr::BeginUndo(performance, "Add Block Lyric");
  auto* add = new CCAdd;
  add->Add(block, performance, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(performance);
  MCCommandMgr::EndUndo(performance);
  Pump();
  auto* data = dynamic_cast<DCsvBase*>(block->GetData(2, 0));
  ASSERT_NE(data, nullptr);
  const BYTE index = (BYTE)view->GetSelectedLayoutIndex();
  MCLayout* layout = view->GetSelectedLayout();
  ECConductor* conductor = view->GetConductor();
  CRect last;
  Data(conductor->GetMeasure(conductor->GetMaxTrackNumber(1), conductor->GetMaxMeasureNumber()))
      ->GetVirtualFrame(index, &last, 0, 0, 0);
  last.NormalizeRect();
  view->ScrollEventToVisible(block);
  view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  CRect frame;
  data->GetVirtualFrame(index, &frame, 0, 0, 0);
  frame.NormalizeRect();
  ASSERT_FALSE(frame.IsRectEmpty());
  // On the last music system's page below that system, or on a page after it.
  CPoint blockAt = frame.CenterPoint(), lastAt = last.CenterPoint();
  int blockPage = -1, lastPage = -1;
  layout->GetPage(blockAt, &blockPage);
  layout->GetPage(lastAt, &lastPage);
  EXPECT_GE(blockPage, lastPage);
  if (blockPage == lastPage) {
    EXPECT_LT(frame.bottom, last.top) << "below the last staff, y upward";
  }
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(ArtifactPath("lyric_block_after_the_music.png")));
  CPoint corners[2] = {frame.TopLeft(), frame.BottomRight()};
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc, nullptr);
    view->VPtoDP(&dc, corners, 2);
  }
  const double scale = shot.devicePixelRatio();
  const QRect onScreen = QRect(QPoint((int)(corners[0].x * scale), (int)(corners[0].y * scale)),
                               QPoint((int)(corners[1].x * scale), (int)(corners[1].y * scale)))
                             .normalized();
  ASSERT_TRUE(shot.rect().contains(onScreen.center())) << "scrolled into view";
  int ink = 0;
  for (int y = onScreen.top(); y <= onScreen.bottom(); ++y)
    for (int x = onScreen.left(); x <= onScreen.right(); ++x)
      ink += shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 128;
  EXPECT_GT(ink, onScreen.width()) << "its lines are inked";
}

// The mirrors of each clef, key, meter and tempo mark, as the score's walk
// finds them (children of measures pointing at the sign) and as the sign
// lists them: once each, in time order, the same ones. Several systems give
// each opening sign several mirrors; a full pagination makes them again, an
// added note and its undo and redo repaginate a part.
namespace {
void ExpectMirrorListsRight(ECPerformance* perf, const char* when, size_t* most) {
  std::map<ECBase*, std::multiset<ECBase*>> walked;
  std::set<ECBase*> signs;
  std::function<void(ECBase*)> walk = [&](ECBase* e) {
    if (ECMirror::IsMirrorable(e)) signs.insert(e);
    if (e->GetEventId() == 35)
      if (ECBase* sign = static_cast<ECMirror*>(e)->GetMirrorEvent())
        if (ECMirror::IsMirrorable(sign)) walked[sign].insert(e);
    CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) walk(children->GetNext(pos));
  };
  walk(perf);
  *most = 0;
  for (ECBase* sign : signs) {
    SCOPED_TRACE(testing::Message() << when << ": sign " << sign->GetEventId() << " at "
                                    << (sign->GetTime() ? sign->GetTime()->GetSeconds() : -1.0f));
    CTypedPtrList<MCEventList, ECBase*>* listed = nullptr;
    if (auto* clef = dynamic_cast<ECClef*>(sign)) listed = &clef->GetMirrors();
    if (auto* key = dynamic_cast<ECKey*>(sign)) listed = &key->GetMirrors();
    if (auto* meter = dynamic_cast<ECMeter*>(sign)) listed = &meter->GetMirrors();
    if (auto* tempo = dynamic_cast<ECTempo*>(sign)) listed = &tempo->GetMirrors();
    ASSERT_NE(listed, nullptr);
    std::multiset<ECBase*> inList;
    float last = -1.0f;
    for (POSITION pos = listed->GetHeadPosition(); pos;) {
      ECBase* mirror = listed->GetNext(pos);
      inList.insert(mirror);
      const float at = mirror->GetTime() ? mirror->GetTime()->GetSeconds() : -1.0f;
      EXPECT_LE(last, at) << "the list keeps time order";
      last = at;
    }
    EXPECT_EQ(inList, walked[sign]);
    *most = std::max(*most, inList.size());
  }
}
}  // namespace

TEST_F(ScorePlayback, EachSignListsTheMirrorsOfItsSystemsOnceInTimeOrder) {
  OpenScore("bars:24:2");
  ECPerformance* perf = doc->GetBaseEvent();
  size_t most = 0;
  ExpectMirrorListsRight(perf, "opened", &most);
  EXPECT_GE(most, 3u) << "a mirror for each system";
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc, nullptr);
    CPaginate* paginate = view->GetPaginate();
    paginate->SetCurrentLayout(view->GetSelectedLayout(), (unsigned char)view->GetSelectedLayoutIndex());
    paginate->SetNotateInfo(&view->GetAutoNote()->GetNotateInfo(), &view->GetAutoNote()->GetDirtyRect());
    paginate->SetRepaginateAll(1);
    ECPerformanceLock lock(perf);
    paginate->Prepare(&dc);
    paginate->BeginPaginate(1);
  }
  ExpectMirrorListsRight(perf, "paginated again", &most);
  ECMeasure* measure = perf->GetConductor()->GetMeasure(1, 10);
  ASSERT_NE(measure, nullptr);
  AddNoteAtStart(perf, measure, 0.5f);
  ExpectMirrorListsRight(perf, "a note added", &most);
  ASSERT_EQ(1, perf->Undo(1));
  Pump();
  ExpectMirrorListsRight(perf, "undone", &most);
  ASSERT_EQ(1, perf->Redo(1));
  Pump();
  ExpectMirrorListsRight(perf, "redone", &most);
}

// Scrolled by a line, the strip the scroll uncovers is drawn as a fresh
// redraw draws it, also where an element's frame lies just beyond the strip
// and only some of its ink reaches in (a glyph's overhang past its advance,
// a pixel of rounding): each side of a marker's text and of the tempo mark is
// put at whole pixels from the window's edge before the scroll, at two zooms.
TEST_F(ScorePlayback, AStripScrolledIntoViewHoldsTheInkOfElementsFramedJustBeyondIt) {
  struct Side {
    const char* name;
    UINT message, code;
    int axis;  // 0 x, 1 y
    bool low;  // the strip at the left or the top
  };
  const Side sides[] = {{"left", WM_HSCROLL, SB_LINEUP, 0, true},
                        {"right", WM_HSCROLL, SB_LINEDOWN, 0, false},
                        {"top", WM_VSCROLL, SB_LINEUP, 1, true},
                        {"bottom", WM_VSCROLL, SB_LINEDOWN, 1, false}};
  for (int z : {100, 200}) {
    zoom = z;
    OpenScore("marked:48:2");
    ACFindEvents find(1);
    find.BypassNone();
    find.AddEvtType(ECText(0, CString()).GetEventId());
    find.AddEvtType(57);
    find.Apply(doc->GetBaseEvent());
    ASSERT_EQ(find.GetEventCount(), 3) << "two markers' texts and the tempo mark";
    auto grab = [&] { return PfGrabWindow(view->m_hWnd).convertToFormat(QImage::Format_RGB32); };
    auto redraw = [&] {
      view->SetNeedsDraw(TRUE);
      view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      Pump();
    };
    int reached = 0;
    std::string failed;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* e = find.GetEvents().GetNext(pos);
      const char* kind = e->GetEventId() == 57 ? "tempo" : "text";
      for (const Side& side : sides) {
        for (int d = 0; d <= 3; ++d) {
          const CRect window = view->GetViewRect();
          // Where the frame's edge goes before the scroll: d pixels inside
          // the window, so that it lies d pixels past the strip after it.
          const int want = side.axis == 0 ? (side.low ? window.left + d : window.right - d)
                                          : (side.low ? window.top + d : window.bottom - d);
          auto edge = [&] {
            const CRect r = ClientRect(e);
            return side.axis == 0 ? (side.low ? r.left : r.right) : (side.low ? r.top : r.bottom);
          };
          for (int tries = 0; tries < 6 && edge() != want; ++tries) {
            CClientDC dc(view);
            view->OnPrepareDC(&dc, nullptr);
            CPoint a(0, 0), b(14400, 14400);
            dc.LPtoDP(&a);
            dc.LPtoDP(&b);
            // A larger offset moves the picture against the mapping's sign.
            const double perUnit = side.axis == 0 ? (b.x - a.x) / 14400.0 : (b.y - a.y) / 14400.0;
            int step = (int)std::lround((edge() - want) / perUnit);
            if (step == 0) step = (edge() > want) == (perUnit > 0) ? 1 : -1;
            CPoint offset = view->GetScrollOffset();
            (side.axis == 0 ? offset.x : offset.y) += step;
            view->ScrollTo(offset);
            Pump();
          }
          if (edge() != want) continue;  // beyond the score's ends
          redraw();
          const CPoint before = view->GetScrollOffset();
          view->SendMessage(side.message, MAKEWPARAM(side.code, 0), 0);
          Pump();
          if (view->GetScrollOffset() == before) continue;
          ++reached;
          // The strip the scroll uncovered, in the picture's pixels (beyond
          // it a beam that a later pass places anew may differ).
          CSize by(view->GetScrollOffset().x - before.x, view->GetScrollOffset().y - before.y);
          {
            CClientDC dc(view);
            view->OnPrepareDC(&dc, nullptr);
            dc.LPtoDP(&by);
          }
          const QImage moved = grab();
          redraw();
          const QImage fresh = grab();
          ASSERT_EQ(moved.size(), fresh.size());
          CRect client;
          view->GetClientRect(&client);
          const double k = fresh.width() / (double)client.Width();
          const int across = (int)std::ceil(std::abs(side.axis == 0 ? by.cx : by.cy) * k);
          QRect strip((int)(window.left * k), (int)(window.top * k), (int)(window.Width() * k),
                      (int)(window.Height() * k));
          if (side.axis == 0 && side.low) strip.setRight(strip.left() + across - 1);
          if (side.axis == 0 && !side.low) strip.setLeft(strip.right() - across + 1);
          if (side.axis == 1 && side.low) strip.setBottom(strip.top() + across - 1);
          if (side.axis == 1 && !side.low) strip.setTop(strip.bottom() - across + 1);
          strip &= fresh.rect();
          int differ = 0;
          std::string where;
          for (int y = strip.top(); y <= strip.bottom(); ++y)
            for (int x = strip.left(); x <= strip.right(); ++x)
              if (moved.pixel(x, y) != fresh.pixel(x, y) && differ++ < 4)
                where += " " + std::to_string(x) + "," + std::to_string(y);
          if (!differ) continue;
          const std::string name =
              std::string("ink_strip_") + std::to_string(z) + "_" + kind + "_" + side.name + "_" + std::to_string(d);
          if (failed.empty()) {
            moved.save(QString::fromStdString(ArtifactPath(name + ".png")));
            fresh.save(QString::fromStdString(ArtifactPath(name + "_fresh.png")));
          }
          failed += "\n  " + name + ": " + std::to_string(differ) + " pixels" + where;
        }
      }
    }
    EXPECT_GE(reached, 16) << "zoom " << z;
    EXPECT_EQ(failed, "") << "zoom " << z;
    doc->OnCloseDocument();
    Pump();
    doc = nullptr;
  }
}
