// A score of several staves laid out as one system of a page layout, for the
// kinds that draw through a system's staves (barlines, braces, brackets):
// column 1 stands at (kColumnX, kColumnY), staff t (from 1) kStaffGap * (t -
// 1) below the first (hidden staves take no room), each with kLedgers spaces of ledger room above and a
// staff measure kMeasureHeight high (a grand staff twice that).
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "conductor_support.h"
#include "display_support.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCLayout.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/kinds/ECMeter.h"

class SystemTest : public ConductorTest {
 protected:
  static constexpr int kColumnX = 1000, kColumnY = -500, kStaffGap = 2000, kLedgers = 2, kMeasureHeight = 800;

  void BuildSystem(int staves, std::vector<int> visible = {}, int grand = 0, int columns = 2) {
    RegisterDisplayData();
    {
      // The glyph tables are measured on a device.
      TwipsSurface s(10, 10, 96);
      MCMusicFont::GetMusicFont()->SetExtentDirty(1, 4);
      MCMusicFont::GetMusicFont()->UpdateFontMetrics(&s.dc);
    }
    Build(staves, 4.0f * (float)columns);
    cs = Staff0();
    if (grand) Staff(grand)->SetStaffType(1);
    auto* staffData = dynamic_cast<DCsvConductorStaff*>(cs->GetData(2, 1));
    ASSERT_NE(staffData, nullptr);
    MCLayoutMgr* mgr = staffData->GetLayoutMgr();
    mgr->AddDefaultPageLayout(staves, 0);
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
    system->SetSystemSize(CSize(9000, -staves * kStaffGap));
    // Every staff kStaffGap below the one before; a hidden staff then passes
    // no room on, as the system's offsets count only visible staves.
    CArray<int, int&> flags;
    flags.SetSize(staves);
    for (int t = 0; t < staves; ++t) flags[t] = 1;
    system->SetVisibleTracks(flags);
    for (int t = 1; t <= staves; ++t) system->SetStaffOffset(t - 1, (UINT)(kStaffGap * (t - 1)));
    if (visible.empty()) visible.assign(staves, 1);
    for (int t = 0; t < staves; ++t) flags[t] = visible[t];
    system->SetVisibleTracks(flags);
    columnElement = cs->GetMeasure(0, 1);
    column = dynamic_cast<DCsvConductorMeasure*>(columnElement->GetData(2, 1));
    ASSERT_NE(column, nullptr);
    column->SetPosition(kColumnX, kColumnY, 0, 0);
    ECMeter meter(4, 4, ECMeter::kCommonTime);
    ASSERT_EQ(1, column->CreateDivMarks(&meter, 256));
    column->SetWidth(2400, 0, 0);
    MCRuler::RulerGroup* main = column->GetRuler()->GetPulseGroup(0);
    for (int i = 0; i < main->GetCount(); ++i) main->m_divs[i].m_x = (WORD)(600 * i);
    for (int t = 1; t <= staves; ++t) {
      system->SetLedgersAboveStaff(t - 1, kLedgers);
      auto* m = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(t, 1)->GetData(2, 1));
      ASSERT_NE(m, nullptr);
      m->SetLedgersAboveStaff(kLedgers);
      const int height = t == grand ? 2 * kMeasureHeight : kMeasureHeight;
      m->SetHeights(kMeasureHeight, kMeasureHeight, height);
      m->SetPosition(kColumnX, MeasureTop(t), 0, 0);
      m->SetPositionDirty(0);
      measures.push_back(m);
    }
  }
  void TearDown() override {
    RegisterDisplayData();
    ConductorTest::TearDown();
  }
  static int Space() { return MCMusicFont::GetMusicFont()->GetNoteheadHeight(3); }
  // The top of staff t's measure: its ledger room above the top line.
  int MeasureTop(int t) { return kColumnY - system->GetStaffOffset(t - 1) - kLedgers * Space(); }
  int MeasureBottom(int t) { return MeasureTop(t) - measures[t - 1]->GetHeight(); }

  ECConductorStaff* cs = nullptr;
  MCSystem* system = nullptr;
  ECMeasure* columnElement = nullptr;
  DCsvConductorMeasure* column = nullptr;
  std::vector<DCsvMeasure*> measures;
};
