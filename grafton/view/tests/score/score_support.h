// The start shared by the score view's tests: the window layer, the engine
// and the plug-in through the program's loader, once per process; fixtures
// written by python3-mido and opened in the score's frame.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QTimer>
#include <chrono>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "display_support.h"
#include "grafton/CAutoNote.h"
#include "grafton/CGrafton.h"
#include "grafton/CMarginView.h"
#include "grafton/CMusicCursor.h"
#include "grafton/CNotateInfo.h"
#include "grafton/CNoteCursor.h"
#include "grafton/CScoreWnd.h"
#include "grafton/CSelectCursor.h"
#include "grafton/CSymbolCursors.h"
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
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "kernwood/transfer/CCCopy.h"
#include "platform/graphics_qt.h"
#include "platform/ui_qt.h"
#include "plugin_host.h"
#include "sequencer/DCsqData.h"
#include "sequencer/SCSequence.h"
#include "ui_support.h"

namespace scoretest {

enum : UINT { IDR_MAIN = 128, IDR_SONG = 131 };

inline const PfStringEntry kStrings[] = {
    {IDR_MAIN, "Suite"},
    {IDR_SONG, "\nSong\nSong\nSong Files (*.qzm)\n.qzm\nSuite.Song\nSong"},
};
inline const PfMenuEntry kSongMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_FILE_CLOSE, "&Close"},
};
inline const PfMenuEntry kMainMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, ID_APP_EXIT, "E&xit"},
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("ScoreViewTest") {}
};

inline TestApp* g_app = nullptr;
inline std::vector<std::string> g_boxes;

// Message boxes are recorded and answered with their default.
inline int Box(HWND, const char* text, const char*, UINT type) {
  g_boxes.push_back(text ? text : "");
  return PfDefaultMessageBoxAnswer(type);
}
inline MCOpusTemplate* g_template = nullptr;
inline std::string g_dir;

inline void Pump() {
  for (int i = 0; i < 3; ++i) PfUiProcessPending();
}

// A note at the time, of the length, added to the measure on staff 1 as
// the note tool adds it, in the undo step open.
inline void AddNote(ECPerformance* perf, ECMeasure* measure, const MCTime& at, const MCTime& length) {
  auto* note = new ECNote(at, length);
  note->SetVoiceTrack(0, 1);
  auto* add = new CCAdd(note, measure, FCMidi::MidiNull());
  add->SetSynchronous(1);
  add->Apply(perf);
}

// A note of the length added at the start of the measure, in one undo
// step; the view then catches up.
inline void AddNoteAtStart(ECPerformance* perf, ECMeasure* measure, float length) {
  MCCommandMgr::BeginUndo(perf, "Add Note");
  AddNote(perf, measure, *measure->GetTime(), MCTime(length));
  MCCommandMgr::EndUndo(perf);
  Pump();
}

// The program's start: the window layer, the engine, the MIDI-file reader and
// the plug-in through the loader; a shown main frame.
inline void Start() {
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
inline std::string Fixture(const char* name) {
  std::string file = name;
  for (char& c : file)
    if (c == ' ' || c == ',') c = '_';
  const std::string path = g_dir + "/" + file + ".mid";
  const std::string command = std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                              "/grafton/autonote/tests/notation_fixtures.py' '" + name + "' '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes the fixture";
  return path;
}

// A score of the engraving fixtures, written by python3-mido.
inline std::string EngravingFixture(const std::string& name) {
  const std::string path = g_dir + "/engraving_" + name + ".mid";
  const std::string command = std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                              "/grafton/view/tests/score/engraving_fixtures.py' '" + name + "' '" + path + "'";
  EXPECT_EQ(system(command.c_str()), 0) << "python3-mido writes " << name;
  return path;
}

// Acts once on the top-level window of that title when it is up.
class Answer {
 public:
  Answer(const char* title, std::function<void(HWND)> act) : m_title(title), m_act(std::move(act)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      HWND box = ::FindWindow(nullptr, m_title.c_str());
      if (!box || !::IsWindowVisible(box) || count) return;
      ++count;
      m_timer.stop();
      m_act(box);
    });
    m_timer.start(5);
  }
  int count = 0;

 private:
  std::string m_title;
  QTimer m_timer;
  std::function<void(HWND)> m_act;
};

inline bool HaveMido() { return system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") == 0; }

inline CGrafton* ViewOf(CDocument* doc) {
  for (POSITION pos = doc ? doc->GetFirstViewPosition() : nullptr; pos;)
    if (auto* view = dynamic_cast<CGrafton*>(doc->GetNextView(pos))) return view;
  return nullptr;
}

// The document's score view, shown, activated and maximised in the main
// frame at the given zoom; null when the document has none.
inline CGrafton* ShowMaximised(CDocument* doc, int zoom) {
  CGrafton* view = ViewOf(doc);
  if (!view) return nullptr;
  auto* main = static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd);
  view->GetParentFrame()->ActivateFrame(SW_SHOW);
  main->MDIActivate(view->GetParentFrame());
  main->MDIMaximize(view->GetParentFrame());
  Pump();
  view->SetZoom(zoom);
  Pump();
  return view;
}

