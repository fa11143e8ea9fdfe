// Operations of a layout over its pages: pages by point and time, edits of
// systems over ranges of pages, systems per page moving systems between
// pages, trimming unused pages, lyric-block clean-up, time ranges and the
// break test of hit tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display_support.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "interface/registry/MCRegistry.h"

namespace {

class LayoutOpsTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    MCRegistry::s_strAppKey.Empty();
    MCLayoutMgr::SetPixelsPerInch(96);
    layout.SetLayoutType(0);
    CArray<int, int&> v;
    v.SetSize(2);
    v[0] = 1, v[1] = 1;
    layout.SetVisibleTracks(v);
  }
  void TearDown() override {
    MCRegistry::s_strAppKey.Empty();
    ProfileTest::TearDown();
  }
  // Pages of the given numbers of systems; system s of page p is tagged by
  // its measure count 10 + 10p + s and placed at y -1000s, where systems
  // 1000 high land on top-justified pages.
  void Pages(std::initializer_list<int> systems) {
    int p = 0;
    for (int n : systems) {
      layout.AddPage(1, n, 0, 0);
      MCPage* page = layout.GetPage(p, 0);
      page->SetUnused(0, 1);  // as the paginator leaves them
      page->SetJustify(0);
      for (int s = 0; s < n; ++s) {
        page->GetSystem(s, 0)->SetNumberOfMeasures(10 + 10 * p + s, 1);
        page->GetSystem(s, 0)->SetPosition(CPoint(0, -1000 * s));
        page->GetSystem(s, 0)->SetSystemSize(CSize(5000, -1000));
      }
      ++p;
    }
  }
  std::vector<int> Tags(int page) {
    std::vector<int> tags;
    MCPage* p = layout.GetPage(page, 0);
    for (int s = 0; s < p->GetSystemsPerPage(1); ++s) tags.push_back(p->GetSystem(s, 0)->GetNumberOfMeasures());
    return tags;
  }
  std::vector<int> Ys(int page) {
    std::vector<int> ys;
    MCPage* p = layout.GetPage(page, 0);
    for (int s = 0; s < p->GetSystemsPerPage(1); ++s) ys.push_back(p->GetSystem(s, 0)->GetPosition().y);
    return ys;
  }
  void Times(std::initializer_list<MCTime> times) {
    int i = 0;
    for (MCTime t : times) layout.GetPage(i++, 0)->SetTime(&t);
  }
  MCLayout layout;
};

}  // namespace

TEST_F(LayoutOpsTest, PagesByPointAndTime) {
  MCTime t(1.0f);
  int index = 7;
  EXPECT_EQ(nullptr, layout.GetPage(t, &index));
  EXPECT_EQ(-1, index);

  Pages({1, 1, 1});
  const CRect second = layout.GetBackgroundRect(1);
  CPoint pt(-5, (second.top + second.bottom) / 2);
  index = -1;
  EXPECT_EQ(layout.GetPage(1, 0), layout.GetPage(pt, &index));
  EXPECT_EQ(1, index);
  EXPECT_EQ(1, pt.x);  // the caller's point is moved into the pages
  CPoint below(10, second.bottom + 10 * second.Height());
  index = 9;
  EXPECT_EQ(nullptr, layout.GetPage(below, &index));
  EXPECT_EQ(9, index);

  struct Case {
    float time;
    int page;
  };
  Times({MCTime(4.0f), MCTime(8.0f), MCTime(12.0f)});
  // Before the first page's time: the first page (it used to land on the last).
  for (const Case& c : {Case{2.0f, 0}, Case{4.0f, 0}, Case{8.5f, 1}, Case{12.0f, 2}, Case{40.0f, 2}}) {
    MCTime time(c.time);
    EXPECT_EQ(layout.GetPage(c.page, 0), layout.GetPage(time, &index)) << c.time;
    EXPECT_EQ(c.page, index) << c.time;
  }
  Times({MCTime(4.0f), MCTime(8.0f), MCTime::TimeNull()});
  MCTime late(20.0f);
  EXPECT_EQ(layout.GetPage(1, 0), layout.GetPage(late, &index));  // the next page has no time yet

  layout.SetLayoutType(1);
  EXPECT_EQ(layout.GetPage(0, 0), layout.GetPage(late, &index));
  EXPECT_EQ(0, index);
}

