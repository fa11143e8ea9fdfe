// The conductor staff: measure look-ups by time and number, measures made on
// demand, inserting and removing measures and staves with the tables kept in
// step, and the staff groups reached through it.
#include <gtest/gtest.h>

#include "conductor_support.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECMeter.h"

namespace measures_test {

namespace {

MCTime T(float t) { return MCTime(t); }

// A stand-in for the notes of a staff (event id 37).
ECBase* Note(float time) { return new TestKind(37, time); }

}  // namespace

// Measures of 4.0 at 0, 4 and 8 on two staves.
class MeasuresTest : public ConductorTest {
 protected:
  void SetUp() override {
    ConductorTest::SetUp();
    Build(2, 12.0f);
    cs = Staff0();
    ASSERT_EQ(conductor->GetMaxMeasureNumber(), 3);
  }
  ECConductorStaff* cs = nullptr;
};

TEST_F(MeasuresTest, MeasureNumbersByTime) {
  struct Case {
    float t;
    int at, before;
  } cases[] = {{5, 2, 2}, {4, 2, 1}, {12, 3, 3}, {13, 3, 3}, {-1, 0, 0}, {0, 1, 0}, {0.5f, 1, 1}, {11.9f, 3, 3}};
  // Asked out of order, so that the cursor has to move both ways.
  for (const Case& c : cases) {
    MCTime t(c.t);
    EXPECT_EQ(conductor->GetMeasureNumberAtTime(t), c.at) << c.t;
    EXPECT_EQ(conductor->GetMeasureNumberBeforeTime(t), c.before) << c.t;
  }
  EXPECT_TRUE(conductor->GetMaxMeasureEndTime() == T(12.0f));
  EXPECT_EQ(conductor->GetMeasure(1, T(12.0f), 0, 1), nullptr);
  EXPECT_EQ(conductor->GetMeasure(1, T(-1.0f), 1, 1), nullptr);
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 3);
}

TEST_F(MeasuresTest, MeasureListsByNumberAndTime) {
  CTypedPtrList<MCEventList, ECBase*> list;
  list.AddTail(Staff(1));  // emptied first
  EXPECT_EQ(1, conductor->GetMeasures(2, 0, 99, list));
  EXPECT_EQ(Listed(&list),
            (Elements{conductor->GetMeasure(2, 1), conductor->GetMeasure(2, 2), conductor->GetMeasure(2, 3)}));
  EXPECT_EQ(1, conductor->GetMeasures(2046, 2, 2, list));
  EXPECT_EQ(Listed(&list),
            (Elements{cs->GetConductorMeasure(1), conductor->GetMeasure(1, 2), conductor->GetMeasure(2, 2)}));
  // The measures that overlap [3, 8): measures 1 and 2.
  EXPECT_EQ(1, conductor->GetMeasures(1, T(3.0f), T(8.0f), list));
  EXPECT_EQ(Listed(&list), (Elements{conductor->GetMeasure(1, 1), conductor->GetMeasure(1, 2)}));
  EXPECT_EQ(0, conductor->GetMeasures(1, T(12.0f), T(20.0f), list));
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(0, conductor->GetMeasures(9, 1, 3, list));
  EXPECT_EQ(conductor->GetMeasure(3, 1), nullptr);
  EXPECT_EQ(conductor->GetMeasure(1, 4), nullptr);
  EXPECT_EQ(conductor->GetMeasure(1, 0), nullptr);

  // What lies in a conductor measure's measures, the measures first.
  ECBase* note = Note(4.5f);
  conductor->GetMeasure(2, 2)->AddChild(note, 1);
  ECConductorMeasure* second = cs->GetConductorMeasure(1);
  EXPECT_EQ(1, second->GetMeasureEvents(2, list));
  EXPECT_EQ(Listed(&list), (Elements{conductor->GetMeasure(2, 2), note}));
  EXPECT_EQ(1, second->GetMeasureEvents(2046, list));
  EXPECT_EQ(Listed(&list), (Elements{second, conductor->GetMeasure(1, 2), conductor->GetMeasure(2, 2), note}));
  EXPECT_EQ(0, second->GetMeasureEvents(7, list));
}

// Measures are appended in runs of the count asked for, in the meter in
// force at the end, until the time lies inside.
TEST_F(MeasuresTest, MeasuresMadeOnDemandInRuns) {
  ECMeter* common = new ECMeter(4, 4, 255);
  MCTime zero(0.0f);
  common->SetTime(&zero);
  cs->GetMeterEnv()->AddChild(common, 1);
  ECMeasure* m = conductor->GetMeasure(1, T(20.0f), 1, 2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 7);
  EXPECT_TRUE(conductor->GetMaxMeasureEndTime() == T(28.0f));
  EXPECT_EQ(TimeOf(m), 20.0f);
  EXPECT_EQ(m->GetTrack(), 1);
  EXPECT_EQ(m, conductor->GetMeasure(1, 6));

  // In 3/4 from 28 on, new measures are 3.0 long.
  ECMeter* waltz = new ECMeter(3, 4, 255);
  MCTime at(28.0f);
  waltz->SetTime(&at);
  cs->GetMeterEnv()->AddChild(waltz, 1);
  conductor->GetMeasure(0, T(29.0f), 1, 1);
  EXPECT_TRUE(conductor->GetMaxMeasureEndTime() == T(31.0f));
}

