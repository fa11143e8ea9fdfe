// Message queues: posting, sending across threads, retrieval, waits and timers.
#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

#include "internal.h"

using namespace pfmsg;

namespace {

using Lock = std::unique_lock<std::mutex>;

// The limit covers only the posted deque. Sent messages, the quit flag, timers and paint marks are
// kept elsewhere and don't count towards it.
constexpr size_t kPostQuota = 10000;  // posted messages a queue holds at most
constexpr auto kHungAfter = std::chrono::seconds(5);

// Ends the calling thread's queue when the thread ends.
struct QueueGuard {
  // Setting this flag is what makes a thread touch t_guard, so a thread that never gets a queue
  // has no guard to run at exit.
  bool armed = false;
  ~QueueGuard();
};

thread_local Queue* t_queue = nullptr;
// Stays true once the queue is gone, so that code running later in the thread's exit can't create
// a second queue that nothing would delete.
thread_local bool t_queueEnded = false;
thread_local QueueGuard t_guard;
// The cross-thread message whose procedure is running on this thread, or null. HandleSentMessages
// saves and restores it around each call, so nested handling unwinds correctly.
thread_local SentMessage* t_currentSent = nullptr;

// The mutex is allocated and never deleted, so it stays usable while threads and static objects
// are being torn down. Where both locks are needed, this one is taken before the kernel lock; the
// reverse order could deadlock with Wake.
std::mutex& HookMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

Queue* QueueOfLocked(DWORD threadId) {
  auto& queues = St().queues;
  auto it = queues.find(threadId);
  return it == queues.end() ? nullptr : it->second;
}

// Calls the wake hook of a thread's queue, if it has one. Called with no lock
// held; holding the hook lock lets PfSetQueueWakeHook wait for running calls.
void Wake(DWORD threadId) {
  // The hook runs with this lock held and the mutex is not recursive, so a hook must not call
  // PfSetQueueWakeHook or do anything that leads back into Wake on the same thread.
  std::lock_guard<std::mutex> hookLock(HookMutex());
  PfQueueWakeHook hook = nullptr;
  void* context = nullptr;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    // The queue is looked up again by thread id because the caller has released the kernel lock
    // since the arrival. If the thread has ended meanwhile, the lookup finds nothing and no freed
    // queue is touched.
    Queue* q = QueueOfLocked(threadId);
    if (!q || !q->hook) return;
    hook = q->hook;
    context = q->hookContext;
  }
  hook(context);
}

// Something arrived for q: wake its waiters; true when its hook must be called.
bool ArrivedLocked(Queue* q, DWORD bits) {
  q->changeBits |= bits;
  PfKernelNotifyAllLocked();
  return q->hook != nullptr;
}

// Sets no change bit, because a timer counts as input only when it falls due. The new generation
// makes a blocked wait return and work out its delay again, for example when a 50 ms timer is
// added during a wait of 10 seconds.
bool TimersChangedLocked(Queue* q) {
  q->timerGeneration++;
  PfKernelNotifyAllLocked();
  return q->hook != nullptr;
}

// A thread that last looked 6 seconds ago is hung if it is busy in its own code, but not if it is
// inside a wait of this layer, where waiting is above zero.
bool HungLocked(const Queue* q) { return q->waiting.load() == 0 && Clock::now() - q->lastLook > kHungAfter; }

// Rounds up, so a timer 0.2 ms away gives 1 and the wait doesn't end just before it is due and
// spin. The result is capped at INFINITE - 1, so that a very long finite delay is not taken for an
// endless one.
DWORD MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(when - now).count();
  return ms >= (long long)INFINITE ? INFINITE - 1 : (DWORD)ms;
}

// Adapts a lambda to the extra condition of PfWaitObjects. The condition reads state guarded by
// the kernel lock and is evaluated with it held, so it must not take that lock or call a window
// procedure.
class WaitFor : public PfWaitExtra {
 public:
  template <class F>
  explicit WaitFor(F f) : m_ready(std::move(f)) {}
  bool ReadyLocked() override { return m_ready(); }

 private:
  std::function<bool()> m_ready;
};

// Marks a queue as waiting (it is not hung while it waits).
struct WaitingScope {
  explicit WaitingScope(Queue* q) : m_q(q) {
    if (m_q) m_q->waiting++;
  }
  ~WaitingScope() {
    if (m_q) m_q->waiting--;
  }
  Queue* m_q;
};

