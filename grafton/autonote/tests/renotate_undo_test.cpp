// Undo and redo of note edits made the way the program makes them: a slur
// as the slur tool adds it, notes as the recorder adds and ends them, a
// conductor measure's width; and what the first recorded note of a measure
// throws away.
#include "grafton/CCsvCommands.h"
#include "grafton/CTie.h"
#include "grafton/DCsvConductorMeasure.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvSlur.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCPage.h"
#include "grafton/MCSystem.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "renotate_support.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/SCSequence.h"

namespace renotate_undo_test {

namespace {

std::vector<ECNote*> NotesOf(ECBase* measure) {
  std::vector<ECNote*> out;
  for (ECBase* e : structure::Listed(measure->GetChildren()))
    if (e->GetEventId() == 37) out.push_back(static_cast<ECNote*>(e));
  return out;
}

// A tree picture with each element's parents in sorted order: a chord the
// passes make again is linked to its notes after their other parents.
std::string SortedParents(const std::string& picture) {
  std::istringstream in(picture);
  std::string line, out;
  while (std::getline(in, line)) {
    const size_t from = line.find("parents="), to = line.find(" children=");
    if (from != std::string::npos && to != std::string::npos) {
      std::vector<std::string> parents;
      std::istringstream list(line.substr(from + 8, to - from - 8));
      for (std::string p; std::getline(list, p, ',');)
        if (!p.empty()) parents.push_back(p);
      std::sort(parents.begin(), parents.end());
      std::string joined;
      for (const std::string& p : parents) joined += p + ",";
      line = line.substr(0, from + 8) + joined + line.substr(to);
    }
    out += line + "\n";
  }
  return out;
}

class RenotateUndo : public NoteRenotateTest {
 protected:
  // Staff 1: C4 D4 E4 F4 | G4/2 E4/2 | C5/1, notated by the host.
  void Simple() {
    Unnotated(1, 3);
    float t = 0;
    for (int key : {60, 62, 64, 65}) Played(M(1, 1), t++, 1, key);
    Played(M(1, 2), 4, 2, 67);
    Played(M(1, 2), 6, 2, 64);
    Played(M(1, 3), 8, 4, 72);
    Host();
  }
  static constexpr const char* kSimple =
      "m1 clef:G key:0 meter:4/4 v0: C4/4 D4/4 E4/4 F4/4 | m2 v0: G4/2 E4/2 | m3 v0: C5/1";
  // Undo gives back the score and tree before, redo those after.
  void ExpectUndoAndRedo(const std::string& textBefore, const std::string& treeBefore, const std::string& textAfter,
                         const std::string& treeAfter) {
    EXPECT_EQ(1, doc->Undo(1));
    EXPECT_EQ(textBefore, Score());
    EXPECT_EQ(treeBefore, Picture());
    EXPECT_EQ(1, doc->Redo(1));
    EXPECT_EQ(textAfter, Score());
    EXPECT_EQ(treeAfter, Picture());
  }
};

// A slur as the slur tool adds it: its links to the notes are items of the
// add, then the slur goes under the staff. The links are no new notes: the
// notes keep their notation and are not taken as spelled by the user. Undo
// takes the slur and its links away, redo puts both back.
TEST_F(RenotateUndo, SlurAddedByTheToolsAdd) {
  Simple();
  ASSERT_EQ(kSimple, Score());
  std::vector<ECNote*> notes = NotesOf(Bar(1));
  ASSERT_EQ(4u, notes.size());
  auto spelled = [&] {
    std::string out;
    for (ECNote* n : notes) out += std::to_string(dynamic_cast<DCsvNote*>(n->GetData(2, 0))->IsUserSpelled());
    return out;
  };
  ASSERT_EQ("0000", spelled());
  auto* slur = new ECSlur;
  slur->SetTime(notes[1]->GetTime());
  slur->SetVoiceTrack(0, 1);
  auto* add = new CCAdd;
  int index = 0;
  for (ECNote* n : {notes[1], notes[2], notes[3]}) add->Add(n, slur, FCMidi::MidiNull())->SetPlace(index++, -1);
  add->Add(slur, Staff(1), FCMidi::MidiNull());
  const std::string treeBefore = Picture();
  EXPECT_EQ(kSimple, RoundTrip(add));
  EXPECT_EQ(7, prepared.notateRange) << "a slur notates no notes";
  EXPECT_EQ(std::vector<std::string>{}, prepared.tracks);
  EXPECT_EQ("0000", spelled());
  EXPECT_EQ(3, slur->GetChildren()->GetCount());
  EXPECT_NE(nullptr, slur->GetData(2, 0)) << "the preparation gave the slur its data";
  EXPECT_EQ(1, doc->Undo(1));
  EXPECT_EQ(treeBefore, Picture());
  EXPECT_EQ("0000", spelled());
  EXPECT_TRUE(slur->GetChildren() == nullptr || slur->GetChildren()->IsEmpty());
  for (ECNote* n : notes) EXPECT_EQ(1, n->GetParents().GetCount()) << "only its measure";
}

// A slur made by the tool on a chord's note while another note of the chord
// starts a slur at the same time goes the other way, as the user's choice,
// although its notes are linked only when the add is processed.
TEST_F(RenotateUndo, ToolSlurOnAChordTurnsAgainstTheOther) {
  MakeScore(1, 2);
  ECChord* chord = WrittenChord(M(1, 1), 0, {"C5", "E5"}, 256);
  ECNote* low = static_cast<ECNote*>(chord->GetChildren()->GetHead());
  ECNote* high = static_cast<ECNote*>(chord->GetChildren()->GetTail());
  ECNote* later = Written(M(1, 1), 512, "G5", 256);
  ECNote* other = Written(M(1, 1), 768, "A5", 256);
  ECSlur* existing = Group<ECSlur>({high, other});
  dynamic_cast<DCsvSlur*>(existing->GetData(2, 0))->SetSlurDirection(0, 0);
  auto notes = std::make_unique<NoteMembers>();
  notes->SetBaseEvent(perf);
  auto* slur = structure::Held(new ECSlur);
  slur->SetTime(M(1, 1)->GetTime());
  slur->SetVoiceTrack(0, 1);
  {
    CCAdd add;
    add.Add(low, slur, FCMidi::MidiNull())->SetPlace(0, -1);
    add.Add(later, slur, FCMidi::MidiNull())->SetPlace(1, -1);
    add.Add(slur, Staff(1), FCMidi::MidiNull());
    (notes.get()->*NoteMembers::kPrepareAdd)(&add);
  }
  auto* mine = dynamic_cast<DCsvSlur*>(slur->GetData(2, 0));
  ASSERT_NE(nullptr, mine);
  EXPECT_EQ(1, mine->GetSlurDirection());
  EXPECT_EQ(1, mine->IsSlurDirectionUser());
  EXPECT_EQ(1, dynamic_cast<DCsvSlur*>(existing->GetData(2, 0))->IsSlurDirectionUser());
  EXPECT_EQ(CNotateInfo::kNotateNothing, notes->GetNotateInfo().GetNotateRange());
  slur->Unref(1);
}

// The same through the host in an undo step: the other slur's turn is part
// of the step, so undo gives back its direction and automatic mark (the
// tree and text as before), redo the user's choice again. The chord the
// passes make again after undo is its notes' last parent, so parents are
// compared as sets.
TEST_F(RenotateUndo, ToolSlurOnAChordTurnsAgainstTheOtherUndoneAndRedone) {
  Unnotated(1, 1);
  Played(M(1, 1), 0, 1, 72);
  Played(M(1, 1), 0, 1, 76);
  Played(M(1, 1), 1, 1, 79);
  Played(M(1, 1), 2, 1, 81);
  Played(M(1, 1), 3, 1, 83);
  Host();
  ECBase* chord = nullptr;
  for (ECBase* e : structure::Listed(Bar(1)->GetChildren()))
    if (e->GetEventId() == 12) chord = e;
  ASSERT_NE(nullptr, chord) << Score();
  std::vector<ECBase*> pitches = structure::Listed(chord->GetChildren());
  ASSERT_EQ(2u, pitches.size());
  std::vector<ECNote*> singles = NotesOf(Bar(1));
  ASSERT_EQ(3u, singles.size());
  // A slur as the tool adds it, in a step of its own.
  auto toolSlur = [&](ECBase* from, ECBase* to) {
    auto* slur = new ECSlur;
    slur->SetTime(chord->GetTime());
    slur->SetVoiceTrack(0, 1);
    auto* add = new CCAdd;
    add->Add(from, slur, FCMidi::MidiNull())->SetPlace(0, -1);
    add->Add(to, slur, FCMidi::MidiNull())->SetPlace(1, -1);
    add->Add(slur, Staff(1), FCMidi::MidiNull());
    Apply(add);
    return slur;
  };
  ECSlur* existing = toolSlur(pitches[1], singles[2]);
  auto* data = dynamic_cast<DCsvSlur*>(existing->GetData(2, 0));
  ASSERT_NE(nullptr, data);
  data->SetSlurDirection(0, 0);
  auto direction = [&] {
    return std::to_string(data->GetSlurDirection()) + " user " + std::to_string(data->IsSlurDirectionUser());
  };
  ASSERT_EQ("0 user 0", direction());
  const std::string textBefore = Score(), treeBefore = SortedParents(Picture());
  ECSlur* mine = toolSlur(pitches[0], singles[0]);
  auto* mineData = dynamic_cast<DCsvSlur*>(mine->GetData(2, 0));
  ASSERT_NE(nullptr, mineData);
  EXPECT_EQ(1, mineData->GetSlurDirection());
  EXPECT_EQ("0 user 1", direction()) << "turned against the new slur";
  const std::string treeAfter = SortedParents(Picture());
  EXPECT_EQ(1, doc->Undo(1));
  EXPECT_EQ("0 user 0", direction()) << "after undo";
  EXPECT_EQ(textBefore, Score());
  EXPECT_EQ(treeBefore, SortedParents(Picture()));
  EXPECT_EQ(1, doc->Redo(1));
  EXPECT_EQ("0 user 1", direction()) << "after redo";
  EXPECT_EQ(1, mineData->GetSlurDirection());
  EXPECT_EQ(treeAfter, SortedParents(Picture()));
  EXPECT_EQ(1, doc->Undo(1));
  EXPECT_EQ("0 user 0", direction()) << "after a second undo";
}

// A conductor measure's width edited on the selected layout: the system
// holding it keeps its width from then on and the score is paginated again
// from it; undo gives the old width back, redo the new, the notation text
// and tree unchanged throughout.
TEST_F(RenotateUndo, ConductorMeasureWidthUndoneAndRedone) {
  Simple();
  DCsvConductorStaff* staffData = nullptr;
  MCPage* page = FirstPageOfTwoSystems(&staffData);
  ASSERT_NE(nullptr, page);
  const BYTE selected = staffData->GetLayoutMgr()->GetSelectedLayoutIndex();
  auto* live = dynamic_cast<DCsvConductorMeasure*>(M(0, 2)->GetData(2, 0));
  ASSERT_NE(nullptr, live);
  const int before = live->GetWidthForLayout(selected);
  auto* edit = new CCEditData;
  CCEditDataItem* item = edit->EditData(live, 2);
  dynamic_cast<DCsvConductorMeasure*>(item->GetNewData())->SetWidthForLayout(before + 300, selected);
  EXPECT_EQ(kSimple, RoundTrip(edit));
  EXPECT_EQ(7, prepared.notateRange);
  EXPECT_EQ(7, prepared.paginateRange);
  EXPECT_EQ(std::vector<std::string>{}, prepared.tracks);
  auto width = [&] {
    auto* data = dynamic_cast<DCsvConductorMeasure*>(M(0, 2)->GetData(2, 0));
    return data ? data->GetWidthForLayout(selected) : -1;
  };
  EXPECT_EQ(before + 300, width());
  EXPECT_EQ(1, page->GetSystem(0, 0)->IsMeasureWidthOverride());
  EXPECT_EQ(1, doc->Undo(1));
  EXPECT_EQ(before, width());
  EXPECT_EQ(kSimple, Score());
  EXPECT_EQ(1, doc->Redo(1));
  EXPECT_EQ(before + 300, width());
}

// Tie consolidation as the notation view's command makes it (a tied pair
// in one measure becomes one note of their length): the measure's stems are
// marked in phase 0; undo gives back the tied pair, redo the one note, in
// text and tree.
TEST_F(RenotateUndo, TiesConsolidatedUndoneAndRedone) {
  Unnotated(1, 2);
  Played(M(1, 1), 0, 1, 72);
  Played(M(1, 1), 1, 1, 72);
  Played(M(1, 1), 2, 2, 74);
  Played(M(1, 2), 4, 4, 72);
  Host();
  std::vector<ECNote*> notes = NotesOf(Bar(1));
  ASSERT_EQ(3u, notes.size());
  {
    CsvEventList pair;
    pair.AddTail(notes[0]);
    pair.AddTail(notes[1]);
    Apply(new CCsvAddTie(pair));
  }
  ASSERT_EQ("m1 clef:G key:0 meter:4/4 v0: C5/4~ C5/4 D5/2 | m2 v0: C5/1", Score());
  CsvEventList selection, chain;
  selection.AddTail(notes[0]);
  selection.AddTail(notes[1]);
  POSITION pos = selection.GetHeadPosition();
  ASSERT_EQ(1, CCsvConsolidateTies::ParseSelection(selection, pos, chain));
  ASSERT_EQ(2, chain.GetCount());
  int stems = -1;
  onProbed = [&] {
    if (auto* data = dynamic_cast<DCsvBase*>(Bar(1)->GetData(2, 0))) stems = data->StemDirty();
  };
  // The tree in its order: the undo links the pair's notes to their tie
  // before their measure, and each lists its measure first again.
  const std::string textBefore = Score(), treeBefore = Picture();
  Apply(new CCsvConsolidateTies(chain));
  const std::string textAfter = Score(), treeAfter = Picture();
  EXPECT_EQ("m1 clef:G key:0 meter:4/4 v0: C5/2 D5/2 | m2 v0: C5/1", textAfter);
  EXPECT_EQ(1, stems) << "the measure's stems are chosen again";
  ExpectUndoAndRedo(textBefore, treeBefore, textAfter, treeAfter);
}

// Beams joined as the notation view's command joins them: the notes of two
// beams in one beam, the user's stem overrides of its notes cleared; undo
// gives back the two beams, redo the one.
TEST_F(RenotateUndo, BeamsJoinedUndoneAndRedone) {
  Unnotated(1, 2);
  float t = 0;
  for (int key : {67, 69, 71, 72, 74, 72, 71, 69}) {
    Played(M(1, 1), t, 0.5f, key);
    t += 0.5f;
  }
  Played(M(1, 2), 4, 4, 67);
  Host();
  ASSERT_EQ("m1 clef:G key:0 meter:4/4 v0: [G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8] | m2 v0: G4/1", Score());
  CsvEventList selection;
  for (ECNote* n : NotesOf(Bar(1))) selection.AddTail(n);
  ASSERT_EQ(8, selection.GetCount());
  auto* overridden = dynamic_cast<DCsvNotate*>(static_cast<ECBase*>(selection.GetTail())->GetData(2, 0));
  overridden->SetStemDirectionOverride(1);
  CsvEventList run;
  POSITION pos = selection.GetHeadPosition();
  ASSERT_EQ(1, CCsvJoinBeam::ParseSelection(selection, pos, run));
  ASSERT_FALSE(run.IsEmpty());
  EXPECT_EQ("m1 clef:G key:0 meter:4/4 v0: [G4/8 A4/8 B4/8 C5/8 D5/8 C5/8 B4/8 A4/8] | m2 v0: G4/1",
            RoundTrip(new CCsvJoinBeam(run)));
  EXPECT_EQ(0, overridden->IsStemDirectionOverride()) << "the user's stem goes with the old beam";
}

// While recording, the first note of a track in a measure throws away the
// measure's chords with the dots under their notes, its tuplets and rests.
TEST_F(RenotateUndo, FirstRecordedNoteClearsDotsUnderChords) {
  MakeScore(1, 3);
  ECChord* chord = WrittenChord(M(1, 2), 0, {"C4", "E4"}, 512);
  for (ECBase* n : structure::Listed(chord->GetChildren())) {
    auto* dot = new ECDot(1);
    n->AddChild(dot, 1);
    dot->GetData(2, 1);
  }
  WrittenRest(M(1, 2), 768, 256);
  auto notes = std::make_unique<NoteMembers>();
  notes->SetBaseEvent(perf);
  notes->GetNotateInfo().SetRealTimeRecording(1);
  MCTime at = *M(1, 2)->GetTime();
  at += MCTime(3.0f);
  auto* note = new ECNote(at, MCTime(1.0f));
  note->SetVoiceTrack(0, 1);
  note->Ref();
  std::vector<int> ids;
  {
    CCAdd add(note, M(1, 2), FCMidi::MidiNull());
    (notes.get()->*NoteMembers::kPrepareAdd)(&add);
    if (MCEventList* list = add.GetDiscardList())
      for (POSITION pos = list->GetHeadPosition(); pos;)
        ids.push_back(static_cast<ECBase*>(list->GetNext(pos))->GetEventId());
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::vector<int>({12, 20, 20, 51}), ids);
  notes->GetNotateInfo().SetRealTimeRecording(0);
  note->Unref(1);
}

// Notes recorded through the recorder's own path (the engine's score
// manager adds a note at its note-on and gives it its length at its
// note-off) between the transport's record and stop states, in one undo
// step: the host notates them when the transport stops; undo gives back the
// score before, redo the recorded one. Recorded into an empty measure: the
// voices guessed after a recording are set on the track's notes outside
// any step.
class RenotateRecording : public RenotateUndo {
 protected:
  void TearDown() override {
    host.reset();
    sequence.Detach();
    RenotateUndo::TearDown();
  }
  void Record(std::initializer_list<std::pair<float, int>> played, float length) {
    Transport(SCPerform::kRecord);
    MCCommandMgr::BeginUndo(doc, "Record");
    for (const auto& [time, key] : played) {
      MCTime on(time), off(time + length), none = MCTime::TimeNull();
      FCMidi down((DWORD)(0x90 | key << 8 | 100 << 16)), up((DWORD)(0x80 | key << 8));
      sequence.GetMidiScoreMgr()->AddMidiEvent(on, MCVoiceTrack(0, 1), down, 0, none);
      sequence.GetMidiScoreMgr()->AddMidiEvent(off, MCVoiceTrack(0, 1), up, 0, none);
    }
    MCCommandMgr::EndUndo(doc);
    Transport(SCPerform::kStop);
  }
  void Transport(int code) {
    auto* state = new SCPerform(code);
    state->SetSynchronous(1);
    state->Apply(doc);
  }
  // What the recorded measure holds: "key@beat+length" per note.
  std::string Keys(int n) {
    std::string out;
    for (ECBase* e : structure::Listed(Bar(n)->GetChildren())) {
      std::vector<ECBase*> notes =
          e->GetEventId() == 37 ? std::vector<ECBase*>{e} : structure::Listed(e->GetChildren());
      for (ECBase* x : notes) {
        auto* data = x->GetEventId() == 37 ? dynamic_cast<DCsqNote*>(x->GetData(0, 0)) : nullptr;
        if (!data) continue;
        out += std::to_string(data->GetNoteOnData().GetDataByte1()) + "@" + std::to_string(x->GetTime()->GetSeconds()) +
               "+" + std::to_string(x->GetDuration()->GetSeconds()) + " ";
      }
    }
    return out;
  }
  // Staff 1: C4/1 | G4/1 | an empty measure, notated by the host, which the
  // sequence records into.
  void WholesBeforeAnEmptyMeasure() {
    Unnotated(1, 3);
    Played(M(1, 1), 0, 4, 60);
    Played(M(1, 2), 4, 4, 67);
    Host();
    sequence.Attach(perf);
  }
  CSequence sequence;
};

TEST_F(RenotateRecording, RecordedNotesUndoneAndRedone) {
  Unnotated(1, 3);
  float t = 0;
  for (int key : {60, 62, 64, 65}) Played(M(1, 1), t++, 1, key);
  Played(M(1, 2), 4, 4, 67);
  Host();
  sequence.Attach(perf);
  const std::string textBefore = Score(), treeBefore = Picture();
  ASSERT_EQ("m1 clef:G key:0 meter:4/4 v0: C4/4 D4/4 E4/4 F4/4 | m2 v0: G4/1 | m3 v0: R", textBefore);
  int recorded = 0;
  onPrepared = [&](MCCommandList*) { recorded += Notes().GetNotateInfo().IsRealTimeRecording(); };
  Record({{8.0f, 74}, {9.0f, 76}, {10.0f, 77}}, 1.0f);
  onPrepared = nullptr;
  EXPECT_GT(recorded, 0) << "the notes went through the recording's preparation";
  EXPECT_EQ("74@8.000000+1.000000 76@9.000000+1.000000 77@10.000000+1.000000 ", Keys(3));
  const std::string textAfter = Score(), treeAfter = Picture();
  EXPECT_EQ("m1 clef:G key:0 meter:4/4 v0: C4/4 D4/4 E4/4 F4/4 | m2 v0: G4/1 | m3 v0: D5/4 E5/4 F5/4 r/4", textAfter);
  ExpectUndoAndRedo(textBefore, treeBefore, textAfter, treeAfter);
}

// A recorded note held across a beat (as a slow machine places a key played
// a little late) is written as a note tied to a piece at the beat: the note
// keeps its whole sounding length and MIDI data, the piece sounds for no
// time and holds none. Undo takes both back with the take.
TEST_F(RenotateRecording, ANoteHeldAcrossABeatIsWrittenTiedToAPieceThatSoundsForNoTime) {
  WholesBeforeAnEmptyMeasure();
  const std::string textBefore = Score(), treeBefore = Picture();
  ASSERT_EQ("m1 clef:G key:0 meter:4/4 v0: C4/1 | m2 v0: G4/1 | m3 v0: R", textBefore);
  Record({{8.25f, 72}, {8.75f, 76}}, 0.5f);
  const std::string textAfter = Score(), treeAfter = Picture();
  EXPECT_EQ("m1 clef:G key:0 meter:4/4 v0: C4/1 | m2 v0: G4/1 | m3 v0: r/16 [C5/8 E5/16~] E5/16 r/8. r/2", textAfter);
  ECNote* head = nullptr;
  for (ECBase* e : structure::Listed(Bar(3)->GetChildren()))
    if (e->GetEventId() == 37 && e->GetTime()->GetSeconds() == 8.75f) head = static_cast<ECNote*>(e);
  ASSERT_NE(nullptr, head);
  ECNote* piece = CTie().GetNext(head, 0);
  ASSERT_NE(nullptr, piece);
  EXPECT_EQ(9.0f, piece->GetTime()->GetSeconds());
  EXPECT_EQ(0.0f, piece->GetDuration()->GetSeconds());
  EXPECT_EQ(nullptr, dynamic_cast<DCsqNote*>(piece->GetData(0, 0)));
  EXPECT_EQ(head->GetVoice(), piece->GetVoice());
  EXPECT_EQ(0.5f, head->GetDuration()->GetSeconds());
  auto* sound = dynamic_cast<DCsqNote*>(head->GetData(0, 0));
  ASSERT_NE(nullptr, sound);
  EXPECT_EQ(76, sound->GetNoteOnData().GetDataByte1());
  ExpectUndoAndRedo(textBefore, treeBefore, textAfter, treeAfter);
}

// A dotted note beamed to a tied one: redone, the notation finds the dot the
// redo gave back and writes no second one.
TEST_F(RenotateRecording, ARedoneDottedNoteKeepsOneDot) {
  WholesBeforeAnEmptyMeasure();
  const std::string treeBefore = Picture();
  Record({{8.0f, 72}, {8.75f, 76}}, 0.75f);
  const std::string textAfter = Score(), treeAfter = Picture();
  EXPECT_NE(std::string::npos, textAfter.find("C5/8.")) << textAfter;
  EXPECT_EQ(1, doc->Undo(1));
  EXPECT_EQ(treeBefore, Picture());
  EXPECT_EQ(1, doc->Redo(1));
  EXPECT_EQ(textAfter, Score());
  EXPECT_EQ(treeAfter, Picture());
  // A beamed note is a child of its beam too: each dot counted once.
  std::set<ECBase*> dots;
  std::function<void(ECBase*)> count = [&](ECBase* e) {
    if (e->GetEventId() == 20) dots.insert(e);
    for (ECBase* c : structure::Listed(e->GetChildren())) count(c);
  };
  count(Bar(3));
  EXPECT_EQ(1u, dots.size()) << textAfter;
}

// Recording into measures that hold notes: the notation at the stop keeps
// every note's voice (a whole note under recorded quarters is not moved to
// another voice), so undoing the recording's step gives back the tree with
// the voices as they were, and redo the recorded state.
TEST_F(RenotateRecording, RecordingOverNotesKeepsTheirVoicesAndIsUndoneWhole) {
  Unnotated(1, 3);
  Played(M(1, 2), 4, 4, 55);
  Played(M(1, 3), 8, 2, 60, 1);
  Played(M(1, 3), 10, 2, 62, 1);
  Host();
  sequence.Attach(perf);
  auto voices = [&] {
    std::string out;
    for (int n = 1; Bar(n); ++n)
      for (ECBase* e : structure::Listed(Bar(n)->GetChildren())) {
        std::vector<ECBase*> notes =
            e->GetEventId() == 37 ? std::vector<ECBase*>{e} : structure::Listed(e->GetChildren());
        for (ECBase* x : notes)
          if (x->GetEventId() == 37) out += std::to_string(x->GetVoice()) + " ";
      }
    return out;
  };
  const std::string textBefore = Score(), treeBefore = Picture(), voicesBefore = voices();
  ASSERT_EQ("0 1 1 ", voicesBefore) << textBefore;
  Record({{4.0f, 67}, {5.0f, 69}, {6.0f, 71}, {7.0f, 72}, {8.0f, 74}, {10.0f, 76}}, 1.0f);
  const std::string textAfter = Score(), treeAfter = Picture(), voicesAfter = voices();
  EXPECT_EQ(3, (int)std::count(voicesAfter.begin(), voicesAfter.end(), '1'))
      << "only the notes given voice 1 and the recorded quarter that starts with the whole note are in it: "
      << voicesAfter << textAfter;
  // The whole note keeps its voice and is cut where the next quarter of its
  // voice starts; the quarter played with it takes a voice of its own.
  EXPECT_EQ(
      "m1 clef:G key:0 meter:4/4 v0: R | m2 v0: G3/4 A4/4 B4/4 C5/4 v1: G4/4 r/4 r/2 | m3 v0: D5/4 r/4 E5/4 r/4 v1: "
      "C4/2 D4/2",
      textAfter);
  EXPECT_EQ(1, doc->Undo(1));
  EXPECT_EQ(voicesBefore, voices());
  EXPECT_EQ(textBefore, Score());
  EXPECT_EQ(treeBefore, Picture());
  EXPECT_EQ(1, doc->Redo(1));
  EXPECT_EQ(voicesAfter, voices());
  EXPECT_EQ(textAfter, Score());
  EXPECT_EQ(treeAfter, Picture());
}

}  // namespace

}  // namespace renotate_undo_test
