/*
 * Checks the single manager object: its creation and end, the registry of its devices, direct and
 * queued sending, MIDI thru, and the recordings and performances that callers register with it.
 * Most tests run on the fixture, where Begin creates the manager with fake devices and m points at
 * it. Tags tie the parts together: starting a recording or performance returns one, callbacks
 * receive it, and stopping takes it. The later tests cover order at the end, namely that callbacks
 * finish before a stop returns, that device threads end before their objects, and that a program
 * can exit with a device open.
 */
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "portlane_fixture.h"

namespace manager_test {

namespace {

class Manager : public ManagerTest {};

TEST_F(Manager, LifeCycle) {
  EXPECT_EQ(CPortlane::GetPortlane(), nullptr);
  CPortlane::ExitPortlane();  // without an instance: nothing
  Begin(MakeFakeDevice);
  // With an instance present, InitPortlane returns that one. The calls are not counted, so the
  // single ExitPortlane below ends it.
  EXPECT_EQ(CPortlane::InitPortlane(), m);
  EXPECT_EQ(CPortlane::GetPortlane(), m);
  // The manager's window holds the manager in a pointer-wide extra word.
  ASSERT_NE(m->GetHWnd(), nullptr);
  EXPECT_EQ(GetWindowLongPtr(m->GetHWnd(), 0), reinterpret_cast<LONG_PTR>(m));
  CPortlane::ExitPortlane();
  EXPECT_EQ(CPortlane::GetPortlane(), nullptr);
  // The window class is given up with the manager, so that a later InitPortlane can register it
  // again.
  EXPECT_FALSE(CPortlane::s_bRegistered);
}

TEST_F(Manager, DeviceRegistry) {
  Begin(MakeFakeDevice);
  int outs = MidiOuts();
  ASSERT_GE(outs, 3);  // loop, recorder, synthesizer
  EXPECT_GE(m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT), 1);
  EXPECT_EQ(m->GetDeviceCount(MD_KIND_WAVE, MD_DIR_INPUT), 0);
  EXPECT_EQ(m->GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT), 0);
  // A kind or direction outside the known values counts as having no devices, and an index is
  // valid from 0 to outs - 1.
  EXPECT_EQ(m->GetDeviceCount(2, 0), 0);
  EXPECT_EQ(m->GetDeviceCount(0, -1), 0);
  EXPECT_EQ(m->GetDevice(0, 1, -1), nullptr);
  EXPECT_EQ(m->GetDevice(0, 1, outs), nullptr);
  EXPECT_EQ(m->OpenDevice(0, 1, outs), 0);
  EXPECT_EQ(m->GetDeviceState(0, 1, outs), 0u);
  EXPECT_EQ(m->GetDeviceFormat(1, 1, 0), nullptr);
  // Each device object stands for its own index.
  for (int i = 0; i < outs; i++) EXPECT_EQ(m->GetDevice(0, 1, i)->GetDevice(), i);

  // A second Initialize changes nothing.
  EXPECT_EQ(m->Initialize(MD_INIT_WAVE), 1);
  EXPECT_EQ(MidiOuts(), outs);

  MD_DevCaps caps;
  EXPECT_EQ(m->GetDeviceCaps(0, 1, kRecorderOut, nullptr), 0);
  EXPECT_EQ(m->GetDeviceCaps(0, 1, outs, &caps), 0);
  ASSERT_EQ(m->GetDeviceCaps(0, 1, kRecorderOut, &caps), 1);
  EXPECT_STREQ(caps.szPname, "Recording MIDI Out");
  ASSERT_EQ(m->GetDeviceCaps(0, 0, kLoopIn, &caps), 1);
  EXPECT_STREQ(caps.szPname, "Loop MIDI In");
}

TEST_F(Manager, WaveOnlyHasNoMidiDevices) {
  Begin(MakeFakeDevice, MD_INIT_WAVE);
  EXPECT_EQ(MidiOuts(), 0);
  EXPECT_EQ(m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT), 0);
  // With no MIDI output at all, a direct send (last argument 0), a queued one (1) and the panic
  // button must each do nothing.
  m->SendMidiMsg(0, 0x90, 0);
  m->SendMidiMsg(0, 0x90, 1);
  m->OnPanicButton();
  // Only the wave outputs open (the silent one at least).
  EXPECT_GE(m->GetDeviceCount(MD_KIND_WAVE, MD_DIR_OUTPUT), 1);
  EXPECT_EQ(m->OpenDevices(), 1);
}