// Filter of GetMessage and PeekMessage.
struct Filter {
  HWND hwnd = nullptr;
  bool threadOnly = false;
  UINT min = 0;
  UINT max = 0;

  // WM_QUIT passes whatever the range, and 0 to 0 means no limit. When min is above max the range
  // wraps around: with min 10 and max 5, messages 12 and 3 pass and 7 does not.
  bool RangeHas(UINT message) const {
    if (message == WM_QUIT || (min == 0 && max == 0)) return true;
    if (min <= max) return message >= min && message <= max;
    return message >= min || message <= max;
  }
  // Walks up the parent chain, so filtering on a window also takes messages for its descendants. A
  // thread message has no target and is refused when a window is given, but accepted when there is
  // no window filter or threadOnly is set.
  bool WindowHasLocked(HWND target) const {
    if (threadOnly) return target == nullptr;
    if (!hwnd) return true;
    for (HWND h = target; h && h != HWND_MESSAGE;) {
      if (h == hwnd) return true;
      Window* w = FindWindowLocked(h);
      if (!w) return false;
      h = w->parent;
    }
    return false;
  }
};

// Checks the window filter: null, (HWND)-1 or a window of the calling thread.
bool ResolveFilterLocked(HWND hwnd, UINT min, UINT max, Filter& f) {
  f.min = min;
  f.max = max;
  f.hwnd = nullptr;
  f.threadOnly = false;
  if (hwnd == (HWND)(LONG_PTR)-1) {
    f.threadOnly = true;
    return true;
  }
  if (hwnd) {
    Window* w = FindWindowLocked(hwnd);
    if (!w || w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    f.hwnd = hwnd;
  }
  return true;
}

// The next message for the filter: posted messages in order, then the quit
// request, then the earliest due timer.
bool TakeLocked(Queue* q, const Filter& f, bool remove, MSG* out) {
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (f.RangeHas(it->message) && f.WindowHasLocked(it->hwnd)) {
      *out = *it;
      if (remove) q->posted.erase(it);
      return true;
    }
  }
  // The quit request ignores both the range and the window filter. It is a flag rather than a
  // posted message, so it comes out after the matching posted messages, and several requests
  // before it is taken merge into one with the last exit code.
  if (q->quit) {
    *out = MSG{nullptr, WM_QUIT, (WPARAM)(LONG_PTR)q->quitCode, 0, GetTickCount(), {0, 0}};
    if (remove) q->quit = false;
    return true;
  }
  if (f.RangeHas(WM_PAINT)) {
    // A paint mark is not cleared here even when remove is true. The same WM_PAINT is returned
    // again until PfSetPaintPending clears the mark or the window's messages are purged.
    for (uintptr_t h : q->paintPending) {
      if (f.WindowHasLocked((HWND)h)) {
        *out = MSG{(HWND)h, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
        return true;
      }
    }
  }
  if (f.RangeHas(WM_TIMER)) {
    Clock::time_point now = Clock::now();
    Timer* best = nullptr;
    for (Timer& t : q->timers)
      if (t.due <= now && f.WindowHasLocked(t.hwnd) && (!best || t.due < best->due)) best = &t;
    if (best) {
      *out = MSG{best->hwnd, WM_TIMER, best->id, (LPARAM)best->proc, GetTickCount(), {0, 0}};
      // The next due time counts from now and not from the old due time, so missed periods are
      // dropped. A 100 ms timer taken 350 ms late yields one message and is next due 100 ms from
      // now.
      if (remove) best->due = now + std::chrono::milliseconds(best->period);
      return true;
    }
  }
  return false;
}

// Uses the same search as retrieval, so a wait ends only for something that TakeLocked would
// return for this filter.
bool HasMessageLocked(Queue* q, const Filter& f) {
  MSG unused;
  return TakeLocked(q, f, false, &unused);
}

// Time to the next timer the filter takes (0 when one is due).
DWORD NextTimerDelayLocked(Queue* q, const Filter& f) {
  if (!f.RangeHas(WM_TIMER)) return INFINITE;
  Clock::time_point now = Clock::now();
  DWORD best = INFINITE;
  for (Timer& t : q->timers)
    if (f.WindowHasLocked(t.hwnd)) best = std::min(best, MillisecondsUntil(t.due, now));
  return best;
}

// The thread looks at its queue: what arrived so far is no longer new.
void LookLocked(Queue* q) {
  q->changeBits = 0;
  q->lastLook = Clock::now();
}

// Input of the kinds in mask that arrived since the thread last looked; a
// timer counts once it falls due after that look.
bool NewInputLocked(Queue* q, DWORD mask) {
  if (q->changeBits & mask) return true;
  if (mask & QS_TIMER) {
    Clock::time_point now = Clock::now();
    for (Timer& t : q->timers)
      if (t.due > q->lastLook && t.due <= now) return true;
  }
  return false;
}

// Time to the next timer that will count as new input.
DWORD NextNewTimerDelayLocked(Queue* q, DWORD mask) {
  if (!(mask & QS_TIMER)) return INFINITE;
  Clock::time_point now = Clock::now();
  DWORD best = INFINITE;
  for (Timer& t : q->timers)
    if (t.due > q->lastLook) best = std::min(best, MillisecondsUntil(t.due, now));
  return best;
}

// Handles the messages that other threads sent to the calling thread's
// windows; true when it handled any.
bool HandleSentMessages(Queue* q) {
  // A null queue belongs to a thread whose queue has ended, which owns no windows to receive
  // anything.
  if (!q) return false;
  bool any = false;
  for (;;) {
    std::shared_ptr<SentMessage> rec;
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> lock(PfKernelMutex());
      if (q->sent.empty()) {
        // Cleared only once the list is empty and under the same lock as that test, so a message
        // arriving right after sets the bit again.
        q->changeBits &= ~(DWORD)QS_SENDMESSAGE;
        return any;
      }
      rec = q->sent.front();
      q->sent.pop_front();
      q->lastLook = Clock::now();
      Window* w = FindWindowLocked(rec->hwnd);
      if (!w || w->threadId != q->threadId) {
        // The window went away or is not this thread's. Marking the record done with handled still
        // false releases the sender, which then fails with an invalid window error.
        rec->done = true;
        PfKernelNotifyAllLocked();
        continue;
      }
      // The procedure is copied under the lock and called after it is released, because it may
      // itself post, send or destroy windows, which all take the kernel lock.
      proc = w->proc;
    }
    any = true;
    // The sender gets its answer even if the procedure throws.
    struct Reply {
      SentMessage* rec;
      SentMessage* previous;
      LRESULT result = 0;
      bool handled = false;
      ~Reply() {
        t_currentSent = previous;
        // The result is written under the kernel lock because the sender tests done under it. The
        // shared pointer declared before this object keeps the record alive until the destructor
        // has finished, even if the sender has already given up.
        std::lock_guard<std::mutex> lock(PfKernelMutex());
        rec->result = result;
        rec->handled = handled;
        rec->done = true;
        PfKernelNotifyAllLocked();
      }
    } reply{rec.get(), t_currentSent};
    t_currentSent = rec.get();
    reply.result = CallProc(proc, rec->hwnd, rec->message, rec->wParam, rec->lParam);
    reply.handled = true;
  }
}

