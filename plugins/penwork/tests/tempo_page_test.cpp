// The tempo page: the form the kinds choose, the beat buttons of a
// constant tempo and what their changes write, the gradual form's dashed
// line and the pause form's place.
#include "grafton/DCsvTempo.h"
#include "kernwood/kinds/ECTempo.h"
#include "penwork/PenworkIdsIII.h"
#include "penwork/PenworkPagesIII.h"
#include "penwork_support.h"

namespace penworktest {
namespace {

// Checks how the tempo page picks one of its three forms from the kinds selected and what each
// form writes. Tempo() puts an element in the conductor staff's tempo envelope, Show brings up the
// page, and the tests then work on the form rather than the page, since the form owns the
// controls. After an Apply the page is shown again before the next change, so that it starts from
// the stored values. Mixed selections must show no value and leave untouched fields alone.
class TempoPageTest : public PenworkTest {
 protected:
  ECTempo* Tempo(int kind, float at, const char* text = "", float perMinute = 0, float beat = 1.0f, int figure = 0) {
    auto* tempo = new ECTempo((unsigned char)kind, MCTime(0.0f));
    MCTime t(at);
    tempo->SetTime(&t);
    tempo->SetText(text);
    // With perMinute left at 0 the element keeps the tempo it was constructed with.
    if (perMinute > 0) tempo->SetTempo(perMinute, beat);
    Conductor()->GetConductorStaff()->GetTempoEnv()->AddChild(tempo, 1);
    // Asks for the notation data first, because the next line uses it without a check.
    tempo->GetData(2, 1);
    Data<DCsvTempo>(tempo)->SetExpressionWithBeatEquals(figure, 0);
    return tempo;
  }
  // The beat buttons down: "01".."05", then "D".
  static std::string Down(PCsvTempoConstant* form) {
    std::string out;
    // The five figures add a number and a space, the last button a bare "D": a dotted quarter
    // reads "03 D" and a plain one "03 " with the space at its end.
    for (int i = 0; i < 6; ++i)
      if (auto* button =
              dynamic_cast<MCButton*>(CWnd::FromHandlePermanent(::GetDlgItem(form->m_hWnd, IDC_TEMPO_BEAT_FIRST + i)));
          button && button->GetButtonState())
        out += i < 5 ? "0" + std::to_string(i + 1) + " " : "D";
    return out;
  }
};

TEST_F(TempoPageTest, KindsChooseTheForm) {
  struct Case {
    std::vector<int> kinds;
    int form;
  } cases[] = {
      {{1}, 0}, {{0, 5}, 0}, {{22}, 1}, {{21, 23}, 1}, {{24}, 2}, {{29, 25}, 2}, {{22, 24}, -1}, {{1, 22}, -1},
  };
  MCInspectorEvents list;
  float at = 4.0f;
  for (const Case& c : cases) {
    list.RemoveAll();
    // Every tempo goes 4 later than the one before, the first at 8, because those of earlier cases
    // stay in the document.
    for (int kind : c.kinds) list.AddTail(Tempo(kind, at += 4.0f));
    auto* page = Show<PCsvTempo>(list);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetCurrentForm(), c.form) << c.kinds[0];
    // For form -1 no index matches, so all three forms must be hidden.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(page->GetForm(i)->IsWindowVisible() != 0, i == c.form) << c.kinds[0] << " form " << i;
    const char* names[3] = {"tempo-constant.png", "tempo-gradual.png", "tempo-pause.png"};
    // Only the cases of a single kind are pictured. They all have a form from 0 to 2, which keeps
    // the index inside names; a new single-kind case with form -1 would break that.
    if (c.kinds.size() == 1) Picture(names[c.form]);
    // A selection with no form applies nothing.
    const int steps = UndoCount();
    Apply();
    EXPECT_EQ(UndoCount(), steps);
  }
}

TEST_F(TempoPageTest, BeatButtonsShowAndChangeTheFigure) {
  MCInspectorEvents list;
  struct Shown {
    float beat;
    const char* down;
  } shown[] = {{1.5f, "03 D"}, {3.0f, "02 D"}, {1.0f, "03 "}, {0.25f, "05 "}, {6.0f, "01 D"}};
  // The beat is the figure's length, times 1.5 when the dot is down: 6.0 is 4.0 x 1.5, so "01 D",
  // and 3.0 is 2.0 x 1.5, so "02 D".
  for (const Shown& s : shown) {
    ECTempo* tempo = Tempo(1, 8.0f, "", 100, s.beat);
    auto* page = Show<PCsvTempo>(Select(list, {tempo}));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Down(static_cast<PCsvTempoConstant*>(page->GetForm(0))), s.down) << s.beat;
  }
  // A quarter made a half keeps the figure's 120: twice the speed.
  ECTempo* tempo = Tempo(1, 12.0f, "Allegro", 120, 1.0f, 1);
  auto* page = Show<PCsvTempo>(Select(list, {tempo}));
  auto* form = static_cast<PCsvTempoConstant*>(page->GetForm(0));
  Click(form, IDC_TEMPO_BEAT_FIRST + 1);
  EXPECT_EQ(Down(form), "02 ");
  Picture("tempo-constant-half.png");
  Apply();
  EXPECT_FLOAT_EQ(tempo->GetBeat(), 2.0f);
  EXPECT_FLOAT_EQ(tempo->GetTempo(2.0f), 120.0f);
  // The value counts quarters: 120 halves a minute are 120 x 2.0 = 240.
  EXPECT_FLOAT_EQ(tempo->GetValue(), 240.0f);
  EXPECT_EQ(Data<DCsvTempo>(tempo)->GetExpressionWithBeatEquals(), 1);
  // The button that is down raises: no figure, and kind 1 becomes 0.
  page = Show<PCsvTempo>(Select(list, {tempo}));
  form = static_cast<PCsvTempoConstant*>(page->GetForm(0));
  // The half is already down after the last Apply, so this click raises it and leaves no figure
  // chosen.
  Click(form, IDC_TEMPO_BEAT_FIRST + 1);
  EXPECT_EQ(Down(form), "");
  Apply();
  EXPECT_EQ(tempo->GetTempoType(), 0);
  EXPECT_EQ(Data<DCsvTempo>(tempo)->GetExpressionWithBeatEquals(), 0);
}

