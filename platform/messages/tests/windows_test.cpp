/*
 * Exercises the window side of the message platform: registering classes, creating and destroying
 * windows, the values stored with them, and how calls answer bad handles. Tests that watch
 * messages hand a closure to MakeWindow, and the class procedure runs it for what the window
 * receives, so a test can log messages or choose the answer to one. Windows and closures belong to
 * a single test, and a closure must outlive its window because messages still reach it during
 * destruction. Classes registered here have to lose their windows before they can be unregistered,
 * which fixes the order of the cleanup lines.
 */
#include <unistd.h>

#include <set>

#include "support.h"

namespace {

// Adds nothing to the default handling. The class tests need a non-null procedure whose address
// they can recognise when the class is read back.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

TEST(WindowClass, RegisterLookUpAndUnregister) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PlainProc;
  wc.cbWndExtra = 8;
  wc.cbClsExtra = 16;
  wc.hbrBackground = (HBRUSH)(LONG_PTR)6;
  wc.lpszClassName = "PfRegisterTest";
  ATOM atom = RegisterClass(&wc);
  ASSERT_NE(atom, 0);

  // Names are compared without regard to case.
  WNDCLASS again = wc;
  again.lpszClassName = "PFREGISTERTEST";
  EXPECT_EQ(RegisterClass(&again), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_ALREADY_EXISTS);

  // Looked up in a third spelling, all lower case, so the match cannot depend on the case used at
  // registration.
  WNDCLASS info{};
  ASSERT_TRUE(GetClassInfo(nullptr, "pfregistertest", &info));
  EXPECT_EQ(info.lpfnWndProc, &PlainProc);
  EXPECT_EQ(info.cbWndExtra, 8);
  EXPECT_EQ(info.cbClsExtra, 16);
  EXPECT_EQ(info.hbrBackground, (HBRUSH)(LONG_PTR)6);
  // cbSize goes in as 0 and comes back filled. This is looser than RegisterClassEx, which refuses
  // a structure whose cbSize is not set.
  WNDCLASSEX infoEx{};
  EXPECT_TRUE(GetClassInfoEx(nullptr, "PfRegisterTest", &infoEx));
  EXPECT_EQ(infoEx.cbSize, sizeof(WNDCLASSEX));

