// Pages and systems of a layout: staff offsets and track records, finding
// systems by time and point, range edits, vertical placement, title-page
// texts, the page background, and the archive chain manager - layouts -
// pages - systems in the current and the older form.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "archive_support.h"
#include "display_support.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "interface/registry/MCRegistry.h"
#include "platform/gdi.h"

namespace {

class PagesTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    MCRegistry::s_strAppKey.Empty();
    MCLayoutMgr::SetPixelsPerInch(96);
  }
  void TearDown() override {
    MCRegistry::s_strAppKey.Empty();
    ProfileTest::TearDown();
  }
};

void Fill(CArray<int, int&>& a, std::initializer_list<int> values) {
  a.SetSize(0);
  for (int v : values) a.Add(v);
}

MCSystem ThreeTracks(std::initializer_list<int> visible, UINT d1, UINT d2) {
  MCSystem s;
  CArray<int, int&> v;
  Fill(v, visible);
  s.SetVisibleTracks(v);
  s.SetStaffDelta(0, d1);  // track 0 gets 0, track 1 d1
  s.SetStaffDelta(2, d2);
  return s;
}

}  // namespace

TEST_F(PagesTest, StaffOffsetsAndTrackRecords) {
  MCSystem all = ThreeTracks({1, 1, 1}, 900, 1100);
  EXPECT_EQ(2000, all.GetStaffOffset(2));
  MCSystem hidden = ThreeTracks({1, 0, 1}, 900, 1100);
  EXPECT_EQ(900, hidden.GetStaffOffset(2));  // the gap out of the hidden staff is dropped
  EXPECT_EQ(0, hidden.GetStaffOffset(7));

  // Offsets kept in 0..0xFFFE: 0xFFFF would read as "not set".
  struct Case {
    int track;
    UINT offset;
    UINT wantDelta;
  };
  const Case cases[] = {
      {1, 500, 500}, {2, 100, 0}, {2, 900 + 0xFFFF, 0xFFFE}, {0, 0xFFFF, 0xFFFE}, {1, 0x1FFFF, 0xFFFE}};
  for (const Case& c : cases) {
    MCSystem s = ThreeTracks({1, 1, 1}, 900, 1100);
    s.SetStaffOffset(c.track, c.offset);
    EXPECT_EQ(c.wantDelta, s.GetTrackInfo(c.track)->StaffDelta()) << c.track << " " << c.offset;
    EXPECT_TRUE(s.IsTrackInit(c.track));
  }

  MCSystem none = ThreeTracks({0, 0, 0}, 900, 1100);
  EXPECT_EQ(0, none.GetFirstVisibleTrack());
  EXPECT_EQ(0, none.GetLastVisibleTrack());
  EXPECT_EQ(-1, hidden.GetNextVisibleTrack(2));
  EXPECT_EQ(2, hidden.GetNextVisibleTrack(0));
  EXPECT_EQ(0, hidden.GetPrevVisibleTrack(2));
  EXPECT_FALSE(hidden.IsExtracting());

  // Removing track 0 zeroes the next delta; a middle track hands its delta on.
  MCSystem first = ThreeTracks({1, 1, 1}, 900, 1100);
  first.RemoveStaff(0);
  EXPECT_EQ(0u, first.GetTrackInfo(0)->StaffDelta());
  EXPECT_EQ(1100u, first.GetTrackInfo(1)->StaffDelta());
  MCSystem middle = ThreeTracks({1, 1, 1}, 900, 1100);
  middle.RemoveStaff(1);
  EXPECT_EQ(900, middle.GetStaffOffset(1));
  middle.RemoveStaff(5);
  EXPECT_EQ(2, middle.GetNumberOfTracks());

  // An order naming a track that is not there is refused whole.
  MCSystem ordered = ThreeTracks({0, 1, 1}, 900, 1100);
  CUIntArray order;
  order.Add(2);
  order.Add(7);
  EXPECT_EQ(0, ordered.OrderStaves(order));
  EXPECT_EQ(0, ordered.IsTrackVisible(0));
  order[1] = 1;
  EXPECT_EQ(1, ordered.OrderStaves(order));
  EXPECT_EQ(1, ordered.IsTrackVisible(0));
  EXPECT_EQ(0, ordered.IsTrackVisible(2));

  // Per-track values masked to their widths; -1 reaches every track.
  all.SetLedgersAboveStaff(-1, 70);
  EXPECT_EQ(70 & 63, all.GetLedgersAboveStaff(2));
  all.SetAboveStaffDelta(9, 5);
  EXPECT_EQ(0, all.GetAboveStaffDelta(9));

  // Measures: the reset flag only on a change; override kept.
  MCSystem m;
  m.SetNumberOfMeasures(0, 0);
  EXPECT_EQ(0, m.IsRemoveMeasureWidthOverride());
  m.SetNumberOfMeasures(4, 1);
  EXPECT_EQ(1, m.IsRemoveMeasureWidthOverride());
  m.SetNumberOfMeasures(5, 0);
  EXPECT_EQ(1, m.IsNumberOfMeasuresOverride());
  // Copies keep the unused flag; assignment keeps the target's.
  m.SetUnused(0);
  MCSystem copy(m);
  EXPECT_EQ(0, copy.IsUnused());
  MCSystem target;
  target = m;
  EXPECT_EQ(1, target.IsUnused());
  EXPECT_EQ(5, target.GetNumberOfMeasures());

  // A lyric block has no staves to move.
  MCSystem lyric = ThreeTracks({1, 1, 1}, 900, 1100);
  lyric.SetSystemType(1);
  EXPECT_TRUE(*lyric.GetTime() == MCTime::TimeMax());
  lyric.SetStaffOffset(1, 5);
  lyric.SetStaffDelta(1, 5);
  lyric.RemoveStaff(0);
  EXPECT_EQ(1100u, lyric.GetTrackInfo(1)->StaffDelta());
  EXPECT_EQ(1, lyric.IsTrackInit(40));
  EXPECT_EQ(1, lyric.UpdateSystemSize(nullptr));
}

