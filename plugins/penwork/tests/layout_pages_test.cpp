// The "&System" and "&Staff" pages of measures on a laid-out score: what
// they show for a selection, what Apply writes through the layout command
// (one item per page and per system), the alignment button's states, the
// "Between" edit of split staves, and numbers typed outside the ranges.
#include "layout_support.h"
#include "message_support.h"

namespace penworktest {
namespace {

class LayoutPagesTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // After the start-up, which answers message boxes itself.
    log = std::make_unique<MessageLog>();
  }
  void TearDown() override {
    log.reset();
    LayoutTest::TearDown();
  }
  std::unique_ptr<MessageLog> log;
};

TEST_F(LayoutPagesTest, MeasuresPerSystemOfTwoSystemsIsOneStepWithOneItemPerSystem) {
  MCInspectorEvents list;
  // Two measures of the 4-measure system and one of the 6-measure system.
  Select(list, {M(1, 1), M(2, 2), M(1, FirstOf(1))});
  auto* page = Show<PCsvSystemPage>(list);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->GetMeasuresEdit().GetIndeterminate());
  EXPECT_FALSE(page->GetSystemsEdit().GetIndeterminate());
  EXPECT_EQ(Text(page, IDC_SYSTEM_SYSTEMS), "6");
  Picture("system-page-mixed.png");
  const int steps = UndoCount();
  Type(page, IDC_SYSTEM_MEASURES, "5");
  EXPECT_FALSE(page->GetMeasuresEdit().GetIndeterminate());
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(Items(CCsvEditLayoutItem::kSystem), 2);
  EXPECT_EQ(Items(CCsvEditLayoutItem::kPage), 0);
  for (int s : {0, 1}) {
    EXPECT_EQ(System(s)->GetNumberOfMeasures(), 5) << s;
    EXPECT_TRUE(System(s)->IsNumberOfMeasuresOverride()) << s;
  }
  EXPECT_EQ(System(2)->GetNumberOfMeasures(), 5);
  EXPECT_FALSE(System(2)->IsNumberOfMeasuresOverride());
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(System(0)->GetNumberOfMeasures(), 4);
  EXPECT_EQ(System(1)->GetNumberOfMeasures(), 6);
}

TEST_F(LayoutPagesTest, FewerSystemsPerPageDropsTheMeasuresEditOfALostSystem) {
  MCInspectorEvents list;
  Select(list, {M(1, FirstOf(4))});  // the fifth system
  auto* page = Show<PCsvSystemPage>(list);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_SYSTEM_MEASURES), "5");
  Type(page, IDC_SYSTEM_SYSTEMS, "3");
  Type(page, IDC_SYSTEM_MEASURES, "7");
  Apply();
  EXPECT_EQ(Page()->GetSystemsPerPage(1), 3);
  EXPECT_TRUE(Page()->IsSystemsPerPageOverride());
  EXPECT_EQ(Items(CCsvEditLayoutItem::kPage), 1);
  EXPECT_EQ(Items(CCsvEditLayoutItem::kSystem), 0);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(System(s)->GetNumberOfMeasures(), kMeasures[s]) << s;
}

TEST_F(LayoutPagesTest, AlignmentButtonStatesMapToTheirCodes) {
  // The four states show spread (3), top (0), bottom (1) and middle (2);
  // each click steps to the next, after the last back to the first.
  struct Case {
    int justify, loaded, clicks, applied;
  } cases[] = {
      {3, 0, 0, 3}, {0, 1, 0, 0}, {1, 2, 0, 1}, {2, 3, 0, 2}, {0, 1, 1, 1}, {2, 3, 1, 3}, {0, 1, 4, 0},
  };
  MCInspectorEvents list;
  Select(list, {M(2, 3)});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.justify << " +" << c.clicks);
    Page()->SetJustify((BYTE)c.justify);
    auto* page = Show<PCsvSystemPage>(list);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAlignButton().GetButtonState(), c.loaded);
    for (int i = 0; i < c.clicks; ++i) MouseClick(page, IDC_SYSTEM_ALIGN);
    EXPECT_EQ(page->GetAlignButton().GetButtonState(), (c.loaded + c.clicks) % 4);
    if (c.justify == 0 && c.clicks == 0) Picture("system-page.png");
    Apply();
    EXPECT_EQ(Page()->GetJustify(), c.applied);
  }
}

