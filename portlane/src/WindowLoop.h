// The hidden window and message loop that the manager's thread and every
// device thread run.
#pragma once

#include "platform/messages.h"

namespace portlane_detail {

// A message-only window of the class whose extra word 0 points at its owner;
// null when it cannot be had.
HWND CreateOwnerWindow(const char* className, void* owner);

// Dispatches the window's messages until WM_QUIT. A GetMessage error (the
// window is gone or the queue failed) ends the loop with the trace line, as
// nothing more can arrive.
void RunWindowLoop(HWND hwnd, const char* errorTrace);

}  // namespace portlane_detail
