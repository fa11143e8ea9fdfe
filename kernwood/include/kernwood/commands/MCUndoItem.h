// MCUndoItem: one undo step, the commands one user action finished, in the
// order they finished, under the label the action gave.
#pragma once

#include "kernwood/commands/MCCommandList.h"
#include "platform/cstring.h"

class CCBase;
class ECPerformance;

class MCUndoItem {
 public:
  explicit MCUndoItem(const CString& label) : m_label(label), m_pPerformance(nullptr) {}
  // Releases every command.
  ~MCUndoItem();
  MCUndoItem(const MCUndoItem&) = delete;
  MCUndoItem& operator=(const MCUndoItem&) = delete;

  // Appends the command (taking a reference); the first command's target
  // becomes the item's performance.
  void AddCommand(CCBase* command);
  // Removes the command when present (releasing it).
  void RemoveCommand(CCBase* command);
  // Undoes the commands from the last to the first, each synchronously.
  void UndoCommands();
  // Applies the commands again from the first to the last, each synchronously.
  void RedoCommands();
  int IsEmpty() const { return m_commands.IsEmpty() ? 1 : 0; }
  // 1 while the commands of a step are undone or applied again.
  static int IsReplaying();

  const CString& GetLabel() const { return m_label; }
  MCCommandList& GetCommands() { return m_commands; }
  ECPerformance* GetPerformance() const { return m_pPerformance; }

 protected:
  CString m_label;
  MCCommandList m_commands;
  ECPerformance* m_pPerformance;
};
