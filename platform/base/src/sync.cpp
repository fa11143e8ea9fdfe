/*
 * Builds events, threads, waits and locks with Windows-style calls on top of pthreads. Handles are
 * numbers in a table that lead to reference-counted objects; a call takes a reference for as long
 * as it uses the object, so closing a handle elsewhere cannot destroy it midway. Object states
 * share one kernel mutex and one condition variable: whoever makes an object signaled notifies all
 * waiters, and each checks its own objects again. The classes at the end wrap these calls, while
 * CCriticalSection uses a pthread mutex of its own.
 */
#include "platform/sync.h"

#include "platform/signal_stack.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Never destroyed: a thread may still wait on it while the process exits, and
// destroying a condition variable that has waiters does not return.
std::condition_variable& KernelCond() {
  static std::condition_variable* c = new std::condition_variable;
  return *c;
}

// Numbers start at 0x1000, grow by 4 and are not handed out again after closing, so a stale handle
// is reported as invalid instead of reaching a newer object.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, PfKernelObject*> objects;
  uintptr_t next = 0x1000;
};
HandleTable& Handles() {
  static HandleTable* t = new HandleTable;  // never destroyed: threads may outlive static destruction
  return *t;
}

// With automatic reset a satisfied wait clears the state under the kernel lock, so one SetEvent
// lets one waiter through; with manual reset it stays set until it is reset.
class EventObject : public PfKernelObject {
 public:
  EventObject(bool manual, bool state) : m_manual(manual), m_state(state) {}
  bool IsSignaledLocked() const override { return m_state; }
  void OnWaitSatisfiedLocked() override {
    if (!m_manual) m_state = false;
  }
  bool m_manual;
  bool m_state;
};

// Signaled once the routine and the exit hooks have finished. The object outlives the native
// thread for as long as a handle or a waiter still refers to it.
class ThreadObject : public PfKernelObject {
 public:
  bool IsSignaledLocked() const override { return m_done; }
  LPTHREAD_START_ROUTINE m_start = nullptr;
  LPVOID m_param = nullptr;
  DWORD m_id = 0;
  DWORD m_exitCode = STILL_ACTIVE;
  bool m_done = false;
  int m_suspendCount = 0;                   // guarded by the kernel lock
  int m_priority = THREAD_PRIORITY_NORMAL;  // guarded by the kernel lock
  pthread_t m_native{};
  bool m_started = false;
};

std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local ThreadObject* t_threadObject = nullptr;

// Stands for whichever thread uses it and is not in the handle table, so the priority functions
// test for it before any look-up. Table numbers are multiples of 4 and cannot equal it.
HANDLE const kCurrentThreadPseudo = (HANDLE)(intptr_t)-2;

void ApplyPriority(pthread_t thread, int priority) {
  // Real-time scheduling needs privileges; where it is refused the thread keeps
  // the normal policy, which is what an unprivileged process gets anyway.
  if (priority >= THREAD_PRIORITY_HIGHEST) {
    sched_param sp{};
    sp.sched_priority = priority >= THREAD_PRIORITY_TIME_CRITICAL ? sched_get_priority_max(SCHED_FIFO) : 1;
    pthread_setschedparam(thread, SCHED_FIFO, &sp);
  }
}

// Returns the object with a reference that the caller must release, or null for an unknown handle
// or another kind of object. In the latter case the reference is given back here.
template <class T>
T* RefAs(HANDLE h) {
  PfKernelObject* o = PfRefHandle(h);
  if (!o) return nullptr;
  T* t = dynamic_cast<T*>(o);
  if (!t) o->Release();
  return t;
}

}  // namespace

std::mutex& PfKernelMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Everyone has to be woken because waiters for different objects share the one condition; waking a
// single thread could pick one that is not concerned. The caller holds the kernel mutex.
void PfKernelNotifyAllLocked() { KernelCond().notify_all(); }

// The table takes over the creator's reference without adding one, and CloseHandle later releases
// it.
HANDLE PfNewHandle(PfKernelObject* object) {
  if (!object) return nullptr;
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t id = t.next;
  t.next += 4;
  t.objects[id] = object;
  return (HANDLE)id;
}

