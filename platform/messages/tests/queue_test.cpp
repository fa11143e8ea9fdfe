// The queue of one thread: posting, retrieval order, filters and quitting.
#include "support.h"

namespace {

// Checks how a single thread's queue orders, filters, limits and reports its messages. Each test
// runs its body through OnFreshThread, so it starts with an empty queue and leaves nothing for the
// next test. The usual path is to post a known set, take it back with PeekMessage or GetMessage,
// and compare the message numbers in order. Drain does this for everything that passes a filter,
// and also empties the queue between steps.
std::vector<UINT> Drain(HWND filter = nullptr, UINT min = 0, UINT max = 0) {
  std::vector<UINT> got;
  MSG msg;
  while (PeekMessage(&msg, filter, min, max, PM_REMOVE)) got.push_back(msg.message);
  return got;
}

}  // namespace

TEST(Queue, PostedMessagesInOrderThenQuit) {
  OnFreshThread([] {
    HWND hwnd = MakeWindow(nullptr);
    // lParam is ten times wParam, so the loop below can tell that both parameters arrived together
    // and unmixed.
    for (UINT i = 0; i < 5; ++i) ASSERT_TRUE(PostMessage(hwnd, WM_USER + i, i, (LPARAM)i * 10));
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_APP, 0, 0));
    PostQuitMessage(7);
    // Posted after the quit request, still delivered before it.
    ASSERT_TRUE(PostMessage(nullptr, WM_APP + 1, 0, 0));

    MSG msg;
    std::vector<UINT> got;
    BOOL r;
    while ((r = GetMessage(&msg, nullptr, 0, 0)) > 0) {
      got.push_back(msg.message);
      // The numbers below WM_APP went to the window; those from WM_APP up were posted to the
      // thread and must carry no window handle.
      if (msg.message < WM_APP) {
        EXPECT_EQ(msg.hwnd, hwnd);
        EXPECT_EQ(msg.lParam, (LPARAM)msg.wParam * 10);
      } else {
        EXPECT_EQ(msg.hwnd, nullptr);
      }
    }
    // The loop also stops at -1, so this tells a proper quit from an error.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(msg.message, (UINT)WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(got,
              (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4, WM_APP, WM_APP + 1}));
    // The quit request is taken once.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(hwnd);
  });
}

TEST(Queue, PeekFilters) {
  OnFreshThread([] {
    HWND a = MakeWindow(nullptr);
    HWND child = MakeWindow(nullptr, a, WS_CHILD);
    HWND b = MakeWindow(nullptr);
    // Run anew for each case, as draining removes the messages. The five posts cover a window, its
    // child, an unrelated window and the thread itself.
    auto postAll = [&] {
      PostMessage(a, WM_USER + 1, 0, 0);
      PostMessage(child, WM_USER + 2, 0, 0);
      PostMessage(b, WM_USER + 3, 0, 0);
      PostThreadMessage(GetCurrentThreadId(), WM_USER + 4, 0, 0);
      PostMessage(a, WM_APP, 0, 0);
    };
    // min and max of 0 mean no range. The expected lists follow posting order, since a filter
    // selects messages without reordering them.
    struct Case {
      const char* what;
      HWND filter;
      UINT min, max;
      std::vector<UINT> expected;
    } cases[] = {
        {"everything", nullptr, 0, 0, {WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4, WM_APP}},
        {"a window and its child", a, 0, 0, {WM_USER + 1, WM_USER + 2, WM_APP}},
        {"the child only", child, 0, 0, {WM_USER + 2}},
        {"thread messages", (HWND)(LONG_PTR)-1, 0, 0, {WM_USER + 4}},
        {"a range", nullptr, WM_USER + 2, WM_USER + 3, {WM_USER + 2, WM_USER + 3}},
        {"one message", nullptr, WM_APP, WM_APP, {WM_APP}},
        {"outside an inverted range", nullptr, WM_USER + 4, WM_USER + 1, {WM_USER + 1, WM_USER + 4, WM_APP}},
        {"window and range", a, WM_USER, WM_USER + 10, {WM_USER + 1, WM_USER + 2}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      postAll();
      EXPECT_EQ(Drain(c.filter, c.min, c.max), c.expected);
      // Takes out what the filter left behind; otherwise it would appear in the next case.
      Drain();
    }

    // PM_NOREMOVE leaves the message where it is.
    PostMessage(b, WM_USER + 5, 1, 2);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER + 5);
    EXPECT_EQ(msg.hwnd, b);
    // Finding the message exactly once shows that the peek neither removed nor doubled it.
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER + 5}));
    // Destroys the child window along with its parent.
    DestroyWindow(a);
    DestroyWindow(b);
  });
}