// Posts to a queue; false (with the error set) when the queue is full.
bool PostLocked(Queue* q, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool* wake) {
  // A quit is never refused: it is how a thread whose queue is flooded is asked to end.
  if (q->posted.size() >= kPostQuota && message != WM_QUIT) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  q->posted.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}});
  *wake = ArrivedLocked(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
  return true;
}

// Sends a message; wait false leaves a message to another thread's window
// without waiting. Returns false with the error set when it was not handled.
bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout, bool wait,
          LRESULT* result) {
  *result = 0;
  std::shared_ptr<SentMessage> rec;
  Queue* self;
  DWORD owner;
  bool wake;
  {
    Lock lock(PfKernelMutex());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    // Within one thread a send is a plain call, so the flags, the timeout and wait have no effect,
    // and messages already in the queue are not overtaken in any list.
    if (w->threadId == GetCurrentThreadId()) {
      WNDPROC proc = w->proc;
      lock.unlock();
      *result = CallProc(proc, hwnd, message, wParam, lParam);
      return true;
    }
    self = CurrentQueueLocked(true);
    // Tested before the record is queued, so a message refused for this reason is never delivered.
    if ((flags & SMTO_ABORTIFHUNG) && HungLocked(w->queue)) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    // The record is shared because either side may let go first. A sender that times out returns
    // while the record stays queued, and the owner may still run the procedure later with these
    // arguments.
    rec = std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam});
    w->queue->sent.push_back(rec);
    owner = w->threadId;
    wake = ArrivedLocked(w->queue, QS_SENDMESSAGE);
  }
  if (wake) Wake(owner);
  if (!wait) return true;

  // While it waits, the sender answers messages sent to its own windows. Without that, two threads
  // sending to each other would both block for good. SMTO_BLOCK turns this off.
  bool handleSent = self && !(flags & SMTO_BLOCK);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout == INFINITE ? 0 : timeout);
  WaitingScope waiting(self);
  for (;;) {
    if (handleSent) HandleSentMessages(self);
    DWORD delay = INFINITE;
    {
      std::lock_guard<std::mutex> lock(PfKernelMutex());
      // Tested before the deadline, so an answer that is already there is delivered even if the
      // time has also run out.
      if (rec->done) {
        *result = rec->result;
        if (!rec->handled) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return rec->handled;
      }
      if (timeout != INFINITE) {
        Clock::time_point now = Clock::now();
        if (now >= deadline) {
          Queue* q = QueueOfLocked(owner);
          if (!(flags & SMTO_NOTIMEOUTIFNOTHUNG) || !q || HungLocked(q)) {
            SetLastError(ERROR_TIMEOUT);
            return false;
          }
          // Not hung: look again when it could have become so.
          delay = std::max<DWORD>(10, MillisecondsUntil(q->lastLook + kHungAfter, now));
        } else {
          delay = MillisecondsUntil(deadline, now);
        }
      }
    }
    // Also ends the wait when something is sent to this thread, so the loop can handle it and then
    // go on waiting for its own answer.
    WaitFor ready([&] { return rec->done || (handleSent && !self->sent.empty()); });
    PfWaitObjects(0, nullptr, FALSE, delay, &ready);
  }
}

