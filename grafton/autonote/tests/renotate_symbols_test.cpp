// Re-notation after symbol edits: grace notes, accidentals and rests,
// tuplets, lyrics and texts, envelope points and flow-control marks. Edits
// are commands in undo steps on a score served by the headless host; what
// the preparation recorded is read from the notation state, the dirty list
// and the display data, and every step that changes the music is undone and
// redone against the tree's picture, the notation text and the notes'
// sounding pitches.
// The tree picture's helpers come first: the notation builder declares
// look-ups of the same name.
#include "structure_support.h"

#include <memory>
#include <string>
#include <vector>

#include "grafton/CAutoNote.h"
#include "grafton/CNotationHost.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DCsvGraceNote.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvStaff.h"
#include "grafton/MCSplitPosition.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECText.h"
#include "passes_support.h"

namespace renotate_symbols_test {

namespace {

// The controller with the preparations in reach.
class Controller : public CAutoNote {
 public:
  using CAutoNote::PrepareAddAccidental;
  using CAutoNote::PrepareAddEnvelopePoint;
  using CAutoNote::PrepareAddLyric;
  using CAutoNote::PrepareAddRest;
  using CAutoNote::PrepareAddText;
  using CAutoNote::PrepareAddTuplet;
  using CAutoNote::PrepareEditAccidentalData;
  using CAutoNote::PrepareEditGraceNoteData;
  using CAutoNote::PrepareEditLyric;
  using CAutoNote::PrepareEditLyricData;
  using CAutoNote::PrepareFlowControl;
  using CAutoNote::PrepareRemoveAccidental;
  using CAutoNote::PrepareRemoveLyric;
  using CAutoNote::PrepareRemoveText;
  using CAutoNote::PrepareRemoveTuplet;
};

struct Snapshot {
  std::string picture;
  std::string text;
  std::vector<int> pitches;
  bool operator==(const Snapshot& o) const { return picture == o.picture && text == o.text && pitches == o.pitches; }
};

std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  out << s.text << "\npitches:";
  for (int p : s.pitches) out << " " << p;
  return out << "\n" << s.picture;
}

int Pitch(ECBase* note) {
  auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
  return data ? data->GetNoteOnData().GetDataByte1() : -1;
}

class RenotateSymbolsTest : public PassTest {
 protected:
  void TearDown() override {
    host.reset();
    controller.reset();
    spellings.clear();
    PassTest::TearDown();
  }
  // The host serves the score from now on, notated as a loaded file is; the
  // sounding notes then take the spelling they were given, as the user's.
  void Serve() {
    host = std::make_unique<CNotationHost>();
    host->Attach(perf);
    host->Notate();
    Respell();
  }
  void Respell() {
    for (auto& p : spellings) {
      auto* data = dynamic_cast<DCsvNote*>(p.first->GetData(2, 0));
      if (!data) continue;
      const PitchName name(p.second);
      data->GetSpelling().SetPitch((BYTE)name.midi, (char)name.alteration, 0);
      data->SetUserSpelled(1);
    }
  }
  std::vector<int> Pitches(const std::vector<ECNote*>& notes) {
    std::vector<int> out;
    for (ECNote* n : notes) out.push_back(Pitch(n));
    return out;
  }
  // Staves of 4/4 measures without display data, as a file is read: the
  // host's first notation makes it all.
  void MakeLoaded(int staves, int measures) {
    ECMeter* meter = new ECMeter(4, 4, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    Staff0()->GetMeterEnv()->AddChild(meter, 1);
    Build(staves, meter->GetMeasureLength() * (float)measures);
  }
  // A controller of the test's own on the score (not hooked to its
  // commands) for the preparations called one by one.
  Controller& Own() {
    controller = std::make_unique<Controller>();
    controller->SetBaseEvent(perf);
    controller->SetWindowVisible(1);
    return *controller;
  }
  // Data edits reach the controller's data members through a handler of the
  // test, which hands each edited data object on by its owner's kind.
  void HandDataEdits() {
    Own();
    perf->AddCommandHandler(&RenotateSymbolsTest::OnDataEdit, this);
  }
  static int OnDataEdit(ECBase*, int phase, void* data, void* user) {
    auto* self = static_cast<RenotateSymbolsTest*>(user);
    auto* batch = static_cast<MCCommandList*>(data);
    if (phase != 0 || !batch || !self->controller) return 1;
    for (POSITION pos = batch->GetHeadPosition(); pos;) {
      auto* edit = dynamic_cast<CCEditData*>(batch->GetNextCommand(pos));
      if (!edit) continue;
      MCPtrList& items = edit->GetEditList();
      for (POSITION at = items.GetHeadPosition(); at;) {
        auto* item = static_cast<CCEditDataItem*>(items.GetNext(at));
        ECBase* owner = item->GetData()->GetOwner();
        if (!owner) continue;
        if (owner->GetEventId() == 27)
          self->controller->PrepareEditGraceNoteData(edit, item, item->GetData(), item->GetNewData());
        else if (owner->GetEventId() == 1)
          self->controller->PrepareEditAccidentalData(edit, item, item->GetData(), item->GetNewData());
      }
    }
    return 1;
  }

  // A note as played, spelled as given once the score is served.
  ECNote* Sounding(ECMeasure* measure, int tick, const std::string& pitch, int value, int voice = 0) {
    const float at = measure->GetTime()->GetSeconds() + (float)tick / 256.0f;
    ECNote* note = Played(measure, at, (float)value / 256.0f, PitchName(pitch).midi, voice);
    spellings.emplace_back(note, pitch);
    return note;
  }
  static void Sound(ECNote* note, int key) {
    FCMidi on((DWORD)(0x90 | key << 8 | 100 << 16));
    dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
  }

  Snapshot Take() {
    Snapshot s;
    s.picture = structure::Picture(perf).text;
    s.text = NotationText(M(1, 1), M(1, conductor->GetMaxMeasureNumber()));
    ACFindEvents find(2);
    find.AddEvtType(37);
    find.AddEvtType(27);
    find.Apply(perf);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;)
      s.pitches.push_back(Pitch(find.GetEvents().GetNext(pos)));
    return s;
  }
  // Undo gives back the score before, redo the score after, twice. Without
  // the text: the tree and the pitches only (the notation of grace notes'
  // values and of a respelled note depends on the order of earlier runs).
  void ExpectUndoRedo(const Snapshot& before, const Snapshot& after, bool text = true) {
    auto same = [&](const Snapshot& a, const Snapshot& b) {
      return text ? a == b : a.picture == b.picture && a.pitches == b.pitches;
    };
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_PRED2(same, before, Take());
      ASSERT_EQ(1, perf->Redo(1));
      EXPECT_PRED2(same, after, Take());
    }
  }

