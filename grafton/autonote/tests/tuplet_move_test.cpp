// Cuts and moves at tuplets: a piece whose new tuplet would overrun its
// measure is written in normal time, a piece with nowhere to go leaves no
// tie and no element behind, and a tuplet member moved into the tuplet that
// covers its place keeps one parent. Trees are compared as kernwood's tree
// pictures. (The tree picture's helpers come first: the notation builder
// declares look-ups of the same name.)
#include "structure_support.h"

#include <thread>

#include "grafton/ANNote.h"
#include "grafton/CTie.h"
#include "grafton/DCsvKinds.h"
#include "kernwood/kinds/ECConductor.h"
#include "notation_support.h"

namespace tuplet_move_test {

namespace {

class TupletProbe : public ANNote {
 public:
  using ANNote::DoMove;
  using ANNote::DoSplit;
  using ANNote::SplitNote;
};

// Triplets: three written notes in the time of two, so written ticks count
// 384 to 256 normal ones.
enum : int { kBorrowed = 384, kNormal = 256, kQuarterUnit = 2, kEighthUnit = 3 };

class TupletMoveTest : public NotationTest {
 protected:
  void SetUp() override {
    NotationTest::SetUp();
    pass.Attach(perf);
  }
  static DCsvNotate* Data(ECBase* e) { return dynamic_cast<DCsvNotate*>(e->GetData(2, 0)); }
  ECMeter* MeterOf(ECMeasure* m) { return conductor->GetMeterAtTime(*m->GetTime()); }
  // A triplet at a normal tick whose written ticks start at the same number.
  ECTuplet* Triplet(ECMeasure* m, int tick, int unit, int base = kNormal) {
    ECTuplet* t = Tuplet(m, tick, 3, 2, unit);
    auto* data = dynamic_cast<DCsvTuplet*>(t->GetData(2, 0));
    data->SetTickStart((unsigned short)tick);
    data->SetBase(kBorrowed, (unsigned short)base);
    return t;
  }
  // A member at a written tick with a written length.
  ECNote* Member(ECTuplet* t, int written, int length) {
    ECNote* note = Written(t, written, "C4", length);
    auto* data = Data(note);
    data->SetBase(kBorrowed, kNormal);
    data->SetTickDuration((unsigned short)length);
    MCTime time = *t->GetAncestor(32, -1)->GetTime();
    MCTime offset;
    offset.SetTicks(data->GetTickStart(0), 256);
    time += offset;
    note->SetTime(&time);
    return note;
  }