inline QRgb Rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Every element of the kind in the document, in walk order.
inline std::vector<ECBase*> Find(MCOpusDoc* doc, int id) {
  ACFindEvents find(1);
  find.AddEvtType(id);
  find.Apply(doc->GetBaseEvent());
  std::vector<ECBase*> out;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) out.push_back(find.GetEvents().GetNext(pos));
  return out;
}

inline DCsvBase* Data(ECBase* e) { return e ? dynamic_cast<DCsvBase*>(e->GetData(2, 0)) : nullptr; }

class ScoreView : public ::testing::Test {
 protected:
  void SetUp() override {
    Start();
    ASSERT_NE(g_app, nullptr);
    // A closed view leaves its zoom to the next one: every test opens at the
    // usual zoom, whatever ran before it.
    SaveIntPreference("Settings", "ViewZoom", 100);
  }
  void TearDown() override {
    if (g_template) g_template->CloseAllDocuments(TRUE);
    Pump();
  }
  // A fixture opened as the user opens it: the template makes the frame of
  // the first registered view.
  MCOpusDoc* Open(const char* name) { return OpenFile(Fixture(name)); }
  MCOpusDoc* OpenFile(const std::string& path) {
    auto* doc = dynamic_cast<MCOpusDoc*>(g_template->OpenDocumentFile(path.c_str()));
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

// A score test in Select mode on fixtures written by python3-mido that
// gives the view zoom back as it found it: a closed view leaves its zoom to
// the next one.
class ZoomKeptScoreView : public ScoreView {
 protected:
  void SetUp() override {
    ScoreView::SetUp();
    if (HasFatalFailure()) return;
    if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
    SCMode::SetMode(1500);
    m_zoom = LoadIntPreference("Settings", "ViewZoom", 100);
  }
  void TearDown() override {
    ScoreView::TearDown();
    SaveIntPreference("Settings", "ViewZoom", m_zoom);
  }
  int m_zoom = 100;
};

// A rectangle of the score in the view's client pixels.
inline CRect ClientPixels(CGrafton* view, CRect r) {
  CClientDC dc(view);
  view->OnPrepareDC(&dc);
  view->VPtoDP(&dc, &r);
  r.NormalizeRect();
  return r;
}

// A Grab of a window read by client pixels: the picture holds the window's
// border too, set on whole picture pixels, and at a screen scale a client
// pixel is read at its middle.
class ClientPicture {
 public:
  ClientPicture(const QImage& shot, CWnd* wnd) : m_shot(shot), m_scale(shot.devicePixelRatio()) {
    CRect window;
    wnd->GetWindowRect(&window);
    CPoint origin(0, 0);
    wnd->ClientToScreen(&origin);
    m_inset = QPoint(qRound((origin.x - window.left) * m_scale), qRound((origin.y - window.top) * m_scale));
  }
  // Darker than gray at the client pixel (x, y); false outside the picture.
  bool Dark(int x, int y, int gray) const {
    const QPoint p = m_inset + QPoint((int)((x + 0.5) * m_scale), (int)((y + 0.5) * m_scale));
    return m_shot.rect().contains(p) && qGray(m_shot.pixel(p)) < gray;
  }

 private:
  QImage m_shot;
  double m_scale;
  QPoint m_inset;
};

// An element's frame in the view's client pixels.
inline CRect ClientRect(CGrafton* view, ECBase* e) {
  CRect r;
  Data(e)->GetVirtualFrame(0, &r, 0, 0, 0);
  return ClientPixels(view, r);
}

// The middle of the rows from top to bottom (client pixels) where the
// selection tool finds a note, near its frame's left side.
inline CPoint HitRowsMiddle(CGrafton* view, ECBase* note, int top, int bottom) {
  const CRect r = ClientRect(view, note);
  CSelectCursor finder(view);
  int first = -1, last = -1;
  for (int y = std::max(r.top, top); y < std::min(r.bottom, bottom); ++y) {
    CPoint p(r.left + 2, y);
    MCEventPtrList found;
    if (finder.FindEventsAtPoint(&p, found, nullptr) && found.GetHead() == note) {
      if (first < 0) first = y;
      last = y;
    }
  }
  EXPECT_GE(first, 0) << "the head is hit";
  return CPoint(r.left + 2, (first + last) / 2);
}

// The middle of a note's head as a client point: the rows hit near the
// frame's left side, where the stem of a note with its stem up is not.
inline CPoint Head(CGrafton* view, ECBase* note) {
  const CRect r = ClientRect(view, note);
  return HitRowsMiddle(view, note, r.top, r.bottom);
}

// The middle of a note's head as a client point, its stem left out: the
// rows hit within the head's height at the note's place. The tool finds a
// stem from two pixels off, and a note's frame may be narrower than five
// pixels: the rows of the whole frame may then include the stem's.
inline CPoint HeadOnly(CGrafton* view, ECBase* note) {
  const CPoint at = Data(note)->GetVirtualPosition(0, 1, 0, 0);
  const int half = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3) / 2;
  const CRect band = ClientPixels(view, CRect(at.x, at.y + half, at.x, at.y - half));
  return HitRowsMiddle(view, note, band.top, band.bottom);
}

}  // namespace scoretest