// Ends the calling thread's queue: at thread exit through the guard, or earlier
// through the base layer's exit hook so that a wait on the thread's handle
// finds its windows gone.
void EndCurrentQueue() {
  Queue* q = t_queue;
  if (!q) return;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    // The thread's windows go without messages: no procedure can run on a
    // thread that has ended.
    std::vector<Window*> own;
    for (auto& entry : St().windows)
      if (entry.second->queue == q) own.push_back(entry.second);
    // The windows are collected first because RemoveWindowLocked takes each one out of the table,
    // which must not happen while the table is being iterated.
    for (Window* w : own) RemoveWindowLocked(w);
    // Releases senders on other threads that are still waiting; with handled false, their sends
    // fail.
    for (auto& rec : q->sent) rec->done = true;
    q->sent.clear();
    St().queues.erase(q->threadId);
    PfKernelNotifyAllLocked();
  }
  t_queue = nullptr;
  t_queueEnded = true;
  // Other threads reach a queue through the table or through a window, and both links were removed
  // under the lock, so the queue can be deleted without it.
  delete q;
}

QueueGuard::~QueueGuard() { EndCurrentQueue(); }

const bool g_exitHookAdded = (PfAddThreadExitHook(EndCurrentQueue), true);

}  // namespace

namespace pfmsg {

Queue* CurrentQueueLocked(bool create) {
  // Returns null when the thread's queue has ended, even with create true, so callers must be
  // ready for that.
  if (t_queue || !create || t_queueEnded) return t_queue;
  Queue* q = new Queue;
  q->threadId = GetCurrentThreadId();
  q->lastLook = Clock::now();
  St().queues[q->threadId] = q;
  t_queue = q;
  t_guard.armed = true;  // registers the guard's destruction at thread exit
  return q;
}

void PurgeWindowMessagesLocked(Window* w) {
  Queue* q = w->queue;
  HWND hwnd = (HWND)w->handle;
  std::erase_if(q->posted, [&](const MSG& m) { return m.hwnd == hwnd; });
  q->paintPending.erase(w->handle);
  // The generation changes only when a timer was really removed. A wait in progress then works out
  // its delay without it.
  if (std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd; })) q->timerGeneration++;
  std::erase_if(q->sent, [&](const std::shared_ptr<SentMessage>& rec) {
    if (rec->hwnd != hwnd) return false;
    // A sender blocked on this window wakes through the notification below and fails, where
    // otherwise it could wait forever for a window that is gone.
    rec->done = true;
    return true;
  });
  PfKernelNotifyAllLocked();
}

}  // namespace pfmsg

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without a window this becomes a thread message to the caller, which creates the caller's queue
  // if it has none.
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), message, wParam, lParam);
  bool wake = false;
  DWORD owner;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    owner = w->threadId;
    if (!PostLocked(w->queue, hwnd, message, wParam, lParam, &wake)) return FALSE;
  }
  if (wake) Wake(owner);
  return TRUE;
}

