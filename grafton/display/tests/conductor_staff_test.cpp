// The conductor staff's display data: the score's layouts saved with it and
// given back their pages' start times, documents without layouts, the
// column under a point and the cursor rectangles of a stretch of time.
#include <gtest/gtest.h>

#include "archive_support.h"
#include "conductor_support.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCPage.h"
#include "kernwood/spine/MCEventList.h"

namespace {

class ConductorStaffTest : public ConductorTest {
 protected:
  void SetUp() override {
    ConductorTest::SetUp();
    RegisterDisplayData();
    Build(2, 48.0f);  // twelve measures of 4/4
    cs = Staff0();
    data = dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 1));
    ASSERT_NE(data, nullptr);
    for (int n = 1; n <= 12; ++n) ASSERT_NE(nullptr, Column(n));
  }
  void TearDown() override {
    ECPerformance::SetActivePerformance(nullptr);
    ConductorTest::TearDown();
  }
  DCsvConductorMeasure* Column(int n) {
    return dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, n)->GetData(2, 1));
  }
  MCTime TimeOf(int n) { return *cs->GetMeasure(0, n)->GetTime(); }
  // Measures 2 to 5 make one multi-measure rest.
  void Rest() {
    Column(2)->GetRuler()->SetCollapse(1);
    Column(2)->GetRuler()->SetCollapsedHead(4);
    Column(2)->GetRuler()->SetCollapseCount(4);
    for (int n = 3; n <= 5; ++n) Column(n)->GetRuler()->SetCollapse(1);
  }
  ECConductorStaff* cs = nullptr;
  DCsvConductorStaff* data = nullptr;
};

}  // namespace

// Two page layouts and the track layout written and read back; read with no
// performance active (the layouts are always written, so always read), the
// pages point to their layout and have their start times again.
TEST_F(ConductorStaffTest, LayoutsReadBackWithStartTimes) {
  EXPECT_EQ(64, data->Draw(nullptr, CPoint(0, 0), 0, nullptr));
  data->SetHidden(1);
  EXPECT_EQ(128, data->Draw(nullptr, CPoint(0, 0), 0, nullptr));
  data->SetHidden(0);

  MCLayoutMgr* mgr = data->GetLayoutMgr();
  mgr->AddDefaultTrackLayout(2, 0);
  mgr->AddDefaultPageLayout(2, 0);
  CArray<int, int&> visible;
  visible.SetSize(2);
  visible[0] = visible[1] = 1;
  mgr->AddLayout("Second", visible, 2, 4, 4, 0);
  ASSERT_EQ(2, mgr->GetNumberOfLayouts());
  MCLayout* layout = mgr->GetLayout(1);
  layout->SetNumberOfPages(0);
  layout->AddPage(2, 2, -1, 0);
  for (int p = 0; p < 2; ++p)
    for (int s = 0; s < 2; ++s) layout->GetPage(p, 0)->GetSystem(s, 0)->SetNumberOfMeasures(3, 1);
  Rest();

  // Stored alone, without its element (which a document stores around it).
  data->SetOwner(nullptr);
  const Bytes bytes = StoreBytes([&](CArchive& ar) { data->Serialize(ar); });
  data->SetOwner(cs);
  DCsvConductorStaff back;
  ASSERT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) {
              back.Serialize(ar);
              back.SetOwner(cs);  // as the element read with it
              back.PostSerialize(ar);
            }));
  MCLayoutMgr* b = back.GetLayoutMgr();
  ASSERT_EQ(2, b->GetNumberOfLayouts());
  EXPECT_EQ(1, (int)b->GetTrackLayouts().GetSize());
  EXPECT_EQ(cs, b->GetConductorStaff());
  MCLayout* l = b->GetLayout(1);
  ASSERT_EQ(2, l->GetNumberOfVirtualPages());
  EXPECT_EQ(l, l->GetPage(1, 0)->GetLayout());
  // The rest counts as one measure: the second system starts at measure 7.
  EXPECT_EQ(TimeOf(1), *l->GetPage(0, 0)->GetTime());
  EXPECT_EQ(TimeOf(7), *l->GetPage(0, 0)->GetSystem(1, 0)->GetTime());
  EXPECT_EQ(TimeOf(10), *l->GetPage(1, 0)->GetTime());
  EXPECT_EQ(MCTime::TimeMax(), *l->GetPage(1, 0)->GetSystem(1, 0)->GetTime());

  // A copy starts with an empty manager of its own.
  DCsvConductorStaff copy(*data);
  EXPECT_EQ(0, copy.GetLayoutMgr()->GetNumberOfLayouts());
}

