// The ruler walk: staff rulers fed from their measures, measures listed again
// when a removal asks for it, meters across a column, repeat bars at the
// piece's end, and title texts recorded on the first page.
#include <gtest/gtest.h>

#include "actions_support.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/MCLayout.h"
#include "grafton/MCPage.h"
#include "grafton/MCRulerRuler.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECText.h"

using namespace actiontest;

namespace {

// Whether the column ruler carries a mark (barline, repeat, tempo, text): an
// empty ruler without key or meter goes on collapsing only without one.
int Marked(DCsvConductorMeasure* column) {
  MCRulerRuler* ruler = column->GetRuler();
  EXPECT_EQ(1, ruler->IsEmpty());
  // A key or meter would stop the collapsing by itself and be mistaken for a mark, so both are
  // ruled out first.
  EXPECT_EQ(0, ruler->IsKeyInProlog() || ruler->IsMeterInProlog());
  return ruler->ContinueCollapse() ? 0 : 1;
}

// A score of three staves and two measures. M(staff, measure) finds a measure, with staff 0 for
// the conductor's own.
class Rulers : public ScoreTest {
 protected:
  void SetUp() override {
    ScoreTest::SetUp();
    Build(3, 2);
  }
  // A quarter note with data at a tick of its measure.
  ECNote* Item(ECMeasure* m, int tick) {
    // A quarter lasts one second here, so tick 512 falls two seconds into the measure.
    ECNote* note = Note(m, m->GetTime()->GetSeconds() + tick / 256.0f);
    auto* d = dynamic_cast<DCsvNotate*>(note->GetData(2, 1));
    // Ticks and widths are set by hand, so the walk has something to feed without the notes being
    // laid out.
    d->SetTickStart((unsigned short)tick);
    d->SetTickDuration(256);
    d->SetTotalWidths(40, 90);
    return note;
  }
  void Create() {
    ACCreateData create;
    create.Apply(conductor);
  }
  // Needs the measure's display data, so the tests run Create before they ask for a ruler.
  MCRuler* StaffRuler(ECMeasure* m) { return dynamic_cast<DCsvMeasure*>(m->GetData(2, 0))->GetRuler(); }
  // Divisions are 64 ticks wide: a note at tick 256 is found in division 4, one at 512 in division
  // 8.
  int Occupied(ECMeasure* m, int div) { return StaffRuler(m)->GetPulseGroup(0)->m_divs[div].GetOccupied(); }
};

}  // namespace

TEST_F(Rulers, WithoutARangeEveryMeasureIsFedAndNoneListed) {
  Item(M(1, 1), 256);
  Item(M(2, 2), 512);
  Create();
  ACUpdateRuler rulers;
  rulers.Apply(conductor);
  EXPECT_EQ(1, Occupied(M(1, 1), 4));
  EXPECT_EQ(1, Occupied(M(2, 2), 8));
  EXPECT_EQ(0, Occupied(M(1, 2), 4));
  EXPECT_TRUE(rulers.GetReRulerMeasures().IsEmpty());
}

TEST_F(Rulers, NotesWhoseRemovalAsksForItListTheirMeasures) {
  ECNote* a = Item(M(1, 1), 256);
  ECNote* b = Item(M(1, 1), 256);
  ECNote* c = Item(M(2, 1), 0);
  Create();
  ACUpdateRuler feed;
  feed.Apply(conductor);
  ACUpdateRuler remove;
  remove.SetRemove(1);
  CTypedPtrList<MCEventList, ECBase*> list;
  // Only a and c are removed; b stays at the same tick as a and is the reason its measure must be
  // fed again. c was alone in its division, so that one simply empties.
  list.AddTail(a);
  list.AddTail(c);
  remove.Apply(&list, 1);
  EXPECT_EQ((std::vector<ECBase*>{M(1, 1)}), Listed(remove.GetReRulerMeasures()))
      << "two notes shared the division: feed that measure again";
  EXPECT_EQ(0, Occupied(M(2, 1), 0));
  (void)b;
}

TEST_F(Rulers, AMeterReachesEveryStaffOfItsColumnThatHasData) {
  Create();
  ECMeter* meter = conductor->GetMeterAtTime(*M(0, 1)->GetTime());
  ASSERT_NE(nullptr, meter);
  // Takes the data from the middle staff, so that a walk stopping at the gap would miss staff 3.
  M(2, 1)->RemoveData(2);
  ACUpdateRuler rulers;
  rulers.Apply(meter);
  auto* data = dynamic_cast<DCsvMeter*>(Data(meter));
  ASSERT_NE(nullptr, data) << "made by the walk";
  EXPECT_EQ(1, StaffRuler(M(1, 1))->IsMeterInProlog());
  EXPECT_EQ(1, StaffRuler(M(3, 1))->IsMeterInProlog()) << "past a staff measure without data";
  EXPECT_EQ(0, StaffRuler(M(1, 2))->IsMeterInProlog()) << "another column";
}

