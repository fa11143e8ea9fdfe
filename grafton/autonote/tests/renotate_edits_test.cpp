// Re-notation after edits of beams, stems, barlines and brackets, and of
// slurs and ties: what phase 0 prepares on written scores, and for the
// barline and bracket edits their undo and redo through the host.
#include "grafton/CCsvCommands.h"
#include "grafton/CCsvEditStem.h"
#include "grafton/DCsvAccent.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvSlur.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECBarline.h"
#include "renotate_support.h"

namespace renotate_edits_test {

namespace {

// A controller on a written score, its members called one at a time.
class RenotateEdits : public NoteRenotateTest {
 protected:
  void TearDown() override {
    notes.reset();
    NoteRenotateTest::TearDown();
  }
  NoteMembers& Make() {
    notes = std::make_unique<NoteMembers>();
    notes->SetBaseEvent(perf);
    notes->SetWindowVisible(1);
    return *notes;
  }
  CNotateInfo& Info() { return notes->GetNotateInfo(); }
  static DCsvBase* Data(ECBase* e) { return dynamic_cast<DCsvBase*>(e->GetData(2, 0)); }
  static std::vector<int> Discarded(CCBase& command) {
    std::vector<int> ids;
    if (MCEventList* list = command.GetDiscardList())
      for (POSITION pos = list->GetHeadPosition(); pos;)
        ids.push_back(static_cast<ECBase*>(list->GetNext(pos))->GetEventId());
    return ids;
  }

  void Again() {
    notes.reset();
    NoteRenotateTest::TearDown();
    NoteRenotateTest::SetUp();
  }

