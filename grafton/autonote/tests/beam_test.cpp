// The beam pass: groups by the meter's stresses and subdivisions, rests
// inside and at the ends of groups, compound meters, a user's beam, grace
// notes and triplets.

#include "grafton/ANBeam.h"
#include "grafton/DCsvBeam.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DirtyRect.h"
#include "kernwood/kinds/ECConductor.h"
#include "notation_support.h"

namespace beam_test {

namespace {

// Runs the beam pass alone on hand-written measures and compares the result as text, where
// brackets enclose a beam and r is a rest.
class BeamTest : public NotationTest {
 protected:
  // The base class must set up first, since the pass is attached to its performance.
  void SetUp() override {
    NotationTest::SetUp();
    pass.Attach(perf);
  }
  // Leaves voice 0 as the only entry in the measure's voice table and marks its beams dirty, so a
  // test's notes must be in voice 0 to be covered by it.
  void Dirty(ECMeasure* m) {
    auto* data = dynamic_cast<DCsvMeasure*>(m->GetData(2, 0));
    data->GetVoiceTable().RemoveAll();
    data->GetVoiceTable().Add(0);
    data->SetBeamDirty(1);
  }
  // The meter is looked up at the measure's own time, so the same helper serves 4/4, 5/4 and 6/8.
  void BeamMeasure(int number) {
    ECMeasure* m = M(1, number);
    Dirty(m);
    pass.DoMeasure(Staff(1), m, conductor->GetMeterAtTime(*m->GetTime()));
  }
  // Cuts off what stands before the first voice. The + 1 skips the blank before the v; if no " v"
  // is found, npos + 1 wraps to 0 and the whole text is returned.
  std::string Voices(int number) {
    std::string text = Text(1, number);
    return text.substr(text.find(" v") + 1);
  }

