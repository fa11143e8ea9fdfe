// The hidden window, message loop and stop of the threads that the manager
// and every device run.
#pragma once

#include <atomic>

#include "platform/messages.h"
#include "platform/sync.h"

namespace portlane_detail {

// A message-only window of the class whose extra word 0 points at its owner;
// null when it cannot be had.
HWND CreateOwnerWindow(const char* className, void* owner);

// Dispatches the window's messages until WM_QUIT, or until stop is set (seen
// before each message, so that a flooded queue does not hold the thread). A
// GetMessage error (the window is gone) ends the loop with the trace line,
// as nothing more can arrive. The owner publishes its window before it
// enters the loop.
void RunWindowLoop(HWND hwnd, const char* errorTrace, const std::atomic<bool>& stop);

// The owner's last step on its thread: the window goes without reaching the
// owner again.
void DestroyOwnerWindow(HWND hwnd);

// Ends a window thread in whatever stage it is: sets stop and posts a quit to
// its window (once it exists) again and again until the thread has ended. TRUE when it has ended. FALSE on the thread
// itself (it ends after the message it handles), and when it did not end within ten seconds: that is reported on the
// trace as who, the window no longer reaches its owner, and the caller must leave the owner alive.
BOOL EndWindowThread(HANDLE thread, DWORD threadId, const std::atomic<HWND>& hwnd, std::atomic<bool>& stop,
                     const char* who);

}  // namespace portlane_detail
