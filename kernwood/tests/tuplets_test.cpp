// Tuplets: their numbers and unit codes, the equivalent tuplet, scaled
// durations, the borrowed meter, the range in the measure and validity,
// membership in the measure, and the archive record.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/registry/EventRegistry.h"
#include "support.h"

namespace tuplets_test {

namespace {

// Adds the test's own reference, so the object outlives its removal from parents and can still be
// inspected. Each use is paired with an Unref(1) at the end of the test.
template <class T>
T* Held(T* e) {
  e->Ref();
  return e;
}

// A null list gives an empty vector, the same as a list with no elements. GetNext returns the
// element and moves pos on; pos turns null after the tail, which ends the loop.
std::vector<ECBase*> Items(CTypedPtrList<MCEventList, ECBase*>* list) {
  std::vector<ECBase*> v;
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) v.push_back(list->GetNext(pos));
  return v;
}

// Widens the bytes to int so that they compare directly with the int vectors in the case tables.
std::vector<int> Bytes8(const CByteArray& a) {
  std::vector<int> v;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) v.push_back(a[i]);
  return v;
}

// Opens the tuplet's protected arithmetic to the tests.
class OpenTuplet : public ECTuplet {
 public:
  OpenTuplet(BYTE irregular, BYTE normal, BYTE units) : ECTuplet(irregular, normal, units) {}
  using ECTuplet::FindFit;
  using ECTuplet::FitInside;
  using ECTuplet::GetAdjustedDenominator;
};

// Sets the process-wide tick resolution for one scope. The old value is saved in the initialiser,
// before the body overwrites it, and the destructor restores it even when a failed ASSERT returns
// early from the test.
class GlobalPPQ {
 public:
  explicit GlobalPPQ(LONG ppq) : m_saved(MCTime::GlobalPPQ) { MCTime::SetGlobalPPQ(ppq); }
  ~GlobalPPQ() { MCTime::SetGlobalPPQ(m_saved); }

 private:
  LONG m_saved;
};

// A meter from group numerators over one denominator, one stress per group.
void Compound(ECMeter& m, std::vector<BYTE> groups, BYTE denominator) {
  CByteArray n, d;
  for (BYTE g : groups) n.Add(g);
  d.Add(denominator);
  // The ASSERT makes a failure leave this helper only; the calling test runs on with whatever
  // meter it has. The single denominator entry serves all the groups, so {3, 2, 2} over 8 is
  // 3+2+2/8.
  ASSERT_EQ(m.SetMeter(n, d, 1), 1);
}

}  // namespace

TEST(Tuplets, NumbersUnitsAndScaledDurations) {
  ECTuplet t;
  EXPECT_EQ(t.GetIrregular(), 3);
  EXPECT_EQ(t.GetNormal(), 2);
  EXPECT_EQ(t.GetUnits(), 3);
  EXPECT_EQ(t.GetEventId(), 66);
  CArray<int, int> parents;
  EXPECT_EQ(t.GetParentTypes(parents), 1);
  EXPECT_EQ(parents.GetSize(), 1);
  // 32 is the same id the later tests give their TestKind measures, which is why those can stand
  // in as a tuplet's parent.
  EXPECT_EQ(parents[0], 32);
  ECBase* made = CreateEvent(66);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(ECTuplet)));
  delete made;

  const float lengths[] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
  // Lengths count in quarter notes and halve with each code, 4 / 2^u: code 3 is 0.5, an eighth,
  // and code 7 is 0.03125.
  for (int u = 0; u < 8; ++u) EXPECT_TRUE(ECTuplet::GetUnitsAsTime(u) == MCTime(lengths[u])) << u;
  // Codes outside 0 to 7 give a zero length instead of failing, so callers must be ready for a
  // unit with no length.
  for (int u : {-1, 8, 255}) EXPECT_TRUE(ECTuplet::GetUnitsAsTime(u) == MCTime(0.0f)) << u;

  MCTime eighth(0.5f);
  // The written length is multiplied by normal / irregular: 0.5 * 2 / 3 = 1/3 here, and 0.25 * 4 /
  // 5 = 0.2 for the quintuplet below.
  EXPECT_FLOAT_EQ(t.ScaleDuration(&eighth).GetSeconds(), 1.0f / 3.0f);
  EXPECT_EQ(t.ScaleDuration(&eighth).GetMode(), MCTime::kNormalized);
  ECTuplet quintuplet(5, 4, ECTuplet::kSixteenth);
  MCTime sixteenth(0.25f);
  EXPECT_FLOAT_EQ(quintuplet.ScaleDuration(&sixteenth).GetSeconds(), 0.2f);
  EXPECT_TRUE(t.ScaleDuration(nullptr) == MCTime::TimeNull());

  // Copies take the voice/track word and the numbers; comparison all three numbers.
  ECTuplet other(7, 4, 2);
  other.SetVoiceTrack(2, 8);
  MCTime at(1.0f);
  other.SetTime(&at);
  // Copy leaves the time out, so t, which never had one, still reports TimeNull although other
  // sits at 1.0. The copy constructor below does carry the time. The equality check passes either
  // way because times are not compared.
  t.Copy(&other);
  EXPECT_TRUE(t == other);
  EXPECT_EQ(t.GetTrack(), 8);
  EXPECT_TRUE(*t.GetTime() == MCTime::TimeNull());
  ECTuplet copied(other);
  EXPECT_TRUE(*copied.GetTime() == at);
  EXPECT_TRUE(copied == other);
  // Each row departs from 7:4 of units 2 in exactly one number, so a comparison that skipped any
  // of the three would be caught.
  for (auto numbers : {std::vector<BYTE>{8, 4, 2}, {7, 5, 2}, {7, 4, 3}}) {
    ECTuplet differs(numbers[0], numbers[1], numbers[2]);
    EXPECT_TRUE(differs != other);
  }
}