  CNotateInfo& Info() { return host ? host->GetAutoNote().GetNotateInfo() : controller->GetNotateInfo(); }
  static bool InList(MCEventList& list, ECBase* e) { return list.Find(e) != nullptr; }

  std::unique_ptr<CNotationHost> host;
  std::unique_ptr<Controller> controller;
  std::vector<std::pair<ECNote*, std::string>> spellings;
};

// ---------------------------------------------------------------------------
// Accidentals.

// The sounding pitch after an accidental of each type is added to notes
// spelled with each alteration, on a staff with a key and on one without:
// the pitch table holds in both. Each step is undone and redone.
TEST_F(RenotateSymbolsTest, PitchTableAppliesWithOrWithoutAKey) {
  static const int kDelta[5][5] = {
      // alteration -2, -1, 0, +1, +2
      {3, 2, 1, 0, -1},     // sharp
      {1, 0, -1, -2, -3},   // flat
      {4, 3, 2, 1, 0},      // double sharp
      {0, -1, -2, -3, -4},  // double flat
      {2, 1, 0, -1, -2},    // natural
  };
  static const char* kSpelled[] = {"Dbb4", "Db4", "D4", "D#4", "Dx4"};
  for (int withKey : {0, 1}) {
    SCOPED_TRACE(withKey ? "with a key" : "without a key");
    MakeLoaded(1, 2);
    std::vector<ECNote*> notes;
    for (int a = 0; a < 5; ++a) notes.push_back(Sounding(M(1, 1), a * 128, kSpelled[a], 128));
    Serve();
    // The first notation chose a key; without one the staff has none.
    if (!withKey)
      for (ECBase* e : ::Listed(M(1, 1)->GetChildren()))
        if (e->GetEventId() == 29) M(1, 1)->RemoveChild(e, 1);
    ECStaff* staff = Staff(1);
    MCTime start = *notes[0]->GetTime();
    ASSERT_EQ(withKey == 1, staff->GetKeyAtTime(start, 0) != nullptr);
    const std::vector<int> before = Pitches(notes);
    for (int type = 0; type <= 11; ++type) {
      SCOPED_TRACE(type);
      Respell();
      auto* add = new CCAdd;
      for (ECNote* n : notes) add->Add(new ECAccidental((BYTE)type), n, FCMidi::MidiNull());
      Step(add);
      std::vector<int> after;
      for (int a = 0; a < 5; ++a) after.push_back(PitchName(kSpelled[a]).midi + (type <= 9 ? kDelta[type % 5][a] : 0));
      EXPECT_EQ(after, Pitches(notes));
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_EQ(before, Pitches(notes));
      ASSERT_EQ(1, perf->Redo(1));
      EXPECT_EQ(after, Pitches(notes));
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_EQ(before, Pitches(notes));
    }
    host.reset();
    TearDown();
    SetUp();
  }
}

// A sharp on MIDI 127 and a flat on MIDI 0 would leave the MIDI range: the
// pitch stays and the accidental is still shown.
TEST_F(RenotateSymbolsTest, APitchThatWouldLeaveTheRangeStays) {
  MakeLoaded(1, 1);
  ECNote* top = Sounding(M(1, 1), 0, "G9", 256);
  ECNote* bottom = Sounding(M(1, 1), 256, "C-1", 256);
  Sound(bottom, 0);
  Serve();
  auto* add = new CCAdd;
  auto* sharp = new ECAccidental(0);
  auto* flat = new ECAccidental(1);
  add->Add(sharp, top, FCMidi::MidiNull());
  add->Add(flat, bottom, FCMidi::MidiNull());
  Step(add);
  EXPECT_EQ(127, Pitch(top));
  EXPECT_EQ(0, Pitch(bottom));
  EXPECT_TRUE(InList(*top->GetChildren(), sharp));
  EXPECT_TRUE(InList(*bottom->GetChildren(), flat));
}

