// The tempo page and its three forms.
#include "engine_support.h"
#include "inspector/PCsqTempo.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECTempo.h"

namespace inspectortest {
namespace {

// Tests the tempo page, which picks one of three forms from the types of the selected marks: a
// constant tempo, a gradual change or a pause. The fixture puts marks into the conductor staff's
// tempo envelope, and the tests show them, edit the form and apply through the sheet. They then
// check the marks themselves, with an undo where the edit has to be a single step. A page stays in
// use from one selection to the next, so page and form pointers taken early in a test serve for
// its later selections too.
class TempoTest : public EnginePageTest {
 protected:
  // A tempo of zero leaves the mark's own tempo alone. The beat is the unit the tempo counts, in
  // quarters: 1.0 is a quarter and 0.5 an eighth. The length goes to the constructor, while time
  // and tempo are set before the mark joins the envelope.
  ECTempo* Mark(int type, float time, float tempo = 0.0f, float beat = 1.0f, float length = 2.0f) {
    auto* mark = new ECTempo((unsigned char)type, MCTime(length));
    MCTime t(time);
    mark->SetTime(&t);
    if (tempo > 0.0f) mark->SetTempo(tempo, beat);
    doc->GetBaseEvent()->GetConductor()->GetConductorStaff()->GetTempoEnv()->AddChild(mark, 1);
    return mark;
  }
  PCsqTempo* Show(MCInspectorEvents& events) {
    EXPECT_EQ(sheet->ShowProperties(events), 1);
    return dynamic_cast<PCsqTempo*>(sheet->GetActivePage());
  }
  // The numbers compared in these tests are quarter notes: bar 4, beat 1 in 4/4 is 3 * 4 = 12.
  static float At(ECBase* event) { return event->GetTime()->GetSeconds(); }
};

TEST_F(TempoTest, EachTypeGetsItsForm) {
  // Types 21 to 23 take form 1, types 24 to 26 and 29 take form 2, and the rest take form 0.
  const int forms[30] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 2};
  for (int type = 0; type < 30; ++type) EXPECT_EQ(PCsqTempo::FormOfType(type), forms[type]) << type;
  // A type beyond the table also falls back to form 0.
  EXPECT_EQ(PCsqTempo::FormOfType(200), 0);
  // Through the sheet: each mark alone shows its form.
  for (int type : {1, 17, 21, 23, 24, 26, 27, 28}) {
    MCInspectorEvents one;
    // The marks of earlier rounds stay in the envelope, so each type gets a time of its own, from
    // 9 for type 1 to 36 for type 28.
    one.AddTail(Mark(type, 8.0f + type));
    PCsqTempo* page = Show(one);
    ASSERT_NE(page, nullptr) << type;
    EXPECT_EQ(page->GetDisplayedForm(), forms[type]) << type;
  }
}

TEST_F(TempoTest, GradualMarksShareTheirFormAndAPrestoAmongThemEmptiesThePage) {
  MCInspectorEvents marks;
  ECTempo* accel = Mark(ECTempo::kAccelerando, 4.0f);
  ECTempo* rit = Mark(ECTempo::kRitardando, 8.0f);
  marks.AddTail(accel);
  marks.AddTail(rit);
  PCsqTempo* page = Show(marks);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->GetDisplayedForm(), PCsqTempo::kGradual);
  Picture("inspector_tempo_gradual.png");

  marks.AddTail(Mark(17, 12.0f, 190.0f));  // Presto
  ASSERT_EQ(Show(marks), page);
  // The Presto needs the constant form and the other two the gradual one. With no form common to
  // all three, the page shows none.
  EXPECT_EQ(page->GetCurrentForm(), -1);
  EXPECT_EQ(page->GetDisplayedForm(), -1);
  Picture("inspector_tempo_none.png");
  const int steps = doc->GetBaseEvent()->GetUndoCount();
  // No form is left to type into, so the page is marked as modified by hand; otherwise Apply would
  // have nothing to act on.
  page->SetModifiedFlag(TRUE);
  Apply();
  EXPECT_EQ(doc->GetBaseEvent()->GetUndoCount(), steps) << "no form, nothing applied";
  EXPECT_FLOAT_EQ(At(accel), 4.0f);
}

