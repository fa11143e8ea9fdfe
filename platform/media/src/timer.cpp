// The multimedia timer. One thread of the layer runs every timer: it sleeps
// until the earliest is due, calls it, and schedules a periodic timer again
// on its own grid (so that periods do not drift).

#include <condition_variable>
#include <map>
#include <set>
#include <thread>

#include "internal.h"
#include "media_thread.h"
#include "platform/media_timer.h"

namespace pfmedia {
namespace {

const UINT kMaxDelay = 1000000;

struct Timer {
  int64_t dueNs;
  int64_t periodNs;  // 0 for a one-shot timer
  LPTIMECALLBACK callback;
  DWORD_PTR user;
};

struct TimerService {
  std::mutex mutex;
  std::condition_variable cv;
  std::condition_variable doneCv;
  std::map<UINT, Timer> timers;
  UINT nextId = 1;
  UINT calling = 0;  // the timer whose callback runs now
  bool threadStarted = false;
  std::thread::id threadId;
  std::multiset<UINT> periods;

  void Run();
};

TimerService& Service() {
  static TimerService* s = new TimerService;  // never destroyed: its thread runs to the end of the process
  return *s;
}

void TimerService::Run() {
  SetupTimingThread();
  std::unique_lock<std::mutex> lock(mutex);
  for (;;) {
    if (timers.empty()) {
      cv.wait(lock);
      continue;
    }
    auto next = timers.begin();
    for (auto it = timers.begin(); it != timers.end(); ++it)
      if (it->second.dueNs < next->second.dueNs) next = it;
    int64_t now = NowNs();
    if (now < next->second.dueNs) {
      cv.wait_until(lock, TimePointNs(next->second.dueNs));
      continue;
    }
    UINT id = next->first;
    Timer t = next->second;
    if (t.periodNs) {
      // The next period on the same grid; periods already missed are skipped.
      int64_t due = t.dueNs + t.periodNs;
      if (due <= now) due += ((now - due) / t.periodNs + 1) * t.periodNs;
      next->second.dueNs = due;
    } else {
      // A one-shot timer stays known while it calls back, so that a kill
      // meanwhile waits for the callback; then it is gone.
      next->second.dueNs = INT64_MAX;
    }
    calling = id;
    lock.unlock();
    t.callback(id, 0, t.user, 0, 0);
    lock.lock();
    if (!t.periodNs) timers.erase(id);
    calling = 0;
    doneCv.notify_all();
  }
}

}  // namespace
}  // namespace pfmedia

using namespace pfmedia;

DWORD timeGetTime() { return (DWORD)(NowNs() / 1000000); }

MMRESULT timeBeginPeriod(UINT period) {
  if (period == 0 || period > kMaxDelay) return TIMERR_NOCANDO;
  TimerService& s = Service();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.periods.insert(period);
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
  TimerService& s = Service();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto it = s.periods.find(period);
  if (it == s.periods.end()) return TIMERR_NOCANDO;
  s.periods.erase(it);
  return TIMERR_NOERROR;
}

UINT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (delay == 0 || delay > kMaxDelay || !callback) return 0;
  if (flags & ~(TIME_PERIODIC | TIME_KILL_SYNCHRONOUS)) return 0;  // only the function form
  TimerService& s = Service();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.threadStarted) {
    std::thread thread = PfStartMediaThread("pf-timer", [&s] { s.Run(); });
    s.threadId = thread.get_id();
    thread.detach();
    s.threadStarted = true;
  }
  UINT id = s.nextId++;
  if (s.nextId == 0) s.nextId = 1;
  int64_t period = (int64_t)delay * 1000000;
  s.timers[id] = Timer{NowNs() + period, (flags & TIME_PERIODIC) ? period : 0, callback, user};
  s.cv.notify_all();
  return id;
}

MMRESULT timeKillEvent(UINT timerId) {
  TimerService& s = Service();
  std::unique_lock<std::mutex> lock(s.mutex);
  auto it = s.timers.find(timerId);
  if (it == s.timers.end()) return MMSYSERR_INVALPARAM;
  s.timers.erase(it);
  s.cv.notify_all();
  // A callback that is running finishes before the kill returns, unless the
  // kill comes from the timer thread itself.
  if (std::this_thread::get_id() != s.threadId) s.doneCv.wait(lock, [&] { return s.calling != timerId; });
  return TIMERR_NOERROR;
}