// A reminder on a note without an accidental is dropped from the command;
// on a flat it becomes a bracketed flat in place of the flat, nothing re-
// notated.
TEST_F(RenotateSymbolsTest, ReminderAccidentals) {
  MakeScore(1, 1);
  ECNote* plain = Written(M(1, 1), 0, "E4", 256);
  ECNote* flatted = Written(M(1, 1), 256, "Eb4", 256);
  auto* flat = new ECAccidental(1);
  flatted->AddChild(flat, 1);
  flat->GetData(2, 1);
  Controller& c = Own();
  auto* reminder = structure::Held(new ECAccidental(12));
  auto* add = structure::Held(new CCAdd(reminder, plain, FCMidi::MidiNull()));
  EXPECT_EQ(1, c.PrepareAddAccidental(add, reminder, plain));
  EXPECT_EQ(nullptr, static_cast<CCAddItem*>(add->GetAddList().GetHead())->GetParent());
  add->Unref(1);
  reminder->Unref(1);

  reminder = structure::Held(new ECAccidental(12));
  add = structure::Held(new CCAdd(reminder, flatted, FCMidi::MidiNull()));
  reminder->GetData(2, 1);
  EXPECT_EQ(1, c.PrepareAddAccidental(add, reminder, flatted));
  EXPECT_EQ(6, reminder->GetAccidentalType());
  ASSERT_NE(nullptr, add->GetDiscardList());
  EXPECT_TRUE(InList(*add->GetDiscardList(), flat));
  auto* data = dynamic_cast<DCsvAccidental*>(reminder->GetData(2, 0));
  EXPECT_EQ(1, data->GetCourtesy());
  EXPECT_EQ(1, data->GetParen());
  EXPECT_EQ(7, c.GetNotateInfo().GetNotateRange());
  add->Unref(1);
  reminder->Unref(1);
}

// Through the host: a reminder on a plain note leaves the score as it was;
// on a sharp it takes the sharp's place in brackets, the pitch unchanged;
// undo gives the sharp back.
TEST_F(RenotateSymbolsTest, ReminderStepsUndo) {
  MakeLoaded(1, 1);
  ECNote* plain = Sounding(M(1, 1), 0, "D4", 256);  // D# rising from D: spelled sharp
  ECNote* sharped = Sounding(M(1, 1), 256, "D#4", 256);
  Serve();
  const Snapshot unchanged = Take();
  Step(new CCAdd(new ECAccidental(12), plain, FCMidi::MidiNull()));
  EXPECT_EQ(unchanged, Take());
  ASSERT_NE(nullptr, sharped->GetDescendant(1, 1));
  const Snapshot before = Take();
  auto* reminder = new ECAccidental(12);
  Step(new CCAdd(reminder, sharped, FCMidi::MidiNull()));
  EXPECT_EQ(5, reminder->GetAccidentalType());
  EXPECT_EQ((std::vector<ECBase*>{reminder}), ::Listed(sharped->GetChildren()));
  EXPECT_EQ(63, Pitch(sharped));
  // The notation places the note's accidental again when the step is undone
  // (its spelling may differ from the one the user gave): the note shows
  // one accidental and keeps its pitch.
  const Snapshot after = Take();
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(1u, ::Listed(sharped->GetChildren()).size());
    EXPECT_EQ(before.pitches, Take().pitches);
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(after, Take());
  }
}

// An accidental added to a note that shows one replaces it; undo gives the
// old one back with the old pitch.
TEST_F(RenotateSymbolsTest, AnAccidentalReplacesTheNotesOwn) {
  MakeLoaded(1, 1);
  ECNote* note = Sounding(M(1, 1), 0, "F#4", 256);
  auto* sharp = new ECAccidental(0);
  note->AddChild(sharp, 1);
  sharp->GetData(2, 1);
  Serve();
  const Snapshot before = Take();
  auto* natural = new ECAccidental(4);
  Step(new CCAdd(natural, note, FCMidi::MidiNull()));
  EXPECT_EQ((std::vector<ECBase*>{natural}), ::Listed(note->GetChildren()));
  EXPECT_EQ(65, Pitch(note));
  // The note's spelling after undo and redo follows the order of the runs
  // of the spelling pass: the tree and the pitches are compared.
  ExpectUndoRedo(before, Take(), false);
}

// Removing an accidental from a note in a chord queues the chord, not the
// note, and marks the note's spelling for the spelling pass.
TEST_F(RenotateSymbolsTest, RemovingAnAccidentalInAChordQueuesTheChord) {
  MakeScore(1, 1);
  ECChord* chord = WrittenChord(M(1, 1), 0, {"C4", "E4"}, 256);
  ECNote* note = static_cast<ECNote*>(chord->GetChildren()->GetTail());
  auto* sharp = new ECAccidental(0);
  note->AddChild(sharp, 1);
  sharp->GetData(2, 1);
  Controller& c = Own();
  auto* remove = structure::Held(new CCRemove(sharp));
  EXPECT_EQ(1, c.PrepareRemoveAccidental(remove, sharp, nullptr));
  CTypedPtrList<MCEventList, ECBase*>& queued = c.GetDirtyRect().GetUpdateList();
  EXPECT_TRUE(InList(queued, chord));
  EXPECT_FALSE(InList(queued, note));
  EXPECT_EQ(1, dynamic_cast<DCsvBase*>(note->GetData(2, 0))->SpellingDirty());
  EXPECT_EQ(6, c.GetNotateInfo().GetNotateRange());
  remove->Unref(1);
}