TEST_F(Manager, EnableAndFormatsForOneOrAllDevices) {
  Begin(MakeFakeDevice);
  int outs = MidiOuts();
  EXPECT_EQ(m->IsDeviceEnabled(0, 1, MD_ALL_DEVICES), 1);
  m->EnableDevice(0, 1, MD_ALL_DEVICES, 0);
  EXPECT_EQ(m->IsDeviceEnabled(0, 1, MD_ALL_DEVICES), 0);
  m->EnableDevice(0, 1, 1, 1);
  // For all devices the answer is 1 as soon as one of them is enabled; here that is just device 1,
  // and device 0 is still off.
  EXPECT_EQ(m->IsDeviceEnabled(0, 1, MD_ALL_DEVICES), 1);
  EXPECT_EQ(m->IsDeviceEnabled(0, 1, 0), 0);
  EXPECT_EQ(m->IsDeviceEnabled(0, 1, outs), 0);

  MD_DevFormat f;
  CMDDevice::FillFormat(&f, 5);
  // Device 1 refuses the format. The call for all devices then reports 0, but it neither stops at
  // the refusal nor undoes the others: each other output has the new format.
  Fake(0, 1, 1)->formatResult = 0;
  EXPECT_EQ(m->SetDeviceFormat(0, 1, MD_ALL_DEVICES, &f), 0);
  for (int i = 0; i < outs; i++) {
    SCOPED_TRACE(i);
    if (i == 1) {
      EXPECT_EQ(m->GetDeviceFormat(0, 1, i), nullptr);
    } else {
      ASSERT_NE(m->GetDeviceFormat(0, 1, i), nullptr);
      EXPECT_EQ(m->GetDeviceFormat(0, 1, i)->nSamplesPerSec, 11025u);
    }
  }
  EXPECT_EQ(m->SetDeviceFormat(0, 1, 0, &f), 1);
  EXPECT_EQ(m->SetDeviceFormat(0, 1, 1, &f), 0);
}