// A document of version 1 carries no layouts: only the base form is read.
TEST_F(ConductorStaffTest, OldDocumentWithoutLayouts) {
  perf->SetVersion(1);
  ECPerformance::SetActivePerformance(perf);
  DCsvConductorStaff d;
  Bytes old(4, 0);
  const Bytes flags = StoreBytes([&](CArchive& ar) { d.DCBase::Serialize(ar); });
  old.insert(old.end(), flags.begin(), flags.end());
  for (int i = 0; i < 12; ++i) old.push_back(0);
  DCsvConductorStaff back;
  EXPECT_EQ(0u, LoadBytes(old, [&](CArchive& ar) { back.Serialize(ar); }));
  EXPECT_EQ(0, back.GetLayoutMgr()->GetNumberOfLayouts());
}

TEST_F(ConductorStaffTest, ColumnsAtPointsAndCursorRectangles) {
  MCLayoutMgr* mgr = data->GetLayoutMgr();
  mgr->AddDefaultPageLayout(2, 0);
  mgr->SelectLayout(0);
  MCLayout* layout = mgr->GetSelectedLayout();
  ASSERT_NE(layout, nullptr);
  layout->SetNumberOfPages(0);
  layout->AddPage(1, 2, -1, 0);
  MCPage* page = layout->GetPage(0, 0);
  MCTime zero = TimeOf(1);
  page->SetTime(&zero);
  MCTime second = TimeOf(7);
  page->GetSystem(0, 0)->SetTime(zero);
  page->GetSystem(0, 0)->SetSystemSize(CSize(12000, -3000));
  page->GetSystem(1, 0)->SetTime(second);
  page->GetSystem(1, 0)->SetSystemSize(CSize(12000, -3000));
  Rest();
  // Columns 1, 2 (the rest, 3 to 5 under it) and 6 on the first system, 7 on
  // the second; the staff measures where their columns are.
  const int xs[] = {0, 1000, 1000, 1000, 1000, 2000, 0};
  for (int n = 1; n <= 7; ++n) {
    const int y = n < 7 ? 0 : -5000;
    Column(n)->SetPosition(xs[n - 1], y, 0, 0);
    Column(n)->GetRuler()->SetWidth(1000, 0);
    for (int t = 1; t <= 2; ++t) {
      auto* m = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(t, n)->GetData(2, 1));
      m->SetPosition(xs[n - 1], y - (t - 1) * 1500, 0, 0);
      m->SetHeights(1000, 0, 1000);
      m->SetWidth(1000);
      m->SetLedgersAboveStaff(2);
      m->SetLedgersBelowStaff(1);
    }
  }
  EXPECT_EQ(3000, Column(1)->GetSystemHeight());
  EXPECT_EQ(cs->GetMeasure(0, 2), data->FindRulerMeasureAtPoint(CPoint(1500, -100)));
  EXPECT_EQ(cs->GetMeasure(0, 6), data->FindRulerMeasureAtPoint(CPoint(2500, -2900)));
  EXPECT_EQ(nullptr, data->FindRulerMeasureAtPoint(CPoint(1500, -3100)));
  EXPECT_EQ(cs->GetMeasure(0, 1), data->FindRulerMeasureAtTime(&zero));

  // Within one measure: one rectangle over both staves.
  const int g = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  CArray<CRect, CRect&> rects;
  MCTime end1 = TimeOf(1) + MCTime(2.0f);
  MCTime start = TimeOf(1);
  data->CalcCursorRects(start, end1, 1, 2, rects);
  ASSERT_EQ(1, (int)rects.GetSize());
  EXPECT_EQ(2 * g, rects[0].top);
  EXPECT_EQ(-1500 - 1000 - g, rects[0].bottom);

  // Across the break: one rectangle per system.
  rects.RemoveAll();
  MCTime inSeventh = TimeOf(7) + MCTime(1.0f);
  data->CalcCursorRects(start, inSeventh, 1, 2, rects);
  ASSERT_EQ(2, (int)rects.GetSize());
  EXPECT_EQ(0, rects[0].left);
  EXPECT_EQ(3000, rects[0].right);  // to the end of column 6
  EXPECT_EQ(-5000 + 2 * g, rects[1].top);
  EXPECT_EQ(0, rects[1].left);

  // By points: the same rectangles as by the columns' times (it used to
  // leave the array empty).
  CArray<CRect, CRect&> byTime, byPoints;
  MCTime afterSeventh = TimeOf(8);
  data->CalcCursorRects(start, afterSeventh, 1, 2, byTime);
  CPoint from(100, -100), to(500, -5100);
  data->CalcCursorRects(from, to, 1, 2, byPoints);
  ASSERT_EQ(byTime.GetSize(), byPoints.GetSize());
  ASSERT_GE(byPoints.GetSize(), 2);
  for (int i = 0; i < byTime.GetSize(); ++i) EXPECT_EQ(byTime[i], byPoints[i]) << i;
}

