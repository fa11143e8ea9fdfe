#include "WindowLoop.h"

#include "platform/debug.h"

namespace portlane_detail {

HWND CreateOwnerWindow(const char* className, void* owner) {
  HWND hwnd = CreateWindowEx(0, className, className, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, owner);
  if (hwnd) SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(owner));
  return hwnd;
}

void RunWindowLoop(HWND hwnd, const char* errorTrace) {
  MSG msg;
  for (;;) {
    BOOL result = GetMessage(&msg, hwnd, 0, 0);
    if (result == 0) break;
    if (result == -1) {
      TRACE("%s", errorTrace);
      break;
    }
    DispatchMessage(&msg);
  }
}

}  // namespace portlane_detail
