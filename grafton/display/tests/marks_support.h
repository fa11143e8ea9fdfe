// A laid-out score for the marks across the score: two staves (the second
// may be a two-staff instrument), four measures of 4/4 on two systems of
// one page, 4/4 from the start, measures 1 and 2 on the first system (y -1000), 3 and 4 on the
// second (y -6000). Every column is 2400 wide with its quarters 600 apart
// from x 1000; staff 1's top line lies six spaces of ledger room below its
// system's top, staff 2
// another 3000 lower. The systems keep 3 spaces above and 2 below each
// staff.
#pragma once

#include <gtest/gtest.h>

#include "conductor_support.h"
#include "display_support.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCRulerRuler.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECMeter.h"

class MarksScoreTest : public ConductorTest {
 protected:
  static constexpr int kColumnWidth = 2400;
  static constexpr int kStaffGap = 3000;
  static constexpr int kLedgers = 6;
  static constexpr int kSystemY[2] = {-1000, -6000};

  void SetUp() override {
    ConductorTest::SetUp();
    ECPerformance::SetActivePerformance(perf);
    RegisterDisplayData();
    Build(2, 16.0f);
    cs = Staff0();
    ASSERT_EQ(4, cs->GetMaxMeasureNumber());
    // 4/4 from the start, as every document has.
    ECMeter* fourFour = new ECMeter(4, 4, ECMeter::kCommonTime);
    MCTime zeroTime(0.0f);
    fourFour->SetTime(&zeroTime);
    cs->GetMeterEnv()->AddChild(fourFour, 1);
    // The conductor's and the staves' data frame the staff measures.
    conductor->GetData(2, 1);
    for (int track = 1; track <= 2; ++track) Staff(track)->GetData(2, 1);
    // The music font measured as a view's first paint does.
    TwipsSurface screen(100, 100, 96);
    MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
    MCMusicFont::GetMusicFont()->UpdateFontMetrics(&screen.dc);
    auto* staffData = dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 1));
    ASSERT_NE(staffData, nullptr);
    MCLayoutMgr* mgr = staffData->GetLayoutMgr();
    mgr->AddDefaultPageLayout(2, 0);
    mgr->SelectLayout(0);
    MCLayout* layout = mgr->GetSelectedLayout();
    ASSERT_NE(layout, nullptr);
    layout->SetNumberOfPages(0);
    layout->AddPage(1, 2, -1, 0);
    MCPage* page = layout->GetPage(0, 0);
    ASSERT_NE(page, nullptr);
    MCTime zero = Start(1);
    page->SetTime(&zero);
    for (int s = 0; s < 2; ++s) {
      systems[s] = page->GetSystem(s, 1);
      ASSERT_NE(systems[s], nullptr);
      MCTime t = Start(1 + 2 * s);
      systems[s]->SetTime(t);
      systems[s]->SetSystemSize(CSize(6000, -5000));
      CArray<int, int&> visible;
      visible.SetSize(2);
      visible[0] = 1, visible[1] = 1;
      systems[s]->SetVisibleTracks(visible);
      for (int track = 0; track < 2; ++track) {
        systems[s]->SetAboveStaffDelta(track, 3);
        systems[s]->SetBelowStaffDelta(track, 2);
        systems[s]->SetStaffOffset(track, track * kStaffGap);
        systems[s]->SetLedgersAboveStaff(track, kLedgers);
      }
    }
    ECMeter meter(4, 4, ECMeter::kCommonTime);
    for (int n = 1; n <= 4; ++n) {
      auto* column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, n)->GetData(2, 1));
      ASSERT_NE(column, nullptr);
      const int y = kSystemY[(n - 1) / 2];
      column->SetPosition(ColumnX(n), y, 0, 0);
      ASSERT_EQ(1, column->CreateDivMarks(&meter, 256));
      column->SetWidth(kColumnWidth, 0, 0);
      column->GetRuler()->SetPrologX(4, 0);
      MCRuler::RulerGroup* main = column->GetRuler()->GetPulseGroup(0);
      for (int i = 0; i < main->GetCount(); ++i) main->m_divs[i].m_x = (WORD)(600 * i);
      column->SetPositionDirty(0);
      for (int track = 1; track <= 2; ++track) {
        auto* m = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(track, n)->GetData(2, 1));
        ASSERT_NE(m, nullptr);
        m->SetPosition(ColumnX(n), StaffTop(n, track), 0, 0);
        m->SetWidth(kColumnWidth);
        m->SetLedgersAboveStaff(kLedgers);
        m->SetPositionDirty(0);
      }
    }
  }
  void TearDown() override {
    ECPerformance::SetActivePerformance(nullptr);
    ConductorTest::TearDown();
  }

  MCTime Start(int n) { return *cs->GetMeasure(0, n)->GetTime(); }
  // A time a number of quarters into measure n.
  MCTime At(int n, int quarters) {
    MCTime t = Start(n);
    MCTime q;
    q.SetTicks(quarters * MCTime::GlobalPPQ, MCTime::GlobalPPQ);
    return t + q;
  }
  static int ColumnX(int n) { return 1000 + ((n - 1) % 2) * kColumnWidth; }
  static int StaffTop(int n, int track) { return kSystemY[(n - 1) / 2] - kLedgers * H() - (track - 1) * kStaffGap; }
  DCsvMeasure* MeasureData(int track, int n) {
    return dynamic_cast<DCsvMeasure*>(cs->GetMeasure(track, n)->GetData(2, 0));
  }
  static int H() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }

  ECConductorStaff* cs = nullptr;
  MCSystem* systems[2] = {nullptr, nullptr};
};
