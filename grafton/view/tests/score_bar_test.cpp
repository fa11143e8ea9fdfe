// The score bar in a plain document frame, docked at the top: zoom steps and
// the zoom table, the view modes and their controls, the layout list and its
// menu, the voice rows, the track box and the message it hands on; what its
// controls send reaches the frame. A picture of the frame is saved.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include "grafton/CScoreBar.h"
#include "tool_support.h"

namespace {

using namespace tooltest;

// Stands in for the application's frame: it records what the bar sends up instead of acting on it,
// so the tests can read `commands` and `valid` afterwards.
class DocFrame : public CFrameWnd {
 public:
  CScoreBar bar;
  std::vector<UINT> commands;
  int valid = 0;
  // Only the low word, the control id, is kept, so a combo's notification is recorded the same way
  // as a button click. TRUE marks the command as handled and stops further routing.
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  // The track box message is counted and answered here, before CFrameWnd sees it; every other
  // message takes the normal path.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_MC_TRACKBOX_VALID) {
      ++valid;
      return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
  }
  // CFrameWnd's own version deletes the object once its window is gone. This frame is a member of
  // the fixture, so that must not happen.
  void PostNcDestroy() override {}
};

// Gives each test a fresh score with the bar docked in a visible frame. Googletest builds a new
// fixture per test, so recorded commands, counts and bar settings do not carry over.
class ScoreBar : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(3, 2);
    ASSERT_TRUE(frame.Create(nullptr, "Score", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 900, 400)));
    // The frame must allow docking on this side before DockControlBar can name its top dock bar;
    // the bar itself must allow the same side.
    frame.EnableDocking(CBRS_ALIGN_TOP);
    ASSERT_TRUE(frame.bar.Create(&frame));
    frame.bar.EnableDocking(CBRS_ALIGN_TOP);
    frame.DockControlBar(&frame.bar, AFX_IDW_DOCKBAR_TOP);
    frame.bar.SetDocument(doc);
    // Shown without taking activation. The layout and the pump then settle positions and
    // visibility before a test measures or clicks anything.
    frame.bar.ShowWindow(SW_SHOWNA);
    frame.RecalcLayout();
    Pump();
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the windows go before the base class clears up its
    // part.
    frame.DestroyWindow();
    // GetDlgItem hands out temporary CWnd wrappers that MFC normally drops in its idle loop; here
    // they are dropped by hand.
    CWnd::DeleteTempMap();
    ToolTest::TearDown();
  }
  CScoreBar& bar() { return frame.bar; }
  // A combo box of the bar, as the user would pick its rows.
  struct Combo {
    HWND hwnd;
    // Gives CB_ERR, which is -1, when no row is selected.
    int GetCurSel() const { return (int)::SendMessage(hwnd, CB_GETCURSEL, 0, 0); }
    // CB_SETCURSEL does not make the combo notify its parent, so the bar is not told of the
    // change. A getter that then returns the new row must have read it from the control.
    void SetCurSel(int row) const { ::SendMessage(hwnd, CB_SETCURSEL, (WPARAM)row, 0); }
    int GetCount() const { return (int)::SendMessage(hwnd, CB_GETCOUNT, 0, 0); }
    DWORD_PTR GetItemData(int row) const { return (DWORD_PTR)::SendMessage(hwnd, CB_GETITEMDATA, (WPARAM)row, 0); }
    std::string Text(int row) const {
      // CB_GETLBTEXT takes no buffer size, so a row's text has to fit in 255 characters and the
      // terminator.
      char buf[256] = {};
      ::SendMessage(hwnd, CB_GETLBTEXT, (WPARAM)row, (LPARAM)buf);
      return buf;
    }
  };
  // Every call hands out the same member, pointed at another control. Use the result before asking
  // for a different id, or the earlier pointer will follow the new one.
  Combo* ComboOf(UINT id) {
    combo.hwnd = ::GetDlgItem(bar().m_hWnd, (int)id);
    return &combo;
  }
  // An empty string means no row is selected, which keeps CB_ERR from being used as a row number.
  std::string Selected(UINT id) {
    Combo* c = ComboOf(id);
    return c->GetCurSel() >= 0 ? c->Text(c->GetCurSel()) : std::string();
  }
  std::vector<std::string> Rows(UINT id) {
    std::vector<std::string> rows;
    Combo* c = ComboOf(id);
    for (int i = 0; i < c->GetCount(); ++i) rows.push_back(c->Text(i));
    return rows;
  }
  // What the frame's idle pass would do to the bar's controls.
  void IdleUpdate() { bar().SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0); }
  BOOL Enabled(UINT id) { return bar().GetDlgItem((int)id)->IsWindowEnabled(); }
  // IsWindowVisible also requires every parent to be visible, so this relies on SetUp having shown
  // both the frame and the bar.
  BOOL Shown(UINT id) { return bar().GetDlgItem((int)id)->IsWindowVisible(); }
  std::string Label() {
    CString text;
    bar().GetDlgItemText(IDC_SCOREBAR_LABEL, text);
    return (const char*)text;
  }

  DocFrame frame;
  Combo combo{};
};

