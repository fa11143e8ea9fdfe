#include <atomic>
#include <thread>
#include <vector>

#include "play_fixture.h"

namespace mailbox_test {

using namespace playtest;

namespace {

std::atomic<DWORD> g_now{0};
DWORD TestClock() { return g_now.load(); }

// The test's clock for the scope.
class Clock {
 public:
  explicit Clock(DWORD now) : m_previous(CHighlightMgr::SetClock(&TestClock)) { g_now = now; }
  ~Clock() { CHighlightMgr::SetClock(m_previous); }
  void Set(DWORD now) { g_now = now; }

 private:
  SeqClockProc m_previous;
};

}  // namespace

class Mailboxes : public Score {};

TEST_F(Mailboxes, HighlightsAreHandedOutWhenDue) {
  Clock clock(1000);
  CHighlightMgr& box = *seq.GetHighlightMgr();
  ECNote* note = Note(0.0f, 1.0f, 60, 100);
  box.SetHighlightOn(note, 1500);
  EXPECT_EQ(box.GetPendingCount(), 0);  // highlighting is off: not kept
  box.EnableHighlighting(1);
  box.SetHighlightOn(note, 1500);
  box.SetHighlightOff(note, 1700);
  clock.Set(1100);
  EXPECT_EQ(box.GetHighlightOnList().GetCount(), 0);
  clock.Set(1600);
  ASSERT_EQ(box.GetHighlightOnList().GetCount(), 1);
  EXPECT_EQ(box.GetHighlightOnList().GetCount(), 0);  // handed out once
  EXPECT_EQ(box.GetHighlightOffList(0).GetCount(), 0);
  EXPECT_EQ(box.GetHighlightOffList(1).GetCount(), 1);  // all, due or not
  box.EnableHighlighting(0);
}

TEST_F(Mailboxes, AWaitingRecordKeepsItsElementAlive) {
  Clock clock(0);
  CHighlightMgr& box = *seq.GetHighlightMgr();
  box.EnableHighlighting(1);
  ECNote* note = Note(0.0f, 1.0f, 60, 100);
  const WORD held = note->GetRefCount();
  box.SetHighlightOn(note, 500);
  EXPECT_EQ(note->GetRefCount(), held + 1);
  // The note leaves the score while its record waits.
  note->Ref();
  perf->RemoveChild(note, 1);
  const WORD outside = note->GetRefCount();
  clock.Set(600);
  CTypedPtrList<MCEventList, ECBase*>& on = box.GetHighlightOnList();
  ASSERT_EQ(on.GetCount(), 1);
  EXPECT_EQ(on.GetHead(), note);
  EXPECT_EQ(note->GetRefCount(), outside);  // the record's reference became the list's
  box.GetHighlightOnList();                 // the next poll lets it go
  EXPECT_EQ(note->GetRefCount(), outside - 1);
  // Dropped records let go too.
  box.SetHighlightOff(note, 900);
  box.ResetHighlighting();
  EXPECT_EQ(note->GetRefCount(), outside - 1);
  note->Unref(1);
  box.EnableHighlighting(0);
}

TEST_F(Mailboxes, LevelsAreThePeakOfWhatFellDueTimesTheTrackGain) {
  Clock clock(1000);
  CMeterLevelMgr& meters = *seq.GetMeterLevelMgr();
  conductor->GetTrack(1, 2, 1)->GetData(0, 1);
  meters.UpdateTrackCount();
  ASSERT_EQ(meters.GetTrackCount(), 3);
  DCsqTrack::GetTrackData(2, 1, &seq)->SetTrackGain(0.5f);
  meters.SetMeterLevel(2, 40, 1100);
  meters.SetMeterLevel(2, 100, 1150);
  meters.SetMeterLevel(2, 70, 1190);
  meters.SetMeterLevel(1, 90, 5000);   // later
  meters.SetMeterLevel(7, 127, 1000);  // no such track: dropped
  clock.Set(1200);
  EXPECT_FLOAT_EQ(meters.GetCurrentLevels()[2], 100.0f / 128.0f * 0.5f);
  EXPECT_FLOAT_EQ(meters.GetCurrentLevels()[2], 0.0f);
  EXPECT_FLOAT_EQ(meters.GetCurrentLevels()[1], 0.0f);
  // A recorded note (time 0) counts at the very next poll, ahead of later ones.
  meters.SetMeterLevel(1, 30, 0);
  EXPECT_FLOAT_EQ(meters.GetCurrentLevels()[1], 30.0f / 128.0f);
  clock.Set(5000);
  EXPECT_FLOAT_EQ(meters.GetCurrentLevels()[1], 90.0f / 128.0f);
  meters.ResetLevels();
  // Removing the highest staff shortens the array.
  perf->Lock();
  ECTrack* last = conductor->GetTrack(1, 2, 0);
  last->GetParents().GetHead()->RemoveChild(last, 1);
  perf->Unlock();
  meters.UpdateTrackCount();
  EXPECT_EQ(meters.GetTrackCount(), 2);
  EXPECT_EQ(meters.GetCurrentLevels().GetSize(), 2);
}

// A producer thread queues while a consumer thread polls: every record is
// handed out exactly once and the element references balance.
TEST_F(Mailboxes, ProducerAndConsumerOnTwoThreads) {
  Clock clock(0);
  CHighlightMgr& box = *seq.GetHighlightMgr();
  CMeterLevelMgr& meters = *seq.GetMeterLevelMgr();
  meters.UpdateTrackCount();
  box.EnableHighlighting(1);
  ECNote* note = Note(0.0f, 1.0f, 60, 100);
  const WORD held = note->GetRefCount();
  const int kRecords = 5000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    for (int i = 1; i <= kRecords; ++i) {
      box.SetHighlightOn(note, (DWORD)i);
      meters.SetMeterLevel(1, (unsigned)(i % 128), (DWORD)i);
      if (i % 100 == 0) g_now = (DWORD)i;
    }
    done = true;
  });
  long handedOut = 0;
  float peak = 0.0f;
  std::thread consumer([&] {
    while (!done.load() || box.GetPendingCount() > 0) {
      handedOut += box.GetHighlightOnList().GetCount();
      CArray<float, float&>& levels = meters.GetCurrentLevels();
      if (levels.GetSize() > 1 && levels[1] > peak) peak = levels[1];
      if (done.load()) g_now = (DWORD)kRecords;
    }
  });
  producer.join();
  consumer.join();
  handedOut += box.GetHighlightOnList().GetCount();
  box.GetHighlightOnList();  // releases the last handed-out list
  EXPECT_EQ(handedOut, kRecords);
  EXPECT_EQ(note->GetRefCount(), held);
  EXPECT_GT(peak, 0.0f);
  EXPECT_LE(peak, 127.0f / 128.0f);
  box.EnableHighlighting(0);
}

}  // namespace mailbox_test
