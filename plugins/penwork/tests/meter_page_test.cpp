// The meter page: the button a meter selects, the typed meter (also an
// additive one) with its refusals, the display numbers, and Apply adding a
// meter in place of every selected one.
#include "grafton/DCsvMeter.h"
#include "kernwood/kinds/ECMeter.h"
#include "message_support.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"
#include "penwork_support.h"

namespace penworktest {
namespace {

// Follows a meter from a button or typed text on the page into the meter map of the conductor
// staff. The fixture fills that map, lists it and turns its meters into text such as "3+2/8"; a
// test selects meters, shows the page, clicks or types, applies and compares. Applying a new meter
// replaces the selected ones, so the tests then list the map again instead of using their old
// pointers. Message boxes are recorded during each test, which lets refusals be counted.
class MeterPageTest : public PenworkTest {
 protected:
  ECConductorStaff* Staff0() { return Conductor()->GetConductorStaff(); }
  // The meters of the map, earliest first.
  std::vector<ECMeter*> Meters() {
    std::vector<ECMeter*> out;
    CTypedPtrList<MCEventList, ECBase*>* children = Staff0()->GetMeterEnv()->GetChildren();
    // Nothing is sorted here: the order is that of the child list itself, and children that are
    // not meters are passed over.
    for (POSITION pos = children->GetHeadPosition(); pos;)
      if (auto* m = dynamic_cast<ECMeter*>(children->GetNext(pos))) out.push_back(m);
    return out;
  }
  ECMeter* AddMeter(float at, int numerator, int denominator, int type) {
    auto* meter = new ECMeter((unsigned char)numerator, (unsigned char)denominator, (unsigned char)type);
    MCTime t(at);
    meter->SetTime(&t);
    Staff0()->GetMeterEnv()->AddChild(meter, 1);
    // The result is not used; the call is there so that the meter has notation data before a page
    // reads it.
    meter->GetData(2, 1);
    return meter;
  }
  // The index of the meter button that is down, -1 for none.
  static int Down(PCsvMeter* page) {
    // Button 6 is the one for a typed meter; the six before it have fixed meters.
    for (int i = 0; i < 7; ++i)
      if (page->GetButton(i).GetButtonState() == 1) return i;
    return -1;
  }
  static std::string Numbers(ECMeter* m) {
    std::string s = std::to_string(m->GetNumerator()) + "/" + std::to_string(m->GetDenominator());
    // A compound meter keeps its parts in a list: 2, 2 and 3 over 8 become "2+2+3/8". Only the
    // first denominator is read.
    if (m->GetMeterType() == ECMeter::kCompound) {
      s = "";
      for (INT_PTR i = 0; i < m->GetCompoundNumerator().GetSize(); ++i)
        s += (i ? "+" : "") + std::to_string(m->GetCompoundNumerator()[i]);
      s += "/" + std::to_string(m->GetCompoundDenominator()[0]);
    }
    return s;
  }
  void SetUp() override {
    PenworkTest::SetUp();
    // After the start-up, which answers message boxes itself.
    log = std::make_unique<MessageLog>();
  }
  void TearDown() override {
    // The log goes first, which puts back the earlier message box hook before the base class tears
    // down.
    log.reset();
    PenworkTest::TearDown();
  }
  std::unique_ptr<MessageLog> log;
};

// The numbers alone do not choose the button: 4/4 falls on 0 or on 3 depending on its type. The
// edits are filled only for a meter that has no button of its own, such as 7/8, and stay empty for
// the others.
TEST_F(MeterPageTest, AMeterSelectsItsButtonAndFillsTheEdits) {
  struct Case {
    const char* name;
    std::vector<int> numerators;
    int denominator, type, button;
    const char *top, *bottom;
  } cases[] = {
      {"4/4 numbers", {4}, 4, ECMeter::kComputeType, 0, "", ""},
      {"4/4 symbol", {4}, 4, ECMeter::kCommonTime, 3, "", ""},
      {"cut", {2}, 2, ECMeter::kCutTime, 4, "", ""},
      {"6/8", {6}, 8, ECMeter::kComputeType, 5, "", ""},
      {"7/8", {7}, 8, ECMeter::kComputeType, 6, "7", "8"},
      {"2+2+3/8", {2, 2, 3}, 8, -1, 6, "2+2+3", "8"},
  };
  // This one meter is changed in place for every row, so the selection made once stays valid and
  // each Show reads the new values.
  ECMeter* meter = Meters().front();
  MCInspectorEvents list;
  Select(list, {meter});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A type of -1 marks the additive row, whose parts go in as arrays: three numerators over one
    // denominator.
    if (c.type >= 0) {
      ASSERT_TRUE(meter->SetMeter((unsigned char)c.numerators[0], (unsigned char)c.denominator, (unsigned char)c.type));
    } else {
      CByteArray n, d;
      for (int v : c.numerators) n.Add((BYTE)v);
      d.Add((BYTE)c.denominator);
      ASSERT_TRUE(meter->SetMeter(n, d, 0));
    }
    auto* page = Show<PCsvMeter>(list);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Down(page), c.button);
    CString top, bottom;
    page->GetDlgItemText(IDC_METER_NUMERATOR, top);
    page->GetDlgItemText(IDC_METER_DENOMINATOR, bottom);
    EXPECT_EQ(std::string((const char*)top), c.top);
    EXPECT_EQ(std::string((const char*)bottom), c.bottom);
    if (c.button == 6 && c.numerators.size() > 1) Picture("meter-page-additive.png");
  }
}

