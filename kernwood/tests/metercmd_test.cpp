// Meter changes and re-barring through the pipeline, with undo and redo.
#include <gtest/gtest.h>

#include "kernwood/commands/CCMeter.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "structure_support.h"

namespace metercmd_test {

using namespace structure;

namespace {

class MeterCmdTest : public StructureTest {
 protected:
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
  ECMeter* NewMeter(float time, int numerator) {
    ECMeter* meter = new ECMeter((unsigned char)numerator, 4, ECMeter::kComputeType);
    MCTime t(time);
    meter->SetTime(&t);
    return meter;
  }
};

TEST_F(MeterCmdTest, ThreeFourAtMeasureFiveRebarsToTheEnd) {
  Build(1, 48);  // 12 measures of 4/4
  ASSERT_EQ(12, Count());
  ECNote* early = Note(M(1, 2), 5.0f);
  ECNote* inFive = Note(M(1, 5), 18.0f);
  ECNote* last = Note(M(1, 12), 46.0f, 2.0f);
  ECMeter* threeFour = NewMeter(16, 3);
  CCAddMeter* add = new CCAddMeter(threeFour);
  add->Ref();
  StepAndRoundTrip(add);

  EXPECT_EQ(threeFour, add->GetMeter(0));
  EXPECT_EQ(0.0f, add->GetMeterTime(1).GetSeconds());  // the 4/4 in force
  EXPECT_EQ(4.0f, add->GetMeterDuration(1).GetSeconds());
  EXPECT_EQ(3.0f, add->GetMeterDuration(0).GetSeconds());
  EXPECT_EQ(nullptr, add->GetMeter(2));
  EXPECT_EQ(0, add->GetMeterInfo(1)->m_bRemoved);
  // Measures 5-12 are 3/4 long; the notes keep their times and sit in the
  // measures that now hold them, with measures appended for the last one.
  std::vector<float> expected = {0, 4, 8, 12, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46};
  EXPECT_EQ(expected, MeasureTimes());
  EXPECT_EQ(49.0f, conductor->GetMaxMeasureEndTime().GetSeconds());
  EXPECT_EQ(5.0f, T(early));
  EXPECT_EQ(M(1, 2), early->GetParents().GetHead());
  EXPECT_EQ(M(1, 5), inFive->GetParents().GetHead());  // 18 lies in [16, 19)
  EXPECT_EQ(46.0f, T(last));
  EXPECT_EQ(M(1, 15), last->GetParents().GetHead());
  EXPECT_EQ(3, add->m_nNewMeasureCount);
  EXPECT_EQ(13, add->m_nFirstNewMeasure);
  add->Unref(1);
}

TEST_F(MeterCmdTest, AFollowingEqualMeterIsRemovedAndComesBackOnUndo) {
  Build(1, 32);
  ECMeter* nine = PutMeter(32, 3);  // a 3/4 from measure 9 on
  conductor->GetMeasure(0, MCTime(40.0f), 1, 1);
  CCAddMeter* add = new CCAddMeter(NewMeter(16, 3));
  add->Ref();
  StepAndRoundTrip(add);
  EXPECT_EQ(nine, add->GetMeter(2));
  EXPECT_NE(0, add->GetMeterInfo(2)->m_bRemoved);
  EXPECT_EQ(std::vector<float>({0, 16}), MeterTimes());
  EXPECT_TRUE(nine->GetParents().IsEmpty());
  add->Unref(1);
}

TEST_F(MeterCmdTest, AMeterAtTheTimeOfAnotherReplacesIt) {
  Build(1, 16);
  ECMeter* old = PutMeter(16, 2);
  conductor->GetMeasure(0, MCTime(31.0f), 1, 1);  // 2/4 measures from 16 to 32
  ECNote* note = Note(M(1, 6), 19.0f);
  CCAddMeter* add = new CCAddMeter(NewMeter(16, 3));
  add->Ref();
  StepAndRoundTrip(add);
  EXPECT_EQ(old, add->GetMeter(1));
  EXPECT_NE(0, add->GetMeterInfo(1)->m_bRemoved);
  EXPECT_TRUE(old->GetParents().IsEmpty());
  EXPECT_EQ(3.0f, T(M(0, 6)) - T(M(0, 5)));
  EXPECT_EQ(M(1, 6), note->GetParents().GetHead());  // 19 starts the sixth 3/4 measure
  add->Unref(1);
}

TEST_F(MeterCmdTest, AnEqualMeterIsAddedWithoutRebarring) {
  Build(1, 32);
  const std::vector<float> times = MeasureTimes();
  CCAddMeter* add = new CCAddMeter(NewMeter(16, 4));
  add->Ref();
  StepAndRoundTrip(add);
  EXPECT_EQ(times, MeasureTimes());
  EXPECT_EQ(std::vector<float>({0, 16}), MeterTimes());
  // A second meter at that time with the same signature is refused: nothing
  // changes and the command forgets its records.
  CCAddMeter* again = new CCAddMeter(NewMeter(16, 4));
  again->Ref();
  Step(again);
  EXPECT_EQ(nullptr, again->GetMeterInfo(0));
  EXPECT_EQ(std::vector<float>({0, 16}), MeterTimes());
  again->Unref(1);
  add->Unref(1);
}

TEST_F(MeterCmdTest, RemovingATwoFourBetweenFourFoursRemovesTheRedundantOne) {
  Build(1, 16);
  ECMeter* two = PutMeter(16, 2);
  conductor->GetMeasure(0, MCTime(23.0f), 1, 1);  // four 2/4 measures
  ECMeter* second = PutMeter(24, 4);
  conductor->GetMeasure(0, MCTime(31.0f), 1, 1);
  ECNote* after = Note(M(1, 9), 24.0f);
  ECMirror* mirror = Mirror(M(1, 6), two);
  CCRemoveMeter* remove = new CCRemoveMeter(two);
  remove->Ref();
  EXPECT_EQ(nullptr, remove->Remove(two));  // once per command
  StepAndRoundTrip(remove);
  EXPECT_EQ(second, remove->GetMeter(2));
  EXPECT_NE(0, remove->GetMeterInfo(2)->m_bRemoved);
  EXPECT_EQ(std::vector<float>({0}), MeterTimes());
  EXPECT_EQ(std::vector<float>({0, 4, 8, 12, 16, 20, 24, 28, 32, 36}), MeasureTimes());
  EXPECT_EQ(32.0f, T(after));  // the music after the region moved by 8
  EXPECT_TRUE(mirror->GetParents().IsEmpty());
  ASSERT_EQ(1, perf->Undo(1));
  // Undo brings the meter's mirror back into its measure.
  EXPECT_EQ(M(1, 6), mirror->GetParents().GetHead());
  EXPECT_EQ(two, mirror->GetMirrorEvent());
  remove->Unref(1);
}

TEST_F(MeterCmdTest, TheFirstMeterCannotBeRemoved) {
  Build(1, 8);
  ECMeter* first = static_cast<ECMeter*>(Meters()->GetChildren()->GetHead());
  const Picture before(perf);
  CCRemoveMeter* remove = new CCRemoveMeter(first);
  remove->Ref();
  Step(remove);
  EXPECT_EQ(before.text, Picture(perf).text);
  EXPECT_EQ(nullptr, remove->GetMeterInfo(1));
  remove->Unref(1);
}

TEST_F(MeterCmdTest, RecordsOutsideTheRangeAreEmpty) {
  CCAddMeter add(NewMeter(0, 3));
  CCRemoveMeter remove;
  for (int index : {-1, 3}) {
    EXPECT_EQ(nullptr, add.GetMeterInfo(index));
    EXPECT_EQ(nullptr, remove.GetMeter(index));
    EXPECT_TRUE(add.GetMeterTime(index) == MCTime::TimeNull());
    EXPECT_TRUE(remove.GetMeterDuration(index) == MCTime::TimeNull());
  }
  ECMeter* second = NewMeter(4, 2);
  EXPECT_EQ(nullptr, add.Add(second, nullptr, FCMidi::MidiNull()));  // only the first counts
  EXPECT_EQ(0.0f, add.GetMeterTime(0).GetSeconds());
  delete second;
}

TEST_F(MeterCmdTest, ConfigureRemoveMakesAMeterRemoval) {
  Build(1, 16);
  ECMeter* three = PutMeter(8, 3);
  MCEventList selection;
  selection.AddTail(three);
  MCCommandList commands;
  ASSERT_EQ(1, ConfigureRemove(&selection, commands));
  EXPECT_NE(nullptr, dynamic_cast<CCRemoveMeter*>(commands.GetCommandAt(commands.GetHeadPosition())));
}

TEST_F(MeterCmdTest, AdjustingMovesChildrenBackwardWhenMeasuresGrow) {
  Build(2, 24, 3);  // eight 3/4 measures
  ECNote* a = Note(M(1, 3), 7.0f);
  ECNote* b = Note(M(2, 8), 22.0f, 2.0f);
  CCAddMeter* add = new CCAddMeter(NewMeter(6, 4));
  add->Ref();
  StepAndRoundTrip(add);
  // From measure 3 on, measures are 4/4: 6, 10, 14, 18, 22, 26.
  EXPECT_EQ(M(1, 3), a->GetParents().GetHead());
  EXPECT_EQ(M(2, 7), b->GetParents().GetHead());
  EXPECT_EQ(0, add->m_nNewMeasureCount);  // the measures now end at 30
  add->Unref(1);
}

// A child that holds its time as bar/pulse/tick is filed by the position
// that time names in the new barring (the measure table is in quarters, where
// such a time compares below every other); one that names no position stays.
TEST_F(MeterCmdTest, ABarPulseTickChildIsFiledByItsPositionInTheNewBars) {
  Build(1, 48);  // 12 measures of 4/4
  ECNote* held = Note(M(1, 8), 29.0f, 1.0f);
  MCTime bpt(7, 1, 0, (int)MCTime::GlobalPPQ);  // bar 8, beat 2: 29 in 4/4
  held->SetTime(&bpt);
  CCAddMeter* add = new CCAddMeter(NewMeter(16, 3));
  add->Ref();
  StepAndRoundTrip(add);
  // 3/4 from 16: bar 8, beat 2 is 16 + 3 * 3 + 1 = 26, in [25, 28).
  EXPECT_EQ(M(1, 8), held->GetParents().GetHead());
  ASSERT_EQ(MCTime::kBarPulseTick, held->GetTime()->GetMode()) << "the element keeps its time as given";
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(M(1, 8), held->GetParents().GetHead());
  add->Unref(1);
}

}  // namespace

}  // namespace metercmd_test
