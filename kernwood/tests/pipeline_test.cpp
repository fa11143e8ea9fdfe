// The command pipeline: delivery by send and post, the three phases, the
// handlers' answers, the batching timer, and the command base's bookkeeping.
#include <algorithm>
#include <atomic>
#include <thread>

#include "kernwood/commands/MCCommandBatch.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/MCEventList.h"
#include "pipeline_support.h"
#include "platform/debug.h"

IMPLEMENT_DYNCREATE(TestCommand, CCBase)

int TestCommand::s_live = 0;
std::vector<std::string>* TestCommand::s_log = nullptr;

namespace pipeline_test {

namespace {

std::vector<std::string>* g_trace = nullptr;
void RecordTrace(const char* text) {
  if (g_trace) g_trace->push_back(text);
}

}  // namespace

TEST_F(PipelineTest, RefusesWhatCannotBeApplied) {
  TestCommand* command = new TestCommand("a");
  EXPECT_EQ(MCCommandMgr::ApplyCommand(nullptr, m_perf), 0);
  EXPECT_EQ(MCCommandMgr::ApplyCommand(command, nullptr), 0);
  MCCommandList empty;
  EXPECT_EQ(empty.IsSynchronous(), 1);
  EXPECT_EQ(empty.GetTarget(), nullptr);
  EXPECT_EQ(MCCommandMgr::ApplyCommands(&empty, m_perf), 0);
  EXPECT_EQ(MCCommandMgr::ApplyCommands(nullptr, m_perf), 0);
  EXPECT_EQ(command->GetRefCount(), 0);
  EXPECT_EQ(command->GetTarget(), nullptr);
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
  delete command;
  PumpPending();
  EXPECT_TRUE(m_log.empty());
  EXPECT_TRUE(m_batches.empty());
}

// A synchronous command is processed, announced and released before Apply
// returns; a posted one only once the queue is pumped.
TEST_F(PipelineTest, SynchronousAndPostedApplies) {
  int slot = 0;
  TestCommand* sync = new TestCommand("sync", &slot, 7);
  sync->SetSynchronous(1);
  MCCommandMgr::BeginNotify(m_perf);
  EXPECT_EQ(sync->Apply(m_perf), 1);
  EXPECT_EQ(slot, 7);
  EXPECT_EQ(sync->GetCommandPhase(), 2);
  EXPECT_EQ(m_log, (std::vector<std::string>{"sync:prepare", "sync:process", "sync:finish"}));
  EXPECT_EQ(m_batches, (std::vector<Seen>{{0, {"sync"}}, {1, {"sync"}}}));
  MCCommandMgr::EndNotify(m_perf);
  EXPECT_EQ(m_states, (std::vector<Seen>{{500, {"sync"}}}));
  EXPECT_EQ(TestCommand::s_live, m_live);  // the notification released it

  m_log.clear();
  m_batches.clear();
  TestCommand* posted = new TestCommand("posted", &slot, 9);
  EXPECT_EQ(posted->Apply(m_perf), 1);
  EXPECT_EQ(slot, 7);
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(m_perf->GetRefCount(), m_refs + 1);  // held until delivered
  ASSERT_TRUE(PumpUntil([&] { return slot == 9; }));
  EXPECT_EQ(m_batches, (std::vector<Seen>{{0, {"posted"}}, {1, {"posted"}}}));
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
  EXPECT_EQ(TestCommand::s_live, m_live);
}

// A list is one batch; the caller keeps its list and the references it holds.
TEST_F(PipelineTest, ListIsOneBatch) {
  MCCommandList list;
  list.AddTail(new TestCommand("a"));
  list.AddTail(new TestCommand("b"));
  EXPECT_EQ(list.IsSynchronous(), 0);
  list.SetSynchronous(1);
  EXPECT_EQ(list.Apply(m_perf), 1);
  EXPECT_EQ(m_batches, (std::vector<Seen>{{0, {"a", "b"}}, {1, {"a", "b"}}}));
  EXPECT_EQ(list.GetTarget(), m_perf);
  EXPECT_EQ(list.GetCommandAt(list.GetHeadPosition())->GetRefCount(), 1);

  // GetCommand finds by id, or makes and appends a command of the class.
  EXPECT_EQ(list.GetCommand(15, nullptr), list.GetHead());
  EXPECT_EQ(list.GetCommand(99, nullptr), nullptr);
  EXPECT_EQ(list.GetCount(), 2);
  CCBase* made = list.GetCommand(99, RUNTIME_CLASS(TestCommand));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(made->GetRefCount(), 1);
  EXPECT_EQ(list.GetCommand(99, RUNTIME_CLASS(ECPerformance)), nullptr);  // not a command class
}

// A failing Prepare stops the batch before anything is processed; the state
// handlers hear of it synchronously (501) and the handlers are not asked.
TEST_F(PipelineTest, FailingPrepareAbortsTheBatch) {
  MCCommandList list;
  TestCommand* bad = new TestCommand("bad");
  bad->m_prepare = 0;
  list.AddTail(new TestCommand("good"));
  list.AddTail(bad);
  list.AddTail(new TestCommand("later"));
  list.SetSynchronous(1);
  EXPECT_EQ(list.Apply(m_perf), 1);
  EXPECT_EQ(m_log, (std::vector<std::string>{"good:prepare", "bad:prepare", "bad:abort"}));
  EXPECT_TRUE(m_batches.empty());
  EXPECT_EQ(m_states, (std::vector<Seen>{{501, {"bad"}}}));

  // Without a conductor the base Prepare fails as well.
  m_log.clear();
  m_states.clear();
  m_perf->RemoveChildren(1);
  TestCommand* lone = new TestCommand("lone");
  lone->SetSynchronous(1);
  lone->Apply(m_perf);
  EXPECT_EQ(m_log, (std::vector<std::string>{"lone:prepare", "lone:abort"}));
  EXPECT_EQ(m_states, (std::vector<Seen>{{501, {"lone"}}}));
}

// Handlers' answers: 0 in phase 0 asks every handler again; 0 in phase 1
// keeps the batch from finishing; -1 gives the batch up silently.
TEST_F(PipelineTest, HandlerAnswers) {
  struct Case {
    const char* name;
    std::vector<int> phase0;  // answers of the recording handler, pass by pass
    int phase1;
    std::vector<int> expectPhases;
    std::vector<std::string> expectLog;
  };
  const std::vector<Case> cases = {
      {"done", {1}, 1, {0, 1}, {"c:prepare", "c:process", "c:finish"}},
      {"again", {0, 0, 1}, 1, {0, 0, 0, 1}, {"c:prepare", "c:process", "c:finish"}},
      {"not done after", {1}, 0, {0, 1}, {"c:prepare", "c:process"}},
      {"abandon before", {-1}, 1, {0}, {"c:prepare"}},
      {"abandon after", {1}, -1, {0, 1}, {"c:prepare", "c:process"}},
  };
  int second = 0;
  m_perf->AddCommandHandler(
      [](ECBase*, int, void*, void* user) {
        ++*static_cast<int*>(user);
        return 1;
      },
      &second);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.clear();
    m_batches.clear();
    m_states.clear();
    second = 0;
    size_t pass = 0;
    m_answer = [&](int phase) {
      if (phase == 1) return c.phase1;
      return c.phase0[std::min(pass++, c.phase0.size() - 1)];
    };
    TestCommand* command = new TestCommand("c");
    command->SetSynchronous(1);
    MCCommandMgr::BeginUndo(m_perf, "step");
    command->Apply(m_perf);
    MCCommandMgr::EndUndo(m_perf);
    std::vector<int> phases;
    for (const Seen& s : m_batches) phases.push_back(s.code);
    EXPECT_EQ(phases, c.expectPhases);
    EXPECT_EQ(m_log, c.expectLog);
    // The second handler runs in every pass unless the first gave the batch up.
    EXPECT_EQ(second, c.phase0[0] == -1 ? 0 : (int)c.expectPhases.size() - (c.phase1 == -1 ? 1 : 0));
    // A batch that did not finish gives back its place: the group completes
    // and no notification is due.
    EXPECT_EQ(Manager().GetPendingUndoCount(), 0);
    EXPECT_EQ(Manager().GetPendingNotifyCount(), 0);
    const bool finished = c.expectLog.back() == "c:finish";
    EXPECT_EQ(m_perf->GetUndoCount(), finished ? 1 : 0);
    EXPECT_EQ(m_states.size(), finished ? 1u : 0u);
    m_perf->ClearUndo();
    EXPECT_EQ(TestCommand::s_live, m_live);
  }
  m_answer = nullptr;
}

