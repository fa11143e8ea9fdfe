// Envelope point commands: the value rules of the kinds, anchor groups, the
// pause at time zero, and undo and redo of every command.
#include <gtest/gtest.h>

#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "structure_support.h"
#include "support.h"

namespace envpointcmd_test {

using namespace structure;

namespace {

// Each test starts with an empty envelope under staff 1 beside the tempo map. Points enter either
// through a command, which is what is being tested, or directly through Put and AddChild as setup.
class EnvPointCmdTest : public StructureTest {
 protected:
  void SetUp() override {
    StructureTest::SetUp();
    Build(1, 32);
    env = new ECEnvelope;
    env->SetVoiceTrack(14, 1);
    Staff(1)->AddChild(env, 1);
  }
  // Returning the caller's own type lets a new point be built, placed and handed to a command in
  // one expression. The point is not in an envelope yet.
  template <class P>
  P* At(P* point, float time, float value = 0.0f) {
    MCTime t(time);
    point->SetTime(&t);
    point->SetValue(value);
    return point;
  }
  // A point put straight into an envelope.
  ECEnvPoint* Put(ECEnvelope* envelope, ECEnvPoint* point, float time, float value) {
    At(point, time, value);
    // No command is involved here, so an undo does not take this point out again.
    envelope->AddChild(point, 1);
    return point;
  }
  ECTempo* FirstTempo() { return static_cast<ECTempo*>(Tempi()->GetChildren()->GetHead()); }
  // Unlike At, this sets no value: the command under test works it out from the type and the map,
  // or the test sets it afterwards.
  ECTempo* Tempo(BYTE type, float time, float duration) {
    ECTempo* mark = new ECTempo(type, MCTime(duration));
    MCTime d(duration);
    mark->SetDuration(&d);
    MCTime t(time);
    mark->SetTime(&t);
    return mark;
  }
  // Walks the children in the same order as Times, so entry i of both vectors describes the same
  // point. The cast needs an envelope whose children are all points.
  std::vector<float> Values(ECEnvelope* envelope) {
    std::vector<float> out;
    for (ECBase* p : Listed(envelope->GetChildren())) out.push_back(static_cast<ECEnvPoint*>(p)->GetValue());
    return out;
  }
  std::vector<float> Times(ECEnvelope* envelope) {
    std::vector<float> out;
    for (ECBase* p : Listed(envelope->GetChildren())) out.push_back(T(p));
    return out;
  }

