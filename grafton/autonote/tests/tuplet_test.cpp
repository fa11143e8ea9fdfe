// Tuplets found by time correction: a triplet played on a beat, eighths
// that stay normal, existing tuplets merged, split by hand on a grand staff
// and by the percussion map on drums, a child pulled back inside its
// tuplet, and the search switched off when the measure does not divide.
#include "grafton/DirtyRect.h"
#include "grafton/MCPitch.h"
#include "passes_support.h"

namespace tuplet_test {

namespace {

class TupletProbe : public ANTimeCorrect {
 public:
  using ANTimeCorrect::SetBase;
  using ANTimeCorrect::UpdateQuantizeTables;
  using ANTimeCorrect::WeightStartAndDuration;
};

class TupletTest : public PassTest {
 protected:
  void Time(ECMeasure* m) { timePass->DoMeasure(StaffOf(m), m, MeterOf(m)); }
  static void CreateData(ECBase* e) {
    ACCreateData create;
    create.Apply(e);
  }
};

// Played 0, 85 and 171 after beat 2: each start lies 0 or 1 borrowed tick
// off the triplet grid against 0, 21 and 21 normal ticks off the
// sixteenths, so the beat becomes a 3:2 tuplet of eighths.
TEST_F(TupletTest, TripletPlayedOnABeat) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  PlayedAt(m, 0, 256, 67);
  ECNote* a = PlayedAt(m, 256, 85, 72);
  ECNote* b = PlayedAt(m, 341, 85, 74);
  ECNote* c = PlayedAt(m, 427, 85, 76);
  PlayedAt(m, 512, 512, 67);

  TupletProbe probe;
  probe.Attach(perf);
  MCRuler& ruler = *MeasureData(m)->GetRuler();
  ruler.CreateDivMarks(MeterOf(m), 64);
  probe.SetBase(MeterOf(m), ruler);
  probe.UpdateQuantizeTables(MeterOf(m));
  unsigned int normal = 0, borrowed = 0;
  for (ECNote* n : {a, b, c}) {
    unsigned int e1 = 0, e2 = 0, e3 = 0, e4 = 0;
    probe.WeightStartAndDuration(n, m, e1, e2, e3, e4);
    EXPECT_LE(e3, 1u);
    normal += e1;
    borrowed += e3;
  }
  EXPECT_EQ(42u, normal);
  EXPECT_LT(borrowed, normal);

  DirtyRect dirty;
  dirty.Enable(1);
  timePass->SetUpdateRect(&dirty);
  Time(m);
  EXPECT_EQ("v0: 0+256 3(384+128 512+128 640+128) 512+512", Ticks(m));
  auto* tuplet = dynamic_cast<ECTuplet*>(a->GetAncestor(66, 1));
  ASSERT_TRUE(tuplet);
  EXPECT_EQ(2, tuplet->GetNormal());
  EXPECT_EQ(3, tuplet->GetUnits());
  EXPECT_EQ(341, Data(b)->GetTickStart(0));
  EXPECT_EQ(384, Data(a)->GetBase(1));
  EXPECT_EQ(256, Data(a)->GetBase(0));
  EXPECT_TRUE(dirty.GetUpdateList().Find(tuplet));
  timePass->SetUpdateRect(nullptr);
}

// Eighths exactly on the beat and half a beat later: both sums are 0 and
// only a smaller borrowed sum makes a tuplet.
TEST_F(TupletTest, EighthsOnTheBeatStayNormal) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  PlayedAt(m, 256, 128, 72);
  PlayedAt(m, 384, 128, 74);
  Time(m);
  EXPECT_EQ("v0: 256+128 384+128", Ticks(m));
}

// Two tuplets with the same start and span merge; the emptied one leaves
// the measure.
TEST_F(TupletTest, EqualTupletsMerge) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  ECTuplet* first = Tuplet(m, 256, 3, 2, 3);
  ECTuplet* second = Tuplet(m, 256, 3, 2, 3);
  second->Ref();
  Played(first, 1.0f, 85.0f / 256, 72);
  Played(second, 341.0f / 256, 85.0f / 256, 74);
  Played(first, 427.0f / 256, 85.0f / 256, 76);
  CreateData(m);
  Time(m);
  EXPECT_EQ("v0: 3(384+128 512+128 640+128)", Ticks(m));
  EXPECT_EQ(0, second->GetParents().GetCount());
  second->Unref(1);
}

// On a grand staff split at 60 a guessed triplet with notes on both sides
// becomes two tuplets, 60 and up in the first; on drums the percussion map
// splits it.
TEST_F(TupletTest, SplitByHandAndByDrum) {
  MakeScore(2, 1);
  MCPitch::PercussionMap saved = MCPitch::s_percussionMap[48];
  MCPitch::s_percussionMap[48].SetVoice(1);
  timePass->SetSplit(60);
  for (int staff : {1, 2}) {
    const int type = staff == 1 ? 1 : 3;
    SCOPED_TRACE(type);
    ECMeasure* m = M(staff, 1);
    StaffOf(m)->SetStaffType(type);
    ECNote* a = PlayedAt(m, 256, 85, 72);
    ECNote* b = PlayedAt(m, 341, 85, 48);
    ECNote* c = PlayedAt(m, 427, 85, 60);
    Time(m);
    ECBase* upper = a->GetAncestor(66, 1);
    ECBase* lower = b->GetAncestor(66, 1);
    ASSERT_TRUE(upper && lower);
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper, c->GetAncestor(66, 1));
    EXPECT_EQ("3(384+128 640+128)", Item(upper));
    EXPECT_EQ("3(512+128)", Item(lower));
  }
  MCPitch::s_percussionMap[48] = saved;
}

// A child whose corrected start reaches its tuplet's end is pulled back one
// grid step.
TEST_F(TupletTest, ChildAtTheEndPulledBack) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  ECTuplet* tuplet = Tuplet(m, 0, 3, 2, 3);
  Played(tuplet, 0.0f, 85.0f / 256, 72);
  Played(tuplet, 250.0f / 256, 85.0f / 256, 74);
  CreateData(m);
  Time(m);
  EXPECT_EQ("v0: 3(0+128 320+128)", Ticks(m));
}

// A measure that does not divide into grid steps at the borrowed rate
// switches the search off until it is set again.
TEST_F(TupletTest, IndivisibleMeasureSwitchesTheSearchOff) {
  MakeScore(1, 2);
  // Nine whole notes in the time of eight: 8 ticks to the quarter, 32 to
  // the measure, half a grid step.
  timePass->SetLookForBorrowed(1, 9, 0);
  ECMeasure* m = M(1, 1);
  Time(m);
  EXPECT_EQ(0, timePass->IsLookForBorrowed());
  Time(M(1, 2));
  EXPECT_EQ(0, timePass->IsLookForBorrowed());
  timePass->SetLookForBorrowed(1, 3, 3);
  EXPECT_EQ(1, timePass->IsLookForBorrowed());
}

}  // namespace

}  // namespace tuplet_test