TEST_F(MeterPageTest, TypedAdditiveMeterIsAppliedAndBadNumbersLeaveTheButton) {
  ECMeter* meter = Meters().front();
  MCInspectorEvents list;
  auto* page = Show<PCsvMeter>(Select(list, {meter}));
  ASSERT_NE(page, nullptr);
  // Compared by pointer below: a refused entry must leave the very same meter on the button.
  ECBase* before = page->GetButton(6).GetEvent();
  // Refused: a denominator of 0 or 6, a part above 255 (a byte would keep
  // 300 as 44), text that is no number.
  struct Bad {
    const char *top, *bottom;
  } bad[] = {{"3", "0"}, {"3", "6"}, {"300", "4"}, {"3+300", "8"}, {"3", "x"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(std::string(b.top) + "/" + b.bottom);
    // The numerator is emptied before the denominator changes, so that no meter forms from a
    // leftover. After the row 3/6, setting the denominator to 4 first would make 3/4, which is a
    // good meter.
    page->SetDlgItemText(IDC_METER_NUMERATOR, "");
    page->SetDlgItemText(IDC_METER_DENOMINATOR, b.bottom);
    page->SetDlgItemText(IDC_METER_NUMERATOR, b.top);
    PfUiProcessPending();
    EXPECT_EQ(page->GetButton(6).GetEvent(), before);
    EXPECT_EQ(Down(page), 0);
    EXPECT_FALSE(page->GetStates().IsChanged(PCsvMeter::kMeter));
  }
  page->SetDlgItemText(IDC_METER_NUMERATOR, "");
  page->SetDlgItemText(IDC_METER_DENOMINATOR, "8");
  // A space parts the numerators just as a plus does, so this is read as 3+2.
  page->SetDlgItemText(IDC_METER_NUMERATOR, "3 2");
  PfUiProcessPending();
  auto* typed = dynamic_cast<ECMeter*>(page->GetButton(6).GetEvent());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(Numbers(typed), "3+2/8");
  EXPECT_EQ(Down(page), 6);
  Picture("meter-page-typed.png");
  const int steps = UndoCount();
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  // Still one meter: the typed one took the place of the 4/4 at time 0 and was not added beside
  // it.
  ASSERT_EQ(Meters().size(), 1u);
  EXPECT_EQ(Numbers(Meters().front()), "3+2/8");
  EXPECT_EQ(Meters().front()->GetTime()->GetSeconds(), 0.0f);
}

TEST_F(MeterPageTest, EverySelectedMeterIsReplacedInTimeOrderInOneStep) {
  ECMeter* first = Meters().front();
  ECMeter* later = AddMeter(8.0f, 3, 4, ECMeter::kComputeType);
  MCInspectorEvents list;
  // Selected later one first: the adds still go earliest first.
  auto* page = Show<PCsvMeter>(Select(list, {later, first}));
  ASSERT_NE(page, nullptr);
  // 4/4 and 3/4 belong to different buttons, so none is down.
  EXPECT_EQ(Down(page), -1);
  const int steps = UndoCount();
  Click(page, IDC_METER_FIRST + 1);  // 2/2
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  std::vector<ECMeter*> now = Meters();
  ASSERT_EQ(now.size(), 2u);
  for (ECMeter* m : now) EXPECT_EQ(Numbers(m), "2/2");
  EXPECT_EQ(now[1]->GetTime()->GetSeconds(), 8.0f);
  // A single undo must bring back both old meters, each at its own place in the map.
  ASSERT_EQ(perf->Undo(1), 1);
  now = Meters();
  ASSERT_EQ(now.size(), 2u);
  EXPECT_EQ(Numbers(now[0]), "4/4");
  EXPECT_EQ(Numbers(now[1]), "3/4");
}

TEST_F(MeterPageTest, AMeterAnEarlierAddRemovedIsSkipped) {
  ECMeter* first = Meters().front();
  ECMeter* later = AddMeter(8.0f, 2, 2, ECMeter::kCutTime);
  MCInspectorEvents list;
  auto* page = Show<PCsvMeter>(Select(list, {first, later}));
  ASSERT_NE(page, nullptr);
  // Cut time at 0 makes the cut time at 8 redundant: the first add takes it
  // out, and nothing adds it back.
  Click(page, IDC_METER_FIRST + 4);
  Apply();
  std::vector<ECMeter*> now = Meters();
  // Two meters were selected, 4/4 at 0 and 2/2 at 8, and only the cut time at 0 is left.
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0]->GetMeterType(), ECMeter::kCutTime);
}