// A phase-0 handler that never reports done: the passes are bounded and the
// batch is given up as a -1 would give it up, with a trace line.
TEST_F(PipelineTest, EndlessPhaseZeroIsBounded) {
  std::vector<std::string> trace;
  g_trace = &trace;
  PfTraceHook old = PfSetTraceHook(RecordTrace);
  m_answer = [](int phase) { return phase == 0 ? 0 : 1; };
  TestCommand* command = new TestCommand("c");
  command->SetSynchronous(1);
  MCCommandMgr::BeginUndo(m_perf, "step");
  EXPECT_EQ(command->Apply(m_perf), 1);
  MCCommandMgr::EndUndo(m_perf);
  PfSetTraceHook(old);
  g_trace = nullptr;
  m_answer = nullptr;

  EXPECT_EQ(m_batches.size(), (size_t)MCCommandMgr::kMaxPreparePasses);
  EXPECT_EQ(m_log, (std::vector<std::string>{"c:prepare"}));
  EXPECT_TRUE(m_states.empty());
  EXPECT_EQ(m_perf->GetUndoCount(), 0);
  EXPECT_EQ(Manager().GetPendingUndoCount(), 0);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0].rfind("MCCommandMgr::Prepare -- ", 0), 0u) << trace[0];
  EXPECT_EQ(trace[0].back(), '\n');
}

