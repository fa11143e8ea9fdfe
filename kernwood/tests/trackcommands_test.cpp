// The track and staff commands through the pipeline: adding tracks at a
// position with exact undo and redo, extra measures dropped, removal with its
// mirrors, grouping and ungrouping with undo, and ordering tracks by number.
#include <gtest/gtest.h>

#include "conductor_support.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECMirror.h"

namespace trackcommands_test {

namespace {

// A note stand-in on a track, counted by TestKind::s_live.
ECBase* Note(float time, int voice, int track) {
  ECBase* note = new TestKind(37, time);
  note->SetVoiceTrack(voice, track);
  return note;
}

}  // namespace

// Four staves of three measures, each staff with a note carrying its number.
class TrackCommandsTest : public ConductorTest {
 protected:
  void SetUp() override {
    live = TestKind::s_live;
    ConductorTest::SetUp();
    Build(4, 12.0f);
    cs = Staff0();
    for (int s = 1; s <= 4; ++s) {
      ECBase* note = Note(1.0f, s % 3, s);
      conductor->GetMeasure(s, 1)->AddChild(note, 1);
      notes.push_back(note);
    }
    batches.clear();
  }
  void TearDown() override {
    ConductorTest::TearDown();
    EXPECT_EQ(live, TestKind::s_live);  // every note went with its tree
  }

  // Whether a primary group covers exactly the staves with that kind.
  bool HasGroup(int first, int last, int kind) {
    for (DWORD w : ValidEntries(cs->GetGroup().GetPrimaryGroup())) {
      MCGroup::tag_group e(w);
      if (e.GetFirst() == first && e.GetLast() == last && e.GetKind() == kind) return true;
    }
    return false;
  }

  std::vector<int> StaffNumbers() {
    std::vector<int> out;
    for (int s = 1; s <= conductor->GetMaxTrackNumber(1); ++s) out.push_back(Staff(s)->GetTrack());
    return out;
  }

