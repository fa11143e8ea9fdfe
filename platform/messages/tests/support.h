// Helpers of the message tests: windows whose procedure is a closure, threads
// that run a message loop, and waits on conditions with a generous limit.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages.h"

using WindowFn = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// The procedure of the class "PfTestFn": calls the closure given as creation
// parameter (kept in GWLP_USERDATA), else the default procedure.
inline LRESULT CALLBACK ClosureProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) SetWindowLongPtr(hwnd, GWLP_USERDATA, (LONG_PTR)((CREATESTRUCT*)lParam)->lpCreateParams);
  auto* fn = (WindowFn*)GetWindowLongPtr(hwnd, GWLP_USERDATA);
  if (fn && *fn) return (*fn)(hwnd, message, wParam, lParam);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

inline const char* ClosureClass() {
  static const char* name = [] {
    WNDCLASS wc{};
    wc.lpfnWndProc = ClosureProc;
    wc.lpszClassName = "PfTestFn";
    RegisterClass(&wc);
    return "PfTestFn";
  }();
  return name;
}

// fn must outlive the window; a null fn gives the default procedure.
inline HWND MakeWindow(WindowFn* fn, HWND parent = nullptr, DWORD style = 0) {
  return CreateWindow(ClosureClass(), "", style, 0, 0, 0, 0, parent, nullptr, nullptr, fn);
}

inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs body on a new thread, so that it starts with a queue of its own.
inline void OnFreshThread(const std::function<void()>& body) { std::thread(body).join(); }

// A thread with one message-only window and a GetMessage loop. Arrivals at
// its queue are counted through the wake hook.
class LoopThread {
 public:
  explicit LoopThread(WindowFn fn) : m_fn(std::move(fn)) {
    m_thread = std::thread([this] {
      PfSetQueueWakeHook([](void* self) { ((LoopThread*)self)->arrivals++; }, this);
      hwnd = MakeWindow(&m_fn, HWND_MESSAGE);
      threadId = GetCurrentThreadId();
      m_ready.set_value();
      MSG msg;
      while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
      PfSetQueueWakeHook(nullptr, nullptr);
      DestroyWindow(hwnd);
    });
    m_ready.get_future().wait();
  }
  ~LoopThread() {
    PostThreadMessage(threadId, WM_QUIT, 0, 0);
    m_thread.join();
  }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  HWND hwnd = nullptr;
  DWORD threadId = 0;
  std::atomic<int> arrivals{0};

 private:
  WindowFn m_fn;
  std::promise<void> m_ready;
  std::thread m_thread;
};

// A thread-safe list of what a window procedure saw.
struct Log {
  std::mutex mutex;
  std::vector<UINT> messages;
  std::vector<WPARAM> params;
  void Add(UINT message, WPARAM wParam = 0) {
    std::lock_guard<std::mutex> lock(mutex);
    messages.push_back(message);
    params.push_back(wParam);
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages.size();
  }
  std::vector<UINT> Messages() {
    std::lock_guard<std::mutex> lock(mutex);
    return messages;
  }
  std::vector<WPARAM> Params() {
    std::lock_guard<std::mutex> lock(mutex);
    return params;
  }
};