TEST_F(LayoutOpsTest, SystemsPerPageMovesSystemsBetweenPages) {
  Pages({4, 4, 4});
  layout.EditSystemsPerPage(0, 5, 1);
  EXPECT_EQ((std::vector<int>{10, 11, 12, 13, 20}), Tags(0));
  EXPECT_EQ((std::vector<int>{21, 22, 23, 30}), Tags(1));
  EXPECT_EQ((std::vector<int>{31, 32, 33, 0}), Tags(2));  // the last one new
  EXPECT_EQ(0, Ys(1)[0]);                                 // moved up into the slots before
  EXPECT_EQ(-2000, Ys(2)[2]);
  EXPECT_EQ(5, layout.GetPage(0, 0)->GetSystemsPerPage(0));
  EXPECT_TRUE(layout.GetPage(0, 0)->GetSystem(4, 0)->IsRemoveMeasureWidthOverride());

  layout.SetNumberOfPages(0);
  Pages({4, 4, 4});
  layout.EditSystemsPerPage(1, 3, 1);
  EXPECT_EQ((std::vector<int>{10, 11, 12, 13}), Tags(0));
  EXPECT_EQ((std::vector<int>{20, 21, 22}), Tags(1));
  EXPECT_EQ((std::vector<int>{23, 30, 31, 32, 33}), Tags(2));
  const std::vector<int> ys = Ys(2);
  EXPECT_EQ((std::vector<int>{0, -1000, -2000, -3000}), std::vector<int>(ys.begin(), ys.begin() + 4));
  EXPECT_TRUE(layout.GetPage(2, 0)->GetSystem(0, 0)->IsRemoveMeasureWidthOverride());

  // Count -1 sets the default of the pages from there on; numbers a page
  // cannot hold are refused (the system array would throw past 1023).
  layout.EditSystemsPerPage(1, 6, -1);
  EXPECT_EQ(6, layout.GetPage(2, 0)->GetSystemsPerPage(1));
  EXPECT_EQ(4, layout.GetPage(0, 0)->GetSystemsPerPage(1));
  for (int bad : {1024, 5000, -1}) {
    EXPECT_EQ(0, layout.EditSystemsPerPage(0, bad, 1)) << bad;
    EXPECT_EQ(0, layout.EditSystemsPerPage(0, bad, -1)) << bad;
    EXPECT_EQ(4, layout.GetPage(0, 0)->GetSystemsPerPage(1)) << bad;
  }
  EXPECT_EQ(0, layout.EditSystemsPerPage(3, 2, 1));  // no such page
}

// Fewer systems on the first page and back, as an undo does, and the unused
// systems trimmed as the next layout does: every page has its systems in
// their places again (the systems moved back used to sit on top of the
// page's first one, and the last page kept empty ones).
TEST_F(LayoutOpsTest, SystemsPerPageChangedAndBackRestoresThePages) {
  struct Paper {
    CSize was = MCLayoutMgr::GetPageSize();
    ~Paper() { MCLayoutMgr::SetPageSize(was); }
  } paper;
  MCLayoutMgr::SetPageSize(CSize(6000, -6000));  // y runs down the page
  for (int justify : {0, 3}) {                   // top and centred
    layout.SetNumberOfPages(0);
    Pages({4, 4, 1});
    for (int p = 0; p < 3; ++p) layout.GetPage(p, 0)->SetJustify((BYTE)justify);
    for (int p = 0; p < 3; ++p) layout.GetPage(p, 0)->AlignSystems(p, p == 2);
    std::vector<std::vector<int>> tags, ys;
    for (int p = 0; p < 3; ++p) tags.push_back(Tags(p)), ys.push_back(Ys(p));

    layout.EditSystemsPerPage(0, 1, 1);
    EXPECT_EQ((std::vector<int>{21, 22, 23, 30}), Tags(2)) << justify;
    std::vector<int> last = Ys(2);
    std::sort(last.begin(), last.end());
    EXPECT_EQ(last.end(), std::adjacent_find(last.begin(), last.end())) << justify << ": two systems in one place";

    layout.EditSystemsPerPage(0, 4, 1);
    layout.RemoveUnusedPages();
    ASSERT_EQ(3, layout.GetNumberOfVirtualPages()) << justify;
    for (int p = 0; p < 3; ++p) {
      EXPECT_EQ(tags[p], Tags(p)) << justify << " page " << p;
      EXPECT_EQ(ys[p], Ys(p)) << justify << " page " << p;
    }
  }
}

