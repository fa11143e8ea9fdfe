// Measure columns as the view's tools see them: the insertion cursor and
// the time at an x, the y of staves and lyric lines in a system with a
// hidden staff, the ruler's tick marks, the measure number's place, the
// tuplet tool's divisions, and courtesy clefs and keys added under the
// score's own lock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "conductor_support.h"
#include "display_support.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvStaff.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCEngraverSettings.h"
#include "grafton/MCLayout.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "grafton/MCTextFonts.h"
#include "interface/controls/MCGdiObj.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/MCEventList.h"

namespace {

int H() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

// Three staves, the second hidden in the system, the third a grand staff;
// three measures of 4/4. Column 1 stands at (1000, -500), 2400 wide, its
// four quarter divisions 600 apart; columns 1 and 2 and their staff
// measures have display data, column 3's staff measures have none.
class ColumnGeometryTest : public ConductorTest {
 protected:
  void SetUp() override {
    ConductorTest::SetUp();
    RegisterDisplayData();
    Build(3, 12.0f);
    cs = Staff0();
    Staff(3)->SetStaffType(1);
    auto* staffData = dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 1));
    ASSERT_NE(staffData, nullptr);
    MCLayoutMgr* mgr = staffData->GetLayoutMgr();
    mgr->AddDefaultPageLayout(3, 0);
    mgr->SelectLayout(0);
    MCLayout* layout = mgr->GetSelectedLayout();
    ASSERT_NE(layout, nullptr);
    layout->SetNumberOfPages(0);
    layout->AddPage(1, 1, -1, 0);
    MCPage* page = layout->GetPage(0, 0);
    MCTime zero = *cs->GetMeasure(0, 1)->GetTime();
    page->SetTime(&zero);
    system = page->GetSystem(0, 0);
    ASSERT_NE(system, nullptr);
    system->SetTime(zero);
    system->SetSystemSize(CSize(9000, -6000));
    CArray<int, int&> visible;
    visible.SetSize(3);
    visible[0] = 1, visible[1] = 0, visible[2] = 1;
    system->SetVisibleTracks(visible);
    // The hidden staff passes no room on: the grand staff sits 2000 below.
    system->SetStaffOffset(0, 0);
    system->SetStaffOffset(1, 2000);
    system->SetStaffOffset(2, 7777);

    for (int n = 1; n <= 2; ++n) {
      columns[n - 1] = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, n)->GetData(2, 1));
      ASSERT_NE(columns[n - 1], nullptr);
      for (int t = 1; t <= 3; ++t) {
        staves[n - 1][t - 1] = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(t, n)->GetData(2, 1));
        ASSERT_NE(staves[n - 1][t - 1], nullptr);
      }
    }
    column = columns[0];
    column->SetPosition(1000, -500, 0, 0);
    ECMeter meter(4, 4, ECMeter::kCommonTime);
    ASSERT_EQ(1, column->CreateDivMarks(&meter, 256));
    column->SetWidth(2400, 0, 0);
    prolog = column->GetRuler()->GetPrologX(4);
    MCRuler::RulerGroup* main = column->GetRuler()->GetPulseGroup(0);
    ASSERT_EQ(4, main->GetCount());
    for (int i = 0; i < 4; ++i) main->m_divs[i].m_x = (WORD)(600 * i);

    // Ledger room above 2, 5 and 1 staff spaces; the grand staff's upper
    // staff 800 high, the lower one 1200 below it.
    const int above[3] = {2, 5, 1};
    for (int t = 1; t <= 3; ++t) {
      DCsvMeasure* m = staves[0][t - 1];
      m->SetLedgersAboveStaff((BYTE)above[t - 1]);
      m->SetLedgersBelowStaff(1);
      m->SetHeights(800, 800, t == 3 ? 2000 : 800);
      m->SetPosition(1000, column->GetY(0, 0, 0, 0) - system->GetStaffOffset(t - 1) - above[t - 1] * H(), 0, 0);
      m->SetPositionDirty(0);
    }
    staves[0][2]->SetLeftHandOffset(-1200);
    staves[0][1]->SetHidden(1);
  }
  void TearDown() override {
    ECPerformance::SetActivePerformance(nullptr);
    RegisterDisplayData();
    ConductorTest::TearDown();
  }
  int StaffY(int t) { return staves[0][t - 1]->GetY(0, 1, 0, 0); }
  static std::vector<ECMirror*> Mirrors(ECMeasure* m) {
    std::vector<ECMirror*> out;
    CTypedPtrList<MCEventList, ECBase*>* children = m->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      if (auto* mirror = dynamic_cast<ECMirror*>(children->GetNext(pos))) out.push_back(mirror);
    return out;
  }
  static bool LockIsFree(ECPerformance* p) {
    auto done = std::async(std::launch::async, [p] {
      p->Lock();
      p->Unlock();
    });
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
  // A sign of a staff's measure n at its start, on a hand.
  template <class Sign>
  Sign* AddSign(Sign* sign, int track, int n, int hand) {
    ECMeasure* m = cs->GetMeasure(track, n);
    sign->SetTime(m->GetTime());
    MCVoiceTrack word(hand ? 4 : 0, track);
    sign->SetVoiceTrack(&word);
    sign->SetHand((BYTE)hand);
    m->AddChild(sign, 1);
    return sign;
  }

  ECConductorStaff* cs = nullptr;
  MCSystem* system = nullptr;
  DCsvConductorMeasure* columns[2] = {nullptr, nullptr};
  DCsvConductorMeasure* column = nullptr;
  DCsvMeasure* staves[2][3] = {};
  int prolog = 0;
};

}  // namespace

