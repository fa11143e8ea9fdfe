// Undo and redo of every page's Apply, compared as pictures of the whole
// tree with each element's notation data (offsets per layout, colour,
// hidden, flags with the overrides, each kind's values) and the staff
// groups' barline flags.
#include "grafton/DCsvAccent.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvGlissando.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/MCStaffGroup.h"
#include "penwork_support.h"
#include "structure_support.h"

namespace penworktest {
namespace {

// Writes each element's notation data, and for the conductor staff its staff groups, as text for
// the tree pictures that RoundTrip compares. The fixture hooks it into structure::DescribeMore()
// while a test runs. The single test goes through the pages one after another on the same score,
// so elements added for one page are still in the tree for the next, and ends by checking that an
// untouched page leaves the undo count alone.
std::string DescribeNotation(ECBase* e) {
  std::ostringstream out;
  if (auto* data = dynamic_cast<DCsvBase*>(e->GetData(2, 0))) {
    out << " data flags=" << std::hex << data->GetFlagsValue() << std::dec << " colour=" << data->GetPermanentColor();
    // Layouts 0 and 1 are both printed, so a change or an undo that reaches the wrong one of them
    // shows up.
    for (BYTE layout = 0; layout < 2; ++layout) {
      const CPoint p = data->GetOffset(layout, 0, 0);
      out << " off" << (int)layout << "=" << p.x << "," << p.y;
    }
    if (auto* beam = dynamic_cast<DCsvBeam*>(data))
      out << " beam=" << beam->GetLocation() << beam->GetLocationOverride() << beam->GetMidwayBeam()
          << (int)beam->GetDirection();
  }
  if (auto* accent = dynamic_cast<ECAccent*>(e)) out << " accent=" << (int)accent->GetAccentType();
  if (auto* barline = dynamic_cast<ECBarline*>(e)) out << " barline=" << (int)barline->GetBarlineType();
  if (auto* brac = dynamic_cast<ECBrac*>(e)) out << " brac=" << (int)brac->GetBracType() << "#" << brac->GetGroupID();
  if (auto* staff = dynamic_cast<ECConductorStaff*>(e)) {
    out << " groups=";
    // The barline flag is kept in the staff group and not in the bracket, so it has to be printed
    // from here. Slots not in use are skipped; a group with id 2 whose bar spans it prints "2:1,".
    for (MCGroup::GroupTable* t : {&staff->GetGroup().GetPrimaryGroup(), &staff->GetGroup().GetSecondaryGroup()})
      for (INT_PTR i = 0; i < t->GetSize(); ++i)
        if ((*t)[i].IsInUse()) out << (*t)[i].GetId() << ":" << (*t)[i].IsBarEntireGroup() << ",";
  }
  return out.str();
}

class UndoTest : public PenworkTest {
 protected:
  void SetUp() override {
    PenworkTest::SetUp();
    structure::DescribeMore() = &DescribeNotation;
  }
  void TearDown() override {
    // Cleared because the hook outlives the fixture and would otherwise describe the pictures of
    // later tests.
    structure::DescribeMore() = nullptr;
    PenworkTest::TearDown();
  }
};

TEST_F(UndoTest, EveryPageApplyIsOneStepBackAndForth) {
  ECNote* a = Note(1, 1, 0);
  ECNote* b = Note(2, 1, 1);
  MCInspectorEvents list;
  Select(list, {a, b});
  RoundTrip<PCsvGeneral>("general", list, [&](PCsvGeneral* page) {
    Click(page, IDC_GENERAL_RIGHT);
    Click(page, IDC_GENERAL_DOWN);
    Click(page, IDC_GENERAL_HIDDEN);
    // The message stands in for the colour control's own notice; SendMessage returns only after
    // the page has handled it.
    page->SendMessage(WM_MCCOLORCHANGED, IDC_GENERAL_COLOR, 0);
  });

  auto* accent = Add(a, new ECAccent(4));
  Select(list, {accent});
  RoundTrip<PCsvAccent>("accent", list, [&](PCsvAccent* page) {
    CWnd* form = page->GetForm(0);
    Click(form, IDC_ACCENT_SYMBOL_FIRST + 5);
    Click(form, IDC_ACCENT_BELOW);
  });

  auto* accidental = Add(b, new ECAccidental);
  Select(list, {accidental});
  RoundTrip<PCsvAccidental>("accidental", list, [&](PCsvAccidental* page) {
    Click(page, IDC_ACCIDENTAL_PAREN);
    Click(page, IDC_ACCIDENTAL_ABOVE);
  });

  auto* dot = Add(a, new ECDot);
  Select(list, {dot});
  RoundTrip<PCsvDot>("dot", list, [&](PCsvDot* page) { Click(page, IDC_DOT_ABOVE); });

  auto* beam = Add(Conductor()->GetMeasure(1, 2), new ECBeam);
  // The notes are put under the beam before RoundTrip starts, so this regrouping is not part of
  // the step being undone.
  beam->AddChild(Note(1, 2, 0), 1);
  beam->AddChild(Note(1, 2, 1), 1);
  Select(list, {beam});
  RoundTrip<PCsvBeam>("beam", list, [&](PCsvBeam* page) {
    Click(page, IDC_BEAM_BELOW);
    Click(page, IDC_BEAM_DESCENDING);
  });

  auto* glissando = Add(Conductor()->GetMeasure(2, 2), new ECGlissando);
  glissando->AddChild(Note(2, 2, 0), 1);
  glissando->AddChild(Note(2, 2, 1), 1);
  Select(list, {glissando});
  RoundTrip<PCsvGlissando>("glissando", list, [&](PCsvGlissando* page) { Click(page, IDC_GLISSANDO_LINE); });

  auto* barline = Add(Conductor()->GetMeasure(0, 1), new ECBarline, false);
  Select(list, {barline});
  RoundTrip<PCsvBarline>("barline", list, [&](PCsvBarline* page) { Click(page, IDC_BARLINE_FIRST + 3); });

  int id = -1;
  // GroupStaves reports the new group's id through the last argument. The assertion ends the test
  // if grouping fails, since an id still at -1 would become 255 in the BYTE cast below.
  ASSERT_EQ(Conductor()->GetConductorStaff()->GroupStaves(1, 2, 1, id), 1);
  auto* brac = new ECBrac(0);
  brac->SetGroupID((BYTE)id, 1);
  Add(Conductor()->GetMeasure(0, 1), brac);
  Select(list, {brac});
  RoundTrip<PCsvBrac>("bracket", list, [&](PCsvBrac* page) {
    Click(page, IDC_BRAC_BRACKET);
    Click(page, IDC_BRAC_BREAK);
  });

  // Nothing touched opens no step.
  const int steps = UndoCount();
  // The page is shown and applied without an edit. Comparing counts works only while the undo list
  // has room: at its limit of ten, a new step would push out the oldest and leave the count the
  // same. The test makes eight round trips before this.
  Show<PCsvGeneral>(Select(list, {a}));
  Apply();
  EXPECT_EQ(UndoCount(), steps);
}

}  // namespace
}  // namespace penworktest
