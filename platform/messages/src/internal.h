// Shared state of the window and queue code. Everything here is guarded by
// the kernel lock (PfKernelMutex), so waits on events and on queues see one
// consistent state; window and timer procedures are always called without it.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/messages.h"

namespace pfmsg {

using Clock = std::chrono::steady_clock;

inline bool IsIntAtom(const void* p) { return ((ULONG_PTR)p >> 16) == 0; }

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH brush = nullptr;
  LPCTSTR menuName = nullptr;  // points into menuText, or an integer resource id
  std::string menuText;
  std::vector<BYTE> extra;
  int windows = 0;
};

struct Queue;

struct Window {
  uintptr_t handle = 0;
  std::shared_ptr<WindowClass> cls;
  Queue* queue = nullptr;
  DWORD threadId = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // null, HWND_MESSAGE or a window
  HMENU menu = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::vector<BYTE> extra;
  std::vector<std::pair<std::string, HANDLE>> props;
  bool destroying = false;
};

// A message sent from another thread, shared by the sender and the owner.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;     // handled, or given up because the window went away
  bool handled = false;  // the window procedure ran
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  Clock::time_point due;
};

struct Queue {
  DWORD threadId = 0;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  // Kinds of input (QS_) that arrived since the thread last looked at its queue.
  DWORD changeBits = 0;
  Clock::time_point lastLook;
  std::atomic<int> waiting{0};       // inside a wait of this layer
  uint64_t timerGeneration = 0;      // changes whenever the timers change
  std::set<uintptr_t> paintPending;  // windows marked for WM_PAINT
  PfQueueWakeHook hook = nullptr;
  void* hookContext = nullptr;
};

struct State {
  std::unordered_map<uintptr_t, Window*> windows;
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::unordered_map<DWORD, Queue*> queues;
  uintptr_t nextHandle = 0x10000;
  unsigned nextAtom = 0xC000;
  UINT_PTR nextThreadTimer = 0x1000;
};

State& St();
Window* FindWindowLocked(HWND hwnd);
// The calling thread's queue; created when asked for unless the thread is ending.
Queue* CurrentQueueLocked(bool create);
// Drops the window: its posted messages, timers and pending sent messages,
// its place in the table and its class's count. Children left behind (of
// other threads) lose their parent.
void RemoveWindowLocked(Window* w);
// Posted messages, timers and sent messages of the window, from its queue.
void PurgeWindowMessagesLocked(Window* w);

// The installed hooks of the user-interface layer (never null: empty when none).
const PfWindowHooks& Hooks();

inline LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace pfmsg
