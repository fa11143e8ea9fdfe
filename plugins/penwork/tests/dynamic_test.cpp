// The dynamic page: the form by type, the constant form's symbols and the
// placement table, the gradual form's dashed line, and the hairpin form's
// width and angle in tenths of the notehead height, with the values it
// refuses.
#include <cmath>

#include "grafton/DCsvDynamic.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "pages_ii_support.h"

namespace penworktest {
namespace {

class DynamicTest : public PenworkTest {
 protected:
  void SetUp() override {
    PenworkTest::SetUp();
    Conductor()->GetConductorStaff()->GetData(2, 1);
    u = PCsvDynamicHairpin::Unit(penwork::NoteheadHeight());
  }
  // Dynamic n (from 0) of a type, stored location, on beat n.
  ECDynamic* Dynamic(int n, int type, int location = 0) {
    auto* dynamic = new ECDynamic((BYTE)type, MCTime(ECDynamic::HasDuration((BYTE)type) ? 2.0f : 0.0f));
    MCTime time((float)n);
    dynamic->SetTime(&time);
    Add(Conductor()->GetMeasure(1, n < 4 ? 1 : 2), dynamic);
    Data<DCsvDynamic>(dynamic)->SetLocation((BYTE)location, 0);
    return dynamic;
  }
  // A hairpin from (100, y0) to (400, y3) in the positions, before offsets.
  ECDynamic* Hairpin(int n, int type, int y0, int y3) {
    ECDynamic* pin = Dynamic(n, type);
    auto* data = Data<DCsvDynamic>(pin);
    data->SetPosition(100, y0, 0, 0);
    data->SetPosition(400, y3, 3, 0);
    return pin;
  }
  template <class F>
  F* Form(PCsvDynamic* page) {
    return dynamic_cast<F*>(page->GetForm(page->GetCurrentForm()));
  }
  int u = 1;
};

TEST_F(DynamicTest, FormByTypeAndNothingWrittenWithoutOne) {
  struct Case {
    std::vector<int> types;
    int form, down;  // the form shown (-1 none), its symbol button down
    const char* picture;
  } cases[] = {
      {{5}, 0, 0, "penwork_dynamic_constant.png"},
      {{0}, 0, 9, nullptr},
      {{10}, 0, -1, nullptr},  // counts as no symbol
      {{16}, 0, -1, nullptr},
      {{11, 13}, 1, -1, "penwork_dynamic_gradual.png"},
      {{14, 15}, 2, -1, "penwork_dynamic_hairpin.png"},
      {{14, 5}, -1, -1, "penwork_dynamic_none.png"},
      {{12, 15}, -1, -1, nullptr},
  };
  MCInspectorEvents list;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types[0]);
    list.RemoveAll();
    int n = 0;
    for (int type : c.types) list.AddTail(Dynamic(n++, type));
    auto* page = Show<PCsvDynamic>(list);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetCurrentForm(), c.form);
    EXPECT_EQ(VisibleForm(page), c.form);
    if (c.form == 0) {
      EXPECT_EQ(Down(page->GetForm(0), IDC_DYNAMIC_SYMBOL_FIRST, 10), c.down);
    }
    if (c.picture) Picture(c.picture);
    const int steps = UndoCount();
    Apply();
    EXPECT_EQ(UndoCount(), steps);
    for (POSITION pos = list.GetHeadPosition(); pos;) {
      ECBase* d = list.GetNext(pos);
      d->GetParents().GetHead()->RemoveChild(d, 1);
    }
  }
}

TEST_F(DynamicTest, ConstantSymbolsAndPlacementTable) {
  ECDynamic* marks[] = {Dynamic(0, 3, 2), Dynamic(1, 6, 2), Dynamic(2, 9, 2)};
  MCInspectorEvents list;
  auto* page = Show<PCsvDynamic>(Select(list, {marks[0], marks[1], marks[2]}));
  ASSERT_NE(page, nullptr);
  auto* form = Form<PCsvDynamicConstant>(page);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Down(form, IDC_DYNAMIC_SYMBOL_FIRST, 10), -1);
  EXPECT_EQ(Radio(form, {IDC_DYNAMIC_ABOVE, IDC_DYNAMIC_BETWEEN, IDC_DYNAMIC_BELOW}), 1);
  Click(form, IDC_DYNAMIC_BELOW);
  Apply();
  for (ECDynamic* d : marks) {
    EXPECT_EQ(Data<DCsvDynamic>(d)->GetLocation(), 1);
    EXPECT_TRUE(Data<DCsvDynamic>(d)->IsLocationUser());
  }
  EXPECT_EQ(marks[1]->GetDynamicType(), 6);
  // Each radio index and its stored location; a symbol chosen by button.
  const int stored[] = {0, 2, 1};
  for (int index = 0; index < 3; ++index) {
    Show<PCsvDynamic>(Select(list, {marks[0]}));
    form = Form<PCsvDynamicConstant>(page);
    Click(form, IDC_DYNAMIC_ABOVE + index);
    Click(form, IDC_DYNAMIC_SYMBOL_FIRST + 5 + index);  // "D06".."D08": types 4, 3, 2
    Apply();
    EXPECT_EQ(Data<DCsvDynamic>(marks[0])->GetLocation(), stored[index]) << index;
    EXPECT_EQ(marks[0]->GetDynamicType(), 4 - index);
    Show<PCsvDynamic>(list);
    EXPECT_EQ(Radio(Form<PCsvDynamicConstant>(page), {IDC_DYNAMIC_ABOVE, IDC_DYNAMIC_BETWEEN, IDC_DYNAMIC_BELOW}),
              index);
  }
}