// Tracks 0 and -1 name the first and last visible staves; the hidden staff
// takes no room; a column outside any system answers 0.
TEST_F(ColumnGeometryTest, StaffPositionsWithAHiddenStaff) {
  const int h = H();
  EXPECT_EQ(-500 - 2 * h, column->GetYPositionForMeasure(0));
  EXPECT_EQ(-500 - 2000 - h, column->GetYPositionForMeasure(-1));
  EXPECT_EQ(-500 - 2000 - h, column->GetYPositionForMeasure(3));
  EXPECT_EQ(-2000 - h, column->GetYOffsetForMeasure(-1));
  EXPECT_EQ(-500 - 2000 - h, column->GetYPositionForMeasure(cs->GetMeasure(3, 1)));
  EXPECT_EQ(cs->GetMeasure(1, 1), column->GetMeasureForTrack(0));
  EXPECT_EQ(cs->GetMeasure(3, 1), column->GetMeasureForTrack(-1));
  // From the first staff's top line to the grand staff's bottom.
  EXPECT_EQ(2000 + h - 2 * h + 2000, column->GetTopToBottomStaffHeight());
  EXPECT_EQ(800, column->GetHeightOfStaves(1, 1));
  EXPECT_EQ(6000, column->GetSystemHeight());

  DCsvConductorMeasure detached;
  EXPECT_EQ(0, detached.GetYPositionForMeasure(0));
  EXPECT_EQ(0, detached.GetTopToBottomStaffHeight());
  EXPECT_EQ(nullptr, detached.GetMeasureForTrack(-1));
}

