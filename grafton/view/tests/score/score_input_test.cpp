// The score view's input, headless, through its messages and synthesised
// input: the road of a press, drag and release to the tool and to the
// rubber band; the margin border; the keys; the timers; the context menus by
// the selection's kind; the double click; the tool's end with the window.
// Then the selection tool through the same road in a notated score.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "grafton/CSelectCursor.h"
#include "grafton/DCsvFrame.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECText.h"
#include "score_support.h"

using namespace scoretest;

namespace {

// A tool that records what the view hands it and takes the press or not.
struct Probe : public CMusicCursor {
  explicit Probe(CGrafton* view, int take) : CMusicCursor(view), take(take) {}
  ~Probe() override {
    if (gone) *gone = 1;
  }
  int take;
  int* gone = nullptr;
  int downs = 0, moves = 0, drags = 0, ups = 0, hides = 0;
  std::vector<UINT> timers;
  void Hide() override { ++hides; }
  int OnMouseMove(CPoint*) override { return ++moves, 1; }
  int OnMouseDown(UINT, CPoint*) override { return ++downs, take; }
  int OnMouseDrag(UINT, CPoint*) override { return ++drags, 0; }
  int OnMouseUp(UINT, CPoint*) override { return ++ups, 0; }
  int OnTimer(UINT id) override { return timers.push_back(id), 0; }
  HCURSOR GetCursor() override { return nullptr; }
};

// The main window's commands are recorded while a test looks.
struct CommandProbe : public CWnd {
  std::vector<UINT> commands;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(LOWORD(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

LPARAM At(CPoint p) { return MAKELPARAM(p.x, p.y); }

// One item of a popup as shown.
struct Item {
  std::string text;
  bool enabled;
};

class ScoreInput : public ScoreView {
 protected:
  CGrafton* view = nullptr;
  MCOpusDoc* doc = nullptr;
  std::vector<int> codes;
  std::vector<std::string> statuses;
  void OpenScore(const char* name = "straight") {
    doc = Open(name);
    view = ViewOf(doc);
    ASSERT_NE(view, nullptr);
    auto* main = static_cast<CMDIFrameWnd*>(g_app->m_pMainWnd);
    main->MDIActivate(view->GetParentFrame());
    main->MDIMaximize(view->GetParentFrame());
    Pump();
    doc->GetBaseEvent()->AddStateHandler(&ScoreInput::OnCode, this);
  }
  static int OnCode(ECBase*, int, void* state, void* user) {
    auto* self = static_cast<ScoreInput*>(user);
    self->codes.push_back(static_cast<SCBase*>(state)->GetCode());
    if (auto* status = dynamic_cast<SCStatus*>(static_cast<SCBase*>(state)); status && status->GetCode() == 1800)
      self->statuses.push_back((const char*)status->GetMessage());
    return 0;
  }
  void Send(UINT message, UINT flags, CPoint p) { view->SendMessage(message, flags, At(p)); }
  // The notes of staff measure number of the first track.
  std::vector<ECBase*> Notes(int number) {
    std::vector<ECBase*> out;
    ECMeasure* m = view->GetConductor()->GetConductorStaff()->GetMeasure(1, number);
    if (!m) return out;
    ACFindEvents notes;
    notes.AddEvtType(37);
    notes.Apply(m);
    for (POSITION pos = notes.GetEvents().GetHeadPosition(); pos;) out.push_back(notes.GetEvents().GetNext(pos));
    return out;
  }
  CPoint Client(CPoint vp) {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    view->VPtoDP(&dc, &vp, 1);
    return vp;
  }
  CRect ClientRect(ECBase* e) { return scoretest::ClientRect(view, e); }
  // A client point where the hit test finds the element (its head, not
  // the stem's empty side); the frame's centre when none is found.
  // Scrolls the element's staff with room above it into the window (a
  // small window at screen scale 2 shows little of the page).
  void Reveal(ECBase* e) {
    auto distance = [&] { return ClientRect(e).CenterPoint().y - view->GetViewRect().CenterPoint().y; };
    for (int i = 0; i < 60 && std::abs(distance()) > 40; ++i) {
      const int before = distance();
      view->SendMessage(WM_KEYDOWN, before > 0 ? VK_DOWN : VK_UP, 0);
      Pump();
      if (distance() == before) break;
    }
  }
  CPoint On(ECBase* e) {
    const CRect r = ClientRect(e);
    CSelectCursor finder(view);
    for (int y = r.bottom - 1; y >= r.top; --y)
      for (int x = r.left; x < r.right; ++x) {
        CPoint p(x, y);
        MCEventPtrList found;
        if (finder.FindEventsAtPoint(&p, found, nullptr) && found.GetHead() == e) return p;
      }
    return r.CenterPoint();
  }
  std::set<ECBase*> Selection() {
    std::set<ECBase*> out;
    for (POSITION pos = doc->GetSelection().GetHeadPosition(); pos;) out.insert(doc->GetSelection().GetNext(pos));
    return out;
  }
  void Select(std::initializer_list<ECBase*> elements) {
    auto* state = new SCSelection(1700);
    state->Apply(doc->GetBaseEvent());
    for (ECBase* e : elements) {
      auto* add = new SCSelection(1702, e);
      add->Apply(doc->GetBaseEvent());
    }
    Pump();
  }
  // A click through the view's messages, as the window layer delivers it.
  void Click(CPoint p, UINT flags = 0) {
    Send(WM_MOUSEMOVE, flags, p);
    Send(WM_LBUTTONDOWN, MK_LBUTTON | flags, p);
    Send(WM_LBUTTONUP, flags, p);
  }
  // The context menu at a client point: its items, and its picture saved.
  std::vector<Item> ContextMenu(CPoint client, const char* picture) {
    std::vector<Item> items;
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      shown = true;
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) items.push_back({a->text().toStdString(), a->isEnabled()});
      if (picture) menu->grab().save(QString::fromStdString(uitest::Artifact(picture)));
      menu->close();
    });
    CPoint screen = client;
    view->ClientToScreen(&screen);
    view->SendMessage(WM_CONTEXTMENU, (WPARAM)view->m_hWnd, MAKELPARAM(screen.x, screen.y));
    Pump();
    if (!shown) items.clear();
    return items;
  }
  // A point of the view's paper that holds no element at a note's x, the
  // nearest above the note (with column, else below it) and inside the
  // measure column when column is set.
  CPoint Paper(ECBase* note, bool column = false) {
    const CRect r = ClientRect(note);
    CSelectCursor finder(view);
    for (int d = 4; d < 200; ++d)
      for (int y : {r.top - d, column ? r.bottom + d : -1}) {
        CPoint p(r.CenterPoint().x, y);
        if (!view->GetViewRect().PtInRect(p)) continue;
        MCEventPtrList found;
        if (finder.FindEventsAtPoint(&p, found, nullptr)) continue;
        CClientDC dc(view);
        view->OnPrepareDC(&dc);
        CPoint vp = p;
        view->DPtoVP(&dc, &vp, 1);
        if (!column || finder.FindMeasureColumn(&vp)) return p;
      }
    ADD_FAILURE() << "no empty paper near the note";
    return r.CenterPoint();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The input road.

// A tool that takes the press gets the moves as moves and no release; one
// that declines lets the view draw its rubber band and gets the drag and the
// release; the view ends its band after the release.
TEST_F(ScoreInput, APressGoesToTheToolFirstAndADeclinedOneDrawsTheRubberBand) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore();
  const CPoint from(200, 200), to(320, 280);
  for (int take : {1, 0}) {
    auto* probe = new Probe(view, take);
    view->SetMusicCursor(probe);
    Send(WM_MOUSEMOVE, 0, from);
    EXPECT_EQ(probe->moves, 1) << take;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, from);
    EXPECT_EQ(probe->downs, 1);
    EXPECT_EQ(!view->IsDragging(), !!take) << "the band starts only when the tool declines";
    Send(WM_MOUSEMOVE, MK_LBUTTON, to);
    if (take) {
      EXPECT_EQ(probe->moves, 2) << "a taken press: moves";
      EXPECT_EQ(probe->drags, 0);
    } else {
      EXPECT_EQ(probe->moves, 1);
      EXPECT_EQ(probe->drags, 1) << "a declined press: drags";
      EXPECT_FALSE(view->GetDragRect().IsRectEmpty()) << "the band grows";
      const QImage shot = Grab(view);
      shot.save(QString::fromStdString(uitest::Artifact("score_input_band.png")));
    }
    Send(WM_LBUTTONUP, 0, to);
    EXPECT_EQ(probe->ups, take ? 0 : 1) << "the release only after a declined press";
    EXPECT_FALSE(view->IsDragging());
    // The tool hears every timer after the view's own.
    view->SendMessage(WM_TIMER, 777, 0);
    ASSERT_EQ(probe->timers.size(), 1u);
    EXPECT_EQ(probe->timers[0], 777u);
  }
}

// The margin border of track mode: a press on its sizer, then the border
// follows the pointer between 5 and 400 pixels; the panes move only when
// the width changes; the release ends the sizing.
TEST_F(ScoreInput, TheMarginBorderStaysWithin400AndRetilesOnlyOnAChange) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore();
  view->SetViewMode(0);
  Pump();
  CMarginView* margin = view->GetMarginView();
  ASSERT_TRUE(margin->IsWindowVisible());
  CRect client;
  margin->GetClientRect(&client);
  CPoint sizer(-1, -1);
  for (int x = client.right - 1; x >= 0 && sizer.x < 0; --x)
    if (margin->IsOnSizer(CPoint(x, client.Height() / 2))) sizer = CPoint(x, client.Height() / 2);
  ASSERT_GE(sizer.x, 0) << "the margin has a sizer at its right edge";
  int paints = 0;
  struct Counter : QObject {
    int* n;
    explicit Counter(int* n) : n(n) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter(&paints);
  PfClientWidget(margin->m_hWnd)->installEventFilter(&counter);
  margin->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(sizer));
  EXPECT_EQ(view->GetFlags() & CGrafton::kFlagSizingMargin, CGrafton::kFlagSizingMargin);
  struct Case {
    int x, width;
    bool retiled;
  } cases[] = {{150, 150, true}, {150, 150, false}, {600, 400, true}, {900, 400, false}, {1, 5, true}, {-40, 5, false}};
  for (const Case& c : cases) {
    paints = 0;
    Send(WM_MOUSEMOVE, MK_LBUTTON, CPoint(c.x, 100));
    Pump();
    EXPECT_EQ(view->GetMarginRect().Width(), c.width) << c.x;
    CRect placed;
    margin->GetWindowRect(&placed);
    EXPECT_EQ(placed.Width(), c.width) << c.x;
    EXPECT_EQ(paints > 0, c.retiled) << c.x;
    if (c.x == 150 && c.retiled)
      Grab(view).save(QString::fromStdString(uitest::Artifact("score_input_margin_150.png")));
  }
  Send(WM_MOUSEMOVE, MK_LBUTTON, CPoint(420, 100));
  Send(WM_LBUTTONUP, 0, CPoint(420, 100));
  EXPECT_EQ(view->GetFlags() & CGrafton::kFlagSizingMargin, 0);
  Send(WM_MOUSEMOVE, 0, CPoint(200, 100));
  EXPECT_EQ(view->GetMarginRect().Width(), 400) << "after the release the border stays";
  PfClientWidget(margin->m_hWnd)->removeEventFilter(&counter);
  const QImage shot = Grab(view);
  shot.save(QString::fromStdString(uitest::Artifact("score_input_margin_400.png")));
  // The notation pane, now as wide as the margin or narrower, still shows the
  // staff: rows dark across a quarter of the pane are its lines, dark pixels
  // between them the clef and the notes. A window too narrow to leave a pane
  // beside a 400-pixel margin (the second screen scale) shows none.
  CRect whole, pane = view->GetViewRect();
  view->GetClientRect(&whole);
  if (pane.Width() < 200) pane.SetRectEmpty();
  const int scale = shot.width() / std::max(1, (int)whole.Width());
  int lines = 0, marks = 0;
  for (int y = pane.top * scale; y < pane.bottom * scale; ++y) {
    int dark = 0;
    for (int x = pane.left * scale; x < pane.right * scale; ++x) dark += qGray(shot.pixel(x, y)) < 192;
    if (dark > pane.Width() * scale / 4)
      ++lines;
    else
      marks += dark;
  }
  if (!pane.IsRectEmpty()) {
    EXPECT_GE(lines, 5) << "staff lines in the notation pane at a margin of 400";
    EXPECT_GT(marks, 100 * scale * scale) << "clef and notes in the notation pane at a margin of 400";
  }
  // The next views open in page mode again.
  view->SetViewMode(1);
}