TEST_F(TempoTest, TheConstantFormTakesAMarkingAndKeepsTheBeatUnit) {
  // 180 eighths a minute: the form shows and writes the tempo in eighths.
  ECTempo* eighths = Mark(1, 4.0f, 180.0f, 0.5f);
  ASSERT_FLOAT_EQ(eighths->GetTempo(0.5f), 180.0f);
  MCInspectorEvents one;
  one.AddTail(eighths);
  PCsqTempo* page = Show(one);
  ASSERT_NE(page, nullptr);
  auto* form = dynamic_cast<PCsqTempoConstant*>(page->GetForm(PCsqTempo::kConstant));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Text(form, IDC_TC_TEMPO), "180");
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(sheet->m_hWnd, ID_APPLY_NOW)));
  Picture("inspector_tempo_constant.png");

  // "Allegro" from the markings menu, with an empty profile: 120.
  form->SendMessage(WM_COMMAND, ID_TEMPO_MARKING_FIRST + 12);
  EXPECT_EQ(Text(form, IDC_TC_TEMPO), "120");
  EXPECT_EQ(form->GetStates().Get(1), MCFieldStates::kChanged);
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(sheet->m_hWnd, ID_APPLY_NOW)));
  Apply();
  // The marking's 120 is taken in the mark's own unit, as 120 eighths a minute, so the beat must
  // stay 0.5.
  EXPECT_FLOAT_EQ(eighths->GetBeat(), 0.5f);
  EXPECT_FLOAT_EQ(eighths->GetTempo(0.5f), 120.0f);
  EXPECT_FLOAT_EQ(At(eighths), 4.0f);
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  EXPECT_FLOAT_EQ(eighths->GetTempo(0.5f), 180.0f);

  // Two marks of different tempi: the tempo is mixed; a time-only edit keeps both.
  ECTempo* other = Mark(1, 12.0f, 90.0f);
  MCInspectorEvents two;
  two.AddTail(eighths);
  two.AddTail(other);
  ASSERT_EQ(Show(two), page);
  EXPECT_TRUE(Indeterminate(form, IDC_TC_TEMPO));
  MCInspectorEvents moved;
  moved.AddTail(other);
  ASSERT_EQ(Show(moved), page);
  // Bar 4 is where the mark already stands, so this edit must leave it at 12; the next one moves
  // it to bar 5, 4 * 4 = 16. Neither may touch the tempo.
  Type(form, IDC_TC_TIME, "004:01:000");
  Apply();
  EXPECT_FLOAT_EQ(At(other), 12.0f) << "bar 4 of 4/4";
  Type(form, IDC_TC_TIME, "005:01:000");
  Apply();
  EXPECT_FLOAT_EQ(At(other), 16.0f);
  EXPECT_FLOAT_EQ(other->GetTempo(1.0f), 90.0f);
  EXPECT_FLOAT_EQ(eighths->GetTempo(0.5f), 180.0f);
}

TEST_F(TempoTest, TheGradualFormDerivesStopAndLength) {
  ECTempo* accel = Mark(ECTempo::kAccelerando, 4.0f, 0.0f, 1.0f, 2.0f);
  MCInspectorEvents one;
  one.AddTail(accel);
  PCsqTempo* page = Show(one);
  ASSERT_NE(page, nullptr);
  auto* form = dynamic_cast<PCsqTempoGradual*>(page->GetForm(PCsqTempo::kGradual));
  ASSERT_NE(form, nullptr);
  // The start at 4 is bar 2, beat 1. The stop is not stored but worked out as start plus length: 4
  // + 2 = 6, bar 2, beat 3.
  EXPECT_EQ(Text(form, IDC_TG_START), "002:01:000");
  EXPECT_EQ(Text(form, IDC_TG_STOP), "002:03:000");

  // "Quarter Note (&4)": a length of one quarter, the stop moves with it.
  form->SendMessage(WM_COMMAND, ID_NOTE_VALUE_FIRST + 4);
  // 4 + 1 = 5, bar 2, beat 2.
  EXPECT_EQ(Text(form, IDC_TG_STOP), "002:02:000");
  EXPECT_EQ(form->GetStates().Get(1), MCFieldStates::kChanged);
  Apply();
  EXPECT_FLOAT_EQ(accel->GetDuration()->GetSeconds(), 1.0f);
  EXPECT_FLOAT_EQ(At(accel), 4.0f);

  // A stop before the start: no length.
  ASSERT_EQ(Show(one), page);
  // Bar 1, beat 2 is 1, before the start at 4. The length stops at zero and does not become -3.
  Type(form, IDC_TG_STOP, "001:02:000");
  EXPECT_EQ(form->GetStates().Get(1), MCFieldStates::kChanged);
  EXPECT_FLOAT_EQ(form->m_length.GetSeconds(), 0.0f);
  Apply();
  EXPECT_FLOAT_EQ(accel->GetDuration()->GetSeconds(), 0.0f);
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  // The undo returns to the length of the previous Apply, not to the 2 the mark was made with.
  EXPECT_FLOAT_EQ(accel->GetDuration()->GetSeconds(), 1.0f);
}

