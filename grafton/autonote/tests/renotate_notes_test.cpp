// Re-notation after note edits: notes added, removed, moved and re-pitched;
// what phase 0 prepared, the notation text after the batch, undone and
// redone, and the measures notated.
#include <cstdlib>
#include <filesystem>

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECChordSymbol.h"
#include "renotate_support.h"
#include "sequencer/DCsqData.h"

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

class RenotateNotes : public RenotateTest {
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
  // What the time and data edits' preparation does for notes, for as long
  // as the controller's own prepares nothing for them: the old and new
  // ranges of moved notes, the data edits of notes.
  void PrepareNoteEditsLikeTheController() {
    onPrepared = [this](MCCommandList* batch) {
      if (Notes().GetNotateInfo().GetNotateRange() != 7) return;
      CAutoNote& notes = Notes();
      for (POSITION pos = batch->GetHeadPosition(); pos;) {
        CCBase* command = batch->GetNextCommand(pos);
        if (auto* time = dynamic_cast<CCEditTime*>(command)) {
          Members::VoiceTrackRanges before, after;
          for (POSITION i = time->GetEditList().GetHeadPosition(); i;) {
            auto* item = static_cast<CCEditTimeItem*>(time->GetEditList().GetNext(i));
            MCTime to = item->GetNewTime();
            if (item->GetEvent()->GetEventId() != 37 || *item->GetEvent()->GetTime() == to) continue;
            (notes.*Members::kCollect)(item->GetEvent(), before, 1, nullptr, nullptr);
            (notes.*Members::kCollect)(item->GetEvent(), after, 1, &to, nullptr);
          }
          if (before.GetSize()) {
            (notes.*Members::kRemoveCollected)(command, before);
            (notes.*Members::kRemoveCollected)(command, after);
          }
        } else if (auto* data = dynamic_cast<CCEditData*>(command)) {
          for (POSITION i = data->GetEditList().GetHeadPosition(); i;) {
            auto* item = static_cast<CCEditDataItem*>(data->GetEditList().GetNext(i));
            if (item->GetData() && item->GetData()->GetOwner() && item->GetData()->GetOwner()->GetEventId() == 37)
              (notes.*Members::kEditNoteData)(command, item, item->GetData(), item->GetNewData());
          }
        }
      }
    };
  }
};

// The "straight" fixture, read and notated; in measure 2 a note added,
// removed, moved by a sixteenth and raised a semitone: each re-notates
// measure 2 only, and undo and redo give back the score and tree.
TEST_F(RenotateNotes, StraightFixtureMeasureTwo) {
  if (!HaveMido()) GTEST_SKIP() << "python3-mido is not installed";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "renotate-notes";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "straight.mid").string();
  const std::string script = std::string(SUITE_AUTONOTE_TESTS) + "/notation_fixtures.py";
  ASSERT_EQ(0, std::system(("/usr/bin/python3 '" + script + "' straight '" + path + "'").c_str()));
  const std::string kBefore =
      "m1 clef:G key:0 meter:4/4 v0: C4/4 D4/4 E4/4 F4/4 | m2 v0: [G4/8 A4/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8] | "
      "m3 v0: G4/2 E4/2 | m4 v0: C4/1 | m5 v0: R";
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
      {"removed", [this]() { return new CCRemove(NotesOf(Bar(2))[1]); }, "[G4/8 r/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8]",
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
      // Prepared once, after the loop: one span over both and their beam.
      {"two notes removed",
       [this]() {
         auto* remove = new CCRemove(NotesOf(Bar(2))[1]);
         remove->Remove(NotesOf(Bar(2))[2]);
         return remove;
       },
       6,
       {"1 1024-1536 1024-2048"},
       1,
       "[G4/8 r/8 r/8 C5/8] [D5/8 C5/8 B4/8 A4/8]"},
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
       "[G4/8 r/8 B4/8 C5/8] [D5/8 C5/8 B4/8 A4/8] v1: r/8 A4/8 r/4 r/2"},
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
    RenotateTest::TearDown();
    RenotateTest::SetUp();
  }
}

}  // namespace