// Brackets switched on a sharp make it type 5, off again type 0; each edit
// is undone with the type.
TEST_F(RenotateSymbolsTest, BracketsSwitchTheBracketedType) {
  MakeLoaded(1, 1);
  ECNote* note = Sounding(M(1, 1), 0, "F#4", 256);
  auto* sharp = new ECAccidental(0);
  note->AddChild(sharp, 1);
  sharp->GetData(2, 1);
  Serve();
  HandDataEdits();
  for (int paren : {1, 0}) {
    SCOPED_TRACE(paren);
    const BYTE was = sharp->GetAccidentalType();
    auto* edit = new CCEditData;
    auto* copy = dynamic_cast<DCsvAccidental*>(edit->EditData(sharp->GetData(2, 0), 2)->GetNewData());
    copy->SetParen(paren, 1);
    Step(edit);
    EXPECT_EQ(paren ? 5 : 0, sharp->GetAccidentalType());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(was, sharp->GetAccidentalType());
    ASSERT_EQ(1, perf->Redo(1));
    EXPECT_EQ(paren ? 5 : 0, sharp->GetAccidentalType());
  }
}

// A rest in a voice its measure does not have yet marks the measure's stems
// and beams; in a voice it has, not. The rest stays where the user put it.
TEST_F(RenotateSymbolsTest, ARestInANewVoiceMarksStemsAndBeams) {
  struct Case {
    int voice;
    int marked;
  } cases[] = {{0, 0}, {1, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.voice);
    MakeScore(1, 1);
    Written(M(1, 1), 0, "C4", 1024);
    auto* measureData = dynamic_cast<DCsvMeasure*>(M(1, 1)->GetData(2, 0));
    CTypedPtrList<MCEventList, ECBase*> notes;
    notes.AddTail(M(1, 1)->GetChildren());
    measureData->CreateVoiceTable(notes, 0);
    measureData->SetStemDirty(0);
    measureData->SetBeamDirty(0);
    auto* rest = structure::Held(new ECRest(11));
    MCTime at = *M(1, 1)->GetTime();
    rest->SetTime(&at);
    rest->SetVoiceTrack(k.voice, 1);
    rest->GetData(2, 1);
    Controller& c = Own();
    auto* add = structure::Held(new CCAdd(rest, M(1, 1), FCMidi::MidiNull()));
    EXPECT_EQ(1, c.PrepareAddRest(add, rest, M(1, 1)));
    // Only then is the measure queued (the measure marks themselves come
    // for any rest with its re-notation).
    EXPECT_EQ(k.marked == 1, InList(c.GetDirtyRect().GetUpdateList(), M(1, 1)));
    EXPECT_EQ(1, measureData->StemDirty());
    EXPECT_EQ(1, measureData->BeamDirty());
    EXPECT_EQ(1, dynamic_cast<DCsvRest*>(rest->GetData(2, 0))->GetUserOverride());
    EXPECT_EQ(6, c.GetNotateInfo().GetNotateRange());
    add->Unref(1);
    rest->Unref(1);
    controller.reset();
    TearDown();
    SetUp();
  }
}

// ---------------------------------------------------------------------------
// Grace notes.

// The first grace note gets a slur to its note, a second joins it; both
// steps undo and redo.
TEST_F(RenotateSymbolsTest, GraceNotesShareOneSlurToTheirNote) {
  MakeLoaded(1, 1);
  ECNote* note = Sounding(M(1, 1), 256, "E4", 256);
  Serve();
  const Snapshot empty = Take();
  auto* first = new ECGraceNote;
  MCTime at = *note->GetTime() - MCTime(0.125f);
  first->SetTime(&at);
  first->SetVoiceTrack(0, 1);
  Step(new CCAdd(first, note, FCMidi::MidiNull()));
  ECBase* slur = first->GetAncestor(54, 1);
  ASSERT_NE(nullptr, slur);
  EXPECT_EQ((std::vector<ECBase*>{first, note}), ::Listed(slur->GetChildren()));
  EXPECT_EQ(Staff(1), slur->GetParents().GetHead());
  EXPECT_EQ(*note->GetVoiceTrack(), *slur->GetVoiceTrack());
  const Snapshot one = Take();
  ExpectUndoRedo(empty, one);

  auto* second = new ECGraceNote;
  at += MCTime(0.0625f);
  second->SetTime(&at);
  second->SetVoiceTrack(0, 1);
  Step(new CCAdd(second, note, FCMidi::MidiNull()));
  EXPECT_EQ(slur, second->GetAncestor(54, 1));
  EXPECT_EQ(3, (int)slur->GetChildren()->GetCount());
  ExpectUndoRedo(one, Take());
}

// A second grace note where the first has no slur joins none; a note whose
// only holder is a slur of one child loses that slur to the new one.
TEST_F(RenotateSymbolsTest, GraceNoteSlurEdgeCases) {
  MakeLoaded(1, 1);
  ECNote* note = Sounding(M(1, 1), 256, "E4", 256);
  ECGraceNote* loose = Grace(note, "D4", 64);
  ECNote* lone = Sounding(M(1, 1), 512, "G4", 256);
  auto* single = new ECSlur;
  single->SetTime(lone->GetTime());
  Staff(1)->AddChild(single, 1);
  single->AddChild(lone, 1);
  lone->GetParents().RemoveAt(lone->GetParents().Find(single));
  lone->GetParents().AddHead(single);
  Serve();
  auto* second = new ECGraceNote;
  second->SetTime(loose->GetTime());
  second->SetVoiceTrack(0, 1);
  Step(new CCAdd(second, note, FCMidi::MidiNull()));
  EXPECT_EQ(nullptr, second->GetAncestor(54, 1));
  EXPECT_EQ(nullptr, loose->GetAncestor(54, 1));

  const Snapshot before = Take();
  auto* grace = new ECGraceNote;
  grace->SetTime(lone->GetTime());
  grace->SetVoiceTrack(0, 1);
  Step(new CCAdd(grace, lone, FCMidi::MidiNull()));
  ECBase* slur = grace->GetAncestor(54, 1);
  ASSERT_NE(nullptr, slur);
  EXPECT_NE(single, slur);
  EXPECT_FALSE(InList(*Staff(1)->GetChildren(), single));
  ExpectUndoRedo(before, Take());
}

