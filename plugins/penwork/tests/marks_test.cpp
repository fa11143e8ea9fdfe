// The accidental, dot, glissando and beam pages: notation-data settings with
// the override flag, one data-edit command per Apply, mixed fields shown
// indeterminate and left alone.
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvGlissando.h"
#include "kernwood/kinds/ECGroup.h"
#include "penwork_support.h"

namespace penworktest {
namespace {

// Drives the pages of four kinds of marks against real notes and checks the notation data behind
// them. The fixture's helpers hang a mark on notes of staff 1 and preset its data directly; a test
// then selects marks, shows the page, reads its buttons, clicks, applies and reads the data back.
// The page pointer from the first Show is used again after later ones, so the tests count on the
// same page object being shown each time.
class MarksTest : public PenworkTest {
 protected:
  ECAccidental* Accidental(int note, int paren, int above) {
    auto* a = Add(Note(1, 1, note), new ECAccidental);
    Data<DCsvAccidental>(a)->SetParen(paren, 0);
    Data<DCsvAccidental>(a)->SetLocation(above, 0);
    return a;
  }
  ECDot* Dot(int note, int location) {
    auto* d = Add(Note(1, 1, note), new ECDot);
    Data<DCsvDot>(d)->SetLocation((unsigned char)location, 0);
    return d;
  }
  // The glissando joins two neighbouring notes, so the note after the given one must exist too.
  // Starting at 0 and at 2 uses notes 0-1 and 2-3, and the two lines share no note.
  ECGlissando* Glissando(int from, int type) {
    auto* g = Add(Conductor()->GetMeasure(1, 1), new ECGlissando);
    g->AddChild(Note(1, 1, from), 1);
    g->AddChild(Note(1, 1, from + 1), 1);
    Data<DCsvGlissando>(g)->SetGlissandoType(type);
    return g;
  }
  // A beam over notes of a measure of staff 1, in the voices given.
  ECBeam* Beam(int measure, std::initializer_list<int> voices) {
    auto* b = Add(Conductor()->GetMeasure(1, measure), new ECBeam);
    int i = 0;
    for (int voice : voices) {
      // One note is taken for each voice, from the first of the measure on: voices {0, 4} put note
      // 0 in voice 0 and note 1 in voice 4.
      ECNote* note = Note(1, measure, i++);
      note->SetVoiceTrack((BYTE)voice, 1);
      b->AddChild(note, 1);
    }
    return b;
  }
};

TEST_F(MarksTest, AccidentalParenthesesAndPlace) {
  ECAccidental* a = Accidental(0, 1, 0);
  ECAccidental* b = Accidental(1, 0, 0);
  MCInspectorEvents list;
  Select(list, {a, b});
  auto* page = Show<PCsvAccidental>(list);
  ASSERT_NE(page, nullptr);
  // One accidental has 1 stored and the other 0, so the box starts in its third state.
  EXPECT_EQ(Checked(page, IDC_ACCIDENTAL_PAREN), BST_INDETERMINATE);
  EXPECT_EQ(Radio(page, {IDC_ACCIDENTAL_ABOVE, IDC_ACCIDENTAL_BEFORE}), 1);  // stored 0: before the note
  Picture("penwork_accidental.png");
  while (Checked(page, IDC_ACCIDENTAL_PAREN) != BST_CHECKED) Click(page, IDC_ACCIDENTAL_PAREN);
  // Counted just before Apply, so the difference below is Apply's own: two accidentals changed,
  // one step.
  const int steps = UndoCount();
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  for (ECAccidental* x : {a, b}) {
    EXPECT_EQ(Data<DCsvAccidental>(x)->GetParen(), 1);
    EXPECT_EQ(Data<DCsvAccidental>(x)->GetLocation(), 0);
  }
  // "Above note" stores 1.
  Show<PCsvAccidental>(list);
  Click(page, IDC_ACCIDENTAL_ABOVE);
  Apply();
  for (ECAccidental* x : {a, b}) EXPECT_EQ(Data<DCsvAccidental>(x)->GetLocation(), 1);
  // An accidental without notation data is skipped both ways.
  auto* bare = Add(Note(1, 1, 2), new ECAccidental, false);
  // The accidental without data comes first in the selection, so the page must take its state from
  // the second one, whose parentheses were set to 1 above.
  Select(list, {bare, a});
  Show<PCsvAccidental>(list);
  EXPECT_EQ(Checked(page, IDC_ACCIDENTAL_PAREN), BST_CHECKED);
  Click(page, IDC_ACCIDENTAL_BEFORE);
  Apply();
  // Looked up with 0, which does not make the data; a result here would mean that Apply had given
  // the accidental some.
  EXPECT_EQ(bare->GetData(2, 0), nullptr);
  EXPECT_EQ(Data<DCsvAccidental>(a)->GetLocation(), 0);
}

// The stored code is not the button's index: 2 means above, the first button, and 0 means below,
// the second. A dot of each kind in one selection leaves neither button checked.
TEST_F(MarksTest, DotPlaceByIndex) {
  ECDot* a = Dot(0, 2);
  ECDot* b = Dot(1, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvDot>(Select(list, {a}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Radio(page, {IDC_DOT_ABOVE, IDC_DOT_BELOW}), 0);
  Show<PCsvDot>(Select(list, {a, b}));
  EXPECT_EQ(Radio(page, {IDC_DOT_ABOVE, IDC_DOT_BELOW}), -1);
  Picture("penwork_dot.png");
  Click(page, IDC_DOT_BELOW);
  Apply();
  EXPECT_EQ(Data<DCsvDot>(a)->GetLocation(), 0);
  EXPECT_EQ(Data<DCsvDot>(b)->GetLocation(), 0);
  Show<PCsvDot>(list);
  // The way back shows that above is written as 2 to both dots, whatever each of them started
  // with.
  Click(page, IDC_DOT_ABOVE);
  Apply();
  EXPECT_EQ(Data<DCsvDot>(a)->GetLocation(), 2);
  EXPECT_EQ(Data<DCsvDot>(b)->GetLocation(), 2);
}

TEST_F(MarksTest, GlissandoStyle) {
  ECGlissando* wave = Glissando(0, 0);
  ECGlissando* line = Glissando(2, 1);
  MCInspectorEvents list;
  Select(list, {wave, line});
  auto* page = Show<PCsvGlissando>(list);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Radio(page, {IDC_GLISSANDO_WAVE, IDC_GLISSANDO_LINE}), -1);
  Picture("penwork_glissando.png");
  const int steps = UndoCount();
  Apply();  // the style untouched: nothing written
  EXPECT_EQ(UndoCount(), steps);
  EXPECT_EQ(Data<DCsvGlissando>(wave)->GetGlissandoType(), 0);
  EXPECT_EQ(Data<DCsvGlissando>(line)->GetGlissandoType(), 1);
  // Once a style is clicked the field is no longer mixed, and the value goes to both glissandos,
  // including the one that already has it.
  Click(page, IDC_GLISSANDO_LINE);
  Apply();
  EXPECT_EQ(Data<DCsvGlissando>(wave)->GetGlissandoType(), 1);
  EXPECT_EQ(Data<DCsvGlissando>(line)->GetGlissandoType(), 1);
}

TEST_F(MarksTest, BeamLocationMidwayAndDirection) {
  // Cross-staff beams need a grand staff and voices of both staves.
  static_cast<ECStaff*>(Conductor()->GetTrack(1, 1, 0))->SetStaffType(1);
  // Voice 4 makes the first beam cross the staves. The second also has two voices, 0 and 1, but
  // both belong to one staff, so it cannot go midway.
  ECBeam* cross = Beam(1, {0, 4});
  ECBeam* plain = Beam(2, {0, 1});
  // The checks of the midway button below mean something only if the two beams differ here.
  ASSERT_EQ(Data<DCsvBeam>(cross)->EnableCrossStaffMidwayBeam(), 1);
  ASSERT_EQ(Data<DCsvBeam>(plain)->EnableCrossStaffMidwayBeam(), 0);
  Data<DCsvBeam>(cross)->SetMidwayBeam(1, 1);
  Data<DCsvBeam>(cross)->SetDirection(1, 0);
  // Directions 1 and 2 are set apart on purpose, so that selecting both beams later gives a mixed
  // direction.
  Data<DCsvBeam>(plain)->SetDirection(2, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvBeam>(Select(list, {cross}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Radio(page, {IDC_BEAM_ABOVE, IDC_BEAM_BELOW, IDC_BEAM_MIDWAY}), 2);
  EXPECT_TRUE(page->GetDlgItem(IDC_BEAM_MIDWAY)->IsWindowEnabled());
  Picture("penwork_beam.png");
  // "Above notes" clears the midway placement; both with the override flag.
  Click(page, IDC_BEAM_ABOVE);
  Apply();
  EXPECT_EQ(Data<DCsvBeam>(cross)->GetMidwayBeam(), 0);
  EXPECT_EQ(Data<DCsvBeam>(cross)->GetLocation(), 0);
  EXPECT_EQ(Data<DCsvBeam>(cross)->GetLocationOverride(), 1);
  // The direction was not clicked, so it keeps the 1 from the setup while the placement changes.
  EXPECT_EQ(Data<DCsvBeam>(cross)->GetDirection(), 1);
  // Beams that differ in direction: none checked; none can go midway.
  Show<PCsvBeam>(Select(list, {plain}));
  EXPECT_FALSE(page->GetDlgItem(IDC_BEAM_MIDWAY)->IsWindowEnabled());
  Show<PCsvBeam>(Select(list, {cross, plain}));
  EXPECT_EQ(Radio(page, {IDC_BEAM_HORIZONTAL, IDC_BEAM_ASCENDING, IDC_BEAM_DESCENDING}), -1);
  EXPECT_TRUE(page->GetDlgItem(IDC_BEAM_MIDWAY)->IsWindowEnabled());  // mixed lets it be chosen
  Click(page, IDC_BEAM_HORIZONTAL);
  Apply();
  EXPECT_EQ(Data<DCsvBeam>(cross)->GetDirection(), 0);
  EXPECT_EQ(Data<DCsvBeam>(plain)->GetDirection(), 0);
  EXPECT_EQ(Data<DCsvBeam>(plain)->GetLocationOverride(), 0);  // the location untouched
}

}  // namespace
}  // namespace penworktest