PfKernelObject* PfRefHandle(HANDLE handle) {
  HandleTable& t = Handles();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find((uintptr_t)handle);
  if (it == t.objects.end()) return nullptr;
  // The count goes up while the table is still locked; otherwise CloseHandle on another thread
  // could drop the last reference between the look-up and this line.
  it->second->AddRef();
  return it->second;
}

BOOL CloseHandle(HANDLE handle) {
  PfKernelObject* object = nullptr;
  {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find((uintptr_t)handle);
    if (it != t.objects.end()) {
      object = it->second;
      t.objects.erase(it);
    }
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Released outside the table lock, so a destructor run from here does not hold up handle
  // look-ups. Waiters with their own reference keep the object alive.
  object->Release();
  return TRUE;
}

// The caller must hold a reference to each object for the whole wait. Returns WAIT_OBJECT_0 plus
// the lowest signaled index, or plus count when the extra condition is ready; for a wait on all
// objects, success is plain WAIT_OBJECT_0.
DWORD PfWaitObjects(DWORD count, PfKernelObject* const* objects, BOOL waitAll, DWORD milliseconds, PfWaitExtra* extra) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !extra)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // Fixed once before the loop, so wake-ups meant for other waiters do not lengthen the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> lock(PfKernelMutex());
  for (;;) {
    if (waitAll && count > 0) {
      bool all = true;
      for (DWORD i = 0; i < count && all; ++i) all = objects[i]->IsSignaledLocked();
      // Nothing is consumed until all are signaled under the same lock. An auto-reset event
      // therefore stays available to other threads while this wait still lacks another object.
      if (all) {
        for (DWORD i = 0; i < count; ++i) objects[i]->OnWaitSatisfiedLocked();
        return WAIT_OBJECT_0;
      }
    } else {
      for (DWORD i = 0; i < count; ++i) {
        if (objects[i]->IsSignaledLocked()) {
          objects[i]->OnWaitSatisfiedLocked();
          return WAIT_OBJECT_0 + i;
        }
      }
    }
    if (extra && extra->ReadyLocked()) return WAIT_OBJECT_0 + count;
    if (milliseconds == 0) return WAIT_TIMEOUT;
    if (milliseconds == INFINITE) {
      KernelCond().wait(lock);
    } else if (KernelCond().wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look after the time-out, as a signal may have raced it.
      milliseconds = 0;
    }
  }
}

// Turns the handles into referenced objects first and holds those references until the wait ends.
// One invalid handle fails the whole call, after the references taken so far are given back.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<PfKernelObject*> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    PfKernelObject* o = PfRefHandle(handles[i]);
    if (!o) {
      for (PfKernelObject* p : objects) p->Release();
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(o);
  }
  DWORD r = PfWaitObjects(count, objects.data(), waitAll, milliseconds);
  for (PfKernelObject* p : objects) p->Release();
  return r;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, TRUE, milliseconds);
}

// The name and the first argument are ignored, so two events created with the same name are
// separate objects.
HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, LPCTSTR) {
  return PfNewHandle(new EventObject(manualReset != 0, initialState != 0));
}

// The operation is 0 to reset, 1 to set and 2 to pulse. A reset wakes nobody, since it cannot
// satisfy a wait.
static BOOL SetEventState(HANDLE event, int op) {
  EventObject* e = RefAs<EventObject>(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    if (op == 0) {
      e->m_state = false;
    } else {
      e->m_state = true;
      PfKernelNotifyAllLocked();
    }
  }
  if (op == 2) {
    // Pulse: give the waiters that are already blocked a chance, then reset.
    std::this_thread::yield();
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    e->m_state = false;
  }
  e->Release();
  return TRUE;
}

BOOL SetEvent(HANDLE event) { return SetEventState(event, 1); }
BOOL ResetEvent(HANDLE event) { return SetEventState(event, 0); }
BOOL PulseEvent(HANDLE event) { return SetEventState(event, 2); }

