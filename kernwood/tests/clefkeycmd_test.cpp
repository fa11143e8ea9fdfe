// Clef and key changes through the pipeline, with undo and redo.
#include <gtest/gtest.h>

#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/MCCommandList.h"
#include "structure_support.h"

namespace clefkeycmd_test {

using namespace structure;

namespace {

// These tests apply commands that add or remove a clef or key on one staff, then read back the
// records each command keeps. Record 0 is the event asked for, record 1 the earlier or replaced
// one, and record 2 the following one. An event that merely repeats the one now in force before it
// is taken out with its mirrors, and undo must return it to the same measure. Each test that
// applies a command takes its own reference first, so the records stay readable afterwards.
enum : BYTE { kTreble = 0, kBass = 1 };

// The tests place events on a grid of four seconds a measure, so measure n starts at 4 * (n - 1):
// measure 5 at 16, measure 9 at 32.
class ClefKeyCmdTest : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    Build(1, 48);
  }
  // The new clef belongs to no measure yet; it is up to the test to hand it to a command or hold
  // it.
  ECClef* NewClef(float time, BYTE type, BYTE hand = 0) {
    ECClef* clef = new ECClef(type);
    clef->SetHand(hand);
    MCTime t(time);
    clef->SetTime(&t);
    return clef;
  }
  ECKey* NewKey(float time, BYTE sharps, BYTE hand = 0) {
    ECKey* key = new ECKey(sharps, 0, 0);
    key->SetHand(hand);
    MCTime t(time);
    key->SetTime(&t);
    return key;
  }
  // Gives the clef in force, not just one starting there: time 40 finds the clef at 16 or 32,
  // whichever is the last still in place.
  ECClef* ClefAt(float time, BYTE hand = 0) {
    MCTime t(time);
    return Staff(1)->GetClefAtTime(t, hand);
  }
};

// With treble at 0 and bass at 32, a new bass at 16 makes the one at 32 redundant.
TEST_F(ClefKeyCmdTest, ARedundantFollowingClefIsRemovedAndRestored) {
  Clef(M(1, 1), 0, kTreble);
  ECClef* nine = Clef(M(1, 9), 32, kBass);
  ECMirror* mirror = Mirror(M(1, 10), nine);
  ECClef* bass = NewClef(16, kBass);
  CCAddClef* add = new CCAddClef(bass, M(1, 5));
  add->Ref();
  StepAndRoundTrip(add);
  EXPECT_EQ(bass, add->GetClef(0));
  EXPECT_EQ(0.0f, add->GetClefTime(1).GetSeconds());
  EXPECT_EQ(0, add->GetClefInfo(1)->m_bRemoved);
  EXPECT_EQ(nine, add->GetClef(2));
  EXPECT_NE(0, add->GetClefInfo(2)->m_bRemoved);
  // An empty parent list means the element is out of its measure, though the object itself lives
  // on for undo.
  EXPECT_TRUE(nine->GetParents().IsEmpty());
  EXPECT_TRUE(mirror->GetParents().IsEmpty());
  EXPECT_EQ(bass, ClefAt(40));
  ASSERT_EQ(1, perf->Undo(1));
  // The redundant clef and its mirror are back where they were.
  EXPECT_EQ(M(1, 9), nine->GetParents().GetHead());
  EXPECT_EQ(M(1, 10), mirror->GetParents().GetHead());
  EXPECT_EQ(nine, mirror->GetMirrorEvent());
  EXPECT_EQ(nine, ClefAt(40));
  add->Unref(1);
}

TEST_F(ClefKeyCmdTest, AClefAtTheTimeOfAnotherReplacesIt) {
  struct Case {
    const char* name;
    int measure;  // where the old clef lives
  };
  for (const Case& c : {Case{"in the measure it starts", 5}, Case{"at the end of the measure before", 4}}) {
    SCOPED_TRACE(c.name);
    // The test framework sets the fixture up once per test, so each case rebuilds it to start
    // without the clefs and undo steps of the last.
    TearDown();
    SetUp();
    Clef(M(1, 1), 0, kTreble);
    ECClef* old = Clef(M(1, c.measure), 16, kBass);
    ECClef* other = Clef(M(1, 5), 16, kBass, 1);  // the other hand is not touched
    CCAddClef* add = new CCAddClef(NewClef(16, 5), M(1, 5));
    add->Ref();
    StepAndRoundTrip(add);
    EXPECT_EQ(old, add->GetClef(1));
    EXPECT_NE(0, add->GetClefInfo(1)->m_bRemoved);
    EXPECT_TRUE(old->GetParents().IsEmpty());
    EXPECT_EQ(M(1, 5), other->GetParents().GetHead());
    ASSERT_EQ(1, perf->Undo(1));
    // Both cases have the old clef at time 16, where measure 4 ends and measure 5 starts, so the
    // time alone cannot tell undo which measure to use.
    EXPECT_EQ(M(1, c.measure), old->GetParents().GetHead());
    add->Unref(1);
  }
}

// The sharps run 2, 4, 2; without the 4 at time 8, the 2 at time 20 repeats the one at 0.
TEST_F(ClefKeyCmdTest, RemovingAKeyBetweenTwoEqualOnesRemovesTheSecond) {
  Key(M(1, 1), 0, 2);
  ECKey* middle = Key(M(1, 3), 8, 4);
  ECKey* second = Key(M(1, 6), 20, 2);
  Mirror(M(1, 4), middle);
  CCRemoveKey* remove = new CCRemoveKey(middle);
  remove->Ref();
  EXPECT_EQ(nullptr, remove->Remove(second));  // one key per command
  StepAndRoundTrip(remove);
  EXPECT_NE(0, remove->GetKeyInfo(2)->m_bRemoved);
  EXPECT_TRUE(middle->GetParents().IsEmpty());
  EXPECT_TRUE(second->GetParents().IsEmpty());
  remove->Unref(1);
}