TEST_F(DynamicTest, GradualDashedLineLeavesTheLocation) {
  ECDynamic* a = Dynamic(0, 11, 1);
  ECDynamic* b = Dynamic(1, 12, 1);
  Data<DCsvDynamic>(a)->SetDisplayDashedLine(1);
  Data<DCsvDynamic>(b)->SetDisplayDashedLine(0);
  MCInspectorEvents list;
  auto* page = Show<PCsvDynamic>(Select(list, {a, b}));
  ASSERT_NE(page, nullptr);
  auto* form = Form<PCsvDynamicGradual>(page);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Radio(form, {IDC_DYNAMIC_ABOVE, IDC_DYNAMIC_BETWEEN, IDC_DYNAMIC_BELOW}), 2);
  EXPECT_EQ(Checked(form, IDC_DYNAMIC_DASHED), BST_INDETERMINATE);
  Click(form, IDC_DYNAMIC_DASHED);
  if (Checked(form, IDC_DYNAMIC_DASHED) != BST_CHECKED) Click(form, IDC_DYNAMIC_DASHED);
  Apply();
  for (ECDynamic* d : {a, b}) {
    EXPECT_EQ(Data<DCsvDynamic>(d)->GetDisplayDashedLine(), 1);
    EXPECT_EQ(Data<DCsvDynamic>(d)->GetLocation(), 1);
    EXPECT_FALSE(Data<DCsvDynamic>(d)->IsLocationUser());
  }
  Show<PCsvDynamic>(list);
  form = Form<PCsvDynamicGradual>(page);
  Click(form, IDC_DYNAMIC_BETWEEN);
  Apply();
  EXPECT_EQ(Data<DCsvDynamic>(a)->GetLocation(), 2);
  EXPECT_TRUE(Data<DCsvDynamic>(a)->IsLocationUser());
}

TEST_F(DynamicTest, HairpinWidthAndAngleInUnits) {
  // A level crescendo: its open end raised by 3 u and placed 3 u lower, so
  // both ends stand at 50.
  ECDynamic* level = Hairpin(0, 14, 50, 50 - 3 * u);
  auto* data = Data<DCsvDynamic>(level);
  data->SetHairpinEndYOffset(0, 3 * u, 0, 3);
  data->SetHairpinWidth(0, 6 * u, 0, 3);
  MCInspectorEvents list;
  auto* page = Show<PCsvDynamic>(Select(list, {level}));
  ASSERT_NE(page, nullptr);
  auto* form = Form<PCsvDynamicHairpin>(page);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Text(form, IDC_DYNAMIC_ANGLE), "3");  // from the end offset
  EXPECT_EQ(Text(form, IDC_DYNAMIC_WIDTH), "6");
  TypeText(form, IDC_DYNAMIC_ANGLE, "10");
  TypeText(form, IDC_DYNAMIC_WIDTH, "4");
  Apply();
  // tan(10 degrees) over the 300 units between points 0 and 3.
  EXPECT_EQ(data->GetHairpinEndYOffset(0, 0, 3), (int)std::lround(std::tan(10.0 / 57.29577951) * 300));
  EXPECT_EQ(data->GetHairpinWidth(0, 0), 4 * u);
  // Read back as typed, downwards too (rounded half away from zero), on a
  // hairpin whose ends stand level before their offsets.
  ECDynamic* flat = Hairpin(2, 14, 60, 60);
  Select(list, {flat});
  for (const char* angle : {"10", "-10", "-1", "0", "37", "89", "-89"}) {
    Show<PCsvDynamic>(list);
    form = Form<PCsvDynamicHairpin>(page);
    TypeText(form, IDC_DYNAMIC_ANGLE, angle);
    Apply();
    Show<PCsvDynamic>(list);
    EXPECT_EQ(Text(Form<PCsvDynamicHairpin>(page), IDC_DYNAMIC_ANGLE), angle);
  }
  for (const char* width : {"1", "3", "7", "25"}) {
    Show<PCsvDynamic>(list);
    TypeText(Form<PCsvDynamicHairpin>(page), IDC_DYNAMIC_WIDTH, width);
    Apply();
    Show<PCsvDynamic>(list);
    EXPECT_EQ(Text(Form<PCsvDynamicHairpin>(page), IDC_DYNAMIC_WIDTH), width);
  }

  // A stored width a little under 3 u shows 3: rounded, not cut.
  ASSERT_GT(u, 6);
  Data<DCsvDynamic>(flat)->SetHairpinWidth(0, 3 * u - 2, 0, 3);
  Show<PCsvDynamic>(list);
  EXPECT_EQ(Text(Form<PCsvDynamicHairpin>(page), IDC_DYNAMIC_WIDTH), "3");

  // A diminuendo's open end is point 0; hairpins of different widths show
  // -1.
  ECDynamic* dim = Hairpin(1, 15, 80, 80);
  Data<DCsvDynamic>(dim)->SetHairpinWidth(0, 2 * u, 0, 0);
  Show<PCsvDynamic>(Select(list, {dim}));
  form = Form<PCsvDynamicHairpin>(page);
  EXPECT_EQ(Text(form, IDC_DYNAMIC_WIDTH), "2");
  TypeText(form, IDC_DYNAMIC_ANGLE, "5");
  Apply();
  // Its open end goes up for a positive angle, so the line from point 0 to
  // point 3 has the angle typed, and the form shows it again.
  EXPECT_EQ(Data<DCsvDynamic>(dim)->GetHairpinEndYOffset(0, 0, 0),
            -(int)std::lround(std::tan(5.0 / 57.29577951) * 300));
  Show<PCsvDynamic>(list);
  EXPECT_EQ(Text(Form<PCsvDynamicHairpin>(page), IDC_DYNAMIC_ANGLE), "5");
  Show<PCsvDynamic>(Select(list, {level, dim}));
  EXPECT_EQ(Text(Form<PCsvDynamicHairpin>(page), IDC_DYNAMIC_WIDTH), "-1");
  Picture("penwork_dynamic_hairpin_mixed.png");
}

