// Messages between threads: sends that wait, posts, threads that end, waits.
#include "support.h"

namespace {

// A window procedure that can be held inside a message until released.
struct Gate {
  // Atomic because the test thread polls it while the owner's thread sets it.
  std::atomic<bool> entered{false};
  // Can be set once, so a gate serves one hold; after the release, further calls of Hold return
  // immediately.
  std::promise<void> release;
  // Must stay declared after release, since members are initialised in order and this one takes
  // its future from it. Being shared, it can be waited on more than once.
  std::shared_future<void> released = release.get_future().share();
  void Hold() {
    entered = true;
    released.wait();
  }
};

}  // namespace

TEST(CrossThread, PostsArriveInOrderAndSendsReturnTheOwnersResult) {
  // Declared before the LoopThread, whose destructor joins the thread, so the log outlives the
  // procedure that writes to it.
  Log log;
  DWORD handlerThread = 0;
  LoopThread owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER + 1) log.Add(m, w);
    if (m == WM_USER + 2) {
      handlerThread = GetCurrentThreadId();
      // InSendMessage adds 1 when it is TRUE: 21 * 2 + 1 = 43, while a direct call would give 42.
      return (LRESULT)w * 2 + InSendMessage();
    }
    return DefWindowProc(h, m, w, l);
  });
  for (WPARAM i = 0; i < 200; ++i) ASSERT_TRUE(PostMessage(owner.hwnd, WM_USER + 1, i, 0));
  EXPECT_EQ(SendMessage(owner.hwnd, WM_USER + 2, 21, 0), 43);  // InSendMessage was TRUE
  // A plain variable is enough, because SendMessage returns only after the owner has written it.
  EXPECT_EQ(handlerThread, owner.threadId);
  // The send may overtake the posts, so its return does not mean that they were handled.
  ASSERT_TRUE(WaitUntil([&] { return log.Size() == 200; }));
  auto params = log.Params();
  for (WPARAM i = 0; i < 200; ++i) EXPECT_EQ(params[i], i);
  EXPECT_FALSE(InSendMessage());
}

TEST(CrossThread, SentMessagesAreHandledBeforePostedOnes) {
  Gate gate;
  Log log;
  LoopThread owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) gate.Hold();
    // Keeps the creation and destruction messages, which lie below WM_USER, out of the log.
    if (m >= WM_USER && m < WM_APP) log.Add(m);
    return DefWindowProc(h, m, w, l);
  });
  PostMessage(owner.hwnd, WM_USER, 0, 0);
  // From here the owner is stuck inside WM_USER, so whatever is sent or posted next has to pile up
  // in its queue.
  ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
  // The window's first post has counted as well, so the three arrivals below are measured from
  // here.
  int before = owner.arrivals;
  PostMessage(owner.hwnd, WM_USER + 1, 0, 0);
  PostMessage(owner.hwnd, WM_USER + 2, 0, 0);
  // Needs its own thread: the send blocks until the owner answers, and the owner is held until
  // this test releases it.
  std::thread sender([&] { SendMessage(owner.hwnd, WM_USER + 3, 0, 0); });
  // The owner's queue has both posts and the send before it may go on.
  ASSERT_TRUE(WaitUntil([&] { return owner.arrivals == before + 3; }));
  gate.release.set_value();
  sender.join();
  ASSERT_TRUE(WaitUntil([&] { return log.Size() == 4; }));
  // The send arrived last but runs directly after the message being handled, ahead of both posts.
  EXPECT_EQ(log.Messages(), (std::vector<UINT>{WM_USER, WM_USER + 3, WM_USER + 1, WM_USER + 2}));
}

TEST(CrossThread, ASendToABusyThreadWaitsForTheResult) {
  Gate gate;
  LoopThread owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) gate.Hold();
    if (m == WM_USER + 1) return 42;
    return DefWindowProc(h, m, w, l);
  });
  PostMessage(owner.hwnd, WM_USER, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
  int before = owner.arrivals;
  // The explicit async policy starts a thread now; a deferred call would not send until get, and
  // the arrival below would never come.
  auto result = std::async(std::launch::async, [&] { return SendMessage(owner.hwnd, WM_USER + 1, 0, 0); });
  ASSERT_TRUE(WaitUntil([&] { return owner.arrivals == before + 1; }));
  // The owner is busy: the sender has its answer only after it is released.
  EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate.release.set_value();
  EXPECT_EQ(result.get(), 42);
}