// A zero count would make the tuplet's arithmetic loop for ever or divide by
// zero: it is refused where it is set and where it is read.
TEST(Tuplets, ZeroCountsAreRefused) {
  struct {
    BYTE irregular, normal;
  } zeros[] = {{0, 2}, {3, 0}, {0, 0}};
  for (auto& z : zeros) {
    ECTuplet t(5, 4, 4);
    // A refused SetTuplet must leave the earlier 5:4 of units 4 whole, with no number half
    // changed. The constructor has no result to return, so it falls back to the default 3:2 of
    // units 3.
    EXPECT_EQ(t.SetTuplet(z.irregular, z.normal, 2), 0);
    EXPECT_TRUE(t == ECTuplet(5, 4, 4));
    EXPECT_TRUE(ECTuplet(z.irregular, z.normal, 2) == ECTuplet());
    int i = -7, n = -7;
    // Seeded with 0, a valid units code, so finding kNoUnits afterwards shows that the failing
    // call wrote it.
    BYTE u = 0;
    EXPECT_EQ(ECTuplet::GetEquivalentTuplet(z.irregular, z.normal, 3, i, n, u), 0);
    EXPECT_EQ(u, ECTuplet::kNoUnits);
    EXPECT_EQ(ECTuplet::CalcIrregularUnits(z.irregular, z.normal, 3), ECTuplet::kNoUnits);

    // The record is well formed up to its numbers, so the exception can only come from the zero
    // count. The last three bytes are irregular, normal and units.
    const Bytes record =
        ByteWriter().cls("ECTuplet").u8(0).u8(0).f32(0.0f).u16(0x7FFF).u8(z.irregular).u8(z.normal).u8(3).get();
    EXPECT_EQ(ArchiveFailure(
                  [&] { LoadBytes(record, [&](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(ECTuplet)); }); }),
              CArchiveException::genericException);
  }
  EXPECT_EQ(ECTuplet::CalcIrregularUnits(-3, 2, 3), ECTuplet::kNoUnits);
  EXPECT_EQ(ECTuplet::CalcIrregularUnits(3, -2, 3), ECTuplet::kNoUnits);

  // FitInside refuses a group of no length or a span shorter than a group.
  OpenTuplet t(3, 2, 3);
  ECMeter meter;
  CByteArray n, d;
  int index = 0;
  EXPECT_EQ(t.FitInside(&meter, n, d, 0.0f, 4.0f, index, 0), 0);
  EXPECT_EQ(t.FitInside(&meter, n, d, 0.5f, 0.5f, index, 0), 0);
  EXPECT_EQ(n.GetSize(), 0);
}