TEST_F(DynamicTest, HairpinRefusesWhatWouldNotFit) {
  ECDynamic* pin = Hairpin(0, 14, 50, 50);
  auto* data = Data<DCsvDynamic>(pin);
  data->SetHairpinWidth(0, 4 * u, 0, 3);
  MCInspectorEvents list;
  Select(list, {pin});
  const int maxWidth = 65535 / u;
  struct Case {
    int edit;
    std::string typed;
    bool refused;
  } cases[] = {
      {IDC_DYNAMIC_ANGLE, "90", true},  // its tangent has no bound
      {IDC_DYNAMIC_ANGLE, "-90", true},
      {IDC_DYNAMIC_ANGLE, "400", true},
      {IDC_DYNAMIC_ANGLE, "x", true},  // not a number
      {IDC_DYNAMIC_ANGLE, "89", false},
      {IDC_DYNAMIC_WIDTH, std::to_string(maxWidth + 1), true},  // half of it would pass 32767
      {IDC_DYNAMIC_WIDTH, "99999999", true},
      {IDC_DYNAMIC_WIDTH, std::to_string(maxWidth), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* page = Show<PCsvDynamic>(list);
    auto* form = Form<PCsvDynamicHairpin>(page);
    ASSERT_NE(form, nullptr);
    const CPoint end = data->GetOffset(0, 3, 0), wide = data->GetOffset(0, 2, 0);
    const int steps = UndoCount();
    TakeBoxes();
    TypeText(form, c.edit, c.typed.c_str());
    Apply();
    const std::vector<std::string> boxes = TakeBoxes();
    if (c.refused) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes[0].find(c.typed == "x" ? "integer" : "between"), std::string::npos) << boxes[0];
      EXPECT_EQ(UndoCount(), steps);
      EXPECT_EQ(data->GetOffset(0, 3, 0), end);
      EXPECT_EQ(data->GetOffset(0, 2, 0), wide);
      // The page stays changed: Apply is still there for a corrected value.
      EXPECT_TRUE(page->IsModified());
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_LE(std::abs(data->GetOffset(0, c.edit == IDC_DYNAMIC_WIDTH ? 2 : 3, 0).y), 32767);
    }
  }
  // A notehead too small for a tenth still has a unit.
  EXPECT_EQ(PCsvDynamicHairpin::Unit(5), 1);
  EXPECT_EQ(PCsvDynamicHairpin::Unit(0), 1);
  EXPECT_EQ(PCsvDynamicHairpin::Unit(25), 2);
  EXPECT_EQ(PCsvDynamicHairpin::EndOffset(89, 32767), 32767);
  EXPECT_EQ(PCsvDynamicHairpin::EndOffset(-89, 32767), -32768);
}

TEST_F(DynamicTest, HairpinFormWithoutConductorNotationReadsAndWritesNothing) {
  ECDynamic* pin = Hairpin(0, 14, 50, 50);
  Data<DCsvDynamic>(pin)->SetHairpinWidth(0, 4 * u, 0, 3);
  Conductor()->GetConductorStaff()->RemoveData(2);
  MCInspectorEvents list;
  auto* page = Show<PCsvDynamic>(Select(list, {pin}));
  ASSERT_NE(page, nullptr);
  auto* form = Form<PCsvDynamicHairpin>(page);
  ASSERT_NE(form, nullptr);
  TypeText(form, IDC_DYNAMIC_WIDTH, "9");
  Apply();
  EXPECT_EQ(Data<DCsvDynamic>(pin)->GetHairpinWidth(0, 0), 4 * u);
}

}  // namespace
}  // namespace penworktest
