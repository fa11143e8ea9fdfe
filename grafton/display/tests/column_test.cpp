// Measure columns: widths per layout and across the staff measures,
// collapsing, the measure numbers, courtesy copies under the score's own
// lock, and the archive form of older documents.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "archive_support.h"
#include "conductor_support.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/MCEventList.h"

namespace {

class ColumnTest : public ConductorTest {
 protected:
  void SetUp() override {
    ConductorTest::SetUp();
    RegisterDisplayData();
    Build(2, 8.0f);
    cs = Staff0();
    column = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 1)->GetData(2, 1));
    ASSERT_NE(column, nullptr);
    for (int t = 1; t <= 2; ++t) staves[t - 1] = dynamic_cast<DCsvMeasure*>(cs->GetMeasure(t, 1)->GetData(2, 1));
  }
  void TearDown() override {
    ECPerformance::SetActivePerformance(nullptr);
    ConductorTest::TearDown();
  }
  int Mirrors(ECMeasure* m) {
    int n = 0;
    CTypedPtrList<MCEventList, ECBase*>* children = m->GetChildren();
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;)
      n += dynamic_cast<ECMirror*>(children->GetNext(pos)) != nullptr;
    return n;
  }
  static bool LockIsFree(ECPerformance* p) {
    auto done = std::async(std::launch::async, [p] {
      p->Lock();
      p->Unlock();
    });
    return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
  ECConductorStaff* cs = nullptr;
  DCsvConductorMeasure* column = nullptr;
  DCsvMeasure* staves[2] = {nullptr, nullptr};
};

}  // namespace

TEST_F(ColumnTest, WidthsPerLayoutReachEveryStaffMeasure) {
  EXPECT_EQ(column, dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 1)->GetData(2, 0)));
  EXPECT_EQ(2, column->GetNumberOfStaffMeasures());
  EXPECT_EQ(cs, column->FindStaffParent());
  EXPECT_EQ(0, column->GetPositionRecord()->GetPositionID());

  EXPECT_EQ(1, column->SetWidth(2400, 3, 0));
  EXPECT_EQ(2400, column->GetWidth());
  EXPECT_EQ(1, column->GetPositionRecord()->GetPositionID());  // now keeps widths
  EXPECT_EQ(2400, column->GetWidthForLayout(3));
  for (DCsvMeasure* m : staves) EXPECT_EQ(2400, m->GetWidth());
  // No stored width in a layout (or 0): the ruler's current width.
  column->GetRuler()->SetWidth(1800, 0);
  EXPECT_EQ(1800, column->GetWidthForLayout(0));
  column->SetWidthForLayout(0, 4);
  EXPECT_EQ(1800, column->GetWidthForLayout(4));
  EXPECT_EQ(2400, column->GetWidthForLayout(3));
  column->SetWidthOverride(3, 1);
  EXPECT_EQ(1, column->IsWidthOverride(3));
  EXPECT_EQ(0, column->IsWidthOverride(4));

  // One place in every layout, no user offsets.
  column->SetPosition(500, -300, 0, 0);
  column->SetOffset(40, 40, 3, 0, 0);
  EXPECT_EQ(CPoint(500, -300), column->GetPosition(3, 1, 0, 0));
  EXPECT_EQ(CPoint(0, 0), column->GetOffset(3, 0, 0));
  EXPECT_EQ(CPoint(500 + 1800, -300), column->GetEndPosition());

  // A copy keeps the widths, not the number.
  column->SetMeasureIndex(7);
  DCsvConductorMeasure copy(*column);
  EXPECT_EQ(2400, copy.GetWidthForLayout(3));
  EXPECT_EQ(-1, copy.GetMeasureIndex());
}