TEST(Tuplets, EquivalentTupletsAndDenominators) {
  GlobalPPQ ppq(480);
  // The smaller number is doubled as long as it does not pass the larger one. Doubling normal
  // makes the units one code finer each time: 12:1 of 2 goes 1, 2, 4, 8 and ends as 12:8 of 5.
  // Doubling irregular makes them one code coarser: 1:4 of 2 becomes 4:4 of 0. The INT_MAX row
  // stops at 2^30, since one more doubling would overflow an int, and its 30 steps leave no units
  // code, hence 255.
  struct {
    int irregular, normal;
    BYTE units;
    int outIrregular, outNormal, outUnits;
  } cases[] = {
      {6, 2, 3, 6, 4, 4},
      {3, 8, 3, 6, 8, 2},
      {3, 2, 3, 3, 2, 3},
      {2, 3, 2, 2, 3, 2},
      {1, 4, 2, 4, 4, 0},
      {7, 2, 3, 7, 4, 4},
      {5, 4, 4, 5, 4, 4},
      {3, 2, 7, 3, 2, 255},
      {12, 1, 2, 12, 8, 5},
      {13, 1, 0, 13, 8, 3},
      {3, 2, 9, 3, 2, 255},
      {1, 1, 2, 1, 1, 2},
      {INT_MAX, 1, 0, INT_MAX, 1 << 30, 255},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.irregular << ":" << c.normal << " of " << (int)c.units);
    int i = 0, n = 0;
    BYTE u = 0;
    EXPECT_EQ(ECTuplet::GetEquivalentTuplet(c.irregular, c.normal, c.units, i, n, u), 1);
    EXPECT_EQ(i, c.outIrregular);
    EXPECT_EQ(n, c.outNormal);
    EXPECT_EQ(u, c.outUnits);
    EXPECT_EQ(ECTuplet::CalcIrregularUnits(c.irregular, c.normal, c.units), c.outUnits);
  }
  EXPECT_EQ(ECTuplet(6, 2, 3).GetIrregularUnits(), 4);

  // The denominator follows the adjusted units as 2^code: 6:2 of 3 moves to code 4 and gives 16,
  // while 3:8 of 3 moves to code 2 and gives 4. Code 7 still yields 128 here although the
  // equivalent tuplet has no code for it. An unknown code, 8, gives 4, and 1:8 of 0 would need
  // units three steps longer than a whole note and gives 0.
  struct {
    BYTE irregular, normal, units;
    int denominator;
  } denominators[] = {{3, 2, 3, 8}, {3, 2, 8, 4},   {6, 2, 3, 16}, {3, 8, 3, 4},
                      {3, 2, 2, 4}, {3, 2, 7, 128}, {1, 8, 0, 0}};
  for (auto& c : denominators)
    EXPECT_EQ(OpenTuplet(c.irregular, c.normal, c.units).GetAdjustedDenominator(), c.denominator)
        << (int)c.irregular << ":" << (int)c.normal << " of " << (int)c.units;
}

TEST(Tuplets, ArchiveRecords) {
  ECTuplet t(5, 4, 4);
  MCTime at(2.0f);
  t.SetTime(&at);
  t.SetVoiceTrack(1, 2);
  // Voice 1 and track 2 share one word, the track above the low four bits: 2 * 16 + 1 = 0x21.
  const Bytes tail = ByteWriter().u8(0).u8(0).f32(2.0f).u16(0x21).get();
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << &t; });
  EXPECT_EQ(bytes, ByteWriter().cls("ECTuplet").bytes(tail).u8(5).u8(4).u8(4).get());
  struct {
    const char* name;
    Bytes bytes;
    BYTE units;
  } reads[] = {
      {"schema 2", bytes, 4},
      {"schema 1, no units", ByteWriter().cls("ECTuplet", 1).bytes(tail).u8(5).u8(4).get(), 3},
  };
  for (auto& r : reads) {
    // The same bytes must read alike under each active version: the schema stored with the class
    // decides whether a units byte follows. Schema 1 has none, and the units then stay at the
    // default 3.
    for (int version : {1, 3, 4}) {
      ActiveVersion v(version);
      ECTuplet* back = nullptr;
      EXPECT_EQ(LoadBytes(r.bytes, [&](CArchive& ar) { ar >> back; }), 0u) << r.name;
      ASSERT_NE(back, nullptr) << r.name;
      EXPECT_EQ(back->GetIrregular(), 5);
      EXPECT_EQ(back->GetNormal(), 4);
      EXPECT_EQ(back->GetUnits(), r.units) << r.name;
      EXPECT_TRUE(*back->GetTime() == at);
      EXPECT_EQ(back->GetTrack(), 2);
      delete back;
    }
  }
  // A record cut before the units it should have is refused.
  Bytes cut(bytes.begin(), bytes.end() - 1);
  // Without its last byte the record looks just like a schema 1 record, but its header still says
  // schema 2, so the reader must run out of data and not fall back to default units.
  EXPECT_EQ(
      ArchiveFailure([&] { LoadBytes(cut, [&](CArchive& ar) { delete ar.ReadObject(RUNTIME_CLASS(ECTuplet)); }); }),
      CArchiveException::endOfFile);
}