TEST_F(ScoreBar, ZoomTableStepsAndTheStepButtonsLimits) {
  EXPECT_EQ(Selected(IDC_SCOREBAR_ZOOM), "110%") << "index 5 at construction";
  EXPECT_EQ(Rows(IDC_SCOREBAR_ZOOM).size(), 13u);

  struct Case {
    double factor;
    const char* shown;  // after SetZoom
  } cases[] = {{1.1, "110%"}, {1.15, "110%"}, {0.5, "50%"}, {7.0, "50%"}, {-1.0, "Fit Page"}, {2.0, "200%"}};
  // The cases run in order on one bar. 1.15 and 7.0 leave the selection where the case before put
  // it, so 7.0 shows 50% from the 0.5 case, not the largest zoom.
  for (const Case& c : cases) {
    bar().SetZoom(c.factor);
    EXPECT_EQ(Selected(IDC_SCOREBAR_ZOOM), c.shown) << c.factor;
  }

  // Zoom in from 500% gives Fit Page and then stops, disabled; zoom out
  // comes back to 500%.
  bar().SetZoom(5.0);
  // The step buttons get their enabled state from the idle pass, so it is run by hand before each
  // check of them.
  IdleUpdate();
  EXPECT_TRUE(Enabled(ID_SCOREBAR_ZOOM_IN));
  bar().ZoomIn();
  EXPECT_EQ(Selected(IDC_SCOREBAR_ZOOM), "Fit Page");
  // Fit Page reads back as -1.0, the same value that SetZoom takes for it.
  EXPECT_EQ(bar().GetZoom(), -1.0);
  IdleUpdate();
  EXPECT_FALSE(Enabled(ID_SCOREBAR_ZOOM_IN));
  EXPECT_TRUE(Enabled(ID_SCOREBAR_ZOOM_OUT));
  // Called directly, past the disabled button, so the stop at the end has to be in ZoomIn itself.
  bar().ZoomIn();
  EXPECT_EQ(bar().GetZoomIndex(), CScoreBar::kFitPage);
  bar().ZoomOut();
  EXPECT_EQ(Selected(IDC_SCOREBAR_ZOOM), "500%");
  EXPECT_EQ(bar().GetZoom(), 5.0);

  // At 50% zoom out is disabled and a step out stays there.
  bar().SetZoom(0.5);
  IdleUpdate();
  EXPECT_FALSE(Enabled(ID_SCOREBAR_ZOOM_OUT));
  bar().ZoomOut();
  EXPECT_EQ(bar().GetZoomIndex(), 0);
  EXPECT_TRUE(Enabled(IDC_SCOREBAR_LAYOUT_MENU)) << "the layout menu button is always enabled";

  // A row the user picks is what GetZoom reads (the controls are saved).
  ComboOf(IDC_SCOREBAR_ZOOM)->SetCurSel(3);
  EXPECT_EQ(bar().GetZoom(), 0.9);
  EXPECT_EQ(bar().GetZoomIndex(), 3);
}

