#include "WindowLoop.h"

#include "platform/debug.h"

namespace portlane_detail {

namespace {

// A stop posts its quit again at each step, until it gives up.
const DWORD kStopStep = 100;
const DWORD kStopGiveUp = 10000;

}  // namespace

HWND CreateOwnerWindow(const char* className, void* owner) {
  HWND hwnd = CreateWindowEx(0, className, className, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, owner);
  if (hwnd) SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(owner));
  return hwnd;
}

void RunWindowLoop(HWND hwnd, const char* errorTrace, const std::atomic<bool>& stop) {
  MSG msg;
  while (!stop) {
    BOOL result = GetMessage(&msg, hwnd, 0, 0);
    if (result == 0) break;
    if (result == -1) {
      TRACE("%s", errorTrace);
      break;
    }
    if (!stop) DispatchMessage(&msg);
  }
}

void DestroyOwnerWindow(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return;
  SetWindowLongPtr(hwnd, 0, 0);
  DestroyWindow(hwnd);
}

BOOL EndWindowThread(HANDLE thread, DWORD threadId, const std::atomic<HWND>& hwnd, std::atomic<bool>& stop,
                     const char* who) {
  stop = true;
  if (!thread) return TRUE;
  if (GetCurrentThreadId() == threadId) {
    if (HWND window = hwnd) PostMessage(window, WM_QUIT, 0, 0);
    return FALSE;
  }
  DWORD since = GetTickCount();
  for (;;) {
    // Before its window exists the thread sees the stop flag as it enters
    // its loop: it publishes the window first and then looks at the flag.
    if (HWND window = hwnd) PostMessage(window, WM_QUIT, 0, 0);
    if (WaitForSingleObject(thread, kStopStep) == WAIT_OBJECT_0) return TRUE;
    if (GetTickCount() - since >= kStopGiveUp) break;
  }
  TRACE("%s does not end; it is left running and its owner is kept\n", who);
  if (HWND window = hwnd) SetWindowLongPtr(window, 0, 0);
  return FALSE;
}

}  // namespace portlane_detail