BOOL PfPostMessageFront(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  bool wake = false;
  DWORD owner;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    owner = w->threadId;
    Queue* q = w->queue;
    if (q->posted.size() >= kPostQuota) {
      SetLastError(ERROR_NOT_ENOUGH_QUOTA);
      return FALSE;
    }
    // Goes ahead of everything already posted, so two calls in a row come out in reverse order.
    // Unlike PostLocked, the quota check here also applies to WM_QUIT.
    q->posted.push_front(MSG{hwnd, message, wParam, lParam, GetTickCount(), {0, 0}});
    wake = ArrivedLocked(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
  }
  if (wake) Wake(owner);
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    // A thread can create only its own queue. Posting to another thread fails until that thread
    // has made one, for example by calling PeekMessage.
    Queue* q = threadId == GetCurrentThreadId() ? CurrentQueueLocked(true) : QueueOfLocked(threadId);
    if (!q) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    if (!PostLocked(q, nullptr, message, wParam, lParam, &wake)) return FALSE;
  }
  if (wake) Wake(threadId);
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  // A failed send still returns 0, since Send clears the result first. Only the last error tells
  // this from a procedure that answered 0.
  Send(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, true, &result);
  return result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                           PDWORD_PTR result) {
  LRESULT r;
  bool ok = Send(hwnd, message, wParam, lParam, flags, timeout, true, &r);
  if (result) *result = ok ? (DWORD_PTR)r : 0;
  return ok ? TRUE : FALSE;
}

BOOL SendNotifyMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT unused;
  return Send(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, false, &unused) ? TRUE : FALSE;
}