// Left scrolls; with Ctrl held it goes to the nudge handler (one step for a
// selected note) and the view stays; Delete deletes the selection in one
// step.
TEST_F(ScoreInput, ArrowsScrollCtrlArrowsDoNotAndDeleteDeletes) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore();
  QWidget* widget = PfClientWidget(view->m_hWnd);
  ASSERT_NE(widget, nullptr);
  view->SetFocus();
  QTest::keyClick(widget, Qt::Key_Right);
  QTest::keyClick(widget, Qt::Key_Right);
  Pump();
  const CPoint right = view->GetScrollOffset();
  ASSERT_GT(right.x, 0) << "Right scrolls";
  // Ctrl is read as it is now: held until the key has been handled.
  QTest::keyPress(widget, Qt::Key_Left, Qt::ControlModifier);
  Pump();
  QTest::keyRelease(widget, Qt::Key_Left, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(view->GetScrollOffset(), right) << "Ctrl+Left is the nudge, not a scroll";
  QTest::keyClick(widget, Qt::Key_Left);
  Pump();
  EXPECT_LT(view->GetScrollOffset().x, right.x) << "Left scrolls";

  std::vector<ECBase*> notes = Notes(1);
  ASSERT_FALSE(notes.empty());
  Select({notes[0]});
  // Ctrl+Left nudges the selected note: one undo step.
  const int nudged = doc->GetBaseEvent()->GetUndoCount();
  QTest::keyPress(widget, Qt::Key_Left, Qt::ControlModifier);
  Pump();
  QTest::keyRelease(widget, Qt::Key_Left, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), nudged + 1) << "the nudge";
  Select({notes[0]});
  const int undo = doc->GetBaseEvent()->GetUndoCount();
  QTest::keyClick(widget, Qt::Key_Delete);
  Pump();
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), undo + 1) << "one step";
  EXPECT_TRUE(doc->GetSelection().IsEmpty());
  EXPECT_EQ(Notes(1).size(), notes.size() - 1);
}

