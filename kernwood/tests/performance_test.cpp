// The performance root: versions, the active performance, the conductor
// cache, the lock and its handler lists.
#include <atomic>
#include <chrono>
#include <thread>

#include "pipeline_support.h"

namespace performance_test {

namespace {

// A fresh performance held by the test; dismantled as the document does.
struct HeldPerformance {
  HeldPerformance() : perf(new ECPerformance) { perf->Ref(); }
  ~HeldPerformance() {
    perf->RemoveChildren(1);
    perf->Unref(1);
  }
  HeldPerformance(const HeldPerformance&) = delete;
  HeldPerformance& operator=(const HeldPerformance&) = delete;
  ECPerformance* perf;
};

}  // namespace

TEST(ECPerformance, ActivePerformanceAndVersion) {
  ECPerformance* before = ECPerformance::SetActivePerformance(nullptr);
  EXPECT_EQ(ECPerformance::GetActiveVersion(), 0x7FFFFFFF);
  {
    HeldPerformance held;
    EXPECT_EQ(ECPerformance::SetActivePerformance(held.perf), nullptr);
    EXPECT_EQ(ECPerformance::GetActivePerformance(), held.perf);
    EXPECT_EQ(ECPerformance::GetActiveVersion(), 0);
    held.perf->SetVersion(3);
    EXPECT_EQ(ECPerformance::GetActiveVersion(), 3);
    EXPECT_EQ(ECPerformance::SetActivePerformance(nullptr), held.perf);
    EXPECT_EQ(ECPerformance::GetActiveVersion(), 0x7FFFFFFF);
  }
  ECPerformance::SetActivePerformance(before);
}

TEST(ECPerformance, NewPerformanceAndConductor) {
  HeldPerformance held;
  ECPerformance* perf = held.perf;
  EXPECT_EQ(perf->GetEventId(), 44);
  EXPECT_TRUE(*perf->GetTime() == MCTime(0.0f));
  EXPECT_FALSE(*perf->GetTime() == MCTime::TimeNull());
  EXPECT_EQ(perf->GetVersion(), 0);
  EXPECT_EQ(perf->GetUndoIndex(), -1);
  EXPECT_EQ(perf->GetConductor(), nullptr);
  EXPECT_EQ(perf->GetCommandMgr().GetOwner(), perf);
  EXPECT_EQ(perf->GetStateMgr().GetOwner(), perf);

  perf->AddChild(new TestKind(25), 0);
  ECConductor* conductor = new ECConductor;
  perf->AddChild(conductor, 0);
  EXPECT_EQ(perf->GetConductor(), conductor);
  // A conductor taken away is not handed out any more.
  perf->RemoveChild(conductor, 1);
  EXPECT_EQ(perf->GetConductor(), nullptr);
}

// The lock is re-entrant on its thread: Serialize under a held lock does not
// block, and reading finds the conductor again.
TEST(ECPerformance, SerializeUnderTheLock) {
  ActiveVersion version(4);
  HeldPerformance held;
  held.perf->AddChild(new ECConductor, 0);
  held.perf->Lock();
  held.perf->Lock();
  const Bytes bytes = StoreBytes([&](CArchive& ar) { held.perf->Serialize(ar); });
  held.perf->Unlock();
  held.perf->Unlock();

  HeldPerformance back;
  back.perf->Lock();
  EXPECT_EQ(LoadBytes(bytes, [&](CArchive& ar) { back.perf->Serialize(ar); }), 0u);
  back.perf->Unlock();
  ASSERT_NE(back.perf->GetConductor(), nullptr);
  EXPECT_EQ(back.perf->GetConductor()->GetEventId(), 15);

  // Released twice, the lock is free for another thread.
  std::atomic<bool> entered{false};
  std::thread other([&] {
    held.perf->Lock();
    entered = true;
    held.perf->Unlock();
  });
  other.join();
  EXPECT_TRUE(entered);
}

// The timed lock: another thread's wait ends with FALSE after about its
// timeout while the lock is held, and gets it once the scope guard lets go;
// the owner enters again at once.
TEST(ECPerformance, TimedLockAndScopeGuard) {
  HeldPerformance held;
  ECPerformance* perf = held.perf;
  auto tryFromOther = [perf](DWORD timeout, std::chrono::milliseconds* took) {
    BOOL got = FALSE;
    std::thread other([&] {
      const auto start = std::chrono::steady_clock::now();
      got = perf->Lock(timeout);
      *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      if (got) perf->Unlock();
    });
    other.join();
    return got;
  };
  std::chrono::milliseconds took{0};
  {
    ECPerformanceLock guard(perf);
    EXPECT_TRUE(perf->Lock(0));  // re-entrant on the owning thread
    perf->Unlock();
    EXPECT_FALSE(tryFromOther(0, &took));
    EXPECT_FALSE(tryFromOther(120, &took));
    EXPECT_GE(took.count(), 110);
    EXPECT_LT(took.count(), 5000);
  }
  EXPECT_TRUE(tryFromOther(0, &took));
  // A waiter in slices gets the lock when the holder lets go mid-wait.
  std::atomic<bool> release{false};
  std::thread holder([&] {
    ECPerformanceLock guard(perf);
    while (!release) std::this_thread::yield();
  });
  while (perf->Lock(0)) {  // until the holder has it
    perf->Unlock();
    std::this_thread::yield();
  }
  std::atomic<int> slices{0};
  std::thread waiter([&] {
    while (!perf->Lock(20)) ++slices;
    perf->Unlock();
  });
  while (slices == 0) std::this_thread::yield();  // a slice ran out while held
  release = true;
  holder.join();
  waiter.join();
  EXPECT_GE(slices.load(), 1);
  ECPerformanceLock none(nullptr);  // a null performance holds nothing
}

// Command handlers run in registration order; the manager's index inserts
// ahead of the handler at that index.
TEST_F(PipelineTest, HandlerOrder) {
  static std::vector<int>* order = nullptr;
  std::vector<int> seen;
  order = &seen;
  auto handler = [](ECBase*, int phase, void*, void* user) {
    if (phase == 0) order->push_back((int)(INT_PTR)user);
    return 1;
  };
  m_perf->RemoveCommandHandlers();
  m_perf->AddCommandHandler(handler, (void*)1);
  m_perf->AddCommandHandler(handler, (void*)2);
  Manager().AddCommandHandler(handler, (void*)3, 1);
  Manager().AddCommandHandler(handler, (void*)4, 0);
  Manager().AddCommandHandler(handler, (void*)5, 99);
  TestCommand* command = new TestCommand("c");
  command->SetSynchronous(1);
  command->Apply(m_perf);
  EXPECT_EQ(seen, (std::vector<int>{4, 1, 3, 2, 5}));
  m_perf->RemoveCommandHandlers();
  seen.clear();
  command = new TestCommand("d");
  command->SetSynchronous(1);
  command->Apply(m_perf);
  EXPECT_TRUE(seen.empty());
  order = nullptr;
}

// A performance that goes with an open group and an unsent notification
// releases every command it held.
TEST(ECPerformance, DestroyedWithOpenGroup) {
  std::vector<std::string> log;
  TestCommand::s_log = &log;
  const int live = TestCommand::s_live;
  {
    HeldPerformance held;
    held.perf->AddChild(new ECConductor, 0);
    MCCommandMgr::BeginUndo(held.perf, "open");
    TestCommand* command = new TestCommand("c");
    command->SetSynchronous(1);
    command->Apply(held.perf);
    held.perf->SetCommandRate(100000);
  }
  MCCommandMgr::OnIdle();
  EXPECT_EQ(TestCommand::s_live, live);
  TestCommand::s_log = nullptr;
}

}  // namespace performance_test