// Removing one of three grace notes moves the ones before it later by 16
// ticks: the last moves two, the middle one, the first none.
TEST_F(RenotateSymbolsTest, RemovingAGraceNoteMovesTheEarlierOnes) {
  for (int removed = 0; removed < 3; ++removed) {
    SCOPED_TRACE(removed);
    MakeLoaded(1, 1);
    ECNote* note = Sounding(M(1, 1), 512, "E4", 256);
    std::vector<ECGraceNote*> graces;
    for (int i = 0; i < 3; ++i) {
      ECGraceNote* g = Grace(note, "D4", 64);
      MCTime at = *note->GetTime() - MCTime(0.0625f * (float)(3 - i));
      g->SetTime(&at);
      graces.push_back(g);
    }
    Serve();
    const Snapshot before = Take();
    std::vector<float> times;
    for (ECGraceNote* g : graces) times.push_back(g->GetTime()->GetSeconds());
    Step(new CCRemove(graces[removed]));
    for (int i = 0; i < removed; ++i) EXPECT_FLOAT_EQ(times[i] + 0.0625f, graces[i]->GetTime()->GetSeconds()) << i;
    for (int i = removed + 1; i < 3; ++i) EXPECT_FLOAT_EQ(times[i], graces[i]->GetTime()->GetSeconds()) << i;
    ExpectUndoRedo(before, Take());
    host.reset();
    TearDown();
    SetUp();
  }
}

// A beamed grace note removed takes its beam with it; undo brings the grace
// note back and the notation beams the two again.
TEST_F(RenotateSymbolsTest, RemovingABeamedGraceNoteTakesItsBeam) {
  MakeLoaded(1, 1);
  ECNote* note = Sounding(M(1, 1), 512, "E4", 256);
  std::vector<ECGraceNote*> graces;
  for (int i = 0; i < 2; ++i) {
    ECGraceNote* g = Grace(note, i ? "D4" : "C4", 32);
    MCTime at = *note->GetTime() - MCTime(0.0625f * (float)(2 - i));
    g->SetTime(&at);
    graces.push_back(g);
  }
  Serve();
  ECBase* beam = graces[0]->GetAncestor(7, 1);
  ASSERT_NE(nullptr, beam);
  const Snapshot before = Take();
  Step(new CCRemove(graces[1]));
  EXPECT_EQ(nullptr, graces[0]->GetAncestor(7, 1));
  ExpectUndoRedo(before, Take(), false);
}

// The slur switched on in a grace note's data makes a slur to its note;
// switched off, the slur goes. Each edit undoes.
TEST_F(RenotateSymbolsTest, TheGraceNoteSlurSwitch) {
  MakeLoaded(1, 1);
  ECNote* note = Sounding(M(1, 1), 512, "E4", 256);
  ECGraceNote* grace = Grace(note, "D4", 64);
  dynamic_cast<DCsvGraceNote*>(grace->GetData(2, 0))->SetSlur(0, 1);
  Serve();
  HandDataEdits();
  const Snapshot off = Take();
  for (int on : {1, 0}) {
    SCOPED_TRACE(on);
    auto* edit = new CCEditData;
    auto* copy = dynamic_cast<DCsvGraceNote*>(edit->EditData(grace->GetData(2, 0), 2)->GetNewData());
    copy->SetSlur(on, 1);
    Step(edit);
    ECBase* slur = grace->GetAncestor(54, 1);
    EXPECT_EQ(on == 1, slur != nullptr);
    if (slur) {
      EXPECT_EQ((std::vector<ECBase*>{grace, note}), ::Listed(slur->GetChildren()));
    }
    if (on) ExpectUndoRedo(off, Take());
  }
  EXPECT_EQ(off.picture, Take().picture);
}

// ---------------------------------------------------------------------------
// Tuplets.

// A tuplet holding a chord marks each of its notes time-dirty; an existing
// tuplet overlapping the new one is marked, one touching it is not.
TEST_F(RenotateSymbolsTest, AddedTupletsMarkTheirNotesAndOverlappingTuplets) {
  struct Case {
    int otherTick;
    int marked;
  } cases[] = {{128, 1}, {256, 0}, {512, 0}};  // the new one spans the first beat
  for (const Case& k : cases) {
    SCOPED_TRACE(k.otherTick);
    MakeScore(1, 2);
    ECTuplet* other = Tuplet(M(1, 1), k.otherTick, 3, 2, 3);
    Written(other, k.otherTick, "G4", 128);
    Written(other, k.otherTick + 128, "G4", 128);
    dynamic_cast<DCsvBase*>(other->GetData(2, 0))->SetTimeDirty(0);
    auto* tuplet = structure::Held(new ECTuplet(3, 2, 3));
    MCTime at = *M(1, 1)->GetTime() + MCTime(0.0f);
    tuplet->SetTime(&at);
    tuplet->SetVoiceTrack(0, 1);
    tuplet->GetData(2, 1);
    auto* chord = new ECChord;
    chord->SetTime(&at);
    chord->SetVoiceTrack(0, 1);
    tuplet->AddChild(chord, 1);
    std::vector<ECNote*> notes;
    for (int i = 0; i < 2; ++i) {
      auto* n = new ECNote(at, MCTime(0.333f));
      n->SetVoiceTrack(0, 1);
      n->GetData(2, 1);
      chord->AddChild(n, 1);
      notes.push_back(n);
    }
    Controller& c = Own();
    auto* add = structure::Held(new CCAdd(tuplet, M(1, 1), FCMidi::MidiNull()));
    EXPECT_EQ(1, c.PrepareAddTuplet(add, tuplet, M(1, 1)));
    for (ECNote* n : notes) EXPECT_EQ(1, dynamic_cast<DCsvBase*>(n->GetData(2, 0))->TimeDirty());
    EXPECT_EQ(k.marked, dynamic_cast<DCsvBase*>(other->GetData(2, 0))->TimeDirty());
    EXPECT_EQ(1, dynamic_cast<DCsvBase*>(tuplet->GetData(2, 0))->ValueDirty());
    add->Unref(1);
    tuplet->RemoveChildren(1);
    tuplet->Unref(1);
    controller.reset();
    TearDown();
    SetUp();
  }
}