// The popup for each kind of selection; -1 (nothing) none.
TEST(ScoreContextMenus, EachKindGetsItsPopup) {
  struct Case {
    int kind;
    UINT menu;
  } cases[] = {{-1, 0},     {37, 14002}, {51, 14001}, {7, 14001},  {66, 14001}, {25, 14003},
               {1, 14004},  {0, 14005},  {59, 14006}, {30, 14007}, {32, 14008}, {14, 14000},
               {55, 14000}, {54, 14000}, {57, 14000}, {2, 14001},  {62, 14001}, {67, 14001}};
  for (const Case& c : cases) EXPECT_EQ(CGrafton::ContextMenuFor(c.kind), c.menu) << c.kind;
}

// Right click with nothing selected shows nothing; with notes and rests the
// inspector's menu; with notes the notes' menu, the items not built yet
// shown disabled.
TEST_F(ScoreInput, TheContextMenuFollowsTheSelectionsKind) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore("two voices");
  std::vector<ECBase*> notes = Notes(1);
  ASSERT_GE(notes.size(), 2u);
  Reveal(notes[0]);
  const CPoint at = On(notes[0]);
  Select({});
  EXPECT_TRUE(ContextMenu(at, nullptr).empty()) << "nothing selected: no menu";

  // A rest of the document with a note: the mixed kinds' menu.
  ACFindEvents rests;
  rests.AddEvtType(51);
  rests.Apply(view->GetConductor());
  ASSERT_FALSE(rests.GetEvents().IsEmpty()) << "the second voice rests";
  Select({notes[0], rests.GetEvents().GetHead()});
  std::vector<Item> mixed = ContextMenu(at, "score_input_menu_mixed.png");
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_EQ(mixed[0].text, "&Inspector...");

  // Notes, chosen by the user's clicks: the notes' menu by a right click.
  view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
  Select({});
  Click(On(notes[0]));
  Click(On(notes[1]), MK_CONTROL);
  const std::set<ECBase*> clicked = Selection();
  ASSERT_TRUE(clicked.count(notes[0]) && clicked.count(notes[1]));
  for (ECBase* e : clicked) ASSERT_EQ(e->GetEventId(), 37) << "notes only";
  std::vector<Item> items = ContextMenu(at, "score_input_menu_notes.png");
  const char* texts[] = {"&Tie Notes",        "&Slur Notes",  "Stems &Up",   "Stems &Down",    "&Enharmonic Equivalent",
                         "C&onsolidate Ties", "Brea&k Beam",  "Bea&m Notes", "Add &Glissando", "Make &Cue Size",
                         "Make &Normal Size", "&Inspector..."};
  ASSERT_EQ(items.size(), std::size(texts));
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].text, texts[i]);
    // Every editing command of the notes' menu reaches the view.
    if (i + 1 < items.size()) {
      EXPECT_TRUE(items[i].enabled) << texts[i];
    }
  }
  EXPECT_EQ(Selection(), clicked) << "the menu changes nothing";
}

