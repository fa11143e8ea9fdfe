// The General page: offsets in tenths of the notehead height in the
// selected layout (rounded half away from zero both ways), split symbols
// moved point by point, hairpins by their ends, clamping, colour and hidden.
#include "grafton/DCsvSplit.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "penwork_support.h"

namespace penworktest {
namespace {

using namespace penwork;

class GeneralTest : public PenworkTest {
 protected:
  PCsvGeneral* ShowGeneral(MCInspectorEvents& events) {
    PCsvGeneral* page = Show<PCsvGeneral>(events);
    EXPECT_NE(page, nullptr);
    return page;
  }
  static CPoint Offset(ECBase* e, int point = 0, int part = 0) { return Data(e)->GetOffset(0, point, part); }
  std::vector<std::string> PageNamesOf(MCInspectorEvents& list) { return PageNames(list); }
  static std::vector<std::string> Own(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
      if (n.rfind("PCsv", 0) == 0) out.push_back(n);
    return out;
  }
  int h = NoteheadHeight();
};

// Layout units -> display units -> layout units: every display value reads
// back as written, negative ones too (half away from zero both ways).
TEST_F(GeneralTest, RoundingReadsBackEveryValue) {
  struct Case {
    int h, display, layout;
  } cases[] = {
      {120, 1, 12}, {120, -1, -12}, {120, 3, 36}, {120, -3, -36}, {120, 10000, 120000},
      {125, 1, 13}, {125, -1, -13}, {125, 3, 38}, {125, -3, -38}, {125, -10000, -125000},
      {7, 1, 1},    {7, -1, -1},    {1, 5, 1},    {0, 5, 1},  // a font without a height counts as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToLayout(c.display, c.h), c.layout) << c.h << " " << c.display;
    if (c.h >= 10) {
      EXPECT_EQ(ToDisplay(ToLayout(c.display, c.h), c.h), c.display) << c.h << " " << c.display;
    }
  }
  struct Clamp {
    int in, out;
  } clamps[] = {{40000, 32767}, {32767, 32767}, {32766, 32766}, {-32767, -32767}, {-32768, -32768}, {-40000, -32768}};
  for (const Clamp& c : clamps) EXPECT_EQ(ClampOffset(c.in), c.out) << c.in;
  EXPECT_GE(h, 1);
}

TEST_F(GeneralTest, RoundingTableThroughThePage) {
  ECNote* note = Note(1, 1, 0);
  MCInspectorEvents list;
  Select(list, {note});
  for (int value : {1, -1, 3, -3, 10000, -10000, 0}) {
    PCsvGeneral* page = ShowGeneral(list);
    ASSERT_NE(page, nullptr);
    Type(page, IDC_GENERAL_X, std::to_string(value).c_str());
    Type(page, IDC_GENERAL_Y, std::to_string(-value).c_str());
    Apply();
    EXPECT_EQ(Offset(note), CPoint(ClampOffset(ToLayout(value, h)), ClampOffset(ToLayout(-value, h)))) << value;
    ShowGeneral(list);
    if (std::abs(ToLayout(value, h)) < 32767) {
      EXPECT_EQ(page->m_nX, value);
      EXPECT_EQ(page->m_nY, -value);
      EXPECT_EQ(Text(page, IDC_GENERAL_X), std::to_string(value));
    }
  }
}

TEST_F(GeneralTest, MoveButtonsResetAndOneStepPerApply) {
  ECNote* a = Note(1, 1, 0);
  ECNote* b = Note(2, 1, 0);
  Data(a)->SetOffset(ToLayout(2, h), 0, 0, 0, 0);
  MCInspectorEvents list;
  Select(list, {a, b});
  PCsvGeneral* page = ShowGeneral(list);
  ASSERT_NE(page, nullptr);
  // The offsets differ: the spin edit is empty; the moves count from the first.
  EXPECT_EQ(Text(page, IDC_GENERAL_X), "");
  EXPECT_EQ(Text(page, IDC_GENERAL_Y), "0");
  Picture("penwork_general_mixed.png");
  // The move buttons sit around the reset button.
  CRect r, left, right, up, down;
  ::GetWindowRect(::GetDlgItem(page->m_hWnd, IDC_GENERAL_RESET), &r);
  ::GetWindowRect(::GetDlgItem(page->m_hWnd, IDC_GENERAL_LEFT), &left);
  ::GetWindowRect(::GetDlgItem(page->m_hWnd, IDC_GENERAL_RIGHT), &right);
  ::GetWindowRect(::GetDlgItem(page->m_hWnd, IDC_GENERAL_UP), &up);
  ::GetWindowRect(::GetDlgItem(page->m_hWnd, IDC_GENERAL_DOWN), &down);
  EXPECT_EQ(left, CRect(r.left - r.Width(), r.top, r.left, r.bottom));
  EXPECT_EQ(right, CRect(r.right, r.top, r.right + r.Width(), r.bottom));
  EXPECT_EQ(up, CRect(r.left, r.top - r.Height(), r.right, r.top));
  EXPECT_EQ(down, CRect(r.left, r.bottom, r.right, r.bottom + r.Height()));

  const int steps = UndoCount();
  for (int i = 0; i < 3; ++i) Click(page, IDC_GENERAL_RIGHT);
  EXPECT_EQ(Text(page, IDC_GENERAL_X), "5");
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(Offset(a), CPoint(ToLayout(5, h), 0));
  EXPECT_EQ(Offset(b), CPoint(ToLayout(5, h), 0));
  CString label;
  perf->GetUndoString(label, -1);
  EXPECT_EQ(std::string((LPCTSTR)label), "Edit Note");

  // From a uniform offset: three moves right from 0 give 3 units.
  Select(list, {b});
  ASSERT_EQ(ShowGeneral(list), page);
  Click(page, IDC_GENERAL_RESET);
  Apply();
  EXPECT_EQ(Offset(b), CPoint(0, 0));
  ShowGeneral(list);
  for (int i = 0; i < 3; ++i) Click(page, IDC_GENERAL_RIGHT);
  Click(page, IDC_GENERAL_DOWN);
  Apply();
  EXPECT_EQ(Offset(b), CPoint(ToLayout(3, h), ToLayout(-1, h)));

  // Reset and Apply put every symbol back; colour and hidden stay.
  Data(a)->SetColor(RGB(200, 0, 0));
  Data(a)->SetHidden(1);
  Select(list, {a, b});
  ShowGeneral(list);
  Click(page, IDC_GENERAL_RESET);
  Apply();
  EXPECT_EQ(Offset(a), CPoint(0, 0));
  EXPECT_EQ(Offset(b), CPoint(0, 0));
  EXPECT_EQ(Data(a)->GetPermanentColor(), RGB(200, 0, 0));
  EXPECT_TRUE(Data(a)->IsHidden());
  EXPECT_FALSE(Data(b)->IsHidden());

  // Nothing touched opens no step.
  const int before = UndoCount();
  ShowGeneral(list);
  Apply();
  EXPECT_EQ(UndoCount(), before);
}

TEST_F(GeneralTest, ColourAndHiddenOverMixedSelections) {
  ECNote* a = Note(1, 1, 0);
  ECNote* b = Note(1, 1, 1);
  Data(a)->SetColor(RGB(0, 0, 200));
  Data(b)->SetColor(RGB(0, 150, 0));
  Data(b)->SetHidden(1);
  MCInspectorEvents list;
  Select(list, {a, b});
  PCsvGeneral* page = ShowGeneral(list);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Checked(page, IDC_GENERAL_HIDDEN), BST_INDETERMINATE);
  auto* well = static_cast<MCColorButton*>(CWnd::FromHandlePermanent(::GetDlgItem(page->m_hWnd, IDC_GENERAL_COLOR)));
  ASSERT_NE(well, nullptr);
  EXPECT_EQ(well->GetColor(), 0u);  // mixed colours show black
  // Clicking the third state to checked hides both; the colours stay.
  Click(page, IDC_GENERAL_HIDDEN);
  while (Checked(page, IDC_GENERAL_HIDDEN) != BST_CHECKED) Click(page, IDC_GENERAL_HIDDEN);
  Apply();
  EXPECT_TRUE(Data(a)->IsHidden());
  EXPECT_TRUE(Data(b)->IsHidden());
  EXPECT_EQ(Data(a)->GetPermanentColor(), RGB(0, 0, 200));
  EXPECT_EQ(Data(b)->GetPermanentColor(), RGB(0, 150, 0));