// A tuplet whose range runs into the next measure records its track over
// that range and marks both measures' values and times; one inside its
// measure leaves the measures alone.
TEST_F(RenotateSymbolsTest, ATupletOverTheBarlineMarksBothMeasures) {
  struct Case {
    int tick, irregular, normal, unit;
    bool crosses;
  } cases[] = {{0, 3, 2, 3, false}, {512, 3, 2, 2, true}};  // in 3/4: triplet eighths, quarters on beat 3
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tick);
    MakeScore(1, 2, 3, 4);
    for (int m = 1; m <= 2; ++m) {
      auto* data = dynamic_cast<DCsvBase*>(M(1, m)->GetData(2, 0));
      data->SetTimeDirty(0);
      data->SetValueDirty(0);
    }
    auto* tuplet = structure::Held(new ECTuplet((BYTE)k.irregular, (BYTE)k.normal, (BYTE)k.unit));
    MCTime at((float)k.tick / 256.0f);
    tuplet->SetTime(&at);
    tuplet->SetVoiceTrack(0, 1);
    tuplet->GetData(2, 1);
    Controller& c = Own();
    auto* add = structure::Held(new CCAdd(tuplet, M(1, 1), FCMidi::MidiNull()));
    EXPECT_EQ(1, c.PrepareAddTuplet(add, tuplet, M(1, 1)));
    for (int m = 1; m <= 2; ++m) {
      auto* data = dynamic_cast<DCsvBase*>(M(1, m)->GetData(2, 0));
      EXPECT_EQ(k.crosses ? 1 : 0, data->TimeDirty()) << m;
      EXPECT_EQ(k.crosses ? 1 : 0, data->ValueDirty()) << m;
    }
    CNotateInfo::StaffInfoArray& tracks = c.GetNotateInfo().GetTracks();
    const bool recorded = tracks.GetSize() > 0 && tracks[0].track == 1;
    EXPECT_EQ(k.crosses, recorded);
    if (recorded) {
      EXPECT_FLOAT_EQ(at.GetSeconds(), tracks[0].timeStart.GetSeconds());
      EXPECT_GT(tracks[0].timeEnd.GetSeconds(), 3.0f);
    }
    add->Unref(1);
    tuplet->Unref(1);
    controller.reset();
    TearDown();
    SetUp();
  }
}

// Removing a tuplet discards its rests and re-notates its track over its
// duration; one without display data over its time alone; one in no measure
// records nothing and answers 0.
TEST_F(RenotateSymbolsTest, RemovedTupletsRenotateTheirSpan) {
  MakeScore(1, 2);
  ECTuplet* tuplet = Tuplet(M(1, 1), 256, 3, 2, 3);
  Written(tuplet, 256, "G4", 128);
  ECRest* rest = WrittenRest(tuplet, 384, 128);
  Controller& c = Own();
  auto* remove = structure::Held(new CCRemove(tuplet));
  EXPECT_EQ(1, c.PrepareRemoveTuplet(remove, tuplet, nullptr));
  EXPECT_TRUE(InList(*remove->GetDiscardList(), rest));
  CNotateInfo::StaffInfoArray& tracks = c.GetNotateInfo().GetTracks();
  ASSERT_GE(tracks.GetSize(), 1);
  EXPECT_EQ(1, tracks[0].track);
  EXPECT_FLOAT_EQ(1.0f, tracks[0].timeStart.GetSeconds());
  EXPECT_FLOAT_EQ(2.0f, tracks[0].timeEnd.GetSeconds());
  EXPECT_EQ(6, c.GetNotateInfo().GetNotateRange());
  remove->Unref(1);

  // A tuplet of rests only (no note ranges join in) without display data.
  ECTuplet* bareTuplet = Tuplet(M(1, 1), 512, 3, 2, 3);
  WrittenRest(bareTuplet, 512, 128);
  bareTuplet->RemoveData(2);
  Controller& bare = Own();
  remove = structure::Held(new CCRemove(bareTuplet));
  EXPECT_EQ(1, bare.PrepareRemoveTuplet(remove, bareTuplet, nullptr));
  CNotateInfo::StaffInfoArray& bareTracks = bare.GetNotateInfo().GetTracks();
  ASSERT_GE(bareTracks.GetSize(), 1);
  EXPECT_FLOAT_EQ(2.0f, bareTracks[0].timeStart.GetSeconds());
  EXPECT_FLOAT_EQ(2.0f, bareTracks[0].timeEnd.GetSeconds());
  remove->Unref(1);

  auto* loose = structure::Held(new ECTuplet(3, 2, 3));
  MCTime at(0.0f);
  loose->SetTime(&at);
  Controller& none = Own();
  remove = structure::Held(new CCRemove);
  EXPECT_EQ(0, none.PrepareRemoveTuplet(remove, loose, nullptr));
  EXPECT_EQ(-1, none.GetNotateInfo().GetTracks().GetSize() ? none.GetNotateInfo().GetTracks()[0].track : -1);
  remove->Unref(1);
  loose->Unref(1);
}

