/*
 * Checks the device base class through fakes whose result fields the tests set and whose counters
 * they read. First come the state bits and the rules for opening, starting, stopping and closing,
 * then the wave format table and its labels, then the thread and window behind a device. The
 * thread tests derive devices whose window procedures run on the device thread and report back
 * through messages, events and an atomic counter. Such a class stops its thread in its own
 * destructor, before the members and overrides the thread uses are gone.
 */
#include <cstdlib>
#include <thread>

#include "portlane_fixture.h"

namespace {

// State bits, combined with | in the checks: the open or closed bit says whether the device is
// held, and the others are added to it, as in kOpen | kStarted.
const UINT kOpen = CMDDevice::StateOpen, kClosed = CMDDevice::StateClosed, kStopped = CMDDevice::StateStopped,
           kPaused = CMDDevice::StatePaused, kStarted = CMDDevice::StateStarted, kDisabled = CMDDevice::StateDisabled;

TEST(DeviceBase, StateMachine) {
  FakeDevice d(0);
  EXPECT_EQ(d.GetState(), kClosed);
  // Pausing or stopping a closed device changes nothing.
  EXPECT_EQ(d.Pause(), 1);
  EXPECT_EQ(d.Stop(), 1);
  EXPECT_EQ(d.GetState(), kClosed);
  // The success reported above came without running the device's own stop operation.
  EXPECT_EQ(d.stops, 0);

  EXPECT_EQ(d.Open(3), 1);
  EXPECT_EQ(d.GetState(), kOpen);
  // The number given to Open replaces the 0 from the constructor. The second Open below reports
  // success but opens nothing, so its 4 has no effect on the count.
  EXPECT_EQ(d.GetDevice(), 3);
  EXPECT_EQ(d.Open(4), 1);  // already open
  EXPECT_EQ(d.opens, 1);
  EXPECT_EQ(d.Stop(), 1);  // open, never started
  EXPECT_EQ(d.GetState(), kOpen | kStopped);
  EXPECT_EQ(d.Start(), 1);
  EXPECT_EQ(d.GetState(), kOpen | kStarted);
  // Starting a started device succeeds without a second start operation, so starts stays at 1.
  EXPECT_EQ(d.Start(), 1);
  EXPECT_EQ(d.starts, 1);
  EXPECT_EQ(d.Pause(), 1);
  EXPECT_EQ(d.GetState(), kOpen | kPaused);
  // Close works straight from the paused state, and it drops the paused bit along with the open
  // one.
  EXPECT_EQ(d.Close(), 1);
  EXPECT_EQ(d.GetState(), kClosed);
  EXPECT_EQ(d.GetHandle(), nullptr);
}

// A result field of 0 makes that operation of the fake fail. The state must then be the one from
// before the call, so that the same call can be repeated once the field is 1 again.
TEST(DeviceBase, FailuresLeaveTheState) {
  FakeDevice d(0);
  d.openResult = 0;
  EXPECT_EQ(d.Open(2), 0);
  EXPECT_EQ(d.GetState(), kClosed);
  d.openResult = 1;
  ASSERT_EQ(d.Open(2), 1);

  d.startResult = 0;
  EXPECT_EQ(d.Start(), 0);
  EXPECT_EQ(d.GetState(), kOpen);
  d.startResult = 1;
  ASSERT_EQ(d.Start(), 1);

  // A device whose stop fails stays open.
  d.stopResult = 0;
  // Close stops a started device first and gives up when that fails, so the close operation is not
  // reached and closes stays 0.
  EXPECT_EQ(d.Close(), 0);
  EXPECT_EQ(d.GetState(), kOpen | kStarted);
  EXPECT_EQ(d.closes, 0);
  d.stopResult = 1;
  d.closeResult = 0;
  EXPECT_EQ(d.Close(), 0);
  // Only the open bit is checked here: the stop before the failed close did succeed, so the
  // started bit is no longer sure to be set.
  EXPECT_EQ(d.TestState(kOpen), kOpen);
  d.closeResult = 1;
  EXPECT_EQ(d.Close(), 1);
}

TEST(DeviceBase, DisablingClosesAndBlocksOpening) {
  FakeDevice d(0);
  ASSERT_EQ(d.Open(1), 1);
  d.SetEnabled(0);
  EXPECT_EQ(d.GetState(), kClosed | kDisabled);
  EXPECT_EQ(d.IsEnabled(), 0);
  EXPECT_EQ(d.Open(1), 0);
  // Start would open a closed device by itself, so it has to respect the disabled bit as well.
  EXPECT_EQ(d.Start(), 0);
  EXPECT_EQ(d.opens, 1);  // no device operation for a disabled device
  // Enabling removes the disabled bit but does not reopen the device; that takes another Open.
  d.SetEnabled(1);
  EXPECT_EQ(d.GetState(), kClosed);
  EXPECT_EQ(d.Open(1), 1);
}

// Start on a closed device opens it first: with the constructor's number if it was never opened
// (5), otherwise with the number of the last Open (2, not the constructor's 0), which Close keeps.
TEST(DeviceBase, StartOpensTheDeviceItStandsFor) {
  FakeDevice never(5);
  EXPECT_EQ(never.Start(), 1);
  EXPECT_EQ(never.openedAs, 5);

  FakeDevice reopened(0);
  ASSERT_EQ(reopened.Open(2), 1);
  ASSERT_EQ(reopened.Close(), 1);
  EXPECT_EQ(reopened.Start(), 1);
  EXPECT_EQ(reopened.openedAs, 2);
  EXPECT_EQ(reopened.GetDevice(), 2);
}

TEST(DeviceBase, BaseDeviceCannotOpen) {
  CMDDevice d(0);
  EXPECT_EQ(d.Open(0), 0);
  EXPECT_EQ(d.Start(), 0);
  EXPECT_EQ(d.GetState(), kClosed);
  CMDEventData* e = new CMDEventData;
  MD_EventList list;
  list.AddTail(e);
  // A refused PlayData leaves the event in the list, so it still belongs to the caller, who
  // deletes it below.
  EXPECT_EQ(d.PlayData(&list, 0, 100), 0);
  EXPECT_EQ(list.GetCount(), 1);
  delete list.RemoveHead();
  EXPECT_EQ(d.PlayMidi(0x90), 0);
  BYTE sysex[] = {0xF0, 0xF7};
  EXPECT_EQ(d.PlaySysEx(sysex, 2), 0);
}

TEST(DeviceBase, FormatIsCopied) {
  FakeDevice d(0);
  EXPECT_EQ(d.GetFormat(), nullptr);
  MD_DevFormat f;
  CMDDevice::FillFormat(&f, 13);
  EXPECT_EQ(d.SetFormat(&f), 1);
  ASSERT_NE(d.GetFormat(), nullptr);
  EXPECT_NE(d.GetFormat(), &f);
  EXPECT_EQ(memcmp(d.GetFormat(), &f, sizeof f), 0);
  // Passing null clears the stored format and still returns 0, so that result does not mean the
  // old format was kept.
  EXPECT_EQ(d.SetFormat(nullptr), 0);
  EXPECT_EQ(d.GetFormat(), nullptr);
}

// The last two columns follow from the others: align is channels * bits / 8 and bytes is rate *
// align. For number 13 that is 2 * 16 / 8 = 4 and 44100 * 4 = 176400. The numbers 14 and -1 lie
// outside the table's 0 to 13 and give the same format as 8.
TEST(DeviceFormats, Table) {
  struct Row {
    int number;
    DWORD rate;
    WORD channels;
    WORD bits;
    WORD align;
    DWORD bytes;
  } rows[] = {
      {0, 8000, 1, 8, 1, 8000},     {1, 8000, 2, 8, 2, 16000},     {2, 11025, 1, 8, 1, 11025},
      {3, 11025, 2, 8, 2, 22050},   {4, 11025, 1, 16, 2, 22050},   {5, 11025, 2, 16, 4, 44100},
      {6, 22050, 1, 8, 1, 22050},   {7, 22050, 2, 8, 2, 44100},    {8, 22050, 1, 16, 2, 44100},
      {9, 22050, 2, 16, 4, 88200},  {10, 44100, 1, 8, 1, 44100},   {11, 44100, 2, 8, 2, 88200},
      {12, 44100, 1, 16, 2, 88200}, {13, 44100, 2, 16, 4, 176400}, {14, 22050, 1, 16, 2, 44100},
      {-1, 22050, 1, 16, 2, 44100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    MD_DevFormat f;
    // The filler makes a field that FillFormat leaves unset show up as a wrong value, cbSize
    // included.
    memset(&f, 0xCC, sizeof f);
    CMDDevice::FillFormat(&f, r.number);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nSamplesPerSec, r.rate);
    EXPECT_EQ(f.nChannels, r.channels);
    EXPECT_EQ(f.wBitsPerSample, r.bits);
    EXPECT_EQ(f.nBlockAlign, r.align);
    EXPECT_EQ(f.nAvgBytesPerSec, r.bytes);
    EXPECT_EQ(f.cbSize, 0);
  }
  static_assert(sizeof(MD_DevFormat) == 18, "the format keeps its 18-byte layout");
}

TEST(DeviceFormats, Labels) {
  struct Row {
    int number;
    const char* text;
  } rows[] = {{0, "8.000 kHz 8-bit Mono"}, {9, "22.050 kHz 16-bit Stereo"}, {13, "44.100 kHz 16-bit Stereo"}};
  for (const Row& r : rows) {
    MD_DevFormat f;
    CMDDevice::FillFormat(&f, r.number);
    CString text;
    CMDDevice::FillFormatString(&f, text);
    EXPECT_STREQ(text, r.text);
  }
}

// A device whose window procedure can be told to destroy its own window,
// which makes the next wait for a message fail.
class WindowProbe : public FakeDevice {
 public:
  static const UINT kWhere = WM_USER + 1;
  static const UINT kDestroy = WM_USER + 2;
  WindowProbe() : FakeDevice(0) {}
  // The thread has to end here: once this destructor is done, a message would no longer reach the
  // WndProc override below.
  ~WindowProbe() override { ThreadStop(); }

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kWhere) return (LRESULT)GetCurrentThreadId();
    if (msg == kDestroy) {
      DestroyWindow(GetHWnd());
      return 0;
    }
    return FakeDevice::WndProc(msg, wParam, lParam);
  }
};

