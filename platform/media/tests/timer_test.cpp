#include <signal.h>

#include <atomic>

#include "media_fixture.h"

namespace timer_test {

namespace {

const int64_t kMs = 1000000;

struct Ticks {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int64_t> times;
  UINT killOnCall = 0;  // kills its own timer on this call
  MMRESULT killResult = 0xFFFF;

  static void Proc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* t = reinterpret_cast<Ticks*>(user);
    std::lock_guard<std::mutex> lock(t->mutex);
    t->times.push_back(NowNs());
    if (t->killOnCall && t->times.size() == t->killOnCall) t->killResult = timeKillEvent(id);
    t->cv.notify_all();
  }
  bool WaitFor(size_t count, int timeoutMs = 5000) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return times.size() >= count; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return times.size();
  }
  DWORD_PTR User() { return reinterpret_cast<DWORD_PTR>(this); }
};

TEST(MediaTimer, PeriodicTimerKeepsItsGrid) {
  Ticks t;
  int64_t start = NowNs();
  UINT id = timeSetEvent(10, 10, Ticks::Proc, t.User(), TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(t.WaitFor(20));
  ASSERT_EQ(timeKillEvent(id), (MMRESULT)TIMERR_NOERROR);
  std::lock_guard<std::mutex> lock(t.mutex);
  for (size_t i = 0; i < 20; ++i) EXPECT_GE(t.times[i], start + (int64_t)(i + 1) * 10 * kMs) << i;  // never early
  // No drift: the twentieth call is close to 200 ms, however late single calls were.
  EXPECT_LT(t.times[19] - start, 200 * kMs + 150 * kMs);
}

TEST(MediaTimer, OneShotTimerCallsOnceAndKillStopsPeriodicTimers) {
  Ticks once, periodic, marker;
  int64_t start = NowNs();
  UINT oneShot = timeSetEvent(20, 0, Ticks::Proc, once.User(), TIME_ONESHOT);
  UINT repeat = timeSetEvent(5, 1, Ticks::Proc, periodic.User(), TIME_PERIODIC);
  ASSERT_NE(oneShot, 0u);
  ASSERT_NE(repeat, oneShot);
  ASSERT_TRUE(once.WaitFor(1));
  EXPECT_GE(once.times[0], start + 20 * kMs);
  ASSERT_TRUE(periodic.WaitFor(3));
  ASSERT_EQ(timeKillEvent(repeat), (MMRESULT)TIMERR_NOERROR);
  size_t calls = periodic.Count();  // no call runs or follows once the kill returned

  // A later timer marks the time by which more calls would have come.
  ASSERT_NE(timeSetEvent(40, 0, Ticks::Proc, marker.User(), TIME_ONESHOT), 0u);
  ASSERT_TRUE(marker.WaitFor(1));
  EXPECT_EQ(periodic.Count(), calls);
  EXPECT_EQ(once.Count(), 1u);
  EXPECT_EQ(timeKillEvent(oneShot), (MMRESULT)MMSYSERR_INVALPARAM);  // gone after its call
  EXPECT_EQ(timeKillEvent(repeat), (MMRESULT)MMSYSERR_INVALPARAM);
}

TEST(MediaTimer, ATimerMayKillItselfFromItsCallback) {
  Ticks t;
  t.killOnCall = 2;
  UINT id = timeSetEvent(2, 0, Ticks::Proc, t.User(), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(t.WaitFor(2));
  Ticks marker;
  ASSERT_NE(timeSetEvent(20, 0, Ticks::Proc, marker.User(), TIME_ONESHOT), 0u);
  ASSERT_TRUE(marker.WaitFor(1));
  std::lock_guard<std::mutex> lock(t.mutex);
  EXPECT_EQ(t.killResult, (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(t.times.size(), 2u);
}

TEST(MediaTimer, BadArgumentsAreRefused) {
  Ticks t;
  EXPECT_EQ(timeSetEvent(0, 0, Ticks::Proc, t.User(), TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(1000001, 0, Ticks::Proc, t.User(), TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, Ticks::Proc, t.User(), TIME_CALLBACK_EVENT_SET), 0u);
  EXPECT_EQ(timeKillEvent(0), (MMRESULT)MMSYSERR_INVALPARAM);
  EXPECT_EQ(timeKillEvent(0xFFFFFF), (MMRESULT)MMSYSERR_INVALPARAM);

  EXPECT_EQ(timeBeginPeriod(0), (MMRESULT)TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(1), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(1), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), (MMRESULT)TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), (MMRESULT)TIMERR_NOCANDO);  // more ends than begins
  EXPECT_EQ(timeEndPeriod(7), (MMRESULT)TIMERR_NOCANDO);
}

TEST(MediaTimer, TimeGetTimeRunsWithTheTickCount) {
  DWORD a = timeGetTime();
  DWORD tick = GetTickCount();
  DWORD b = timeGetTime();
  EXPECT_LE(a, b);
  EXPECT_LE((DWORD)(tick - a), b - a + 1);
}

// The timer's thread, like every thread of the media library, runs with a
// stack of its own for signal handlers, so that a fault on it (a stack
// overflow in a callback) is still reported.
struct StackCheck {
  std::atomic<int> state{-1};  // 1: a signal stack, 0: none
  static void Proc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    stack_t current{};
    const bool has = sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE);
    reinterpret_cast<StackCheck*>(user)->state = has ? 1 : 0;
  }
};

TEST(MediaTimer, CallbacksRunWithASignalStack) {
  StackCheck check;
  ASSERT_NE(timeSetEvent(1, 0, StackCheck::Proc, reinterpret_cast<DWORD_PTR>(&check), TIME_ONESHOT), 0u);
  for (int i = 0; i < 5000 && check.state < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(check.state, 1);
}

}  // namespace

}  // namespace timer_test