TEST_F(MeterPageTest, DisplayNumbersAndDivisions) {
  ECMeter* a = Meters().front();
  ECMeter* b = AddMeter(8.0f, 3, 4, ECMeter::kComputeType);
  auto* da = dynamic_cast<DCsvMeter*>(a->GetData(2, 1));
  auto* db = dynamic_cast<DCsvMeter*>(b->GetData(2, 1));
  // These are the numbers shown, not the meter itself: the 4/4 is shown as 2/2 and the 3/4 as 2/4.
  da->SetDisplayOverride(1);
  da->SetMeter(2, 2);
  db->SetDisplayOverride(1);
  db->SetMeter(2, 4);
  MCInspectorEvents list;
  auto* page = Show<PCsvMeter>(Select(list, {a, b}));
  ASSERT_NE(page, nullptr);
  // Mixed display numbers: empty and unchecked; untouched, nothing applied.
  EXPECT_EQ(Text(page, IDC_METER_DISPLAY_NUMERATOR), "");
  EXPECT_EQ(Text(page, IDC_METER_DISPLAY_DENOMINATOR), "");
  EXPECT_EQ(Checked(page, IDC_METER_DISPLAY), BST_UNCHECKED);
  Picture("meter-page-display-mixed.png");
  const int steps = UndoCount();
  Apply();
  EXPECT_EQ(UndoCount(), steps);
  // Divisions alone leave the display numbers of both.
  Click(page, IDC_METER_DIVISIONS);
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  // The data is fetched again after Apply, so the checks do not rely on the edit having kept the
  // same objects.
  da = dynamic_cast<DCsvMeter*>(a->GetData(2, 0));
  db = dynamic_cast<DCsvMeter*>(b->GetData(2, 0));
  EXPECT_TRUE(da->IsShowDivisions());
  EXPECT_TRUE(db->IsShowDivisions());
  EXPECT_EQ(da->GetDisplayDenominator(), 2);
  EXPECT_EQ(db->GetDisplayDenominator(), 4);
  EXPECT_TRUE(da->IsDisplayOverride() && db->IsDisplayOverride());
  // Shown numbers outside 1..255 are refused; 3/8 is taken.
  struct Case {
    const char *top, *bottom;
    bool accepted;
  } cases[] = {{"0", "4", false}, {"3", "256", false}, {"300", "4", false}, {"3", "8", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.top) + "/" + c.bottom);
    page = Show<PCsvMeter>(Select(list, {a}));
    // Messages and undo steps are counted anew for each row: a refusal gives one message and no
    // step, an accepted pair one step and no message.
    Messages().clear();
    const int before = UndoCount();
    page->SetDlgItemText(IDC_METER_DISPLAY_NUMERATOR, c.top);
    page->SetDlgItemText(IDC_METER_DISPLAY_DENOMINATOR, c.bottom);
    Apply();
    EXPECT_EQ(UndoCount(), before + (c.accepted ? 1 : 0));
    EXPECT_EQ(Messages().size(), c.accepted ? 0u : 1u);
    // The refused numbers would otherwise stay pending on the page when the next row shows it.
    if (!c.accepted) page->OnQueryCancel();
  }
  da = dynamic_cast<DCsvMeter*>(a->GetData(2, 0));
  EXPECT_EQ(da->GetDisplayNumerator(), 3);
  EXPECT_EQ(da->GetDisplayDenominator(), 8);
}

TEST_F(MeterPageTest, ANewMeterTakesTheDivisionsTickedWithIt) {
  MCInspectorEvents list;
  auto* page = Show<PCsvMeter>(Select(list, {Meters().front()}));
  ASSERT_NE(page, nullptr);
  Click(page, IDC_METER_FIRST + 2);  // 3/4
  Click(page, IDC_METER_DIVISIONS);
  Apply();
  // The selected meter has been replaced, so the tick must be found in the data of the new one,
  // which did not exist when the box was clicked.
  ECMeter* now = Meters().front();
  EXPECT_EQ(Numbers(now), "3/4");
  auto* data = dynamic_cast<DCsvMeter*>(now->GetData(2, 0));
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->IsShowDivisions());
  Picture("meter-page.png");
}

}  // namespace
}  // namespace penworktest