// ---------------------------------------------------------------------------
// Lyrics and texts.

// The first lyric of verse 3 on a staff showing two verses shows three and
// brings the label "3." in the same measure, in the same undo step; a second
// lyric of verse 3 brings none; a lyric of another type or without a
// position brings none and leaves the count.
TEST_F(RenotateSymbolsTest, TheFirstLyricOfANewVerseBringsItsLabel) {
  MakeLoaded(1, 2);
  Written(M(1, 1), 0, "C4", 1024);
  auto* staffData = dynamic_cast<DCsvStaff*>(Staff(1)->GetData(2, 1));
  staffData->SetNumberOfVerses(2);
  Serve();
  auto lyric = [&](int verse, int type, int position) {
    auto* l = new ECLyric(CString("la"));
    l->SetTime(M(1, 1)->GetTime());
    l->SetVoiceTrack(0, 1);
    l->SetVerse(verse);
    auto* data = dynamic_cast<DCsvLyric*>(l->GetData(2, 1));
    data->SetLyricType((BYTE)type);
    data->SetLyricPosition((BYTE)position);
    return l;
  };
  auto labels = [&] {
    int n = 0;
    for (ECBase* e : ::Listed(M(1, 1)->GetChildren()))
      if (auto* l = dynamic_cast<ECLyric*>(e))
        if (l->GetAuxType() == 3 && CString(l->GetText()) == CString("3.") && l->GetVerse() == 3) ++n;
    return n;
  };
  struct Case {
    int type, position, verses, labels;
  } ignored[] = {{1, 1, 2, 0}, {0, 0, 2, 0}};
  for (const Case& k : ignored) {
    Step(new CCAdd(lyric(3, k.type, k.position), M(1, 1), FCMidi::MidiNull()));
    EXPECT_EQ(k.verses, staffData->GetNumberOfVerses());
    EXPECT_EQ(k.labels, labels());
  }
  const Snapshot before = Take();
  Step(new CCAdd(lyric(3, 0, 1), M(1, 1), FCMidi::MidiNull()));
  EXPECT_EQ(3, staffData->GetNumberOfVerses());
  EXPECT_EQ(1, labels());
  const Snapshot after = Take();
  ExpectUndoRedo(before, after);
  Step(new CCAdd(lyric(3, 0, 1), M(1, 1), FCMidi::MidiNull()));
  EXPECT_EQ(1, labels());
}

// A removed lyric without duration re-notates a tenth of a beat from its
// time; a syllable turned into a hyphen notifies its data once, a hyphen
// turned into an extender not.
TEST_F(RenotateSymbolsTest, LyricRangesAndHyphens) {
  MakeScore(1, 2);
  auto* lyric = new ECLyric(CString("la"));
  MCTime at(1.0f);
  lyric->SetTime(&at);
  lyric->SetVoiceTrack(0, 1);
  M(1, 1)->AddChild(lyric, 1);
  lyric->GetData(2, 1);
  Controller& c = Own();
  auto* remove = structure::Held(new CCRemove(lyric));
  EXPECT_EQ(1, c.PrepareRemoveLyric(remove, lyric, nullptr));
  CNotateInfo::StaffInfoArray& tracks = c.GetNotateInfo().GetTracks();
  ASSERT_GE(tracks.GetSize(), 1);
  EXPECT_FLOAT_EQ(1.0f, tracks[0].timeStart.GetSeconds());
  EXPECT_FLOAT_EQ(1.1f, tracks[0].timeEnd.GetSeconds());
  remove->Unref(1);

  // Split: the data's position record is the split form; the record is set
  // by hand first to the other form, so a notification shows as a change.
  struct Case {
    int from, to, splitBefore, splitAfter;
  } cases[] = {{0, 2, 0, 1}, {2, 1, 0, 0}, {1, 0, 1, 0}};
  auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 0));
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.from) + " to " + std::to_string(k.to));
    lyric->SetAuxType(k.from);
    data->NotifyExtenderOrHyphen(k.splitBefore);
    ECLyric copy(*lyric);
    copy.SetAuxType(k.to);
    c.PrepareEditLyric(nullptr, lyric, &copy);
    EXPECT_EQ(k.splitAfter, dynamic_cast<MCSplitPosition2*>(data->GetPositionRecord()) ? 1 : 0);
    EXPECT_EQ(1, data->PositionDirty());
  }
}

