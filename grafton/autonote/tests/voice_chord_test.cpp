// Voice separation and chords, run after time correction as the controller
// runs them, on played notes; and the performance's lock, free again after
// every pass.
#include <thread>
#include <vector>

#include "grafton/DirtyRect.h"
#include "grafton/MCPitch.h"
#include "passes_support.h"

namespace voice_chord_test {

namespace {

class VoiceTest : public PassTest {
 protected:
  // A staff of type 1 (grand) or 3 (drums).
  void StaffType(int type) { StaffOf(M(1, 1))->SetStaffType(type); }
};

// Guessing on a normal staff: a whole note under four quarters starts voice
// 1; a partial overlap is cut at the later start, rounded to the grid; 256
// and 192 starting together keep their lengths in two voices; a fourth
// voice is never guessed: where none is free notes starting together are
// cut to the shorter length.
TEST_F(VoiceTest, GuessedVoicesOnANormalStaff) {
  MakeScore(1, 4);
  const struct {
    std::vector<std::array<int, 3>> notes;  // tick, length, key
    const char* ticks;
  } cases[] = {
      {{{0, 256, 72}, {256, 256, 74}, {512, 256, 76}, {768, 256, 77}, {0, 1024, 60}},
       "v0: 0+256 256+256 512+256 768+256 v1: 0+1024"},
      {{{0, 384, 72}, {250, 256, 71}}, "v0: 0+256 256+256"},
      {{{0, 256, 72}, {0, 192, 67}}, "v0: 0+256 v1: 0+192"},
      {{{0, 128, 84}, {0, 256, 79}, {0, 512, 72}, {0, 1024, 60}}, "v0: 0+128 v1: 0+256 v2: <0+512 x2>"},
  };
  int number = 1;
  for (const auto& c : cases) {
    ECMeasure* m = M(1, number++);
    SCOPED_TRACE(c.ticks);
    for (const auto& n : c.notes) PlayedAt(m, n[0], n[1], n[2]);
    RunPasses(m);
    EXPECT_EQ(c.ticks, Ticks(m));
  }
}

// Input 0 (nothing set by the controller) keeps the user's voices; a
// measure that is not multivoice-dirty keeps its voices too.
TEST_F(VoiceTest, NoGuessWithoutInputOrDirt) {
  MakeScore(1, 2);
  MakePasses();
  ANMultivoice fresh;
  fresh.Attach(perf);
  ECMeasure* m = M(1, 1);
  PlayedAt(m, 0, 256, 72);
  PlayedAt(m, 0, 1024, 60);
  timePass->DoMeasure(StaffOf(m), m, MeterOf(m));
  fresh.DoMeasure(StaffOf(m), m, MeterOf(m));
  EXPECT_EQ("v0: 0+1024 v1: 0+256", Ticks(m)) << "starting together, each keeps its length";

  ECMeasure* clean = M(1, 2);
  PlayedAt(clean, 0, 256, 72);
  PlayedAt(clean, 0, 1024, 60);
  MeasureData(clean)->SetMultivoiceDirty(0);
  RunPasses(clean);
  EXPECT_EQ("v0: 0+256 0+1024", Ticks(clean));
}

// A user rest takes part in voicing (it is cut by the note after it); a
// rest the rest pass placed does not.
TEST_F(VoiceTest, OnlyUserRestsTakePart) {
  MakeScore(1, 2);
  for (int user : {1, 0}) {
    ECMeasure* m = M(1, 2 - user);
    ECRest* rest = WrittenRest(m, 0, 512);
    rest->SetRestType(5);
    dynamic_cast<DCsvRest*>(Data(rest))->SetUserOverride(user);
    PlayedAt(m, 256, 256, 72);
    RunPasses(m);
    EXPECT_EQ(user ? "v0: r0+256 256+256" : "v0: r0+512 256+256", Ticks(m)) << user;
  }
}

TEST_F(VoiceTest, DrumNotesByThePercussionMap) {
  MakeScore(1, 1);
  StaffType(3);
  const int kick = 36, snare = 38;
  MCPitch::PercussionMap saved[2] = {MCPitch::s_percussionMap[kick], MCPitch::s_percussionMap[snare]};
  MCPitch::s_percussionMap[kick].SetVoice(1);
  MCPitch::s_percussionMap[snare].SetVoice(0);
  ECMeasure* m = M(1, 1);
  ECNote* low = PlayedAt(m, 0, 1024, kick);
  ECNote* high = PlayedAt(m, 0, 256, snare);
  RunPasses(m);
  EXPECT_EQ(1, low->GetVoice());
  EXPECT_EQ(0, high->GetVoice());
  EXPECT_EQ("v0: 0+256 v1: 0+1024", Ticks(m));
  MCPitch::s_percussionMap[kick] = saved[0];
  MCPitch::s_percussionMap[snare] = saved[1];
}

// A grand staff split at middle C puts 60 and up into voice 0, the rest
// into voice 4. Guessed from the hint 4, only voices 4 to 7 are guessed: a
// note the user gave voice 3 keeps it.
TEST_F(VoiceTest, GrandStaffBySplitPitchAndByHint) {
  MakeScore(1, 2);
  StaffType(1);
  ECMeasure* m = M(1, 1);
  ECNote* c4 = PlayedAt(m, 0, 256, 60);
  ECNote* b3 = PlayedAt(m, 256, 256, 59);
  voicePass->SetSplit(60);
  RunPasses(m);
  EXPECT_EQ(0, c4->GetVoice());
  EXPECT_EQ(4, b3->GetVoice());

  ECMeasure* m2 = M(1, 2);
  ECNote* upper = PlayedAt(m2, 0, 512, 72, 3);
  ECNote* high = PlayedAt(m2, 0, 256, 55, 4);
  ECNote* held = PlayedAt(m2, 0, 1024, 43, 4);
  voicePass->SetSplit(255);
  voicePass->SetVoiceHint(4);
  RunPasses(m2);
  EXPECT_EQ(3, upper->GetVoice());
  EXPECT_EQ(4, high->GetVoice());
  EXPECT_EQ(5, held->GetVoice());
}

// A guessed tuplet takes its first child's voice and counts as one element
// of that voice: the note held into it is cut at the tuplet's start.
TEST_F(VoiceTest, TupletIsOneElementOfItsVoice) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  PlayedAt(m, 0, 512, 60);
  ECNote* first = PlayedAt(m, 256, 85, 72);
  PlayedAt(m, 341, 85, 74);
  PlayedAt(m, 427, 85, 76);
  RunPasses(m);
  EXPECT_EQ("v0: 0+256 3(384+128 512+128 640+128)", Ticks(m));
  EXPECT_EQ(0, first->GetAncestor(66, 1)->GetVoice());
}

class ChordTest : public PassTest {};

// Notes of one voice starting together with one length become a chord in
// their place at the first note's time; a single note stays; voices never
// share; a note of another length between two equal ones closes the group;
// a loose note joins a matching chord; the same inside a tuplet.
TEST_F(ChordTest, ChordsFromEqualNotes) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  ECNote* first = PlayedAt(m, 0, 256, 60);
  PlayedAt(m, 0, 256, 64);
  PlayedAt(m, 0, 256, 67);
  PlayedAt(m, 256, 256, 60);
  timePass->DoMeasure(StaffOf(m), m, MeterOf(m));
  chordPass->DoMeasure(StaffOf(m), m, MeterOf(m));
  EXPECT_EQ("v0: <0+256 x3> 256+256", Ticks(m));
  ECBase* chord = first->GetAncestor(12, 1);
  ASSERT_TRUE(chord);
  EXPECT_EQ(*first->GetTime(), *chord->GetTime());
  EXPECT_EQ(1, chord->GetParents().GetCount());
}

