// The slur, tie and tuplet pages: place and line style groups, the slur's
// ends and arc height (refused outside its 16 signed bits), and the tuplet
// preview built from the fields.
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvSlur.h"
#include "grafton/DCsvTie.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECTuplet.h"
#include "message_support.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"
#include "penwork_support.h"

namespace penworktest {
namespace {

// Fixture for pages that edit curves and tuplets. The tests build groups over notes, show them on
// a page, click, Apply, and then read the stored notation data rather than the page.
class CurvesPagesTest : public PenworkTest {
 protected:
  // A template so that the caller gets back the concrete type it passed in, which Data then needs.
  // The group goes into the measure first and then takes notes 0 and 1 of the same staff and
  // measure as children. The tests give each group its own staff and measure pair, so two groups
  // never ask for the same notes.
  template <class E>
  E* Group(int staff, int measure, E* group) {
    Add(Conductor()->GetMeasure(staff, measure), group);
    group->AddChild(Note(staff, measure, 0), 1);
    group->AddChild(Note(staff, measure, 1), 1);
    return group;
  }
};

TEST_F(CurvesPagesTest, SlurAndTieGroupsChangeOnlyTheirOwnField) {
  auto* s1 = Group(1, 1, new ECSlur);
  auto* s2 = Group(2, 1, new ECSlur);
  // Opposite directions with equal types make the place mixed and the line style uniform, which
  // the radios must show as -1 and 0.
  Data<DCsvSlur>(s1)->SetSlurDirection(0, 0);
  Data<DCsvSlur>(s2)->SetSlurDirection(1, 0);
  Data<DCsvSlur>(s1)->SetSlurType(0);
  Data<DCsvSlur>(s2)->SetSlurType(0);
  auto* t1 = Group(1, 2, new ECTie);
  auto* t2 = Group(2, 2, new ECTie);
  Data<DCsvTie>(t1)->SetTieDirection(0, 0);
  Data<DCsvTie>(t2)->SetTieDirection(1, 0);
  MCInspectorEvents list;
  auto* slur = Show<PCsvSlur>(Select(list, {s1, s2}));
  ASSERT_NE(slur, nullptr);
  EXPECT_EQ(Radio(slur, {IDC_SLUR_ABOVE, IDC_SLUR_BELOW}), -1);
  EXPECT_EQ(Radio(slur, {IDC_SLUR_SOLID, IDC_SLUR_DASHED}), 0);
  Picture("slur-page.png");
  Click(slur, IDC_SLUR_BELOW);
  Apply();
  // s2 was already below, yet it too must end up marked as set by the user. The type, which was
  // not clicked, stays 0.
  for (ECSlur* s : {s1, s2}) {
    EXPECT_EQ(Data<DCsvSlur>(s)->GetSlurDirection(), 1);
    EXPECT_EQ(Data<DCsvSlur>(s)->IsSlurDirectionUser(), 1);
    EXPECT_EQ(Data<DCsvSlur>(s)->GetSlurType(), 0);
  }
  // Shown again so the page starts from the stored values. This time the line style changes and
  // the place just written must survive.
  slur = Show<PCsvSlur>(Select(list, {s1, s2}));
  Click(slur, IDC_SLUR_DASHED);
  Apply();
  for (ECSlur* s : {s1, s2}) {
    EXPECT_EQ(Data<DCsvSlur>(s)->GetSlurType(), 1);
    EXPECT_EQ(Data<DCsvSlur>(s)->GetSlurDirection(), 1);
  }
  auto* tie = Show<PCsvTie>(Select(list, {t1, t2}));
  ASSERT_NE(tie, nullptr);
  EXPECT_EQ(Radio(tie, {IDC_TIE_ABOVE, IDC_TIE_BELOW}), -1);
  Picture("tie-page.png");
  Click(tie, IDC_TIE_DASHED);
  Apply();
  EXPECT_EQ(Data<DCsvTie>(t1)->GetTieType(), 1);
  EXPECT_EQ(Data<DCsvTie>(t2)->GetTieType(), 1);
  // The place was mixed and untouched, so each tie keeps its own direction instead of taking a
  // common one.
  EXPECT_EQ(Data<DCsvTie>(t1)->GetTieDirection(), 0);
  EXPECT_EQ(Data<DCsvTie>(t2)->GetTieDirection(), 1);
  tie = Show<PCsvTie>(Select(list, {t1, t2}));
  Click(tie, IDC_TIE_ABOVE);
  Apply();
  // t2 is the tie that shows the change, from 1 to 0; t1 was above from the start.
  EXPECT_EQ(Data<DCsvTie>(t2)->GetTieDirection(), 0);
  EXPECT_EQ(Data<DCsvTie>(t2)->IsTieDirectionUser(), 1);
  EXPECT_EQ(Data<DCsvTie>(t2)->GetTieType(), 1);
}

TEST_F(CurvesPagesTest, SlurArcHeightAndEnds) {
  auto* s1 = Group(1, 1, new ECSlur);
  auto* s2 = Group(2, 1, new ECSlur);
  Data<DCsvSlur>(s1)->SetSlurArc(15);
  Data<DCsvSlur>(s2)->SetSlurArc(20);
  Data<DCsvSlur>(s1)->SetLeftEndAtNotehead(0, 0);
  Data<DCsvSlur>(s2)->SetLeftEndAtNotehead(1, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvSlur>(Select(list, {s1, s2}));
  // -1 is what the page shows for differing arcs, here 15 and 20. Applying with that text
  // untouched must not store it.
  EXPECT_EQ(Text(page, IDC_SLUR_ARC), "-1");
  EXPECT_EQ(Checked(page, IDC_SLUR_LEFT), BST_INDETERMINATE);
  Picture("slur-page-mixed.png");
  // Mixed arcs and ends left alone: only the place is written.
  Click(page, IDC_SLUR_ABOVE);
  Apply();
  EXPECT_EQ(Data<DCsvSlur>(s1)->GetSlurArc(), 15);
  EXPECT_EQ(Data<DCsvSlur>(s2)->GetSlurArc(), 20);
  EXPECT_EQ(Data<DCsvSlur>(s1)->IsLeftEndAtNotehead(), 0);
  EXPECT_EQ(Data<DCsvSlur>(s2)->IsLeftEndAtNotehead(), 1);
  // The arc is kept in 16 signed bits: a number past 32767 (which would be
  // stored as a negative arc) is refused with the range message.
  struct Case {
    const char* typed;
    // -1 can serve as the mark because the accepted arcs here start at 0.
    int stored;  // -1: refused
  } cases[] = {{"40000", -1}, {"32768", -1}, {"-3", -1}, {"32767", 32767}, {"0", 0}, {"25", 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Declared inside the loop so that each case counts its own messages.
    MessageLog log;
    page = Show<PCsvSlur>(Select(list, {s1, s2}));
    const int steps = UndoCount();
    page->SetDlgItemText(IDC_SLUR_ARC, c.typed);
    Apply();
    EXPECT_EQ(Messages().size(), c.stored < 0 ? 1u : 0u);
    // The step count tells a stored value from a refused one. Each accepted value differs from the
    // arcs before it (15 and 20, then 32767, then 0), so it is a real change and must add a step.
    EXPECT_EQ(UndoCount() > steps, c.stored >= 0);
    if (c.stored >= 0) {
      EXPECT_EQ(Data<DCsvSlur>(s1)->GetSlurArc(), c.stored);
      EXPECT_EQ(Data<DCsvSlur>(s2)->GetSlurArc(), c.stored);
    } else {
      // After a refusal the typed text was not applied, so the page is cancelled before the next
      // case shows it again.
      page->OnQueryCancel();
    }
  }
}

TEST_F(CurvesPagesTest, TupletPreviewFollowsTheFields) {
  auto* triplet = Group(1, 1, new ECTuplet(3, 2, 3));
  auto* other = Group(2, 1, new ECTuplet(3, 2, 3));
  auto* quintuplet = Group(1, 2, new ECTuplet(5, 4, 3));
  // The stored flag is inverted against the check box: 0 shows the bracket and checks the box, 1
  // hides it.
  Data<DCsvTuplet>(triplet)->SetBracket(0, 1);
  Data<DCsvTuplet>(other)->SetBracket(0, 1);
  Data<DCsvTuplet>(triplet)->SetFigure(1);
  Data<DCsvTuplet>(other)->SetFigure(1);
  MCInspectorEvents list;
  // Three in the time of two and five in the time of four share no single picture, so the preview
  // is hidden.
  auto* page = Show<PCsvTuple>(Select(list, {triplet, quintuplet}));
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->GetPreview().IsWindowVisible());
  Picture("tuplet-page-mixed.png");
  page = Show<PCsvTuple>(Select(list, {triplet, other}));
  ASSERT_TRUE(page->GetPreview().IsWindowVisible());
  auto* shown = dynamic_cast<ECTuplet*>(page->GetPreview().GetEvent());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->GetIrregular(), 3);
  // The previewed tuplet carries the values both selected tuplets share.
  EXPECT_EQ(Data<DCsvTuplet>(shown)->GetBracket(), 0);
  EXPECT_EQ(Data<DCsvTuplet>(shown)->GetFigure(), 1);
  EXPECT_EQ(Checked(page, IDC_TUPLE_BRACKET), BST_CHECKED);
  Picture("tuplet-page.png");
  // Unchecking "Show bracket" redraws without and stores the flag 1.
  Click(page, IDC_TUPLE_BRACKET);
  // The event is fetched again because the click redraws the preview. Nothing is applied yet, so
  // the flag 1 seen here comes from the check box alone.
  shown = dynamic_cast<ECTuplet*>(page->GetPreview().GetEvent());
  EXPECT_EQ(Data<DCsvTuplet>(shown)->GetBracket(), 1);
  Picture("tuplet-page-no-bracket.png");
  Click(page, IDC_TUPLE_BELOW);
  Apply();
  for (ECTuplet* t : {triplet, other}) {
    // One Apply stores both clicks, the bracket and the place, while the figure that was not
    // touched stays 1.
    EXPECT_EQ(Data<DCsvTuplet>(t)->GetBracket(), 1);
    EXPECT_EQ(Data<DCsvTuplet>(t)->GetTupletLocation(), 1);
    EXPECT_EQ(Data<DCsvTuplet>(t)->IsTupletLocationOverride(), 1);
    EXPECT_EQ(Data<DCsvTuplet>(t)->GetFigure(), 1);
  }
}

}  // namespace
}  // namespace penworktest
