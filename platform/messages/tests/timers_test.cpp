// Window and thread timers. Every wait below ends on a timer falling due.
#include "support.h"

namespace {

// Takes the next WM_TIMER for the filter, waiting for it.
MSG NextTimer(HWND filter) {
  MSG msg{};
  EXPECT_GT(GetMessage(&msg, filter, WM_TIMER, WM_TIMER), 0);
  return msg;
}

std::vector<MSG> g_procCalls;
void CALLBACK RecordingTimerProc(HWND hwnd, UINT message, UINT_PTR id, DWORD time) {
  g_procCalls.push_back(MSG{hwnd, message, id, 0, time, {0, 0}});
}
void CALLBACK OtherTimerProc(HWND, UINT, UINT_PTR, DWORD) { ADD_FAILURE() << "a forged timer procedure ran"; }

}  // namespace

TEST(Timer, RepeatsUntilKilled) {
  OnFreshThread([] {
    HWND hwnd = MakeWindow(nullptr);
    EXPECT_EQ(SetTimer(hwnd, 5, 10, nullptr), 5u);
    for (int i = 0; i < 3; ++i) {
      MSG msg = NextTimer(nullptr);
      EXPECT_EQ(msg.hwnd, hwnd);
      EXPECT_EQ(msg.wParam, 5u);
      EXPECT_EQ(msg.lParam, 0);
    }
    EXPECT_TRUE(KillTimer(hwnd, 5));
    EXPECT_EQ(PfGetQueueWakeDelay(), INFINITE);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_TIMER), (DWORD)WAIT_TIMEOUT);
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(KillTimer(hwnd, 5));
    DestroyWindow(hwnd);
  });
}

TEST(Timer, PostedMessagesComeFirst) {
  OnFreshThread([] {
    HWND hwnd = MakeWindow(nullptr);
    SetTimer(hwnd, 1, 10, nullptr);
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 10000, QS_TIMER), WAIT_OBJECT_0);
    EXPECT_EQ(PfGetQueueWakeDelay(), 0u);
    for (UINT i = 0; i < 3; ++i) PostMessage(hwnd, WM_USER + i, 0, 0);
    std::vector<UINT> got;
    MSG msg;
    for (int i = 0; i < 4; ++i) {
      ASSERT_GT(GetMessage(&msg, nullptr, 0, 0), 0);
      got.push_back(msg.message);
    }
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2, WM_TIMER}));
    DestroyWindow(hwnd);
  });
}

TEST(Timer, AtMostOneMessagePendingPerTimer) {
  OnFreshThread([] {
    HWND fast = MakeWindow(nullptr);
    SetTimer(fast, 1, 10, nullptr);
    // A slow thread timer measures the time: when it falls due, the fast one
    // has been due for several periods.
    UINT_PTR slow = SetTimer(nullptr, 0, 80, nullptr);
    ASSERT_NE(slow, 0u);
    MSG msg = NextTimer((HWND)(LONG_PTR)-1);
    EXPECT_EQ(msg.wParam, slow);
    int fastMessages = 0;
    while (PeekMessage(&msg, fast, WM_TIMER, WM_TIMER, PM_REMOVE)) ++fastMessages;
    EXPECT_EQ(fastMessages, 1);
    KillTimer(nullptr, slow);
    DestroyWindow(fast);
  });
}

TEST(Timer, SettingAnExistingIdReplacesTheTimer) {
  OnFreshThread([] {
    HWND hwnd = MakeWindow(nullptr);
    EXPECT_EQ(SetTimer(hwnd, 3, 100000, nullptr), 3u);
    EXPECT_GT(PfGetQueueWakeDelay(), 10000u);
    EXPECT_EQ(SetTimer(hwnd, 3, 10, nullptr), 3u);
    EXPECT_LE(PfGetQueueWakeDelay(), 10u);
    EXPECT_EQ(NextTimer(hwnd).wParam, 3u);
    // Periods below the minimum are raised to it; the timer still runs.
    EXPECT_EQ(SetTimer(hwnd, 3, 0, nullptr), 3u);
    EXPECT_EQ(NextTimer(hwnd).wParam, 3u);
    DestroyWindow(hwnd);
    EXPECT_EQ(PfGetQueueWakeDelay(), INFINITE);  // the window took its timer along
  });
}

TEST(Timer, ThreadTimersAndTimerProcedures) {
  OnFreshThread([] {
    g_procCalls.clear();
    UINT_PTR id = SetTimer(nullptr, 0, 10, RecordingTimerProc);
    ASSERT_NE(id, 0u);
    // An unknown id asks for a new timer, not that id.
    UINT_PTR other = SetTimer(nullptr, id + 1000, 100000, nullptr);
    EXPECT_NE(other, id + 1000);
    EXPECT_NE(other, id);
    // A known id replaces that timer.
    EXPECT_EQ(SetTimer(nullptr, id, 10, RecordingTimerProc), id);

    MSG msg = NextTimer(nullptr);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, id);
    EXPECT_EQ(msg.lParam, (LPARAM)RecordingTimerProc);
    EXPECT_EQ(DispatchMessage(&msg), 0);
    ASSERT_EQ(g_procCalls.size(), 1u);
    EXPECT_EQ(g_procCalls[0].message, (UINT)WM_TIMER);
    EXPECT_EQ(g_procCalls[0].wParam, id);

    // Only the procedure of a live timer is ever called.
    MSG forged = msg;
    forged.lParam = (LPARAM)OtherTimerProc;
    EXPECT_EQ(DispatchMessage(&forged), 0);
    PostMessage(nullptr, WM_TIMER, 12345, (LPARAM)OtherTimerProc);
    ASSERT_TRUE(PeekMessage(&forged, nullptr, 0, 0, PM_REMOVE));
    DispatchMessage(&forged);
    EXPECT_TRUE(KillTimer(nullptr, id));
    DispatchMessage(&msg);
    EXPECT_EQ(g_procCalls.size(), 1u);
    EXPECT_TRUE(KillTimer(nullptr, other));
  });
}

TEST(Timer, TimerOnAnotherThreadsWindow) {
  std::atomic<int> ticks{0};
  LoopThread owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_TIMER && w == 9) ticks++;
    return DefWindowProc(h, m, w, l);
  });
  EXPECT_EQ(SetTimer(owner.hwnd, 9, 10, nullptr), 9u);
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
  EXPECT_TRUE(KillTimer(owner.hwnd, 9));
}