TEST_F(PagesTest, SystemsByTimeAndPoint) {
  MCPage page;
  MCTime t(4.0f);
  int index = 7;
  EXPECT_EQ(nullptr, page.GetSystem(t, &index));
  EXPECT_EQ(-1, index);
  CArray<int, int&> v;
  Fill(v, {1});
  page.AddSystem(3, 2, v, 0);
  const float times[3] = {8.0f, 16.0f, 24.0f};
  for (int i = 0; i < 3; ++i) {
    MCTime at(times[i]);
    page.GetSystem(i, 0)->SetTime(at);
    page.GetSystem(i, 0)->SetPosition(CPoint(0, -3000 * i));
    page.GetSystem(i, 0)->SetSystemSize(CSize(10000, -2500));
  }
  struct Case {
    float time;
    int want;
  };
  // Before the first system: the first (not the last).
  const Case cases[] = {{2.0f, 0}, {8.0f, 0}, {15.9f, 0}, {16.0f, 1}, {30.0f, 2}};
  for (const Case& c : cases) {
    MCTime at(c.time);
    EXPECT_EQ(page.GetSystem(c.want, 0), page.GetSystem(at, &index)) << c.time;
    EXPECT_EQ(c.want, index);
  }
  // A following system without a time yet: the current one holds every later time.
  MCTime null = MCTime::TimeNull();
  page.GetSystem(1, 0)->SetTime(null);
  MCTime late(20.0f);
  EXPECT_EQ(page.GetSystem(0, 0), page.GetSystem(late, &index));

  struct PointCase {
    CPoint pt;
    int want;
  };
  const PointCase points[] = {{CPoint(100, -100), 0},
                              {CPoint(9999, -3001), 1},
                              {CPoint(5000, -2700), -1},
                              {CPoint(10000, -100), -1},
                              {CPoint(50, -8499), 2}};
  for (const PointCase& c : points) {
    CPoint pt = c.pt;
    index = -5;
    MCSystem* got = page.GetSystem(pt, &index);
    EXPECT_EQ(c.want < 0 ? nullptr : page.GetSystem(c.want, 0), got) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.want < 0 ? -5 : c.want, index);
  }
  EXPECT_EQ(nullptr, page.GetSystem(3, 0));
  EXPECT_NE(nullptr, page.GetSystem(4, 1));
  EXPECT_EQ(5, page.GetSystemsPerPage(1));
}

