// Threads and synchronisation: kernel objects behind handles (events, threads),
// waits on one or several of them, recursive critical sections, locks, worker
// threads, sleeping, tick counts and interlocked counters.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/types.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 0x00000103u

#define CREATE_SUSPENDED 0x00000004u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

// ---------------------------------------------------------------------------
// Kernel objects. Every waitable object derives from PfKernelObject and is
// reached through a HANDLE that is checked on every call (a stale or invented
// handle fails with ERROR_INVALID_HANDLE, it never crashes). One process-wide
// lock guards the signalled states, so a wait on several objects sees them
// together; other modules (the message queues) add their own kinds.
class PfKernelObject {
 public:
  PfKernelObject() = default;
  PfKernelObject(const PfKernelObject&) = delete;
  PfKernelObject& operator=(const PfKernelObject&) = delete;
  virtual ~PfKernelObject() = default;
  // Both called with the kernel lock held.
  virtual bool IsSignaledLocked() const = 0;
  virtual void OnWaitSatisfiedLocked() {}

  void AddRef() { m_refs.fetch_add(1); }
  void Release() {
    if (m_refs.fetch_sub(1) == 1) delete this;
  }

 private:
  std::atomic<int> m_refs{1};
};

// The process-wide kernel lock and the wake-up of every waiter.
std::mutex& PfKernelMutex();
void PfKernelNotifyAllLocked();

// Handle table: PfNewHandle takes over the caller's reference; PfRefHandle
// returns the object with a reference added (release it), or nullptr.
HANDLE PfNewHandle(PfKernelObject* object);
PfKernelObject* PfRefHandle(HANDLE handle);

// Waits for the objects (it takes the kernel lock itself). extra, when given,
// is checked with the lock held and counts as one more object after the last
// (result WAIT_OBJECT_0 + count); it is how message queues join a wait.
class PfWaitExtra {
 public:
  virtual ~PfWaitExtra() = default;
  virtual bool ReadyLocked() = 0;
};
DWORD PfWaitObjects(DWORD count, PfKernelObject* const* objects, BOOL waitAll, DWORD milliseconds,
                    PfWaitExtra* extra = nullptr);

BOOL CloseHandle(HANDLE handle);
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Events: manual reset stays signalled until reset; automatic reset releases
// one waiter and resets itself.
HANDLE CreateEvent(void* securityAttributes, BOOL manualReset, BOOL initialState, LPCTSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL PulseEvent(HANDLE event);

// ---------------------------------------------------------------------------
// Threads.
typedef DWORD(THREAD_START_ROUTINE)(LPVOID parameter);
typedef THREAD_START_ROUTINE* LPTHREAD_START_ROUTINE;

HANDLE CreateThread(void* securityAttributes, size_t stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
HANDLE GetCurrentThread();  // a pseudo handle, valid in SetThreadPriority/GetThreadPriority
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Functions run on a thread of CreateThread/AfxBeginThread after its routine
// returned and before its handle is signalled (modules free per-thread state
// there, so a wait on the thread sees it gone). Registered once, never removed.
void PfAddThreadExitHook(void (*hook)());

void Sleep(DWORD milliseconds);
// Milliseconds since an arbitrary start, wrapping at 2^32.
DWORD GetTickCount();
// Whether the process may run on two or more CPUs at once (its affinity),
// so that work handed to a second thread overlaps rather than takes turns.
bool PfSeveralCpus();

LONG InterlockedIncrement(LONG volatile* value);
LONG InterlockedDecrement(LONG volatile* value);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);

// ---------------------------------------------------------------------------
// The framework's synchronisation classes.
class CSyncObject {
 public:
  virtual ~CSyncObject() = default;
  virtual BOOL Lock(DWORD timeout = INFINITE) = 0;
  virtual BOOL Unlock() = 0;
  // The kernel handle, for waits on several objects; nullptr for critical sections.
  HANDLE m_hObject = nullptr;
  operator HANDLE() const { return m_hObject; }  // NOLINT
};

// Recursive within one thread, as the platform's critical section. A plain
// recursive mutex with the timed lock of POSIX, which thread checkers see.
class CCriticalSection : public CSyncObject {
 public:
  CCriticalSection();
  ~CCriticalSection() override;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;
  BOOL Lock(DWORD timeout = INFINITE) override;
  BOOL Unlock() override;
  BOOL TryLock();

 private:
  pthread_mutex_t m_mutex;
};

class CEvent : public CSyncObject {
 public:
  explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCTSTR name = nullptr,
                  void* securityAttributes = nullptr);
  ~CEvent() override;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;
  BOOL SetEvent();
  BOOL ResetEvent();
  BOOL PulseEvent();
  BOOL Lock(DWORD timeout = INFINITE) override;
  BOOL Unlock() override { return TRUE; }
};

class CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
  ~CSingleLock();
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;
  BOOL Lock(DWORD timeout = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_locked; }

 private:
  CSyncObject* m_object;
  BOOL m_locked = FALSE;
};

// Waits on several objects that have handles (events, threads).
class CMultiLock {
 public:
  CMultiLock(CSyncObject* objects[], DWORD count, BOOL initialLock = FALSE);
  // WAIT_OBJECT_0 + index, WAIT_TIMEOUT or WAIT_FAILED, as WaitForMultipleObjects.
  DWORD Lock(DWORD timeout = INFINITE, BOOL waitForAll = TRUE);
  BOOL Unlock() { return TRUE; }

 private:
  HANDLE m_handles[MAXIMUM_WAIT_OBJECTS];
  DWORD m_count;
};

// ---------------------------------------------------------------------------
// Worker threads started the framework's way.
class CObject;
typedef UINT (*AFX_THREADPROC)(LPVOID parameter);

class CWinThread {
 public:
  CWinThread() = default;
  virtual ~CWinThread();
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  DWORD ResumeThread();
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority();
  operator HANDLE() const { return m_hThread; }  // NOLINT

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  // When set (the default), the object deletes itself when its thread ends.
  BOOL m_bAutoDelete = TRUE;
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
};

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0, void* securityAttributes = nullptr);