// ---------------------------------------------------------------------------

// Never destroyed, as the kernel lock: threads may end while the process exits.
struct ExitHooks {
  std::mutex mutex;
  std::vector<void (*)()> hooks;
};
static ExitHooks& TheExitHooks() {
  static ExitHooks* h = new ExitHooks;
  return *h;
}

// Hooks cannot be removed, and each thread made by CreateThread runs all those registered by the
// time its routine returns, in order of registration.
void PfAddThreadExitHook(void (*hook)()) {
  ExitHooks& h = TheExitHooks();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.hooks.push_back(hook);
}

static void RunThreadExitHooks() {
  std::vector<void (*)()> hooks;
  {
    ExitHooks& h = TheExitHooks();
    std::lock_guard<std::mutex> lock(h.mutex);
    // The hooks run from a copy without the lock, so a hook may register another one without
    // blocking itself.
    hooks = h.hooks;
  }
  for (auto hook : hooks) hook();
}

// Waits out a suspended start, runs the routine and then the hooks, all on the new thread. Only
// after that is the thread marked as done, so whoever waits for it finds the hooks finished as
// well.
static void* ThreadMain(void* arg) {
  ThreadObject* t = static_cast<ThreadObject*>(arg);
  PfSignalStack signalStack;  // for the fault report
  t_threadId = t->m_id;
  t_threadObject = t;
  {
    std::unique_lock<std::mutex> lock(PfKernelMutex());
    while (t->m_suspendCount > 0) KernelCond().wait(lock);
  }
  DWORD code = t->m_start(t->m_param);
  RunThreadExitHooks();
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    // Stored under the same lock as the done mark, so a waiter that sees the thread ended also
    // reads its final exit code.
    t->m_exitCode = code;
    t->m_done = true;
    PfKernelNotifyAllLocked();
  }
  t_threadObject = nullptr;
  t->Release();  // the running thread's own reference
  return nullptr;
}

// The object has two owners, the returned handle and the running thread. Closing the handle early
// therefore neither stops the thread nor takes its object away.
HANDLE CreateThread(void*, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ThreadObject* t = new ThreadObject;
  t->m_start = start;
  t->m_param = parameter;
  t->m_id = g_nextThreadId.fetch_add(1);
  t->m_suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
  t->AddRef();  // for the running thread
  HANDLE h = PfNewHandle(t);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins these threads; waiting goes through the object's done mark, so the native thread
  // can free its resources by itself.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize) pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
  int rc;
  {
    // The thread waits for this lock before its routine, so it is still
    // there to be named.
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    rc = pthread_create(&t->m_native, &attr, ThreadMain, t);
    if (rc == 0) pthread_setname_np(t->m_native, "pf-thread");
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread exists to give back its reference, so both are dropped here: this one, and the
    // handle's through CloseHandle.
    t->Release();
    CloseHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  t->m_started = true;
  if (threadId) *threadId = t->m_id;
  return h;
}

// Returns the count before the call. A thread created suspended gives 1 and starts; a second call
// gives 0 and changes nothing. The count is looked at only before the routine begins.
DWORD ResumeThread(HANDLE thread) {
  ThreadObject* t = RefAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return (DWORD)-1;
  }
  DWORD previous;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    previous = (DWORD)t->m_suspendCount;
    if (t->m_suspendCount > 0 && --t->m_suspendCount == 0) PfKernelNotifyAllLocked();
  }
  t->Release();
  return previous;
}