  ECConductorStaff* cs = nullptr;
  std::vector<ECBase*> notes;
  int live = 0;
};

TEST_F(TrackCommandsTest, AddingStavesAtAPositionWithUndoAndRedo) {
  ECStaff* old2 = Staff(2);
  ECStaff* old4 = Staff(4);
  int id;
  ASSERT_EQ(1, cs->GroupStaves(3, 4, 0, id));
  const Structure before = TakeStructure(conductor);

  CCAddTrack* add = new CCAddTrack;
  add->SetInsertPosition(2);
  add->AddMidiTrack(1, 3);
  Step(add);
  EXPECT_EQ(batches, (std::vector<std::vector<int>>{{11}}));
  ASSERT_EQ(conductor->GetMaxTrackNumber(1), 7);
  EXPECT_EQ(StaffNumbers(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Staff(5), old2);
  EXPECT_EQ(Staff(7), old4);
  for (int s = 2; s <= 4; ++s) {
    EXPECT_EQ(Staff(s)->GetStaffType(), 1);
    EXPECT_EQ(Listed(Staff(s)->GetChildren()).size(), 3u);
  }
  EXPECT_EQ(notes[1]->GetTrack(), 5);
  EXPECT_EQ(notes[1]->GetVoice(), 2);
  EXPECT_EQ(notes[3]->GetTrack(), 7);
  EXPECT_EQ(notes[0]->GetTrack(), 1);
  for (int n = 1; n <= 3; ++n)
    for (int s = 0; s <= 7; ++s) EXPECT_EQ(conductor->GetMeasure(s, n)->GetTrack(), s);
  int first = 0, last = 0, kind = 0;
  ASSERT_EQ(1, cs->GetGroupInfo(id, first, last, kind));
  EXPECT_EQ(first, 6);
  EXPECT_EQ(last, 7);
  const Structure after = TakeStructure(conductor);

  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(TakeStructure(conductor) == before);
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_TRUE(TakeStructure(conductor) == after);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(TakeStructure(conductor) == before);
}

TEST_F(TrackCommandsTest, WaveTracksAndStavesInOneCommand) {
  conductor->GetTrack(2, 1, 1);
  ECTrack* wave = conductor->GetTrack(2, 1, 0);
  const Structure before = TakeStructure(conductor);
  CCAddTrack* add = new CCAddTrack;
  add->SetInsertPosition(0);
  add->AddWaveTrack(2);
  add->AddMidiTrack(0, 1);
  Step(add);
  // Staff position 0 appends; the wave tracks go in at index 0 and 1.
  EXPECT_EQ(conductor->GetMaxTrackNumber(1), 5);
  ASSERT_EQ(conductor->GetMaxTrackNumber(2), 3);
  EXPECT_EQ(conductor->GetTrack(2, 3, 0), wave);
  EXPECT_EQ(wave->GetTrack(), 3);
  const Elements children = Listed(conductor->GetChildren());
  EXPECT_EQ(children.back(), wave);
  EXPECT_EQ(children[5], Staff(5));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(TakeStructure(conductor) == before);
}

// A staff that brings more measures than the performance has loses the
// surplus from the end; the missing ones are made.
TEST_F(TrackCommandsTest, ExtraMeasuresAreDropped) {
  ECStaff* staff = new ECStaff;
  std::vector<ECBase*> own;
  for (int i = 4; i >= 0; --i) {  // given out of order
    ECMeasure* m = new ECMeasure;
    MCTime t(4.0f * (float)i);
    m->SetTime(&t);
    m->AddChild(Note(4.0f * (float)i, 0, 9), 1);
    staff->AddChild(m, 0);
    own.insert(own.begin(), m);
  }
  own[0]->Ref();
  own[4]->Ref();
  Step(new CCAddTrack(staff, -1));
  ASSERT_EQ(Staff(5), staff);
  const Elements measures = Listed(staff->GetChildren());
  ASSERT_EQ(measures.size(), 3u);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(conductor->GetMeasure(5, n), own[(size_t)n - 1]);
  EXPECT_TRUE(own[4]->GetParents().IsEmpty());
  EXPECT_TRUE(own[4]->GetChildren()->IsEmpty());  // dropped with its contents
  EXPECT_EQ(own[0]->GetTrack(), 5);
  own[0]->Unref(1);
  own[4]->Unref(1);
}

// Removing a staff is no undo step; the mirrors in its measures are unlinked
// from what they show, the later staves move down, and the removed staff's
// contents go when the command does.
TEST_F(TrackCommandsTest, RemovingAStaff) {
  ECClef* clef = new ECClef(1);
  MCTime zero(0.0f);
  clef->SetTime(&zero);
  conductor->GetMeasure(1, 1)->AddChild(clef, 1);
  ECMirror* mirror = new ECMirror;
  mirror->SetMirrorEvent(clef, 1);
  conductor->GetMeasure(2, 2)->AddChild(mirror, 1);
  ASSERT_EQ(Listed(&clef->GetMirrors()), Elements{mirror});
  ECStaff* second = Staff(2);
  const int liveBefore = TestKind::s_live;

  MCCommandMgr::BeginUndo(perf, "remove");
  CCRemoveTrack* remove = new CCRemoveTrack(second);
  EXPECT_EQ(remove->Remove(second), nullptr);    // once
  EXPECT_EQ(remove->Remove(cs), nullptr);        // never the conductor staff
  EXPECT_EQ(remove->Remove(notes[0]), nullptr);  // tracks only
  remove->SetSynchronous(1);
  remove->Apply(perf);
  MCCommandMgr::EndUndo(perf);
  EXPECT_EQ(perf->GetUndoCount(), 0);
  EXPECT_TRUE(clef->GetMirrors().IsEmpty());
  EXPECT_EQ(StaffNumbers(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(notes[2]->GetTrack(), 2);
  EXPECT_EQ(notes[3]->GetTrack(), 3);
  EXPECT_EQ(cs->GetConductorMeasure(0)->GetLastEntryIndex(), 3);
  EXPECT_EQ(TestKind::s_live, liveBefore - 1);  // staff 2's note went with it
}

TEST_F(TrackCommandsTest, GroupingAndUngroupingWithUndo) {
  Build(5, 0);
  CCGroupStaves* group = new CCGroupStaves;
  group->GroupStaves(2, 9, 0);
  group->Ref();
  Step(group);
  const int id = group->GetGroupId();
  ASSERT_GE(id, 0);
  int first = 0, last = 0, kind = -1;
  ASSERT_EQ(1, cs->GetGroupInfo(id, first, last, kind));
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 5);
  EXPECT_EQ(kind, 0);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_FALSE(HasGroup(2, 5, 0));
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_TRUE(HasGroup(2, 5, 0));
  const int redone = group->GetGroupId();
  EXPECT_EQ(1, cs->GetGroupInfo(redone, first, last, kind));
  group->Unref(1);

  // Ungrouped, then undone: the range and kind come back; a redo dissolves
  // the group made again, whatever id it got.
  int other = -1;
  ASSERT_EQ(1, cs->GroupStaves(1, 1, 3, other));
  CCGroupStaves* ungroup = new CCGroupStaves;
  ungroup->UngroupStaves(redone);
  Step(ungroup);
  EXPECT_FALSE(HasGroup(2, 5, 0));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(HasGroup(2, 5, 0));
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_FALSE(HasGroup(2, 5, 0));
  EXPECT_TRUE(HasGroup(1, 1, 3));  // the other group stays
  EXPECT_EQ(1, cs->GetGroupInfo(other, first, last, kind));

  // A refused grouping leaves nothing for its undo to dissolve.
  CCGroupStaves* refused = new CCGroupStaves;
  refused->GroupStaves(0, 1, 0);  // staff 1 is grouped already, kind 3 against 0
  refused->Ref();
  Step(refused);
  EXPECT_EQ(refused->GetFirstStaff(), 1);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(1, cs->GetGroupInfo(other, first, last, kind));
  refused->Unref(1);
  // Ungrouping an unknown group changes nothing, and neither does its undo.
  const std::vector<DWORD> now = ValidEntries(cs->GetGroup().GetPrimaryGroup());
  CCGroupStaves* unknown = new CCGroupStaves;
  unknown->UngroupStaves(240);
  Step(unknown);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(ValidEntries(cs->GetGroup().GetPrimaryGroup()), now);
}

TEST_F(TrackCommandsTest, OrderingTracksSwapsTheirNumbers) {
  ECStaff* one = Staff(1);
  ECStaff* three = Staff(3);
  const Structure before = TakeStructure(conductor);
  CCOrderTracks* order = new CCOrderTracks;
  order->OrderTrack(one, 3);
  order->OrderTrack(three, 1);
  EXPECT_EQ(order->GetOldTrackNum(one), 1);
  EXPECT_EQ(order->GetNewTrackNum(one), 3);
  EXPECT_EQ(order->GetNewTrackNum(3), 1);
  EXPECT_EQ(order->GetNewTrackNum(2), -1);
  EXPECT_EQ(order->GetNewTrackNum(Staff(2)), -1);
  Step(order);
  EXPECT_EQ(Staff(1), three);
  EXPECT_EQ(Staff(3), one);
  EXPECT_EQ(StaffNumbers(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(notes[0]->GetTrack(), 3);
  EXPECT_EQ(notes[2]->GetTrack(), 1);
  EXPECT_EQ(notes[0]->GetVoice(), 1);
  EXPECT_EQ(conductor->GetMeasure(1, 1)->GetParents().GetHead(), three);
  EXPECT_EQ(Listed(conductor->GetChildren())[1], three);
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(TakeStructure(conductor) == before);
}

// The group made again by an undone ungroup may get another id than the one
// dissolved; a redo dissolves the group as it now is.
TEST_F(TrackCommandsTest, RedoOfAnUngroupFollowsTheNewId) {
  int id = -1;
  ASSERT_EQ(1, cs->GroupStaves(2, 4, 0, id));
  // Staff 1 goes outside the history, leaving its low ids free.
  CCRemoveTrack* remove = new CCRemoveTrack(Staff(1));
  remove->SetSynchronous(1);
  remove->Apply(perf);
  ASSERT_TRUE(HasGroup(1, 3, 0));
  CCGroupStaves* ungroup = new CCGroupStaves;
  ungroup->UngroupStaves(id);
  ungroup->Ref();
  Step(ungroup);
  EXPECT_FALSE(HasGroup(1, 3, 0));
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_TRUE(HasGroup(1, 3, 0));
  EXPECT_NE(ungroup->GetGroupId(), id);
  ASSERT_EQ(1, perf->Redo(1));
  EXPECT_FALSE(HasGroup(1, 3, 0));
  ungroup->Unref(1);
}

}  // namespace trackcommands_test
