// Device threads never wait for the user-interface thread (this test's
// thread, which owns the command window): what they need from it is posted.
#include <chrono>
#include <future>
#include <thread>

#include "platform/messages.h"
#include "play_fixture.h"

namespace devicethread_test {

using namespace playtest;

namespace {

bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  MSG msg;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      DispatchMessage(&msg);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int TempoEnvelopes(ECConductor* conductor) {
  int count = 0;
  CTypedPtrList<MCEventList, ECBase*>* children = conductor->GetConductorStaff()->GetChildren();
  for (POSITION pos = children->GetHeadPosition(); pos;)
    if (dynamic_cast<ECTempoEnv*>(children->GetNext(pos))) ++count;
  return count;
}

}  // namespace

class DeviceThread : public Score {
 protected:
  // A conductor staff without a tempo map (the fixture made one).
  void DropTempoMap() {
    perf->Lock();
    conductor->GetConductorStaff()->RemoveChild(tempos, 1);
    perf->Unlock();
    tempos = nullptr;
  }
};

// The output window looks the tempo map up; it never makes one (that would
// apply a synchronous command, run by the user-interface thread).
TEST_F(DeviceThread, TheOutputWindowNeverMakesATempoMap) {
  DropTempoMap();
  Note(0.0f, 1.0f, 60, 100);
  Ready();
  seq.Start(0.0f);
  auto window = std::async(std::launch::async, [&] {
    perf->Lock();
    std::vector<Out> out = seq.Window(0, 100);
    perf->Unlock();
    return out;
  });
  ASSERT_EQ(window.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(window.get().size(), 1u);
  EXPECT_EQ(TempoEnvelopes(conductor), 0);
}

// An envelope made on a device thread is indexed at once; its addition to
// the score is posted and happens when the user-interface thread runs it.
TEST_F(DeviceThread, AnEnvelopeMadeOffTheInterfaceThreadIsPostedNotAwaited) {
  auto made = std::async(std::launch::async, [&] { return manager->GetControllerEnv(74, 1); });
  ASSERT_EQ(made.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ECControllerEnv* envelope = made.get();
  ASSERT_NE(envelope, nullptr);
  EXPECT_EQ(manager->GetControllerEnv(74, 0), envelope);
  EXPECT_TRUE(PumpUntil([&] { return envelope->GetParents().GetCount() == 1; }));
  EXPECT_EQ(envelope->GetParents().GetHead(), staffElement);
}

}  // namespace devicethread_test