  // A window made through the atom; the class stays while it exists.
  HWND hwnd = CreateWindow(MAKEINTATOM(atom), "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetClassLongPtr(hwnd, GCW_ATOM), atom);
  EXPECT_EQ(GetClassLongPtr(hwnd, GCL_CBWNDEXTRA), 8u);
  // The setter returns the previous value, 0 here because class extra bytes start out zeroed.
  // Offset 8 is the last one that holds an 8-byte value in 16 bytes: 8 + 8 = 16.
  EXPECT_EQ(SetClassLongPtr(hwnd, 8, 0x1234), 0u);
  EXPECT_EQ(GetClassLongPtr(hwnd, 8), 0x1234u);
  // A read of 0 can be a stored value or a failure, so the last error is cleared first and then
  // tells the two apart.
  SetLastError(0);
  EXPECT_EQ(GetClassLongPtr(hwnd, 9), 0u);  // 9 + 8 runs past the 16 bytes
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
  EXPECT_FALSE(UnregisterClass("PfRegisterTest", nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_HAS_WINDOWS);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_TRUE(UnregisterClass("PfRegisterTest", nullptr));

  // With the class gone, a lookup and a creation report different errors:
  // ERROR_CLASS_DOES_NOT_EXIST from GetClassInfo, ERROR_CANNOT_FIND_WND_CLASS from CreateWindow.
  EXPECT_FALSE(GetClassInfo(nullptr, "PfRegisterTest", &info));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_FALSE(UnregisterClass("PfRegisterTest", nullptr));
  EXPECT_EQ(CreateWindow("PfRegisterTest", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_CANNOT_FIND_WND_CLASS);
}

TEST(WindowClass, RefusesIncompleteClasses) {
  // Each row spoils a single field and keeps the others valid, so a row that registers after all
  // points to one check: name, procedure, negative size, or a size too large (1 << 20 is 1048576
  // bytes).
  struct Case {
    const char* name;
    WNDPROC proc;
    int clsExtra;
    int wndExtra;
  } cases[] = {
      {nullptr, PlainProc, 0, 0},       {"", PlainProc, 0, 0},
      {"PfNoProc", nullptr, 0, 0},      {"PfBadExtra", PlainProc, -1, 0},
      {"PfBadExtra", PlainProc, 0, -4}, {"PfBadExtra", PlainProc, 0, 1 << 20},
  };
  for (const Case& c : cases) {
    WNDCLASS wc{};
    wc.lpszClassName = c.name;
    wc.lpfnWndProc = c.proc;
    wc.cbClsExtra = c.clsExtra;
    wc.cbWndExtra = c.wndExtra;
    EXPECT_EQ(RegisterClass(&wc), 0) << (c.name ? c.name : "(null)");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(RegisterClass(nullptr), 0);
  WNDCLASSEX ex{};  // cbSize not set
  ex.lpfnWndProc = PlainProc;
  ex.lpszClassName = "PfNoSize";
  EXPECT_EQ(RegisterClassEx(&ex), 0);
}

TEST(Window, CreationMessagesCarryTheCreateParameters) {
  Log log;
  void* seen[2] = {};
  LRESULT createResult = 0;
  BOOL ncCreateResult = TRUE;
  // Captures by reference, so changing createResult or ncCreateResult below alters how the next
  // window made with this same closure answers.
  WindowFn fn = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    log.Add(m);
    if (m == WM_NCCREATE) {
      seen[0] = ((CREATESTRUCT*)l)->lpCreateParams;
      return ncCreateResult;
    }
    if (m == WM_CREATE) {
      seen[1] = ((CREATESTRUCT*)l)->lpCreateParams;
      // The handle is already valid while WM_CREATE runs, before CreateWindow has returned it.
      EXPECT_TRUE(IsWindow(h));
      return createResult;
    }
    return DefWindowProc(h, m, w, l);
  };
  HWND hwnd = MakeWindow(&fn);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(seen[0], &fn);
  EXPECT_EQ(seen[1], &fn);
  // Compared before DestroyWindow, which would add its own messages to the log.
  EXPECT_EQ(log.Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
  EXPECT_TRUE(DestroyWindow(hwnd));

  // -1 from WM_CREATE fails the creation, and the window is taken down.
  log.messages.clear();
  createResult = -1;
  EXPECT_EQ(MakeWindow(&fn), nullptr);
  EXPECT_EQ(log.Messages(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));

  // FALSE from WM_NCCREATE fails it before WM_CREATE.
  log.messages.clear();
  // createResult is still -1 but plays no part, as WM_CREATE is not sent. WM_DESTROY is missing
  // too, so cleanup that must also run after a refused WM_NCCREATE belongs in WM_NCDESTROY.
  ncCreateResult = FALSE;
  EXPECT_EQ(MakeWindow(&fn), nullptr);
  EXPECT_EQ(log.Messages(), (std::vector<UINT>{WM_NCCREATE, WM_NCDESTROY}));
}

TEST(Window, ParentsAndChildren) {
  HWND top = MakeWindow(nullptr);
  ASSERT_NE(top, nullptr);
  // A child needs a real parent.
  EXPECT_EQ(MakeWindow(nullptr, nullptr, WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_TLW_WITH_WSCHILD);
  EXPECT_EQ(MakeWindow(nullptr, (HWND)(LONG_PTR)0x7777, 0), nullptr);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);

  // For a child window the menu argument carries the control id, which is why 42 is read back
  // through GWLP_ID.
  HWND child = CreateWindow(ClosureClass(), "", WS_CHILD, 0, 0, 0, 0, top, (HMENU)(LONG_PTR)42, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_ID), 42);
  EXPECT_EQ(GetWindowLongPtr(child, GWLP_HWNDPARENT), (LONG_PTR)top);
  EXPECT_EQ((DWORD)GetWindowLong(child, GWL_STYLE), (DWORD)WS_CHILD);
  // HWND_MESSAGE is accepted as a parent but is not a real window, so the parent reads back as 0.
  HWND messageOnly = MakeWindow(nullptr, HWND_MESSAGE);
  ASSERT_NE(messageOnly, nullptr);
  EXPECT_EQ(GetWindowLongPtr(messageOnly, GWLP_HWNDPARENT), 0);

  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(top, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, (DWORD)getpid());

  // Destroying the parent takes the child with it. The message-only window has no tie to top and
  // needs its own DestroyWindow.
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_TRUE(DestroyWindow(messageOnly));
}

TEST(Window, ExtraBytesAndWindowLongs) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PlainProc;
  wc.cbWndExtra = 12;
  wc.lpszClassName = "PfExtra12";
  ASSERT_NE(RegisterClass(&wc), 0);
  wc.cbWndExtra = 4;
  wc.lpszClassName = "PfExtra4";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND w12 = CreateWindow("PfExtra12", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  HWND w4 = CreateWindow("PfExtra4", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w12 && w4);

  // Offsets are byte offsets; an access must fit the extra bytes.
  struct Case {
    // An access fits when index + width <= 12. Pointer-wide: 4 + 8 = 12 fits, 5 + 8 = 13 does not.
    // 32-bit: 8 + 4 = 12 fits, 9 + 4 = 13 does not. Offsets need not be aligned to the width.
    int index;
    bool pointerWide;
    bool fits;
  } cases[] = {
      {0, true, true}, {4, true, true}, {5, true, false}, {8, false, true}, {9, false, false}, {12, false, false},
  };
  for (const Case& c : cases) {
    // A refused access also returns 0, so the error has to start clear to show which case it was.
    SetLastError(0);
    if (c.pointerWide) {
      // The rows overlap in the same 12 bytes (offset 4 overwrites half of what offset 0 wrote),
      // so each value is read back before the next row runs.
      SetWindowLongPtr(w12, c.index, (LONG_PTR)0x1122334455667788LL);
      EXPECT_EQ(GetWindowLongPtr(w12, c.index), c.fits ? (LONG_PTR)0x1122334455667788LL : 0) << c.index;
    } else {
      SetWindowLong(w12, c.index, 0x01020304);
      EXPECT_EQ(GetWindowLong(w12, c.index), c.fits ? 0x01020304 : 0) << c.index;
    }
    EXPECT_EQ(GetLastError(), c.fits ? 0u : (DWORD)ERROR_INVALID_INDEX) << c.index;
  }
  // Four extra bytes cannot hold a pointer: refused rather than cut.
  int object = 0;
  EXPECT_EQ(SetWindowLongPtr(w4, 0, (LONG_PTR)&object), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
  // The previous value comes back as 0, which also shows that the refused pointer write left no
  // part of itself behind.
  EXPECT_EQ(SetWindowLong(w4, 0, 7), 0);
  EXPECT_EQ(GetWindowLong(w4, 0), 7);

  EXPECT_EQ(SetWindowLongPtr(w12, GWLP_USERDATA, (LONG_PTR)&object), 0);
  EXPECT_EQ(GetWindowLongPtr(w12, GWLP_USERDATA), (LONG_PTR)&object);
  EXPECT_EQ(SetWindowLongPtr(w12, GWLP_ID, 9), 0);
  EXPECT_EQ(GetWindowLong(w12, GWLP_ID), 9);
  // The 32-bit forms refuse the pointer indices.
  EXPECT_EQ(GetWindowLong(w12, GWLP_WNDPROC), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);
  EXPECT_EQ(GetWindowLongPtr(w12, -1000), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_INDEX);

  DestroyWindow(w12);
  DestroyWindow(w4);
  EXPECT_TRUE(UnregisterClass("PfExtra12", nullptr));
  EXPECT_TRUE(UnregisterClass("PfExtra4", nullptr));
}

namespace {
// Must be set before any message reaches SubclassProc, and stay set until the window is gone,
// since destruction messages pass through it as well.
WNDPROC g_previousProc = nullptr;
// Adds 1000 to the earlier procedure's answer, so one result proves that both ran: 21 is doubled
// to 42 by the closure and becomes 1042 here.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) return 1000 + CallWindowProc(g_previousProc, hwnd, message, wParam, lParam);
  return CallWindowProc(g_previousProc, hwnd, message, wParam, lParam);
}
}  // namespace

TEST(Window, SubclassingThroughTheWindowProcedure) {
  WindowFn fn = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return m == WM_USER + 1 ? (LRESULT)w * 2 : DefWindowProc(h, m, w, l);
  };
  HWND hwnd = MakeWindow(&fn);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 21, 0), 42);
  // The call installs the new procedure and returns the old one. No message may be handled between
  // the swap and the assignment; sending and dispatching start only afterwards.
  g_previousProc = (WNDPROC)SetWindowLongPtr(hwnd, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
  EXPECT_EQ(g_previousProc, &ClosureProc);
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_WNDPROC), (LONG_PTR)SubclassProc);
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 21, 0), 1042);
  PostMessage(hwnd, WM_USER + 1, 1, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, hwnd, 0, 0, PM_REMOVE));
  // Dispatching returns the procedure's result, and a posted message takes the same path through
  // both procedures: 1 * 2 + 1000 = 1002.
  EXPECT_EQ(DispatchMessage(&msg), 1002);
  // A null procedure is refused.
  EXPECT_EQ(SetWindowLongPtr(hwnd, GWLP_WNDPROC, 0), 0);
  EXPECT_EQ(GetWindowLongPtr(hwnd, GWLP_WNDPROC), (LONG_PTR)SubclassProc);
  DestroyWindow(hwnd);
}