TEST_F(ColumnTest, HideMeasuresAndMeasureNumbers) {
  column->HideMeasures(1);
  for (DCsvMeasure* m : staves) EXPECT_EQ(1, m->IsHidden());
  column->GetRuler()->SetCollapseCount(4);
  column->HideMeasures(2);
  for (DCsvMeasure* m : staves) {
    EXPECT_EQ(0, m->IsHidden());
    EXPECT_EQ(1, m->IsCollapsedMeasure());
  }
  column->HideMeasures(0);
  for (DCsvMeasure* m : staves) EXPECT_EQ(0, m->IsCollapsedMeasure());

  struct Case {
    int index, option, head, collapsedHead;
    const char* text;
  };
  const Case cases[] = {
      {12, 1, 0, 0, "12"}, {6, 3, 0, 0, "6"}, {7, 3, 0, 0, ""},  {9, 3, 0, 0, "9"},
      {-1, 1, 1, 0, ""},   {4, 0, 0, 0, ""},  {4, 0, 1, 0, "4"}, {15, 1, 0, 1, "12 - 15"},
  };
  for (const Case& c : cases) {
    DCsvConductorMeasure m;
    m.SetMeasureIndex(c.index);
    m.SetHeadOfSystem(c.head);
    if (c.collapsedHead) {
      m.GetRuler()->SetCollapse(1);
      m.GetRuler()->SetCollapsedHead(4);
      m.GetRuler()->SetCollapseCount(4);
    }
    EXPECT_EQ(CString(c.text), m.GetMeasureNumberText(c.option)) << c.index << " " << c.option;
  }
}

// Courtesy copies go to the score the column belongs to while another
// document is active, and the score's lock is free afterwards, also after a
// copy that could not be made.
TEST_F(ColumnTest, MirrorsUnderTheScoresOwnLock) {
  ECPerformance* other = new ECPerformance;
  other->Ref();
  ECPerformance::SetActivePerformance(other);
  ECClef clef;
  EXPECT_EQ(1, column->AddMirror(&clef, 1, nullptr));
  EXPECT_EQ(1, Mirrors(cs->GetMeasure(1, 1)));
  EXPECT_EQ(1, Mirrors(cs->GetMeasure(2, 1)));
  EXPECT_TRUE(LockIsFree(perf));

  // A staff measure without display data ends the walk.
  auto* second = dynamic_cast<DCsvConductorMeasure*>(cs->GetMeasure(0, 2)->GetData(2, 1));
  EXPECT_EQ(0, second->AddMirror(&clef, 0, nullptr));
  EXPECT_TRUE(LockIsFree(perf));
  EXPECT_EQ(0, Mirrors(cs->GetMeasure(1, 2)));
  ECPerformance::SetActivePerformance(nullptr);
  other->Unref(1);
}

TEST_F(ColumnTest, OlderDocumentsCarryOneMoreValue) {
  DCsvConductorMeasure d;
  Bytes form = StoreBytes([&](CArchive& ar) { d.Serialize(ar); });
  // The old base form: a word of no meaning, the flags, eight unused bytes
  // and the x and y of the position; then the value this kind drops.
  Bytes older(4, 0);
  const Bytes flags = StoreBytes([&](CArchive& ar) { d.DCBase::Serialize(ar); });
  older.insert(older.end(), flags.begin(), flags.end());
  for (int i = 0; i < 8 + 4; ++i) older.push_back(0);
  for (int i = 0; i < 4; ++i) older.push_back(0x5A);
  perf->SetVersion(2);
  ECPerformance::SetActivePerformance(perf);
  DCsvConductorMeasure a;
  EXPECT_NO_THROW(EXPECT_EQ(0u, LoadBytes(older, [&](CArchive& ar) { a.Serialize(ar); })));
  perf->SetVersion(5);
  EXPECT_NO_THROW(EXPECT_EQ(0u, LoadBytes(form, [&](CArchive& ar) { a.Serialize(ar); })));
  ECPerformance::SetActivePerformance(nullptr);
  EXPECT_EQ(0u, LoadBytes(form, [&](CArchive& ar) { a.Serialize(ar); }));
}