// A failing Process or Finish aborts at that command; commands processed
// before it in the batch stay processed.
TEST_F(PipelineTest, FailingProcessAndFinish) {
  int slot = 0;
  MCCommandList list;
  TestCommand* first = new TestCommand("first", &slot, 1);
  TestCommand* second = new TestCommand("second");
  second->m_finish = 0;
  list.AddTail(first);
  list.AddTail(second);
  list.SetSynchronous(1);
  list.Apply(m_perf);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(m_log.back(), "second:abort");
  EXPECT_EQ(m_states, (std::vector<Seen>{{501, {"second"}}}));

  m_log.clear();
  m_states.clear();
  m_batches.clear();
  TestCommand* third = new TestCommand("third");
  third->m_process = 0;
  third->SetSynchronous(1);
  third->Apply(m_perf);
  EXPECT_EQ(m_log, (std::vector<std::string>{"third:prepare", "third:process", "third:abort"}));
  EXPECT_EQ(m_batches, (std::vector<Seen>{{0, {"third"}}}));  // handlers not asked after processing
}

// Without the hidden window nothing is delivered, Apply says so, and the
// command is left to its owner with no trace of the attempt.
TEST_F(PipelineTest, NoWindowNoDelivery) {
  std::vector<std::string> trace;
  g_trace = &trace;
  PfTraceHook old = PfSetTraceHook(RecordTrace);
  ASSERT_TRUE(DestroyWindow(MCCommandMgr::s_hWnd));
  MCCommandMgr::BeginUndo(m_perf, "step");
  TestCommand* sync = new TestCommand("sync");
  sync->SetSynchronous(1);
  TestCommand* posted = new TestCommand("posted");
  MCCommandList list;
  list.AddTail(new TestCommand("listed"));
  EXPECT_EQ(sync->Apply(m_perf), 0);
  EXPECT_EQ(posted->Apply(m_perf), 0);
  EXPECT_EQ(list.Apply(m_perf), 0);
  MCCommandMgr::EndUndo(m_perf);
  PfSetTraceHook(old);
  g_trace = nullptr;
  EXPECT_EQ(trace.size(), 3u);
  EXPECT_EQ(sync->GetRefCount(), 0);
  EXPECT_EQ(posted->GetRefCount(), 0);
  EXPECT_EQ(list.GetCommandAt(list.GetHeadPosition())->GetRefCount(), 1);
  EXPECT_EQ(Manager().GetPendingUndoCount(), 0);
  EXPECT_EQ(Manager().GetPendingNotifyCount(), 0);
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
  delete sync;
  delete posted;
  PumpPending();
  EXPECT_TRUE(m_log.empty());

  // The next manager made brings the window back.
  ECPerformance* other = new ECPerformance;
  delete other;
  ASSERT_TRUE(IsWindow(MCCommandMgr::s_hWnd));
  TestCommand* again = new TestCommand("again");
  again->SetSynchronous(1);
  EXPECT_EQ(again->Apply(m_perf), 1);
  EXPECT_EQ(m_log.back(), "again:finish");
}

