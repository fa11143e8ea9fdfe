/*
 * Checks events, threads, critical sections, interlocked counters and message box answers. Threads
 * are steered with events rather than sleeps, and waits on them carry a time limit, so a fault
 * shows up as a failed check instead of a hang. A worker gets its data as a pointer to an object
 * on the test's stack, which is why the test waits for the thread's end before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/debug.h"
#include "platform/sync.h"

TEST(Sync, EventsManualAndAutomaticReset) {
  // The second argument selects manual reset and the third the initial state: the first event
  // starts unsignalled, the second signalled.
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoReset = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays signalled
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);  // released one waiter and reset

  HANDLE both[2] = {manual, autoReset};
  SetEvent(autoReset);
  // Only the event at index 1 is signalled, so the result is WAIT_OBJECT_0 + 1. The wait also
  // resets it, which is why the next one, for both, times out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), WAIT_TIMEOUT);
  SetEvent(manual);
  SetEvent(autoReset);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait for both consumed the automatic event as well.
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_TRUE(CloseHandle(autoReset));
}

TEST(Sync, BadHandlesFailWithoutCrashing) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(e);
  // The variable still has its old value, but the handle names nothing once closed.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(e));
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle((HANDLE)0x1234567));
  EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
}

// Waits for events[0], answers on events[1], and returns 42 for the test to find as the thread's
// exit code.
static DWORD SetAfterWait(LPVOID p) {
  HANDLE* events = static_cast<HANDLE*>(p);
  WaitForSingleObject(events[0], INFINITE);
  SetEvent(events[1]);
  return 42;
}

TEST(Sync, ThreadsRunSuspendedAndSignalTheirEnd) {
  HANDLE events[2] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, FALSE, FALSE, nullptr)};
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, SetAfterWait, events, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, GetCurrentThreadId());
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The automatic event stays signalled until a waiter takes it, so setting it before the thread
  // runs loses nothing. A thread that was not suspended would answer within the 50 ms below.
  SetEvent(events[0]);
  EXPECT_EQ(WaitForSingleObject(events[1], 50), WAIT_TIMEOUT);  // still suspended
  // The return value is the suspend count before the call.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(events[1], 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  CloseHandle(thread);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
}

// Shared by all workers: interlocked relies on atomic increments alone, while guarded is a plain
// int that only the lock protects.
struct Counter {
  CCriticalSection lock;
  LONG interlocked = 0;
  int guarded = 0;
};

static UINT CountUp(LPVOID p) {
  Counter* c = static_cast<Counter*>(p);
  for (int i = 0; i < 10000; ++i) {
    InterlockedIncrement(&c->interlocked);
    // Both locks are released at the end of each pass, the inner one first, so other threads get
    // their turn between passes.
    CSingleLock outer(&c->lock, TRUE);
    CSingleLock inner(&c->lock, TRUE);  // recursive on one thread
    ++c->guarded;
  }
  return 0;
}

TEST(Sync, WorkerThreadsCriticalSectionsAndCounters) {
  Counter c;
  std::vector<CWinThread*> threads;
  for (int i = 0; i < 4; ++i) {
    // Started suspended so that m_bAutoDelete is cleared before the thread can finish. Otherwise
    // the object could delete itself, and both the handle read and the delete below would use
    // freed memory.
    CWinThread* t = AfxBeginThread(CountUp, &c, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    threads.push_back(t);
  }
  for (CWinThread* t : threads) {
    EXPECT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
    delete t;
  }
  EXPECT_EQ(c.interlocked, 40000);
  EXPECT_EQ(c.guarded, 40000);
  LONG v = 5;
  // The old value comes back either way: 5 matches, so 9 is stored; in the second call 9 differs
  // from 5, so v keeps it.
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 5), 9);
  EXPECT_EQ(InterlockedExchange(&v, 3), 9);
}

// A timed lock gives up while another thread holds the section, takes it once
// it is free, and enters again on its own thread.
TEST(Sync, TimedLocksOfACriticalSection) {
  CCriticalSection section;
  HANDLE held = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  struct Args {
    CCriticalSection* section;
    HANDLE held, release;
  } args{&section, held, release};
  HANDLE holder = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* a = static_cast<Args*>(p);
        a->section->Lock();
        SetEvent(a->held);
        // The time limit frees the section even if the test never sets the event.
        WaitForSingleObject(a->release, 10000);
        a->section->Unlock();
        return 0;
      },
      &args, 0, nullptr);
  ASSERT_NE(holder, nullptr);
  // Without this wait the holder might not have the section yet, and the TryLock below could
  // succeed.
  ASSERT_EQ(WaitForSingleObject(held, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(section.TryLock());
  EXPECT_FALSE(section.Lock(0));
  EXPECT_FALSE(section.Lock(120));  // more than one slice of the wait
  SetEvent(release);
  EXPECT_TRUE(section.Lock(10000));
  EXPECT_TRUE(section.Lock(0));  // recursive
  // Two successful locks need two unlocks.
  EXPECT_TRUE(section.Unlock());
  EXPECT_TRUE(section.Unlock());
  EXPECT_EQ(WaitForSingleObject(holder, 10000), WAIT_OBJECT_0);
  CloseHandle(holder);
  CloseHandle(held);
  CloseHandle(release);
}

TEST(Sync, CEventAndMultiLock) {
  // The first event resets manually; the second, with default arguments, resets automatically.
  // Both start unsignalled.
  CEvent a(FALSE, TRUE), b;
  CSyncObject* objects[2] = {&a, &b};
  CMultiLock multi(objects, 2);
  EXPECT_EQ(multi.Lock(0, FALSE), WAIT_TIMEOUT);
  b.SetEvent();
  EXPECT_EQ(multi.Lock(0, FALSE), WAIT_OBJECT_0 + 1);
  // The multi-lock's wait already reset b, whereas a stays signalled through two locks below.
  EXPECT_FALSE(b.Lock(0));
  a.SetEvent();
  EXPECT_TRUE(a.Lock(0));
  EXPECT_TRUE(a.Lock(0));
}

// Collects each box as "caption|text", in call order, for the test to read.
static std::vector<std::string> g_boxes;
static int RecordBox(HWND, const char* text, const char* caption, UINT type) {
  g_boxes.push_back(std::string(caption) + "|" + text);
  return PfDefaultMessageBoxAnswer(type);
}

TEST(Debug, MessageBoxHookAndDefaultAnswers) {
  g_boxes.clear();
  PfMessageBoxHook old = PfSetMessageBoxHook(RecordBox);
  PfSetAppTitle("Suite");
  // The default button counts by position: the second of yes and no is no, the third of abort,
  // retry and ignore is ignore.
  EXPECT_EQ(AfxMessageBox("Saved?", MB_YESNO), IDYES);
  EXPECT_EQ(AfxMessageBox("Saved?", MB_YESNO | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "x", "Cap", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  EXPECT_EQ(AfxMessageBox("x", MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(AfxMessageBox("x", MB_ABORTRETRYIGNORE | MB_DEFBUTTON3), IDIGNORE);
  // The earlier hook returns before the assertion below, which could leave the test early.
  PfSetMessageBoxHook(old);
  ASSERT_EQ(g_boxes.size(), 5u);
  EXPECT_EQ(g_boxes[0], "Suite|Saved?");
  EXPECT_EQ(g_boxes[2], "Cap|x");
}