// A double click on one selected frame opens nothing and sends nothing; on
// notes it opens the inspector through the main window.
TEST_F(ScoreInput, ADoubleClickOnAFrameOpensNothing) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore();
  CommandProbe probe;
  ASSERT_TRUE(probe.CreateEx(0, "Static", "probe", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  CWnd* main = g_app->m_pMainWnd;
  g_app->m_pMainWnd = &probe;
  auto* frame = new ECFrame;
  doc->GetBaseEvent()->AddChild(frame, 1);
  Select({frame});
  ASSERT_EQ(view->IsSingleSelect(), 1);
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, CPoint(100, 100));
  Pump();
  EXPECT_TRUE(probe.commands.empty()) << "nothing is opened for a frame";
  std::vector<ECBase*> notes = Notes(1);
  ASSERT_FALSE(notes.empty());
  Select({notes[0]});
  EXPECT_EQ(view->IsSingleSelect(), 0);
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, On(notes[0]));
  Pump();
  EXPECT_EQ(probe.commands, std::vector<UINT>({38611u})) << "the inspector";
  g_app->m_pMainWnd = main;
  Select({});
  probe.DestroyWindow();
}

// The tool is hidden and deleted with the window.
TEST_F(ScoreInput, TheToolGoesWithTheWindow) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore();
  int gone = 0;
  auto* probe = new Probe(view, 1);
  probe->gone = &gone;
  view->SetMusicCursor(probe);
  view->GetParentFrame()->DestroyWindow();
  Pump();
  EXPECT_EQ(gone, 1);
  doc = nullptr;
}

