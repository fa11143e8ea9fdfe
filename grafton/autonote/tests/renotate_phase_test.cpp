// The handlers that notate after a structure batch: a meter change moving
// clefs off barlines and dissolving tuplets that no longer fit (undone with
// the step), measures added while a run is under way, added and copied
// staves, and tie commands respelling only.
#include "interface/document/CCMergeStaves.h"
#include "interface/document/CCTranspose.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCMeasure.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/states/SCBase.h"
#include "renotate_structure_support.h"

namespace renotate_phase_test {

namespace {

class PhaseRenotate : public RenotateTest {
 protected:
  void Build(int staves, int measures) {
    MakeRaw(staves, measures);
    for (int s = 1; s <= staves; ++s)
      for (int m = 1; m <= measures; ++m)
        for (int beat = 0; beat < 4; ++beat) Played(M(s, m), 4.0f * (m - 1) + beat, 1.0f, 60 + 2 * beat);
    Notate();
  }
  ECMeter* Meter(int numerator, float time) {
    auto* meter = new ECMeter((unsigned char)numerator, 4, ECMeter::kComputeType);
    MCTime at(time);
    meter->SetTime(&at);
    return meter;
  }
  // A triplet of quarters over two beats from the time, in place of the
  // played notes there, as the tuplet search leaves one.
  ECTuplet* Triplet(ECMeasure* measure, float time) {
    EventList gone;
    for (POSITION pos = measure->GetChildren()->GetHeadPosition(); pos;) {
      ECBase* e = measure->GetChildren()->GetNext(pos);
      if (e->GetEventId() == 37 && e->GetTime()->GetSeconds() >= time && e->GetTime()->GetSeconds() < time + 2.0f)
        gone.AddTail(e);
    }
    for (POSITION pos = gone.GetHeadPosition(); pos;) measure->RemoveChild(gone.GetNext(pos), 1);
    auto* tuplet = new ECTuplet(3, 2, 2);
    MCTime at(time);
    tuplet->SetTime(&at);
    tuplet->SetVoiceTrack(0, measure->GetTrack());
    measure->AddChild(tuplet, 1);
    tuplet->GetData(2, 1);
    for (int i = 0; i < 3; ++i) Played(tuplet, time + i * 2.0f / 3.0f, 2.0f / 3.0f, 64 + i)->GetData(2, 1);
    return tuplet;
  }
  // The measure that holds the element as a child, or null.
  static ECBase* StrayMeasure(ECBase* e) {
    for (POSITION pos = e->GetParents().GetHeadPosition(); pos;) {
      ECBase* p = e->GetParents().GetNext(pos);
      if (p->GetEventId() == 32) return p;
    }
    return nullptr;
  }
};

// 4/4 to 3/4: a clef in the middle of measure 1 now on the barline moves to
// the end of measure 1. Mend: the move is part of the step, so undo and redo
// give the trees and the notation before and after exactly. (No note
// shares the clef's time: the re-barring's own undo puts an element back
// before others of its time.)
TEST_F(PhaseRenotate, MeterChangeMovesAClefOffTheBarline) {
  MakeRaw(1, 4);
  for (float t : {0.0f, 1.0f}) Played(M(1, 1), t, 1.0f, 60);
  Played(M(1, 1), 2.0f, 2.0f, 64);
  for (int m = 2; m <= 4; ++m)
    for (int beat = 0; beat < 4; ++beat) Played(M(1, m), 4.0f * (m - 1) + beat, 1.0f, 67);
  Notate();
  ECClef* clef = new ECClef(3);
  clef->SetVoiceTrack(0, 1);
  MCTime three(3.0f);
  clef->SetTime(&three);
  clef->Ref();
  Edit(new CCAddClef(clef, M(1, 1)));
  const std::string tree = TreePicture(perf), text = Texts(1);
  Edit(new CCAddMeter(Meter(3, 0.0f)));
  EXPECT_EQ(M(1, 1), clef->GetAncestor(32, -1)) << "the clef ends measure 1";
  EXPECT_EQ(std::string::npos, Texts(1).find('?')) << Texts(1);
  ExpectUndoRedo(tree, text);
  clef->Unref(1);
}

// 4/4 to 3/4: a triplet that now crosses a barline is dissolved into plain
// notes of its measure, and the emptied tuplet goes. Mend: the dissolution
// is part of the step: undo brings the tuplet back with its notes into its
// measure, redo dissolves it again.
TEST_F(PhaseRenotate, MeterChangeDissolvesATupletThatNoLongerFits) {
  Build(1, 4);
  ECTuplet* tuplet = Triplet(M(1, 2), 5.0f);
  tuplet->Ref();
  EventList notes;
  notes.AddTail(tuplet->GetChildren());
  auto expectPlain = [&](const char* when) {
    EXPECT_TRUE(tuplet->GetParents().IsEmpty()) << when << ": the emptied tuplet goes";
    for (POSITION pos = notes.GetHeadPosition(); pos;) {
      ECBase* note = notes.GetNext(pos);
      ASSERT_FALSE(note->GetParents().IsEmpty());
      EXPECT_NE(nullptr, StrayMeasure(note)) << when << ": a plain note of its measure";
    }
  };
  Edit(new CCAddMeter(Meter(3, 0.0f)));
  expectPlain("after the edit");
  EXPECT_EQ(std::string::npos, Texts(1).find('?')) << Texts(1);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(M(1, 2), tuplet->GetAncestor(32, -1)) << "undo";
  ASSERT_NE(nullptr, tuplet->GetChildren());
  EXPECT_EQ(3, tuplet->GetChildren()->GetCount()) << "undo";
  for (POSITION pos = notes.GetHeadPosition(); pos;) {
    ECBase* note = notes.GetNext(pos);
    EXPECT_NE(nullptr, tuplet->GetChildren()->Find(note)) << "undo";
    EXPECT_EQ(nullptr, StrayMeasure(note)) << "undo";
  }
  ASSERT_EQ(1, perf->Redo(1));
  expectPlain("after redo");
  tuplet->Unref(1);
}

}  // namespace

namespace {

// Applies a command once, at the first progress step of a run.
struct DuringRun {
  CCBase* command = nullptr;
  ECPerformance* performance = nullptr;
  static int OnState(ECBase*, int, void* data, void* user) {
    auto* self = static_cast<DuringRun*>(user);
    auto* state = static_cast<SCBase*>(data);
    if (!self->command || !state || state->GetCode() != 1803) return 0;
    CCBase* command = self->command;
    self->command = nullptr;
    command->SetSynchronous(1);
    command->Apply(self->performance);
    return 0;
  }
};

// Mend: measures appended while a notation run is under way are notated
// once the run has ended.
TEST_F(PhaseRenotate, MeasuresAddedDuringARunAreNotatedAfterIt) {
  Build(1, 10);
  DuringRun during;
  during.performance = perf;
  during.command = new CCAddMeasure(2, 10);
  perf->AddStateHandler(&DuringRun::OnState, &during);
  ECKey* key = new ECKey(2, 0, 0);
  key->SetVoiceTrack(0, 1);
  MCTime zero(0.0f);
  key->SetTime(&zero);
  Edit(new CCAddKey(key, M(1, 1)));
  ASSERT_EQ(nullptr, during.command) << "applied during the run";
  ASSERT_EQ(12, conductor->GetMaxMeasureNumber());
  for (int m : {11, 12}) {
    SCOPED_TRACE(m);
    EXPECT_NE(nullptr, M(1, m)->GetData(2, 0));
    EXPECT_EQ("m" + std::to_string(m) + " v0: R", NotationText(M(1, m)));
  }
}

}  // namespace

namespace {

class TrackRenotate : public PhaseRenotate {
 protected:
  // An add command listing the staff, as the track commands' items do.
  CCAdd* Listing(ECStaff* staff) {
    auto* add = new CCAdd;
    add->Ref();
    add->Add(staff, conductor, FCMidi::MidiNull());
    return add;
  }
};

// An added staff keeps the clef and key it has at time zero or gets guessed
// ones, and is notated over its whole length.
TEST_F(TrackRenotate, AddedStaffKeepsOrGuessesItsClefAndKey) {
  const struct {
    int clef, sharps;
    const char* first;
  } rows[] = {
      {0, 3, "m1 clef:G key:3# meter:4/4 v0: E2/2 G2*/2"},
      {-1, -1, "m1 clef:F_8 key:0 meter:4/4 v0: E2/2 G2/2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.clef);
    Fresh(&row != rows);
    MakeRaw(1, 3);
    for (int m = 1; m <= 3; ++m) {
      Played(M(1, m), 4.0f * (m - 1), 2.0f, 40);
      Played(M(1, m), 4.0f * (m - 1) + 2.0f, 2.0f, 43);
    }
    MCTime zero(0.0f);
    if (row.clef >= 0) {
      auto* clef = new ECClef((BYTE)row.clef);
      clef->SetVoiceTrack(0, 1);
      clef->SetTime(&zero);
      M(1, 1)->AddChild(clef, 1);
      auto* key = new ECKey((BYTE)row.sharps, 0, 0);
      key->SetVoiceTrack(0, 1);
      key->SetTime(&zero);
      M(1, 1)->AddChild(key, 1);
    }
    Attach();
    CCAdd* add = Listing(Staff(1));
    EXPECT_EQ(1, probe.ProcessAddTrack(add));
    EXPECT_EQ(row.first, NotationText(M(1, 1)));
    EXPECT_EQ(std::string::npos, Texts(1).find('?')) << Texts(1);
    EXPECT_EQ("range 7 time 0-max measures 0-max track 1 0-max/0-max bits 0 paginate 4",
              StateText(probe.GetNotateInfo()));
    add->Unref(1);
  }
}

// Copied staves lose the rests of every voice before they are notated.
TEST_F(TrackRenotate, CopiedStaffLosesItsRests) {
  MakeRaw(2, 2);
  Played(M(1, 1), 0.0f, 1.0f, 60);
  Played(M(2, 1), 0.0f, 1.0f, 48);
  Played(M(2, 2), 5.0f, 1.0f, 50, 1);
  Notate();
  ASSERT_NE(std::string::npos, Texts(2).find("r/")) << Texts(2);
  CCAdd* add = Listing(Staff(2));
  EXPECT_EQ(1, probe.ProcessCopyTracks(add));
  int rests = 0;
  for (POSITION pos = add->GetDiscardList() ? add->GetDiscardList()->GetHeadPosition() : nullptr; pos;)
    rests += static_cast<ECBase*>(add->GetDiscardList()->GetNext(pos))->GetEventId() == 51 ? 1 : 0;
  ACFindEvents find(1);
  find.AddEvtType(51);
  find.Apply(Staff(2));
  EXPECT_LT(0, rests);
  EXPECT_EQ(find.GetEventCount(), rests) << "every rest of the staff";
  EXPECT_EQ(add->GetDiscardList()->GetCount(), rests) << "only rests";
  EXPECT_EQ("range 7 time 0-max measures 0-max track 2 0-max/0-max bits 0 paginate 4",
            StateText(probe.GetNotateInfo()));
  probe.GetNotateInfo().Reset();
  add->Unref(1);
}

// A tie command respells only the pending measures, and nothing else runs.
TEST_F(TrackRenotate, TieCommandRespellsThePendingMeasuresOnly) {
  Build(1, 3);
  const std::string before = Texts(1);
  ACDirty spelling(1);
  spelling.AddDirtyType(5);
  for (int m = 1; m <= 3; ++m) {
    auto* first = dynamic_cast<ECNote*>(M(1, m)->GetChildren()->GetHead());
    ASSERT_NE(nullptr, first);
    FCMidi on((DWORD)(0x90 | 61 << 8 | 100 << 16));
    dynamic_cast<DCsqNote*>(first->GetData(0, 1))->SetNoteOnData(on);
    spelling.Apply(M(1, m));
  }
  CNotateInfo& info = probe.GetNotateInfo();
  info.SetNotateRange(CNotateInfo::kNotateEdits);
  info.AddTrack(1, MCTime(4.0f), MCTime(8.0f), MCTime(4.0f), MCTime(8.0f));
  EXPECT_EQ(1, probe.ProcessTie(nullptr));
  info.Reset();
  EXPECT_EQ(NotationText(M(1, 1)), before.substr(0, before.find(" | "))) << "not pending";
  EXPECT_NE(std::string::npos, NotationText(M(1, 2)).find("C#4*/4 D4/4")) << NotationText(M(1, 2));
  EXPECT_EQ(std::string::npos, NotationText(M(1, 3)).find("C#")) << "not pending";
}

// Merged staves are notated without guessing voices, and without a split
// pitch when the output is a two-hand staff.
TEST_F(TrackRenotate, MergedStavesKeepTheirVoices) {
  const struct {
    int staffType;
    int split;
  } rows[] = {{1, 255}, {0, 60}};
  Build(1, 2);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.staffType);
    Staff(1)->SetStaffType(row.staffType);
    probe.Voices().SetSplit(60);
    probe.Voices().SetGuessVoice(1);
    auto* merge = new CCMergeStaves;
    merge->Ref();
    merge->SetOutputStaff(Staff(1));
    EXPECT_EQ(1, probe.ProcessMergeStaves(merge));
    EXPECT_EQ(row.split, probe.Voices().GetSplit());
    EXPECT_EQ(0, probe.Voices().IsGuessVoice());
    merge->Unref(1);
  }
}

// Transposed notes are respelled by the interval their preparation set,
// over the pending measures; no other pass runs.
TEST_F(TrackRenotate, TransposedNotesAreRespelled) {
  Build(1, 3);
  const std::string before = Texts(1);
  auto* transpose = new CCTranspose;
  transpose->Ref();
  transpose->TransposeEvent(M(1, 2)->GetChildren()->GetHead());
  MCPitchUtils::INTERVAL second(MCPitchUtils::kMajor, 1, 0);
  probe.Spelling().SetTransposeInterval(second);
  CNotateInfo& info = probe.GetNotateInfo();
  info.SetMeasureStart(MCTime(4.0f));
  info.SetMeasureEnd(MCTime(8.0f));
  EXPECT_EQ(1, probe.ProcessTranspose(transpose));
  info.Reset();
  EXPECT_EQ("m2 v0: D4/4 D4/4 E4/4 F#4*/4", NotationText(M(1, 2)));
  EXPECT_EQ(before.substr(before.rfind(" | ") + 3), NotationText(M(1, 3))) << "not transposed";
  transpose->Unref(1);
}

}  // namespace

}  // namespace renotate_phase_test
