// The frame tool and tracker on a score shown in the view stand-in's window:
// the outline that follows the mouse (by the window's pixels), the press
// that resets it, the placing of a frame in a batch or a step of its own, the
// clamping of what another program's drag data gives, and the tracker's
// bounded resize and drawing.
#include <climits>

#include "grafton/CFrameCursor.h"
#include "grafton/CFrameTracker.h"
#include "grafton/DCsvFrame.h"
#include "kernwood/kinds/ECText.h"
#include "tool_support.h"

namespace {

using namespace tooltest;

class FrameTool : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeScore(2, 4);
    Show();
    clean = Grab();
  }
  CFrameCursor* NewTool() { return Use(new CFrameCursor(view)); }
  int Move(CFrameCursor* t, CPoint client) { return t->OnMouseMove(&client); }
  // The client pixels where two pictures differ.
  static std::vector<QPoint> Differ(const QImage& a, const QImage& b) {
    std::vector<QPoint> out;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
      for (int x = 0; x < std::min(a.width(), b.width()); ++x)
        if (a.pixel(x, y) != b.pixel(x, y)) out.push_back(QPoint(x, y));
    return out;
  }
  // Whether a client pixel lies on the one-pixel border of a client rectangle.
  static bool OnBorder(const CRect& r, QPoint p) {
    const bool inside = p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
    return inside && (p.x() == r.left || p.x() == r.right - 1 || p.y() == r.top || p.y() == r.bottom - 1);
  }
  // A frame with a size, placed by the tool at a client point in a step of
  // its own.
  ECFrame* PlaceFrame(CFrameCursor* t, CPoint client, CSize size) {
    auto* frame = new ECFrame;
    auto* data = dynamic_cast<DCsvFrame*>(frame->GetData(2, 1));
    EXPECT_NE(data, nullptr);
    if (data) data->SetSizeLP(size);
    t->SetSize(size);
    Move(t, client);
    EXPECT_EQ(1, t->Apply(frame, nullptr));
    return frame;
  }
  CSize Page() {
    CSize page = view->GetSelectedLayout()->GetPageSize();
    return CSize(std::abs((int)page.cx), std::abs((int)page.cy));
  }

  QImage clean;
};

TEST_F(FrameTool, OutlineFollowsTheMouseDrawnOnceAndErasedAsItMoves) {
  CFrameCursor* t = NewTool();
  t->SetSize(CSize(1440, 720));
  t->SetHotSpot(CPoint(144, -72));
  const CPoint a(200, 220), b(260, 250);
  EXPECT_EQ(1, Move(t, a));
  const CPoint va = ViewPoint(a);
  EXPECT_EQ(t->GetOutline(), CRect(va.x - 144, va.y + 72, va.x - 144 + 1440, va.y + 72 - 720));
  EXPECT_EQ(t->GetDrawnOutline(), t->GetOutline());
  const QImage atA = Grab();
  const CRect ringA = ClientRect(t->GetOutline());
  std::vector<QPoint> diff = Differ(clean, atA);
  // The halftone inverts every other pixel of the border, and nothing else.
  const int perimeter = 2 * (ringA.Width() + ringA.Height()) - 4;
  EXPECT_GE((int)diff.size(), perimeter * 2 / 5);
  EXPECT_LE((int)diff.size(), perimeter * 3 / 5);
  for (QPoint p : diff) ASSERT_TRUE(OnBorder(ringA, p)) << p.x() << "," << p.y();

  // The same point again draws nothing: the window is unchanged.
  EXPECT_EQ(1, Move(t, a));
  EXPECT_TRUE(Differ(atA, Grab()).empty());

  // Moved: the old border is gone, the new one drawn, in one pass.
  Move(t, b);
  const CRect ringB = ClientRect(t->GetOutline());
  const QImage atB = Grab();
  diff = Differ(clean, atB);
  EXPECT_FALSE(diff.empty());
  for (QPoint p : diff) ASSERT_TRUE(OnBorder(ringB, p)) << p.x() << "," << p.y();
  Save("frame_tool_outline");

  // Hidden, the window is clean again; shown, the outline is back.
  t->Hide();
  Pump();
  EXPECT_TRUE(Differ(clean, Grab()).empty());
  t->Show();
  EXPECT_TRUE(Differ(atB, Grab()).empty());

  // Moved while hidden: nothing is drawn, and showing draws the new border
  // alone (the old one was repainted away).
  t->Hide();
  Pump();
  Move(t, a);
  EXPECT_TRUE(Differ(clean, Grab()).empty());
  t->Show();
  EXPECT_TRUE(Differ(atA, Grab()).empty());
}