TEST_F(MeasuresTest, BlankMeasuresAppendedOnEveryStaff) {
  ASSERT_EQ(1, MeasureAccess::Insert(cs, -1, 2, T(12.0f), nullptr));
  ASSERT_EQ(conductor->GetMaxMeasureNumber(), 5);
  EXPECT_TRUE(conductor->GetMaxMeasureEndTime() == T(20.0f));
  for (int s = 0; s <= 2; ++s) {
    EXPECT_EQ(TimeOf(conductor->GetMeasure(s, 4)), 12.0f) << s;
    EXPECT_EQ(TimeOf(conductor->GetMeasure(s, 5)), 16.0f) << s;
    EXPECT_EQ(conductor->GetMeasure(s, 5)->GetTrack(), s);
    EXPECT_EQ(conductor->GetMeasure(s, 5)->GetVoice(), 14);
  }
  EXPECT_EQ(Listed(Staff(2)->GetChildren()).size(), 5u);
  // A negative count inserts nothing.
  ASSERT_EQ(1, MeasureAccess::Insert(cs, 0, -3, T(0.0f), nullptr));
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 5);
}

// Out-of-range removals never take measures the caller did not ask for:
// an index outside the measures removes none, a count running past the end
// stops at the last measure.
TEST_F(MeasuresTest, RemovingMeasuresOutOfRange) {
  struct Case {
    int index, count;
    std::vector<float> left;  // times of the measures that stay
    float end;
  } cases[] = {
      {-1, 1, {0, 4, 8}, 12}, {3, 1, {0, 4, 8}, 12}, {99, 2, {0, 4, 8}, 12}, {1, -2, {0, 4, 8}, 12}, {2, 5, {0, 4}, 8},
      {0, 1, {4, 8}, 8},      {1, 1, {0, 8}, 8},     {0, 2, {8}, 4},         {1, 2, {0}, 4},         {0, 3, {}, 0},
  };
  for (const Case& c : cases) {
    const Structure before = TakeStructure(conductor);
    ASSERT_EQ(1, MeasureAccess::Remove(cs, c.index, c.count));
    std::vector<float> left;
    for (int i = 0; i < cs->GetMaxMeasureNumber(); ++i) left.push_back(TimeOf(cs->GetConductorMeasure(i)));
    EXPECT_EQ(left, c.left) << c.index << "," << c.count;
    EXPECT_EQ(cs->GetMaxMeasureEndTime().GetSeconds(), c.end) << c.index << "," << c.count;
    // The removed measures are out of the tables only: the caller puts them
    // back here, as an undo does, from the elements themselves.
    CTypedPtrList<MCEventList, ECBase*> removed;
    for (size_t i = 0; i < before.measureTables.size(); ++i) {
      ECBase* measure = before.measureTables[i][0];
      bool kept = false;
      for (int k = 0; k < cs->GetMaxMeasureNumber(); ++k) kept = kept || cs->GetConductorMeasure(k) == measure;
      if (kept) continue;
      for (ECBase* e : before.measureTables[i]) {
        removed.AddTail(e);
        e->RemoveFromParents();
      }
    }
    if (!removed.IsEmpty()) {
      const int index = c.index < 0 ? 0 : c.index;
      ASSERT_EQ(1, MeasureAccess::Insert(cs, index, removed, *removed.GetHead()->GetTime(), nullptr));
      // Later measures would have been shifted back by the caller; none were.
    }
    EXPECT_TRUE(TakeStructure(conductor) == before) << c.index << "," << c.count;
  }
}

// Measures given back as a list (as an undo does) come back as the very
// elements that were taken out, the conductor measure with its barline
// included, so the structure is exactly what it was.
TEST_F(MeasuresTest, MeasuresGivenBackComeBackAsTheyWere) {
  ECBarline* barline = new ECBarline;
  MCTime eight(8.0f);
  barline->SetTime(&eight);
  ECConductorMeasure* second = cs->GetConductorMeasure(1);
  second->AddChild(barline, 1);
  conductor->GetMeasure(1, 2)->AddChild(Note(5.0f), 1);
  const Structure before = TakeStructure(conductor);

  CTypedPtrList<MCEventList, ECBase*> taken;
  // The list is given in another order than time: the copy is sorted.
  taken.AddTail(conductor->GetMeasure(2, 2));
  taken.AddTail(conductor->GetMeasure(1, 2));
  taken.AddTail(second);
  ASSERT_EQ(1, MeasureAccess::Remove(cs, 1, 1));
  for (POSITION pos = taken.GetHeadPosition(); pos;) taken.GetNext(pos)->RemoveFromParents();
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 2);
  const Elements given = Listed(&taken);

  ASSERT_EQ(1, MeasureAccess::Insert(cs, 1, taken, T(4.0f), nullptr));
  EXPECT_EQ(Listed(&taken), given);  // the caller's list is left as it was
  EXPECT_TRUE(TakeStructure(conductor) == before);
  EXPECT_EQ(Listed(second->GetChildren()), Elements{barline});

  // A list without a conductor measure inserts nothing.
  CTypedPtrList<MCEventList, ECBase*> none;
  none.AddTail(Note(0.0f));
  EXPECT_EQ(0, MeasureAccess::Insert(cs, 0, none, T(0.0f), nullptr));
  EXPECT_EQ(conductor->GetMaxMeasureNumber(), 3);
}