// ---------------------------------------------------------------------------
// The selection tool through the view.

// A click selects; Ctrl toggles; a click on one note of a selected group
// keeps the group; a rubber band from the paper selects live and adds with
// Ctrl.
TEST_F(ScoreInput, TheSelectionToolClicksTogglesAndSelectsLiveByTheBand) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore();
  view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
  std::vector<ECBase*> notes = Notes(1);
  ASSERT_GE(notes.size(), 3u);
  ECBase *a = notes[0], *b = notes[1], *c = notes[2];
  Reveal(a);
  Click(On(a));
  EXPECT_EQ(Selection(), std::set<ECBase*>({a}));
  Click(On(b), MK_CONTROL);
  EXPECT_EQ(Selection(), std::set<ECBase*>({a, b})) << "Ctrl adds";
  Click(On(a));
  EXPECT_EQ(Selection(), std::set<ECBase*>({a, b})) << "the group stays";
  Click(On(a), MK_CONTROL);
  EXPECT_EQ(Selection(), std::set<ECBase*>({b})) << "Ctrl takes away";

  // The band from the paper above the notes down over a and b.
  Click(Paper(a));
  EXPECT_TRUE(Selection().empty()) << "a click on paper clears";
  const CPoint from = Paper(a) + CPoint(-ClientRect(a).Width(), 0);
  CRect rb = ClientRect(b);
  Send(WM_MOUSEMOVE, 0, from);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, from);
  ASSERT_TRUE(view->IsDragging()) << "the tool declines a press on paper";
  Send(WM_MOUSEMOVE, MK_LBUTTON, CPoint(ClientRect(a).right + 2, rb.bottom + 4));
  EXPECT_EQ(Selection(), std::set<ECBase*>({a})) << "live while the band grows";
  Send(WM_MOUSEMOVE, MK_LBUTTON, CPoint(rb.right + 2, rb.bottom + 4));
  EXPECT_EQ(Selection(), std::set<ECBase*>({a, b}));
  Grab(view).save(QString::fromStdString(uitest::Artifact("score_input_select_band.png")));
  Send(WM_LBUTTONUP, 0, CPoint(rb.right + 2, rb.bottom + 4));
  EXPECT_FALSE(view->IsDragging());
  EXPECT_EQ(Selection(), std::set<ECBase*>({a, b}));
  // With Ctrl a band over c adds it.
  CRect rc = ClientRect(c);
  const CPoint start(rc.left - 3, Paper(c).y);
  Send(WM_MOUSEMOVE, MK_CONTROL, start);
  Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, start);
  Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, CPoint(rc.right + 2, rc.bottom + 4));
  Send(WM_LBUTTONUP, MK_CONTROL, CPoint(rc.right + 2, rc.bottom + 4));
  EXPECT_EQ(Selection(), std::set<ECBase*>({a, b, c})) << "Ctrl adds the band's notes";
}