TEST(DeviceThread, WindowRunsOnTheDeviceThread) {
  WindowProbe d;
  HWND hwnd = d.GetHWnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(GetWindowLongPtr(hwnd, 0), reinterpret_cast<LONG_PTR>(&d));
  // SendMessage returns what WndProc returned, so this is the id of the thread that really ran the
  // procedure.
  DWORD thread = (DWORD)SendMessage(hwnd, WindowProbe::kWhere, 0, 0);
  EXPECT_EQ(thread, d.ThreadId());
  EXPECT_NE(thread, GetCurrentThreadId());
  d.ThreadStop();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(d.GetHWnd(), nullptr);
}

TEST(DeviceThread, AFailedMessageWaitEndsTheLoop) {
  TraceCapture trace;
  WindowProbe d;
  ASSERT_NE(d.GetHWnd(), nullptr);
  // Posted, so the loop itself takes the message. Its next GetMessage then fails on the destroyed
  // window with -1, and RunWindowLoop traces the error and leaves.
  PostMessage(d.GetHWnd(), WindowProbe::kDestroy, 0, 0);
  // The thread ends by itself instead of spinning on the failing wait.
  EXPECT_EQ(WaitForSingleObject(d.Thread(), 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(trace.Has("Error in CMDDevice ThreadProc\n"));
  EXPECT_EQ(d.GetHWnd(), nullptr);
  EXPECT_EQ(d.Open(0), 0);  // a device without its thread cannot be opened
}

// A device whose window procedure can be held on a message, and that counts
// the messages it handles.
class HeldDevice : public FakeDevice {
 public:
  static const UINT kHold = WM_USER + 3;
  static const UINT kCount = WM_USER + 4;
  HeldDevice() : FakeDevice(0) {}
  // The order matters. A thread still held would sit in its wait for up to 30 seconds, longer than
  // a stop waits, so it is released first. The events are closed last, as the thread uses them
  // until it ends.
  ~HeldDevice() override {
    SetEvent(release);
    ThreadStop();
    CloseHandle(release);
    CloseHandle(held);
  }
  // Both events are manual-reset: once set they stay set, so it does not matter whether the wait
  // or the SetEvent comes first.
  HANDLE held = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> counted{0};

 protected:
  LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kHold) {
      SetEvent(held);
      WaitForSingleObject(release, 30000);
      return 0;
    }
    if (msg == kCount) {
      counted++;
      return 0;
    }
    return FakeDevice::WndProc(msg, wParam, lParam);
  }
};