TEST_F(ClefKeyCmdTest, RemovingAClefBetweenEqualOnesBringsBothBackWithTheirMirrors) {
  Clef(M(1, 1), 0, kTreble);
  ECClef* bass = Clef(M(1, 5), 16, kBass);
  ECClef* treble = Clef(M(1, 9), 32, kTreble);
  ECMirror* bassMirror = Mirror(M(1, 6), bass);
  ECMirror* trebleMirror = Mirror(M(1, 10), treble);
  CCRemoveClef* remove = new CCRemoveClef(bass);
  remove->Ref();
  StepAndRoundTrip(remove);
  EXPECT_EQ(0.0f, remove->GetClefTime(1).GetSeconds());
  EXPECT_NE(0, remove->GetClefInfo(2)->m_bRemoved);
  for (ECBase* e : {static_cast<ECBase*>(bass), static_cast<ECBase*>(treble), static_cast<ECBase*>(bassMirror),
                    static_cast<ECBase*>(trebleMirror)})
    EXPECT_TRUE(e->GetParents().IsEmpty());
  EXPECT_EQ(kTreble, ClefAt(40)->GetClefType());
  remove->Unref(1);
}

// Both keys have 2 sharps, but with no key before the removed one there is nothing for the later
// key to repeat, so records 1 and 2 stay empty.
TEST_F(ClefKeyCmdTest, RemovingTheFirstKeyLeavesTheRestAlone) {
  ECKey* first = Key(M(1, 1), 0, 2);
  ECKey* later = Key(M(1, 4), 12, 2);
  CCRemoveKey* remove = new CCRemoveKey(first);
  remove->Ref();
  StepAndRoundTrip(remove);
  EXPECT_EQ(nullptr, remove->GetKeyInfo(1));
  EXPECT_EQ(nullptr, remove->GetKeyInfo(2));
  EXPECT_EQ(M(1, 4), later->GetParents().GetHead());
  remove->Unref(1);
}

TEST_F(ClefKeyCmdTest, AddingAKeyEqualToTheNextRemovesTheNext) {
  Key(M(1, 1), 0, 0);
  ECKey* next = Key(M(1, 7), 24, 3);
  CCAddKey* add = new CCAddKey(NewKey(8, 3), M(1, 3));
  add->Ref();
  ECKey* extra = NewKey(4, 1);
  EXPECT_EQ(nullptr, add->Add(extra, M(1, 2), FCMidi::MidiNull()));  // only the first counts
  // The refused key was not taken over by the command, so the test still owns it.
  delete extra;
  StepAndRoundTrip(add);
  EXPECT_TRUE(next->GetParents().IsEmpty());
  EXPECT_EQ(24.0f, add->GetKeyTime(2).GetSeconds());
  add->Unref(1);
}

// Records run from 0 to 2, so -1 and 3 are the nearest indexes outside on either side.
TEST_F(ClefKeyCmdTest, RecordsOutsideTheRangeAreEmpty) {
  CCAddClef addClef;
  CCRemoveClef removeClef;
  CCAddKey addKey;
  CCRemoveKey removeKey;
  for (int index : {-1, 3}) {
    EXPECT_EQ(nullptr, addClef.GetClef(index));
    EXPECT_TRUE(removeClef.GetClefTime(index) == MCTime::TimeNull());
    EXPECT_EQ(0, addKey.GetKeyHand(index));
    EXPECT_EQ(nullptr, removeKey.GetKeyInfo(index));
  }
}

TEST_F(ClefKeyCmdTest, AClefOutsideAStaffFailsAndChangesNothing) {
  const Picture before(perf);
  // This clef has no measure above it, so the command has no staff to work on.
  ECClef* loose = Held(NewClef(4, kBass));
  CCRemoveClef* remove = new CCRemoveClef(loose);
  remove->Ref();
  Step(remove);
  EXPECT_EQ(before.text, Picture(perf).text);
  remove->Unref(1);
  loose->Unref(1);
}

TEST_F(ClefKeyCmdTest, ConfigureRemoveMakesClefAndKeyRemovals) {
  ECClef* clef = Clef(M(1, 3), 8, kBass);
  ECKey* key = Key(M(1, 3), 8, 1);
  ECClef* first = Clef(M(1, 1), 0, kTreble);  // the clef at the start stays
  MCEventList selection;
  selection.AddTail(clef);
  selection.AddTail(key);
  selection.AddTail(first);
  MCCommandList commands;
  ASSERT_EQ(1, ConfigureRemove(&selection, commands));
  // The count must hold before the list is walked, since two commands are fetched below without
  // checking the position.
  ASSERT_EQ(2, commands.GetCount());
  POSITION pos = commands.GetHeadPosition();
  CCRemoveClef* removeClef = dynamic_cast<CCRemoveClef*>(commands.GetNextCommand(pos));
  CCRemoveKey* removeKey = dynamic_cast<CCRemoveKey*>(commands.GetNextCommand(pos));
  ASSERT_NE(nullptr, removeClef);
  ASSERT_NE(nullptr, removeKey);
  EXPECT_EQ(clef, removeClef->GetClef(0));
  EXPECT_EQ(key, removeKey->GetKey(0));
}

}  // namespace

}  // namespace clefkeycmd_test
