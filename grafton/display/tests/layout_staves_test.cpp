// Staff offsets and system heights from the staff heights of a score's
// measures, read through the system's seam (the staff-measure display data
// answers them once it exists).
#include <gtest/gtest.h>

#include <map>

#include "conductor_support.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/MCMusicFont.h"
#include "grafton/MCSystem.h"
#include "kernwood/spine/MCEventList.h"

namespace {

std::map<ECMeasure*, int> g_heights;

int HeightOf(ECMeasure* m) {
  auto it = g_heights.find(m);
  return it == g_heights.end() ? -1 : it->second;
}

// Three staves, measures of 4/4 to 12; staff 2 has no display data.
class LayoutStavesTest : public ConductorTest {
 protected:
  void SetUp() override {
    ConductorTest::SetUp();
    Build(3, 12.0f);
    cs = Staff0();
    g_heights = {{cs->GetMeasure(1, 1), 1000}, {cs->GetMeasure(3, 1), 1200}};
    MCSystem::s_pfnStaffHeight = &HeightOf;
    g = MCMusicFont::GetMusicFont()->GetNoteheadHeight(3);
  }
  void TearDown() override {
    MCSystem::s_pfnStaffHeight = nullptr;
    g_heights.clear();
    ConductorTest::TearDown();
  }
  ECConductorStaff* cs = nullptr;
  int g = 0;
};

void Visible3(MCSystem& s) {
  CArray<int, int&> v;
  v.SetSize(3);
  for (int i = 0; i < 3; ++i) v[i] = 1;
  s.SetVisibleTracks(v);
}

}  // namespace

TEST_F(LayoutStavesTest, OffsetsAndHeightFromStaffHeights) {
  ASSERT_NE(nullptr, cs->GetMeasure(1, 1));
  MCSystem s;
  Visible3(s);
  s.SetLedgersAboveStaff(-1, 1);
  s.SetLedgersBelowStaff(-1, 1);
  s.UpdateStaffOffsets(cs);
  // A staff without display data keeps the delta for the next one.
  EXPECT_EQ(0u, s.GetTrackInfo(0)->StaffDelta());
  EXPECT_EQ((UINT)(1000 + 2 * g), s.GetTrackInfo(1)->StaffDelta());
  EXPECT_EQ((UINT)(1000 + 2 * g), s.GetTrackInfo(2)->StaffDelta());

  EXPECT_EQ(0, s.UpdateSystemSize(cs));  // no time yet
  MCTime t(0.5f);
  s.SetTime(t);
  EXPECT_EQ(1, s.UpdateSystemSize(cs));
  EXPECT_EQ(-(2200 + 4 * g), s.GetSystemSize().cy);
  CArray<int, int&> v;
  v.SetSize(3);
  v[0] = 1, v[1] = 1, v[2] = 0;
  s.SetVisibleTracks(v);
  EXPECT_EQ(1, s.UpdateSystemSize(cs));
  EXPECT_EQ(-(1000 + 2 * g), s.GetSystemSize().cy);
  MCTime late(40.0f);
  s.SetTime(late);
  EXPECT_EQ(0, s.UpdateSystemSize(cs));  // no conductor measure there

  // New records take the spacing of the record given; the last track needs
  // the staff above it, which has no display data: left alone.
  MCSystem fresh;
  Visible3(fresh);
  MCLayout::TRACK_INFO info;
  info.Set(1, 0, 6, 1);
  info.Set(1, 6, 6, 2);
  info.Set(0, 16, 7, 5);
  fresh.InitTracks(cs, info);
  EXPECT_EQ(0u, fresh.GetTrackInfo(0)->StaffDelta());
  EXPECT_EQ((UINT)(1000 + 3 * g), fresh.GetTrackInfo(1)->StaffDelta());
  EXPECT_EQ(0xFFFFu, fresh.GetTrackInfo(2)->StaffDelta());
  EXPECT_EQ(5, fresh.GetAboveStaffDelta(0));
  EXPECT_EQ(2, fresh.GetLedgersBelowStaff(0));
  EXPECT_EQ(0, fresh.GetAboveStaffDelta(2));
}

// Once the display kinds are registered, systems read the staff height from
// the measure's display data; a measure without any answers -1.
TEST_F(LayoutStavesTest, RegisteredKindsAnswerStaffHeightsFromTheMeasuresData) {
  RegisterDisplayData();
  ECMeasure* measure = cs->GetMeasure(1, 1);
  auto* data = dynamic_cast<DCsvMeasure*>(measure->GetData(2, 1));
  ASSERT_NE(data, nullptr);
  data->SetHeights(700, 0, 1300);
  EXPECT_EQ(MCSystem::s_pfnStaffHeight(measure), 1300);
  EXPECT_EQ(MCSystem::s_pfnStaffHeight(cs->GetMeasure(2, 1)), -1);
}

// Measures take the ledger room of their system's tracks; only a changed
// between-staff count marks the frame dirty and is reported.
TEST_F(LayoutStavesTest, UpdateMeasuresHandsLedgersToTheMeasuresData) {
  RegisterDisplayData();
  auto* conductorMeasure = dynamic_cast<ECConductorMeasure*>(cs->GetMeasure(0, 1));
  ASSERT_NE(conductorMeasure, nullptr);
  auto* upper = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(1, 1)->GetData(2, 1));
  auto* lower = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(3, 1)->GetData(2, 1));
  ASSERT_TRUE(upper && lower);
  upper->SetFrameDirty(0);
  lower->SetFrameDirty(0);
  lower->SetLedgersBetweenStaff(5);

  MCSystem s;
  Visible3(s);
  s.SetLedgersAboveStaff(0, 3);
  s.SetLedgersBelowStaff(0, 4);
  s.SetLedgersBetweenStaff(0, 2);
  s.SetLedgersAboveStaff(2, 1);
  s.SetLedgersBetweenStaff(2, 5);
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(cs->GetMeasure(1, 1));  // not a conductor measure: passed over
  list.AddTail(conductorMeasure);
  EXPECT_EQ(1, s.UpdateMeasures(list));
  EXPECT_EQ(3, upper->GetLedgersAboveStaff());
  EXPECT_EQ(4, upper->GetLedgersBelowStaff());
  EXPECT_EQ(2, upper->GetLedgersBetweenStaff());
  EXPECT_EQ(1, upper->FrameDirty());
  EXPECT_EQ(1, lower->GetLedgersAboveStaff());
  EXPECT_EQ(5, lower->GetLedgersBetweenStaff());
  EXPECT_EQ(0, lower->FrameDirty());  // between count unchanged
  upper->SetFrameDirty(0);
  EXPECT_EQ(0, s.UpdateMeasures(list));
  EXPECT_EQ(0, upper->FrameDirty());
}