TEST_F(Manager, TagsStartAtTwoAndNeverRepeat) {
  Begin(MakeFakeDevice);
  EXPECT_EQ(m->GetUniqueTag(), 2);
  std::set<int> seen{2};
  // The insert fails for a tag already in the set, so a repeated one is caught whenever it was
  // first given out.
  for (int i = 0; i < 200; i++) EXPECT_TRUE(seen.insert(m->GetUniqueTag()).second);
  // Static, because the performance is not stopped here and its callback data must outlast this
  // function.
  static PerfLog log;
  int tag = m->StartPerformance(PerfLog::Proc, reinterpret_cast<DWORD_PTR>(&log), 1, 0);
  EXPECT_TRUE(seen.insert(tag).second);
  // A tag argument of 0 asks for a new tag, while a positive one such as 77 is taken as it is.
  EXPECT_EQ(m->StartPerformance(PerfLog::Proc, 0, 1, 77), 77);
  // A performance needs a callback and a tag that cannot pass for a notice.
  EXPECT_EQ(m->StartPerformance(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(m->StartPerformance(PerfLog::Proc, 0, 1, -3), 0);
}

// The cases run in order on one manager, so a refused pair shows as the settings of the case
// before. Devices go from 0 to outs - 1 and channels from -1 to 15. A pair is taken whole or not
// at all: with device outs, the valid channel 3 is dropped too.
TEST_F(Manager, MidiThruSettings) {
  Begin(MakeFakeDevice);
  int outs = MidiOuts();
  EXPECT_EQ(m->GetMidiThruDevice(), 0);
  EXPECT_EQ(m->GetMidiThruChannel(), -1);
  struct Case {
    int device;
    int channel;
    int expectDevice;
    int expectChannel;
  } cases[] = {
      {1, 5, 1, 5},
      {outs, 3, 1, 5},
      {0, 16, 1, 5},
      {-1, 2, 1, 5},
      {2, -2, 1, 5},
      {0, -1, 0, -1},
      {outs - 1, 15, outs - 1, 15},
  };
  for (const Case& c : cases) {
    m->ConnectMidiThru(c.device, c.channel);
    EXPECT_EQ(m->GetMidiThruDevice(), c.expectDevice) << c.device << " " << c.channel;
    EXPECT_EQ(m->GetMidiThruChannel(), c.expectChannel) << c.device << " " << c.channel;
  }
}

TEST_F(Manager, DirectSendsAndTheDefaultDevice) {
  Begin(MakeFakeDevice);
  m->SendMidiMsg(2, 0x403C90, 0);
  EXPECT_EQ(Fake(0, 1, 2)->Sent(), std::vector<DWORD>{0x403C90});
  m->SendMidiMsg((UINT)MidiOuts(), 0x90, 0);  // no such output
  // While the default device is enabled, it receives messages addressed to other outputs: the one
  // for output 2 arrives at output 0, and output 2 still has just its first.
  m->SetDefaultMidiDevice(0);
  m->EnableDefaultMidiDevice(1);
  m->SendMidiMsg(2, 0x403E90, 0);
  EXPECT_EQ(Fake(0, 1, 0)->Sent(), std::vector<DWORD>{0x403E90});
  EXPECT_EQ(Fake(0, 1, 2)->Sent().size(), 1u);
}

TEST_F(Manager, QueuedSendsLeaveWithTheNextBuffers) {
  Begin(MakeFakeDevice);
  // One call queues both messages of the note: the note-on for now and the note-off 250 later.
  m->SendMidiNote(1, 0x643C90, 0x003C90, 250, 1);
  BYTE sysex[] = {0xF0, 0x7E, 0xF7};
  m->SendSysExMsg(1, sysex, 3, 1);
  m->SendMidiMsg(1, 0x0007B1, 1);
  EXPECT_EQ(m->OpenDevices(), 1);  // writes the first two windows
  // Polled by hand, so that the third buffer does not depend on any timing. With windows of 100,
  // the note-off at 250 belongs to the third one, from 200 to 300.
  m->_PollPerformances();          // and the third
  auto w = Fake(0, 1, 1)->Windows();
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].start, 0u);
  EXPECT_EQ(w[0].end, 100u);
  // Queued messages go to the head, in the order opposite to their sending.
  ASSERT_EQ(w[0].stamps.size(), 3u);
  // The control change was sent last and comes first, then the system exclusive message, then the
  // note-on.
  EXPECT_EQ(w[0].data[0], 0x0007B1u);
  EXPECT_EQ(w[0].types[1], CMDEventData::TypeSysEx);
  EXPECT_EQ(w[0].data[2], 0x643C90u);
  EXPECT_TRUE(w[1].stamps.empty());
  ASSERT_EQ(w[2].stamps.size(), 1u);
  EXPECT_EQ(w[2].stamps[0], 250u);
  EXPECT_EQ(w[2].data[0], 0x003C90u);
  // Other outputs got nothing.
  for (const auto& win : Fake(0, 1, 0)->Windows()) EXPECT_TRUE(win.stamps.empty());
}