TEST_F(ChordTest, WhatNeverFormsAChord) {
  MakeScore(1, 3);
  // Equal notes in voices 0 and 1.
  Written(M(1, 1), 0, "C4", 256, 0, 0);
  Written(M(1, 1), 0, "E4", 256, 0, 1);
  // A, B, C in one voice, B of another length.
  Written(M(1, 2), 0, "C4", 256);
  Written(M(1, 2), 0, "D4", 128);
  Written(M(1, 2), 0, "E4", 256);
  for (int n : {1, 2}) {
    MeasureData(M(1, n))->GetVoiceTable().RemoveAll();
    MeasureData(M(1, n))->GetVoiceTable().Add(0);
    MeasureData(M(1, n))->GetVoiceTable().Add(1);
    chordPass->DoMeasure(StaffOf(M(1, n)), M(1, n), MeterOf(M(1, n)));
  }
  EXPECT_EQ("v0: 0+256 v1: 0+256", Ticks(M(1, 1)));
  EXPECT_EQ("v0: 0+256 0+128 0+256", Ticks(M(1, 2)));
}

// Chords of two voices whose notes stand interleaved in the measure: each
// stands where its first note stood, every note it took leaves the measure
// and nothing else does.
TEST_F(ChordTest, InterleavedVoicesLeaveTheirChordsInPlace) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  ECNote* c4 = Written(m, 0, "C4", 256, 0, 1);
  ECNote* e4 = Written(m, 0, "E4", 256);
  ECNote* g4 = Written(m, 0, "G4", 256, 0, 1);
  ECNote* c5 = Written(m, 0, "C5", 256);
  ECNote* d4 = Written(m, 256, "D4", 256);
  MeasureData(m)->GetVoiceTable().RemoveAll();
  MeasureData(m)->GetVoiceTable().Add(0);
  MeasureData(m)->GetVoiceTable().Add(1);
  chordPass->DoMeasure(StaffOf(m), m, MeterOf(m));
  ECBase* upper = e4->GetAncestor(12, 1);
  ECBase* lower = c4->GetAncestor(12, 1);
  ASSERT_TRUE(upper && lower);
  EXPECT_EQ(upper, c5->GetAncestor(12, 1));
  EXPECT_EQ(lower, g4->GetAncestor(12, 1));
  std::vector<ECBase*> children;
  for (POSITION pos = m->GetChildren()->GetHeadPosition(); pos;) children.push_back(m->GetChildren()->GetNext(pos));
  EXPECT_EQ(children, (std::vector<ECBase*>{lower, upper, d4}));
  for (ECNote* note : {c4, e4, g4, c5}) EXPECT_EQ(1, note->GetParents().GetCount());
  EXPECT_EQ(1, d4->GetParents().GetCount());
}