TEST_F(TempoPageTest, ClearedTextLeavesTheFigureAlone) {
  ECTempo* tempo = Tempo(1, 8.0f, "Lento", 60, 1.0f, 1);
  MCInspectorEvents list;
  auto* page = Show<PCsvTempo>(Select(list, {tempo}));
  CWnd* form = page->GetForm(0);
  EXPECT_EQ(Text(form, IDC_TEMPO_TEXT), "Lento");
  form->SetDlgItemText(IDC_TEMPO_TEXT, "");
  Apply();
  EXPECT_EQ(tempo->GetTempoType(), 1);
  // Clearing the text drops this flag from 1 to 0, while the kind stays 1 and the tempo stays 60.
  EXPECT_EQ(Data<DCsvTempo>(tempo)->GetExpressionWithBeatEquals(), 0);
  EXPECT_FLOAT_EQ(tempo->GetTempo(1.0f), 60.0f);
}

TEST_F(TempoPageTest, GradualDashedLineAndPausePlace) {
  ECTempo* a = Tempo(21, 8.0f, "accel.");
  ECTempo* b = Tempo(22, 16.0f, "rall.");
  Data<DCsvTempo>(a)->SetDisplayDashedLine(0);
  Data<DCsvTempo>(b)->SetDisplayDashedLine(1);
  MCInspectorEvents list;
  auto* page = Show<PCsvTempo>(Select(list, {a, b}));
  CWnd* form = page->GetForm(1);
  // One line is on and the other off, and the texts differ as well, so both controls start without
  // a value.
  EXPECT_EQ(Checked(form, IDC_TEMPO_DASHED), BST_INDETERMINATE);
  EXPECT_EQ(Text(form, IDC_TEMPO_TEXT), "");
  Picture("tempo-gradual-mixed.png");
  // The line left in its third state: only the text is written.
  form->SetDlgItemText(IDC_TEMPO_TEXT, "poco");
  Apply();
  EXPECT_EQ(a->GetText(), "poco");
  EXPECT_EQ(Data<DCsvTempo>(a)->GetDisplayDashedLine(), 0);
  EXPECT_EQ(Data<DCsvTempo>(b)->GetDisplayDashedLine(), 1);
  page = Show<PCsvTempo>(Select(list, {a, b}));
  Click(page->GetForm(1), IDC_TEMPO_DASHED);
  Apply();
  // Asks only that the two agree after the click, whichever state it gave.
  EXPECT_EQ(Data<DCsvTempo>(a)->GetDisplayDashedLine(), Data<DCsvTempo>(b)->GetDisplayDashedLine());

  ECTempo* p = Tempo(24, 20.0f);
  ECTempo* q = Tempo(25, 24.0f);
  // Only q is moved, so the places differ and neither radio button may be checked. Below is stored
  // as 1, which q already has; the Apply has to bring p to it.
  Data<DCsvTempo>(q)->SetLocation(1, 1);
  page = Show<PCsvTempo>(Select(list, {p, q}));
  form = page->GetForm(2);
  EXPECT_EQ(Radio(form, {IDC_TEMPO_ABOVE, IDC_TEMPO_BELOW}), -1);
  Click(form, IDC_TEMPO_BELOW);
  Apply();
  EXPECT_EQ(Data<DCsvTempo>(p)->GetLocation(), 1);
  EXPECT_EQ(Data<DCsvTempo>(q)->GetLocation(), 1);
}

}  // namespace
}  // namespace penworktest