TEST_F(LayoutOpsTest, RangeEditsWalkOverPages) {
  Pages({2, 2, 2});
  EXPECT_EQ(0, layout.EditMeasuresPerSystem(3, 0, 7, -1));
  EXPECT_EQ(0, layout.EditMeasuresPerSystem(0, 0, 7, 0));
  // Three systems from the last system of page 0: on over page 1.
  EXPECT_EQ(1, layout.EditMeasuresPerSystem(0, 1, 7, 3));
  EXPECT_EQ((std::vector<int>{10, 7}), Tags(0));
  EXPECT_EQ((std::vector<int>{7, 7}), Tags(1));
  EXPECT_EQ((std::vector<int>{30, 31}), Tags(2));
  // Ten systems from page 2 stop at the last system of the score.
  EXPECT_EQ(1, layout.EditMeasuresPerSystem(2, 1, 5, 10));
  EXPECT_EQ((std::vector<int>{30, 5}), Tags(2));
  // -2: the rest of the first page only.
  EXPECT_EQ(1, layout.EditMeasuresPerSystem(0, 0, 3, -2));
  EXPECT_EQ((std::vector<int>{3, 3}), Tags(0));
  EXPECT_EQ((std::vector<int>{7, 7}), Tags(1));

  // Ledger edits from the first system to the end set the layout's default.
  layout.SetLedgerSpaceAbove(2);
  EXPECT_EQ(1, layout.EditLedgersAboveStaff(1, 0, 0, 9, -1));
  EXPECT_EQ(2, layout.GetLedgerSpaceAbove());
  EXPECT_EQ(9, layout.GetPage(2, 0)->GetSystem(1, 0)->GetLedgersAboveStaff(0));
  EXPECT_EQ(1, layout.EditLedgersAboveStaff(0, 0, 0, 6, -1));
  EXPECT_EQ(6, layout.GetLedgerSpaceAbove());
  EXPECT_EQ(6, layout.GetPage(2, 0)->GetSystem(1, 0)->GetLedgersAboveStaff(0));
  EXPECT_EQ(1, layout.EditLedgersBetweenStaff(0, 0, 1, 4, -1));
  EXPECT_EQ(4, layout.GetLedgerSpaceBetween());
  EXPECT_EQ(1, layout.EditBelowStaffDelta(0, 1, 1, 12, 2));
  EXPECT_EQ(12, layout.GetPage(1, 0)->GetSystem(0, 0)->GetBelowStaffDelta(1));
  EXPECT_EQ(0, layout.GetPage(1, 0)->GetSystem(1, 0)->GetBelowStaffDelta(1));
}

