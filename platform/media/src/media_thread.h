// The threads of the media library (device threads, the timer, the silent
// sink) start here: each runs with a stack of its own for signal handlers,
// like the threads of CreateThread, so that a fault on it is reported, and
// under a name of the layer's ("pf-" and what it serves, at most 15 bytes).
#pragma once

#include <pthread.h>

#include <thread>
#include <utility>

#include "platform/signal_stack.h"

template <class F>
std::thread PfStartMediaThread(const char* name, F&& body) {
  std::thread thread([body = std::forward<F>(body)]() mutable {
    PfSignalStack signalStack;
    body();
  });
  pthread_setname_np(thread.native_handle(), name);  // named before anyone can look
  return thread;
}