// The meter a tuplet's span borrows: a level made of such spans, a level
// holding one (the others filled with groups or pulses), or the whole
// measure in groups.
TEST(Tuplets, BorrowedMeters) {
  // A span lasts normal * unit length and is written as irregular pulses. In 3+2+2/8 an eighth
  // triplet spans 1.0, two eighths: the first group of three holds one span plus a spare eighth,
  // giving 3 and 1, and each group of two gives 3. In 3/4 a quarter triplet takes 2.0 of the 3.0,
  // which leaves one quarter pulse: 3 and 1.
  struct {
    const char* name;
    std::function<void(ECMeter&)> meter;
    BYTE irregular, normal, units;
    std::vector<int> numerators, denominators;
  } cases[] = {
      {"eighth triplets in 4/4", [](ECMeter& m) { m.SetMeter(4, 4, 2); }, 3, 2, 3, {3, 3, 3, 3}, {8}},
      {"quarter triplets in 4/4", [](ECMeter& m) { m.SetMeter(4, 4, 0); }, 3, 2, 2, {3, 3}, {4}},
      {"quintuplet sixteenths in 2/4", [](ECMeter& m) { m.SetMeter(2, 4, 2); }, 5, 4, 4, {5, 5}, {16}},
      {"eighth triplets in 3+2+2/8",
       [](ECMeter& m) {
         Compound(m, {3, 2, 2}, 8);
       },
       3,
       2,
       3,
       {3, 1, 3, 3},
       {8, 8, 8, 8}},
      {"quarter triplets in 2+4/4",
       [](ECMeter& m) {
         Compound(m, {2, 4}, 4);
       },
       3,
       2,
       2,
       {3, 3, 3},
       {4, 4, 4}},
      {"quarter triplets in 3/4", [](ECMeter& m) { m.SetMeter(3, 4, 2); }, 3, 2, 2, {3, 1}, {4, 4}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ECMeter meter;
    c.meter(meter);
    ECTuplet t(c.irregular, c.normal, c.units);
    ECMeter borrowed;
    ASSERT_EQ(t.SetupBorrowedMeter(&meter, &borrowed), 1);
    // The borrowed meter is compound even when the source is a plain 4/4, because each span
    // becomes a group of its own.
    EXPECT_EQ(borrowed.GetMeterType(), ECMeter::kCompound);
    EXPECT_EQ(Bytes8(borrowed.GetCompoundNumerator()), c.numerators);
    EXPECT_EQ(Bytes8(borrowed.GetCompoundDenominator()), c.denominators);
  }
  // No unit length, no meter: nothing borrowed.
  ECMeter meter;
  ECMeter borrowed;
  EXPECT_EQ(ECTuplet(3, 2, 9).SetupBorrowedMeter(&meter, &borrowed), 0);
  EXPECT_EQ(ECTuplet().SetupBorrowedMeter(nullptr, &borrowed), 0);
  // Refused calls must not touch the target, so it still equals a fresh meter.
  EXPECT_TRUE(borrowed == ECMeter());
  // More groups than a meter has pulses.
  ECMeter wide(16, 2, 2);
  // 16/2 lasts 32 quarter notes and a span here only 1 * 0.03125, so the measure would need 1024
  // groups.
  EXPECT_EQ(ECTuplet(3, 1, ECTuplet::kHundredTwentyEighth).SetupBorrowedMeter(&wide, &borrowed), 0);
  EXPECT_TRUE(borrowed == ECMeter());

  // The levels a span fits, by mode.
  OpenTuplet t(3, 2, 3);
  ECMeter fourFour(4, 4, 2);
  int level = 0, index = 0;
  EXPECT_EQ(t.FindFit(&fourFour, 1.0f, level, index, 0), 1);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(index, 4);
  EXPECT_EQ(t.FindFit(&fourFour, 2.0f, level, index, 1), 1);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(t.FindFit(&fourFour, 0.75f, level, index, 2), 1);
  EXPECT_EQ(level, 2);
  // No level of 4/4 takes a span of 3.0 in this mode. Both outputs are then overwritten with -1,
  // so the values of the search before cannot be mistaken for a result.
  EXPECT_EQ(t.FindFit(&fourFour, 3.0f, level, index, 1), 0);
  EXPECT_EQ(level, -1);
  EXPECT_EQ(index, -1);
}

TEST(Tuplets, RangeInTheMeasureAndValidity) {
  GlobalPPQ ppq(480);
  // Times snap down to the start of the span that holds them: offset 1.5 with a span of 1.0 gives
  // 1.0 to 2.0, and an offset before the measure gives the first span. The notated range is the
  // same one times irregular / normal, so 1.0 to 2.0 becomes 1.5 to 3.0. Validity is 0 when the
  // span ends within the measure, its very end included, and 1 when it runs past, as 2.0 to 4.0
  // does in 3/4.
  struct {
    const char* name;
    BYTE numerator, irregular, normal, units;
    float offset;  // from the measure's start
    float start, end, notatedStart, notatedEnd;
    int valid;
  } cases[] = {
      {"first beat", 4, 3, 2, 3, 0.0f, 0.0f, 1.0f, 0.0f, 1.5f, 0},
      {"second beat", 4, 3, 2, 3, 1.0f, 1.0f, 2.0f, 1.5f, 3.0f, 0},
      {"inside a beat", 4, 3, 2, 3, 1.5f, 1.0f, 2.0f, 1.5f, 3.0f, 0},
      {"last beat, ending with the measure", 4, 3, 2, 3, 3.0f, 3.0f, 4.0f, 4.5f, 6.0f, 0},
      {"before the measure", 4, 3, 2, 3, -2.0f, 0.0f, 1.0f, 0.0f, 1.5f, 0},
      {"after the measure", 4, 3, 2, 3, 4.0f, 4.0f, 5.0f, 6.0f, 7.5f, 1},
      {"quarter triplet on beat 1 of 3/4", 3, 3, 2, 2, 0.0f, 0.0f, 2.0f, 0.0f, 3.0f, 0},
      {"quarter triplet on beat 3 of 3/4", 3, 3, 2, 2, 2.0f, 2.0f, 4.0f, 3.0f, 6.0f, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting the measure at 8.0 instead of 0 shows that the returned range is relative to the
    // measure, not absolute.
    TestKind measure(32, 8.0f);
    ECMeter meter(c.numerator, 4, 2);
    ECTuplet t(c.irregular, c.normal, c.units);
    MCTime at(8.0f + c.offset);
    t.SetTime(&at);
    MCTime start, end;
    ASSERT_EQ(t.GetTupletRange(&measure, &meter, start, end, 0), 1);
    EXPECT_FLOAT_EQ(start.GetSeconds(), c.start);
    EXPECT_FLOAT_EQ(end.GetSeconds(), c.end);
    ASSERT_EQ(t.GetTupletRange(&measure, &meter, start, end, 1), 1);
    EXPECT_FLOAT_EQ(start.GetSeconds(), c.notatedStart);
    EXPECT_FLOAT_EQ(end.GetSeconds(), c.notatedEnd);
    EXPECT_EQ(t.IsValid(&measure, &meter), c.valid);
  }

  TestKind measure(32, 0.0f);
  ECMeter meter(4, 4, 2);
  MCTime start, end;
  // Units without a code once normalised, or no measure or meter: cannot be placed.
  ECTuplet tiny(3, 2, ECTuplet::kHundredTwentyEighth);
  MCTime zero(0.0f);
  tiny.SetTime(&zero);
  // Result 2 means that no range could be found at all, as distinct from 1, a range that overruns
  // the measure.
  EXPECT_EQ(tiny.IsValid(&measure, &meter), 2);
  ECTuplet placed;
  placed.SetTime(&zero);
  EXPECT_EQ(placed.GetTupletRange(nullptr, &meter, start, end, 0), 0);
  EXPECT_EQ(placed.IsValid(&measure, nullptr), 2);
  // A meter no span of the tuplet fits.
  ECTuplet wide(3, 2, ECTuplet::kWhole);
  wide.SetTime(&zero);
  ECMeter short2(2, 8, 2);
  EXPECT_EQ(wide.IsValid(&measure, &short2), 2);
}

TEST(Tuplets, ATupletWithoutATimeTakesItsMembersTime) {
  TestKind measure(32, 0.0f);
  ECMeter meter(4, 4, 2);
  ECTuplet* t = Held(new ECTuplet);
  MCTime start, end;
  EXPECT_EQ(t->GetTupletRange(&measure, &meter, start, end, 0), 0);  // no members
  EXPECT_EQ(t->IsValid(&measure, &meter), 2);
  t->AddChild(new ECNote(MCTime(1.0f), MCTime(0.5f)), 0);
  t->AddChild(new TestKind(37), 0);  // no time yet
  t->AddChild(new ECNote(MCTime(2.5f), MCTime(0.5f)), 0);
  t->AddChild(new ECBase, 0);  // no time at all
  EXPECT_EQ(t->GetTupletRange(&measure, &meter, start, end, 0), 1);
  // Asking for the range also stores the time found in the tuplet. It is the second note's 2.5,
  // not the first note's 1.0, and the members without a time are passed over. With a span of 1.0
  // that gives the range 2.0 to 3.0.
  EXPECT_TRUE(*t->GetTime() == MCTime(2.5f));
  EXPECT_FLOAT_EQ(start.GetSeconds(), 2.0f);
  EXPECT_FLOAT_EQ(end.GetSeconds(), 3.0f);
  t->RemoveChildren(1);
  t->Unref(1);
}

TEST(Tuplets, LeavingTheMeasureLeavesTheMembers) {
  TestKind* measure = Held(new TestKind(32, 0.0f));
  ECTuplet* tuplet = Held(new ECTuplet);
  ECNote* first = new ECNote(MCTime(1.0f), MCTime(0.5f));
  ECRest* rest = new ECRest(11);
  ECChord* chord = new ECChord;
  MCTime chordTime(2.0f);
  chord->SetTime(&chordTime);
  chord->AddChild(new ECNote(chordTime, MCTime(0.5f)), 0);
  measure->AddChild(tuplet, 1);
  measure->AddChild(first, 1);  // already in the measure
  MCTime restTime(1.5f);
  rest->SetTime(&restTime);
  for (ECBase* e : std::initializer_list<ECBase*>{first, rest, chord}) tuplet->AddChild(e, 0);

  // Members are handed over to the measure before the tuplet lets go of them. The first note,
  // already a child of the measure, must not be entered twice, and none may keep the tuplet as a
  // parent.
  EXPECT_EQ(tuplet->RemoveFromParents(), 1);
  EXPECT_EQ(Items(measure->GetChildren()), (std::vector<ECBase*>{first, rest, chord}));
  for (ECBase* e : std::initializer_list<ECBase*>{first, rest, chord})
    EXPECT_EQ(Items(&e->GetParents()), std::vector<ECBase*>{measure});
  EXPECT_TRUE(Items(tuplet->GetChildren()).empty());
  EXPECT_TRUE(tuplet->GetParents().IsEmpty());

  // An emptied tuplet leaves its measure, one member at a time or all at once.
  for (bool oneByOne : {true, false}) {
    ECTuplet* t = Held(new ECTuplet);
    ECNote* a = Held(new ECNote);
    ECNote* b = Held(new ECNote);
    measure->AddChild(t, 1);
    t->AddChild(a, 0);
    t->AddChild(b, 0);
    if (oneByOne) {
      EXPECT_EQ(t->RemoveChild(a, 0), 1);
      // One member is left, so the tuplet must stay in the measure; only removing the last one
      // takes it out.
      EXPECT_FALSE(t->GetParents().IsEmpty());
      EXPECT_EQ(t->RemoveChild(b, 0), 1);
      EXPECT_EQ(t->RemoveChild(b, 0), 0);
    } else {
      EXPECT_EQ(t->RemoveChildren(0), 1);
    }
    EXPECT_TRUE(t->GetParents().IsEmpty());
    // Unlike RemoveFromParents, taking members out of the tuplet does not pass them to the
    // measure, so they end with no parent.
    EXPECT_TRUE(a->GetParents().IsEmpty());
    // Only the test's own reference is left, so leaving the measure released the one the measure
    // had.
    EXPECT_EQ(t->GetRefCount(), 1);
    for (ECBase* e : std::initializer_list<ECBase*>{a, b, t}) e->Unref(1);
  }
  tuplet->Unref(1);
  measure->RemoveChildren(1);
  measure->Unref(1);
}

}  // namespace tuplets_test
