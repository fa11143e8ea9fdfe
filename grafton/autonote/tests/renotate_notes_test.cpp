// Re-notation after note edits: notes added, removed, moved and re-pitched;
// what phase 0 prepared, the notation text after the batch, undone and
// redone, and the measures notated.
#include <cstdlib>
#include <filesystem>

#include "grafton/CCsvCommands.h"
#include "grafton/CCsvEditStem.h"
#include "grafton/DCsvAccidental.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"
#include "renotate_support.h"
#include "sequencer/DCsqData.h"

namespace renotate_notes_test {

namespace {

bool HaveMido() { return std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") == 0; }

std::vector<ECNote*> NotesOf(ECBase* measure) {
  std::vector<ECNote*> out;
  for (ECBase* e : structure::Listed(measure->GetChildren()))
    if (e->GetEventId() == 37) out.push_back(static_cast<ECNote*>(e));
  return out;
}

ECNote* NewNote(ECBase* measure, float offset, float length, int key, int voice = 0) {
  MCTime at = *measure->GetTime();
  at += MCTime(offset);
  auto* note = new ECNote(at, MCTime(length));
  note->SetVoiceTrack(voice, measure->GetTrack());
  FCMidi on((DWORD)(0x90 | key << 8 | 100 << 16));
  dynamic_cast<DCsqNote*>(note->GetData(0, 1))->SetNoteOnData(on);
  return note;
}

class RenotateNotes : public NoteRenotateTest {
 protected:
  // Staff 1: C4 D4 E4 F4 | eighths G4 A4 B4 C5 D5 C5 B4 A4 | G4/2 E4/2.
  void Straight() {
    Unnotated(1, 3);
    float t = 0;
    for (int key : {60, 62, 64, 65}) Played(M(1, 1), t++, 1, key);
    for (int key : {67, 69, 71, 72, 74, 72, 71, 69}) {
      Played(M(1, 2), t, 0.5f, key);
      t += 0.5f;
    }
    Played(M(1, 3), 8, 2, 67);
    Played(M(1, 3), 10, 2, 64);
    Host();
  }
  // What the time and data edits' preparation does for notes and beams,
  // for as long as the controller's own prepares nothing for them: the old
  // and new ranges of moved notes, the data edits of notes and beams.
  void PrepareNoteEditsLikeTheController() {
    onPrepared = [this](MCCommandList* batch) {
      if (Notes().GetNotateInfo().GetNotateRange() != 7) return;
      CAutoNote& notes = Notes();
      for (POSITION pos = batch->GetHeadPosition(); pos;) {
        CCBase* command = batch->GetNextCommand(pos);
        if (auto* time = dynamic_cast<CCEditTime*>(command)) {
          NoteMembers::VoiceTrackRanges before, after;
          for (POSITION i = time->GetEditList().GetHeadPosition(); i;) {
            auto* item = static_cast<CCEditTimeItem*>(time->GetEditList().GetNext(i));
            MCTime to = item->GetNewTime();
            if (item->GetEvent()->GetEventId() != 37 || *item->GetEvent()->GetTime() == to) continue;
            (notes.*NoteMembers::kCollect)(item->GetEvent(), before, 1, nullptr, nullptr);
            (notes.*NoteMembers::kCollect)(item->GetEvent(), after, 1, &to, nullptr);
          }
          if (before.GetSize()) {
            (notes.*NoteMembers::kRemoveCollected)(command, before);
            (notes.*NoteMembers::kRemoveCollected)(command, after);
          }
        } else if (auto* data = dynamic_cast<CCEditData*>(command)) {
          for (POSITION i = data->GetEditList().GetHeadPosition(); i;) {
            auto* item = static_cast<CCEditDataItem*>(data->GetEditList().GetNext(i));
            ECBase* owner = item->GetData() ? item->GetData()->GetOwner() : nullptr;
            if (owner && owner->GetEventId() == 37)
              (notes.*NoteMembers::kEditNoteData)(command, item, item->GetData(), item->GetNewData());
            else if (owner && owner->GetEventId() == 7)
              (notes.*NoteMembers::kEditBeamData)(command, item, item->GetData(), item->GetNewData());
          }
        }
      }
    };
  }
};

// The add-note edit on a read file: a note written where another starts
// and lasting otherwise keeps its length; the shorter of the two takes a
// voice of its own, the new note or the one that was there. Undo gives back
// the voices before, the moved note's too, and redo those after.
TEST_F(RenotateNotes, ANoteAddedWhereAnotherStartsKeepsBothLengths) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  const std::filesystem::path folder = std::filesystem::path(m_folder) / "renotate-notes";  // the test's own
  std::filesystem::create_directories(folder);
  const std::string script = std::string(SUITE_AUTONOTE_TESTS) + "/notation_fixtures.py";
  const struct {
    const char* fixture;
    float length;
    const char* before;
    const char* after;
  } rows[] = {
      {"halves", 1.0f, "m1 clef:G key:0 meter:4/4 v0: C4/2 D4/2",
       "m1 clef:G key:0 meter:4/4 v0: C4/2 D4/2 v1: E4/4 r/4 r/2"},
      {"quarter", 4.0f, "m1 clef:F key:0 meter:4/4 v0: C4/4 r/4 r/2",
       "m1 clef:F key:0 meter:4/4 v0: E4/1 v1: C4/4 r/4 r/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fixture);
    const std::string path = (folder / (std::string(row.fixture) + ".mid")).string();
    ASSERT_EQ(0, std::system(("/usr/bin/python3 '" + script + "' '" + row.fixture + "' '" + path + "'").c_str()));
    ASSERT_EQ(1, HostFile(path));
    EXPECT_EQ(row.before, Score());
    EXPECT_EQ(row.after, RoundTrip(new CCAdd(NewNote(Bar(1), 0, row.length, 64), Bar(1), FCMidi::MidiNull())));
    host.reset();
  }
}

// The "straight" fixture, read and notated; in measure 2 a note added,
// removed, moved by a sixteenth and raised a semitone: each re-notates
// measure 2 only, and undo and redo give back the score and tree.
TEST_F(RenotateNotes, StraightFixtureMeasureTwo) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  const std::filesystem::path folder = std::filesystem::path(m_folder) / "renotate-notes";  // the test's own
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "straight.mid").string();
  const std::string script = std::string(SUITE_AUTONOTE_TESTS) + "/notation_fixtures.py";
  ASSERT_EQ(0, std::system(("/usr/bin/python3 '" + script + "' straight '" + path + "'").c_str()));
  const std::string kBefore =
      "m1 clef:G key:0 meter:4/4 v0: C4/4 D4/4 E4/4 F4/4 | m2 v0: [G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8] | "
      "m3 v0: G4/2 E4/2 | m4 v0: C4/1";
  const std::string kMeasure2 = "[G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8]";
  // Re-notated: the note's span, in ticks from the start, widened to what
  // it overlaps in its voice, and measure 2.
  const struct {
    const char* what;
    std::function<CCBase*()> command;
    const char* measure2;
    const char* track;
  } rows[] = {
      {"added", [this]() { return new CCAdd(NewNote(Bar(2), 0, 0.5f, 64), Bar(2), FCMidi::MidiNull()); },
       "[<E4 G4>/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8]", "1 1024-1152 1024-2048"},
      {"removed", [this]() { return new CCRemove(NotesOf(Bar(2))[1]); }, "G4/8 r/8 [B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8]",
       "1 1024-1536 1024-2048"},
      {"moved by a sixteenth",
       [this]() {
         ECNote* note = NotesOf(Bar(2))[2];
         MCTime to = *note->GetTime();
         to += MCTime(0.25f);
         return new CCEditTime(note, &to);
       },
       "[G4/8 A4/8] r/16 [B4/16 C5/8] [D5/8 C5/8 B4/8 A4/8]", "1 1024-1536 1024-2048"},
      {"raised a semitone",
       [this]() {
         ECNote* note = NotesOf(Bar(2))[3];
         auto* edit = new CCEditData;
         CCEditDataItem* item = edit->EditData(note->GetData(0, 0), 0);
         auto* midi = dynamic_cast<DCsqNote*>(item->GetNewData());
         midi->GetNoteOnData().SetDataByte1((unsigned char)(midi->GetNoteOnData().GetDataByte1() + 1));
         return edit;
       },
       "[G4/8 A4/8 B4/8 C#5*/8] [D5/8 C5*/8 B4/8 A4/8]", "1 1408-1536 1024-2048"},
      {"raised a semitone to a natural",
       [this]() {
         ECNote* note = NotesOf(Bar(2))[2];
         auto* edit = new CCEditData;
         CCEditDataItem* item = edit->EditData(note->GetData(0, 0), 0);
         auto* midi = dynamic_cast<DCsqNote*>(item->GetNewData());
         midi->GetNoteOnData().SetDataByte1((unsigned char)(midi->GetNoteOnData().GetDataByte1() + 1));
         return edit;
       },
       "[G4/8 A4/8 C5/8 C5/8] [D5/8 C5/8 B4/8 A4/8]", "1 1280-1408 1024-2048"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_EQ(1, HostFile(path));
    PrepareNoteEditsLikeTheController();
    Visit();
    const std::string after = RoundTrip(row.command());
    EXPECT_EQ(std::string(kBefore).replace(kBefore.find(kMeasure2), kMeasure2.size(), row.measure2), after);
    EXPECT_EQ(6, prepared.notateRange);
    EXPECT_EQ(std::vector<std::string>{row.track}, prepared.tracks);
    EXPECT_EQ(std::vector<int>{2}, Visited());
    host.reset();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Staff 1 of a built score: C4 D4 E4 F4 | eighths G4 A4 B4 C5 D5 C5 B4 A4 |
// G4/2 E4/2, notated by the host. Per edit in measure 2: what phase 0
// recorded, the text after, undone and redone.
TEST_F(RenotateNotes, NoteEditsInMeasureTwo) {
  const std::string kBefore =
      "m1 clef:G key:0 meter:4/4 v0: C4/4 D4/4 E4/4 F4/4 | m2 v0: [G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8] | "
      "m3 v0: G4/2 E4/2";
  const struct {
    const char* what;
    std::function<CCBase*()> command;
    int notateRange;
    std::vector<std::string> tracks;
    int beamsDiscarded;
    const char* measure2;  // after; empty: as before
  } rows[] = {
      // No handler: nothing to notate.
      {"a chord symbol",
       [this]() {
         auto* symbol = new ECChordSymbol;
         symbol->SetTime(Bar(2)->GetTime());
         symbol->SetVoiceTrack(0, 1);
         return new CCAdd(symbol, Bar(2), FCMidi::MidiNull());
       },
       7,
       {},
       0,
       ""},
      // NotePrepared once, after the loop: one span over both and their beam.
      {"two notes removed",
       [this]() {
         auto* remove = new CCRemove(NotesOf(Bar(2))[1]);
         remove->Remove(NotesOf(Bar(2))[2]);
         return remove;
       },
       6,
       {"1 1024-1536 1024-2048"},
       1,
       "G4/8 r/8 r/8 C5/8 [D5/8 C5/8 B4/8 A4/8]"},
      // Another voice: the span of every voice of the track.
      {"a note to voice 1",
       [this]() {
         auto* edit = new CCEdit;
         edit->EditEvent(NotesOf(Bar(2))[1])->GetNewEvent()->SetVoiceTrack(1, 1);
         return edit;
       },
       6,
       {"1 1024-1536 1024-2048"},
       1,
       "G4/8 r/8 [B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8] v1: r/8 A4/8 r/4 r/2"},
      // The same voice and track: only queued.
      {"an unchanged edit",
       [this]() {
         auto* edit = new CCEdit;
         edit->EditEvent(NotesOf(Bar(2))[1]);
         return edit;
       },
       7,
       {},
       0,
       ""},
      // The first note of voice 1 in the measure.
      {"a note in a new voice",
       [this]() { return new CCAdd(NewNote(Bar(2), 2, 2, 60, 1), Bar(2), FCMidi::MidiNull()); },
       6,
       {"1 1536-2048 1024-2048"},
       0,
       "[G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8] v1: r/2 C4/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Straight();
    ASSERT_EQ(kBefore, Score());
    for (ECNote* n : NotesOf(Bar(2))) {
      auto* data = dynamic_cast<DCsvBase*>(n->GetData(2, 0));
      data->SetStemDirty(0);
      data->SetBeamDirty(0);
    }
    int stems = -1;
    onProbed = [&] {
      auto* last = dynamic_cast<DCsvBase*>(NotesOf(Bar(2))[7]->GetData(2, 0));
      stems = last->StemDirty() + last->BeamDirty();
    };
    const std::string after = RoundTrip(row.command());
    EXPECT_EQ(row.notateRange, prepared.notateRange);
    EXPECT_EQ(row.tracks, prepared.tracks);
    EXPECT_EQ(row.beamsDiscarded, (int)std::count(prepared.discarded.begin(), prepared.discarded.end(), 7));
    std::string expected = kBefore;
    if (*row.measure2) {
      const std::string old = "v0: [G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8]";
      expected.replace(expected.find(old), old.size(), std::string("v0: ") + row.measure2);
    }
    EXPECT_EQ(expected, after);
    // Only a new voice changes the stems and beams of the notes it does not
    // overlap.
    EXPECT_EQ(std::string(row.what) == "a note in a new voice" ? 2 : 0, stems);
    onProbed = nullptr;
    host.reset();
    NoteRenotateTest::TearDown();
    NoteRenotateTest::SetUp();
  }
}

// Two notes removed by one command with a note left between them: one span
// from the first to the last, the note between notated again with them.
TEST_F(RenotateNotes, SeveralNotesRemovedTogether) {
  Straight();
  std::vector<ECNote*> first = NotesOf(Bar(1));
  auto* between = dynamic_cast<DCsvBase*>(first[1]->GetData(2, 0));
  between->SetTimeDirty(0);
  int marked = -1;
  onProbed = [&] { marked = between->TimeDirty(); };
  auto* remove = new CCRemove(first[0]);
  remove->Remove(first[2]);
  const std::string after = RoundTrip(remove);
  EXPECT_EQ(1, marked);
  EXPECT_EQ(std::vector<std::string>{"1 0-768 0-1024"}, prepared.tracks);
  EXPECT_EQ(0u, after.find("m1 clef:G key:0 meter:4/4 v0: r/4 D4/4 r/4 F4/4 | m2")) << after;
}

// A tuplet edited in a notated score: its measure is notated again at the
// tuplet's grid, and undo and redo give back the text and tree.
TEST_F(RenotateNotes, TupletEditUndoneAndRedone) {
  WriteNotationSettings("\"Tuplets\"=dword:00000001\n");
  Unnotated(1, 2);
  const float third = 1.0f / 3;
  int i = 0;
  for (int key : {72, 74, 76}) Played(M(1, 1), third * (float)i++, third, key);
  Played(M(1, 1), 1, 1, 77);
  Played(M(1, 1), 2, 2, 79);
  Host();
  ECBase* tuplet = Bar(1)->GetDescendant(66, 1);
  ASSERT_NE(nullptr, tuplet) << Score();
  auto* edit = new CCEdit;
  edit->EditEvent(tuplet);
  const std::string after = RoundTrip(edit);
  EXPECT_EQ(0u, after.find("m1 clef:G key:0 meter:4/4 v0: 3([C5/8 D5/8 E5/8]) F5/4 G5/2 | m2")) << after;
  EXPECT_EQ(6, prepared.notateRange);
  EXPECT_EQ(std::vector<std::string>{"1 0-1024 0-1024"}, prepared.tracks);
}

// A beam's end moved by hand in a notated score: its measure is notated
// again, and undo and redo give back the text and tree.
TEST_F(RenotateNotes, BeamEndMovedUndoneAndRedone) {
  Straight();
  PrepareNoteEditsLikeTheController();
  ECBase* beam = Bar(2)->GetDescendant(7, 1);
  ASSERT_NE(nullptr, beam);
  auto* edit = new CCEditData;
  CCEditDataItem* item = edit->EditData(beam->GetData(2, 0), 2);
  dynamic_cast<DCsvBase*>(item->GetNewData())->SetOffset(0, 5, 0, 0, 0);
  const std::string before = Score();
  EXPECT_EQ(before, RoundTrip(edit));
  EXPECT_EQ(6, prepared.notateRange);
  EXPECT_EQ(std::vector<std::string>{"1 1024-2048 1024-2048"}, prepared.tracks);
}

// A controller on a written score (the notation data filled in by hand),
// its members called one at a time.
class RenotateNoteMembers : public NoteRenotateTest {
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
  void Again() {
    notes.reset();
    NoteRenotateTest::TearDown();
    NoteRenotateTest::SetUp();
  }
  CNotateInfo& Info() { return notes->GetNotateInfo(); }
  static DCsvBase* Data(ECBase* e) { return dynamic_cast<DCsvBase*>(e->GetData(2, 0)); }

  std::unique_ptr<NoteMembers> notes;
};

// The span of a note widened to what it overlaps in its voice: a quarter
// over the second half of a half note of its voice takes the half note's
// span, in another voice its own; touching a neighbour widens nothing and
// marks no neighbour.
TEST_F(RenotateNoteMembers, IntersectingNotes) {
  const struct {
    const char* what;
    int tick, value, voice;
    const char* range;
    int widened, marked;
  } rows[] = {
      {"over the half note's second half", 256, 256, 1, "0-512", 1, 1},
      {"in another voice", 256, 256, 2, "256-512", 0, 0},
      {"touching the half note", 512, 256, 1, "512-768", 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MakeScore(1, 1);
    ECNote* half = Written(M(1, 1), 0, "C5", 512, 0, 1);
    ECNote* note = Written(M(1, 1), row.tick, "E5", row.value, 0, row.voice);
    NoteMembers& c = Make();
    MCTime start, end;
    c.GetNoteRange(note, start, end);
    EXPECT_EQ(row.widened, (c.*NoteMembers::kIntersect)(note, M(1, 1), start, end, (unsigned)row.voice));
    EXPECT_EQ(row.range, std::to_string(Ticks(start)) + "-" + std::to_string(Ticks(end)));
    Data(half)->SetValueDirty(0);
    CAutoNote::EventList measures;
    measures.AddTail(M(1, 1));
    CCAdd add;
    EXPECT_EQ(row.marked, (c.*NoteMembers::kEditIntersecting)(&add, note, measures, start, end, (unsigned)row.voice));
    EXPECT_EQ(row.marked, Data(half)->ValueDirty());
    Again();
  }
}

// An added note with an accidental of a courtesy kind (5 to 9, 12) shows it
// in parentheses; note and accidental count as spelled by the user.
TEST_F(RenotateNoteMembers, CourtesyAccidentalsOfAddedNotes) {
  const struct {
    int type, paren;
  } rows[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 0}, {12, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    MakeScore(1, 2);
    NoteMembers& c = Make();
    auto* note = structure::Held(new ECNote(*M(1, 2)->GetTime(), MCTime(1.0f)));
    note->SetVoiceTrack(0, 1);
    auto* accidental = new ECAccidental((BYTE)row.type);
    note->AddChild(accidental, 1);
    {
      CCAdd add(note, M(1, 2), FCMidi::MidiNull());
      (c.*NoteMembers::kPrepareAdd)(&add);
    }
    auto* data = dynamic_cast<DCsvAccidental*>(Data(accidental));
    EXPECT_EQ(row.paren, data ? data->GetParen() : -1);
    EXPECT_EQ(row.paren, data ? data->GetCourtesy() : -1);
    EXPECT_EQ(1, data ? data->IsUserSpelled() : -1);
    EXPECT_EQ(6, Info().GetNotateRange());
    // The note was never added: taken apart here.
    note->RemoveChildren(1);
    note->Unref(1);
    Again();
  }
}

// A tuplet edit re-notates its measure; a unit finer than the grid lowers
// the grid to it, a coarser one leaves it.
TEST_F(RenotateNoteMembers, TupletEditGrid) {
  const struct { int unit, resolution; } rows[] = {{3, 64}, {4, 64}, {5, 32}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.unit);
    MakeScore(1, 2);
    ECTuplet* tuplet = Tuplet(M(1, 2), 0, 3, 2, row.unit);
    NoteMembers& c = Make();
    CCEdit edit;
    edit.EditEvent(tuplet);
    (c.*NoteMembers::kPrepareEdit)(&edit);
    EXPECT_EQ(row.resolution, c.GetResolution());
    EXPECT_EQ(6, Info().GetNotateRange());
    EXPECT_EQ(std::vector<std::string>{"1 1024-2048 1024-2048"}, Entries(Info()));
    EXPECT_EQ(16, Info().GetRange() & 16);
    Again();
  }
}

// While recording, the first note of a track in a new measure throws away
// the measure's chords, tuplets and rests in every voice (and dots); later notes
// there only mark themselves; a note still without length changes nothing.
TEST_F(RenotateNoteMembers, RecordedNotes) {
  MakeScore(1, 3);
  WrittenChord(M(1, 2), 0, {"C4", "E4"}, 512);
  WrittenRest(M(1, 2), 768, 256);
  Tuplet(M(1, 2), 768, 3, 2, 3, 1);
  NoteMembers& c = Make();
  Info().SetRealTimeRecording(1);
  auto record = [&](float offset, float length) {
    MCTime at = *M(1, 2)->GetTime();
    at += MCTime(offset);
    auto* note = new ECNote(at, MCTime(length));
    note->SetVoiceTrack(0, 1);
    note->Ref();
    CCAdd add(note, M(1, 2), FCMidi::MidiNull());
    (c.*NoteMembers::kPrepareAdd)(&add);
    std::vector<int> ids;
    if (MCEventList* list = add.GetDiscardList())
      for (POSITION pos = list->GetHeadPosition(); pos;)
        ids.push_back(static_cast<ECBase*>(list->GetNext(pos))->GetEventId());
    std::sort(ids.begin(), ids.end());
    note->Unref(1);
    return ids;
  };
  EXPECT_EQ((std::vector<int>{}), record(2.5f, 0.0f)) << "no length yet";
  EXPECT_EQ(7, Info().GetNotateRange());
  EXPECT_EQ(std::vector<int>({12, 51, 66}), record(2.0f, 1.0f));
  EXPECT_EQ(6, Info().GetNotateRange());
  EXPECT_EQ(2, Info().GetPaginateStyle() & 2);
  EXPECT_EQ(std::vector<int>{}, record(3.0f, 1.0f)) << "the same measure";
  Info().SetRealTimeRecording(0);
}

// Stems, ties, glissandi and a courtesy accidental through the host on a
// notated score: each re-notates what it touches, and undo and redo give
// back the text and tree.
TEST_F(RenotateNotes, SignsUndoneAndRedone) {
  const struct {
    const char* what;
    std::function<CCBase*()> command;
    std::vector<std::string> tracks;
    const char* after;  // measures 2 and 3
  } rows[] = {
      {"a chord's stem turned down",
       [this]() {
         auto* edit = new CCsvEditStem;
         ECBase* chord = Bar(1)->GetDescendant(12, 1);
         CCsvEditStemItem* item = edit->EditStem(chord->GetChildren()->GetHead());
         item->SetStemDirection(1);
         item->ChangeDirection(1);
         return edit;
       },
       {"1 0-1024 0-1024"},
       "C5/4 C5/4 D5/2 | m3 v0: R"},
      {"two notes tied",
       [this]() {
         CsvEventList run;
         run.AddTail(NotesOf(Bar(2))[0]);
         run.AddTail(NotesOf(Bar(2))[1]);
         return new CCsvAddTie(run);
       },
       {"1 1024-1536 1024-2048"},
       "C5/4~ C5/4 D5/2 | m3 v0: R"},
      {"a glissando added",
       [this]() {
         CsvEventList run;
         run.AddTail(NotesOf(Bar(2))[1]);
         run.AddTail(NotesOf(Bar(2))[2]);
         return new CCsvAddGlissando(run);
       },
       {},
       "C5/4 C5/4 D5/2 | m3 v0: R"},
      {"a note with a courtesy sharp",
       [this]() {
         ECNote* note = NewNote(Bar(3), 0, 4, 66);
         note->AddChild(new ECAccidental(5), 1);
         return new CCAdd(note, Bar(3), FCMidi::MidiNull());
       },
       {"1 2048-3072 2048-3072"},
       "C5/4 C5/4 D5/2 | m3 v0: F#4*/1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Unnotated(1, 3);
    for (int beat = 0; beat < 4; ++beat)
      for (int key : {60, 64, 67}) Played(M(1, 1), (float)beat, 1, key);
    Played(M(1, 2), 4, 1, 72);
    Played(M(1, 2), 5, 1, 72);
    Played(M(1, 2), 6, 2, 74);
    Host();
    const std::string after = RoundTrip(row.command());
    EXPECT_EQ("m1 clef:G key:0 meter:4/4 v0: <C4 E4 G4>/4 <C4 E4 G4>/4 <C4 E4 G4>/4 <C4 E4 G4>/4 | m2 v0: " +
                  std::string(row.after),
              after);
    EXPECT_EQ(row.tracks, prepared.tracks);
    host.reset();
    NoteRenotateTest::TearDown();
    NoteRenotateTest::SetUp();
  }
}

}  // namespace

// The headless host gives up what a view would redraw once a batch is
// finished, as the view's invalidation does: after each edit its collector
// holds no rectangle and no element, so it does not grow edit after edit.
TEST_F(RenotateNotes, HostCollectsNothingPastABatch) {
  Straight();
  const struct {
    const char* what;
    std::function<CCBase*()> command;
  } rows[] = {
      {"added", [this]() { return new CCAdd(NewNote(Bar(3), 0, 1, 72), Bar(3), FCMidi::MidiNull()); }},
      {"removed", [this]() { return new CCRemove(NotesOf(Bar(2))[1]); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CCBase* command = row.command();
    command->SetSynchronous(1);
    command->SetCanUndo(0);
    MCCommandMgr::BeginNotify(doc);
    EXPECT_EQ(1, command->Apply(doc));
    MCCommandMgr::EndNotify(doc);
    DirtyRect& dirty = Notes().GetDirtyRect();
    EXPECT_EQ(0, dirty.GetRectCount());
    EXPECT_EQ(0, (int)dirty.GetUpdateList().GetCount());
  }
  EXPECT_EQ(
      "m1 clef:G key:0 meter:4/4 v0: C4/4 D4/4 E4/4 F4/4 | m2 v0: G4/8 r/8 [B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8] | "
      "m3 v0: G4/2 E4/2 v1: C5/4 r/4 r/2",
      Score());
}

}  // namespace renotate_notes_test