TEST(Queue, QuitPassesEveryFilter) {
  OnFreshThread([] {
    HWND hwnd = MakeWindow(nullptr);
    // Lies outside the range asked for below, so it must be passed over and still be in the queue
    // afterwards.
    PostMessage(hwnd, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG msg;
    // A range without WM_QUIT, and a window filter, still end the loop.
    EXPECT_EQ(GetMessage(&msg, hwnd, WM_APP, WM_APP + 10), 0);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER}));

    // A WM_QUIT posted like any message ends GetMessage as well.
    PostMessage(hwnd, WM_QUIT, 5, 0);
    EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
    // Unlike the request made by PostQuitMessage, a posted WM_QUIT keeps the window it was posted
    // to.
    EXPECT_EQ(msg.hwnd, hwnd);
    DestroyWindow(hwnd);
  });
}

TEST(Queue, ErrorsOfRetrievalAndDispatch) {
  OnFreshThread([] {
    MSG msg;
    EXPECT_EQ(GetMessage(nullptr, nullptr, 0, 0), -1);
    EXPECT_FALSE(PeekMessage(nullptr, nullptr, 0, 0, PM_REMOVE));

    // An empty closure gives the other thread's window the default procedure.
    LoopThread other(nullptr);
    // A window of another thread is no filter of this thread's queue.
    EXPECT_EQ(GetMessage(&msg, other.hwnd, 0, 0), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PeekMessage(&msg, other.hwnd, 0, 0, PM_REMOVE));
    // Nor is its window procedure called on this thread.
    msg = MSG{other.hwnd, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
    // WM_USER is not a key message, so there is nothing to translate.
    EXPECT_FALSE(TranslateMessage(&msg));

    EXPECT_FALSE(PostThreadMessage(0x7FFFFFF0u, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_THREAD_ID);
  });
}

TEST(Queue, PostingStopsAtTheQuota) {
  OnFreshThread([] {
    // The bound of 20000 lets the loop end, and the test fail, if no quota is applied.
    int accepted = 0;
    while (accepted < 20000 && PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0)) ++accepted;
    EXPECT_EQ(accepted, 10000);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_ENOUGH_QUOTA);
    // A full queue still takes a quit, after what it holds.
    EXPECT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 0, 0));
    std::vector<UINT> got = Drain();
    // The 10000 accepted posts plus the quit.
    ASSERT_EQ(got.size(), 10001u);
    EXPECT_EQ(got.back(), (UINT)WM_QUIT);
    // Draining made room, so posting works again.
    EXPECT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0));
    Drain();
  });
}

TEST(Queue, SendToOwnWindowIsADirectCall) {
  OnFreshThread([] {
    // Starts as TRUE so that the FALSE expected below can come only from the handler having run.
    BOOL inSend = TRUE;
    WindowFn fn = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m != WM_USER) return DefWindowProc(h, m, w, l);
      inSend = InSendMessage();
      return (LRESULT)w + l;
    };
    HWND hwnd = MakeWindow(&fn);
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 40, 2), 42);
    EXPECT_FALSE(inSend);
    DWORD_PTR result = 0;
    // The direct call is answered at once (1 + 2 = 3), so the timeout of 0 does not matter.
    EXPECT_TRUE(SendMessageTimeout(hwnd, WM_USER, 1, 2, SMTO_BLOCK, 0, &result));
    EXPECT_EQ(result, 3u);
    EXPECT_TRUE(SendNotifyMessage(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(PfGetQueueWakeDelay(), INFINITE);  // nothing was queued
    PostMessage(hwnd, WM_USER, 0, 0);
    // Zero means there is something to fetch now, against INFINITE for the empty queue.
    EXPECT_EQ(PfGetQueueWakeDelay(), 0u);
    Drain();
    DestroyWindow(hwnd);
  });
}

TEST(Queue, WaitsCountOnlyNewInput) {
  OnFreshThread([] {
    PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0);
    // Not looked at yet: new.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    // Seen by PeekMessage (and left there): no longer new.
    MSG msg;
    // The message stays queued but is marked as seen, so the next wait times out although the
    // queue is not empty.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), (DWORD)WAIT_TIMEOUT);
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    // Kinds outside the mask do not count.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_TIMER), (DWORD)WAIT_TIMEOUT);
    // Returns at once: the second post has not been looked at, and the wait for timers alone did
    // not use it up.
    EXPECT_TRUE(WaitMessage());
    EXPECT_EQ(Drain(), (std::vector<UINT>{WM_USER, WM_USER + 1}));

    // A value that is no open handle; together with the null array below it covers both kinds of
    // bad handle argument.
    HANDLE bogus = (HANDLE)(LONG_PTR)0x5555;
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  });
}
