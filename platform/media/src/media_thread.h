// The threads of the media library (device threads, the timer, the silent
// sink) start here: each runs with a stack of its own for signal handlers,
// like the threads of CreateThread, so that a fault on it is reported.
#pragma once

#include <thread>
#include <utility>

#include "platform/signal_stack.h"

template <class F>
std::thread PfStartMediaThread(F&& body) {
  return std::thread([body = std::forward<F>(body)]() mutable {
    PfSignalStack signalStack;
    body();
  });
}