TEST_F(ColumnGeometryTest, LyricLines) {
  TwipsSurface surface(200, 200, 96);
  MCLyricFont::GetLyricFont()->UpdateVerseHeight(&surface.dc);
  const int v = MCLyricFont::GetLyricFont()->GetVerseHeight();
  ASSERT_GT(v, 0);
  const int h = H();
  system->SetLyricDeltaAbove(0, 3);
  system->SetLyricDeltaBelow(0, 1);
  system->SetLyricDeltaBelow(2, 2);
  // Between staff 1 and the next visible one (3, not the hidden 2).
  system->SetLedgersBelowStaff(0, 2);
  system->SetLedgersAboveStaff(1, 9);
  system->SetLedgersAboveStaff(2, 4);

  struct Case {
    int track, kind, centred, offset;
  };
  const Case cases[] = {
      {1, 0, 0, 3 * h},
      {1, 1, 0, -h - 800},
      {1, 2, 1, -800 - 3 * h - v / 2},  // the middle of 6h below the staff
      {1, 2, 0, -800 - 3 * h - v / 2},  // one verse: as centred
      {3, 2, 0, -1000 - v / 2},         // grand staff: between its staves
      {3, 2, 1, -1000 - v / 2},
      {3, 7, 0, -2 * h - 2000},
      {3, 1, 1, -2 * h - 2000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.offset, column->GetYOffsetForLyric(c.track, c.kind, c.centred))
        << c.track << " " << c.kind << " " << c.centred;
  EXPECT_EQ(column->GetYOffsetForLyric(3, 7, 0), column->GetYOffsetForLyric(cs->GetMeasure(3, 1), 7, 0));
  // Three verses under staff 1: not centred, the band's middle is the
  // middle of the verses, so the first line stands one verse higher.
  auto* staffData = dynamic_cast<DCsvStaff*>(Staff(1)->GetData(2, 1));
  ASSERT_NE(nullptr, staffData);
  staffData->SetNumberOfVerses(3);
  EXPECT_EQ(-800 - 3 * h - v / 2 + v, column->GetYOffsetForLyric(1, 2, 0));
  EXPECT_EQ(-800 - 3 * h - v / 2, column->GetYOffsetForLyric(1, 2, 1));
  staffData->SetNumberOfVerses(1);
  // No visible staff after the last one: the line below the staff.
  Staff(3)->SetStaffType(0);
  EXPECT_EQ(-2 * h - 2000, column->GetYOffsetForLyric(3, 2, 0));
  Staff(3)->SetStaffType(1);

  EXPECT_EQ(StaffY(1) - h - 800 - 2 * v, column->GetLyricPosition(2, 1, 1, 0));
  EXPECT_EQ(StaffY(1) - h - 800, column->GetLyricPosition(-3, 1, 1, 0));

  // The verse under a point: staff 1's frame reaches far enough down.
  staves[0][0]->SetLedgersBelowStaff(60);
  const int y0 = column->GetLyricPosition(0, 1, 1, 0);
  struct Verse {
    int y, count, verse;
  };
  const Verse verses[] = {
      {y0 + v / 2, 3, 1},      // on the first line
      {y0 - v / 2, 3, 2},      // the second
      {y0, 3, 2},              // a band's bottom belongs to the next line
      {y0 - 5 * v / 2, 3, 3},  // past the last verse: the last
      {StaffY(1) + 20 * h, 3, 3},
  };
  for (const Verse& c : verses) EXPECT_EQ(c.verse, column->CalcLyricVerse(CPoint(1500, c.y), c.count, 1, 0)) << c.y;
  // Column 3's staff measures have no display data.
  auto* third = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 3)->GetData(2, 1));
  EXPECT_EQ(0, third->CalcLyricVerse(CPoint(1500, y0), 3, 1, 0));
}

// Snapping to the nearer division (the left one on a tie), the group's last
// division flagged, and the three parts of a grand staff.
TEST_F(ColumnGeometryTest, CursorAtAPoint) {
  const int h = H();
  const int x0 = 1000 + prolog;
  const int y1 = StaffY(1), y3 = StaffY(3);
  struct Case {
    CPoint point;
    int snap, x, last, part, top, bottom;
  };
  const Case cases[] = {
      {{x0 + 290, y1 - 100}, 1, x0, 0, 1, y1 + 2 * h, y1 - 800 - h},
      {{x0 + 300, y1 - 500}, 1, x0, 0, 3, y1 + 2 * h, y1 - 800 - h},
      {{x0 + 301, y1 - 100}, 1, x0 + 600, 0, 1, y1 + 2 * h, y1 - 800 - h},
      {{x0 + 1900, y1 - 100}, 1, x0 + 1800, 1, 1, y1 + 2 * h, y1 - 800 - h},
      {{x0 + 1700, y1 - 100}, 1, x0 + 1800, 1, 1, y1 + 2 * h, y1 - 800 - h},
      {{x0 + 1650, y3 - 300}, 0, x0 + 1650, 0, 1, y3 + h, y3 - 2000 - h},
      {{x0 + 1650, y3 - 500}, 1, x0 + 1800, 1, 2, y3 + h, y3 - 2000 - h},
      {{x0 + 10, y3 - 1700}, 1, x0, 0, 3, y3 + h, y3 - 2000 - h},
  };
  for (const Case& c : cases) {
    MCLine line(7, 7, 7, 7);
    int last = -1, part = -1;
    column->CalcCursorPosition(c.point, &line, c.snap, &last, &part);
    const std::string at = std::to_string(c.point.x - x0) + ", " + std::to_string(c.point.y);
    EXPECT_EQ(MCLine(c.x, c.top, c.x, c.bottom), line) << at;
    EXPECT_EQ(c.last, last) << at;
    EXPECT_EQ(c.part, part) << at;
  }
  // Off every staff: the x only, no staff part.
  MCLine line(7, 7, 7, 7);
  int part = -1;
  column->CalcCursorPosition(CPoint(x0 + 900, 5000), &line, 1, nullptr, &part);
  EXPECT_EQ(MCLine(x0 + 600, 7, x0 + 600, 7), line);
  EXPECT_EQ(0, part);
  // A ruler without groups leaves the line alone.
  DCsvConductorMeasure bare;
  bare.CalcCursorPosition(CPoint(100, 100), &line, 1, nullptr, &part);
  EXPECT_EQ(MCLine(x0 + 600, 7, x0 + 600, 7), line);
}