  std::unique_ptr<NoteMembers> notes;
};

// A beam-data edit: nothing changed marks and records nothing; point 0
// moved by 5 moves the live beam by 5 and gives the new data the live
// midway flag; point 1 alone moves it by 0 but records the measure.
TEST_F(RenotateEdits, BeamDataEdits) {
  const struct {
    const char* what;
    int dy0, dy1;
    int moved;     // of the first stem's end
    int recorded;  // notate range 6 with the measure
  } rows[] = {
      {"unchanged", 0, 0, 0, 0},
      {"point 0 by 5", 5, 0, 5, 1},
      {"point 1 by 5", 0, 5, 0, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MakeScore(1, 2);
    ECNote* a = Written(M(1, 2), 0, "C5", 128);
    ECNote* b = Written(M(1, 2), 128, "D5", 128);
    ECBeam* beam = Beam({a, b});
    NoteMembers& c = Make();
    auto* live = dynamic_cast<DCsvBeam*>(Data(beam));
    live->SetMidwayBeam(1, 0);
    CCEditData edit;
    CCEditDataItem* item = edit.EditData(live, 2);
    auto* changed = dynamic_cast<DCsvBeam*>(item->GetNewData());
    changed->SetMidwayBeam(1, 0);
    changed->SetOffset(0, row.dy0, 0, 0, 0);
    changed->SetOffset(0, row.dy1, 0, 1, 0);
    live->SetPositionDirty(0);
    const int before = dynamic_cast<DCsvNotate*>(Data(a))->GetStemPosition(0).y;
    (c.*NoteMembers::kEditBeamData)(&edit, item, live, changed);
    EXPECT_EQ(row.recorded ? 1 : 0, live->PositionDirty());
    EXPECT_EQ(row.recorded ? 6 : 7, Info().GetNotateRange());
    EXPECT_EQ(row.recorded ? std::vector<std::string>{"1 1024-2048 1024-2048"} : std::vector<std::string>{},
              Entries(Info()));
    if (row.recorded) {
      EXPECT_EQ(before + row.moved, dynamic_cast<DCsvNotate*>(Data(a))->GetStemPosition(0).y);
      EXPECT_EQ(live->GetMidwayBeam(), changed->GetMidwayBeam());
    }
    Again();
  }
}

// Barlines: a type-4 barline changed to 1 retypes every type-4 barline of
// the score with the edit, and undo and redo carry them; a type-0 barline
// changed to 4 retypes none, nor does its undo.
TEST_F(RenotateEdits, SharedBarlineTypeIsUndone) {
  Unnotated(1, 3);
  std::vector<ECBarline*> barlines;
  for (int n = 1; n <= 3; ++n) {
    auto* b = new ECBarline;
    b->SetBarlineType(n == 3 ? 0 : 4);
    b->SetTime(M(0, n)->GetTime());
    M(0, n)->AddChild(b, 0);
    barlines.push_back(b);
  }
  auto* extra = new ECBarline;
  extra->SetBarlineType(4);
  extra->SetTime(M(0, 3)->GetTime());
  M(0, 3)->AddChild(extra, 0);
  barlines.push_back(extra);
  Host();
  // The first notation gives every barline its type again: set the test's.
  for (size_t i = 0; i < barlines.size(); ++i) barlines[i]->SetBarlineType(i == 2 ? 0 : 4);
  auto types = [&] {
    std::string out;
    for (ECBarline* b : barlines) out += std::to_string(b->GetBarlineType());
    return out;
  };
  ASSERT_EQ("4404", types());
  auto retype = [&](ECBarline* b, int type) {
    auto* edit = new CCEdit;
    dynamic_cast<ECBarline*>(edit->EditEvent(b)->GetNewEvent())->SetBarlineType((BYTE)type);
    return edit;
  };
  // Nothing changes before the edit is processed.
  onProbed = [&] { EXPECT_EQ("4404", types()) << "in phase 0"; };
  Apply(retype(barlines[0], 1));
  EXPECT_EQ("1101", types());
  EXPECT_EQ(1, doc->Undo(1));
  EXPECT_EQ("4404", types());
  EXPECT_EQ(1, doc->Redo(1));
  EXPECT_EQ("1101", types());
  EXPECT_EQ(1, doc->Undo(1));
  onProbed = nullptr;
  Apply(retype(barlines[2], 4));
  EXPECT_EQ("4444", types());
  EXPECT_EQ(1, doc->Undo(1));
  EXPECT_EQ("4404", types());
  EXPECT_EQ(1, doc->Redo(1));
  EXPECT_EQ("4444", types());
}

// Brackets: types 0, 1 and 2 draw group kinds 1, 0 and 3; the same type
// only redraws everything. The kind changes with the edit's processing and
// its undo gives back the kind the group had, whatever its type.
TEST_F(RenotateEdits, BracketKindIsUndone) {
  const struct {
    int from, to;
    int kind;  // after; -1 unchanged with redraw-all
  } rows[] = {{1, 0, 1}, {0, 1, 0}, {0, 2, 3}, {2, 2, -1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.from) + " to " + std::to_string(row.to));
    Unnotated(2, 1);
    int id = 0;
    ASSERT_EQ(1, Staff0()->GroupStaves(1, 2, 0, id));
    auto* brac = new ECBrac((BYTE)row.from);
    brac->SetGroupID((BYTE)id, 0);
    M(0, 1)->AddChild(brac, 0);
    Host();
    auto kind = [&] {
      MCGroup::GroupTable& table = Staff0()->GetGroup().GetPrimaryGroup();
      for (INT_PTR i = 0; i < table.GetSize(); ++i)
        if (table[i].IsInUse() && table[i].GetId() == id) return table[i].GetKind();
      return -1;
    };
    const int before = kind();
    auto* edit = new CCEdit;
    dynamic_cast<ECBrac*>(edit->EditEvent(brac)->GetNewEvent())->SetBracType((BYTE)row.to);
    int redrawAll = -1;
    onProbed = [&] {
      EXPECT_EQ(before, kind()) << "in phase 0";
      redrawAll = Notes().GetDirtyRect().IsRedrawAll();
    };
    Apply(edit);
    EXPECT_EQ(row.kind < 0 ? before : row.kind, kind());
    EXPECT_EQ(row.kind < 0 ? 1 : 0, redrawAll);
    EXPECT_EQ(row.kind < 0 ? 7 : 7, prepared.notateRange);
    EXPECT_EQ(1, doc->Undo(1));
    EXPECT_EQ(before, kind()) << "after undo";
    EXPECT_EQ(1, doc->Redo(1));
    EXPECT_EQ(row.kind < 0 ? before : row.kind, kind()) << "after redo";
    onProbed = nullptr;
    Again();
  }
}

// Collected ranges: by voice one entry per voice/track word, by track one
// entry of voice 14 over both notes; a new start keeps the length, a new
// length keeps the start.
TEST_F(RenotateEdits, CollectedRanges) {
  MakeScore(3, 2);
  ECNote* one = Written(M(3, 1), 0, "C5", 256, 0, 1);
  ECNote* two = Written(M(3, 1), 512, "E5", 256, 0, 2);
  NoteMembers& c = Make();
  auto collect = [&](int byVoice, MCTime* start, MCTime* length, std::initializer_list<ECNote*> which) {
    NoteMembers::VoiceTrackRanges ranges;
    for (ECNote* n : which) (c.*NoteMembers::kCollect)(n, ranges, byVoice, start, length);
    std::string out;
    for (INT_PTR i = 0; i < ranges.GetSize(); ++i)
      out += (i ? "; " : "") + std::string("v") + std::to_string(ranges[i].voiceTrack.GetVoice()) + " t" +
             std::to_string(ranges[i].voiceTrack.GetValue() >> 4) + " " + std::to_string(Ticks(ranges[i].start)) + "-" +
             std::to_string(Ticks(ranges[i].end));
    return out;
  };
  MCTime bar, quarter;
  bar.SetTicks(1024, kPPQ);
  quarter.SetTicks(512, kPPQ);
  EXPECT_EQ("v14 t3 0-768", collect(0, nullptr, nullptr, {one, two}));
  EXPECT_EQ("v1 t3 0-256; v2 t3 512-768", collect(1, nullptr, nullptr, {one, two}));
  EXPECT_EQ("v1 t3 1024-1280", collect(1, &bar, nullptr, {one}));
  EXPECT_EQ("v1 t3 0-512", collect(1, nullptr, &quarter, {one}));
}

// The collected notes prepared together: an entry with a null start is
// passed over; the others are widened in place to the notes of their voice
// they overlap.
TEST_F(RenotateEdits, CollectedNotesPreparedTogether) {
  MakeScore(1, 2);
  Written(M(1, 1), 0, "C5", 512);
  ECNote* inner = Written(M(1, 1), 256, "E5", 256);
  NoteMembers& c = Make();
  NoteMembers::VoiceTrackRanges ranges;
  (c.*NoteMembers::kCollect)(inner, ranges, 1, nullptr, nullptr);
  NoteMembers::VOICETRACKRANGE empty;
  empty.voiceTrack = MCVoiceTrack(0, 1);
  empty.start = MCTime::TimeNull();
  empty.end = *M(1, 2)->GetTime();
  ranges.Add(empty);
  CCEdit command;
  (c.*NoteMembers::kRemoveCollected)(&command, ranges);
  EXPECT_EQ(0, Ticks(ranges[0].start));
  EXPECT_EQ(512, Ticks(ranges[0].end));
  EXPECT_EQ(-1, Ticks(ranges[1].start));
  EXPECT_EQ(std::vector<std::string>{"1 0-512 0-1024"}, Entries(Info()));
}

// A stem edit on a chord's note: the chord's accents and tremolos show
// again; a new direction resizes the chord (its frame and layout are
// redone), a new length does not. A note outside every measure is passed
// over and the rest of the command still prepared.
TEST_F(RenotateEdits, StemEdits) {
  for (int direction : {1, 0}) {
    SCOPED_TRACE(direction ? "direction" : "length");
    MakeScore(1, 2);
    ECChord* chord = WrittenChord(M(1, 2), 0, {"C5", "E5"}, 256);
    ECNote* note = static_cast<ECNote*>(chord->GetChildren()->GetHead());
    auto* accent = new ECAccent;
    note->AddChild(accent, 1);
    accent->GetData(2, 1);
    Data(accent)->SetHidden(1);
    NoteMembers& c = Make();
    auto* stray = new ECNote(MCTime(0.0f), MCTime(1.0f));
    stray->Ref();
    stray->GetData(2, 1);
    CCsvEditStem edit;
    edit.EditStem(stray);
    CCsvEditStemItem* item = edit.EditStem(note);
    ASSERT_NE(nullptr, item);
    item->ChangeDirection(direction);
    item->ChangeLength(!direction);
    Data(chord)->SetAssembleDirty(0);
    Data(M(1, 2))->SetStemDirty(0);
    EXPECT_EQ(1, (c.*NoteMembers::kPrepareEditStem)(&edit));
    EXPECT_EQ(0, Data(accent)->IsHidden());
    EXPECT_EQ(direction, Data(chord)->AssembleDirty());
    EXPECT_EQ(1, Data(M(1, 2))->StemDirty());
    EXPECT_EQ(6, Info().GetNotateRange());
    EXPECT_EQ(std::vector<std::string>{"1 1024-2048 1024-2048"}, Entries(Info()));
    stray->Unref(1);
    Again();
  }
}

// A pitch change discards the note's accidentals of every voice and
// re-notates from the note's start to the end of its last measure.
TEST_F(RenotateEdits, PitchChange) {
  MakeScore(1, 2);
  ECNote* note = Written(M(1, 2), 256, "F#5", 256);
  Shown(note, 0);
  NoteMembers& c = Make();
  CCEditData edit;
  (c.*NoteMembers::kChangePitch)(&edit, note);
  EXPECT_EQ(std::vector<int>{1}, Discarded(edit));
  EXPECT_EQ(6, Info().GetNotateRange());
  EXPECT_EQ(std::vector<std::string>{"1 1280-1536 1024-2048"}, Entries(Info()));
  EXPECT_EQ(15, Info().GetPaginateRange());
}

// A slur added on a chord's note while another note of the chord starts a
// slur at the same time goes the other way, both as the user's choice; one
// at another time leaves both alone, and so does a slur of one note.
TEST_F(RenotateEdits, SlursOnOneChord) {
  const struct {
    const char* what;
    int otherTick;  // where the other slur starts
    int children;   // of the new slur
    int turned;
  } rows[] = {{"same time", 0, 2, 1}, {"other time", 256, 2, 0}, {"one note", 0, 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MakeScore(1, 2);
    ECChord* chord = WrittenChord(M(1, 1), 0, {"C5", "E5"}, 256);
    ECNote* low = static_cast<ECNote*>(chord->GetChildren()->GetHead());
    ECNote* high = static_cast<ECNote*>(chord->GetChildren()->GetTail());
    ECNote* later = Written(M(1, 1), 512, "G5", 256);
    ECNote* other = Written(M(1, 1), 768, "A5", 256);
    ECSlur* existing = Group<ECSlur>({high, other});
    MCTime at = *M(1, 1)->GetTime();
    MCTime offset;
    offset.SetTicks(row.otherTick, kPPQ);
    at += offset;
    existing->SetTime(&at);
    dynamic_cast<DCsvSlur*>(Data(existing))->SetSlurDirection(0, 0);
    NoteMembers& c = Make();
    auto* slur = new ECSlur;
    slur->SetTime(M(1, 1)->GetTime());
    slur->SetVoiceTrack(0, 1);
    slur->AddChild(low, 1);
    if (row.children > 1) slur->AddChild(later, 1);
    CCAdd add(slur, Staff(1), FCMidi::MidiNull());
    (c.*NoteMembers::kPrepareAdd)(&add);
    auto* mine = dynamic_cast<DCsvSlur*>(Data(slur));
    auto* theirs = dynamic_cast<DCsvSlur*>(Data(existing));
    EXPECT_EQ(row.turned, mine ? mine->GetSlurDirection() : 0);
    EXPECT_EQ(row.turned, mine ? mine->IsSlurDirectionUser() : 0);
    EXPECT_EQ(row.turned, theirs->IsSlurDirectionUser());
    slur->RemoveChildren(0);
    Again();
  }
}

// A new key for a note without notation data: nothing of its own is marked,
// and its range is still notated again.
TEST_F(RenotateEdits, NewKeyForANoteWithoutNotationData) {
  MakeScore(1, 2);
  ECNote* note = Played(M(1, 2), 4.5f, 0.5f, 64);
  ASSERT_EQ(nullptr, note->GetData(2, 0));
  NoteMembers& c = Make();
  CCEditData edit;
  CCEditDataItem* item = edit.EditData(note->GetData(0, 0), 0);
  dynamic_cast<DCsqNote*>(item->GetNewData())->GetNoteOnData().SetDataByte1(65);
  EXPECT_EQ(1, (c.*NoteMembers::kEditNoteData)(&edit, item, item->GetData(), item->GetNewData()));
  EXPECT_EQ(1, edit.GetEditList().GetCount()) << "no notation data to edit along";
  EXPECT_EQ(6, Info().GetNotateRange());
  EXPECT_EQ(std::vector<std::string>{"1 1152-1280 1024-2048"}, Entries(Info()));
}

// Add-tie and remove-tie commands of several items prepare each chain
// once, in item order: its span from the first note's start to the last
// note's end, spelling again in its measures.
TEST_F(RenotateEdits, TieCommandsOfSeveralChains) {
  MakeScore(2, 2);
  ECNote* a1 = Written(M(1, 1), 512, "C5", 256);
  ECNote* a2 = Written(M(1, 1), 768, "C5", 256);
  ECNote* a3 = Written(M(1, 2), 0, "C5", 256);
  ECNote* b1 = Written(M(2, 2), 256, "E4", 256);
  ECNote* b2 = Written(M(2, 2), 512, "E4", 256);
  const std::vector<std::string> expected = {"1 512-1280 0-2048", "2 1280-1792 1024-2048"};
  {
    NoteMembers& c = Make();
    CCsvAddTie add;
    CsvEventList first, second;
    for (ECNote* n : {a1, a2, a3}) first.AddTail(n);
    for (ECNote* n : {b1, b2}) second.AddTail(n);
    add.AddTie(nullptr, first, Staff(1));
    add.AddTie(nullptr, second, Staff(2));
    Data(M(1, 1))->SetSpellingDirty(0);
    EXPECT_EQ(1, (c.*NoteMembers::kPrepareAddTie)(&add));
    EXPECT_EQ(expected, Entries(Info()));
    EXPECT_EQ(1, Data(M(1, 1))->SpellingDirty());
  }
  ECTie* tieA = Tie(a1, a3);
  ECTie* tieB = Tie(b1, b2);
  NoteMembers& c = Make();
  CCsvRemoveTie remove(tieA);
  remove.RemoveTie(tieB);
  EXPECT_EQ(1, (c.*NoteMembers::kPrepareRemoveTie)(&remove));
  EXPECT_EQ(expected, Entries(Info()));
}

// A conductor measure's width: the same width for the selected layout
// does nothing; another sets the width override of the system holding the
// measure and re-paginates from its span, the notation left alone.
TEST_F(RenotateEdits, ConductorMeasureWidth) {
  for (int width : {0, 300}) {
    SCOPED_TRACE(width);
    MakeScore(1, 3);
    DCsvConductorStaff* staffData = nullptr;
    MCPage* page = FirstPageOfTwoSystems(&staffData);
    ASSERT_NE(nullptr, page);
    NoteMembers& c = Make();
    auto* live = dynamic_cast<DCsvConductorMeasure*>(Data(M(0, 2)));
    ASSERT_NE(nullptr, live);
    const BYTE selected = staffData->GetLayoutMgr()->GetSelectedLayoutIndex();
    CCEditData edit;
    CCEditDataItem* item = edit.EditData(live, 2);
    auto* changed = dynamic_cast<DCsvConductorMeasure*>(item->GetNewData());
    changed->SetWidthForLayout(live->GetWidthForLayout(selected) + width, selected);
    const int paginateBefore = Info().GetPaginateRange();
    (c.*NoteMembers::kEditConductorMeasureData)(&edit, item, live, changed);
    EXPECT_EQ(width ? 1 : 0, page->GetSystem(0, 0)->IsMeasureWidthOverride());
    EXPECT_EQ(0, page->GetSystem(1, 0)->IsMeasureWidthOverride());
    EXPECT_EQ(width ? 7 : paginateBefore, Info().GetPaginateRange());
    EXPECT_EQ(width ? 1024 : -1, Ticks(Info().GetMeasureStart()));
    EXPECT_EQ(7, Info().GetNotateRange());
    EXPECT_EQ(std::vector<std::string>{}, Entries(Info()));
    Again();
  }
}

// An added glissando gets its notation data before it is processed and is
// queued for repositioning.
TEST_F(RenotateEdits, AddedGlissandoHasNotationData) {
  MakeScore(1, 1);
  ECNote* from = Written(M(1, 1), 0, "C5", 256);
  ECNote* to = Written(M(1, 1), 256, "G5", 256);
  NoteMembers& c = Make();
  CsvEventList run;
  run.AddTail(from);
  run.AddTail(to);
  CCsvAddGlissando add(run);
  auto* item = static_cast<CCAddGlissandoItem*>(add.GetAddList().GetHead());
  ASSERT_NE(nullptr, item->GetGlissando());
  ASSERT_EQ(nullptr, item->GetGlissando()->GetData(2, 0));
  EXPECT_EQ(1, (c.*NoteMembers::kPrepareAddGlissando)(&add));
  EXPECT_NE(nullptr, item->GetGlissando()->GetData(2, 0));
}

}  // namespace

}  // namespace renotate_edits_test