TEST_F(LayoutPagesTest, BetweenShownOnlyWhenEveryMeasureIsOnASplitStaff) {
  static_cast<ECStaff*>(Conductor()->GetTrack(1, 2, 0))->SetStaffType(1);
  struct Case {
    std::vector<ECBase*> measures;
    bool shown;
  } cases[] = {
      {{M(1, 1)}, false},
      {{M(2, 1)}, true},
      {{M(2, 1), M(2, 7)}, true},
      {{M(1, 1), M(2, 1)}, false},
  };
  MCInspectorEvents list;
  for (const Case& c : cases) {
    list.RemoveAll();
    for (ECBase* m : c.measures) list.AddTail(m);
    auto* page = Show<PCsvSpacing>(list);
    ASSERT_NE(page, nullptr);
    for (int id : {IDC_SPACING_BETWEEN_LABEL, IDC_SPACING_BETWEEN})
      EXPECT_EQ(page->GetDlgItem(id)->IsWindowVisible() != 0, c.shown) << c.measures.size() << " " << id;
    if (c.shown && c.measures.size() == 1) Picture("staff-page-split.png");
  }
}

TEST_F(LayoutPagesTest, LyricsAboveRewritesTheStaffsOtherValues) {
  MCInspectorEvents list;
  // Staff 2 in the first two systems; the first system's symbols differ.
  Select(list, {M(2, 1), M(2, FirstOf(1))});
  auto* page = Show<PCsvSpacing>(list);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_SPACING_ABOVE), "3");
  EXPECT_EQ(Text(page, IDC_SPACING_LYRICS_ABOVE), "7");
  Picture("staff-page.png");
  // The measure's own ledger counts differ from the system's: they are
  // the ones written back.
  const int steps = UndoCount();
  Type(page, IDC_SPACING_LYRICS_ABOVE, "12");
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(Items(CCsvEditLayoutItem::kSystem), 2);
  for (int s : {0, 1}) {
    SCOPED_TRACE(s);
    MCSystem* system = System(s);
    EXPECT_EQ(system->GetLyricDeltaAbove(1), 12);
    EXPECT_EQ(system->GetLyricDeltaBelow(1), 6);
    EXPECT_EQ(system->GetAboveStaffDelta(1), 11 + s);
    EXPECT_EQ(system->GetBelowStaffDelta(1), 21 + s);
    EXPECT_EQ(system->GetLedgersAboveStaff(1), 3);
    EXPECT_EQ(system->GetLedgersBelowStaff(1), 4);
    EXPECT_EQ(system->GetLedgersBetweenStaff(1), 5);
    // The other staff keeps its values.
    EXPECT_EQ(system->GetLyricDeltaAbove(0), 6);
    EXPECT_EQ(system->GetLedgersAboveStaff(0), 2);
  }
}

// A number outside an edit's range would be kept wrapped in the 6-, 7- or
// 8-bit field: Apply refuses it with the range message and writes nothing.
TEST_F(LayoutPagesTest, NumbersOutsideTheRangesAreRefused) {
  struct Case {
    bool system;
    int id;
    const char* typed;
    bool accepted;
  } cases[] = {
      {false, IDC_SPACING_ABOVE, "64", false},         {false, IDC_SPACING_ABOVE, "63", true},
      {false, IDC_SPACING_LYRICS_BELOW, "64", false},  {false, IDC_SPACING_SYMBOLS_ABOVE, "128", false},
      {false, IDC_SPACING_SYMBOLS_BELOW, "127", true}, {true, IDC_SYSTEM_MEASURES, "0", false},
      {true, IDC_SYSTEM_MEASURES, "256", false},       {true, IDC_SYSTEM_SYSTEMS, "300", false},
      {true, IDC_SYSTEM_SYSTEMS, "255", true},
  };
  MCInspectorEvents list;
  Select(list, {M(1, 1)});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.typed);
    PCsvPage* page = c.system ? (PCsvPage*)Show<PCsvSystemPage>(list) : (PCsvPage*)Show<PCsvSpacing>(list);
    ASSERT_NE(page, nullptr);
    Messages().clear();
    items.clear();
    Type(page, c.id, c.typed);
    Apply();
    EXPECT_EQ(Messages().size(), c.accepted ? 0u : 1u);
    EXPECT_EQ(items.empty(), !c.accepted);
    // A refused page keeps its edits pending: put it back as read.
    if (!c.accepted) page->OnQueryCancel();
  }
}

}  // namespace
}  // namespace penworktest