// A start typed for an anchored "accel." moves the whole change, as the
// stop shown with it says: its length and end point go along.
TEST_F(TempoTest, AStartEditOfAGradualChangeKeepsItsLength) {
  ECTempo* accel = Mark(ECTempo::kAccelerando, 4.0f, 60.0f, 1.0f, 4.0f);
  // The end point stands exactly where the change stops, 4 + 4 = 8, and carries the tempo that is
  // reached there.
  ECTempo* end = Mark(0, 8.0f, 120.0f, 1.0f, 0.0f);
  auto* envelope = static_cast<ECEnvelope*>(doc->GetBaseEvent()->GetConductor()->GetConductorStaff()->GetTempoEnv());
  MCEventList group;
  group.AddTail(accel);
  group.AddTail(end);
  envelope->AddAnchorGroup(&group);
  MCInspectorEvents one;
  one.AddTail(accel);
  PCsqTempo* page = Show(one);
  ASSERT_NE(page, nullptr);
  auto* form = dynamic_cast<PCsqTempoGradual*>(page->GetForm(PCsqTempo::kGradual));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Text(form, IDC_TG_STOP), "003:01:000");
  // Bar 2, beat 3 is 6; with the length of 4 kept, the stop becomes 10, which is bar 3, beat 3.
  Type(form, IDC_TG_START, "002:03:000");
  EXPECT_EQ(Text(form, IDC_TG_STOP), "003:03:000");
  Apply();
  EXPECT_FLOAT_EQ(At(accel), 6.0f);
  EXPECT_FLOAT_EQ(accel->GetDuration()->GetSeconds(), 4.0f);
  EXPECT_FLOAT_EQ(At(end), 10.0f) << "the end point follows, as the stop showed";
  EXPECT_FLOAT_EQ(end->GetValue(), 120.0f);
  // One step: its undo puts start, length and end back.
  ASSERT_EQ(doc->GetBaseEvent()->Undo(1), 1);
  EXPECT_FLOAT_EQ(At(accel), 4.0f);
  EXPECT_FLOAT_EQ(accel->GetDuration()->GetSeconds(), 4.0f);
  EXPECT_FLOAT_EQ(At(end), 8.0f);
}

TEST_F(TempoTest, ThePauseSliderAndItsEditFollowEachOther) {
  ECTempo* pause = Mark(ECTempo::kGeneralPause, 4.0f);
  MCInspectorEvents one;
  one.AddTail(pause);
  PCsqTempo* page = Show(one);
  ASSERT_NE(page, nullptr);
  auto* form = dynamic_cast<PCsqTempoPause*>(page->GetForm(PCsqTempo::kPause));
  ASSERT_NE(form, nullptr);
  HWND slider = ::GetDlgItem(form->m_hWnd, IDC_TP_SLIDER);
  ASSERT_NE(slider, nullptr);
  ::SendMessage(slider, TBM_SETPOS, TRUE, 400);
  // Setting the position by message does not tell the form, so the scroll message that ends a drag
  // is sent after it.
  form->SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), (LPARAM)slider);
  EXPECT_EQ(Text(form, IDC_TP_PERCENT), "400");
  Type(form, IDC_TP_PERCENT, "150");
  // The other direction: a typed percentage moves the slider. Apply then writes this last value,
  // 150, and not the 400 set before.
  EXPECT_EQ((int)::SendMessage(slider, TBM_GETPOS, 0, 0), 150);
  Picture("inspector_tempo_pause.png");
  Apply();
  EXPECT_FLOAT_EQ(pause->GetPausePercent(), 150.0f);
  EXPECT_FLOAT_EQ(At(pause), 4.0f);
}

}  // namespace
}  // namespace inspectortest