TEST_F(ChordTest, LooseNotesJoinChords) {
  MakeScore(1, 2);
  ECMeasure* m = M(1, 1);
  WrittenChord(m, 0, {"C4", "E4"}, 256);
  Written(m, 0, "G4", 256);
  Written(m, 256, "G4", 256, 0, 0);
  MeasureData(m)->GetVoiceTable().Add(0);
  DirtyRect dirty;
  dirty.Enable(1);
  chordPass->SetUpdateRect(&dirty);
  chordPass->DoMeasure(StaffOf(m), m, MeterOf(m));
  EXPECT_EQ("v0: <0+256 x3> 256+256", Ticks(m));
  EXPECT_EQ(1, dirty.GetUpdateList().GetCount());

  ECMeasure* m2 = M(1, 2);
  ECTuplet* triplet = Tuplet(m2, 0, 3, 2, 3);
  Written(triplet, 0, "C4", 128);
  Written(triplet, 0, "E4", 128);
  Written(triplet, 85, "G4", 128);
  ECChord* inside = WrittenChord(triplet, 171, {"C5", "E5"}, 128);
  Written(triplet, 171, "G5", 128);
  for (ECBase* e : Elements{triplet}) dynamic_cast<DCsvTuplet*>(e->GetData(2, 0))->SetBase(384, 256);
  if (auto* kids = triplet->GetChildren())
    for (POSITION pos = kids->GetHeadPosition(); pos;) Data(kids->GetNext(pos))->SetBase(384, 256);
  MeasureData(m2)->GetVoiceTable().Add(0);
  chordPass->DoMeasure(StaffOf(m2), m2, MeterOf(m2));
  EXPECT_EQ("v0: 3(<0+128 x2> 85+128 <171+128 x3>)", Ticks(m2));
  EXPECT_EQ(triplet, inside->GetAncestor(66, 1));
  chordPass->SetUpdateRect(nullptr);
}