TEST_F(ScoreBar, ButtonsSendTheirCommandsToTheFrame) {
  // The guides button is hidden and disabled outside page view and could not take the click below.
  // At the initial 110% neither zoom button is at its limit.
  bar().SetViewMode(1);
  IdleUpdate();
  for (UINT id : {ID_SCOREBAR_ZOOM_IN, ID_SCOREBAR_ZOOM_OUT, IDC_SCOREBAR_PAGEVIEW, IDC_SCOREBAR_TRACKVIEW,
                  IDC_SCOREBAR_GUIDES}) {
    SCOPED_TRACE(id);
    frame.commands.clear();
    CWnd* button = bar().GetDlgItem((int)id);
    // A click needs both press and release inside the button; 4, 4 is in the button's own client
    // coordinates.
    button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    Pump();
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(frame.commands.empty());
    EXPECT_EQ(frame.commands.front(), id);
  }
  // A press on the bar's own background does nothing.
  frame.commands.clear();
  bar().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
  // A double click on the background of a dockable bar normally toggles it between docked and
  // floating, hence the IsFloating check below.
  bar().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(2, 2));
  EXPECT_TRUE(frame.commands.empty());
  EXPECT_FALSE(bar().IsFloating());
}

TEST_F(ScoreBar, ViewModesSwapTheTrackBoxAndTheLayoutControls) {
  EXPECT_EQ(bar().GetViewMode(), -1);
  // SetViewMode returns the mode it replaces; -1 means none has been set yet.
  EXPECT_EQ(bar().SetViewMode(0), -1);
  EXPECT_TRUE(Shown(IDC_SCOREBAR_TRACKS) && Enabled(IDC_SCOREBAR_TRACKS));
  // False only if the control is neither shown nor enabled, so both halves are checked at once.
  EXPECT_FALSE(Shown(IDC_SCOREBAR_LAYOUT) || Enabled(IDC_SCOREBAR_LAYOUT));
  EXPECT_FALSE(Shown(IDC_SCOREBAR_GUIDES) || Enabled(IDC_SCOREBAR_GUIDES));
  // The state also carries bits for pressed and focused, so exactly 1 means checked and nothing
  // else.
  EXPECT_EQ(bar().GetButton(IDC_SCOREBAR_TRACKVIEW)->GetButtonState(), 1);
  EXPECT_EQ(bar().GetButton(IDC_SCOREBAR_PAGEVIEW)->GetButtonState(), 0);
  EXPECT_EQ(Label(), "Track");

  EXPECT_EQ(bar().SetViewMode(1), 0);
  EXPECT_FALSE(Shown(IDC_SCOREBAR_TRACKS) || Enabled(IDC_SCOREBAR_TRACKS));
  EXPECT_TRUE(Shown(IDC_SCOREBAR_LAYOUT) && Enabled(IDC_SCOREBAR_LAYOUT));
  EXPECT_TRUE(Shown(IDC_SCOREBAR_GUIDES) && Enabled(IDC_SCOREBAR_GUIDES));
  EXPECT_EQ(bar().GetButton(IDC_SCOREBAR_TRACKVIEW)->GetButtonState(), 0);
  EXPECT_EQ(bar().GetButton(IDC_SCOREBAR_PAGEVIEW)->GetButtonState(), 1);
  EXPECT_EQ(Label(), "Layout");

  // Track view twice: the second does nothing unless forced.
  bar().SetViewMode(0);
  // Hidden behind the bar's back, so that its reappearing shows whether SetViewMode applied the
  // mode again.
  bar().GetDlgItem(IDC_SCOREBAR_TRACKS)->ShowWindow(SW_HIDE);
  EXPECT_EQ(bar().SetViewMode(0), 0);
  EXPECT_FALSE(Shown(IDC_SCOREBAR_TRACKS)) << "unchanged mode, not forced";
  EXPECT_EQ(bar().SetViewMode(0, 1), 0);
  EXPECT_TRUE(Shown(IDC_SCOREBAR_TRACKS)) << "forced";

  bar().SetGuides(1);
  EXPECT_EQ(bar().GetGuides(), 1);
  EXPECT_EQ(bar().GetButton(IDC_SCOREBAR_GUIDES)->GetButtonState(), 1);
  bar().SetGuides(0);
  EXPECT_EQ(bar().GetButton(IDC_SCOREBAR_GUIDES)->GetButtonState(), 0);
}

