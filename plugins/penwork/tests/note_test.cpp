// The note and grace-note pages: voice, notehead buttons out of code order,
// stems through the stem command (one item per chord or beam group), the
// stem height refused outside 0..255, and the grace note's slash and slur
// left alone in their third state.
#include "grafton/CCsvEditStem.h"
#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "pages_ii_support.h"

namespace penworktest {
namespace {

// Runs the two pages against elements built in code: a test makes notes, sets their notation data
// directly, selects them, works the page's controls, presses Apply and reads the elements back.
// Where the selected elements disagree, the page must show no value: no list choice, no button
// down, empty text or a box in its third state. Fields the test did not touch are read back too,
// since Apply may write only what was given a definite value. Undo counts are taken just before
// the change under test.
class NoteTest : public PenworkTest {
 protected:
  // The cast gives null for data of another class, and callers use the result at once, so pass
  // only notes that came from Note(), which has already asked for the data.
  static DCsvNote* NoteData(ECBase* note) { return dynamic_cast<DCsvNote*>(note->GetData(2, 0)); }
  ECGraceNote* Grace(ECNote* main, int slash, int slur) {
    auto* grace = new ECGraceNote(*main->GetTime(), MCTime(0.25f));
    // Add has to come before Data: it asks GetData for the notation data, which the lines below
    // then use without a check.
    Add(main, grace);
    auto* data = Data<DCsvGraceNote>(grace);
    data->SetSlash(slash, 0);
    data->SetSlur(slur, 0);
    return grace;
  }
};

TEST_F(NoteTest, VoiceMovesTheNotesAndNothingElse) {
  ECNote* a = Note(1, 1, 0);
  ECNote* b = Note(1, 1, 1);
  a->GetVoiceTrack()->SetVoice(1);
  b->GetVoiceTrack()->SetVoice(3);
  // Style 1 here against 0 on b: a voice change that also wrote the head would show up in one of
  // the two.
  NoteData(a)->SetNoteheadStyle(1, 1);
  MCInspectorEvents list;
  auto* page = Show<PCsvNote>(Select(list, {a, b}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Chosen(page, IDC_NOTE_VOICE), -1);
  EXPECT_EQ(Entry(page, IDC_NOTE_VOICE, 4), "5");
  Picture("penwork_note.png");
  const int steps = UndoCount();
  // The bits above the low four of the voice track's value are kept aside, as a change of voice
  // must leave them as they were.
  const int trackA = (a->GetVoiceTrack()->GetValue() >> 4), trackB = (b->GetVoiceTrack()->GetValue() >> 4);
  // Entries read from 1 but voices are stored from 0: entry 4 shows "5" and gives voice 4.
  Choose(page, IDC_NOTE_VOICE, 4);
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  EXPECT_EQ(a->GetVoice(), 4);
  EXPECT_EQ(b->GetVoice(), 4);
  EXPECT_EQ((int)(a->GetVoiceTrack()->GetValue() >> 4), (int)trackA);
  EXPECT_EQ((int)(b->GetVoiceTrack()->GetValue() >> 4), (int)trackB);
  EXPECT_EQ(NoteData(a)->GetNoteheadStyle(), 1);
  EXPECT_EQ(NoteData(b)->GetNoteheadStyle(), 0);
  ASSERT_EQ(perf->Undo(1), 1);
  EXPECT_EQ(a->GetVoice(), 1);
  EXPECT_EQ(b->GetVoice(), 3);
}

TEST_F(NoteTest, HeadButtonsStandOutOfCodeOrder) {
  ECNote* normal = Note(1, 1, 0);
  ECNote* x = Note(1, 1, 1);
  NoteData(x)->SetNoteheadStyle(1, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvNote>(Select(list, {normal, x}));
  ASSERT_NE(page, nullptr);
  // Codes 0 and 1 are mixed, so no button may be down; two buttons down would give -2 instead.
  EXPECT_EQ(Down(page, IDC_NOTE_HEAD_FIRST, 12), -1);
  Click(page, IDC_NOTE_HEAD_FIRST + 2);  // "Diamond (Mi)"
  Apply();
  for (ECNote* note : {normal, x}) EXPECT_EQ(NoteData(note)->GetNoteheadStyle(), 2);
  // Button i stands for code heads[i], and a note of that code shows it.
  const int heads[12] = {5, 10, 2, 8, 0, 9, 11, 1, 3, 4, 6, 7};
  Select(list, {x});
  // Each pass starts with a different button down, button 2 before the first and i - 1 after that,
  // so every click is a real change. For i = 0 the head goes from code 2 to code 5, and the second
  // Show must turn 5 back into button 0.
  for (int i = 0; i < 12; ++i) {
    Show<PCsvNote>(list);
    Click(page, IDC_NOTE_HEAD_FIRST + i);
    Apply();
    EXPECT_EQ(NoteData(x)->GetNoteheadStyle(), heads[i]) << i;
    Show<PCsvNote>(list);
    EXPECT_EQ(Down(page, IDC_NOTE_HEAD_FIRST, 12), i);
  }
}

TEST_F(NoteTest, StemsGoThroughOneItemPerGroup) {
  // Notes 0 and 1 of staff 1 beamed; note 2 alone.
  ECNote* n0 = Note(1, 1, 0);
  ECNote* n1 = Note(1, 1, 1);
  ECNote* lone = Note(1, 1, 2);
  // Note() walks only the direct children of a measure, so all three notes are fetched before the
  // beam is given two of them.
  auto* beam = Add(Conductor()->GetMeasure(1, 1), new ECBeam);
  beam->AddChild(n0, 1);
  beam->AddChild(n1, 1);
  NoteData(n0)->SetStemLength(7, 0, 0);
  NoteData(lone)->SetStemLength(9, 0, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvNote>(Select(list, {n0, n1, lone}));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, IDC_NOTE_HEIGHT), "");  // heights differ
  Click(page, IDC_NOTE_STEM_DOWN);
  TypeText(page, IDC_NOTE_HEIGHT, "12");
  EXPECT_FALSE(page->GetHeightEdit().GetIndeterminate());
  // UpdateEvent is called by hand below, without Apply, so the typed values must first be moved
  // from the controls into the page's members.
  page->UpdateData(TRUE);
  {
    // One stem command: the beam's item and the lone note's.
    MCInspectorCommands commands;
    // All three calls fill the same list: n0 and n1 share the beam's item and the lone note adds
    // the second, inside a single command.
    for (ECNote* note : {n0, n1, lone}) page->UpdateEvent(note, commands);
    ASSERT_EQ(commands.GetCount(), 1);
    auto* stem = dynamic_cast<CCsvEditStem*>(static_cast<CCBase*>(commands.GetHead()));
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->GetCommandId(), 3012);
    EXPECT_EQ(stem->GetEditList().GetCount(), 2);
  }
  const int steps = UndoCount();
  Apply();
  EXPECT_EQ(UndoCount(), steps + 1);
  for (ECNote* note : {n0, n1, lone}) {
    EXPECT_EQ(NoteData(note)->GetStemDirection(), 1);
    EXPECT_TRUE(NoteData(note)->IsStemDirectionOverride());
    EXPECT_TRUE(NoteData(note)->IsStemLengthOverride());
  }
  EXPECT_EQ(NoteData(lone)->GetStemLength(0), 12);
  // "D" on one note of the beam edits the group.
  Show<PCsvNote>(Select(list, {n1}));
  // Index 1 of the two buttons counted from "up" is "down", matching direction 1 stored by the
  // first Apply.
  EXPECT_EQ(Down(page, IDC_NOTE_STEM_UP, 2), 1);
  Click(page, IDC_NOTE_STEM_UP);
  Apply();
  EXPECT_EQ(NoteData(n0)->GetStemDirection(), 0);
  EXPECT_EQ(NoteData(n1)->GetStemDirection(), 0);
  EXPECT_EQ(NoteData(lone)->GetStemDirection(), 1);
}

TEST_F(NoteTest, StemHeightOutsideItsRangeIsRefused) {
  ECNote* note = Note(2, 1, 0);
  NoteData(note)->SetStemLength(7, 0, 0);
  MCInspectorEvents list;
  Select(list, {note});
  int lower = 0, upper = 0;
  Show<PCsvNote>(list)->GetHeightEdit().GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 255);
  // The refused values come first, while the height is still 7. Cut to a byte, 256 would become 0
  // and 300 would become 44, and 65536 is 0 even in 16 bits, so the check has to see the full
  // number. The last two are the limits themselves and must be stored.
  for (const char* typed : {"256", "300", "65536", "255", "0"}) {
    SCOPED_TRACE(typed);
    auto* page = Show<PCsvNote>(list);
    const int before = NoteData(note)->GetStemLength(0);
    // Empties the log of boxes, so that the next call returns only those this Apply brings up.
    TakeBoxes();
    TypeText(page, IDC_NOTE_HEIGHT, typed);
    Apply();
    const std::vector<std::string> boxes = TakeBoxes();
    if (atoi(typed) <= 255) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(NoteData(note)->GetStemLength(0), atoi(typed));
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], "Please enter an integer between 0 and 255.");
      EXPECT_EQ(NoteData(note)->GetStemLength(0), before);
    }
  }
}