  TupletProbe pass;
};

TEST_F(TupletMoveTest, APieceWhoseNewTupletWouldOverrunIsWrittenInNormalTime) {
  // In 3/4 a triplet of quarters at the start leaves a quarter: a copy of it
  // at its end would run a quarter past the barline.
  MakeScore(1, 1, 3, 4);
  ECTuplet* t = Triplet(M(1, 1), 0, kQuarterUnit);  // [0, 512)
  ECNote* head = Member(t, 512, 384);               // its third quarter, running past it
  MCTime measureTime = *M(1, 1)->GetTime();
  DCsvNotate* piece = pass.SplitNote(Data(head), 768, measureTime);
  ASSERT_NE(nullptr, piece);
  EXPECT_EQ(2.0f, piece->GetOwner()->GetTime()->GetSeconds());                            // where the tuplet ends
  EXPECT_EQ(1, pass.DoSplit(Data(head), piece, M(1, 1), MeterOf(M(1, 1)), Staff(1), 0));  // valued here
  ECBase* p = piece->GetOwner();
  EXPECT_EQ((Elements{CTie().FindTieParent(head, 0), M(1, 1)}), Listed(&p->GetParents()));
  EXPECT_FALSE(piece->IsBorrowed());
  EXPECT_EQ(512, piece->GetTickStart(1));
  EXPECT_EQ(64, piece->GetTickDuration(1));  // 128 written ticks are 85 normal: a sixteenth
  EXPECT_EQ(64, piece->GetValue());
  EXPECT_EQ(p, CTie().GetNext(head, 0));
  for (ECBase* e : Listed(M(1, 1)->GetChildren())) EXPECT_TRUE(e == t || e == p) << e->GetEventId();
}

TEST_F(TupletMoveTest, APieceWithNowhereToGoIsReleasedUntiedAndItsHeadKeepsItsLength) {
  MakeScore(1, 2);
  // Into a tuplet whose normal base is 0; out of tuplet time with a borrowed
  // base of 0.
  Triplet(M(1, 1), 512, kQuarterUnit, 0);
  ECNote* plain = Written(M(1, 1), 256, "C4", 512);
  ECTuplet* t = Triplet(M(1, 2), 0, kQuarterUnit);
  ECNote* member = Member(t, 512, 512);
  Written(M(1, 2), 512, "E4", 256);  // in the next tuplet's range: the piece leaves tuplet time
  const struct {
    ECMeasure* measure;
    ECNote* head;
    int at;
  } cases[] = {{M(1, 1), plain, 512}, {M(1, 2), member, 768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    const Elements before = Listed(Staff(1)->GetChildren());
    MCTime measureTime = *c.measure->GetTime();
    DCsvNotate* piece = pass.SplitNote(Data(c.head), c.at, measureTime);
    ASSERT_NE(nullptr, piece);
    if (c.head == member) piece->SetBase(0, kNormal);
    ECBase* held = structure::Held(piece->GetOwner());
    EXPECT_EQ(-1, pass.DoSplit(Data(c.head), piece, c.measure, MeterOf(c.measure), Staff(1), 0));
    EXPECT_EQ(512, Data(c.head)->GetTickDuration(1));
    EXPECT_EQ(nullptr, CTie().FindTieParent(c.head, 0));
    EXPECT_EQ(before, Listed(Staff(1)->GetChildren()));
    EXPECT_TRUE(held->GetParents().IsEmpty());
    EXPECT_EQ(1, held->GetRefCount());  // only the test's
    held->Unref(1);
  }
}

TEST_F(TupletMoveTest, AValuedNoteWhosePieceHasNowhereToGoStaysWhole) {
  MakeScore(1, 1);
  ECNote* note = Written(M(1, 1), 384, "C4", 512);  // to be cut at the half bar
  Data(note)->SetValueDirty(1);
  ECTuplet* damaged = Triplet(M(1, 1), 512, kQuarterUnit, 0);
  Member(damaged, 512, 256);
  const Elements measureBefore = Listed(M(1, 1)->GetChildren()), staffBefore = Listed(Staff(1)->GetChildren());
  pass.DoMeasure(Staff(1), M(1, 1), MeterOf(M(1, 1)));
  EXPECT_EQ(512, Data(note)->GetTickDuration(1));
  EXPECT_EQ(512, Data(note)->GetValue());
  EXPECT_TRUE(Listed(note->GetChildren()).empty());  // no dot
  EXPECT_EQ(measureBefore, Listed(M(1, 1)->GetChildren()));
  EXPECT_EQ(staffBefore, Listed(Staff(1)->GetChildren()));
  BOOL free = FALSE;
  std::thread other([&] {
    free = perf->Lock(200);
    if (free) perf->Unlock();
  });
  other.join();
  EXPECT_TRUE(free);
}

TEST_F(TupletMoveTest, AMemberMovedIntoTheTupletCoveringItsPlaceHasOneParent) {
  MakeScore(1, 2);
  for (int number : {1, 2}) {
    SCOPED_TRACE(number);
    // Moved: a triplet of eighths at the measure's start whose member lies
    // where the next triplet is.
    ECMeasure* m = M(1, number);
    ECTuplet* first = Triplet(m, 0, kEighthUnit);
    Member(first, 0, 128);
    ECNote* stray = Member(first, 384, 128);  // normal tick 256
    ECTuplet* next = Triplet(m, 256, kEighthUnit);
    Member(next, 384, 128);
    pass.DoMove(Data(stray), m, MeterOf(m), 0);
    EXPECT_EQ(1, stray->GetParents().GetCount());
    EXPECT_EQ(next, stray->GetParents().GetHead());
    const std::string moved = structure::Picture(perf).text;
    MCTime strayTime = *stray->GetTime();

    // Written so from the start.
    perf->Lock();
    m->RemoveChildren(1);
    perf->Unlock();
    ECTuplet* first2 = Triplet(m, 0, kEighthUnit);
    Member(first2, 0, 128);
    ECTuplet* next2 = Triplet(m, 256, kEighthUnit);
    ECNote* placed = Member(next2, 256, 128);
    placed->SetTime(&strayTime);
    Member(next2, 384, 128);
    EXPECT_EQ(structure::Picture(perf).text, moved);
    perf->Lock();
    m->RemoveChildren(1);
    perf->Unlock();
  }
}

}  // namespace

}  // namespace tuplet_move_test
