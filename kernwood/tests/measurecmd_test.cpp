// Measure insertion (with undo and redo) and removal.
#include <gtest/gtest.h>

#include "kernwood/commands/CCMeasure.h"
#include "kernwood/kinds/ECText.h"
#include "structure_support.h"

namespace measurecmd_test {

using namespace structure;

namespace {

// Small readers over the structure that the base fixture builds, plus one way to run a removal, so
// that a test can compare whole lists of start times.
class MeasureCmdTest : public StructureTest {
 protected:
  // Measure numbers count from 1, so the loop runs up to and including Count(). The result holds
  // start times only; the end of the last measure has to be checked separately.
  std::vector<float> MeasureTimes() {
    std::vector<float> out;
    for (int i = 1; i <= Count(); ++i) out.push_back(T(M(0, i)));
    return out;
  }
  std::vector<float> MeterTimes() {
    std::vector<float> out;
    for (ECBase* m : Listed(Meters()->GetChildren())) out.push_back(T(m));
    return out;
  }
  // The index counts from zero while M() counts from one: a count of 3 at index 2 takes out
  // measures 3 to 5. The test's own reference keeps the command alive after Apply, so that CanUndo
  // can still be asked, and the last Unref gives it up.
  void RemoveMeasures(int count, int index) {
    CCRemoveMeasure* remove = new CCRemoveMeasure;
    remove->m_nRemoveCount = count;
    remove->m_nRemoveIndex = index;
    remove->SetSynchronous(1);
    remove->Ref();
    MCCommandMgr::BeginNotify(perf);
    EXPECT_EQ(1, remove->Apply(perf));
    MCCommandMgr::EndNotify(perf);
    EXPECT_EQ(0, remove->CanUndo());
    EXPECT_EQ(0, perf->GetUndoCount());  // never in the history
    remove->Unref(1);
  }
};

// Two 4/4 measures put in at index 0 push the music back by 8.0: the note at 1.0 goes to 9.0 and
// the one at 9.0 to 17.0, which turns its measure from the third into the fifth. The clef and key
// at 0.0 do not shift with them.
TEST_F(MeasureCmdTest, InsertingBeforeTheFirstMeasureKeepsTheSignsAtTimeZero) {
  Build(2, 16);
  ECClef* clef = Clef(M(1, 1), 0, 1);
  ECKey* key = Key(M(1, 1), 0, 2);
  ECNote* note = Note(M(1, 1), 1.0f);
  ECNote* later = Note(M(2, 3), 9.0f, 1.0f, 2);
  CCAddMeasure* add = new CCAddMeasure(2, 0);
  add->Ref();
  StepAndRoundTrip(add);
  EXPECT_EQ(0, add->GetInsertIndex());
  EXPECT_EQ(2, add->GetInsertCount());
  EXPECT_EQ(std::vector<float>({0, 4, 8, 12, 16, 20}), MeasureTimes());
  EXPECT_EQ(9.0f, T(note));
  EXPECT_EQ(17.0f, T(later));
  EXPECT_EQ(M(2, 5), later->GetParents().GetHead());
  // The signs stay at time zero, now in the new first measure of their staff.
  EXPECT_EQ(0.0f, T(clef));
  EXPECT_EQ(0.0f, T(key));
  EXPECT_EQ(M(1, 1), clef->GetParents().GetHead());
  EXPECT_EQ(M(1, 1), key->GetParents().GetHead());
  // Looking the clef up by time shows that it is in force in the new measure, beyond merely being
  // stored there.
  MCTime at(1.0f);
  EXPECT_EQ(clef, Staff(1)->GetClefAtTime(at, 0));
  EXPECT_EQ(0.0f, T(Meters()->GetChildren()->GetHead()));
  add->Unref(1);
}

TEST_F(MeasureCmdTest, OutOfRangeIndexesAppendInTheMeterAtTheEnd) {
  // Ten measures have the indexes 0 to 9, so 10 is the first index past the end. It must give the
  // same result as -1 and the far too large 1000.
  for (int index : {-1, 1000, 10}) {
    SCOPED_TRACE(index);
    // The framework sets the fixture up once for the whole test, so the loop renews it by hand;
    // otherwise the second index would start with eleven measures.
    TearDown();
    SetUp();
    Build(1, 24);
    PutMeter(24, 3);
    conductor->GetMeasure(0, MCTime(35.0f), 1, 1);  // 10 measures: six of 4/4, four of 3/4
    ASSERT_EQ(10, Count());
    CCAddMeasure* add = new CCAddMeasure(1, index);
    add->Ref();
    StepAndRoundTrip(add);
    // The command reports the index it really used, not the one it was given. The appended measure
    // is in 3/4 and so runs from 36 to 39.
    EXPECT_EQ(10, add->GetInsertIndex());
    EXPECT_EQ(11, Count());
    EXPECT_EQ(36.0f, T(M(0, 11)));
    EXPECT_EQ(39.0f, conductor->GetMaxMeasureEndTime().GetSeconds());
    add->Unref(1);
  }
}

// Index 4 is the barline at 16, exactly where 3/4 begins. The new measure belongs to the 4/4
// before it and lasts from 16 to 20, so the meter change and the note on that barline both move to
// 20.
TEST_F(MeasureCmdTest, InsertingAtAMeterChangeTakesTheMeterBefore) {
  Build(1, 16);
  ECMeter* three = PutMeter(16, 3);
  conductor->GetMeasure(0, MCTime(24.0f), 1, 1);
  ECNote* note = Note(M(1, 5), 16.0f);
  CCAddMeasure* add = new CCAddMeasure(1, 4);
  add->Ref();
  StepAndRoundTrip(add);
  EXPECT_EQ(20.0f, T(M(0, 6)));  // the new measure 5 is 4/4
  EXPECT_EQ(20.0f, T(three));
  EXPECT_EQ(20.0f, T(note));
  add->Unref(1);
}

// The region is [8, 18), ten quarters long, and contains the 3/4 meter at 12, which goes with it.
// What followed in 3/4 is barred again in 4/4: the note moves from 18.5 to 8.5 and lies in the
// measure that starts at 8.
TEST_F(MeasureCmdTest, RemovingThroughAMeterChangeKeepsTheMeterBefore) {
  Build(1, 12);
  PutMeter(12, 3);  // measures 4 on are 3/4: 12, 15, 18, 21, 24
  conductor->GetMeasure(0, MCTime(26.0f), 1, 1);
  ECNote* after = Note(M(1, 6), 18.5f);
  RemoveMeasures(3, 2);  // measures 3-5
  // The music after the region continues in 4/4.
  EXPECT_EQ(std::vector<float>({0}), MeterTimes());
  EXPECT_EQ(4.0f, T(M(0, 4)) - T(M(0, 3)));
  EXPECT_EQ(8.0f, T(M(0, 3)));
  EXPECT_EQ(8.5f, T(after));
  EXPECT_EQ(M(1, 3), after->GetParents().GetHead());
}

TEST_F(MeasureCmdTest, RemovingTheFirstMeasuresThroughAChangeStartsWithACopy) {
  Build(1, 4);
  // Holding both meters keeps their addresses in use. If they were freed, the new meter could be
  // allocated at the same address and the pointer comparisons below would prove nothing.
  ECMeter* first = Held(static_cast<ECMeter*>(Meters()->GetChildren()->GetHead()));
  ECMeter* three = Held(PutMeter(4, 3));
  conductor->GetMeasure(0, MCTime(20.0f), 1, 1);  // 0, 4, 7, 10, 13, 16, 19
  RemoveMeasures(3, 0);
  ASSERT_EQ(1, Meters()->GetPointCount());
  ECMeter* now = static_cast<ECMeter*>(Meters()->GetChildren()->GetHead());
  EXPECT_NE(first, now);
  EXPECT_NE(three, now);
  // Equal in value but a different object: a 4/4 copy stands at time zero, and the second measure
  // therefore starts at 4.0 rather than 3.0.
  EXPECT_TRUE(*now == *first);
  EXPECT_EQ(0.0f, T(now));
  EXPECT_EQ(4.0f, T(M(0, 2)));
  first->Unref(1);
  three->Unref(1);
}

// Build makes ten measures of 4.0 and the removal asks for all ten, yet one full measure has to
// remain.
TEST_F(MeasureCmdTest, RemovingEveryMeasureKeepsOne) {
  Build(1, 40);
  RemoveMeasures(10, 0);
  EXPECT_EQ(1, Count());
  EXPECT_EQ(4.0f, conductor->GetMaxMeasureEndTime().GetSeconds());
}

// The region is [0, 8). A sign at 0 stays unless one of its own kind stands at 8 and moves to 0 in
// its place. No key stands at 8 in either case, so the key survives both times, as does the text,
// which hangs on the staff and not on a measure.
TEST_F(MeasureCmdTest, TheStateAtTimeZeroSurvivesUnlessReplacedAtTheRegionEnd) {
  struct Case {
    const char* name;
    bool clefAtEnd;
    bool tempoAtEnd;
  };
  for (const Case& c : {Case{"nothing at the end", false, false}, Case{"a clef and a tempo at the end", true, true}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    Build(1, 24);
    // Held by the test: what the removal takes out goes with it otherwise.
    ECClef* clef = Held(Clef(M(1, 1), 0, 1));
    ECKey* key = Held(Key(M(1, 1), 0, 3));
    ECTempo* tempo = Held(static_cast<ECTempo*>(Tempi()->GetChildren()->GetHead()));
    ECText* text = new ECText;
    MCTime zero(0.0f);
    text->SetTime(&zero);
    Staff(1)->AddChild(text, 1);
    ECClef* endClef = c.clefAtEnd ? Clef(M(1, 2), 8, 2) : nullptr;  // changes at the barline into measure 3
    ECTempo* endTempo = nullptr;
    if (c.tempoAtEnd) {
      endTempo = new ECTempo;
      MCTime eight(8.0f);
      endTempo->SetTime(&eight);
      endTempo->SetValue(90.0f);
      Tempi()->AddChild(endTempo, 1);
    }
    RemoveMeasures(2, 0);
    EXPECT_EQ(1, Meters()->GetPointCount());
    EXPECT_EQ(Staff(1), text->GetParents().GetHead());
    EXPECT_EQ(0.0f, T(text));
    EXPECT_EQ(0.0f, T(key));
    EXPECT_EQ(M(1, 1), key->GetParents().GetHead());
    if (c.clefAtEnd) {
      // An empty parent list means that the old clef was taken out, so that two clefs do not meet
      // at time zero.
      EXPECT_TRUE(clef->GetParents().IsEmpty());
      EXPECT_EQ(0.0f, T(endClef));
      EXPECT_EQ(M(1, 1), endClef->GetParents().GetHead());
      EXPECT_TRUE(tempo->GetParents().IsEmpty());
      EXPECT_EQ(0.0f, T(endTempo));
    } else {
      EXPECT_EQ(M(1, 1), clef->GetParents().GetHead());
      EXPECT_EQ(Tempi(), tempo->GetParents().GetHead());
    }
    for (ECBase* e : {static_cast<ECBase*>(clef), static_cast<ECBase*>(key), static_cast<ECBase*>(tempo)}) e->Unref(1);
  }
}

// The clef is stored in measure 4, which goes, but its time is the barline at 16 and it governs
// what follows. It moves to the end of measure 2, at 8.0, while the clef at 10 inside the region
// is lost.
TEST_F(MeasureCmdTest, AClefAtTheEndOfTheRegionMovesToTheMeasureBefore) {
  Build(1, 24);
  ECClef* clef = Clef(M(1, 4), 16, 1);  // at the end of measure 4
  ECClef* inside = Held(Clef(M(1, 3), 10, 2));
  RemoveMeasures(2, 2);  // measures 3 and 4: [8, 16)
  EXPECT_TRUE(inside->GetParents().IsEmpty());
  EXPECT_EQ(8.0f, T(clef));
  EXPECT_EQ(M(1, 2), clef->GetParents().GetHead());
  EXPECT_EQ(std::vector<float>({0, 4, 8, 12}), MeasureTimes());
  inside->Unref(1);
}

// Three measures of 4.0 at index 2 shift what starts at 8 or later by 12, so the tempo goes from
// 12 to 24. The mirror in measure 3 points back to a clef ahead of the insertion, which makes the
// round trip cover a link across the gap.
TEST_F(MeasureCmdTest, UndoingAnInsertionOfThreeMeasuresRestoresEverything) {
  Build(2, 20);
  ECClef* clef = Clef(M(1, 1), 0, 1);
  Mirror(M(1, 3), clef);
  Note(M(1, 4), 13.0f);
  Note(M(2, 5), 17.0f, 2.0f, 2);
  ECTempo* tempo = new ECTempo;
  MCTime twelve(12.0f);
  tempo->SetTime(&twelve);
  Tempi()->AddChild(tempo, 1);
  CCAddMeasure* add = new CCAddMeasure(3, 2);
  add->Ref();
  StepAndRoundTrip(add);
  EXPECT_EQ(24.0f, T(tempo));
  EXPECT_EQ(8, Count());
  add->Unref(1);
}

TEST_F(MeasureCmdTest, SuppliedMeasuresAreInsertedWithTheirContents) {
  Build(1, 8);
  ECNote* later = Note(M(1, 2), 5.0f);
  ECConductorMeasure* bar = new ECConductorMeasure;
  ECMeasure* measure = new ECMeasure;
  measure->SetVoiceTrack(14, 1);
  ECNote* inside = Note(measure, 4.5f);
  CCAddMeasure* add = new CCAddMeasure(5, 1);
  add->Ref();
  add->Add(bar, Staff0(), FCMidi::MidiNull());
  add->Add(measure, Staff(1), FCMidi::MidiNull());
  StepAndRoundTrip(add);
  EXPECT_EQ(1, add->GetInsertCount());  // one conductor measure supplied
  EXPECT_EQ(bar, M(0, 2));
  EXPECT_EQ(measure, M(1, 2));
  EXPECT_EQ(4.0f, T(measure));
  EXPECT_EQ(measure, inside->GetParents().GetHead());
  EXPECT_EQ(9.0f, T(later));
  add->Unref(1);
}

TEST_F(MeasureCmdTest, WithoutAMeterNothingIsInserted) {
  conductor->GetTrack(1, 1, 1);
  Meters();  // an empty meter map
  // The picture is taken after the meter map has been asked for, so that the map itself does not
  // show up as a difference made by the command.
  const Picture before(perf);
  CCAddMeasure* add = new CCAddMeasure(2, 0);
  add->Ref();
  Step(add);
  EXPECT_EQ(before.text, Picture(perf).text);
  add->Unref(1);
}

}  // namespace

}  // namespace measurecmd_test
