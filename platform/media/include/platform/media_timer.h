// The multimedia timer: a millisecond clock and timers that call a function on
// the timer thread of this layer, once or periodically.
#pragma once

#include "platform/media_types.h"

typedef void (*LPTIMECALLBACK)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIME_CALLBACK_EVENT_SET 0x0010u
#define TIME_CALLBACK_EVENT_PULSE 0x0020u
#define TIME_KILL_SYNCHRONOUS 0x0100u

// Milliseconds on the same clock as GetTickCount, wrapping at 2^32.
DWORD timeGetTime();
// Requests and releases a minimum timer resolution in ms. Every request must
// be matched; the clock here is always precise to well under 1 ms.
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
// Starts a timer of delay ms (1 to 1000000). Returns its id, or 0 when it
// cannot be created. Only the function form is supported. A timer killed by
// timeKillEvent never calls back after the kill returns (unless killed from
// its own callback, which then finishes).
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
MMRESULT timeKillEvent(UINT timerId);