TEST(CrossThread, ThreadsThatSendToEachOtherDoNotLockUp) {
  HWND windows[2] = {};
  std::atomic<int> finished{0};
  std::atomic<LRESULT> results[2];
  auto makeFn = [&](int self) {
    // self is captured by value because it is a parameter of makeFn, gone once the closure is
    // returned. The shared arrays and counters are captured by reference.
    return [&, self](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_USER + 1) {  // start: send to the other thread, which is sending to us
        // Both threads may be inside this call at the same time, so each must answer the other's
        // WM_USER + 2 while it waits for its own result. The result is stored before finished is
        // raised, so the main thread never reads it too early.
        results[self] = SendMessage(windows[1 - self], WM_USER + 2, self + 1, 0);
        finished++;
        return 0;
      }
      if (m == WM_USER + 2) return (LRESULT)w * 100;
      if (m == WM_USER + 3) {  // a chain: this send is answered by a send back to us
        return SendMessage(windows[1 - self], WM_USER + 4, w, 0) + 1;
      }
      // The innermost link of the chain. A 7 sent to a as WM_USER + 3 comes to b here, goes back
      // to a as WM_USER + 2 and gives 700; this line makes it 710, and a returns 711.
      if (m == WM_USER + 4) return SendMessage(windows[1 - self], WM_USER + 2, w, 0) + 10;
      return DefWindowProc(h, m, w, l);
    };
  };
  LoopThread a(makeFn(0));
  LoopThread b(makeFn(1));
  // Filled in before any WM_USER message is posted. The creation messages arrive earlier, but go
  // to DefWindowProc and do not touch the array.
  windows[0] = a.hwnd;
  windows[1] = b.hwnd;
  // Many rounds, since whether the two sends really cross depends on timing.
  for (int round = 0; round < 50; ++round) {
    finished = 0;
    PostMessage(a.hwnd, WM_USER + 1, 0, 0);
    PostMessage(b.hwnd, WM_USER + 1, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return finished == 2; })) << "round " << round;
    // Thread 0 sends 1 and thread 1 sends 2; the receiver multiplies by 100.
    EXPECT_EQ(results[0].load(), 100);
    EXPECT_EQ(results[1].load(), 200);
  }
  // main -> a -> b -> a: each waiting thread answers the send that reaches it.
  EXPECT_EQ(SendMessage(a.hwnd, WM_USER + 3, 7, 0), 711);
}

TEST(CrossThread, SendMessageTimeoutAgainstABlockedThread) {
  Gate gate;
  std::atomic<int> handled{0};
  LoopThread owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER) gate.Hold();
    if (m == WM_USER + 1) {
      handled++;
      return 5;
    }
    return DefWindowProc(h, m, w, l);
  });
  // A value no handler returns, so it shows whether the call wrote to it: 5 on success, 0 after a
  // timeout.
  DWORD_PTR result = 99;
  EXPECT_TRUE(SendMessageTimeout(owner.hwnd, WM_USER + 1, 0, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 5u);

  PostMessage(owner.hwnd, WM_USER, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return gate.entered.load(); }));
  auto start = std::chrono::steady_clock::now();
  for (UINT flags : {(UINT)SMTO_NORMAL, (UINT)SMTO_BLOCK}) {
    result = 99;
    // Cleared in each round, so that ERROR_TIMEOUT must come from this call and not from the one
    // before.
    SetLastError(0);
    EXPECT_EQ(SendMessageTimeout(owner.hwnd, WM_USER + 1, 0, 0, flags, 50, &result), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_TIMEOUT);
    EXPECT_EQ(result, 0u);
  }
  // Two waits of 50 ms each must take at least 100 ms; an early return would show here.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  // The messages that timed out are still handled once the owner goes on.
  gate.release.set_value();
  // One send that was answered in time and two that timed out make three.
  EXPECT_TRUE(WaitUntil([&] { return handled == 3; }));
}

