// MCCommandList: a list of commands that holds one reference on each entry.
// A list applied as a whole runs as one batch.
#pragma once

#include "kernwood/spine/MCLists.h"

class CCBase;
class ECPerformance;

class MCCommandList : public MCPtrList {
 public:
  explicit MCCommandList(INT_PTR nBlockSize = 10) : MCPtrList(nBlockSize) {}
  // Releases every command.
  ~MCCommandList() override;

  // Takes a reference on the new command before releasing the one replaced.
  void SetAt(POSITION pos, void* command) override;

  // Delivers the commands as one batch (MCCommandMgr::ApplyCommands).
  int Apply(ECPerformance* performance);
  // The first command's target; null for an empty list.
  ECPerformance* GetTarget();
  void SetTarget(ECPerformance* target);
  // 1 when every command is synchronous (so for an empty list too).
  int IsSynchronous();
  void SetSynchronous(int synchronous);
  // The first command with that id; failing that, with a class, a new command
  // of the class appended to the list; otherwise null.
  CCBase* GetCommand(int id, CRuntimeClass* pClass);

  CCBase* GetCommandAt(POSITION pos) { return static_cast<CCBase*>(GetAt(pos)); }
  CCBase* GetNextCommand(POSITION& pos) { return static_cast<CCBase*>(GetNext(pos)); }

 protected:
  Node* NewNode(void* data, Node* prev, Node* next) override;
  void FreeNode(Node* node) override;
};