// After a click on empty paper the caret blinks at the clicked time by the
// view's timer 666 and the next press stops it; with Ctrl the play
// position moves there (1901).
TEST_F(ScoreInput, ACaretBlinksAfterAClickOnPaperAndCtrlLocates) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore();
  auto* select = new CSelectCursor(view);
  view->SetMusicCursor(select);
  std::vector<ECBase*> notes = Notes(1);
  ASSERT_FALSE(notes.empty());
  Reveal(notes[0]);
  const CPoint paper = Paper(notes[0], true);
  codes.clear();
  Click(paper, MK_CONTROL);
  ASSERT_NE(select->GetCaretTimer(), 0u) << "the caret runs";
  EXPECT_NE(std::find(codes.begin(), codes.end(), 1901), codes.end()) << "Ctrl locates";
  const int on = select->IsCaretOn();
  view->SendMessage(WM_TIMER, CSelectCursor::kCaretTimerId, 0);
  EXPECT_NE(select->IsCaretOn(), on) << "the tick toggles the caret";
  view->SendMessage(WM_TIMER, CSelectCursor::kCaretTimerId, 0);
  EXPECT_EQ(select->IsCaretOn(), on);
  // The caret is inverted on the window itself: taken as it stands.
  Pump();
  PfGrabWindow(view->m_hWnd).save(QString::fromStdString(uitest::Artifact("score_input_caret.png")));
  codes.clear();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, On(notes[0]));
  Send(WM_LBUTTONUP, 0, On(notes[0]));
  EXPECT_EQ(select->GetCaretTimer(), 0u) << "the next press stops it";
  EXPECT_EQ(std::find(codes.begin(), codes.end(), 1901), codes.end()) << "no locate without Ctrl";
  // Without Ctrl a click on paper does not locate.
  Click(paper);
  EXPECT_EQ(std::find(codes.begin(), codes.end(), 1901), codes.end());
  EXPECT_NE(select->GetCaretTimer(), 0u);
}

