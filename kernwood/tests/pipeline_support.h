// Helpers of the command and state tests: pumping this thread's queue until a
// condition holds, a performance with a conductor, handlers that record what
// they see, and a command whose phases and undo are scripted.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/messages.h"
#include "support.h"

// Dispatches this thread's messages until the condition holds; false when it
// did not within the limit.
inline bool PumpUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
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

// Dispatches what is waiting now (posted messages, not timers that are not due).
inline void PumpPending() {
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

// A command that writes a value into a slot when processed and undoes itself
// by applying the command that writes the old value back. Each phase's answer
// can be scripted; every call is logged as "<name>:<phase>".
class TestCommand : public CCBase {
  DECLARE_DYNCREATE(TestCommand)
 public:
  TestCommand() { ++s_live; }
  TestCommand(std::string name, int* slot = nullptr, int value = 0)
      : m_name(std::move(name)), m_slot(slot), m_value(value) {
    ++s_live;
  }
  ~TestCommand() override { --s_live; }

  int GetCommandId() override { return m_id; }
  int Prepare() override {
    Log("prepare");
    if (!m_prepare) return 0;
    return CCBase::Prepare();
  }
  int Process() override {
    Log("process");
    if (!CCBase::Process() || !m_process) return 0;
    if (m_slot) {
      m_old = *m_slot;
      *m_slot = m_value;
    }
    if (m_during) m_during(this);
    return 1;
  }
  int Finish() override {
    Log("finish");
    return m_finish;
  }
  void Abort() override { Log("abort"); }
  void Undo() override {
    Log("undo");
    TestCommand* inverse = new TestCommand(m_name + "'", m_slot, m_old);
    inverse->SetSynchronous(IsSynchronous());
    inverse->Apply(GetTarget());
  }

  void Log(const char* what) {
    if (s_log) s_log->push_back(m_name + ":" + what);
  }

  std::string m_name;
  int* m_slot = nullptr;
  int m_value = 0;
  int m_old = 0;
  int m_id = 15;
  int m_prepare = 1;
  int m_process = 1;
  int m_finish = 1;
  std::function<void(TestCommand*)> m_during;

  static int s_live;
  static std::vector<std::string>* s_log;
};

// What a handler saw: the phase (or state code) and the names of the commands.
struct Seen {
  int code;
  std::vector<std::string> names;
  bool operator==(const Seen& o) const { return code == o.code && names == o.names; }
};

inline std::vector<std::string> Names(MCCommandList* list) {
  std::vector<std::string> names;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    CCBase* command = list->GetNextCommand(pos);
    TestCommand* test = dynamic_cast<TestCommand*>(command);
    names.push_back(test ? test->m_name : std::string("?"));
  }
  return names;
}

// A performance held by the test, with a conductor, a recording command
// handler and a recording state handler.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestCommand::s_log = &m_log;
    m_perf = new ECPerformance;
    m_perf->Ref();
    m_perf->AddChild(new ECConductor, 0);
    m_perf->AddCommandHandler(&PipelineTest::CommandHandler, this);
    m_perf->AddStateHandler(&PipelineTest::StateHandler, this);
    m_live = TestCommand::s_live;
    m_refs = m_perf->GetRefCount();  // the test's and the conductor's
  }
  void TearDown() override {
    PumpPending();
    m_perf->SetCommandRate(0);
    m_perf->ClearUndo();
    MCCommandMgr::OnIdle();
    m_perf->RemoveChildren(1);
    EXPECT_EQ(m_perf->GetRefCount(), 1);  // nothing delivered still holds it
    m_perf->Unref(1);
    MCCommandMgr::SetUndoLevels(10);
    TestCommand::s_log = nullptr;
  }

  static int CommandHandler(ECBase* owner, int phase, void* data, void* user) {
    PipelineTest* self = static_cast<PipelineTest*>(user);
    EXPECT_EQ(owner, self->m_perf);
    self->m_batches.push_back({phase, Names(static_cast<MCCommandList*>(data))});
    if (self->m_answer) return self->m_answer(phase);
    return 1;
  }
  static int StateHandler(ECBase*, int, void* data, void* user) {
    PipelineTest* self = static_cast<PipelineTest*>(user);
    SCBase* state = static_cast<SCBase*>(data);
    SCCommand* command = dynamic_cast<SCCommand*>(state);
    self->m_states.push_back({state->GetCode(), command ? Names(command->GetCommands()) : std::vector<std::string>{}});
    return 0;
  }

  MCCommandMgr& Manager() { return m_perf->GetCommandMgr(); }

  ECPerformance* m_perf = nullptr;
  int m_live = 0;
  int m_refs = 0;
  std::vector<std::string> m_log;
  std::vector<Seen> m_batches;
  std::vector<Seen> m_states;
  std::function<int(int)> m_answer;
};
