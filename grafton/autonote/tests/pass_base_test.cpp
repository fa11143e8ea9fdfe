// The pass base: beat lengths of meters, tuplet units, meters, staves and
// measures of a conductor or a group, and the picking of a measure's
// elements by voice and by tick range.
#include "grafton/ANBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "notation_support.h"

namespace pass_base_test {

namespace {

// The pass base's queries, reached from a test.
class BaseProbe : public ANBase {
 public:
  using ANBase::GetBase;
  using ANBase::GetConductor;
  using ANBase::GetDataByTimeSlice;
  using ANBase::GetDataByVoice;
  using ANBase::GetMeasure;
  using ANBase::GetMeterAtTime;
  using ANBase::GetStaff;
  using ANBase::GetTupletUnitDuration;
};

// Builds an additive meter: the numerators are the parts, so {3, 2} over 8 is 3+2/8. Parts and
// denominator are narrowed to bytes, so each must stay below 256. The caller owns the returned
// meter.
ECMeter* PartsMeter(std::initializer_list<int> numerators, int denominator) {
  CByteArray n, d;
  for (int v : numerators) n.Add((BYTE)v);
  d.Add((BYTE)denominator);
  auto* meter = new ECMeter;
  meter->SetMeter(n, d, 1);
  return meter;
}

class PassBaseTest : public NotationTest {
 protected:
  // GoogleTest makes a new fixture for each test, so no attachment carries over. Only the
  // conductor test attaches it; the other tests' queries work from their arguments alone.
  BaseProbe base;
};

TEST_F(PassBaseTest, BeatLengthsOfMeters) {
  const struct {
    const char* name;
    ECMeter* meter;
    // -1 leaves the type unchecked; only the beat is compared then.
    int type;
    // In ticks, 256 to the quarter. 6/8 beats in dotted quarters, 3 * 128 = 384. Equal parts make
    // each part a beat, so 2+2+2/4 gives 2 * 256 = 512, while the unequal 3+2/8 falls back to the
    // eighth, 128.
    unsigned short beat;
  } cases[] = {
      {"4/4", new ECMeter(4, 4, ECMeter::kComputeType), -1, 256},
      {"3/4", new ECMeter(3, 4, ECMeter::kComputeType), -1, 256},
      {"2/2", new ECMeter(2, 2, ECMeter::kComputeType), -1, 512},
      {"6/8", new ECMeter(6, 8, ECMeter::kComputeType), ECMeter::kTernary, 384},
      {"5/8", new ECMeter(5, 8, ECMeter::kComputeType), ECMeter::kImperfect, 128},
      {"3+3/8", PartsMeter({3, 3}, 8), ECMeter::kCompound, 384},
      {"3+2/8", PartsMeter({3, 2}, 8), ECMeter::kCompound, 128},
      {"2+2+2/4", PartsMeter({2, 2, 2}, 4), ECMeter::kCompound, 512},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type >= 0) {
      EXPECT_EQ(c.type, c.meter->GetMeterType());
    }
    EXPECT_EQ(c.beat, base.GetBase(c.meter));
    // Taking a reference and dropping it releases the meter. The checks above are non-fatal, so
    // this is reached even when one fails.
    c.meter->Ref();
    c.meter->Unref(1);
  }
}

// Units 0 to 7 halve from the whole note, 1024 >> unit: unit 3 gives 128 and unit 7 gives 8. Unit
// 9 doesn't follow the shift and yields an eighth, 128.
TEST_F(PassBaseTest, TupletUnitsInTicks) {
  const struct {
    int unit;
    unsigned short ticks;
  } cases[] = {{0, 1024}, {1, 512}, {2, 256}, {3, 128}, {4, 64}, {5, 32}, {6, 16}, {7, 8}, {9, 128}};
  for (const auto& c : cases) {
    ECTuplet tuplet(3, 2, (BYTE)c.unit);
    EXPECT_EQ(c.ticks, base.GetTupletUnitDuration(&tuplet)) << c.unit;
  }
}

// A conductor answers through its staves; a group holding a fragment of
// notation answers from its own measures and meters, and makes a 4/4 meter
// for the caller only when asked to.
TEST_F(PassBaseTest, MetersStavesAndMeasuresOfAConductorOrAGroup) {
  MakeScore(2, 3, 3, 4);
  base.Attach(perf);
  EXPECT_EQ(conductor, base.GetConductor());
  MCTime inSecond(4.0f);
  EXPECT_EQ(Staff(2), base.GetStaff(conductor, 2));
  EXPECT_EQ(M(2, 2), base.GetMeasure(conductor, 2, inSecond));
  ECMeter* made = nullptr;
  ECMeter* meter = base.GetMeterAtTime(conductor, inSecond, made, 1);
  ASSERT_NE(nullptr, meter);
  EXPECT_EQ(3, meter->GetNumerator());
  // The conductor has its own 3/4 meter here, so nothing is made although the last argument allows
  // it.
  EXPECT_EQ(nullptr, made);

  ECGroup* group = new ECGroup;
  perf->AddChild(group, 1);
  // With a group as staff parent the base no longer reports a conductor, even though it was
  // attached to a performance that has one.
  base.SetStaffParent(group);
  EXPECT_EQ(nullptr, base.GetConductor());
  EXPECT_EQ(nullptr, base.GetMeterAtTime(group, inSecond, made, 0));
  EXPECT_EQ(nullptr, made);
  meter = base.GetMeterAtTime(group, inSecond, made, 1);
  ASSERT_NE(nullptr, meter);
  EXPECT_EQ(made, meter);
  EXPECT_EQ(4, meter->GetNumerator());
  EXPECT_EQ(4, meter->GetDenominator());
  EXPECT_EQ(1, meter->GetRefCount()) << "the caller's";
  // The made meter came with one reference that belongs to the caller, so it must be dropped here.
  // The pointer must not be used after this.
  made->Unref(1);

  ECStaff* staff = new ECStaff;
  group->AddChild(staff, 1);
  std::vector<ECMeasure*> measures;
  for (float t : {0.0f, 2.0f, 4.0f}) {
    auto* m = new ECMeasure;
    MCTime time(t);
    m->SetTime(&time);
    staff->AddChild(m, 1);
    measures.push_back(m);
  }
  auto* waltz = new ECMeter(3, 4, ECMeter::kComputeType);
  MCTime two(2.0f);
  waltz->SetTime(&two);
  measures[1]->AddChild(waltz, 1);
  // The group's one staff is found although the number asked for is 9.
  EXPECT_EQ(staff, base.GetStaff(group, 9));
  MCTime three(3.0f);
  // 3.0 lies between the measure starts 2.0 and 4.0, so the second measure holds it.
  EXPECT_EQ(measures[1], base.GetMeasure(group, 9, three));
  // Clears the pointer released above; otherwise the null check below would see the old value.
  made = nullptr;
  // The waltz at 2.0 is still in force at 3.0, so the group's own meter is returned and no 4/4 is
  // made.
  EXPECT_EQ(waltz, base.GetMeterAtTime(group, three, made, 1));
  EXPECT_EQ(nullptr, made);
  EXPECT_EQ(nullptr, base.GetStaff(staff, 1)) << "neither a conductor nor a group";
  EXPECT_EQ(nullptr, base.GetMeasure(nullptr, 1, three));
}

// The later notes of a chain join the voice of its head when asked to.
TEST_F(PassBaseTest, ElementsByVoiceAndByTieHead) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  ECNote* head = Written(m, 0, "C4", 256, 0, 0);
  ECNote* held = Written(m, 256, "C4", 256, 0, 1);
  Tie(head, held);
  ECRest* rest = WrittenRest(m, 512, 256, 0, 1);
  ECChord* chord = WrittenChord(m, 768, {"E4", "G4"}, 256, 0, 2);
  CTypedPtrList<MCEventList, ECBase*> in, out;
  // Takes every direct child in order, so the query itself has to leave out what is not rhythm.
  for (POSITION pos = m->GetChildren()->GetHeadPosition(); pos;) in.AddTail(m->GetChildren()->GetNext(pos));
  base.GetDataByVoice(out, in, 0, 1);
  EXPECT_EQ((Elements{head, held}), Listed(&out));
  // Without the tie-head flag the held note counts by its own voice, 1. The earlier result is gone
  // without a RemoveAll, so this query replaces the contents of the output list.
  base.GetDataByVoice(out, in, 1, 0);
  EXPECT_EQ((Elements{held, rest}), Listed(&out));
  base.GetDataByVoice(out, in, 1, 2, 0);
  EXPECT_EQ((Elements{held, rest, chord}), Listed(&out)) << "the tie is no rhythm";
}