TEST_F(ScoreBar, LayoutListShowsFullScoreWithoutLayoutsAndTheirNamesWithThem) {
  MCLayoutMgr* mgr = bar().GetLayoutMgr();
  ASSERT_NE(mgr, nullptr);
  ASSERT_EQ(mgr->GetNumberOfLayouts(), 0);
  bar().SetViewMode(1);
  // With no layouts in the manager, this single row is supplied by the bar itself.
  EXPECT_EQ(Rows(IDC_SCOREBAR_LAYOUT), std::vector<std::string>{"Full Score"});
  EXPECT_EQ(Selected(IDC_SCOREBAR_LAYOUT), "Full Score");

  CArray<int, int&> visible;
  for (int t = 0; t < 3; ++t) visible.Add(t);
  mgr->AddLayout("Full Score", visible, 1, 4, 4, 0);
  mgr->AddLayout("Part extraction 1", visible, 1, 4, 4, 0);
  bar().FillLayouts();
  EXPECT_EQ(Rows(IDC_SCOREBAR_LAYOUT), (std::vector<std::string>{"Full Score", "Part extraction 1"}));
  EXPECT_EQ(ComboOf(IDC_SCOREBAR_LAYOUT)->GetItemData(1), (DWORD_PTR)-1);
  bar().SetLayoutIndex(1);
  EXPECT_EQ(Selected(IDC_SCOREBAR_LAYOUT), "Part extraction 1");
  ComboOf(IDC_SCOREBAR_LAYOUT)->SetCurSel(0);  // the user picks the first
  EXPECT_EQ(bar().GetLayoutIndex(), 0);
  bar().FillLayouts();
  EXPECT_EQ(Selected(IDC_SCOREBAR_LAYOUT), "Full Score") << "the refill selects the layout index";
}

TEST_F(ScoreBar, VoiceRowsMapToEditingVoices) {
  const std::vector<std::string> rows = Rows(IDC_SCOREBAR_VOICE);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[5], "5  -  1 L.H.");
  // Row 0 is every voice, as 14; each later row gives its number less one, so row 5, labelled "5
  // -  1 L.H.", gives 4.
  const int expected[10] = {14, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int row = 0; row < 10; ++row) {
    ComboOf(IDC_SCOREBAR_VOICE)->SetCurSel(row);
    EXPECT_EQ(bar().GetVoice(), expected[row]) << rows[(size_t)row];
  }
  ComboOf(IDC_SCOREBAR_VOICE)->SetCurSel(-1);
  EXPECT_EQ(bar().GetVoice(), 14) << "no row counts as every voice";
}