TEST(Window, Properties) {
  HWND hwnd = MakeWindow(nullptr);
  int a = 0, b = 0;
  EXPECT_TRUE(SetProp(hwnd, "Owner", &a));
  EXPECT_EQ(GetProp(hwnd, "OWNER"), &a);    // names ignore case
  EXPECT_TRUE(SetProp(hwnd, "owner", &b));  // replaces
  EXPECT_EQ(GetProp(hwnd, "Owner"), &b);
  // A small integer atom is a name of its own, and the text "#5" stands for the same one.
  EXPECT_TRUE(SetProp(hwnd, MAKEINTATOM(5), &a));
  EXPECT_EQ(GetProp(hwnd, MAKEINTATOM(5)), &a);
  EXPECT_EQ(GetProp(hwnd, "#5"), &a);
  // Removal hands back the stored pointer, &b after the replacement; a second removal finds
  // nothing and gives null.
  EXPECT_EQ(RemoveProp(hwnd, "Owner"), &b);
  EXPECT_EQ(GetProp(hwnd, "Owner"), nullptr);
  EXPECT_EQ(RemoveProp(hwnd, "Owner"), nullptr);
  EXPECT_FALSE(SetProp(hwnd, nullptr, &a));
  DestroyWindow(hwnd);
  // The property under atom 5 was not removed by hand, so its absence shows that properties end
  // with their window.
  EXPECT_EQ(GetProp(hwnd, MAKEINTATOM(5)), nullptr);
  EXPECT_FALSE(SetProp(hwnd, "Owner", &a));
}