BOOL InSendMessage() { return t_currentSent ? TRUE : FALSE; }

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  // Errors return -1, which counts as true in a plain loop condition, so callers must test for it
  // separately from the 0 that stands for WM_QUIT.
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  Queue* q;
  Filter f;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    q = CurrentQueueLocked(true);
    if (!q) {
      SetLastError(ERROR_INVALID_FUNCTION);
      return -1;
    }
    if (!ResolveFilterLocked(hwnd, filterMin, filterMax, f)) return -1;
  }
  const PfWindowHooks& hooks = Hooks();
  // A message that arrived while the loop waited goes out before the pump runs
  // anything more: its receiver may end the loop that asked for it.
  bool waited = false;
  for (;;) {
    const bool pumped = !waited;
    if (pumped && hooks.pump) hooks.pump();
    waited = false;
    HandleSentMessages(q);
    DWORD delay = INFINITE;
    uint64_t generation = 0;
    bool took = false;
    {
      std::lock_guard<std::mutex> lock(PfKernelMutex());
      // A message handled just now may have destroyed the filter window.
      if (f.hwnd && !FindWindowLocked(f.hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
      }
      LookLocked(q);
      took = TakeLocked(q, f, true, msg);
      if (!took) {
        // Something was sent after HandleSentMessages found the list empty. It is handled before
        // any wait, and the loop starts again with the pump.
        if (!q->sent.empty()) continue;
        delay = NextTimerDelayLocked(q, f);
        // Read under the same lock as the delay. If a timer is set or killed between here and the
        // wait, the numbers differ and the wait ends at once instead of using an outdated delay.
        generation = q->timerGeneration;
      }
    }
    if (took) {
      if (hooks.taken) hooks.taken(msg);
      return msg->message == WM_QUIT ? 0 : 1;
    }
    if (!pumped) continue;  // nothing came with the wait: the pump runs before the next
    WaitingScope waiting(q);
    // When the hook does the waiting it replaces the wait below. The next round then skips the
    // pump and looks for a message first.
    if (hooks.wait && hooks.wait(delay)) {
      waited = true;
      continue;
    }
    WaitFor ready([&] { return !q->sent.empty() || q->timerGeneration != generation || HasMessageLocked(q, f); });
    PfWaitObjects(0, nullptr, FALSE, delay, &ready);
  }
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Queue* q;
  Filter f;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    q = CurrentQueueLocked(true);
    if (!q) return FALSE;
    if (!ResolveFilterLocked(hwnd, filterMin, filterMax, f)) return FALSE;
  }
  if (auto pump = Hooks().pump) pump();
  HandleSentMessages(q);
  bool took;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    // The pump or a sent message may have destroyed the filter window since it was checked above.
    if (f.hwnd && !FindWindowLocked(f.hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    LookLocked(q);
    took = TakeLocked(q, f, (removeFlags & PM_REMOVE) != 0, msg);
  }
  // The hook hears only of messages that really left the queue, so one that is peeked several
  // times is reported once, when it is removed.
  if (took && (removeFlags & PM_REMOVE))
    if (auto taken = Hooks().taken) taken(msg);
  return took ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only the procedure of a live timer is called, never an arbitrary lParam.
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> lock(PfKernelMutex());
      if (Queue* q = CurrentQueueLocked(false)) {
        // All four values are compared with the thread's timers, so a message whose timer was
        // killed or given another procedure after retrieval is dropped without a call.
        for (Timer& t : q->timers)
          if (t.hwnd == msg->hwnd && t.id == msg->wParam && (LPARAM)t.proc == msg->lParam) proc = t.proc;
      }
    }
    if (proc) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Window* w = FindWindowLocked(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Procedures run on the thread that owns the window, so a message for another thread's window
    // is refused here and not passed on.
    if (w->threadId != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    proc = w->proc;
  }
  return CallProc(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (auto translate = Hooks().translate) return msg ? translate(msg) : FALSE;
  return FALSE;
}

void PostQuitMessage(int exitCode) {
  bool wake;
  DWORD self;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Queue* q = CurrentQueueLocked(true);
    if (!q) return;
    q->quit = true;
    q->quitCode = exitCode;
    self = q->threadId;
    wake = ArrivedLocked(q, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
  }
  if (wake) Wake(self);
}

BOOL WaitMessage() {
  return MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask) {
  // One place is kept for the queue itself, so at most MAXIMUM_WAIT_OBJECTS - 1 handles are
  // accepted.
  if (count >= MAXIMUM_WAIT_OBJECTS || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<PfKernelObject*> objects;
  // Each handle is turned into a referenced object, so closing the handle during the wait can't
  // free it. The destructor drops the references on every return, including when a later handle
  // turns out to be invalid.
  struct Release {
    std::vector<PfKernelObject*>& objects;
    ~Release() {
      for (PfKernelObject* o : objects) o->Release();
    }
  } release{objects};
  for (DWORD i = 0; i < count; ++i) {
    PfKernelObject* o = PfRefHandle(handles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(o);
  }
  // With no handles there is nothing to wait for together with the input, so the plain path is
  // enough.
  if (count == 0) waitAll = FALSE;
  Queue* q;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    q = CurrentQueueLocked(true);
  }
  if (!q) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return WAIT_FAILED;
  }
  // Input is reported as the index after the last handle: with 2 handles, results 0 and 1 are the
  // handles and 2 is the queue.
  const DWORD input = WAIT_OBJECT_0 + count;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
  WaitingScope waiting(q);
  for (;;) {
    // Sent messages are handled in any case, but they end the wait only if the caller asked for
    // QS_SENDMESSAGE.
    if (HandleSentMessages(q) && (wakeMask & QS_SENDMESSAGE)) return input;
    DWORD delay;
    uint64_t generation;
    {
      std::lock_guard<std::mutex> lock(PfKernelMutex());
      delay = NextNewTimerDelayLocked(q, wakeMask);
      generation = q->timerGeneration;
      if (milliseconds != INFINITE) delay = std::min(delay, MillisecondsUntil(deadline, Clock::now()));
    }
    // Why the queue ended the wait: 1 sent messages to handle, 2 timers
    // changed, 3 input (with every object when waitAll).
    int why = 0;
    WaitFor ready([&] {
      if (!q->sent.empty()) return (why = 1) != 0;
      if (q->timerGeneration != generation) return (why = 2) != 0;
      if (!NewInputLocked(q, wakeMask)) return false;
      if (waitAll) {
        for (PfKernelObject* o : objects)
          if (!o->IsSignaledLocked()) return false;
        // The objects are consumed only once all of them are signaled and input is there, in one
        // step under the lock. Until then none is taken, so other waiters can still get them.
        for (PfKernelObject* o : objects) o->OnWaitSatisfiedLocked();
      }
      return (why = 3) != 0;
    });
    // For waitAll the objects are not passed on, since a wait on them could finish without any
    // input. The condition above tests them itself.
    DWORD r = waitAll ? PfWaitObjects(0, nullptr, FALSE, delay, &ready)
                      : PfWaitObjects(count, objects.data(), FALSE, delay, &ready);
    if (r == WAIT_FAILED) return r;
    if (r == WAIT_TIMEOUT) {
      if (milliseconds != INFINITE && Clock::now() >= deadline) return WAIT_TIMEOUT;
      continue;  // a timer fell due: look again
    }
    // When the condition ended the wait for reason 1 or 2, nothing is returned and the loop
    // handles the sent messages or works out the delay again.
    if (waitAll) {
      if (why == 3) return WAIT_OBJECT_0;
    } else if (r < input) {
      return r;
    } else if (why == 3) {
      return input;
    }
  }
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  // An elapse of 0 becomes USER_TIMER_MINIMUM, so a timer can't be due all the time.
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  bool wake;
  DWORD owner;
  UINT_PTR result;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Queue* q;
    if (hwnd) {
      Window* w = FindWindowLocked(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      q = w->queue;
    } else {
      q = CurrentQueueLocked(true);
      if (!q) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return 0;
      }
    }
    Timer* timer = nullptr;
    if (hwnd || id) {
      // Setting an existing timer again changes its period and procedure and restarts its
      // countdown, without adding a second one.
      for (Timer& t : q->timers)
        if (t.hwnd == hwnd && t.id == id) timer = &t;
    }
    if (!timer) {
      // A thread timer that does not exist yet gets an id of its own.
      if (!hwnd) id = St().nextThreadTimer++;
      q->timers.push_back(Timer{hwnd, id, 0, nullptr, {}});
      // Taken after push_back, because growing the vector moves its elements and makes earlier
      // pointers invalid.
      timer = &q->timers.back();
    }
    timer->period = elapse;
    timer->proc = proc;
    timer->due = Clock::now() + std::chrono::milliseconds(elapse);
    // A window timer may have id 0, but 0 as a result means failure, so 1 is returned for it.
    // KillTimer still needs the original id 0.
    result = id ? id : 1;
    owner = q->threadId;
    wake = TimersChangedLocked(q);
  }
  if (wake) Wake(owner);
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  bool wake;
  DWORD owner;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Queue* q;
    if (hwnd) {
      Window* w = FindWindowLocked(hwnd);
      if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      q = w->queue;
    } else {
      q = CurrentQueueLocked(false);
    }
    // WM_TIMER messages are made from this list at retrieval and not stored by SetTimer, so
    // removing the entry also cancels a tick that is due but not yet taken.
    if (!q || !std::erase_if(q->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; })) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    owner = q->threadId;
    wake = TimersChangedLocked(q);
  }
  if (wake) Wake(owner);
  return TRUE;
}