  ECEnvelope* env = nullptr;
};

// In each row a point at time 0 gives the value in force, an optional one at 20 is the following
// value, and the dynamic runs from 8 to 12.
TEST_F(EnvPointCmdTest, DynamicsTakeTheirValuesFromTheirTypeAndTheEnvelope) {
  struct Case {
    const char* name;
    BYTE type;
    float before;      // the value in force at the dynamic
    float following;   // a later point's value, or -1 for none
    float own;         // the dynamic's own value
    float start, end;  // expected; end -1 for no end point
    int style;
  };
  // With nothing after it, a crescendo ends at 1.3333 times its start: 80 gives 106.664, and 120
  // would give 159.996 but stops at 127. A following point's value is taken as it is, even when it
  // is lower than the start. Type 5 brings its own 71 whatever is in force, and type 16 keeps the
  // 33 it was given.
  const Case cases[] = {
      {"crescendo, nothing after", 11, 80, -1, 0, 80, 106.664f, ECEnvPoint::kRamp},
      {"crescendo before a point of 60", 11, 80, 60, 0, 80, 60, ECEnvPoint::kRamp},
      {"decrescendo from silence", 10, 0, -1, 0, 0, 0, ECEnvPoint::kRamp},
      {"crescendo cut at 127", 11, 120, -1, 0, 120, 127, ECEnvPoint::kRamp},
      {"mf", 5, 80, -1, 0, 71, -1, ECEnvPoint::kStep},
      {"user defined", 16, 80, -1, 33, 33, -1, ECEnvPoint::kStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework makes one fixture per test, so every row rebuilds the score by hand. This
    // replaces env, so nothing may be put into it earlier. The calls stay paired with the
    // framework's own SetUp and TearDown.
    TearDown();
    SetUp();
    Put(env, new ECDynamic(5, MCTime(0.0f)), 0, c.before);
    if (c.following >= 0) Put(env, new ECDynamic(5, MCTime(0.0f)), 20, c.following);
    ECDynamic* dynamic = At(new ECDynamic(c.type, MCTime(4.0f)), 8, c.own);
    CCAddDynamic* add = new CCAddDynamic;
    // The test's own reference keeps the command valid up to the Unref at the end of the row,
    // whatever the undo list does with it.
    add->Ref();
    add->Add(dynamic, env, FCMidi::MidiNull());
    StepAndRoundTrip(add);
    EXPECT_FLOAT_EQ(c.start, dynamic->GetValue());
    EXPECT_EQ(c.style, dynamic->GetStyle());
    if (c.end < 0) {
      EXPECT_EQ(0, env->GetAnchorGroupCount());
    } else {
      // The end lies at start plus duration, 8 + 4.
      MCTime twelve(12.0f);
      ECEnvPoint* end = env->GetPointAt(twelve);
      ASSERT_NE(nullptr, end);
      EXPECT_NEAR(c.end, end->GetValue(), 0.001f);
      EXPECT_EQ(ECEnvPoint::kStep, end->GetStyle());
      EXPECT_EQ(1, env->GetAnchorGroupCount());
      // The start is both head and member of the group, while the end is only a member.
      EXPECT_TRUE(dynamic->IsAnchorHead() && dynamic->IsAnchor());
      EXPECT_TRUE(end->IsAnchor() && !end->IsAnchorHead());
      EXPECT_EQ(0.0f, end->GetDuration()->GetSeconds());
      // Undoing the addition takes out the start, its end and their group.
      ASSERT_EQ(1, perf->Undo(1));
      EXPECT_EQ(0, env->GetAnchorGroupCount());
      EXPECT_EQ(nullptr, env->GetPointAt(twelve));
      ASSERT_EQ(1, perf->Redo(1));
    }
    add->Unref(1);
  }
}

TEST_F(EnvPointCmdTest, TempoMarksTakeTheirValuesFromTheirTypeAndTheMap) {
  struct Case {
    const char* name;
    BYTE type;
    float following;  // a later mark's tempo, or -1
    float start, end;
  };
  // The tempo in force is 100. Without a later mark an accelerando ends at 100 * 1.33 = 133; with
  // one, the factor applies to that mark, 120 * 1.33 = 159.6, where a dynamic would take the later
  // value unchanged. A rallentando ends at half, 50. A general pause starts at a quarter, 25, and
  // ends at the old 100.
  const Case cases[] = {
      {"accel. before a mark of 120", ECTempo::kAccelerando, 120, 100, 159.6f},
      {"accel. with nothing after", ECTempo::kAccelerando, -1, 100, 133},
      {"rall.", ECTempo::kRallentando, -1, 100, 50},
      {"G.P.", ECTempo::kGeneralPause, -1, 25, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    FirstTempo()->SetValue(100.0f);
    if (c.following >= 0) Put(Tempi(), new ECTempo, 20, c.following);
    ECTempo* mark = Tempo(c.type, 8, 4);
    CCAddTempo* add = new CCAddTempo;
    add->Ref();
    CCAddEnvPtItem* item = static_cast<CCAddEnvPtItem*>(add->Add(mark, Tempi(), FCMidi::MidiNull()));
    // Preparing the item by hand fills in the mark's value and the anchor list, so both can be
    // read before the command has touched the map.
    ASSERT_EQ(1, add->PrepareItem(item));
    ASSERT_NE(nullptr, item->GetAnchorList());
    EXPECT_FLOAT_EQ(c.start, mark->GetValue());
    ECTempo* end = static_cast<ECTempo*>(item->GetAnchorList()->GetTail());
    EXPECT_NEAR(c.end, end->GetValue(), 0.01f);
    EXPECT_EQ(12.0f, T(end));
    StepAndRoundTrip(add);
    // This is the very end point seen during preparation, so the step added that object and did
    // not make another.
    EXPECT_EQ(Tempi(), end->GetParents().GetHead());
    add->Unref(1);
  }
}

// The accelerando at 4 is the nearest mark before 12, but it is a tempo change, so its 140 is
// passed over for the 90 at the start of the map.
TEST_F(EnvPointCmdTest, ATempoTakesTheLastTempoThatIsNoChange) {
  FirstTempo()->SetValue(90.0f);
  ECTempo* accel = Tempo(ECTempo::kAccelerando, 4, 2);
  accel->SetValue(140.0f);
  Tempi()->AddChild(accel, 1);
  ECTempo* back = Tempo(ECTempo::kATempo, 12, 0);
  CCAddTempo* add = new CCAddTempo;
  add->Ref();
  add->Add(back, Tempi(), FCMidi::MidiNull());
  StepAndRoundTrip(add);
  EXPECT_FLOAT_EQ(90.0f, back->GetValue());
  add->Unref(1);
}

// A pedal from 4 for 2 gives 127 at 4 and 0 at 6, both on controller 64. A type 1 transposition
// from 4 for 8 gives -12 at 4 and 0 at 12.
TEST_F(EnvPointCmdTest, PedalsAndTranspositionsGetTheirEndPoints) {
  ECPedal* pedal = At(new ECPedal(0, MCTime(2.0f)), 4);
  // The 3 is only a starting value: the command replaces it with the -12 of the type.
  ECTranspose* down = At(new ECTranspose(1, MCTime(8.0f)), 4, 3);
  // Times and Values read a whole envelope, so the shift gets its own and is not mixed with the
  // pedal's points.
  ECEnvelope* shifts = new ECEnvelope;
  Staff(1)->AddChild(shifts, 1);
  CCAddPedal* addPedal = new CCAddPedal;
  addPedal->Ref();
  addPedal->Add(pedal, env, FCMidi::MidiNull());
  StepAndRoundTrip(addPedal);
  EXPECT_EQ(std::vector<float>({4, 6}), Times(env));
  EXPECT_EQ(std::vector<float>({127, 0}), Values(env));
  for (ECBase* p : Listed(env->GetChildren())) EXPECT_EQ(64, static_cast<ECPedal*>(p)->GetControllerNum());
  CCAddTranspose* addShift = new CCAddTranspose;
  addShift->Ref();
  addShift->Add(down, shifts, FCMidi::MidiNull());
  StepAndRoundTrip(addShift);
  EXPECT_EQ(std::vector<float>({4, 12}), Times(shifts));
  EXPECT_EQ(std::vector<float>({-12, 0}), Values(shifts));
  addPedal->Unref(1);
  addShift->Unref(1);
}

TEST_F(EnvPointCmdTest, RemovingEitherPointOfAGroupRemovesBoth) {
  for (int which : {0, 1}) {
    SCOPED_TRACE(which);
    TearDown();
    SetUp();
    Put(env, new ECDynamic(5, MCTime(0.0f)), 0, 64);
    CCAddDynamic* add = new CCAddDynamic;
    // The envelope now holds points at 0, 8 and 12. Index 0 is the plain point that must survive,
    // so 1 + which picks the group's start or its end.
    add->Add(At(new ECDynamic(11, MCTime(4.0f)), 8), env, FCMidi::MidiNull());
    Step(add);
    perf->ClearUndo();
    // Taken before the removal and compared exactly, so an undo that brought the points back with
    // other values would show.
    const std::vector<float> values = Values(env);
    ECEnvPoint* point = env->GetPointAtIndex(1 + which);
    CCRemoveEnvPoint* remove = new CCRemoveEnvPoint(point);
    remove->Ref();
    StepAndRoundTrip(remove);
    EXPECT_EQ(std::vector<float>({0}), Times(env));
    EXPECT_EQ(0, env->GetAnchorGroupCount());
    ASSERT_EQ(1, perf->Undo(1));
    EXPECT_EQ(values, Values(env));  // the values come back as they were
    EXPECT_EQ(1, env->GetAnchorGroupCount());
    remove->Unref(1);
  }
}

// One command removes points from two envelopes, the tempo map and env. Both values differ from
// what a command would fill in: a type 5 dynamic would get 71, not 77, if undo worked it out anew.
TEST_F(EnvPointCmdTest, UndoOfARemovalKeepsEditedValuesAndMirrors) {
  ECTempo* word = Tempo(14, 8, 0);  // Allegro, its tempo edited by hand
  Tempi()->AddChild(word, 1);
  word->SetValue(131.0f);
  ECMirror* mirror = Mirror(M(1, 3), word);
  ECDynamic* mf = static_cast<ECDynamic*>(Put(env, new ECDynamic(5, MCTime(0.0f)), 4, 77));
  CCRemoveEnvPoint* remove = new CCRemoveEnvPoint(word);
  remove->Remove(mf);
  // A point already in the command is turned down with null, so it cannot be removed twice.
  EXPECT_EQ(nullptr, remove->Remove(mf));
  remove->Ref();
  StepAndRoundTrip(remove);
  // Removing the word also takes its mirror out of the measure. The undo must put the mirror back
  // there, still pointing at the same word.
  EXPECT_TRUE(mirror->GetParents().IsEmpty());
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_FLOAT_EQ(131.0f, word->GetValue());
  EXPECT_FLOAT_EQ(77.0f, mf->GetValue());
  EXPECT_EQ(M(1, 3), mirror->GetParents().GetHead());
  EXPECT_EQ(word, mirror->GetMirrorEvent());
  remove->Unref(1);
}

TEST_F(EnvPointCmdTest, APauseAtTimeZeroKeepsTheTempoBeforeItWithoutANegativeTime) {
  // The addition takes this mark out of the map, so the test needs its own reference to look at it
  // afterwards.
  ECTempo* first = Held(FirstTempo());
  first->SetValue(100.0f);
  ECTempo* pause = Tempo(ECTempo::kPause, 0, 2);
  CCAddTempo* add = new CCAddTempo;
  add->Ref();
  add->Add(pause, Tempi(), FCMidi::MidiNull());
  StepAndRoundTrip(add);
  // The pause starts the map; the tempo before it is the map's default.
  EXPECT_EQ(std::vector<float>({0, 2}), Times(Tempi()));
  EXPECT_TRUE(first->GetParents().IsEmpty());
  // With its mark gone, the 100 survives only as the map's default. The pause's 50 and the 100 at
  // its end at 2 both derive from it.
  EXPECT_FLOAT_EQ(100.0f, Tempi()->GetDefaultValue());
  EXPECT_FLOAT_EQ(50.0f, pause->GetValue());  // the pause halves the tempo before it
  EXPECT_FLOAT_EQ(100.0f, Tempi()->GetPointAtIndex(1)->GetValue());

  // Reloaded, the map still has one mark at time zero and the same tempi.
  const Bytes bytes = StoreBytes([&](CArchive& ar) { ar << Tempi(); });
  ECTempoEnv* loaded = nullptr;
  EXPECT_EQ(0u, LoadBytes(bytes, [&](CArchive& ar) { ar >> loaded; }));
  ASSERT_NE(nullptr, loaded);
  loaded->Ref();
  EXPECT_EQ(std::vector<float>({0, 2}), Times(loaded));
  EXPECT_EQ(Values(Tempi()), Values(loaded));
  EXPECT_FLOAT_EQ(100.0f, loaded->GetDefaultValue());
  loaded->RemoveChildren(1);
  loaded->Unref(1);

  // A second pause at time zero is refused.
  const Picture now(perf);
  CCAddTempo* again = new CCAddTempo;
  again->Ref();
  again->Add(Tempo(ECTempo::kPause, 0, 1), Tempi(), FCMidi::MidiNull());
  Step(again);
  // The whole picture is compared, so a refused pause may leave no trace in the score.
  EXPECT_EQ(now.text, Picture(perf).text);
  again->Unref(1);

  // Undo puts the mark and the default back.
  ASSERT_EQ(1, perf->Undo(2));
  EXPECT_EQ(Tempi(), first->GetParents().GetHead());
  // 60 was the default before the pause put the first mark's 100 there.
  EXPECT_FLOAT_EQ(60.0f, Tempi()->GetDefaultValue());
  add->Unref(1);
  first->Unref(1);
}

TEST_F(EnvPointCmdTest, RemovingAPauseAtTimeZeroStartsTheMapWithTheTempoBeforeIt) {
  FirstTempo()->SetValue(100.0f);
  Put(Tempi(), new ECTempo, 16, 70);
  ECTempo* pause = Held(Tempo(ECTempo::kPause, 0, 2));
  CCAddTempo* add = new CCAddTempo;
  add->Ref();
  add->Add(pause, Tempi(), FCMidi::MidiNull());
  StepAndRoundTrip(add);
  EXPECT_EQ(std::vector<float>({0, 2, 16}), Times(Tempi()));
  add->Unref(1);
  perf->ClearUndo();
  CCRemoveEnvPoint* remove = new CCRemoveEnvPoint(pause);
  remove->Ref();
  StepAndRoundTrip(remove);
  // The pause takes its end at 2 with it. The map must still begin at time 0, so a mark with the
  // displaced tempo of 100 stands there again and the later 70 stays at 16.
  EXPECT_EQ(std::vector<float>({0, 16}), Times(Tempi()));
  EXPECT_EQ(std::vector<float>({100, 70}), Values(Tempi()));
  remove->Unref(1);
  pause->Unref(1);
}

// Removing the mark at 0 moves the next one from 8 to 0. Undo therefore has two things to restore:
// the removed mark and the old time of the one that moved.
TEST_F(EnvPointCmdTest, UndoOfRemovingTheFirstMarkGivesTheNextItsTimeBack) {
  ECTempo* next = Tempo(1, 8, 0);
  Tempi()->AddChild(next, 1);
  CCRemoveEnvPoint* remove = new CCRemoveEnvPoint(FirstTempo());
  remove->Ref();
  StepAndRoundTrip(remove);
  EXPECT_EQ(0.0f, T(next));  // the map starts with its first mark
  ASSERT_EQ(1, perf->Undo(1));
  EXPECT_EQ(std::vector<float>({0, 8}), Times(Tempi()));
  remove->Unref(1);
}

// A plain point has no type to take a value from, so its 42 and its ramp style must come through
// unchanged.
TEST_F(EnvPointCmdTest, PlainPointsAreAddedAsTheyAre) {
  ECEnvPoint* point = At(new ECEnvPoint, 6, 42);
  point->SetStyle(ECEnvPoint::kRamp);
  CCAddEnvPoint* add = new CCAddEnvPoint;
  add->Ref();
  add->Add(point, env, FCMidi::MidiNull());
  StepAndRoundTrip(add);
  EXPECT_EQ(env, point->GetParents().GetHead());
  EXPECT_FLOAT_EQ(42.0f, point->GetValue());
  EXPECT_EQ(ECEnvPoint::kRamp, point->GetStyle());
  add->Unref(1);
}

// All three dynamics go into one command. The first collides at 8. The second could start at 12,
// but its end at 12 + 2 = 14 is taken, so its start must stay out too. A refusal does not stop the
// rest: the one at 20 is still added.
TEST_F(EnvPointCmdTest, ARefusedPointAddsNothingOfItsGroup) {
  Put(env, new ECDynamic(5, MCTime(0.0f)), 8, 50);
  Put(env, new ECDynamic(5, MCTime(0.0f)), 14, 50);
  ECDynamic* taken = At(new ECDynamic(11, MCTime(2.0f)), 8);      // its start is taken
  ECDynamic* endTaken = At(new ECDynamic(11, MCTime(2.0f)), 12);  // its end is taken
  ECDynamic* free = At(new ECDynamic(5, MCTime(0.0f)), 20);
  CCAddDynamic* add = new CCAddDynamic;
  add->Ref();
  for (ECDynamic* d : {taken, endTaken, free}) add->Add(d, env, FCMidi::MidiNull());
  StepAndRoundTrip(add);
  EXPECT_EQ(std::vector<float>({8, 14, 20}), Times(env));
  EXPECT_EQ(0, env->GetAnchorGroupCount());
  add->Unref(1);
}

TEST_F(EnvPointCmdTest, TempoInfoHoldsItsMark) {
  ECTempo* mark = Held(Tempo(1, 6, 0));
  {
    CCTempoInfo info(mark);
    CCTempoInfo copy(info);
    CCTempoInfo assigned(mark);
    assigned = copy;
    // One reference is the test's and one belongs to each of the three infos. Since assigned
    // already held the mark, the assignment must give up the old reference as it takes the new
    // one, or the count would be 5.
    EXPECT_EQ(4, mark->GetRefCount());
    EXPECT_EQ(6.0f, copy.GetTime().GetSeconds());
    EXPECT_EQ(0, assigned.GetFlag());
  }
  EXPECT_EQ(1, mark->GetRefCount());
  mark->Unref(1);
}

TEST_F(EnvPointCmdTest, ConfigureRemoveMakesPointRemovals) {
  ECTempo* mark = Tempo(1, 8, 0);
  Tempi()->AddChild(mark, 1);
  MCEventList selection;
  selection.AddTail(mark);
  MCCommandList commands;
  ASSERT_EQ(1, ConfigureRemove(&selection, commands));
  // The command is only inspected, not run, so the mark stays in the map.
  EXPECT_NE(nullptr, dynamic_cast<CCRemoveEnvPoint*>(commands.GetCommandAt(commands.GetHeadPosition())));
}

}  // namespace

}  // namespace envpointcmd_test