TEST_F(LayoutOpsTest, UnusedPagesLyricBlocksAndTimeRanges) {
  Pages({2, 2, 2});
  layout.ResetPages(1, 1, 0);
  EXPECT_FALSE(layout.GetPage(1, 0)->GetSystem(0, 0)->IsUnused());
  EXPECT_TRUE(layout.GetPage(1, 0)->GetSystem(1, 0)->IsUnused());
  EXPECT_TRUE(layout.GetPage(2, 0)->IsUnused());
  layout.RemoveUnusedPages();
  ASSERT_EQ(2, layout.GetNumberOfVirtualPages());
  EXPECT_EQ((std::vector<int>{20}), Tags(1));

  // Lyric blocks on the last page only: removed, the update still pending.
  layout.GetPage(1, 0)->GetSystem(0, 0)->SetSystemType(1);
  layout.SetUpdateLyricBlocks(1);
  layout.UpdateLyricBlocks();
  EXPECT_EQ(0, layout.GetPage(1, 0)->GetSystemsPerPage(1));
  EXPECT_EQ(1, layout.IsUpdateLyricBlocks());

  layout.SetNumberOfPages(0);
  Pages({1, 1, 1});
  Times({MCTime(0.0f), MCTime(4.0f), MCTime(8.0f)});
  MCTime start, end;
  EXPECT_EQ(1, layout.GetTimeRangeForPage(0, 5, start, end));
  EXPECT_EQ(MCTime(0.0f), start);
  EXPECT_EQ(MCTime::TimeMax(), end);
  EXPECT_EQ(1, layout.GetTimeRangeForPage(0, 0, start, end));
  EXPECT_EQ(MCTime(4.0f), end);
  EXPECT_EQ(0, layout.GetTimeRangeForPage(3, 4, start, end));
  EXPECT_EQ(0, layout.GetTimeRangeForPage(-1, 1, start, end));

  // The break test by layout kind and view style.
  struct Case {
    BYTE type, style;
    int flags;
    float time;  // < 0: none
    int want;
  };
  const Case cases[] = {
      {1, 0, 0x20, -1, 1}, {1, 0, 8, -1, 0},    {0, 0, 8, -1, 1},   {0, 0, 0x20, -1, 0},
      {0, 1, 8, -1, 0},    {0, 1, 0x28, -1, 1}, {0, 2, 8, -1, 0},   {0, 2, 8, 5.0f, 1},
      {0, 2, 8, 1.0f, 0},  {0, 2, 8, 9.0f, 0},  {0, 2, 0, 5.0f, 0},
  };
  for (const Case& c : cases) {
    layout.SetLayoutType(c.type);
    layout.SetViewStyle(c.style);
    MCTime t(c.time);
    EXPECT_EQ(c.want, layout.BreakCondition(c.flags, c.time < 0 ? nullptr : &t))
        << (int)c.type << " " << (int)c.style << " " << c.flags << " " << c.time;
  }

  layout.SetMeasuresPerSystem(4);
  layout.SetSystemsPerPage(3);
  EXPECT_EQ(1, layout.EstimateNumberOfPages(0, 4));
  EXPECT_EQ(1, layout.EstimateNumberOfPages(0, 12));
  EXPECT_EQ(2, layout.EstimateNumberOfPages(0, 32));
  layout.SetSystemsPerPage(0);
  EXPECT_EQ(-1, layout.EstimateNumberOfPages(0, 32));
}

// Lyric blocks after the music: a full last page continues on a new page
// holding no music; the run is found again from its first system; removing
// them empties that page.
TEST_F(LayoutOpsTest, LyricBlockSystems) {
  layout.SetSystemsPerPage(2);
  Pages({2, 2});
  int page = -1, system = -1;
  EXPECT_EQ(nullptr, layout.GetFirstLyricBlockSystem(nullptr, &page, &system, 0));
  MCSystem* first = layout.GetFirstLyricBlockSystem(nullptr, &page, &system, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(2, page);
  EXPECT_EQ(0, system);
  EXPECT_EQ(1, first->GetSystemType());
  MCPage* added = layout.GetPage(2, 0);
  EXPECT_EQ(&layout, added->GetLayout());
  EXPECT_EQ(MCTime::TimeMax(), *added->GetTime());
  EXPECT_EQ(2, added->GetSystemsPerPage(0));

  system = 1;
  MCSystem* next = layout.GetNextLyricBlockSystem(nullptr, &page, &system, 1);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(1, system);
  EXPECT_EQ(2, added->GetSystemsPerPage(1));
  // The next one does not fit on page 2 by its default: page 3.
  system = 2;
  EXPECT_EQ(nullptr, layout.GetNextLyricBlockSystem(nullptr, &page, &system, 0));
  ASSERT_NE(nullptr, layout.GetNextLyricBlockSystem(nullptr, &page, &system, 1));
  EXPECT_EQ(3, page);
  EXPECT_EQ(0, system);

  // Found again from the end: the first of the run.
  page = system = -1;
  EXPECT_EQ(layout.GetPage(2, 0)->GetSystem(0, 0), layout.GetFirstLyricBlockSystem(nullptr, &page, &system, 0));
  EXPECT_EQ(2, page);
  EXPECT_EQ(0, system);

  layout.SetUpdateLyricBlocks(1);
  layout.UpdateLyricBlocks();
  EXPECT_EQ(0, layout.GetPage(2, 0)->GetSystemsPerPage(1));
  EXPECT_EQ(0, layout.GetPage(3, 0)->GetSystemsPerPage(1));
  EXPECT_EQ((std::vector<int>{20, 21}), Tags(1));
  EXPECT_EQ(1, layout.IsUpdateLyricBlocks());  // page 1 had none
}
