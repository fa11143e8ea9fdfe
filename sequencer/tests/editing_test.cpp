// The engine and editing: edits applied between the windows of a running
// performance change what is heard from the next window on; the handler and
// the windows exclude each other; a finished batch recomputes what depends
// on the changed kinds.
#include <atomic>
#include <thread>

#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/states/SCBase.h"
#include "platform/media_testing.h"
#include "play_fixture.h"
#include "sequencer/DCsqFlowControl.h"

namespace editing_test {

using namespace playtest;

namespace {

// A device layer with the in-process devices for the scope (not polled by
// its timer: the test asks for the windows).
class Devices {
 public:
  Devices() {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    m = CPortlane::InitPortlane();
    if (m) m->Initialize(MD_INIT_MIDI);
  }
  ~Devices() { CPortlane::ExitPortlane(); }
  CPortlane* m = nullptr;
};

class Editing : public Score {
 protected:
  void SetUp() override {
    Score::SetUp();
    // The document forwards the performance's states to the engine.
    perf->AddStateHandler(&Editing::Forward, &seq);
  }
  void TearDown() override {
    // Steps that fell out of the history are freed by the idle pass.
    perf->ClearUndo();
    MCCommandMgr::OnIdle();
    Score::TearDown();
  }
  static int Forward(ECBase*, int, void* data, void* user) {
    auto* state = static_cast<SCBase*>(data);
    if (state) static_cast<CSequence*>(user)->OnUpdate(state->GetCode(), state);
    return 0;
  }
  static void Deliver() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  // One undo step, announced as one batch (state 500), as the editors apply.
  int Apply(CCBase* command) {
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(perf, "edit");
    MCCommandMgr::BeginNotify(perf);
    const int applied = command->Apply(perf);
    MCCommandMgr::EndNotify(perf);
    MCCommandMgr::EndUndo(perf);
    Deliver();
    return applied;
  }
  // A note made as the editor makes one: with its message, by a command.
  ECNote* AddNote(float time, float duration, int key, int velocity) {
    auto* note = new ECNote(MCTime(time), MCTime(duration));
    MCTime t(time);
    note->SetTime(&t);
    note->SetVoiceTrack(0, 1);
    EXPECT_EQ(Apply(new CCAdd(note, perf, FCMidi(Msg(0x90, key, velocity)))), 1);
    return note;
  }
  std::vector<Out> Windows(DWORD from, DWORD to) {
    std::vector<Out> all;
    for (DWORD at = from; at < to; at += 100) {
      std::vector<Out> one = seq.Window(at, at + 100);
      all.insert(all.end(), one.begin(), one.end());
    }
    return all;
  }
};

TEST_F(Editing, EditsBetweenWindowsAreHeardFromTheNextWindowOn) {
  Tempo(0.0f, 120.0f);
  ECNote* first = Note(0.0f, 1.0f, 60, 100);
  Note(3.0f, 1.0f, 67, 80);
  Note(5.0f, 1.0f, 72, 70);
  Ready();
  seq.Start(0.0f);
  EXPECT_EQ(Windows(0, 500), (std::vector<Out>{{0, 1, Msg(0x92, 60, 100)}}));

  // Ahead of the play position (which waits at quarter 3): a note at 2.
  AddNote(2.0f, 0.5f, 64, 90);
  // Behind it: the note that has sounded goes; its release still comes.
  EXPECT_EQ(Apply(new CCRemove(first)), 1);
  perf->ClearUndo();
  // A tempo of 60 from quarter 4 moves what follows.
  auto* tempo = new ECTempo;
  MCTime four(4.0f);
  tempo->SetTime(&four);
  tempo->SetTempo(60.0f, 1.0f);
  auto* addTempo = new CCAddTempo;
  addTempo->Add(tempo, tempos, FCMidi::MidiNull());
  EXPECT_EQ(Apply(addTempo), 1);
  ASSERT_EQ(tempos->GetPointCount(), 2);

  const std::vector<Out> expected = {
      {500, 1, Msg(0x92, 60, 0)},   {1000, 1, Msg(0x92, 64, 90)}, {1250, 1, Msg(0x92, 64, 0)},
      {1500, 1, Msg(0x92, 67, 80)}, {2000, 1, Msg(0x92, 67, 0)},  {3000, 1, Msg(0x92, 72, 70)},
      {4000, 1, Msg(0x92, 72, 0)},
  };
  EXPECT_EQ(Windows(500, 4500), expected);
  // The auto-stop time follows the notes: the last ends at 6.
  EXPECT_FLOAT_EQ(seq.GetAutoStopTime().GetSeconds(), 6.001f);
  EXPECT_EQ(seq.CheckPlayList(), 1);
}

TEST_F(Editing, AnEditInsideTheWindowBeingPlayedIsNotSentAgain) {
  Tempo(0.0f, 120.0f);
  Note(0.0f, 0.5f, 60, 100);
  Ready();
  seq.Start(0.0f);
  seq.Window(0, 500);
  // Quarter 0.5 lies in the window already played.
  AddNote(0.5f, 0.25f, 62, 90);
  AddNote(1.5f, 0.25f, 64, 90);
  const std::vector<Out> expected = {{750, 1, Msg(0x92, 64, 90)}, {875, 1, Msg(0x92, 64, 0)}};
  EXPECT_EQ(Windows(500, 1500), expected);
}

TEST_F(Editing, MovingANoteReordersThePlayListAndRemovingTheLastEmptiesItsStaff) {
  Tempo(0.0f, 120.0f);
  ECNote* a = Note(1.0f, 1.0f, 60, 100);
  ECNote* b = Note(2.0f, 1.0f, 62, 100);
  Ready();
  auto* move = new CCEditTime;
  MCTime three(3.0f);
  move->EditTime(a, &three);
  EXPECT_EQ(Apply(move), 1);
  EXPECT_EQ(seq.CheckPlayList(), 1);
  EXPECT_EQ(seq.GetBeginning()->GetOwner(), b);
  EXPECT_FLOAT_EQ(seq.GetAutoStopTime().GetSeconds(), 4.001f);
  auto* remove = new CCRemove;
  remove->Remove(a);
  remove->Remove(b);
  EXPECT_EQ(Apply(remove), 1);
  EXPECT_EQ(seq.GetPlayListCount(), 0);
  EXPECT_EQ(staffElement->IsStaffEmpty(), 1);
  // Undone, the notes are linked again in order.
  perf->Undo(1);
  Deliver();
  EXPECT_EQ(seq.GetPlayListCount(), 2);
  EXPECT_EQ(seq.CheckPlayList(), 1);
}

// Adds raise the auto-stop time as their notes are linked; after every kind
// of edit it is what a walk over the whole play list finds.
TEST_F(Editing, TheAutoStopTimeFollowsEveryEditAsAWalkFindsIt) {
  Tempo(0.0f, 120.0f);
  Note(0.0f, 1.0f, 60, 100);
  Ready();
  auto walked = [&] {
    const float kept = seq.GetAutoStopTime().GetSeconds();
    const float fresh = seq.GetLastNoteTime().GetSeconds();
    EXPECT_FLOAT_EQ(kept, fresh);
    return fresh;
  };
  EXPECT_FLOAT_EQ(walked(), 1.001f);
  ECNote* late = AddNote(3.0f, 2.0f, 64, 90);  // a later end
  EXPECT_FLOAT_EQ(walked(), 5.001f);
  AddNote(1.0f, 0.5f, 62, 90);  // inside: nothing moves
  EXPECT_FLOAT_EQ(walked(), 5.001f);
  ECNote* longest = AddNote(0.5f, 8.0f, 65, 90);  // early, but ends last
  EXPECT_FLOAT_EQ(walked(), 8.501f);
  // The last end taken away gives the one before it back.
  auto* remove = new CCRemove;
  remove->Remove(longest);
  EXPECT_EQ(Apply(remove), 1);
  EXPECT_FLOAT_EQ(walked(), 5.001f);
  perf->Undo(1);
  Deliver();
  EXPECT_FLOAT_EQ(walked(), 8.501f);
  perf->Redo(1);
  Deliver();
  EXPECT_FLOAT_EQ(walked(), 5.001f);
  // A shorter note in place, and an add undone.
  MCTime half(0.5f);
  EXPECT_EQ(Apply(new CCEditDuration(late, &half)), 1);
  EXPECT_FLOAT_EQ(walked(), 3.501f);
  AddNote(6.0f, 1.0f, 67, 90);
  EXPECT_FLOAT_EQ(walked(), 7.001f);
  perf->Undo(1);
  Deliver();
  EXPECT_FLOAT_EQ(walked(), 3.501f);
  // Inserts placed together at the end of a deferral are counted by the
  // next add, which is not the latest end itself.
  seq.DeferInserts(1);
  AddNote(8.0f, 1.0f, 69, 90);
  seq.DeferInserts(0);
  AddNote(2.0f, 1.0f, 71, 90);
  EXPECT_FLOAT_EQ(walked(), 9.001f);
  EXPECT_EQ(seq.CheckPlayList(), 1);
}

TEST_F(Editing, TheHandlerAndThePlayingWindowsExcludeEachOther) {
  Devices devices;
  ASSERT_NE(devices.m, nullptr);
  Tempo(0.0f, 600.0f);
  for (int i = 0; i < 40; ++i) Note((float)i * 0.5f, 0.25f, 40 + i, 100);
  Ready();
  // The loop keeps the performance going however long the edits take.
  MCTime start(0.0f), end(20.0f);
  seq.SetLoopRegion(start, end);
  seq.EnableLoopRegion(1);
  seq.Play();
  ASSERT_TRUE(seq.TestState(CSequence::kPlaying));
  std::atomic<bool> done{false};
  std::atomic<bool> ended{false};
  std::atomic<int> windows{0};
  // The engine's own window procedure, as the device layer's thread calls
  // it: it takes the performance's lock and its own itself.
  std::thread player([&] {
    DWORD at = 0;
    while (!done.load()) {
      if (!CSequence::PerformProc(reinterpret_cast<DWORD_PTR>(&seq), 1, at, at + 10)) {
        ended = true;
        break;
      }
      at += 10;
      ++windows;
    }
  });
  std::vector<ECNote*> added;
  for (int i = 0; i < 150; ++i) {
    added.push_back(AddNote((float)(i % 20), 0.1f, 30 + (i % 50), 90));
    if (i % 3 == 2) {
      EXPECT_EQ(Apply(new CCRemove(added.front())), 1);
      added.erase(added.begin());
    }
  }
  while (windows.load() < 50 && !ended.load()) std::this_thread::yield();
  done = true;
  player.join();
  EXPECT_FALSE(ended.load());
  seq.EnableLoopRegion(0);
  seq.Stop(0);
  perf->Lock();
  EXPECT_EQ(seq.CheckPlayList(), 1);
  // The notes, the added ones left and the loop's two marks.
  EXPECT_EQ(seq.GetPlayListCount(), 40 + (int)added.size() + 2);
  perf->Unlock();
  devices.m->StopPerformance(-1);
}

// A staff removed while one of its notes sounds: the note's release goes
// out at once, and nothing queued keeps the staff's freed engine data.
TEST_F(Editing, AStaffRemovedWhileItsNoteSoundsReleasesTheNote) {
  Tempo(0.0f, 120.0f);
  Note(0.0f, 1.0f, 60, 100);
  Note(0.5f, 1.0f, 62, 100);
  Ready();
  seq.Start(0.0f);
  EXPECT_EQ(Windows(0, 100), (std::vector<Out>{{0, 1, Msg(0x92, 60, 100)}}));
  auto* remove = new CCRemoveTrack(staffElement);
  EXPECT_EQ(Apply(remove), 1);
  perf->ClearUndo();
  MCCommandMgr::OnIdle();
  staff = nullptr;
  staffElement = nullptr;
  // At once (time 0), in the next window; later the staff is silent.
  EXPECT_EQ(Windows(100, 200), (std::vector<Out>{{0, 1, Msg(0x92, 60, 0)}}));
  EXPECT_TRUE(Windows(200, 1000).empty());
  EXPECT_EQ(seq.GetPlaySequencer()->GetPendingCount(), 0);
}

// The count-in length follows its option and the meter: switching the
// count-in on computes it, and a finished batch that changed the timing
// computes it again.
TEST_F(Editing, TheCountInLengthIsRecomputedWhenItsOptionOrTheTimingChanges) {
  auto* meter = new ECMeter;
  meter->SetMeter(3, 4, 0xFF);
  MCTime zero(0.0f);
  meter->SetTime(&zero);
  conductor->GetConductorStaff()->GetMeterEnv()->AddChild(meter, 1);
  Tempo(0.0f, 120.0f);
  Ready();
  seq.SetNumLeadInMeasures(2);
  seq.EnableRecordLeadIn(0);
  EXPECT_FLOAT_EQ(seq.GetLeadInTime().GetSeconds(), 0.0f);
  seq.EnableRecordLeadIn(1);
  EXPECT_FLOAT_EQ(seq.GetLeadInTime().GetSeconds(), 6.0f);  // two bars of 3/4
  // The meter becomes 4/4; a tempo added by a command changes the timing.
  meter->SetMeter(4, 4, 0xFF);
  auto* tempo = new ECTempo;
  MCTime four(4.0f);
  tempo->SetTime(&four);
  tempo->SetTempo(60.0f, 1.0f);
  auto* addTempo = new CCAddTempo;
  addTempo->Add(tempo, tempos, FCMidi::MidiNull());
  EXPECT_EQ(Apply(addTempo), 1);
  EXPECT_FLOAT_EQ(seq.GetLeadInTime().GetSeconds(), 8.0f);
  seq.EnableRecordLeadIn(0);
  EXPECT_FLOAT_EQ(seq.GetLeadInTime().GetSeconds(), 0.0f);
}

}  // namespace

}  // namespace editing_test