// With a rate, posted commands wait in the timer and run as one batch; the
// performance is held until they ran.
TEST_F(PipelineTest, TimerMergesPostedCommands) {
  m_perf->SetCommandRate(100);
  int slot = 0;
  MCCommandMgr::BeginNotify(m_perf);
  for (const char* name : {"a", "b", "c"}) EXPECT_EQ((new TestCommand(name, &slot, slot + 1))->Apply(m_perf), 1);
  MCCommandMgr::EndNotify(m_perf);
  EXPECT_EQ(m_perf->GetRefCount(), m_refs + 3);
  ASSERT_TRUE(PumpUntil([&] { return m_log.size() == 9; }));
  EXPECT_EQ(m_batches, (std::vector<Seen>{{0, {"a", "b", "c"}}, {1, {"a", "b", "c"}}}));
  EXPECT_EQ(m_log, (std::vector<std::string>{"a:prepare", "b:prepare", "c:prepare", "a:process", "b:process",
                                             "c:process", "a:finish", "b:finish", "c:finish"}));
  EXPECT_EQ(m_states, (std::vector<Seen>{{500, {"a", "b", "c"}}}));
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
  EXPECT_EQ(TestCommand::s_live, m_live);
  EXPECT_EQ(Manager().GetTimer()->GetTimerId(), 0u);
}

// A synchronous command overtakes the waiting ones; setting the rate to 0
// runs what waits at once.
TEST_F(PipelineTest, TimerOvertakenAndFlushed) {
  m_perf->SetCommandRate(100000);
  MCCommandList two;
  two.AddTail(new TestCommand("a"));
  two.AddTail(new TestCommand("b"));
  two.Apply(m_perf);
  (new TestCommand("c"))->Apply(m_perf);
  // Deliver the posts into the timer, but not the timer itself.
  MSG msg;
  while (PeekMessage(&msg, nullptr, WM_MCCOMMAND, WM_MCCOMMAND, PM_REMOVE)) DispatchMessage(&msg);
  ASSERT_EQ(Manager().GetTimer()->GetWaitingCount(), 3);
  EXPECT_NE(Manager().GetTimer()->GetTimerId(), 0u);
  TestCommand* now = new TestCommand("now");
  now->SetSynchronous(1);
  now->Apply(m_perf);
  EXPECT_EQ(m_batches, (std::vector<Seen>{{0, {"now"}}, {1, {"now"}}}));
  EXPECT_EQ(m_perf->GetRefCount(), m_refs + 2);

  m_batches.clear();
  m_perf->SetCommandRate(0);
  EXPECT_EQ(Manager().GetTimer(), nullptr);
  EXPECT_EQ(m_batches, (std::vector<Seen>{{0, {"a", "b", "c"}}, {1, {"a", "b", "c"}}}));
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
}