// A click on a measure selects its staff's measures of the system; a note
// in a frame wins over the frame, and among frames the last one; the band
// collects the kinds of "Settings\Select\Drag"; the status shows the time
// under the pointer.
TEST_F(ScoreInput, TheSelectionToolsMeasuresFramesKindsAndStatus) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is missing";
  OpenScore();
  view->SetMusicCursor(view->CreateMusicCursor(1500, (ECBase*)nullptr));
  std::vector<ECBase*> notes = Notes(1);
  ASSERT_GE(notes.size(), 2u);
  ECBase *a = notes[0], *b = notes[1];
  Reveal(a);

  // The staff between two notes: their measure, and its system's others.
  const CRect ra = ClientRect(a), rb = ClientRect(b);
  ECMeasure* first = view->GetConductor()->GetConductorStaff()->GetMeasure(1, 1);
  CRect staff = ClientRect(first);
  Click(CPoint((ra.right + rb.left) / 2, staff.top + 1));
  std::set<ECBase*> measures = Selection();
  ASSERT_GE(measures.size(), 2u) << "the system's measures";
  EXPECT_TRUE(measures.count(first));
  for (ECBase* m : measures) {
    EXPECT_EQ(m->GetEventId(), 32);
    EXPECT_EQ(ClientRect(m).top, staff.top) << "one system, one staff";
  }

  // Two frames over a note: the note wins; their common empty part gives
  // the last frame (below the note: above it may stand the tempo mark).
  const CPoint onB = On(b);
  std::vector<ECFrame*> frames;
  CRect note;
  Data(b)->GetVirtualFrame(0, &note, 0, 0, 0);
  note.NormalizeRect();
  for (int i = 0; i < 2; ++i) {
    auto* frame = new ECFrame;
    doc->GetBaseEvent()->AddChild(frame, 1);
    auto* data = dynamic_cast<DCsvFrame*>(frame->GetData(2, 1));
    ASSERT_NE(data, nullptr);
    const CPoint corner(note.left - 200, note.bottom + 600);
    data->SetPosition(corner, 0, 0);
    CSize size(note.Width() + 400, note.Height() + 1200);
    data->SetSizeLP(size);
    data->SetPositionDirty(0);
    data->SetFrameDirty(0);
    frames.push_back(frame);
  }
  Select({});
  Click(onB);
  EXPECT_EQ(Selection(), std::set<ECBase*>({b})) << "the note, not a frame";
  const CRect box = ClientRect(frames[0]);
  Click(CPoint(box.CenterPoint().x, box.bottom - 3));
  EXPECT_EQ(Selection(), std::set<ECBase*>({frames[1]})) << "the last frame";
  for (ECFrame* frame : frames) {
    Select({frame});
    view->OnEditDelete();
  }
  Select({});

  // Without notes among the band's kinds the band over them takes nothing;
  // the default takes them.
  for (int take : {0, 1}) {
    SaveIntPreference("Settings\\Select\\Drag", "Note", take);
    view->SetMusicCursor(new CSelectCursor(view));
    const CPoint from = Paper(a) + CPoint(-ra.Width(), 0);
    Send(WM_MOUSEMOVE, 0, from);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, from);
    Send(WM_MOUSEMOVE, MK_LBUTTON, CPoint(rb.right + 2, rb.bottom + 4));
    Send(WM_LBUTTONUP, 0, CPoint(rb.right + 2, rb.bottom + 4));
    EXPECT_EQ(Selection(), take ? std::set<ECBase*>({a, b}) : std::set<ECBase*>()) << take;
  }

  // The status follows the pointer's time over the measures.
  Pump();
  statuses.clear();
  Send(WM_MOUSEMOVE, 0, On(a));
  Pump();
  Send(WM_MOUSEMOVE, 0, On(b));
  Pump();
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_FALSE(statuses.front().empty());
  EXPECT_NE(statuses.front(), statuses.back()) << "a quarter later";
}

