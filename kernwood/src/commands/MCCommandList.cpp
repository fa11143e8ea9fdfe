/*
 * Keeps a list of commands and owns one reference per entry: NewNode takes it, FreeNode gives it
 * back and SetAt trades the old entry's for the new one's. Settings made on the list are passed on
 * to its commands, while the target is read from the first command alone, so a list is meant for
 * one performance.
 */
#include "kernwood/commands/MCCommandList.h"

#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/MCCommandMgr.h"

// Emptied here, while FreeNode still means this class's version; the base destructor would not
// reach it.
MCCommandList::~MCCommandList() { RemoveAll(); }

void MCCommandList::SetAt(POSITION pos, void* command) {
  CCBase* previous = static_cast<CCBase*>(GetAt(pos));
  // The new command is referenced first, so setting the same one again cannot free it.
  if (command) static_cast<CCBase*>(command)->Ref();
  MCPtrList::SetAt(pos, command);
  if (previous) previous->Unref(1);
}

int MCCommandList::Apply(ECPerformance* performance) { return MCCommandMgr::ApplyCommands(this, performance); }

ECPerformance* MCCommandList::GetTarget() {
  if (IsEmpty()) return nullptr;
  CCBase* first = static_cast<CCBase*>(GetHead());
  return first ? first->GetTarget() : nullptr;
}

void MCCommandList::SetTarget(ECPerformance* target) {
  for (POSITION pos = GetHeadPosition(); pos;)
    if (CCBase* command = GetNextCommand(pos)) command->SetTarget(target);
}

int MCCommandList::IsSynchronous() {
  // One asynchronous command makes the whole list asynchronous; an empty list counts as
  // synchronous.
  for (POSITION pos = GetHeadPosition(); pos;) {
    CCBase* command = GetNextCommand(pos);
    if (command && !command->IsSynchronous()) return 0;
  }
  return 1;
}

void MCCommandList::SetSynchronous(int synchronous) {
  for (POSITION pos = GetHeadPosition(); pos;)
    if (CCBase* command = GetNextCommand(pos)) command->SetSynchronous(synchronous);
}

CCBase* MCCommandList::GetCommand(int id, CRuntimeClass* pClass) {
  for (POSITION pos = GetHeadPosition(); pos;) {
    CCBase* command = GetNextCommand(pos);
    if (command && command->GetCommandId() == id) return command;
  }
  if (!pClass || !pClass->IsDerivedFrom(RUNTIME_CLASS(CCBase))) return nullptr;
  CCBase* command = static_cast<CCBase*>(pClass->CreateObject());
  if (command) AddTail(command);
  return command;
}

MCCommandList::Node* MCCommandList::NewNode(void* data, Node* prev, Node* next) {
  Node* node = MCPtrList::NewNode(data, prev, next);
  if (node && data) static_cast<CCBase*>(data)->Ref();
  return node;
}

void MCCommandList::FreeNode(Node* node) {
  CCBase* command = static_cast<CCBase*>(node->data);
  MCPtrList::FreeNode(node);
  if (command) command->Unref(1);
}