// A command may apply a synchronous command from inside its batch: it runs at
// once, as a batch of its own, taking again the lock the outer batch holds.
TEST_F(PipelineTest, NestedSynchronousCommand) {
  int slot = 0;
  TestCommand* outer = new TestCommand("outer", &slot, 1);
  outer->m_during = [&](TestCommand* self) {
    TestCommand* inner = new TestCommand("inner", &slot, 2);
    inner->SetSynchronous(1);
    EXPECT_EQ(inner->Apply(self->GetTarget()), 1);
    EXPECT_EQ(slot, 2);
  };
  outer->SetSynchronous(1);
  MCCommandMgr::BeginUndo(m_perf, "nested");
  outer->Apply(m_perf);
  MCCommandMgr::EndUndo(m_perf);
  EXPECT_EQ(m_log, (std::vector<std::string>{"outer:prepare", "outer:process", "inner:prepare", "inner:process",
                                             "inner:finish", "outer:finish"}));
  EXPECT_EQ(m_batches, (std::vector<Seen>{{0, {"outer"}}, {0, {"inner"}}, {1, {"inner"}}, {1, {"outer"}}}));
  // Both belong to one undo step and one notification, in finishing order.
  EXPECT_EQ(m_states, (std::vector<Seen>{{500, {"inner", "outer"}}}));
  EXPECT_EQ(m_perf->GetUndoCount(), 1);
  // Undone from the last finished to the first.
  m_log.clear();
  EXPECT_EQ(m_perf->Undo(1), 1);
  EXPECT_EQ(m_log[0], "outer:undo");
  EXPECT_EQ(std::count(m_log.begin(), m_log.end(), "inner:undo"), 1);
}