// Success means that the number was accepted, not that the scheduler granted it: a refused
// real-time request still returns TRUE, and GetThreadPriority reports the stored value.
BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (thread == kCurrentThreadPseudo) {
    // A thread not made by CreateThread has no object to record the number in, so
    // GetThreadPriority reports normal priority for it.
    if (t_threadObject) {
      std::lock_guard<std::mutex> lock(PfKernelMutex());
      t_threadObject->m_priority = priority;
    }
    ApplyPriority(pthread_self(), priority);
    return TRUE;
  }
  ThreadObject* t = RefAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    t->m_priority = priority;
    // A detached thread's native id must not be used after its end. The done mark is set under
    // this lock, so a thread not yet marked cannot finish while the lock is held.
    if (!t->m_done && t->m_started) ApplyPriority(t->m_native, priority);
  }
  t->Release();
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (thread == kCurrentThreadPseudo) {
    if (!t_threadObject) return THREAD_PRIORITY_NORMAL;
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    return t_threadObject->m_priority;
  }
  ThreadObject* t = RefAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0x7FFFFFFF;  // THREAD_PRIORITY_ERROR_RETURN
  }
  int p;
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    p = t->m_priority;
  }
  t->Release();
  return p;
}

// Gives STILL_ACTIVE until the thread is done, so a routine that returns that same value looks as
// if it were still running.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  ThreadObject* t = RefAs<ThreadObject>(thread);
  if (!t || !exitCode) {
    if (t) t->Release();
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(PfKernelMutex());
    *exitCode = t->m_exitCode;
  }
  t->Release();
  return TRUE;
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudo; }

