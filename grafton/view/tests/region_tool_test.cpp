// The region tool on a paginated score: the caret of a click, extending
// with Shift, one inverted rectangle per system, the repaint, the
// drag-scroll timer and its cursor.
#include "grafton/CRegionCursor.h"
#include "tool_support.h"

#include <QElapsedTimer>

using namespace tooltest;

class RegionTool : public ToolTest {
 protected:
  CRegionCursor* region = nullptr;
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 12);
    Show();
    region = Use(new CRegionCursor(view));
  }
  CPoint C(int staff, int number, int tick) { return Client(At(staff, number, XAtTick(number, tick), -4)); }
  void Press(CPoint c, UINT flags = MK_LBUTTON) {
    region->OnMouseMove(&c);
    region->OnMouseDown(flags, &c);
  }
  void Drag(CPoint c) { view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(c.x, c.y)); }
  void Release(CPoint c) { view->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y)); }
  float Time(int number, int tick) { return M(0, number)->GetTime()->GetSeconds() + tick / 256.0f; }
  static int Changed(const QImage& a, const QImage& b, QRect r) {
    int n = 0;
    r &= a.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
  }
};

// A click without a sweep on one staff: start = end and a caret blinking on
// timer 666 at the snapped time; the next press takes it away. The I-beam
// shows over measure columns, the no-entry sign elsewhere.
TEST_F(RegionTool, AClickLeavesABlinkingCaretThatTheNextPressStops) {
  const QImage plain = Grab();
  const CPoint at = C(1, 2, 512);
  Press(at);
  EXPECT_TRUE(view->IsDragging());
  Release(at);

  EXPECT_FALSE(view->IsDragging());
  EXPECT_EQ(region->GetRegionStart(), region->GetRegionEnd());
  EXPECT_EQ(1, region->GetFirstStaff());
  EXPECT_EQ(1, region->GetLastStaff());
  EXPECT_EQ((UINT_PTR)CRegionCursor::kCaretTimerId, region->GetCaretTimer());
  // The blink is driven by hand below: the window's own timer would toggle
  // the caret between two pictures on a slow machine.
  view->KillTimer(CRegionCursor::kCaretTimerId);
  EXPECT_TRUE(region->GetRegionFlags() & CRegionCursor::kCaretDrawn);
  const CRect caret = ClientRect(CRect(region->GetCaretLine().Top(), region->GetCaretLine().Bottom()));
  const QImage on = Grab();
  Save("region-caret");
  EXPECT_GT(Changed(plain, on, QRect(caret.left - 1, caret.top, 3, caret.Height())), caret.Height() / 2);
  EXPECT_EQ(Changed(plain, on, plain.rect()), Changed(plain, on, QRect(caret.left - 1, caret.top, 3, caret.Height())))
      << "the caret alone is inverted";
  // The caret line stands at the snapped time.
  auto* column = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, 2)));
  EXPECT_FLOAT_EQ(Time(2, 512), column->GetTimeForXPosition(region->GetCaretLine().Top().x, 1).GetSeconds());
  // The tick of timer 666 blinks it.
  view->SendMessage(WM_TIMER, CRegionCursor::kCaretTimerId, 0);
  EXPECT_EQ(plain, Grab());
  view->SendMessage(WM_TIMER, CRegionCursor::kCaretTimerId, 0);
  EXPECT_EQ(on, Grab());
  // Cursors: the I-beam over a column, no entry over the margin.
  EXPECT_EQ(CMusicCursor::IBeamCursor(), region->GetCursor());
  CPoint margin = Client(CPoint(At(1, 2, 0, 0).x, At(1, 2, 0, 0).y + 3000));
  region->OnMouseMove(&margin);
  EXPECT_EQ(CMusicCursor::NoEntryCursor(), region->GetCursor());
  // The next press stops it and puts the picture back.
  Press(C(1, 3, 256));
  EXPECT_EQ(0u, region->GetCaretTimer());
  EXPECT_FALSE(region->GetRegionFlags() & CRegionCursor::kCaretDrawn);
  Release(C(1, 3, 256));
  region->OnMouseDown(0, &margin);  // stops the second caret
  EXPECT_EQ(plain, Grab());
}