TEST_F(ScoreBar, TrackBoxListsAllTracksFirstAndHandsOnATypedList) {
  bar().SetViewMode(0);
  MCTrackBox& box = bar().GetTrackBox();
  ASSERT_GE(box.GetCount(), 1);
  CString first;
  box.GetLBText(0, first);
  EXPECT_STREQ(first.c_str(), "All Tracks");
  CWordArray tracks;
  tracks.Add(9);  // replaced, not appended to
  EXPECT_EQ(bar().GetTracks(tracks), 1);
  EXPECT_EQ(tracks.GetSize(), 3) << "All Tracks stands for every staff";

  // A refill keeps the selection.
  box.SetCurSel(box.GetCount() - 1);
  // The last row was chosen because a refill that reset the list to its first row would then show
  // up.
  const int selected = box.GetCurSel();
  bar().FillTracks();
  EXPECT_EQ(box.GetCurSel(), selected);

  // A typed list confirmed with Enter reaches the frame once, as the track
  // box's own message, and the bar reads it back.
  box.SetCurSel(-1);
  box.SetWindowText("1, 3");
  // PreTranslateMessage is normally called by the message loop before dispatch, so the key is
  // built and passed by hand. TRUE means the box consumed it.
  MSG enter{box.m_hWnd, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  EXPECT_TRUE(box.PreTranslateMessage(&enter));
  Pump();
  EXPECT_EQ(frame.valid, 1);
  EXPECT_EQ(bar().GetTracks(tracks), 1);
  ASSERT_EQ(tracks.GetSize(), 2);
  // The numbers come back as typed, with no shift to a zero-based index.
  EXPECT_EQ(tracks[0], 1);
  EXPECT_EQ(tracks[1], 3);
  // Sent straight to the bar: answered 0 and handed on unchanged.
  EXPECT_EQ(bar().SendMessage(WM_MC_TRACKBOX_VALID, 0, 0), 0);
  EXPECT_EQ(frame.valid, 2);
}

TEST_F(ScoreBar, LayoutMenuGreysCreateAndRemoveInTrackView) {
  HMENU popup = bar().GetLayoutPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(::GetMenuItemCount(popup), 3);
  struct Seen {
    bool create, edit, remove;
  };
  // Opens the menu with a click on its button, as the user does, and reads
  // the items' states while it is open.
  auto open = [&]() {
    // An item whose text is not found also reads as false. The page view checks, which expect true
    // for all three, prove that the texts match.
    Seen seen{};
    // Queued before the click, because an open menu can hold the thread in its own loop until it
    // closes; the shot fires inside that loop.
    QTimer::singleShot(0, [&seen] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(menu);
      for (QAction* a : menu->actions()) {
        if (a->text() == "&Create New Layout...") seen.create = a->isEnabled();
        if (a->text() == "&Edit Layout...") seen.edit = a->isEnabled();
        if (a->text() == "Remove Layout") seen.remove = a->isEnabled();
      }
      // Closing the menu lets the click that opened it finish.
      menu->close();
    });
    CWnd* button = bar().GetDlgItem(IDC_SCOREBAR_LAYOUT_MENU);
    button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    button->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    Pump();
    return seen;
  };
  bar().SetViewMode(0);
  Seen track = open();
  EXPECT_FALSE(track.create);
  EXPECT_TRUE(track.edit);
  EXPECT_FALSE(track.remove);
  bar().SetViewMode(1);
  Seen page = open();
  EXPECT_TRUE(page.create);
  EXPECT_TRUE(page.edit);
  EXPECT_TRUE(page.remove);
}