TEST_F(PassBaseTest, TimeSliceStopsAtTheFirstUnnotatedElement) {
  MakeScore(1, 1);
  ECMeasure* m = M(1, 1);
  ECNote* a = Written(m, 0, "C4", 256);
  ECNote* b = Written(m, 256, "D4", 256);
  ECNote* c = Written(m, 512, "E4", 256);
  // 3.0 seconds is tick 768, the same place as d, but a played note has no notation data.
  ECNote* bare = Played(m, 3.0f, 1.0f, 65);
  ECNote* d = Written(m, 768, "F4", 256);
  CTypedPtrList<MCEventList, ECBase*> in, out;
  // Listed by hand because the order matters: the bare note has to come before d.
  for (ECBase* e : {(ECBase*)a, (ECBase*)b, (ECBase*)c, (ECBase*)bare, (ECBase*)d}) in.AddTail(e);
  // The start is included and the end is not: b at 256 is taken.
  base.GetDataByTimeSlice(out, in, 256, 768, 1);
  EXPECT_EQ((Elements{b, c}), Listed(&out));
  base.GetDataByTimeSlice(out, in, 256, 1024, 1);
  EXPECT_EQ((Elements{b, c, b, c}), Listed(&out)) << "appended; the bare note ends the walk before d";
  // Unlike the voice query, the time slice adds to the list, so it must be emptied before the next
  // check.
  out.RemoveAll();
  base.GetDataByTimeSlice(out, in, 0, 256, 1);
  EXPECT_EQ((Elements{a}), Listed(&out)) << "b at the end of the slice ends it";
}

}  // namespace

}  // namespace pass_base_test