// A chord takes its first note's stem direction onto every note without
// leaving the user's side mark behind (the side stays free for the chord's
// own placing); a note's side the user chose stays, and so does a user's
// direction.
TEST_F(ChordTest, ChordSetsNoStemOverrides) {
  MakeScore(1, 2);
  ECMeasure* m = M(1, 1);
  ECNote* low = Written(m, 0, "C5", 256);
  ECNote* high = Written(m, 0, "E5", 256);
  ASSERT_TRUE(Data(low) && Data(high));
  Data(low)->SetStemDirection(1, 0);
  Data(high)->SetStemDirection(1, 0);
  MeasureData(m)->GetVoiceTable().Add(0);
  chordPass->DoMeasure(StaffOf(m), m, MeterOf(m));
  ECBase* chord = low->GetAncestor(12, 1);
  ASSERT_TRUE(chord);
  for (ECBase* e : {chord, (ECBase*)low, (ECBase*)high}) {
    EXPECT_EQ(1, Data(e)->GetStemDirection());
    EXPECT_FALSE(Data(e)->IsStemSideOverride());
    EXPECT_FALSE(Data(e)->IsStemDirectionOverride());
  }
  EXPECT_TRUE(Data(low)->SetStemSide(1, 0)) << "the side stays free for automatic placing";

  ECMeasure* m2 = M(1, 2);
  ECNote* a = Written(m2, 0, "C4", 256);
  ECNote* b = Written(m2, 0, "E4", 256);
  Data(a)->SetStemDirection(1, 1);
  Data(b)->SetStemSide(1, 1);
  MeasureData(m2)->GetVoiceTable().Add(0);
  chordPass->DoMeasure(StaffOf(m2), m2, MeterOf(m2));
  ASSERT_TRUE(a->GetAncestor(12, 1));
  EXPECT_TRUE(Data(a->GetAncestor(12, 1))->IsStemDirectionOverride());
  EXPECT_FALSE(Data(a)->IsStemSideOverride());
  EXPECT_TRUE(Data(b)->IsStemSideOverride());
  EXPECT_EQ(1, Data(b)->GetStemSide());
}

// After every pass another thread takes the performance's lock at once:
// also after a move the next measure refused (it held the note already),
// and after an overflow with no measure to go to.
TEST_F(ChordTest, LockIsFreeAfterEveryPass) {
  MakeScore(1, 2);
  ECMeasure* m = M(1, 1);
  PlayedAt(m, 0, 256, 60);
  PlayedAt(m, 0, 256, 64);
  PlayedAt(m, 256, 85, 62);
  PlayedAt(m, 341, 85, 64);
  PlayedAt(m, 427, 85, 65);
  ECNote* shared = PlayedAt(m, 1020, 180, 67);
  M(1, 2)->AddChild(shared, 1);
  PlayedAt(M(1, 2), 1020, 180, 69);
  for (ECMeasure* measure : {m, M(1, 2)}) {
    for (ANBase* pass : {(ANBase*)timePass.get(), (ANBase*)voicePass.get(), (ANBase*)chordPass.get()}) {
      pass->DoMeasure(StaffOf(measure), measure, MeterOf(measure));
      BOOL taken = FALSE;
      std::thread other([&] {
        taken = perf->Lock(50);
        if (taken) perf->Unlock();
      });
      other.join();
      EXPECT_TRUE(taken);
    }
  }
  EXPECT_EQ(1, shared->GetParents().GetCount());
  EXPECT_EQ(M(1, 2), shared->GetAncestor(32, 1));
  EXPECT_EQ("v0: <0+256 x2> 3(384+128 512+128 640+128)", Ticks(m));
}

}  // namespace

}  // namespace voice_chord_test