// A sweep across a system break gives one rectangle per system, inverted;
// a repaint of the view inverts the whole region again; Hide takes it away.
TEST_F(RegionTool, ASweepAcrossASystemBreakInvertsOneRectanglePerSystem) {
  const QImage plain = Grab();
  // Measures 1 to 3 stand on the first system, 4 to 6 on the second.
  ASSERT_NE(Data(M(0, 3))->GetY(0, 0, 0, 0), Data(M(0, 4))->GetY(0, 0, 0, 0));
  Press(C(1, 2, 256));
  Drag(C(2, 4, 512));
  Release(C(2, 4, 512));
  EXPECT_FLOAT_EQ(Time(2, 256), region->GetRegionStart().GetSeconds());
  EXPECT_FLOAT_EQ(Time(4, 512), region->GetRegionEnd().GetSeconds());
  EXPECT_EQ(1, region->GetFirstStaff());
  EXPECT_EQ(2, region->GetLastStaff());
  ASSERT_EQ(2, region->GetRegionRects().GetSize());
  EXPECT_EQ(0u, region->GetCaretTimer()) << "a region leaves no caret";
  const QImage swept = Grab();
  Save("region-two-systems");
  int inside = 0, total = Changed(plain, swept, plain.rect());
  for (int i = 0; i < 2; ++i) {
    const CRect r = ClientRect(region->GetRegionRects()[i]);
    const int changed = Changed(plain, swept, Q(r));
    EXPECT_GT(changed, r.Width() * r.Height() * 9 / 10) << "rectangle " << i << " is inverted";
    inside += changed;
  }
  EXPECT_EQ(total, inside) << "nothing outside the region changes";
  // A repaint from the view's picture, then the tool's drawing after it.
  view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  EXPECT_EQ(plain, Grab());
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    region->Draw(&dc);
  }
  EXPECT_EQ(swept, Grab()) << "the whole region again, not only its changes";
  region->Hide();
  EXPECT_EQ(plain, Grab());
  EXPECT_EQ(2, region->GetRegionRects().GetSize()) << "the region stays with the tool";
}

// Shift extends the region from its far end: a press before the middle
// keeps the end and moves the start; after the middle it keeps the start.
TEST_F(RegionTool, ShiftExtendsFromTheFarEnd) {
  Press(C(1, 5, 0));
  Drag(C(1, 8, 0));
  Release(C(1, 8, 0));
  ASSERT_FLOAT_EQ(Time(5, 0), region->GetRegionStart().GetSeconds());
  ASSERT_FLOAT_EQ(Time(8, 0), region->GetRegionEnd().GetSeconds());
  struct Case {
    int number, tick;
    float start, end;
  } cases[] = {
      {6, 0, Time(6, 0), Time(8, 0)},      // before the middle: the start moves
      {7, 512, Time(6, 0), Time(7, 512)},  // after it: the end moves
      {5, 256, Time(5, 256), Time(7, 512)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number * 1000 + c.tick);
    Press(C(1, c.number, c.tick), MK_LBUTTON | MK_SHIFT);
    Release(C(1, c.number, c.tick));
    EXPECT_FLOAT_EQ(c.start, region->GetRegionStart().GetSeconds());
    EXPECT_FLOAT_EQ(c.end, region->GetRegionEnd().GetSeconds());
  }
}

// Held beyond the view's edge the sweep scrolls; the view's drag-scroll
// timer repeats the sweep at the stored drag point until the end.
TEST_F(RegionTool, TheDragScrollTimerKeepsSweeping) {
  Press(C(1, 2, 0));
  const CRect area = view->GetViewRect();
  const CPoint edge(area.CenterPoint().x, area.bottom - 20);
  Drag(edge);
  EXPECT_EQ(edge, view->GetDragPoint());
  EXPECT_NE(0u, view->GetScrollTimer()) << "the scroll armed the timer";
  const int first = view->GetScrollOffset().y;
  const float end = region->GetRegionEnd().GetSeconds();
  QElapsedTimer clock;
  clock.start();
  // Generous: under a thread checker the sweep to the end takes several seconds.
  while (view->GetScrollTimer() && clock.elapsed() < 30000) PfUiProcessPending();
  EXPECT_EQ(0u, view->GetScrollTimer()) << "it stops at the end of the view";
  EXPECT_GT(std::abs(view->GetScrollOffset().y), std::abs(first)) << "the timer went on scrolling";
  EXPECT_GT(region->GetRegionEnd().GetSeconds(), end) << "and the region with it";
  Release(edge);
  EXPECT_FALSE(view->IsDragging());
  Save("region-scrolled");
}