  ANBeam pass;
};

// A quarter is 256 ticks, so a 4/4 measure has 1024 and its middle is at 512. Eight eighths split
// there into two beams of four.
TEST_F(BeamTest, GroupsFollowTheStressesAndBeats) {
  const struct {
    std::vector<std::pair<int, int>> notes;  // tick, value
    std::vector<int> rests;                  // ticks of eighth rests
    const char* text;
  } cases[] = {
      {{{0, 128}, {128, 128}, {256, 128}, {384, 128}, {512, 128}, {640, 128}, {768, 128}, {896, 128}},
       {},
       "v0: [C4/8 C4/8 C4/8 C4/8] [C4/8 C4/8 C4/8 C4/8]"},
      {{{0, 256}, {256, 128}, {384, 128}, {512, 512}}, {}, "v0: C4/4 [C4/8 C4/8] C4/2"},
      // A rest between beats: beamed beat by beat.
      {{{0, 128}, {256, 128}, {384, 128}, {512, 512}}, {128}, "v0: C4/8 r/8 [C4/8 C4/8] C4/2"},
      {{{0, 128}, {128, 128}, {384, 128}, {512, 512}}, {256}, "v0: [C4/8 C4/8] r/8 C4/8 C4/2"},
      {{{128, 128}, {256, 128}, {512, 512}}, {0, 384}, "v0: r/8 [C4/8 C4/8] r/8 C4/2"},
      {{{0, 128}, {128, 256}, {384, 128}, {512, 512}}, {}, "v0: C4/8 C4/4 C4/8 C4/2"},  // single eighths
      {{{0, 64}, {64, 64}, {128, 128}, {256, 256}, {512, 512}}, {}, "v0: [C4/16 C4/16 C4/8] C4/4 C4/2"},
  };
  // One measure for each case, so no case sees the notes of another.
  MakeScore(1, (int)std::size(cases));
  int number = 1;
  for (const auto& c : cases) {
    for (const auto& n : c.notes) Written(M(1, number), n.first, "C4", n.second);
    for (int tick : c.rests) WrittenRest(M(1, number), tick, 128);
    BeamMeasure(number);
    EXPECT_EQ(c.text, Voices(number));
    ++number;
  }
  EXPECT_TRUE(LockFree());
}

// 5/4 groups its beats 2 + 3: eighths over beats 3 to 5 make one beam, but
// with a rest between them the beam breaks at the beats; a rest inside one
// beat stays under its beam.
TEST_F(BeamTest, ARestBetweenBeatsBreaksTheBeamAtTheBeats) {
  MakeScore(1, 3, 5, 4);
  for (int number = 1; number <= 3; ++number) {
    Written(M(1, number), 0, "C4", 256);
    Written(M(1, number), 256, "C4", 256);
  }
  // Eighths at 512 to 1152 fill beats 3 to 5, which end at 1280.
  for (int i = 0; i < 6; ++i) Written(M(1, 1), 512 + 128 * i, "C4", 128);
  // Index 2 is left out for the rest at 768, the start of beat 4. The eighth at 896 is then alone
  // in its beat and stays unbeamed.
  for (int i : {0, 1, 3, 4, 5}) Written(M(1, 2), 512 + 128 * i, "C4", 128);
  WrittenRest(M(1, 2), 512 + 128 * 2, 128);
  // Sixteenth, sixteenth rest and eighth fill beat 3 exactly: 64 + 64 + 128 = 256. The rest lies
  // inside the beat, so the beam runs over it, yet the following beats are still beamed one by
  // one.
  Written(M(1, 3), 512, "C4", 64);
  WrittenRest(M(1, 3), 576, 64);
  Written(M(1, 3), 640, "C4", 128);
  for (int i = 2; i < 6; ++i) Written(M(1, 3), 512 + 128 * i, "C4", 128);
  for (int number = 1; number <= 3; ++number) BeamMeasure(number);
  EXPECT_EQ("v0: C4/4 C4/4 [C4/8 C4/8 C4/8 C4/8 C4/8 C4/8]", Voices(1));
  EXPECT_EQ("v0: C4/4 C4/4 [C4/8 C4/8] r/8 C4/8 [C4/8 C4/8]", Voices(2));
  EXPECT_EQ("v0: C4/4 C4/4 [C4/16 r/16 C4/8] [C4/8 C4/8] [C4/8 C4/8]", Voices(3));
  EXPECT_TRUE(LockFree());
}

// The measure has 768 ticks and the beams part at 384, after three eighths, not at each quarter.
TEST_F(BeamTest, SixEighthsInSixEightMakeTwoBeamsOfThree) {
  MakeScore(1, 1, 6, 8);
  for (int i = 0; i < 6; ++i) Written(M(1, 1), 128 * i, "C4", 128);
  BeamMeasure(1);
  EXPECT_EQ("v0: [C4/8 C4/8 C4/8] [C4/8 C4/8 C4/8]", Voices(1));
}

// The user's beam takes the first three eighths. The fourth, at 384, is left single: it neither
// joins that beam nor crosses the middle at 512 to reach the next group.
TEST_F(BeamTest, AUsersBeamIsNeverChanged) {
  MakeScore(1, 1);
  std::vector<ECNote*> notes;
  for (int i = 0; i < 8; ++i) notes.push_back(Written(M(1, 1), 128 * i, "C4", 128));
  ECBeam* mine = Beam({notes[0], notes[1], notes[2]});
  dynamic_cast<DCsvBeam*>(mine->GetData(2, 0))->SetUser(1);
  BeamMeasure(1);
  EXPECT_EQ("v0: [C4/8 C4/8 C4/8] C4/8 [C4/8 C4/8 C4/8 C4/8]", Voices(1));
  // The text alone could hide a rebuilt beam, so the user's own object is checked for its three
  // notes.
  EXPECT_EQ(3, mine->GetChildren()->GetCount());
}

// The beam of the grace notes hangs under their main note, and its tick range is that of the main
// note: start 256, value 256, so 256 to 512.
TEST_F(BeamTest, GraceNotesAreBeamedOverTheirNotesSpan) {
  MakeScore(1, 1);
  ECNote* main = Written(M(1, 1), 256, "C4", 256);
  ECGraceNote* graces[] = {Grace(main, "D4", 64), Grace(main, "E4", 64), Grace(main, "F4", 64)};
  Written(M(1, 1), 0, "C4", 256);
  Written(M(1, 1), 512, "C4", 512);
  BeamMeasure(1);
  ECBase* beam = graces[0]->GetAncestor(7, 1);
  // Stops the test here, since the beam is dereferenced below.
  ASSERT_NE(nullptr, beam);
  for (ECGraceNote* g : graces) EXPECT_EQ(beam, g->GetAncestor(7, 1));
  EXPECT_EQ(main, beam->GetParents().GetHead());
  unsigned short from = 0, to = 0;
  dynamic_cast<DCsvBeam*>(beam->GetData(2, 0))->GetTickRange(&from, &to);
  EXPECT_EQ(256, from);
  EXPECT_EQ(512, to);
}

// Three written eighths, 3 * 128 = 384 ticks, take the place of one quarter, 256 ticks; hence the
// base 384 to 256 on the triplet and on its notes.
TEST_F(BeamTest, ATripletIsBeamedByItsBorrowedMeter) {
  MakeScore(1, 1);
  ECTuplet* triplet = Tuplet(M(1, 1), 0, 3, 2, 3);
  auto* td = dynamic_cast<DCsvTuplet*>(triplet->GetData(2, 0));
  td->SetBase(384, 256);
  for (int i = 0; i < 3; ++i) {
    // Positions inside the triplet are in written ticks, 0, 128 and 256, while the next note of
    // the measure starts at 256.
    ECNote* n = Written(triplet, 128 * i, "C4", 128);
    dynamic_cast<DCsvNotate*>(n->GetData(2, 0))->SetBase(384, 256);
  }
  Written(M(1, 1), 256, "C4", 256);
  Written(M(1, 1), 512, "C4", 512);
  BeamMeasure(1);
  EXPECT_EQ("v0: 3([C4/8 C4/8 C4/8]) C4/4 C4/2", Voices(1));
}

}  // namespace

}  // namespace beam_test