DWORD GetCurrentThreadId() {
  // Threads created elsewhere get a number at their first call, from the same counter as
  // CreateThread, so the two kinds do not clash.
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

DWORD GetCurrentProcessId() { return (DWORD)getpid(); }

// Counts the processors this thread may run on, not those in the machine; if the set cannot be
// read the answer is false.
bool PfSeveralCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
  return CPU_COUNT(&set) >= 2;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The cast makes the count wrap after 2^32 milliseconds, about 49.7 days. Unsigned subtraction of
// two readings still gives the right interval across one wrap.
DWORD GetTickCount() {
  using namespace std::chrono;
  return (DWORD)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Increment and decrement return the new value, while the exchange functions below return the old
// one.
LONG InterlockedIncrement(LONG volatile* v) { return __atomic_add_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* v) { return __atomic_sub_fetch(v, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* t, LONG v) { return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(LONG volatile* t, LONG v) { return __atomic_fetch_add(t, v, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(LONG volatile* t, LONG exchange, LONG comparand) {
  // On a mismatch the builtin writes the current value into comparand, and on a match comparand
  // already equals it. Either way the old value is returned, and the caller compares it to learn
  // whether the exchange took place.
  __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// ---------------------------------------------------------------------------

CCriticalSection::CCriticalSection() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // The owning thread may lock again without blocking itself, but has to unlock as many times as
  // it locked.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

CCriticalSection::~CCriticalSection() { pthread_mutex_destroy(&m_mutex); }

// A timeout of 120 ms on a busy mutex is waited out in slices of about 50, 50 and 20 ms, with the
// time left measured afresh before each one.
BOOL CCriticalSection::Lock(DWORD timeout) {
  if (timeout == INFINITE) return pthread_mutex_lock(&m_mutex) == 0 ? TRUE : FALSE;
  if (pthread_mutex_trylock(&m_mutex) == 0) return TRUE;
  // The timed lock takes a wall-clock deadline; the wait runs in short slices
  // measured on the monotonic clock, so that a step of the wall clock can
  // neither end it early for good nor stretch it by more than a slice.
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(timeout);
  for (;;) {
    auto left = deadline - steady_clock::now();
    if (left <= steady_clock::duration::zero()) return pthread_mutex_trylock(&m_mutex) == 0 ? TRUE : FALSE;
    long long sliceNs = duration_cast<nanoseconds>(std::min<steady_clock::duration>(left, milliseconds(50))).count();
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    // The sum may exceed one second and must be carried, as timespec needs nanoseconds below
    // 1000000000: 980000000 + 50000000 becomes one more second and 30000000.
    long long ns = until.tv_nsec + sliceNs;
    until.tv_sec += (time_t)(ns / 1000000000);
    until.tv_nsec = (long)(ns % 1000000000);
    int rc = pthread_mutex_timedlock(&m_mutex, &until);
    if (rc == 0) return TRUE;
    if (rc != ETIMEDOUT) return FALSE;
  }
}

BOOL CCriticalSection::Unlock() { return pthread_mutex_unlock(&m_mutex) == 0 ? TRUE : FALSE; }

BOOL CCriticalSection::TryLock() { return pthread_mutex_trylock(&m_mutex) == 0 ? TRUE : FALSE; }

// The first argument becomes the event's initial signaled state; note that CreateEvent takes the
// two flags in the opposite order.
CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCTSTR name, void* sa) {
  m_hObject = ::CreateEvent(sa, manualReset, initiallyOwn, name);
}
CEvent::~CEvent() {
  if (m_hObject) ::CloseHandle(m_hObject);
}
BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }
BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }
BOOL CEvent::PulseEvent() { return ::PulseEvent(m_hObject); }
// Locking means waiting for the event, so success on an auto-reset event also resets it.
BOOL CEvent::Lock(DWORD timeout) { return ::WaitForSingleObject(m_hObject, timeout) == WAIT_OBJECT_0; }

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_object(object) {
  if (initialLock) Lock();
}
CSingleLock::~CSingleLock() { Unlock(); }
BOOL CSingleLock::Lock(DWORD timeout) {
  // A second Lock returns TRUE without locking the object again, so a single Unlock, or the
  // destructor, is enough.
  if (!m_object || m_locked) return m_locked;
  m_locked = m_object->Lock(timeout);
  return m_locked;
}
BOOL CSingleLock::Unlock() {
  // If the object refuses to unlock, the lock still counts as held and the result is FALSE.
  // Unlocking when nothing is held returns TRUE.
  if (m_object && m_locked) m_locked = !m_object->Unlock();
  return !m_locked;
}

// Objects beyond MAXIMUM_WAIT_OBJECTS are left out. Handles are copied without a reference, so the
// objects must stay alive as long as this one; a null entry makes Lock fail with an invalid
// handle.
CMultiLock::CMultiLock(CSyncObject* objects[], DWORD count, BOOL initialLock)
    : m_count(count > MAXIMUM_WAIT_OBJECTS ? MAXIMUM_WAIT_OBJECTS : count) {
  for (DWORD i = 0; i < m_count; ++i) m_handles[i] = objects[i] ? objects[i]->m_hObject : nullptr;
  if (initialLock) Lock();
}

DWORD CMultiLock::Lock(DWORD timeout, BOOL waitForAll) {
  return WaitForMultipleObjects(m_count, m_handles, waitForAll, timeout);
}

// ---------------------------------------------------------------------------

CWinThread::~CWinThread() {
  if (m_hThread) ::CloseHandle(m_hThread);
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
BOOL CWinThread::SetThreadPriority(int priority) { return ::SetThreadPriority(m_hThread, priority); }
int CWinThread::GetThreadPriority() { return ::GetThreadPriority(m_hThread); }

static DWORD WinThreadEntry(LPVOID p) {
  CWinThread* thread = static_cast<CWinThread*>(p);
  UINT code = thread->m_pfnThreadProc(thread->m_pThreadParams);
  // The exit code is read first because the parameters live in the object. Deleting it closes the
  // handle, but the running thread's own reference keeps the kernel object valid.
  if (thread->m_bAutoDelete) delete thread;
  return code;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority, UINT stackSize, DWORD createFlags,
                           void* sa) {
  if (!proc) return nullptr;
  CWinThread* thread = new CWinThread;
  thread->m_pfnThreadProc = proc;
  thread->m_pThreadParams = parameter;
  DWORD id = 0;
  // Always created suspended, so that the handle, the id and the priority are in place before the
  // routine can use them or the object can delete itself. If the caller asked for a suspended
  // start, it must call ResumeThread itself.
  thread->m_hThread = ::CreateThread(sa, stackSize, WinThreadEntry, thread, CREATE_SUSPENDED, &id);
  if (!thread->m_hThread) {
    delete thread;
    return nullptr;
  }
  thread->m_nThreadID = id;
  ::SetThreadPriority(thread->m_hThread, priority);
  if (!(createFlags & CREATE_SUSPENDED)) ::ResumeThread(thread->m_hThread);
  return thread;
}