// Lyric data whose spacing changes has its measure queued and re-notated;
// data edited without a change to the layout records no range.
TEST_F(RenotateSymbolsTest, LyricDataEditsThatChangeTheSpacing) {
  MakeScore(1, 2);
  auto* lyric = new ECLyric(CString("la"));
  MCTime at(5.0f);
  lyric->SetTime(&at);
  lyric->SetVoiceTrack(0, 1);
  M(1, 2)->AddChild(lyric, 1);
  auto* data = dynamic_cast<DCsvLyric*>(lyric->GetData(2, 1));
  for (int spacing : {0, 1}) {
    SCOPED_TRACE(spacing);
    Controller& c = Own();
    auto* edit = structure::Held(new CCEditData);
    CCEditDataItem* item = edit->EditData(data, 2);
    dynamic_cast<DCsvLyric*>(item->GetNewData())->SetSpacing(data->IsSpacing() ^ spacing);
    EXPECT_EQ(1, c.PrepareEditLyricData(edit, item, item->GetData(), item->GetNewData()));
    EXPECT_EQ(1, data->PositionDirty());
    CNotateInfo::StaffInfoArray& tracks = c.GetNotateInfo().GetTracks();
    const bool recorded = tracks.GetSize() > 0 && tracks[0].track == 1;
    EXPECT_EQ(spacing == 1, recorded);
    if (recorded) {
      EXPECT_FLOAT_EQ(4.0f, tracks[0].timeStart.GetSeconds());
      EXPECT_FLOAT_EQ(8.0f, tracks[0].timeEnd.GetSeconds());
      EXPECT_TRUE(InList(c.GetDirtyRect().GetUpdateList(), M(1, 2)));
    }
    edit->Unref(1);
  }
}

// Removing a text that is not a title-page text prepares nothing; a
// title-page text refreshes the title texts.
TEST_F(RenotateSymbolsTest, TitlePageTextsRefreshTheTitle) {
  MakeScore(1, 1);
  auto* title = new ECText(8, CString("Title"));
  MCTime zero(0.0f);
  title->SetTime(&zero);
  Staff0()->AddChild(title, 1);
  auto* plain = new ECText(5, CString("plain"));
  plain->SetTime(&zero);
  Staff0()->AddChild(plain, 1);
  Controller& c = Own();
  ASSERT_EQ(0, ECText::IsTitlePageText(5));
  auto* remove = structure::Held(new CCRemove);
  EXPECT_EQ(1, c.PrepareRemoveText(remove, plain, nullptr));
  EXPECT_EQ(0, (int)c.GetDirtyRect().GetUpdateList().GetCount());
  auto* titleData = dynamic_cast<DCsvBase*>(title->GetData(2, 1));
  titleData->SetPositionDirty(0);
  EXPECT_EQ(1, c.PrepareRemoveText(remove, title, nullptr));
  EXPECT_EQ(7, c.GetNotateInfo().GetNotateRange());
  EXPECT_TRUE(InList(c.GetDirtyRect().GetUpdateList(), title));
  EXPECT_EQ(1, titleData->PositionDirty());
  remove->Unref(1);
}

// ---------------------------------------------------------------------------
// Envelope points and flow control.

// An added point that is not an anchor head gets no display data and is not
// queued; an anchor head gets both.
TEST_F(RenotateSymbolsTest, OnlyAnchorHeadsAreQueued) {
  MakeScore(1, 1);
  Controller& c = Own();
  MCTime at(1.0f);
  auto* plain = new ECDynamic;
  auto* head = new ECDynamic;
  for (ECDynamic* d : {plain, head}) {
    d->SetTime(&at);
    d->SetVoiceTrack(0, 1);
  }
  head->SetAnchorHead(1);
  auto* add = structure::Held(new CCAdd);
  add->Add(plain, Staff(1), FCMidi::MidiNull());
  add->Add(head, Staff(1), FCMidi::MidiNull());
  EXPECT_EQ(1, c.PrepareAddEnvelopePoint(add));
  // Queued elements are listed once they stand in the score.
  Staff(1)->AddChild(plain, 1);
  Staff(1)->AddChild(head, 1);
  EXPECT_EQ(nullptr, plain->GetData(2, 0));
  EXPECT_NE(nullptr, head->GetData(2, 0));
  CTypedPtrList<MCEventList, ECBase*>& queued = c.GetDirtyRect().GetUpdateList();
  EXPECT_FALSE(InList(queued, plain));
  EXPECT_TRUE(InList(queued, head));
  add->Unref(1);
}

// Flow-control marks of types 0 and 1 record the beat from their time and
// their measure's range, type 1 from the measure before; a mark past the
// last measure uses the measure before the last; repeat texts record
// nothing.
TEST_F(RenotateSymbolsTest, FlowControlRanges) {
  struct Case {
    int type;
    float time;
    float measureStart, measureEnd;  // -1: nothing recorded
  } cases[] = {
      {0, 4.0f, 4.0f, 8.0f},  {1, 4.0f, 0.0f, 8.0f},   {1, 0.0f, 0.0f, 4.0f},
      {0, 12.0f, 4.0f, 8.0f}, {5, 4.0f, -1.0f, -1.0f}, {12, 0.0f, -1.0f, -1.0f},
  };
  MakeScore(1, 3);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " at " + std::to_string(k.time));
    Controller& c = Own();
    ECFlowControl mark((BYTE)k.type);
    MCTime at(k.time);
    mark.SetTime(&at);
    EXPECT_EQ(1, c.PrepareFlowControl(nullptr, &mark, nullptr));
    CNotateInfo& info = c.GetNotateInfo();
    if (k.measureStart < 0) {
      EXPECT_EQ(0, info.GetRange());
      continue;
    }
    EXPECT_FLOAT_EQ(k.time, info.GetTimeStart().GetSeconds());
    EXPECT_FLOAT_EQ(k.time + 1.0f, info.GetTimeEnd().GetSeconds());
    EXPECT_FLOAT_EQ(k.measureStart, info.GetMeasureStart().GetSeconds());
    EXPECT_FLOAT_EQ(k.measureEnd, info.GetMeasureEnd().GetSeconds());
    EXPECT_EQ(15, info.GetPaginateRange());
  }
}

}  // namespace

}  // namespace renotate_symbols_test