TEST_F(Rulers, RepeatBarsAndBarlines) {
  // For the length of this test, display data of kind 24 are made as DCsvTestKind, whose frame can
  // be set directly.
  ScopedKind flowKind(24, RUNTIME_CLASS(DCsvTestKind));
  Create();
  auto flow = [&](BYTE type, float time) {
    ECFlowControl* mark = new ECFlowControl(type);
    MCTime t(time);
    mark->SetTime(&t);
    conductor->GetConductorStaff()->AddChild(mark, 1);
    mark->GetData(2, 1);
    return mark;
  };
  // Two measures of four seconds end at 8.0, where no further measure starts, so the repeat goes
  // to the last one.
  ECFlowControl* end = flow(1, 8.0f);  // closing repeat at the very end
  ECFlowControl* open = flow(0, 4.0f);
  for (int m = 1; m <= 2; ++m)
    for (int s = 1; s <= 3; ++s) StaffRuler(M(s, m))->ResetEdit();
  ACUpdateRuler rulers;
  rulers.Apply(end);
  for (int s = 1; s <= 3; ++s) {
    EXPECT_EQ(1, StaffRuler(M(s, 2))->IsEventAdded()) << "last measure, staff " << s;
    EXPECT_EQ(0, StaffRuler(M(s, 1))->IsEventAdded());
  }
  // The repeat gets its frame before the walk, which has to make room for it in the prologs of the
  // second column.
  static_cast<DCsvTestKind*>(Data(open))->SetFrame(300, 100, 0, 0);
  rulers.Apply(open);
  EXPECT_EQ(1, StaffRuler(M(2, 2))->IsPrologPresent(3)) << "an opening repeat at the measure's start";
  auto* column = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, 2)));
  ASSERT_NE(nullptr, column);
  EXPECT_EQ(1, Marked(column));

  // A double barline at the end of the last measure has no measure to go to.
  ECBarline* last = new ECBarline;
  last->SetBarlineType(1);
  M(0, 2)->AddChild(last, 1);
  auto* first = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, 1)));
  // The first column is checked as well: a barline without a following measure must not mark
  // another one instead.
  rulers.Apply(last);
  EXPECT_EQ(0, Marked(first));
  ECBarline* middle = new ECBarline;
  middle->SetBarlineType(1);
  M(0, 1)->AddChild(middle, 1);
  // Removes the mark left by the opening repeat; otherwise the column would count as marked before
  // the barline is applied.
  column->GetRuler()->SetFlowControlMark(0);
  ASSERT_EQ(0, Marked(column));
  rulers.Apply(middle);
  EXPECT_EQ(0, Marked(first));
  EXPECT_EQ(1, Marked(column)) << "the following measure's ruler takes it";
}

TEST_F(Rulers, ATitleIsRecordedInSlotOneWithItsSize) {
  // Texts get the same test data, so their sizes are known without setting any type.
  ScopedKind textKind(59, RUNTIME_CLASS(DCsvTestKind));
  auto* staffData = dynamic_cast<DCsvConductorStaff*>(conductor->GetConductorStaff()->GetData(2, 1));
  ASSERT_NE(nullptr, staffData);
  // The walk records titles on a page of the selected layout, so a layout has to exist before it
  // runs.
  staffData->GetLayoutMgr()->AddDefaultPageLayout(3, 0);
  MCLayout* layout = staffData->GetLayoutMgr()->GetSelectedLayout();
  ASSERT_NE(nullptr, layout);
  ECText* title = new ECText;
  title->SetTextType(8);
  MCTime zero(0.0f);
  title->SetTime(&zero);
  conductor->GetConductorStaff()->AddChild(title, 1);
  static_cast<DCsvTestKind*>(title->GetData(2, 1))->SetFrame(3000, 500, 0, 0);
  ECText* other = new ECText;
  // Stands at the same time and on the same staff as the title, so only the text type can keep it
  // off the page.
  other->SetTextType(3);
  other->SetTime(&zero);
  conductor->GetConductorStaff()->AddChild(other, 1);
  other->GetData(2, 1);
  ACUpdateRuler rulers;
  // Applying the walk to the conductor staff reaches both texts in one pass.
  rulers.Apply(conductor->GetConductorStaff());
  MCPage* page = layout->GetPage(0, 0);
  ASSERT_NE(nullptr, page);
  ASSERT_EQ(1, page->GetTitles().GetSize()) << "only the title has a slot";
  EXPECT_EQ(1, page->GetTitles()[0].slot);
  // The size recorded is the frame given to the title's data above.
  EXPECT_EQ(CSize(3000, 500), page->GetTitles()[0].size);
}