  // Clicked back to the third state: nothing written, no step.
  Data(b)->SetHidden(0);
  ShowGeneral(list);
  const int steps = UndoCount();
  for (int i = 0; i < 3; ++i) Click(page, IDC_GENERAL_HIDDEN);
  EXPECT_EQ(Checked(page, IDC_GENERAL_HIDDEN), BST_INDETERMINATE);
  Apply();
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_TRUE(Data(a)->IsHidden());
  EXPECT_FALSE(Data(b)->IsHidden());

  // A colour chosen in the well goes to both.
  ShowGeneral(list);
  well->SetColor(RGB(10, 20, 30));
  page->SendMessage(WM_MCCOLORCHANGED, IDC_GENERAL_COLOR, RGB(10, 20, 30));
  Apply();
  EXPECT_EQ(Data(a)->GetPermanentColor(), RGB(10, 20, 30));
  EXPECT_EQ(Data(b)->GetPermanentColor(), RGB(10, 20, 30));
  Picture("penwork_general.png");
}

// Split symbols move every control point of their selected part by the
// difference the page makes to point 0; hairpins only their ends.
TEST_F(GeneralTest, SplitSymbolsMovePointByPoint) {
  ECNote* note = Note(1, 1, 0);
  auto* slur = Add(Conductor()->GetMeasure(1, 1), new ECSlur);
  slur->AddChild(Note(1, 1, 1), 1);
  slur->AddChild(Note(1, 1, 2), 1);
  auto* hairpin = Add(Conductor()->GetMeasure(1, 2), new ECDynamic(14, MCTime(2.0f)));
  auto* slurData = Data<DCsvSplit>(slur);
  auto* pinData = Data<DCsvSplit>(hairpin);
  ASSERT_NE(slurData, nullptr);
  ASSERT_NE(pinData, nullptr);
  const int points = slurData->GetControlSize();
  ASSERT_GE(points, 4);
  ASSERT_GE(pinData->GetControlSize(), 4);
  // Both show 2 across; the slur's points sit apart.
  Data(note)->SetOffset(ToLayout(2, h), 0, 0, 0, 0);
  for (int i = 0; i < points; ++i) slurData->SetOffset(ToLayout(2, h), 10 * i, 0, i, 0);
  MCInspectorEvents list;
  Select(list, {note, slur});
  EXPECT_EQ(Own(PageNamesOf(list)), std::vector<std::string>{"PCsvGeneral"});
  PCsvGeneral* page = ShowGeneral(list);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_GENERAL_X), "2");
  Type(page, IDC_GENERAL_X, "3");
  Apply();
  const int d = ToLayout(3, h) - ToLayout(2, h);
  EXPECT_EQ(Offset(note), CPoint(ToLayout(3, h), 0));
  for (int i = 0; i < points; ++i) EXPECT_EQ(Offset(slur, i), CPoint(ToLayout(2, h) + d, 10 * i)) << i;

  // A crescendo moved up by 1: points 0 and 3 only.
  for (int i = 0; i < 4; ++i) pinData->SetOffset(0, 5 * i, 0, i, 0);
  ShowGeneral(Select(list, {hairpin}));
  Click(page, IDC_GENERAL_UP);
  Apply();
  const int up = ToLayout(1, h);
  EXPECT_EQ(Offset(hairpin, 0), CPoint(0, up));
  EXPECT_EQ(Offset(hairpin, 1), CPoint(0, 5));
  EXPECT_EQ(Offset(hairpin, 2), CPoint(0, 10));
  EXPECT_EQ(Offset(hairpin, 3), CPoint(0, 15 + up));

  // 10000 display units pass the 16-bit offset: stored as 32767.
  ShowGeneral(Select(list, {note}));
  Type(page, IDC_GENERAL_Y, "10000");
  Apply();
  EXPECT_EQ(Offset(note).y, ToLayout(10000, h) >= 32767 ? 32767 : ToLayout(10000, h));
  EXPECT_EQ(Offset(note).x, ToLayout(3, h));
}

}  // namespace
}  // namespace penworktest