TEST_F(ColumnGeometryTest, CursorAtATickAndTimeAtAnX) {
  const int x0 = 1000 + prolog;
  MCLine line;
  int last = -1, part = -1;
  column->CalcCursorPosition(512, &line, 0, &last, &part);
  EXPECT_EQ(MCLine(x0 + 1200, -500, x0 + 1200, -6500), line);
  EXPECT_EQ(0, last);
  EXPECT_EQ(0, part);
  column->CalcCursorPosition(768, &line, 0, &last, &part);
  EXPECT_EQ(1, last);

  // Column 2 is column 1's ruler one measure later.
  DCsvConductorMeasure* second = columns[1];
  *second->GetRuler() = *column->GetRuler();
  second->SetPosition(4000, -500, 0, 0);
  const MCTime start = *cs->GetMeasure(0, 2)->GetTime();
  MCTime one;
  one.SetTicks(MCTime::GlobalPPQ, MCTime::GlobalPPQ);
  const float quarter = one.GetSeconds();
  struct Case {
    int x, snap;
    float quarters;
  };
  const Case cases[] = {
      {600, 1, 1.0f}, {890, 1, 1.0f}, {910, 1, 2.0f}, {900, 0, 1.5f}, {1800, 1, 3.0f}, {0, 0, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(start.GetSeconds() + c.quarters * quarter,
                    second->GetTimeForXPosition(4000 + prolog + c.x, c.snap).GetSeconds())
        << c.x << " " << c.snap;
  DCsvConductorMeasure bare;
  EXPECT_EQ(0.0f, bare.GetTimeForXPosition(500, 1).GetSeconds());
}

// The tuplet tool shows a triplet's divisions and goes back to the main
// group; a ruler without divisions takes no tuplet.
TEST_F(ColumnGeometryTest, TupletRulerShownAndHidden) {
  MCTime any;
  MCRulerRuler* ruler = column->GetRuler();
  EXPECT_EQ(0x4000, column->GetBorrowedGroup());
  column->SetRulerBorrowed(1, any, 3, 2, ECTuplet::kEighth);
  ASSERT_EQ(2, ruler->GetNumberOfRulerGroups());
  EXPECT_EQ(1, column->GetBorrowedGroup());
  int pulse = 0, borrowed = 0;
  ASSERT_EQ(1, ruler->GetGroupPulse2(MCRuler::kActive, pulse, borrowed));
  EXPECT_EQ(ruler->GetPulseGroup(1)->m_pulse, pulse);
  EXPECT_EQ(2 * 128, borrowed);
  EXPECT_EQ(ruler->GetPulseGroup(1)->GetCount(), ruler->GetActiveDivSize());

  column->SetRulerBorrowed(0, any, 0, 0, 0);
  EXPECT_EQ(0x4000, column->GetBorrowedGroup());
  ASSERT_EQ(1, ruler->GetGroupPulse2(MCRuler::kActive, pulse, borrowed));
  EXPECT_EQ(ruler->GetPulseGroup(0)->m_pulse, pulse);

  DCsvConductorMeasure* empty = columns[1];
  empty->SetRulerBorrowed(1, any, 3, 2, ECTuplet::kEighth);
  EXPECT_EQ(0x4000, empty->GetBorrowedGroup());
  EXPECT_EQ(0, empty->GetRuler()->GetNumberOfRulerGroups());
}

// The tick marks on staff 1 below its ledger room, inside the ruler frame,
// at the four divisions.
TEST_F(ColumnGeometryTest, RulerTickMarks) {
  const int h = H();
  CRect frame;
  column->GetRulerFrame(&frame, 1);
  const int top = StaffY(1) + 2 * h;
  EXPECT_EQ(CRect(1000, top, 3400, top - column->GetRuler()->GetHeight()), frame);
  column->GetRulerFrame(&frame, 9);
  EXPECT_TRUE(frame.IsRectEmpty());

  const CPoint origin(200, -500);
  TwipsSurface surface(400, 300, 96);
  column->DrawRuler(&surface.dc, origin, 1);
  column->DrawRuler(&surface.dc, origin, 9);  // no such staff: nothing
  const QImage& img = surface.Image();
  img.save(QString::fromStdString(ArtifactPath("column_ruler.png")));
  CRect placed = frame;
  column->GetRulerFrame(&placed, 1);
  placed.OffsetRect(origin);
  const QRect box = surface.ToDevice(placed).adjusted(-1, -1, 1, 1);
  const QRect ink = InkBox(img);
  ASSERT_FALSE(ink.isNull());
  EXPECT_TRUE(box.contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
  // One mark per division: four inked columns, 600 twips apart.
  std::vector<int> marks;
  for (int x = ink.left(); x <= ink.right(); ++x)
    if (Inked(img, x, ink.top()) && (marks.empty() || marks.back() < x - 1)) marks.push_back(x);
  ASSERT_EQ(4u, marks.size());
  for (int i = 0; i < 4; ++i) {
    POINT p = {origin.x + 1000 + prolog + 600 * i, 0};
    surface.dc.LPtoDP(&p, 1);
    EXPECT_NEAR(p.x, marks[i], 1) << i;
  }
}

// The number stands above the first visible staff, or below the last, by
// the engraver's gap; not at the column's own y.
TEST_F(ColumnGeometryTest, MeasureNumberAboveOrBelowTheStaves) {
  const int h = H();
  const int gap = h / 2 * MCEngraverSettings::GetEngraverSettings().GetMeasureNumber();
  column->SetMeasureIndex(8);
  DCsvConductorMeasure::s_nMeasureNumOpt = 1;
  for (int mode : {1, 2}) {
    DCsvConductorMeasure::s_nMeasureNum = mode;
    TwipsSurface surface(400, 600, 96);
    const CPoint origin(0, 0);
    EXPECT_EQ(1, column->Draw(&surface.dc, origin, 0, nullptr));
    const QImage& img = surface.Image();
    const QRect ink = InkBox(img);
    ASSERT_FALSE(ink.isNull()) << mode;
    const int firstTop = StaffY(1) + origin.y;
    const int lastBottom = StaffY(3) - 2000 + origin.y;
    POINT edges[2] = {{0, firstTop + gap}, {0, lastBottom - gap}};
    surface.dc.LPtoDP(edges, 2);
    // The picture shows the first staff's top line and the last staff's
    // bottom in light grey.
    QImage picture = img.copy();
    POINT lines[2] = {{0, firstTop}, {0, lastBottom}};
    surface.dc.LPtoDP(lines, 2);
    for (const POINT& l : lines)
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, l.y, qRgb(190, 190, 190));
    picture.save(QString::fromStdString(ArtifactPath("column_number_" + std::to_string(mode) + ".png")));
    if (mode == 1) {
      EXPECT_LE(ink.bottom(), edges[0].y) << "clear of the first staff";
      EXPECT_GE(ink.bottom(), edges[0].y - 6) << "close above it";
    } else {
      EXPECT_GE(ink.top(), edges[1].y) << "clear of the last staff";
      EXPECT_LE(ink.top(), edges[1].y + 6) << "close below it";
    }
  }
  DCsvConductorMeasure::s_nMeasureNum = 0;
  DCsvConductorMeasure::s_nMeasureNumOpt = 0;
}

// Courtesy clefs on the next column: one per hand in force, the lower
// hand's copy located on the lower staff; none where the clef sits in the
// measure itself; each staff ruler fed its copy.
TEST_F(ColumnGeometryTest, CourtesyClefsAndKeys) {
  ECClef* upper = AddSign(new ECClef, 1, 1, 0);
  ECClef* right = AddSign(new ECClef, 3, 1, 0);
  ECClef* left = AddSign(new ECClef, 3, 1, 1);
  ECKey* key = AddSign(new ECKey, 3, 1, 1);
  ASSERT_EQ(left, Staff(3)->GetClefAtTime(*cs->GetMeasure(3, 2)->GetTime(), 1));
  // The staff ruler reserves the clef's width from its display data.
  auto* clefData = dynamic_cast<DCsvBase*>(upper->GetData(2, 1));
  ASSERT_NE(clefData, nullptr);
  clefData->UpdateFrame(nullptr, 0);
  ECMeter meter(4, 4, ECMeter::kCommonTime);
  for (int t = 1; t <= 2; ++t) staves[1][t - 1]->GetRuler()->CreateDivMarks(&meter, 64);

  EXPECT_EQ(1, column->AddClefToMeasures(nullptr));
  for (int t = 1; t <= 3; ++t) EXPECT_TRUE(Mirrors(cs->GetMeasure(t, 1)).empty()) << t;

  DCsvConductorMeasure* second = columns[1];
  EXPECT_EQ(1, second->AddClefToMeasures(nullptr));
  struct Expected {
    int track;
    std::vector<ECBase*> signs;
    std::vector<int> locations;
  };
  const Expected clefs[] = {{1, {upper}, {1}}, {2, {}, {}}, {3, {right, left}, {1, 0}}};
  for (const Expected& e : clefs) {
    std::vector<ECMirror*> mirrors = Mirrors(cs->GetMeasure(e.track, 2));
    ASSERT_EQ(e.signs.size(), mirrors.size()) << e.track;
    for (size_t i = 0; i < mirrors.size(); ++i) {
      EXPECT_EQ(e.signs[i], mirrors[i]->GetMirrorEvent());
      auto* data = dynamic_cast<DCsvMirror*>(mirrors[i]->GetData(2, 0));
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(1, data->IsProlog());
      EXPECT_EQ(e.locations[i], data->GetLocation());
    }
  }
  EXPECT_EQ(1, staves[1][0]->GetRuler()->IsClefInProlog());
  EXPECT_EQ(0, staves[1][1]->GetRuler()->IsClefInProlog());

  EXPECT_EQ(1, second->AddKeyToMeasures(nullptr));
  std::vector<ECMirror*> keys = Mirrors(cs->GetMeasure(3, 2));
  ASSERT_EQ(3u, keys.size());
  EXPECT_EQ(key, keys[2]->GetMirrorEvent());
  EXPECT_EQ(0, dynamic_cast<DCsvMirror*>(keys[2]->GetData(2, 0))->GetLocation());
  EXPECT_TRUE(Mirrors(cs->GetMeasure(1, 2)).size() == 1);
}

// While another document is active, the copies go under the lock of the
// score they belong to: each add waits while that lock is held elsewhere.
// The lock is free again after an add that fails on a staff measure
// without display data.
TEST_F(ColumnGeometryTest, CourtesyCopiesUnderTheScoresOwnLock) {
  AddSign(new ECKey(2, 0, 0), 1, 1, 0);
  AddSign(new ECClef, 1, 1, 0);
  ECPerformance* other = new ECPerformance;
  other->Ref();
  ECPerformance::SetActivePerformance(other);
  ECKey spare;
  DCsvConductorMeasure* second = columns[1];
  auto* third = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 3)->GetData(2, 1));
  ASSERT_NE(third, nullptr);
  struct Add {
    const char* name;
    std::function<int(DCsvConductorMeasure*)> run;
  };
  const Add adds[] = {
      {"mirror", [&](DCsvConductorMeasure* c) { return c->AddMirror(&spare, 0, nullptr); }},
      {"clefs", [](DCsvConductorMeasure* c) { return c->AddClefToMeasures(nullptr); }},
      {"keys", [](DCsvConductorMeasure* c) { return c->AddKeyToMeasures(nullptr); }},
  };
  size_t mirrors = 0;
  for (const Add& a : adds) {
    std::promise<void> held, release;
    std::thread holder([&] {
      perf->Lock();
      held.set_value();
      release.get_future().wait();
      perf->Unlock();
    });
    held.get_future().wait();
    auto added = std::async(std::launch::async, [&] { return a.run(second); });
    EXPECT_EQ(std::future_status::timeout, added.wait_for(std::chrono::milliseconds(300)))
        << a.name << ": the add did not wait for the score's lock";
    release.set_value();
    holder.join();
    ASSERT_EQ(std::future_status::ready, added.wait_for(std::chrono::seconds(5))) << a.name;
    EXPECT_EQ(1, added.get()) << a.name;
    EXPECT_EQ(++mirrors, Mirrors(cs->GetMeasure(1, 2)).size()) << a.name;
    EXPECT_TRUE(LockIsFree(perf)) << a.name;
    EXPECT_TRUE(LockIsFree(other)) << a.name;

    EXPECT_EQ(0, a.run(third)) << a.name;
    EXPECT_TRUE(LockIsFree(perf)) << a.name;
    EXPECT_TRUE(Mirrors(cs->GetMeasure(1, 3)).empty()) << a.name;
  }
  ECPerformance::SetActivePerformance(nullptr);
  other->Unref(1);
}
