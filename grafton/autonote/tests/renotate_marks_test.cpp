// Re-notation after symbol edits, read back as notation text: an accidental
// that replaces the note's own and a grace note removed, each undone and
// redone; an accidental resized, note marks, lyric blocks and text edits
// prepared in phase 0.
#include "structure_support.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grafton/ACPosition.h"
#include "grafton/CAutoNote.h"
#include "grafton/CNotationHost.h"
#include "grafton/DCsvAccidental.h"
#include "grafton/DirtyRect.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECText.h"
#include "passes_support.h"
#include "sequencer/DCsqData.h"

namespace renotate_marks_test {

namespace {

int Pitch(ECBase* note) {
  auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
  return data ? data->GetNoteOnData().GetDataByte1() : -1;
}

class RenotateMarks : public PassTest {
 protected:
  void TearDown() override {
    host.reset();
    PassTest::TearDown();
  }
  // 4/4 measures without notation data, as a file is read.
  void Loaded(int measures) {
    ECMeter* meter = new ECMeter(4, 4, ECMeter::kComputeType);
    MCTime zero(0.0f);
    meter->SetTime(&zero);
    Staff0()->GetMeterEnv()->AddChild(meter, 1);
    Build(1, meter->GetMeasureLength() * (float)measures);
  }
  // The host notates the score; the notes named then keep the spelling
  // given, as the user's.
  void Serve(std::initializer_list<std::pair<ECNote*, const char*>> spelled = {}) {
    host = std::make_unique<CNotationHost>();
    host->Attach(perf);
    ASSERT_EQ(1, host->Notate());
    for (const auto& [note, name] : spelled) {
      auto* data = dynamic_cast<DCsvNote*>(note->GetData(2, 0));
      const PitchName pitch(name);
      data->GetSpelling().SetPitch((BYTE)pitch.midi, (char)pitch.alteration, 0);
      data->SetUserSpelled(1);
    }
  }
  void Step(CCBase* command) {
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "step");
    EXPECT_EQ(1, command->Apply(perf));
    MCCommandMgr::EndUndo(perf);
  }
  std::string Score() { return NotationText(M(1, 1), M(1, conductor->GetMaxMeasureNumber())); }
  std::string Tree() { return structure::Picture(perf).text; }
  // Undo gives back the notation text and tree before the step, redo those
  // after it, twice.
  void ExpectUndoRedo(const std::string& text, const std::string& tree) {
    const std::string textAfter = Score(), treeAfter = Tree();
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_EQ(text, Score()) << "after undo";
      EXPECT_EQ(tree, Tree()) << "after undo";
      ASSERT_EQ(1, perf->Redo(1));
      EXPECT_EQ(textAfter, Score()) << "after redo";
      EXPECT_EQ(treeAfter, Tree()) << "after redo";
    }
  }

  std::unique_ptr<CNotationHost> host;
};