TEST_F(NoteTest, GraceNoteSlashAndSlurLeftInTheirThirdState) {
  ECGraceNote* a = Grace(Note(1, 2, 0), 1, 0);
  ECGraceNote* b = Grace(Note(1, 2, 1), 0, 0);
  MCInspectorEvents list;
  auto* page = Show<PCsvGraceNote>(Select(list, {a, b}));
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(Enabled(page, IDC_NOTE_VOICE));
  EXPECT_EQ(Checked(page, IDC_GRACE_SLASH), BST_INDETERMINATE);
  EXPECT_EQ(Checked(page, IDC_GRACE_SLUR), BST_UNCHECKED);
  Picture("penwork_grace.png");
  Click(page, IDC_GRACE_SLUR);
  ASSERT_EQ(Checked(page, IDC_GRACE_SLUR), BST_CHECKED);
  // The slash clicked round to its third state again: not written.
  for (int i = 0; i < 3; ++i) Click(page, IDC_GRACE_SLASH);
  // The box steps from the third state through unchecked and checked back to the third state, so
  // three clicks end where they began.
  ASSERT_EQ(Checked(page, IDC_GRACE_SLASH), BST_INDETERMINATE);
  Apply();
  EXPECT_EQ(Data<DCsvGraceNote>(a)->GetSlash(), 1);
  EXPECT_EQ(Data<DCsvGraceNote>(b)->GetSlash(), 0);
  EXPECT_EQ(Data<DCsvGraceNote>(a)->GetSlur(), 1);
  EXPECT_EQ(Data<DCsvGraceNote>(b)->GetSlur(), 1);
  // Nothing but the third states touched: no step.
  Show<PCsvGraceNote>(list);
  const int steps = UndoCount();
  for (int i = 0; i < 3; ++i) Click(page, IDC_GRACE_SLASH);
  Apply();
  // The clicks alone must not count as a change; what matters is the state the box is in when
  // Apply reads it.
  EXPECT_EQ(UndoCount(), steps);
  // A grace note's head and stem as on the note page.
  Click(page, IDC_NOTE_HEAD_FIRST + 7);  // "X"
  Apply();
  // Button 7 stands for code 1, as in the table of the head button test.
  EXPECT_EQ(Data<DCsvGraceNote>(a)->GetNoteheadStyle(), 1);
}

}  // namespace
}  // namespace penworktest
