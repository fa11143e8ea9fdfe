// Helpers of the device layer's tests: the in-process MIDI devices, a capture
// of the debug trace, waits on conditions, and device classes for the
// manager: FakeDevice (scripted results, records what it is given) and
// TestMidiOut / TestMidiIn (MIDI streams and input of the media layer).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug.h"
#include "platform/media.h"
#include "platform/media_testing.h"
#include "portlane/CPortlane.h"

// Device numbers of the in-process devices.
const int kLoopOut = 0;
const int kRecorderOut = 1;
const int kLoopIn = 0;

inline void UseTestDevices() {
  static bool ready = [] {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    return PfMediaTestReset();
  }();
  ASSERT_TRUE(ready);
}

template <class Pred>
bool WaitUntil(Pred pred, int timeoutMs = 10000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Collects the debug trace while it lives.
class TraceCapture {
 public:
  TraceCapture() {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().clear();
    m_previous = PfSetTraceHook(&Hook);
  }
  ~TraceCapture() { PfSetTraceHook(m_previous); }
  std::vector<std::string> All() {
    std::lock_guard<std::mutex> lock(Mutex());
    return Lines();
  }
  bool Has(const std::string& text) {
    for (const std::string& line : All())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().clear();
  }

 private:
  static void Hook(const char* text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().push_back(text);
  }
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  PfTraceHook m_previous;
};

// A device with scripted results that keeps what it is given. PlayData takes
// the events before the window end, as a MIDI stream does, and follows the
// stream position that buffers played back to back would reach.
class FakeDevice : public CMDDevice {
 public:
  struct Window {
    DWORD start;
    DWORD end;
    std::vector<DWORD> stamps;
    std::vector<DWORD_PTR> data;
    std::vector<int> types;
  };

  explicit FakeDevice(int index) : CMDDevice(index) {}
  ~FakeDevice() override {
    Close();
    ThreadStop();
  }

  int PlayData(MD_EventList* list, DWORD start, DWORD end) override {
    if (!playResult) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    // A buffer lasts from its start to its end; it must begin where the one
    // before it ended, and each event sits at its own time in the stream.
    if (buffers > 0 && start != streamTime) streamGaps++;
    if (buffers == 0) streamTime = start;
    Window w{start, end, {}, {}, {}};
    while (!list->IsEmpty() && list->GetHead()->m_dwTimeStamp < end) {
      CMDEventData* e = list->RemoveHead();
      DWORD delta = e->m_dwTimeStamp >= start ? e->m_dwTimeStamp - start : 0;
      if (e->m_dwTimeStamp >= start && streamTime + delta != e->m_dwTimeStamp) misplaced++;
      events++;
      if (keepWindows) {
        w.stamps.push_back(e->m_dwTimeStamp);
        w.data.push_back(e->m_nType == CMDEventData::TypeSysEx ? *reinterpret_cast<BYTE*>(e->m_dwData + 1)
                                                               : e->m_dwData);
        w.types.push_back(e->m_nType);
      }
      delete e;
    }
    streamTime += end - start;
    buffers++;
    if (keepWindows) windows.push_back(std::move(w));
    return 1;
  }
  int PlayMidi(DWORD msg) override {
    std::lock_guard<std::mutex> lock(mutex);
    sent.push_back(msg);
    return 1;
  }
  int SetFormat(MD_DevFormat* format) override { return formatResult ? CMDDevice::SetFormat(format) : 0; }
  using CMDDevice::ThreadStop;
  HANDLE Thread() const { return m_hThread; }
  DWORD ThreadId() const { return m_dwThreadId; }

  std::vector<Window> Windows() {
    std::lock_guard<std::mutex> lock(mutex);
    return windows;
  }
  std::vector<DWORD> Sent() {
    std::lock_guard<std::mutex> lock(mutex);
    return sent;
  }

  std::atomic<int> openResult{1}, startResult{1}, pauseResult{1}, stopResult{1}, closeResult{1};
  std::atomic<int> formatResult{1}, playResult{1};
  std::atomic<int> opens{0}, starts{0}, stops{0}, closes{0};
  std::atomic<int> openedAs{-1};
  bool keepWindows = true;
  std::mutex mutex;
  std::vector<Window> windows;
  std::vector<DWORD> sent;
  DWORD streamTime = 0;
  long buffers = 0, events = 0, streamGaps = 0, misplaced = 0;

 protected:
  int DevOpen() override {
    opens++;
    openedAs = m_nDevice;
    return openResult;
  }
  int DevStart() override {
    starts++;
    return startResult;
  }
  int DevPause() override { return pauseResult; }
  int DevStop() override {
    stops++;
    return stopResult;
  }
  int DevClose() override {
    closes++;
    return closeResult;
  }
};

// A MIDI output on a stream of the media layer with 1 ms ticks: each window
// becomes one stream buffer from the window start to the window end, and
// each finished buffer of the timing device polls the manager.
class TestMidiOut : public CMDDevice {
 public:
  explicit TestMidiOut(int index);
  ~TestMidiOut() override;
  int PlayData(MD_EventList* list, DWORD start, DWORD end) override;
  int PlayMidi(DWORD msg) override;

  std::atomic<int> priority{THREAD_PRIORITY_NORMAL};
  std::atomic<int> polls{0};  // polls made for finished buffers

 protected:
  int DevOpen() override;
  int DevStart() override;
  int DevPause() override;
  int DevStop() override;
  int DevClose() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  static void Proc(HDRVR handle, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  HMIDISTRM Stream() const { return reinterpret_cast<HMIDISTRM>(m_hDevice); }
  std::atomic<bool> m_accepting{false};
  std::atomic<int> m_outstanding{0};
  HANDLE m_allDone = nullptr;
};

// A MIDI input of the media layer: channel messages go to the recordings;
// in slave mode, start, continue, stop and clock become the manager's
// synchronisation messages.
class TestMidiIn : public CMDDevice {
 public:
  explicit TestMidiIn(int index) : CMDDevice(index) {}
  ~TestMidiIn() override;

 protected:
  int DevOpen() override;
  int DevStart() override;
  int DevPause() override { return DevStop(); }
  int DevStop() override;
  int DevClose() override;
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  static void Proc(HDRVR handle, UINT msg, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  std::atomic<int> m_armed{0};  // 1 start, 2 continue
};

// Factories.
CMDDevice* MakeFakeDevice(int kind, int dir, int index);
// TestMidiOut and TestMidiIn for MIDI, nothing of the layer's own otherwise.
CMDDevice* MakeMediaDevice(int kind, int dir, int index);

// A performance that keeps its windows and notices.
struct PerfLog {
  struct Call {
    int code;
    DWORD from;
    DWORD to;
    DWORD elapsed;
  };
  static int Proc(DWORD_PTR user, int code, DWORD from, DWORD to) {
    auto* log = reinterpret_cast<PerfLog*>(user);
    DWORD elapsed = CPortlane::GetPortlane() ? CPortlane::GetPortlane()->GetElapsedPlayTime() : 0;
    {
      std::lock_guard<std::mutex> lock(log->mutex);
      log->count++;
      if (log->keep) log->calls.push_back(Call{code, from, to, elapsed});
    }
    // Without the log's lock: the call may come back here on this thread.
    if (log->onCall) log->onCall(log, code, from, to);
    return code > 0 ? log->result.load() : 1;
  }
  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  std::vector<Call> Windows() {
    std::vector<Call> out;
    for (const Call& c : Calls())
      if (c.code > 0) out.push_back(c);
    return out;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
  std::mutex mutex;
  std::vector<Call> calls;
  size_t count = 0;
  bool keep = true;
  std::atomic<int> result{1};
  void (*onCall)(PerfLog*, int, DWORD, DWORD) = nullptr;
  DWORD_PTR context = 0;
};

// A manager made for one test and ended after it.
class ManagerTest : public ::testing::Test {
 protected:
  void Begin(MD_DeviceFactory factory, DWORD flags = MD_INIT_MIDI) {
    UseTestDevices();
    CPortlane::SetDeviceFactory(factory);
    m = CPortlane::InitPortlane();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->Initialize(flags), 1);
  }
  void TearDown() override {
    CPortlane::ExitPortlane();
    CPortlane::SetDeviceFactory(nullptr);
    CPortlane::SetClock(nullptr);
  }
  FakeDevice* Fake(int kind, int dir, int index) { return static_cast<FakeDevice*>(m->GetDevice(kind, dir, index)); }
  int MidiOuts() { return m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT); }
  // Leaves only the listed MIDI outputs and inputs enabled.
  void KeepOnly(std::vector<int> outs, std::vector<int> ins);

  // A performance log that lives until the manager has gone, as the manager
  // may still call it back after the test's own scope.
  PerfLog& NewLog() { return m_logs.emplace_back(); }

  CPortlane* m = nullptr;
  std::deque<PerfLog> m_logs;
};