TEST_F(FrameTool, PressResetsTheOutlineSoNothingIsDrawnUntilANewSize) {
  CFrameCursor* t = NewTool();
  t->SetSize(CSize(1440, 1440));
  t->SetHotSpot(CPoint(720, -720));
  CPoint at(300, 300);
  Move(t, at);
  ASSERT_FALSE(Differ(clean, Grab()).empty());
  EXPECT_EQ(0, t->OnMouseDown(MK_LBUTTON, &at)) << "the view handles the press";
  Pump();
  EXPECT_EQ(t->GetSize(), CSize(0, 0));
  EXPECT_EQ(t->GetHotSpot(), CPoint(0, 0));
  EXPECT_TRUE(t->GetOutline().IsRectEmpty());
  EXPECT_TRUE(Differ(clean, Grab()).empty()) << "the outline is erased";
  Move(t, CPoint(340, 320));
  EXPECT_TRUE(Differ(clean, Grab()).empty()) << "an empty size draws nothing";
  t->SetSize(CSize(720, 720));
  Move(t, CPoint(350, 330));
  EXPECT_FALSE(Differ(clean, Grab()).empty());
}

TEST_F(FrameTool, FrameGoesIntoABatchsAddOrIntoAnAddFrameStepOfItsOwn) {
  CFrameCursor* t = NewTool();
  EXPECT_EQ(0, t->CanAccept(CFrameCursor::kFrameId)) << "no target before the mouse moved";
  t->SetSize(CSize(1440, 1440));
  Move(t, CPoint(250, 260));
  EXPECT_EQ(t->GetTarget(), perf);
  EXPECT_EQ(1, t->CanAccept(CFrameCursor::kFrameId));
  EXPECT_EQ(0, t->CanAccept(37));
  EXPECT_EQ(0, t->Apply(nullptr, nullptr));
  // A batch's offset moves the tool's point by its device difference: at
  // 100 % an inch is 96 pixels, and up is up.
  const CPoint before = t->GetPoint();
  CursorOffset offset;
  offset.x = 1440;
  offset.y = 720;
  EXPECT_EQ(1, t->Move(&offset));
  EXPECT_EQ(t->GetPoint(), before + CPoint(96, -48));

  // In a batch: into the list's add command, nothing applied yet.
  auto* batched = new ECFrame;
  MCCommandList list;
  const int steps = perf->GetUndoCount();
  ASSERT_EQ(1, t->Apply(batched, &list));
  EXPECT_TRUE(added.empty());
  EXPECT_EQ(perf->GetUndoCount(), steps);
  list.SetSynchronous(1);
  MCCommandMgr::BeginUndo(perf, "Paste");
  list.Apply(perf);
  MCCommandMgr::EndUndo(perf);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].child, batched);
  EXPECT_EQ(added[0].parent, perf);
  EXPECT_EQ(UndoLabel(), "Paste");

  // Alone: a step "Add Frame" of its own; the frame at the outline's corner.
  added.clear();
  doc->SetModifiedFlag(0);
  auto* alone = new ECFrame;
  ASSERT_EQ(1, t->Apply(alone, nullptr));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].child, alone);
  EXPECT_EQ(added[0].parent, perf);
  EXPECT_EQ(UndoLabel(), "Add Frame");
  EXPECT_EQ(perf->GetUndoCount(), steps + 2);
  EXPECT_TRUE(doc->IsModified());
  const CRect drawn = t->GetDrawnOutline();
  EXPECT_EQ(Data(alone)->GetPosition(0, 0, 0, 0), CPoint(drawn.left, drawn.top));
}