// Another class already holds the manager's class name. InitPortlane then returns null, and it
// must leave nothing behind that would spoil the attempt after the name is free.
TEST_F(Manager, RegistrationFailureGivesNoManager) {
  WNDCLASS wc{};
  wc.lpfnWndProc = [](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT { return DefWindowProc(h, msg, w, l); };
  wc.lpszClassName = "CPortlane";
  ASSERT_NE(RegisterClass(&wc), 0);
  TraceCapture trace;
  EXPECT_EQ(CPortlane::InitPortlane(), nullptr);
  EXPECT_TRUE(trace.Has("cannot register the window class"));
  ASSERT_TRUE(UnregisterClass("CPortlane", nullptr));
  Begin(MakeFakeDevice);  // and the next attempt works
}

// InitPortlane registers the class and Initialize makes the window from it, so removing the class
// between the two makes just the second step fail. The manager stays usable: its calls return 0 or
// do nothing.
TEST_F(Manager, InitializeWithoutItsWindowCarriesOnWithoutDevices) {
  UseTestDevices();
  CPortlane::SetDeviceFactory(MakeFakeDevice);
  m = CPortlane::InitPortlane();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(UnregisterClass("CPortlane", nullptr));  // the window cannot be made now
  TraceCapture trace;
  EXPECT_EQ(m->Initialize(MD_INIT_MIDI), 0);
  EXPECT_TRUE(trace.Has("CPortlane::Initialize -- the manager thread cannot run"));
  EXPECT_EQ(MidiOuts(), 0);
  EXPECT_EQ(m->IsActive(), 0);
  EXPECT_EQ(m->OpenDevices(), 0);
  MD_EventList list;
  list.AddTail(new CMDEventData);
  // Even without a running thread PlayBuffer takes the events out of the list, so the caller has
  // nothing left to delete.
  m->PlayBuffer(list);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(Manager, AFailedMessageWaitEndsTheManagerLoop) {
  Begin(MakeFakeDevice);
  TraceCapture trace;
  // Closing the window by default destroys it: the next wait fails.
  SendMessage(m->GetHWnd(), WM_CLOSE, 0, 0);
  // The manager's thread notices the failed wait in its own time, after SendMessage has returned,
  // so both effects are waited for.
  EXPECT_TRUE(WaitUntil([&] { return m->GetHWnd() == nullptr; }));
  EXPECT_TRUE(WaitUntil([&] { return trace.Has("Error in CPortlane ThreadProc\n"); }));
}

// Recordings.
struct RecordLog {
  // The user value is the address of the log. The call is noted before any stop, so a recording
  // that stops itself still counts the call in which it did so. Event pointers are kept for
  // comparison and not followed.
  static int Proc(DWORD_PTR user, int tag, CMDEventData* event) {
    auto* log = reinterpret_cast<RecordLog*>(user);
    log->calls.push_back({tag, event});
    if (log->stopTag) CPortlane::GetPortlane()->StopRecording(log->stopTag);
    return 1;
  }
  std::vector<std::pair<int, CMDEventData*>> calls;
  int stopTag = 0;
};

TEST_F(Manager, RecordingsGetEveryEventInOrder) {
  Begin(MakeFakeDevice);
  RecordLog engine, mixer;
  int a = m->StartRecording(RecordLog::Proc, reinterpret_cast<DWORD_PTR>(&engine), 1);
  int b = m->StartRecording(RecordLog::Proc, reinterpret_cast<DWORD_PTR>(&mixer), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(m->StartRecording(nullptr, 0, 1), 0);
  CMDEventData event;
  event.SetMidiData(0x403C90);
  m->ForwardRecordedData(&event);
  ASSERT_EQ(engine.calls.size(), 1u);
  ASSERT_EQ(mixer.calls.size(), 1u);
  // Both callbacks get the same event, not a copy, each with the tag of its own recording.
  EXPECT_EQ(engine.calls[0], std::make_pair(a, &event));
  EXPECT_EQ(mixer.calls[0], std::make_pair(b, &event));

  m->StopRecording(12345);  // nobody's tag
  m->ForwardRecordedData(&event);
  EXPECT_EQ(mixer.calls.size(), 2u);

  // A recording stopped by a callback of the same pass gets nothing more.
  engine.stopTag = b;
  // The engine started first and is called first, so its stop comes before the mixer's turn in
  // this pass: the engine reaches 3 calls and the mixer stays at 2.
  m->ForwardRecordedData(&event);
  EXPECT_EQ(mixer.calls.size(), 2u);
  engine.stopTag = 0;
  m->ForwardRecordedData(&event);
  EXPECT_EQ(mixer.calls.size(), 2u);
  EXPECT_EQ(engine.calls.size(), 4u);

  // A recording that stops itself from its callback: no wait, nothing more.
  engine.stopTag = a;
  // The engine's fifth call stops its own recording. Waiting there for the running callback to end
  // would never finish, as the stop is made by that callback. The second pass reaches nobody.
  m->ForwardRecordedData(&event);
  m->ForwardRecordedData(&event);
  EXPECT_EQ(engine.calls.size(), 5u);
  EXPECT_EQ(m->IsActive(), 0);
}

// A callback holds its recording's data until it returns: a stop from
// another thread returns only after it, so the caller may then free the data.
TEST_F(Manager, StoppingARecordingWaitsForItsRunningCallback) {
  Begin(MakeFakeDevice);
  struct Held {
    static int Proc(DWORD_PTR user, int, CMDEventData*) {
      auto* self = reinterpret_cast<Held*>(user);
      // Tells the test that the callback is running; it then stays inside until it is released, or
      // for ten seconds at most, so that a failing test still ends.
      SetEvent(self->entered);
      WaitForSingleObject(self->release, 10000);
      self->done = true;
      return 1;
    }
    HANDLE entered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> done{false};
  } held;
  int tag = m->StartRecording(Held::Proc, reinterpret_cast<DWORD_PTR>(&held), 1);
  std::thread forwarder([&] {
    CMDEventData event;
    event.SetMidiData(0x403C90);
    m->ForwardRecordedData(&event);
  });
  ASSERT_EQ(WaitForSingleObject(held.entered, 10000), WAIT_OBJECT_0);
  std::atomic<bool> stopped{false}, doneWhenStopped{false};
  std::thread stopper([&] {
    m->StopRecording(tag);
    // Read right after the stop returns: had it returned while the callback was still held, done
    // would be false here.
    doneWhenStopped = held.done.load();
    stopped = true;
  });
  // After 50 ms the stopper must still be waiting, since the callback has not been released yet.
  EXPECT_FALSE(WaitUntil([&] { return stopped.load(); }, 50));
  SetEvent(held.release);
  stopper.join();
  forwarder.join();
  EXPECT_TRUE(doneWhenStopped);
  EXPECT_EQ(m->IsActive(), 0);
  CloseHandle(held.entered);
  CloseHandle(held.release);
}

TEST_F(Manager, ActiveOnlyWithAnActiveRecord) {
  EXPECT_EQ(CPortlane::GetPortlane(), nullptr);
  Begin(MakeFakeDevice);
  EXPECT_EQ(m->IsActive(), 0);
  // The third argument marks a performance or recording as active. These two pass 0, so they exist
  // without making the manager active.
  int view = m->StartPerformance(PerfLog::Proc, 0, 0, 0);
  int meter = m->StartRecording(RecordLog::Proc, 0, 0);
  EXPECT_EQ(m->IsActive(), 0);
  int rec = m->StartRecording(RecordLog::Proc, 0, 1);
  EXPECT_EQ(m->IsActive(), 1);
  m->StopRecording(rec);
  EXPECT_EQ(m->IsActive(), 0);
  int play = m->StartPerformance(PerfLog::Proc, 0, 1, 0);
  EXPECT_EQ(m->IsActive(), 1);
  m->StopPerformance(play);
  EXPECT_EQ(m->IsActive(), 0);
  m->StopPerformance(view);
  m->StopRecording(meter);
}

// Notes, as its destruction begins, whether its thread still runs.
class EndProbe : public FakeDevice {
 public:
  using FakeDevice::FakeDevice;
  // The destructor of the derived class runs before those of its bases, so a thread handle still
  // set here means that nobody ended the thread before the delete. The counters are static because
  // they are read after the objects are gone.
  ~EndProbe() override {
    if (m_hThread) s_running++;
    s_destroyed++;
  }
  static inline std::atomic<int> s_running{0}, s_destroyed{0};
};

TEST_F(Manager, DeviceThreadsEndBeforeTheirObjectsGo) {
  Begin([](int, int, int index) -> CMDDevice* { return new EndProbe(index); }, MD_INIT_MIDI);
  // Counted now, because m must not be used once ExitPortlane has run.
  int devices = m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_INPUT) + m->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT);
  ASSERT_GT(devices, 0);
  ASSERT_EQ(m->OpenDevices(), 1);
  CPortlane::ExitPortlane();
  EXPECT_EQ(EndProbe::s_destroyed, devices);
  EXPECT_EQ(EndProbe::s_running, 0);
}

// A program that ends while a device is open (its thread waiting for its
// messages) and the manager still exists ends at once.
TEST(ManagerDeathTest, AProgramEndsWithADeviceStillOpen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit codes 10 to 12 name the setup step that failed. On success std::exit runs the static
  // destructors while the manager and its device threads still exist, and the program must get
  // through that and return 3.
  EXPECT_EXIT(
      {
        alarm(20);  // a program that hangs ends by the signal, which fails the test
        UseTestDevices();
        CPortlane* manager = CPortlane::InitPortlane();
        if (!manager || manager->Initialize(MD_INIT_MIDI) != 1) std::_Exit(10);
        if (manager->OpenDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, kLoopOut) != 1) std::_Exit(11);
        if (manager->StartDevice(MD_KIND_MIDI, MD_DIR_INPUT, kLoopIn) != 1) std::_Exit(12);
        manager->SendMidiMsg(kLoopOut, 0x403C90, 0);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace

}  // namespace manager_test