// An accidental added to a note that shows one replaces it and the note
// sounds and is written by the new one; undo gives back the old accidental,
// pitch and spelling, redo the new ones, in the notation text too.
TEST_F(RenotateMarks, AReplacedAccidentalIsWrittenAgainOnUndoAndRedo) {
  const struct {
    const char* spelled;
    int own, added;  // accidental types: 0 sharp, 1 flat, 4 natural
    int pitch;       // after
    const char* after;
  } rows[] = {
      {"F#4", 0, 4, 65, "m1 clef:G key:0 meter:4/4 v0: F4/4 r/4 r/2"},
      {"Bb4", 1, 0, 72, "m1 clef:G key:0 meter:4/4 v0: B#4*/4 r/4 r/2"},
      {"F#4", 0, 1, 64, "m1 clef:G key:0 meter:4/4 v0: Fb4*/4 r/4 r/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.spelled) + " gets " + std::to_string(row.added));
    Loaded(1);
    ECNote* note = PlayedAt(M(1, 1), 0, 256, PitchName(row.spelled).midi);
    auto* own = new ECAccidental((BYTE)row.own);
    note->AddChild(own, 1);
    own->GetData(2, 1);
    Serve({{note, row.spelled}});
    const std::string text = Score(), tree = Tree();
    const int pitch = Pitch(note);
    Step(new CCAdd(new ECAccidental((BYTE)row.added), note, FCMidi::MidiNull()));
    EXPECT_EQ(row.pitch, Pitch(note));
    EXPECT_EQ(row.after, Score());
    ExpectUndoRedo(text, tree);
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(pitch, Pitch(note));
    host.reset();
    TearDown();
    SetUp();
  }
}

// A grace note removed from a beamed pair, from three, or alone before its
// note (a lone grace note is written as an eighth): undo gives back the
// notation text as it was, redo the text after.
TEST_F(RenotateMarks, GraceNoteRemovalsWrittenAgainOnUndoAndRedo) {
  const struct {
    int count, removed, value;
    const char* before;
    const char* after;
  } rows[] = {
      {2, 1, 32, "m1 clef:G key:0 meter:4/4 v0: r/4 {[C4/16 D4/16]} E4/4 r/2",
       "m1 clef:G key:0 meter:4/4 v0: r/4 {C4/8} E4/4 r/2"},
      {3, 0, 64, "m1 clef:G key:0 meter:4/4 v0: r/4 {[C4/16 D4/16 F4/16]} E4/4 r/2",
       "m1 clef:G key:0 meter:4/4 v0: r/4 {[D4/16 F4/16]} E4/4 r/2"},
      {1, 0, 64, "m1 clef:G key:0 meter:4/4 v0: r/4 {C4/8} E4/4 r/2", "m1 clef:G key:0 meter:4/4 v0: r/4 E4/4 r/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.count) + " less " + std::to_string(row.removed));
    Loaded(1);
    ECNote* note = PlayedAt(M(1, 1), 256, 256, 64);
    std::vector<ECGraceNote*> graces;
    const char* names[] = {"C4", "D4", "F4"};
    for (int i = 0; i < row.count; ++i) {
      ECGraceNote* g = Grace(note, names[i], row.value);
      MCTime at = *note->GetTime() - MCTime(0.0625f * (float)(row.count - i));
      g->SetTime(&at);
      graces.push_back(g);
    }
    Serve();
    const std::string text = Score(), tree = Tree();
    EXPECT_EQ(row.before, text);
    Step(new CCRemove(graces[row.removed]));
    EXPECT_EQ(row.after, Score());
    ExpectUndoRedo(text, tree);
    host.reset();
    TearDown();
    SetUp();
  }
}

// A controller of the test's own on a written score, its preparations
// called one at a time.
class Controller : public CAutoNote {
 public:
  using CAutoNote::EditBaseData;
  using CAutoNote::PrepareAdd;
  using CAutoNote::PrepareEditAccidentalData;
  using CAutoNote::PrepareEditText;
  using CAutoNote::PrepareLyricBlock;
  using CAutoNote::PrepareRemove;
};

class RenotateMarkMembers : public PassTest {
 protected:
  void TearDown() override {
    controller.reset();
    PassTest::TearDown();
  }
  Controller& Own() {
    controller = std::make_unique<Controller>();
    controller->SetBaseEvent(perf);
    controller->SetWindowVisible(1);
    return *controller;
  }
  void Again() {
    controller.reset();
    PassTest::TearDown();
    PassTest::SetUp();
  }
  bool Queued(ECBase* e) { return controller->GetDirtyRect().GetUpdateList().Find(e) != nullptr; }
  static DCsvBase* Base(ECBase* e) { return dynamic_cast<DCsvBase*>(e->GetData(2, 0)); }
  std::vector<std::string> Tracks() {
    std::vector<std::string> out;
    CNotateInfo::StaffInfoArray& tracks = controller->GetNotateInfo().GetTracks();
    for (INT_PTR i = 0; i < tracks.GetSize(); ++i)
      if (tracks[i].track != -1)
        out.push_back(std::to_string(tracks[i].track) + " " + std::to_string(tracks[i].timeStart.GetTicks(kPPQ)) + "-" +
                      std::to_string(tracks[i].timeEnd.GetTicks(kPPQ)));
    return out;
  }

  std::unique_ptr<Controller> controller;
};

// An accidental's data edited: a new place or brackets resize it (placed
// again, it and its note queued, its measure recorded) and re-notate the
// measure; a new cue or hidden state only resizes it; an unchanged copy does
// neither.
TEST_F(RenotateMarkMembers, AccidentalDataEditsResizeIt) {
  const struct {
    const char* what;
    std::function<void(DCsvAccidental*)> change;
    int resized;
    int notateRange;
  } rows[] = {
      {"place", [](DCsvAccidental* d) { d->SetLocation(1, 0); }, 1, 6},
      {"brackets", [](DCsvAccidental* d) { d->SetParen(1, 0); }, 1, 6},
      {"cue", [](DCsvAccidental* d) { d->SetCue(1); }, 1, 7},
      {"hidden", [](DCsvAccidental* d) { d->SetHidden(1); }, 1, 7},
      {"nothing", [](DCsvAccidental*) {}, 0, 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    MakeScore(1, 2);
    ECNote* note = Written(M(1, 2), 256, "F#4", 256);
    Shown(note, 0);
    ECBase* sharp = note->GetChildren()->GetHead();
    Controller& c = Own();
    auto* live = dynamic_cast<DCsvAccidental*>(Base(sharp));
    live->SetPositionDirty(0);
    auto* edit = structure::Held(new CCEditData);
    CCEditDataItem* item = edit->EditData(live, 2);
    auto* changed = dynamic_cast<DCsvAccidental*>(item->GetNewData());
    row.change(changed);
    c.PrepareEditAccidentalData(edit, item, live, changed);
    EXPECT_EQ(row.resized, live->PositionDirty());
    EXPECT_EQ(row.resized, (int)Queued(sharp));
    EXPECT_EQ(row.resized, (int)Queued(note)) << "its note is placed again";
    EXPECT_EQ(row.notateRange, c.GetNotateInfo().GetNotateRange());
    // The note's measure, from its start.
    EXPECT_EQ(row.resized ? std::vector<std::string>{"1 1024-2048"} : std::vector<std::string>{}, Tracks());
    edit->Unref(1);
    Again();
  }
}

// A chord whose display data an edit turns to cue size takes the beam
// holding it along through the view's collector, as the program installs
// the cue action's beam hook; without the hook the beam keeps its size.
TEST_F(RenotateMarkMembers, ACueChordTakesItsBeamAlong) {
  const ACSetCue::DirtyBeamFn installed = ACSetCue::s_pfnDirtyBeam;
  for (const ACSetCue::DirtyBeamFn hook : {(ACSetCue::DirtyBeamFn) nullptr, &DirtyRect::DirtyBeamOfNote}) {
    SCOPED_TRACE(hook ? "hook" : "no hook");
    ACSetCue::s_pfnDirtyBeam = hook;
    MakeScore(1, 1);
    ECChord* chord = WrittenChord(M(1, 1), 0, {"C4", "E4"}, 128);
    ECNote* x = Written(M(1, 1), 128, "D4", 128);
    ECBeam* beam = Beam({chord, x});
    Controller& c = Own();
    DCsvBase* live = Base(chord);
    auto* edit = structure::Held(new CCEditData);
    CCEditDataItem* item = edit->EditData(live, 2);
    auto* changed = dynamic_cast<DCsvBase*>(item->GetNewData());
    changed->SetCue(1);
    c.EditBaseData(edit, item, live, changed);
    EXPECT_EQ(1, Base(chord->GetChildren()->GetHead())->IsCue());
    EXPECT_EQ(hook ? 1 : 0, Base(beam)->IsCue());
    EXPECT_EQ(hook != nullptr, Queued(beam));
    EXPECT_EQ(0, Base(x)->IsCue()) << "the beam's other note keeps its size";
    edit->Unref(1);
    Again();
  }
  ACSetCue::s_pfnDirtyBeam = installed;
}

// A note mark (accent, mordent, tremolo, trill) re-notates nothing and
// paginates with range 4; on a grace note it is drawn small. A lyric block
// added or removed paginates with range 14 and notates nothing.
TEST_F(RenotateMarkMembers, NoteMarksAndLyricBlocks) {
  MakeScore(1, 1);
  ECNote* note = Written(M(1, 1), 256, "E4", 256);
  ECGraceNote* grace = Grace(note, "D4", 64);
  const struct {
    const char* what;
    std::function<ECBase*()> make;
    ECBase* parent;
    int grace;
  } rows[] = {
      {"accent on a note", [] { return new ECAccent(0); }, note, 0},
      {"accent on a grace note", [] { return new ECAccent(0); }, grace, 1},
      {"mordent on a grace note", [] { return new ECMordent; }, grace, 1},
      {"trill on a note", [] { return new ECTrill; }, note, 0},
      {"tremolo on a grace note", [] { return new ECTremolo; }, grace, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Controller& c = Own();
    ECBase* mark = structure::Held(row.make());
    mark->SetTime(note->GetTime());
    mark->SetVoiceTrack(0, 1);
    {
      CCAdd add(mark, row.parent, FCMidi::MidiNull());
      c.PrepareAdd(&add);
    }
    ASSERT_NE(nullptr, Base(mark));
    EXPECT_EQ(row.grace, Base(mark)->IsGrace());
    EXPECT_EQ(7, c.GetNotateInfo().GetNotateRange());
    EXPECT_EQ(4, c.GetNotateInfo().GetPaginateRange());
    mark->Unref(1);
  }
  auto* block = structure::Held(new ECLyricBlock(CString("la la")));
  block->SetTime(M(1, 1)->GetTime());
  for (int removed : {0, 1}) {
    SCOPED_TRACE(removed ? "block removed" : "block added");
    Controller& c = Own();
    if (removed) {
      Staff(1)->AddChild(block, 1);
      CCRemove remove(block);
      c.PrepareRemove(&remove);
      Staff(1)->RemoveChild(block, 0);
    } else {
      CCAdd add(block, Staff(1), FCMidi::MidiNull());
      c.PrepareAdd(&add);
    }
    EXPECT_EQ(14, c.GetNotateInfo().GetPaginateRange());
    EXPECT_EQ(7, c.GetNotateInfo().GetNotateRange());
    EXPECT_EQ(std::vector<std::string>{}, Tracks());
  }
  block->Unref(1);
}

// An edited title-page text lays the title texts out again and queues
// them; another text lays out and queues only itself.
TEST_F(RenotateMarkMembers, EditedTexts) {
  MakeScore(1, 1);
  MCTime zero(0.0f);
  auto* title = new ECText(8, CString("Title"));
  title->SetTime(&zero);
  Staff0()->AddChild(title, 1);
  auto* composer = new ECText(9, CString("Composer"));
  composer->SetTime(&zero);
  Staff0()->AddChild(composer, 1);
  auto* plain = new ECText(5, CString("dolce"));
  plain->SetTime(&zero);
  Staff(1)->AddChild(plain, 1);
  ASSERT_EQ(1, ECText::IsTitlePageText(8));
  ASSERT_EQ(1, ECText::IsTitlePageText(9));
  ASSERT_EQ(0, ECText::IsTitlePageText(5));
  for (ECText* edited : {title, plain}) {
    SCOPED_TRACE(edited == title ? "title" : "plain");
    Controller& c = Own();
    for (ECText* t : {title, composer, plain}) {
      t->GetData(2, 1);
      Base(t)->SetPositionDirty(0);
      Base(t)->SetFrameDirty(0);
    }
    CCEdit edit;
    c.PrepareEditText(&edit, edited, edit.EditEvent(edited)->GetNewEvent());
    const int isTitle = edited == title;
    EXPECT_EQ(isTitle, Base(composer)->PositionDirty()) << "the other title text";
    EXPECT_EQ(isTitle, Base(composer)->FrameDirty());
    EXPECT_EQ(isTitle, (int)Queued(composer));
    EXPECT_EQ(1, Base(edited)->PositionDirty());
    EXPECT_EQ(1, Base(edited)->FrameDirty());
    EXPECT_TRUE(Queued(edited));
    EXPECT_EQ(!isTitle, Base(plain)->PositionDirty());
    EXPECT_EQ(7, c.GetNotateInfo().GetNotateRange());
  }
}

}  // namespace

}  // namespace renotate_marks_test