// A staff inserted at 1 before two others: they become 2 and 3 with all
// their elements, the new staff gets one measure per conductor measure, and
// every conductor measure reads [itself, new, old 1, old 2].
TEST_F(MeasuresTest, InsertingAndRemovingStaves) {
  ECStaff* old1 = Staff(1);
  ECStaff* old2 = Staff(2);
  ECBase* note1 = Note(1.0f);
  ECBase* note2 = Note(9.0f);
  note1->SetVoiceTrack(2, 1);
  note2->SetVoiceTrack(3, 2);
  conductor->GetMeasure(1, 1)->AddChild(note1, 1);
  conductor->GetMeasure(2, 3)->AddChild(note2, 1);
  const Structure before = TakeStructure(conductor);

  ECStaff* added = new ECStaff;
  added->Ref();
  Step(new CCAddTrack(added, 1));
  EXPECT_EQ(Staff(1), added);
  EXPECT_EQ(Staff(2), old1);
  EXPECT_EQ(Staff(3), old2);
  EXPECT_EQ(added->GetTrack(), 1);
  EXPECT_EQ(old1->GetTrack(), 2);
  EXPECT_EQ(old2->GetTrack(), 3);
  EXPECT_EQ(note1->GetTrack(), 2);
  EXPECT_EQ(note1->GetVoice(), 2);
  EXPECT_EQ(note2->GetTrack(), 3);
  for (int i = 0; i < 3; ++i) {
    ECConductorMeasure* m = cs->GetConductorMeasure(i);
    ASSERT_EQ(m->GetLastEntryIndex(), 3);
    EXPECT_EQ(m->GetMeasureOnTrack(0), m);
    EXPECT_EQ(Listed(&m->GetMeasureOnTrack(1)->GetParents()), Elements{added});
    EXPECT_EQ(Listed(&m->GetMeasureOnTrack(2)->GetParents()), Elements{old1});
    EXPECT_EQ(Listed(&m->GetMeasureOnTrack(3)->GetParents()), Elements{old2});
    EXPECT_EQ(TimeOf(m->GetMeasureOnTrack(1)), TimeOf(m));
    EXPECT_EQ(m->GetMeasureOnTrack(1)->GetTrack(), 1);
  }
  EXPECT_EQ(Listed(conductor->GetChildren()), (Elements{cs, added, old1, old2}));

  // Undone, the new staff goes and the structure is exactly as before.
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(TakeStructure(conductor) == before);
  EXPECT_EQ(Listed(added->GetChildren()).size(), 3u);  // it keeps its measures for a redo
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_EQ(Staff(1), added);
  EXPECT_EQ(Listed(added->GetChildren()).size(), 3u);  // its own measures again, no new ones
  EXPECT_EQ(cs->GetConductorMeasure(2)->GetMeasureOnTrack(1)->GetParents().GetHead(), added);

  // Removing staff 1 of three: the others move down and the tables shrink.
  CCRemoveTrack* remove = new CCRemoveTrack(added);
  remove->SetSynchronous(1);
  remove->Apply(perf);
  EXPECT_EQ(Staff(1), old1);
  EXPECT_EQ(Staff(2), old2);
  EXPECT_EQ(note2->GetTrack(), 2);
  EXPECT_EQ(cs->GetConductorMeasure(0)->GetLastEntryIndex(), 2);
  added->Unref(1);
}

TEST_F(MeasuresTest, GroupInformationThroughTheConductorStaff) {
  Build(4, 0);
  int id = -1;
  ASSERT_EQ(1, cs->GroupStaves(2, 4, 0, id));
  int first = -1, last = -1, kind = -1;
  EXPECT_EQ(1, cs->GetGroupInfo(id, first, last, kind));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 4);
  EXPECT_EQ(kind, 0);
  first = last = kind = 77;
  EXPECT_EQ(0, cs->GetGroupInfo(200, first, last, kind));
  EXPECT_EQ(first, 77);
  EXPECT_EQ(last, 77);
  EXPECT_EQ(kind, 77);
  cs->RemoveGroup(id);
  EXPECT_EQ(0, cs->GetGroupInfo(id, first, last, kind) && kind == 0 && first == 2);
}

}  // namespace measures_test
