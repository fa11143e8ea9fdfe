// Undo groups, the history with its limit and trash, and notification batches.
#include "pipeline_support.h"

namespace undo_test {

namespace {

class UndoTest : public PipelineTest {
 protected:
  // One undo step that sets the slot to the value.
  void Step(const char* label, int value, int synchronous = 1) {
    MCCommandMgr::BeginUndo(m_perf, label);
    TestCommand* command = new TestCommand(label, &m_slot, value);
    command->SetSynchronous(synchronous);
    command->Apply(m_perf);
    MCCommandMgr::EndUndo(m_perf);
  }
  CString UndoLabel(int index = -1) {
    CString text = "stale";
    m_perf->GetUndoString(text, index);
    return text;
  }
  CString RedoLabel(int index = -1) {
    CString text = "stale";
    m_perf->GetRedoString(text, index);
    return text;
  }

  int m_slot = 0;
};

}  // namespace

TEST_F(UndoTest, UndoAndRedoAcrossSteps) {
  CString text;
  EXPECT_EQ(m_perf->GetUndoIndex(), -1);
  EXPECT_EQ(m_perf->Undo(1), 0);
  EXPECT_EQ(m_perf->Redo(1), 0);
  EXPECT_EQ(m_perf->GetUndoString(text, -1), 0);
  EXPECT_EQ(text, "");

  Step("one", 1);
  Step("two", 2);
  EXPECT_EQ(m_perf->GetUndoCount(), 2);
  EXPECT_EQ(m_perf->GetUndoIndex(), 0);
  EXPECT_EQ(UndoLabel(), "two");
  EXPECT_EQ(UndoLabel(1), "one");
  EXPECT_EQ(UndoLabel(2), "");
  EXPECT_EQ(m_perf->Redo(1), 0);  // nothing undone yet
  EXPECT_EQ(RedoLabel(), "");

  m_states.clear();
  EXPECT_EQ(m_perf->Undo(1), 1);
  EXPECT_EQ(m_slot, 1);
  EXPECT_EQ(m_perf->GetUndoIndex(), 1);
  EXPECT_EQ(UndoLabel(), "one");
  EXPECT_EQ(RedoLabel(), "two");
  // The inverse commands of one call are announced together.
  EXPECT_EQ(m_states, (std::vector<Seen>{{500, {"two'"}}}));

  EXPECT_EQ(m_perf->Undo(5), 1);  // only one more step exists
  EXPECT_EQ(m_slot, 0);
  EXPECT_EQ(m_perf->GetUndoIndex(), 2);
  EXPECT_EQ(m_perf->Undo(1), 0);
  EXPECT_EQ(RedoLabel(), "one");

  EXPECT_EQ(m_perf->Redo(2), 1);
  EXPECT_EQ(m_slot, 2);
  EXPECT_EQ(m_perf->GetUndoIndex(), 0);
  EXPECT_EQ(m_perf->GetUndoCount(), 2);  // redo enters no new step

  // SetUndoIndex undoes or redoes the difference.
  m_perf->SetUndoIndex(2);
  EXPECT_EQ(m_slot, 0);
  m_perf->SetUndoIndex(1);
  EXPECT_EQ(m_slot, 1);

  // A new step drops the undone one from Redo for good.
  const int trash = MCCommandMgr::GetTrashCount();
  Step("three", 3);
  EXPECT_EQ(m_perf->GetUndoCount(), 2);
  EXPECT_EQ(MCCommandMgr::GetTrashCount(), trash + 1);
  EXPECT_EQ(UndoLabel(), "three");
  EXPECT_EQ(UndoLabel(1), "one");
  EXPECT_EQ(m_perf->Redo(1), 0);

  EXPECT_EQ(m_perf->ClearUndo(), 1);
  EXPECT_EQ(m_perf->GetUndoIndex(), -1);
  EXPECT_EQ(m_perf->GetUndoCount(), 0);
  EXPECT_EQ(m_perf->Undo(1), 0);
}

TEST_F(UndoTest, HistoryLimit) {
  EXPECT_EQ(MCCommandMgr::GetUndoLevels(), 10);
  MCCommandMgr::OnIdle();
  const int live = TestCommand::s_live;
  for (int i = 1; i <= 11; ++i) Step(("step " + std::to_string(i)).c_str(), i);
  EXPECT_EQ(m_perf->GetUndoCount(), 10);
  EXPECT_EQ(MCCommandMgr::GetTrashCount(), 1);
  EXPECT_EQ(UndoLabel(9), "step 2");
  EXPECT_EQ(TestCommand::s_live, live + 11);  // the oldest waits in the trash
  MCCommandMgr::OnIdle();
  EXPECT_EQ(MCCommandMgr::GetTrashCount(), 0);
  EXPECT_EQ(TestCommand::s_live, live + 10);

  MCCommandMgr::SetUndoLevels(-5);
  EXPECT_EQ(MCCommandMgr::GetUndoLevels(), 0);
  MCCommandMgr::SetUndoLevels(20000000);
  EXPECT_EQ(MCCommandMgr::GetUndoLevels(), 10000000);

  // With no levels every new step goes straight to the trash.
  MCCommandMgr::SetUndoLevels(0);
  Step("kept nowhere", 99);
  EXPECT_EQ(m_perf->GetUndoCount(), 0);
  EXPECT_EQ(m_perf->Undo(1), 0);
  EXPECT_EQ(m_slot, 99);
}

// A group in which no undoable command finished changes nothing in the history.
TEST_F(UndoTest, GroupWithoutUndoableCommands) {
  Step("one", 1);
  m_perf->Undo(1);
  MCCommandMgr::BeginUndo(m_perf, "copy");
  TestCommand* copy = new TestCommand("copy");
  copy->SetCanUndo(0);
  copy->SetSynchronous(1);
  copy->Apply(m_perf);
  MCCommandMgr::EndUndo(m_perf);
  const int trash = MCCommandMgr::GetTrashCount();
  MCCommandMgr::BeginUndo(m_perf, "nothing");
  MCCommandMgr::EndUndo(m_perf);
  EXPECT_EQ(MCCommandMgr::GetTrashCount(), trash) << "an empty step is freed at once, not left to an idle call";
  EXPECT_EQ(m_perf->GetUndoCount(), 1);
  EXPECT_EQ(m_perf->GetUndoIndex(), 1);
  EXPECT_EQ(RedoLabel(), "one");
}

// A step whose command was posted finishes when the command is delivered;
// Undo refuses while it is pending.
TEST_F(UndoTest, PostedCommandInAStep) {
  Step("one", 1);
  Step("posted", 2, 0);
  EXPECT_EQ(m_perf->GetUndoCount(), 1);
  EXPECT_EQ(Manager().GetPendingUndoCount(), 1);
  EXPECT_EQ(m_perf->Undo(1), 0);
  EXPECT_EQ(m_slot, 1);
  EXPECT_TRUE(m_states.empty() || m_states.back().names != std::vector<std::string>{"posted"});
  ASSERT_TRUE(PumpUntil([&] { return m_perf->GetUndoCount() == 2; }));
  EXPECT_EQ(m_slot, 2);
  EXPECT_EQ(m_states.back(), (Seen{500, {"posted"}}));
  EXPECT_EQ(UndoLabel(), "posted");
  EXPECT_EQ(m_perf->Undo(1), 1);
  EXPECT_EQ(m_slot, 1);
}

// A nested BeginUndo neither opens a new group nor renames it; the first
// EndUndo closes it.
TEST_F(UndoTest, NestedBeginUndo) {
  MCCommandMgr::BeginUndo(m_perf, "outer");
  MCCommandMgr::BeginUndo(m_perf, "inner");
  TestCommand* a = new TestCommand("a", &m_slot, 1);
  a->SetSynchronous(1);
  a->Apply(m_perf);
  MCCommandMgr::EndUndo(m_perf);
  TestCommand* b = new TestCommand("b", &m_slot, 2);
  b->SetSynchronous(1);
  b->Apply(m_perf);
  MCCommandMgr::EndUndo(m_perf);
  EXPECT_EQ(m_perf->GetUndoCount(), 1);
  EXPECT_EQ(UndoLabel(), "outer");
  EXPECT_EQ(m_states, (std::vector<Seen>{{500, {"a"}}}));
}

// A notification batch announces its commands once, and makes no undo step.
TEST_F(UndoTest, NotificationBatch) {
  MCCommandMgr::BeginNotify(m_perf);
  for (const char* name : {"a", "b"}) {
    TestCommand* command = new TestCommand(name);
    command->SetSynchronous(1);
    command->Apply(m_perf);
  }
  (new TestCommand("posted"))->Apply(m_perf);
  MCCommandMgr::EndNotify(m_perf);
  EXPECT_TRUE(m_states.empty());  // waits for the posted command
  ASSERT_TRUE(PumpUntil([&] { return !m_states.empty(); }));
  EXPECT_EQ(m_states, (std::vector<Seen>{{500, {"a", "b", "posted"}}}));
  EXPECT_EQ(m_perf->GetUndoCount(), 0);
  EXPECT_EQ(m_perf->GetUndoIndex(), -1);

  // A batch that finished nothing sends nothing.
  m_states.clear();
  MCCommandMgr::BeginNotify(m_perf);
  MCCommandMgr::EndNotify(m_perf);
  EXPECT_TRUE(m_states.empty());
}

}  // namespace undo_test