// Size and hot spot come from another program's drag data: the size is kept
// to the page, the hot spot to the outline, and the outline then holds the
// mouse and fits the page.
TEST_F(FrameTool, HostileSizeAndHotSpotAreClamped) {
  CFrameCursor* t = NewTool();
  const CSize page = Page();
  ASSERT_GT(page.cx, 0);
  ASSERT_GT(page.cy, 0);
  struct Case {
    CSize size;
    CPoint hot;
    CSize wantSize;
    CPoint wantHot;
  } cases[] = {
      {{INT_MAX, INT_MAX}, {INT_MAX, INT_MIN}, page, {page.cx, -page.cy}},
      {{INT_MIN, INT_MIN}, {INT_MIN, INT_MAX}, page, {0, 0}},
      {{-1440, -720}, {100, -100}, {1440, 720}, {100, -100}},
      {{1440, 720}, {2000, 300}, {1440, 720}, {1440, 0}},
      {{0, 0}, {50, -50}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size.cx << " x " << c.size.cy);
    t->SetSize(c.size);
    t->SetHotSpot(c.hot);
    EXPECT_EQ(t->GetSize(), c.wantSize);
    EXPECT_EQ(t->GetHotSpot(), c.wantHot);
    const CPoint client(400, 300);
    Move(t, client);
    const CPoint vp = ViewPoint(client);
    const CRect outline = t->GetOutline();
    EXPECT_EQ(outline.Width(), c.wantSize.cx);
    EXPECT_EQ(outline.top - outline.bottom, c.wantSize.cy);
    EXPECT_TRUE(vp.x >= outline.left && vp.x <= outline.right && vp.y <= outline.top && vp.y >= outline.bottom);
  }
  // A smaller size pulls a hot spot already set back into the outline.
  t->SetSize(CSize(2000, 2000));
  t->SetHotSpot(CPoint(1500, -1500));
  t->SetSize(CSize(1000, 800));
  EXPECT_EQ(t->GetHotSpot(), CPoint(1000, -800));
}

class FrameTracker : public FrameTool {
 protected:
  // A placed frame of 2 by 1 inches with its top-left corner at a client
  // point; the tracker set on it.
  void Place(CPoint client) {
    CFrameCursor* t = NewTool();
    frame = PlaceFrame(t, client, CSize(2880, 1440));
    t->Hide();
    Pump();
    tracker.SetFrame(frame, view);
  }
  ECFrame* frame = nullptr;
  CFrameTracker tracker;
};

TEST_F(FrameTracker, SetFrameTakesTheFramesRectangleAndItsPageAsBounds) {
  Place(CPoint(200, 150));
  CRect virt;
  Data(frame)->GetVirtualFrame(0, &virt, 0, 0, 0);
  EXPECT_EQ(tracker.GetVirtualRect(), virt);
  EXPECT_EQ(tracker.m_rect, ClientRect(virt));
  EXPECT_EQ(tracker.m_nHandleSize, 6);
  MCLayout* layout = view->GetSelectedLayout();
  CRect page = ClientRect(layout->GetPageRect(0, -1, -1));
  CRect bounds;
  bounds.IntersectRect(&page, &view->GetViewRect());
  EXPECT_EQ(tracker.GetBounds(), bounds);
  EXPECT_FALSE(bounds.IsRectEmpty());
  // The page's right edge lies within the view, its bottom below it: the
  // drags below meet both kinds of edge.
  EXPECT_EQ(bounds.right, page.right);
  EXPECT_EQ(bounds.bottom, view->GetViewRect().bottom);
}

TEST_F(FrameTracker, PressesOffTheHandlesAnswerZeroAndLeaveTheFrame) {
  Place(CPoint(200, 150));
  const CRect before = tracker.m_rect;
  for (CPoint p : {before.CenterPoint(), CPoint(before.left - 40, before.top - 40)}) {
    EXPECT_EQ(0, tracker.TrackHandles(p)) << p.x << "," << p.y;
    EXPECT_EQ(tracker.m_rect, before);
  }
}