TEST_F(PagesTest, RangeEdits) {
  struct Case {
    int first, count;
    std::vector<int> want;  // measures per system afterwards
  };
  const Case cases[] = {
      {1, -1, {2, 9, 9, 9}}, {2, 100, {2, 2, 9, 9}}, {0, 2, {9, 9, 2, 2}}, {3, 0, {2, 2, 2, 2}}, {-3, 4, {9, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    MCPage page;
    CArray<int, int&> v;
    Fill(v, {1, 1});
    page.AddSystem(4, 2, v, 0);
    page.EditMeasuresPerSystem(c.first, 9, c.count);
    page.EditLedgersBelowStaff(c.first, -1, 3, c.count);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(c.want[i], page.GetSystem(i, 0)->GetNumberOfMeasures()) << c.first << " " << c.count << " " << i;
      EXPECT_EQ(c.want[i] == 9 ? 3 : 0, page.GetSystem(i, 0)->GetLedgersBelowStaff(1));
    }
  }
}

// Four systems of height -2000 on Letter with margins top -720, bottom 720:
// the bottom margin line lies at -15840 + 720 + 720 = -14400.
TEST_F(PagesTest, VerticalJustification) {
  MCLayoutMgr mgr;
  MCLayout layout;
  layout.SetLayoutType(0);
  CRect m(1140, -720, -1080, 720);
  layout.SetMarginOffsets(m, 0);
  layout.SetSystemsPerPage(6);
  struct Case {
    BYTE justify;
    int flag;
    std::vector<int> y;
  };
  const Case cases[] = {
      {0, 0, {-100, -2100, -4100, -6100}},
      {1, 0, {-6400, -8400, -10400, -12400}},
      {2, 0, {-3250, -5250, -7250, -9250}},
      // Spread: A = -100 - 2000 + 14400 = 12300; gap = (12300 - 6000) / 4 = 1575.
      {3, 0, {-100, -3675, -7250, -10825}},
      // With the flag and six systems per page: n = 6; gap = (12300 - 10000) / 6 = 383.
      {3, 1, {-100, -2483, -4866, -7249}},
  };
  for (const Case& c : cases) {
    MCPage page;
    page.AttachLayout(&layout);
    CArray<int, int&> v;
    Fill(v, {1});
    page.AddSystem(4, 2, v, 0);
    for (int i = 0; i < 4; ++i) page.GetSystem(i, 0)->SetSystemSize(CSize(9000, -2000));
    page.GetSystem(0, 0)->SetPosition(CPoint(0, -100));
    page.SetJustify(c.justify);
    page.AlignSystems(0, c.flag);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(c.y[i], page.GetSystem(i, 0)->GetPosition().y) << (int)c.justify << " " << c.flag << " " << i;
  }
  // A lyric block follows the system above it with no gap.
  MCPage page;
  page.AttachLayout(&layout);
  CArray<int, int&> v;
  Fill(v, {1});
  page.AddSystem(2, 2, v, 0);
  page.AddSystem(1, 0, v, 1);
  for (int i = 0; i < 3; ++i) page.GetSystem(i, 0)->SetSystemSize(CSize(9000, -2000));
  page.AlignSystems(0, 0);
  EXPECT_EQ(page.GetSystem(1, 0)->GetPosition().y - 2000, page.GetSystem(2, 0)->GetPosition().y);
  EXPECT_EQ(1, page.UpdateLyricBlocks());
  EXPECT_EQ(2, page.GetSystemsPerPage(1));
}

TEST_F(PagesTest, TitleTexts) {
  MCLayoutMgr mgr;  // writes the style trees
  MCLayout layout;
  layout.SetLayoutType(0);
  CRect m(1000, -800, -1200, 600);
  layout.SetMarginOffsets(m, 0);
  MCPage page;
  page.AttachLayout(&layout);

  // A slot without record: (0, 0), and the page gains nothing.
  EXPECT_EQ(CPoint(0, 0), page.GetTitlePageTextPosition(6));
  EXPECT_EQ(0, page.GetTitles().GetSize());
  page.AddTitlePageText(CSize(3000, -400), MCPage::SlotOfType(10));  // Composer
  EXPECT_EQ(CPoint(0, 0), page.GetTitlePageTextPosition(1));
  EXPECT_EQ(1, page.GetTitles().GetSize());

  // Margin rectangle (1000, -800, 11040, -15240); half the page 6120.
  struct Case {
    int location;
    CPoint want;
  };
  const Case cases[] = {{0, CPoint(1000, -800)},
                        {1, CPoint(6120, -800)},
                        {2, CPoint(11040, -800)},
                        {3, CPoint(1000, -15240 - 400)},
                        {4, CPoint(6120, -15240 - 400)},
                        {5, CPoint(11040, -15240 - 400)},
                        {6, CPoint(11040, -800 + 400 - 200)},
                        {7, CPoint(0, 0)},
                        {8, CPoint(0, 0)}};
  CString key;
  key.Format("%s\\Composer", MCLayoutMgr::StyleKey(0));
  for (const Case& c : cases) {
    MCRegistry reg;
    ASSERT_TRUE(reg.OpenAppKey(key, 0));
    DWORD v = (DWORD)c.location;
    RegSetValueEx(reg.GetKey(), "Location", 0, REG_DWORD, (const BYTE*)&v, 4);
    page.DirtyTitlePageText(1);
    EXPECT_EQ(c.want, page.GetTitlePageTextPosition(MCPage::SlotOfType(10))) << c.location;
  }
  // With a system: locations 7 and 8 follow it.
  CArray<int, int&> v;
  Fill(v, {1});
  page.AddSystem(1, 2, v, 0);
  page.GetSystem(0, 0)->SetPosition(CPoint(300, -2000));
  {
    MCRegistry reg;
    ASSERT_TRUE(reg.OpenAppKey(key, 0));
    DWORD loc = 8;
    RegSetValueEx(reg.GetKey(), "Location", 0, REG_DWORD, (const BYTE*)&loc, 4);
  }
  page.DirtyTitlePageText(1);
  EXPECT_EQ(CPoint(1300, -2800), page.GetTitlePageTextPosition(MCPage::SlotOfType(10)));

  // Relations that loop (Title below SubTitle below Title) end.
  page.AddTitlePageText(CSize(5000, -600), MCPage::SlotOfType(8));
  page.AddTitlePageText(CSize(4000, -300), MCPage::SlotOfType(9));
  for (const char* text : {"Title", "SubTitle"}) {
    CString k;
    k.Format("%s\\%s", MCLayoutMgr::StyleKey(0), text);
    MCRegistry reg;
    ASSERT_TRUE(reg.OpenAppKey(k, 0));
    DWORD rel = 4, other = text[0] == 'T' ? 9 : 8, loc = 1;
    RegSetValueEx(reg.GetKey(), "RelationType", 0, REG_DWORD, (const BYTE*)&rel, 4);
    RegSetValueEx(reg.GetKey(), "VertRelation", 0, REG_DWORD, (const BYTE*)&other, 4);
    RegSetValueEx(reg.GetKey(), "Location", 0, REG_DWORD, (const BYTE*)&loc, 4);
  }
  page.DirtyTitlePageText(1);
  // Twenty steps, alternating: 10 x (+300) and 10 x (+600) below the top.
  EXPECT_EQ(CPoint(6120, -800 + 3000 + 6000), page.GetTitlePageTextPosition(MCPage::SlotOfType(8)));
  EXPECT_EQ(0, page.IsTitlePageDirty());
  page.RemoveTitlePageText(8);
  EXPECT_EQ(2, page.GetTitles().GetSize());
  page.RemoveTitlePageText(30);
  EXPECT_EQ(2, page.GetTitles().GetSize());
}

TEST_F(PagesTest, PageListAndStaves) {
  MCLayoutMgr mgr;
  mgr.AddDefaultTrackLayout(3, 0);
  mgr.AddDefaultPageLayout(3, 0);
  MCLayout* track = mgr.GetTrackLayout(0);
  ASSERT_NE(nullptr, track);
  EXPECT_EQ(CString("Track Layout 1"), track->GetName());
  ASSERT_EQ(1, track->GetNumberOfVirtualPages());
  EXPECT_EQ(1, track->GetPage(0, 0)->GetSystemsPerPage(1));
  EXPECT_EQ(3, track->GetPage(0, 0)->GetSystem(0, 0)->GetNumberOfTracks());
  MCLayout* full = mgr.GetLayout(0);
  EXPECT_EQ(CString("Full Score"), full->GetName());
  EXPECT_EQ(1, full->GetNumberOfVirtualPages());
  EXPECT_EQ(0, full->GetPage(0, 0)->GetSystemsPerPage(1));
  EXPECT_EQ(full, mgr.GetSelectedLayout());
  full->GetPage(0, 0)->DirtyTitlePageText(0);
  full->SetTitlePageStyle(2);
  EXPECT_EQ(1, full->GetPage(0, 0)->IsTitlePageDirty());
  EXPECT_EQ(0, mgr.FindLayout(track));

  CArray<int, int&> v;
  Fill(v, {1, 1, 1});
  ASSERT_EQ(1, mgr.AddLayout("Part", v, -1, -1, -1, 0));
  mgr.GetLayout(1)->AddPage(2, 2, -1, 0);
  // The list grew: every page points at its own layout.
  EXPECT_EQ(mgr.GetLayout(0), mgr.GetLayout(0)->GetPage(0, 0)->GetLayout());
  EXPECT_EQ(mgr.GetLayout(1), mgr.GetLayout(1)->GetPage(1, 0)->GetLayout());

  mgr.AddStaff(1, 1);
  EXPECT_EQ(4, mgr.GetLayout(0)->GetVisibleTracks().GetSize());
  EXPECT_EQ(1, mgr.GetLayout(0)->GetVisibleTracks()[1]);
  EXPECT_EQ(0, mgr.GetLayout(1)->GetVisibleTracks()[1]);
  EXPECT_EQ(0, mgr.GetLayout(1)->GetPage(0, 0)->GetSystem(1, 0)->IsTrackVisible(1));
  EXPECT_EQ(1, track->GetVisibleTracks()[1]);
  EXPECT_EQ(1, track->GetPage(0, 0)->GetSystem(0, 0)->IsTrackVisible(1));
  EXPECT_EQ(1, mgr.GetLayout(1)->IsUpdatePages());
  EXPECT_EQ(1, track->IsUpdateTracks());
  mgr.RemoveStaff(0);
  EXPECT_EQ(3, mgr.GetLayout(1)->GetPage(0, 0)->GetSystem(0, 0)->GetNumberOfTracks());
  EXPECT_EQ(0, track->SetVisibleTracks(track->GetVisibleTracks()));
}

TEST_F(PagesTest, BackgroundPixels) {
  MCLayoutMgr mgr;
  MCLayout layout;
  layout.SetLayoutType(0);
  MCPage page;
  page.AttachLayout(&layout);
  // One inch per 96 pixels at 10 %: the Letter page (8.5 x 11 in) is 82 x 106 pixels.
  for (bool printing : {false, true}) {
    TwipsSurface surface(200, 200, 96, 10, QPoint(0, 0));
    surface.dc.SetBkColor(RGB(255, 255, 255));
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    CRect all(0, 0, 20000, -20000);
    FillRect(surface.hdc, &all, grey);
    DeleteObject(grey);
    surface.dc.m_bPrinting = printing;
    CRect clip(0, 0, 14000, -18000);
    page.OnDraw(&surface.dc, &clip, CPoint(0, 0));
    const QImage& img = surface.Image();
    img.save(QString(ARTIFACT_DIR) + (printing ? "/layout-page-printing.png" : "/layout-page.png"));
    const QRgb window = GetSysColor(COLOR_WINDOW)
                            ? qRgb(GetRValue(GetSysColor(COLOR_WINDOW)), GetGValue(GetSysColor(COLOR_WINDOW)),
                                   GetBValue(GetSysColor(COLOR_WINDOW)))
                            : qRgb(0, 0, 0);
    // The page starts half an inch in (5 pixels) and ends 8.5 inches later.
    EXPECT_EQ(qRgb(128, 128, 128), img.pixel(2, 2)) << printing;
    EXPECT_EQ(printing ? qRgb(128, 128, 128) : window, img.pixel(40, 50)) << printing;
    EXPECT_EQ(qRgb(128, 128, 128), img.pixel(95, 50)) << printing;
  }
}