TEST(CrossThread, ASendToAWindowThatGoesAwayReturnsZero) {
  std::promise<void> ready, destroyNow, endNow;
  HWND first = nullptr, second = nullptr;
  DWORD threadId = 0;
  std::atomic<int> handled{0};
  WindowFn fn = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // Counts messages that reach the procedure; the test expects none to do so.
    if (m == WM_USER) return ++handled;
    return DefWindowProc(h, m, w, l);
  };
  std::atomic<int> arrivals{0};
  // The owner handles nothing: it destroys one window, then ends.
  std::thread owner([&] {
    // Installed before the windows are made. The test uses the count to know that a send is
    // waiting in the queue before it lets the owner go on.
    PfSetQueueWakeHook([](void* n) { (*(std::atomic<int>*)n)++; }, &arrivals);
    first = MakeWindow(&fn);
    second = MakeWindow(&fn);
    threadId = GetCurrentThreadId();
    ready.set_value();
    // Waits on a promise and not in a message loop, so sends to this thread stay unanswered.
    destroyNow.get_future().wait();
    // Destroying the window has to release the sender that is waiting on it, with 0 as its result.
    DestroyWindow(second);
    endNow.get_future().wait();
    PfSetQueueWakeHook(nullptr, nullptr);
  });
  ready.get_future().wait();

  auto toSecond = std::async(std::launch::async, [&] { return SendMessage(second, WM_USER, 0, 0); });
  ASSERT_TRUE(WaitUntil([&] { return arrivals == 1; }));
  destroyNow.set_value();
  EXPECT_EQ(toSecond.get(), 0);

  auto toFirst = std::async(std::launch::async, [&] {
    DWORD_PTR r = 99;
    // Without a time limit, only the end of the owner's thread can finish this call.
    LRESULT ok = SendMessageTimeout(first, WM_USER, 0, 0, SMTO_NORMAL, INFINITE, &r);
    return std::make_pair(ok, r);
  });
  // The second arrival is the send to the first window, so the owner ends with that send still
  // pending.
  ASSERT_TRUE(WaitUntil([&] { return arrivals == 2; }));
  endNow.set_value();
  owner.join();
  auto [ok, r] = toFirst.get();
  EXPECT_EQ(ok, 0);
  // Changed from 99 to 0, so a failed send clears the result as well.
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(handled, 0);
}

TEST(CrossThread, AThreadsWindowsGoAwayWithIt) {
  // Uses a class of its own, so that the unregistering at the end can check for windows left
  // behind.
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "PfThreadEndTest";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND windows[2] = {};
  DWORD threadId = 0;
  std::thread worker([&] {
    windows[0] = CreateWindow("PfThreadEndTest", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // One ordinary and one message-only window, since both kinds must go with the thread.
    windows[1] = CreateWindow("PfThreadEndTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // The timer and the post below are left pending on purpose: the thread ends without
    // destroying, stopping or reading anything.
    SetTimer(windows[0], 1, 10, nullptr);
    PostMessage(windows[1], WM_USER, 0, 0);
    threadId = GetCurrentThreadId();
  });
  worker.join();
  ASSERT_NE(windows[0], nullptr);
  ASSERT_NE(windows[1], nullptr);
  for (HWND h : windows) {
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  }
  EXPECT_FALSE(PostThreadMessage(threadId, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_THREAD_ID);
  // Succeeds only when the class has no windows left, so the thread's end must also have lowered
  // its window count.
  EXPECT_TRUE(UnregisterClass("PfThreadEndTest", nullptr));
}

TEST(CrossThread, ThreadsOfTheBaseLayerLoseTheirWindowsToo) {
  // Static because the thread procedure is a lambda without captures, as its conversion to a
  // function pointer requires.
  static HWND s_window;
  static std::atomic<bool> s_created;
  // Reset by hand, since statics keep their value if the test is run again in the same process.
  s_created = false;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        s_window = MakeWindow(nullptr);
        s_created = true;
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  ASSERT_TRUE(s_created);
  // The windows are gone by the time the thread's handle is signalled.
  EXPECT_FALSE(IsWindow(s_window));
}

TEST(CrossThread, PostQuitMessageEndsAThreadsLoop) {
  std::atomic<int> loopResult{99};
  std::promise<DWORD> id;
  std::thread worker([&] {
    id.set_value(GetCurrentThreadId());
    MSG msg;
    BOOL r;
    while ((r = GetMessage(&msg, nullptr, 0, 0)) > 0) {
      // The probing messages, WM_USER + 1, are ignored here; WM_USER alone asks for the end, with
      // its wParam as exit code.
      if (msg.message == WM_USER) PostQuitMessage((int)msg.wParam);
    }
    // Three outcomes stay apart: the exit code after a quit, -1 after an error, and 99 if the line
    // was never reached.
    loopResult = r == 0 ? (int)msg.wParam : -1;
  });
  DWORD threadId = id.get_future().get();
  // The queue exists once the thread has asked for a message.
  ASSERT_TRUE(WaitUntil([&] { return PostThreadMessage(threadId, WM_USER + 1, 0, 0) != FALSE; }));
  PostThreadMessage(threadId, WM_USER, 12, 0);
  worker.join();
  EXPECT_EQ(loopResult, 12);
}

TEST(CrossThread, MsgWaitWakesForEventsAndMessages) {
  OnFreshThread([] {
    DWORD self = GetCurrentThreadId();
    // The first event resets itself when a wait takes it; the second stays set until ResetEvent.
    // The checks below depend on this difference.
    HANDLE events[2] = {CreateEvent(nullptr, FALSE, FALSE, nullptr), CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    MSG msg;

    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 20, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);

    std::thread setter([&] { SetEvent(events[1]); });
    // The result names the event by its index, here 1.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    setter.join();
    // Without this the manual event would still be set and would end the next wait in place of the
    // message.
    ResetEvent(events[1]);

    std::thread poster([&] { PostThreadMessage(self, WM_USER, 0, 0); });
    // New input is reported as the index after the last handle, so 2 for two events.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, FALSE, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 2);
    poster.join();
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER);

    // With waitAll, input alone is not enough.
    PostThreadMessage(self, WM_USER, 0, 0);
    SetEvent(events[0]);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, TRUE, 20, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
    // The first event is still set, because the wait that timed out took neither event. Now both
    // events and the unread message are there, as waitAll demands.
    SetEvent(events[1]);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, events, TRUE, 10000, QS_ALLINPUT), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), (DWORD)WAIT_TIMEOUT);  // the automatic event was taken
    for (HANDLE e : events) CloseHandle(e);
  });
}