TEST_F(FrameTracker, HandleDraggedPastThePageEdgeStopsThere) {
  Place(CPoint(300, 200));
  tracker.m_nStyle |= CRectTracker::resizeInside;
  CRect handle;
  tracker.GetHandleRect(CRectTracker::hitBottomRight, &handle);
  const CPoint press = handle.CenterPoint();
  const CRect bounds = tracker.GetBounds();
  const CRect before = tracker.m_rect;
  // Far right and far down: beyond the page's right edge and the view's
  // bottom (the bounds' edges, see above).
  const CPoint far(bounds.right + 300, bounds.bottom + 300);
  ::PostMessage(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(far.x, far.y));
  ::PostMessage(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(far.x, far.y));
  EXPECT_EQ(1, tracker.TrackHandles(press));
  EXPECT_EQ(tracker.m_rect, CRect(before.left, before.top, bounds.right, bounds.bottom));
  // The top-left handle dragged up and left stops at the page's left edge
  // and the view's top.
  tracker.m_rect = before;
  tracker.GetHandleRect(CRectTracker::hitTopLeft, &handle);
  const CPoint back(bounds.left - 500, bounds.top - 500);
  ::PostMessage(view->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(back.x, back.y));
  ::PostMessage(view->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(back.x, back.y));
  EXPECT_EQ(1, tracker.TrackHandles(handle.CenterPoint()));
  EXPECT_EQ(tracker.m_rect, CRect(bounds.left, bounds.top, before.right, before.bottom));
}

TEST_F(FrameTracker, DrawsAnInvertedBorderADiagonalHatchAndInvertedHandles) {
  // An empty stretch of the page above the systems.
  CFrameTracker t;
  t.m_rect = CRect(300, 60, 400, 140);
  for (int y = t.m_rect.top - 2; y < t.m_rect.bottom + 2; ++y)
    for (int x = t.m_rect.left - 2; x < t.m_rect.right + 2; ++x)
      ASSERT_EQ(qGray(clean.pixel(x, y)), 255) << "a white stretch to draw on: " << x << "," << y;
  t.m_nStyle = CRectTracker::solidLine | CRectTracker::hatchInside | CRectTracker::resizeInside;
  {
    CClientDC dc(view);
    view->OnPrepareDC(&dc);
    t.Draw(&dc);
  }
  const QImage shot = Grab();
  Save("frame_tracker");
  auto black = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 64; };
  const CRect r = t.m_rect;
  // The border, one pixel, inverted (corners aside: at a screen scale the
  // window layer's joins may invert a corner's pixel twice).
  for (int x = r.left + 1; x < r.right - 1; ++x) EXPECT_TRUE(black(x, r.top) && black(x, r.bottom - 1)) << x;
  for (int y = r.top + 1; y < r.bottom - 1; ++y) EXPECT_TRUE(black(r.left, y) && black(r.right - 1, y)) << y;
  // Corner handles, 6 pixels, inside the rectangle 2 pixels in: inverted
  // over the hatch, so they are mostly dark.
  CRect inner = r;
  inner.DeflateRect(2, 2);
  const CRect corners[4] = {{inner.left, inner.top, inner.left + 6, inner.top + 6},
                            {inner.right - 6, inner.top, inner.right, inner.top + 6},
                            {inner.right - 6, inner.bottom - 6, inner.right, inner.bottom},
                            {inner.left, inner.bottom - 6, inner.left + 6, inner.bottom}};
  for (const CRect& c : corners) {
    int dark = 0;
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) dark += black(x, y) ? 1 : 0;
    EXPECT_GE(dark, 36 * 3 / 5) << c.left << "," << c.top;
  }
  // The hatch between the handles: one pixel in four dark, each row's dark
  // pixels one column over from the row above's.
  const CRect middle(r.left + 20, r.top + 20, r.right - 20, r.bottom - 20);
  int dark = 0;
  for (int y = middle.top; y < middle.bottom; ++y)
    for (int x = middle.left; x < middle.right; ++x) {
      if (!black(x, y)) continue;
      ++dark;
      EXPECT_TRUE(black(x + 1, y - 1) || black(x - 1, y - 1)) << "a diagonal at " << x << "," << y;
    }
  EXPECT_EQ(dark, middle.Width() * middle.Height() / 4);
}

}  // namespace