TEST_F(ScoreBar, DockedBarKeepsItsTemplateSizeAndIsPictured) {
  bar().SetViewMode(1);
  bar().SetGuides(1);
  Pump();
  CRect r;
  bar().GetWindowRect(&r);
  CWnd* guides = bar().GetDlgItem(IDC_SCOREBAR_GUIDES);
  CRect g;
  guides->GetWindowRect(&g);
  bar().ScreenToClient(&g);
  // The bar's size is the far corner of the guides button plus a margin of 5: a button ending at
  // 400, 25 would give 405 by 30.
  EXPECT_EQ(bar().CalcFixedLayout(FALSE, TRUE), CSize(g.right + 5, g.bottom + 5));
  // Only a lower bound, since docking may make the bar taller than its fixed layout.
  EXPECT_GE(r.Height(), g.bottom + 5);
  CRect f;
  frame.GetClientRect(&f);
  frame.ClientToScreen(&f);
  EXPECT_EQ(r.top, f.top) << "docked at the top";
  CString caption;
  bar().GetWindowText(caption);
  EXPECT_STREQ(caption.c_str(), "Score");
  // The zoom-in picture is drawn: dark ink on the button.
  QImage shot = PfGrabWindow(frame.m_hWnd);
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  // Runs at another scale save under their own name: a factor of 1.5 gives score_bar-scale1.5.png,
  // while 1 or unset adds nothing.
  const std::string suffix = scale.isEmpty() || scale == "1" ? "" : "-scale" + scale.toStdString();
  PfSaveWindowPng(frame.m_hWnd, ArtifactPath("score_bar" + suffix + ".png").c_str());
  bar().SetViewMode(0);
  Pump();
  PfSaveWindowPng(frame.m_hWnd, ArtifactPath("score_bar_track" + suffix + ".png").c_str());
  bar().SetViewMode(1);
  CRect zoom;
  bar().GetDlgItem(ID_SCOREBAR_ZOOM_IN)->GetWindowRect(&zoom);
  // Moved to the frame's client coordinates, which are used to index the picture taken earlier in
  // page view.
  frame.ScreenToClient(&zoom);
  // The picture holds device pixels while the rectangle is in logical ones: at a ratio of 1.5, x =
  // 10 reads pixel 15.
  const double ratio = shot.devicePixelRatio();
  int dark = 0;
  for (int y = zoom.top; y < zoom.bottom; ++y)
    for (int x = zoom.left; x < zoom.right; ++x)
      if (qGray(shot.pixel(qRound(x * ratio), qRound(y * ratio))) < 60) ++dark;
  // A threshold rather than an exact count, as the number of dark pixels varies with scale and
  // drawing.
  EXPECT_GT(dark, 20);
}

TEST_F(ScoreBar, ControlsTellTheirTipsFromTheStringTable) {
  bar().SetViewMode(1);
  const struct {
    UINT id;
    const char* tip;
  } cases[] = {
      {IDC_SCOREBAR_PAGEVIEW, "Page View"},
      {IDC_SCOREBAR_TRACKVIEW, "Track View"},
      {IDC_SCOREBAR_ZOOM, "Zoom Factor"},
      {IDC_SCOREBAR_LAYOUT, "Choose Layout"},
      {IDC_SCOREBAR_LAYOUT_MENU, "Layout Operations"},
      {IDC_SCOREBAR_VOICE, "Choose Voice"},
      {IDC_SCOREBAR_GUIDES, "Toggle Guides"},
  };
  for (const auto& c : cases) {
    CRect r;
    bar().GetDlgItem((int)c.id)->GetWindowRect(&r);
    bar().ScreenToClient(&r);
    TOOLINFO ti{};
    // The structure's size must be filled in before it is passed on, as the tooltip API expects.
    ti.cbSize = sizeof ti;
    // The point is the control's centre in the bar's client coordinates, and the hit test answers
    // with that control's id.
    ASSERT_EQ(bar().OnToolHitTest(r.CenterPoint(), &ti), (INT_PTR)c.id);
    CString tip;
    ASSERT_TRUE(MCToolTipText(c.id, tip)) << c.id;
    EXPECT_STREQ(tip.c_str(), c.tip);
  }
  // The track box is hidden in page view, so it is left out of the loop and only its text is
  // checked here.
  bar().SetViewMode(0);
  CString tip;
  ASSERT_TRUE(MCToolTipText(IDC_SCOREBAR_TRACKS, tip));
  // The leading space is part of the string, and the comparison is exact.
  EXPECT_STREQ(tip.c_str(), " Choose Tracks");
}

}  // namespace