// The times a view rectangle shows in the track layout, and the measures of
// a staff over its system in a page layout.
TEST_F(ConductorStaffTest, TimeRangesAndMeasuresOfASystem) {
  for (int n = 1; n <= 12; ++n) {
    Column(n)->SetPosition(1000 * (n - 1), 0, 0, 0);
    Column(n)->GetRuler()->SetWidth(1000, 0);
  }
  MCLayout track;
  track.SetLayoutType(1);
  MCTime start, end;
  CRect view(2500, 0, 5500, -3000);
  track.GetTimeRange(view, start, end, cs);
  EXPECT_EQ(TimeOf(3), start);  // the column before the first one right of the left edge
  EXPECT_EQ(TimeOf(7), end);    // the column after the one under the right edge
  CRect past(20000, 0, 30000, -3000);
  track.GetTimeRange(past, start, end, cs);
  EXPECT_EQ(MCTime::TimeMax(), start);
  EXPECT_EQ(MCTime::TimeMax(), end);

  MCLayout layout;
  layout.SetLayoutType(0);
  CArray<int, int&> v;
  v.SetSize(2);
  v[0] = v[1] = 1;
  layout.SetVisibleTracks(v);
  layout.AddPage(2, 2, 0, 0);
  const int firsts[4] = {1, 4, 7, 10};
  for (int i = 0; i < 4; ++i) {
    MCTime t = TimeOf(firsts[i]);
    layout.GetPage(i / 2, 0)->GetSystem(i % 2, 0)->SetTime(t);
    if (i % 2 == 0) layout.GetPage(i / 2, 0)->SetTime(&t);
  }
  CTypedPtrList<MCEventList, ECBase*> list;
  ECMeasure* fifth = cs->GetMeasure(2, 5);
  EXPECT_EQ(1, layout.GetMeasures(cs, fifth, list, 0));
  EXPECT_EQ(3, (int)list.GetCount());  // measures 4 to 6 of staff 2
  EXPECT_EQ(cs->GetMeasure(2, 4), list.GetHead());
  list.RemoveAll();
  layout.GetMeasures(cs, fifth, list, 2);
  EXPECT_EQ(9, (int)list.GetCount());  // to the end
  // The page layout's range: from the page at the left to the page after
  // the one at the right.
  const CRect b0 = layout.GetBackgroundRect(0);
  CRect onFirst(10, b0.top - 10, 200, b0.top - 200);
  onFirst.NormalizeRect();
  layout.GetTimeRange(onFirst, start, end, cs);
  EXPECT_EQ(TimeOf(1), start);
  EXPECT_EQ(TimeOf(7), end);
}
