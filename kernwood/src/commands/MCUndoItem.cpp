/*
 * Replays a recorded list of commands, backwards for undo and forwards for redo. AddCommand has to
 * be called in the order the commands ran, as the list order is all that the replay goes by.
 */
#include "kernwood/commands/MCUndoItem.h"

#include "kernwood/commands/CCBase.h"

namespace {

// Steps being undone or redone, nested.
int g_undoItemsReplaying = 0;

struct UndoItemReplay {
  UndoItemReplay() { ++g_undoItemsReplaying; }
  ~UndoItemReplay() { --g_undoItemsReplaying; }
};

}  // namespace

MCUndoItem::~MCUndoItem() { m_commands.RemoveAll(); }

int MCUndoItem::IsReplaying() { return g_undoItemsReplaying > 0 ? 1 : 0; }

void MCUndoItem::AddCommand(CCBase* command) {
  if (!command) return;
  m_commands.AddTail(command);
  // The first command with a target supplies the performance that RedoCommands passes to all of
  // them.
  if (!m_pPerformance) m_pPerformance = command->GetTarget();
}

void MCUndoItem::RemoveCommand(CCBase* command) {
  if (POSITION pos = m_commands.Find(command)) m_commands.RemoveAt(pos);
}

void MCUndoItem::UndoCommands() {
  UndoItemReplay replay;
  for (POSITION pos = m_commands.GetTailPosition(); pos;) {
    CCBase* command = static_cast<CCBase*>(m_commands.GetPrev(pos));
    if (!command) continue;
    // This reference keeps the command alive through Undo, so that its synchronous setting can
    // still be put back afterwards.
    command->Ref();
    const int synchronous = command->IsSynchronous();
    command->SetSynchronous(1);
    command->Undo();
    command->SetSynchronous(synchronous);
    command->Unref(1);
  }
}

void MCUndoItem::RedoCommands() {
  UndoItemReplay replay;
  for (POSITION pos = m_commands.GetHeadPosition(); pos;) {
    CCBase* command = m_commands.GetNextCommand(pos);
    if (!command) continue;
    command->Ref();
    const int synchronous = command->IsSynchronous();
    command->SetSynchronous(1);
    command->Apply(m_pPerformance);
    command->SetSynchronous(synchronous);
    command->Unref(1);
  }
}