// A synchronous apply from another thread waits until this thread has run
// the batch, and the batch runs here.
TEST_F(PipelineTest, SynchronousApplyFromAnotherThread) {
  int slot = 0;
  std::thread::id ranOn;
  std::atomic<int> result{-1};
  TestCommand* command = new TestCommand("remote", &slot, 5);
  command->m_during = [&](TestCommand*) { ranOn = std::this_thread::get_id(); };
  command->SetSynchronous(1);
  std::thread worker([&] { result = command->Apply(m_perf); });
  ASSERT_TRUE(PumpUntil([&] { return result.load() != -1; }));
  worker.join();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// Inside a batch the synchronous commands of this thread run at once as a
// send runs them: the same phases, handler batches, undo step and
// notification as without one, and nested commands alike. A posted command
// still waits for the queue, and the batch holds the performance until it
// ends.
TEST_F(PipelineTest, ABatchRunsSynchronousCommandsAsSendsDo) {
  int slot = 0;
  auto run = [&](bool batched) {
    m_log.clear();
    m_batches.clear();
    m_states.clear();
    const int live = TestCommand::s_live;
    MCCommandMgr::BeginUndo(m_perf, "step");
    if (batched) MCCommandBatch::Begin(m_perf);
    if (batched) MCCommandBatch::Begin(m_perf);  // batches nest
    TestCommand* outer = new TestCommand("outer", &slot, 1);
    outer->m_during = [&](TestCommand* self) {
      TestCommand* inner = new TestCommand("inner", &slot, 2);
      inner->SetSynchronous(1);
      EXPECT_EQ(inner->Apply(self->GetTarget()), 1);
    };
    outer->SetSynchronous(1);
    EXPECT_EQ(outer->Apply(m_perf), 1);
    EXPECT_EQ(slot, 2);
    TestCommand* last = new TestCommand("last", &slot, 3);
    last->SetSynchronous(1);
    EXPECT_EQ(last->Apply(m_perf), 1);
    EXPECT_EQ(slot, 3);
    if (batched) {
      MCCommandBatch::End(m_perf);
      EXPECT_EQ(m_perf->GetRefCount(), m_refs + 1);
      MCCommandBatch::End(m_perf);
      EXPECT_EQ(m_perf->GetRefCount(), m_refs);
    }
    MCCommandMgr::EndUndo(m_perf);
    EXPECT_EQ(TestCommand::s_live, live + 3) << "held by the undo step";
  };
  run(false);
  const std::vector<std::string> log = m_log;
  const std::vector<Seen> batches = m_batches, states = m_states;
  run(true);
  EXPECT_EQ(m_log, log);
  EXPECT_EQ(m_batches, batches);
  EXPECT_EQ(m_states, states);
  EXPECT_EQ(m_states, (std::vector<Seen>{{500, {"inner", "outer", "last"}}}));
  EXPECT_EQ(m_perf->GetUndoCount(), 2);

  slot = 0;
  MCCommandBatch::Begin(m_perf);
  TestCommand* posted = new TestCommand("posted", &slot, 9);
  EXPECT_EQ(posted->Apply(m_perf), 1);
  EXPECT_EQ(slot, 0);
  MCCommandBatch::End(m_perf);
  ASSERT_TRUE(PumpUntil([&] { return slot == 9; }));
  // An end without a beginning changes nothing.
  MCCommandBatch::End(m_perf);
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
}

// In a batch the notification keeps each run of plain adds as one record of
// their elements, in their order; each add is released once it has run.
// Other commands, adds of other kinds and adds in an undo step stay
// themselves.
TEST_F(PipelineTest, ABatchKeepsRunsOfPlainAddsAsRecords) {
  struct Heard {
    std::vector<std::string> kinds;
    std::vector<ECBase*> added;
  } heard;
  m_perf->AddStateHandler(
      [](ECBase*, int, void* data, void* user) -> int {
        auto* batch = dynamic_cast<SCCommand*>(static_cast<SCBase*>(data));
        if (!batch || batch->GetCode() != 500) return 0;
        auto* seen = static_cast<Heard*>(user);
        for (POSITION pos = batch->GetCommands()->GetHeadPosition(); pos;) {
          CCBase* command = batch->GetCommands()->GetNextCommand(pos);
          auto* test = dynamic_cast<TestCommand*>(command);
          seen->kinds.push_back(test                                       ? test->m_name
                                : dynamic_cast<CCAddRecord*>(command)      ? "record"
                                : typeid(*command) == typeid(CCAdd)        ? "add"
                                : dynamic_cast<CCAdd*>(command) != nullptr ? "other add"
                                                                           : "?");
          if (auto* add = dynamic_cast<CCAdd*>(command)) {
            MCEventList list;
            add->GetAddEvents(list);
            for (POSITION at = list.GetHeadPosition(); at;)
              seen->added.push_back(static_cast<ECBase*>(list.GetNext(at)));
          }
        }
        return 0;
      },
      &heard);
  struct OtherAdd : CCAdd {};
  auto* parent = new TestKind(40);
  m_perf->GetConductor()->AddChild(parent, 0);
  const WORD parentRefs = parent->GetRefCount();
  std::vector<TestKind*> kids;
  for (int i = 0; i < 5; ++i) kids.push_back(new TestKind(41 + i));
  auto add = [&](CCAdd* command, ECBase* child) {
    command->Add(child, parent, FCMidi::MidiNull());
    command->SetSynchronous(1);
    EXPECT_EQ(command->Apply(m_perf), 1);
    EXPECT_EQ(child->GetParents().GetHead(), parent);
  };

  MCCommandMgr::BeginNotify(m_perf);
  MCCommandBatch::Begin(m_perf);
  add(new CCAdd, kids[0]);
  EXPECT_EQ(parent->GetRefCount(), parentRefs + 1) << "the add is gone, its child linked";
  add(new CCAdd, kids[1]);
  TestCommand* between = new TestCommand("between");
  between->SetSynchronous(1);
  between->Apply(m_perf);
  add(new CCAdd, kids[2]);
  add(new OtherAdd, kids[3]);
  EXPECT_EQ(parent->GetRefCount(), parentRefs + 5) << "four links, and the other add holding it";
  MCCommandBatch::End(m_perf);
  MCCommandMgr::EndNotify(m_perf);
  EXPECT_EQ(heard.kinds, (std::vector<std::string>{"record", "between", "record", "other add"}));
  EXPECT_EQ(heard.added, (std::vector<ECBase*>{kids[0], kids[1], kids[2], kids[3]}));
  EXPECT_EQ(kids[0]->GetRefCount(), 1) << "the record went with the notification";

  heard = Heard();
  MCCommandMgr::BeginUndo(m_perf, "step");
  MCCommandBatch::Begin(m_perf);
  add(new CCAdd, kids[4]);
  MCCommandBatch::End(m_perf);
  MCCommandMgr::EndUndo(m_perf);
  EXPECT_EQ(heard.kinds, (std::vector<std::string>{"add"}));
  EXPECT_EQ(heard.added, (std::vector<ECBase*>{kids[4]}));
  m_perf->Undo(1);
  EXPECT_TRUE(kids[4]->GetParents().IsEmpty()) << "the add in the undo step undoes";
}

// A synchronous apply from another thread during a batch of this one still
// waits for this thread to run it.
TEST_F(PipelineTest, ABatchLeavesOtherThreadsToTheWindow) {
  int slot = 0;
  std::thread::id ranOn;
  std::atomic<int> result{-1};
  MCCommandBatch::Begin(m_perf);
  TestCommand* command = new TestCommand("remote", &slot, 5);
  command->m_during = [&](TestCommand*) { ranOn = std::this_thread::get_id(); };
  command->SetSynchronous(1);
  std::thread worker([&] { result = command->Apply(m_perf); });
  ASSERT_TRUE(PumpUntil([&] { return result.load() != -1; }));
  worker.join();
  MCCommandBatch::End(m_perf);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(slot, 5);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(m_perf->GetRefCount(), m_refs);
}

TEST_F(PipelineTest, CommandBaseBookkeeping) {
  TestCommand* c = new TestCommand("c");
  EXPECT_EQ(c->IsSynchronous(), 0);
  EXPECT_EQ(c->CanUndo(), 1);
  c->SetCommandPhase(0x13);
  EXPECT_EQ(c->GetCommandPhase(), 3);
  EXPECT_EQ(c->IsSynchronous(), 0);
  EXPECT_EQ(c->Ref(), 1);
  EXPECT_EQ(c->Ref(), 2);
  EXPECT_EQ(c->Unref(1), 1);
  EXPECT_EQ(c->Unref(0), 0);
  EXPECT_EQ(c->Unref(0), 0);  // never below 0
  const int live = TestCommand::s_live;
  c->Ref();
  EXPECT_EQ(c->Unref(1), 0);
  EXPECT_EQ(TestCommand::s_live, live - 1);

  // Discarded elements: each listed once; the list form stops at the first
  // element already listed; processing unlinks and releases them.
  const int kinds = TestKind::s_live;
  ECBase* parent = m_perf->GetConductor();
  TestKind* a = new TestKind(40);
  TestKind* b = new TestKind(41);
  TestKind* d = new TestKind(42);
  parent->AddChild(a, 0);
  parent->AddChild(b, 0);
  parent->AddChild(d, 0);
  a->AddChild(new TestKind(43), 0);
  TestCommand* remove = new TestCommand("remove");
  remove->Discard(a);
  remove->Discard(a);
  EXPECT_EQ(remove->GetDiscardList()->GetCount(), 1);
  MCEventList more;
  more.AddTail(b);
  more.AddTail(a);
  more.AddTail(d);
  remove->Discard(&more);
  EXPECT_EQ(remove->GetDiscardList()->GetCount(), 2);  // b, then a stops it
  more.RemoveAll();
  remove->SetSynchronous(1);
  remove->Apply(m_perf);
  ASSERT_EQ(parent->GetChildren()->GetCount(), 1);
  EXPECT_EQ(parent->GetChildren()->GetHead(), d);
  EXPECT_EQ(TestKind::s_live, kinds + 1);  // a, its child and b are gone
}

}  // namespace pipeline_test