TEST(Window, DestructionOrderAndDroppedMessages) {
  // A fresh thread starts with an empty queue, which the final checks need: they look at every
  // message and timer of the thread.
  OnFreshThread([] {
    Log log;
    HWND parent = nullptr, child = nullptr;
    std::vector<BOOL> aliveDuring;
    WindowFn childFn = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      // The parameter marks the window, 1 for the parent and 2 for the child, so the two logged
      // lists can be read side by side.
      if (m == WM_DESTROY || m == WM_NCDESTROY) log.Add(m, 2);
      return DefWindowProc(h, m, w, l);
    };
    WindowFn parentFn = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_DESTROY || m == WM_NCDESTROY) {
        log.Add(m, 1);
        aliveDuring.push_back(IsWindow(h));
        // Posted while going away: dropped with the window.
        PostMessage(h, WM_USER + 9, 0, 0);
      }
      return DefWindowProc(h, m, w, l);
    };
    parent = MakeWindow(&parentFn);
    child = MakeWindow(&childFn, parent, WS_CHILD);
    ASSERT_TRUE(parent && child);
    SetTimer(parent, 1, 10, nullptr);
    PostMessage(parent, WM_USER + 1, 0, 0);
    PostMessage(child, WM_USER + 2, 0, 0);
    // Posted to the thread with no window, so destroying the windows must leave it in the queue.
    PostThreadMessage(GetCurrentThreadId(), WM_USER + 3, 0, 0);

    // WM_CLOSE reaches the default procedure, which destroys the window.
    SendMessage(parent, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_EQ(log.Messages(), (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
    // Together with the messages this reads: WM_DESTROY to parent then child, WM_NCDESTROY to
    // child then parent. A parent can still reach its children in WM_DESTROY, while in
    // WM_NCDESTROY they have finished.
    EXPECT_EQ(log.Params(), (std::vector<WPARAM>{1, 2, 2, 1}));
    EXPECT_EQ(aliveDuring, (std::vector<BOOL>{TRUE, TRUE}));

    // Only the thread message is left: the windows' messages and timer went with them.
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, (UINT)WM_USER + 3);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // An empty queue alone would not prove the timer gone, as it might just not be due yet; an
    // infinite wake delay does.
    EXPECT_EQ(PfGetQueueWakeDelay(), INFINITE);

    EXPECT_FALSE(PostMessage(parent, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(DestroyWindow(parent));
  });
}

TEST(Window, OnlyTheOwnerDestroysAWindow) {
  LoopThread owner(nullptr);
  EXPECT_FALSE(DestroyWindow(owner.hwnd));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(owner.hwnd));
  EXPECT_EQ(GetWindowThreadProcessId(owner.hwnd, nullptr), owner.threadId);
  // A message sent to the owner can destroy it there.
  EXPECT_EQ(SendMessage(owner.hwnd, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(owner.hwnd));
}

TEST(Window, InventedAndStaleHandlesFailCleanly) {
  HWND stale = MakeWindow(nullptr);
  DestroyWindow(stale);
  // A destroyed window's handle, values no creation returned, and HWND_MESSAGE, which serves as a
  // parent but is not a window itself.
  HWND handles[] = {stale, (HWND)(LONG_PTR)0x12345, (HWND)(LONG_PTR)-7, (HWND)(LONG_PTR)1, HWND_MESSAGE};
  for (HWND h : handles) {
    SCOPED_TRACE((LONG_PTR)h);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
    // Starts at 99 so that the 0 checked below must have been written by the failing call.
    DWORD_PTR result = 99;
    EXPECT_EQ(SendMessageTimeout(h, WM_USER, 0, 0, SMTO_NORMAL, 10, &result), 0);
    EXPECT_EQ(result, 0u);
    EXPECT_FALSE(SendNotifyMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 0);
    EXPECT_EQ(SetWindowLongPtr(h, 0, 1), 0);
    EXPECT_EQ(GetWindowLong(h, GWL_STYLE), 0);
    EXPECT_EQ(GetClassLongPtr(h, GCW_ATOM), 0u);
    EXPECT_EQ(SetClassLongPtr(h, GCLP_HBRBACKGROUND, 1), 0u);
    EXPECT_FALSE(SetProp(h, "x", h));
    EXPECT_EQ(GetProp(h, "x"), nullptr);
    EXPECT_EQ(RemoveProp(h, "x"), nullptr);
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), 0u);
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0u);
    EXPECT_FALSE(KillTimer(h, 1));
    MSG msg{h, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessage(&msg), 0);
    EXPECT_FALSE(PeekMessage(&msg, h, 0, 0, PM_REMOVE));
    // A bad filter makes GetMessage return -1 at once instead of waiting. A loop that tests only
    // for non-zero would take that as a message, so callers compare with > 0.
    EXPECT_EQ(GetMessage(&msg, h, 0, 0), -1);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_WINDOW_HANDLE);
  }
  EXPECT_EQ(DispatchMessage(nullptr), 0);
}

// Destroys each window before making the next, when a freed value would be easiest to hand out
// again. Code holding a stale handle relies on this: the handle must fail, not reach a newer
// window.
TEST(Window, HandleValuesAreNeverReused) {
  std::set<HWND> seen;
  for (int i = 0; i < 200; ++i) {
    HWND h = MakeWindow(nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(seen.insert(h).second);
    DestroyWindow(h);
  }
}