void PfSetQueueWakeHook(PfQueueWakeHook hook, void* context) {
  // Waits for a hook that is running in Wake. Once this returns, the previous hook is no longer
  // called and its context can be released.
  std::lock_guard<std::mutex> hookLock(HookMutex());
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  if (Queue* q = CurrentQueueLocked(true)) {
    q->hook = hook;
    q->hookContext = hook ? context : nullptr;
  }
}

DWORD PfGetQueueWakeDelay() {
  std::lock_guard<std::mutex> lock(PfKernelMutex());
  Queue* q = CurrentQueueLocked(true);
  if (!q) return INFINITE;
  if (!q->sent.empty() || !q->posted.empty() || q->quit || !q->paintPending.empty()) return 0;
  // An empty filter accepts every window and message, so this is the time to the thread's nearest
  // timer, or INFINITE if it has none.
  return NextTimerDelayLocked(q, Filter{});
}

BOOL PfSetPaintPending(HWND hwnd, BOOL pending) {
  bool wake = false;
  DWORD owner;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    owner = w->threadId;
    if (!pending) {
      w->queue->paintPending.erase(w->handle);
      return TRUE;
    }
    // A window that is already marked causes no new input bit and no wake, so repeated requests
    // before the paint cost nothing more.
    if (!w->queue->paintPending.insert(w->handle).second) return TRUE;
    wake = ArrivedLocked(w->queue, QS_PAINT);
  }
  if (wake) Wake(owner);
  return TRUE;
}