TEST(CrossThread, MessagesSentDuringAWaitAreHandledThere) {
  OnFreshThread([] {
    DWORD handledOn = 0;
    WindowFn fn = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_USER) {
        // Records the thread, to show that the send runs on the waiting thread and not on the
        // sender's.
        handledOn = GetCurrentThreadId();
        return 77;
      }
      return DefWindowProc(h, m, w, l);
    };
    HWND hwnd = MakeWindow(&fn);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    LRESULT answer = 0;
    // The sender sets the event only after its send was answered, so the wait
    // can end only by handling the send inside it (posted input is not asked for).
    std::thread sender([&] {
      answer = SendMessage(hwnd, WM_USER, 0, 0);
      SetEvent(done);
    });
    // The sent message is handled inside the wait without ending it; the result is the event, not
    // input.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &done, FALSE, 10000, QS_POSTMESSAGE), WAIT_OBJECT_0);
    sender.join();
    // Read after the join, so the sender has finished writing it.
    EXPECT_EQ(answer, 77);
    EXPECT_EQ(handledOn, GetCurrentThreadId());

    // WaitMessage returns once a sent message was handled, or input arrived.
    handledOn = 0;
    // This sender sets no event, so the loop below ends only through the handler changing
    // handledOn.
    std::thread sender2([&] { SendMessage(hwnd, WM_USER, 0, 0); });
    while (handledOn == 0) EXPECT_TRUE(WaitMessage());
    sender2.join();
    CloseHandle(done);
    DestroyWindow(hwnd);
  });
}

TEST(CrossThread, WakeHookIsCalledForEveryArrival) {
  LoopThread owner(nullptr);
  int before = owner.arrivals;
  PostMessage(owner.hwnd, WM_USER, 0, 0);
  PostThreadMessage(owner.threadId, WM_USER, 0, 0);
  SendMessage(owner.hwnd, WM_USER, 0, 0);
  // The long period keeps the timer from firing during the test, so only setting and stopping it
  // are counted.
  SetTimer(owner.hwnd, 1, 100000, nullptr);
  KillTimer(owner.hwnd, 1);
  // Two posts, one send, one SetTimer and one KillTimer make five.
  EXPECT_TRUE(WaitUntil([&] { return owner.arrivals == before + 5; }));
}