namespace {
ECBase* g_flowPrototype = nullptr;
ECBase* FlowPrototype(void*) { return g_flowPrototype; }
}  // namespace

// A repeat expression put in with the flow tool, as the palette hands it
// (its own text, or a typed one), is drawn at once: its text is inked in
// its frame on screen. Its placing marked the measured frame dirty, and the
// view passes over dirty frames.
TEST_F(ScoreInput, ARepeatExpressionPutInWithTheToolIsDrawn) {
  OpenScore();
  view->SetZoom(50);  // the second measure inside the small window of screen scale 2
  Pump();
  struct Case {
    int type;
    const char* typed;  // nullptr: the type's own text
    const char* text;
  } cases[] = {{7, nullptr, "D.C. al Fine"}, {12, "To Coda", "To Coda"}};
  int measure = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto* flow = new ECFlowControl((BYTE)c.type);
    if (c.typed) flow->SetText(c.typed);
    flow->Ref();
    g_flowPrototype = flow;
    SCMode::SetEventFunc(&FlowPrototype, nullptr);
    const int mode = SCMode::GetMode();
    SCMode::SetMode(1502);
    view->OnUpdate(nullptr, 1502, nullptr);
    ECBase* target = view->GetConductor()->GetConductorStaff()->GetMeasure(1, measure++);
    Reveal(target);
    const CRect m = ClientRect(target);
    const int steps = doc->GetBaseEvent()->GetUndoCount();
    Click(CPoint(m.left + m.Width() / 3, m.CenterPoint().y));
    Pump();
    SCMode::SetMode(mode);
    SCMode::SetEventFunc(nullptr, nullptr);
    view->OnUpdate(nullptr, 1500, nullptr);
    g_flowPrototype = nullptr;
    flow->Unref(1);
    EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), steps + 1);
    ACFindEvents find(1);
    find.BypassNone();
    find.AddEvtType(24);
    find.Apply(doc->GetBaseEvent());
    ECBase* added = nullptr;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      auto* e = static_cast<ECFlowControl*>(find.GetEvents().GetNext(pos));
      if (e->GetFlowControlType() == c.type) added = e;
    }
    ASSERT_NE(added, nullptr);
    EXPECT_STREQ(static_cast<ECFlowControl*>(added)->GetText(), c.text);
    EXPECT_FALSE(Data(added)->FrameDirty());
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    const QImage shot = Grab(view);
    shot.save(QString::fromStdString(
        uitest::Artifact((std::string("repeat-expression-") + std::to_string(c.type) + ".png").c_str())));
    const double scale = shot.devicePixelRatio();
    const CRect r = ClientRect(added);
    ASSERT_GT(r.Width(), 10);
    int ink = 0;
    for (int y = (int)(r.top * scale); y < (int)(r.bottom * scale); ++y)
      for (int x = (int)(r.left * scale); x < (int)(r.right * scale); ++x)
        ink += shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 224;  // small text is antialiased light
    EXPECT_GT(ink, r.Width() * scale / 4) << "the text is inked in its frame";
  }
  // The next view opens at the usual zoom.
  SaveIntPreference("Settings", "ViewZoom", 100);
}