// A thread whose queue is full takes no more posted messages, a quit among
// them: the stop reaches it all the same and it ends after the message it
// handles, leaving the rest.
TEST(DeviceThread, AStopReachesAThreadWithAFloodedQueue) {
  HeldDevice d;
  HWND hwnd = d.GetHWnd();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(PostMessage(hwnd, HeldDevice::kHold, 0, 0));
  // From here on the thread is inside the held message and takes nothing from its queue, so the
  // posts below pile up.
  ASSERT_EQ(WaitForSingleObject(d.held, 10000), WAIT_OBJECT_0);
  int posted = 0;
  while (posted < 20000 && PostMessage(hwnd, HeldDevice::kCount, 0, 0)) posted++;
  EXPECT_LT(posted, 20000);  // the queue is full
  // ThreadStop blocks this thread, so another one has to release the device. The delay gives
  // ThreadStop time to set the stop flag before the held message returns.
  std::thread releaser([&] {
    Sleep(50);
    SetEvent(d.release);
  });
  EXPECT_EQ(d.ThreadStop(), 1);
  releaser.join();
  EXPECT_EQ(d.Thread(), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
  // RunWindowLoop looks at the flag before it takes the next message, so none of the queued ones
  // was dispatched.
  EXPECT_EQ(d.counted, 0);
}

LRESULT CALLBACK ForeignProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// In a process of its own, where the device class is not yet registered.
TEST(DeviceThreadDeathTest, AClassThatCannotBeRegisteredCostsOnlyThatDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's exit code names the step that failed: 10 to 13 are failures and 3 is success. The
  // foreign class holds the name, so the first device cannot open; once the name is free again, a
  // new device can.
  EXPECT_EXIT(
      {
        WNDCLASS wc{};
        wc.lpfnWndProc = ForeignProc;
        wc.lpszClassName = "CMDDevice";
        if (!RegisterClass(&wc)) std::_Exit(10);
        TraceCapture trace;
        {
          FakeDevice d(0);
          if (d.Open(0) != 0 || d.GetHWnd() != nullptr) std::_Exit(11);
          if (!trace.Has("cannot register the window class")) std::_Exit(12);
        }
        UnregisterClass("CMDDevice", nullptr);
        FakeDevice later(1);  // registration is tried again
        std::_Exit(later.Open(1) == 1 ? 3 : 13);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
