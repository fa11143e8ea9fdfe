// CCEdit: replaces the field values of elements by values prepared on copies.
// Undone by an edit that writes back the values saved when it was processed
// inside an undo group.
#pragma once

#include <unordered_map>

#include "kernwood/commands/CCBase.h"
#include "kernwood/spine/MCLists.h"

class ECBase;
class MCEventList;

// One element, the copy that holds its new values and, once saved, the copy
// of its old values. Holds a reference on each.
class CCEditItem {
 public:
  // All three null (for items that manage their copies themselves).
  CCEditItem();
  // The new copy is made with the element's class and copies the element.
  explicit CCEditItem(ECBase* event);
  virtual ~CCEditItem();
  CCEditItem(const CCEditItem&) = delete;
  CCEditItem& operator=(const CCEditItem&) = delete;

  // With saveOld, first keeps a copy of the current values (once); then the
  // element takes the new copy's values.
  virtual void Process(int saveOld);

  ECBase* GetEvent() const { return m_pEvent; }
  ECBase* GetNewEvent() const { return m_pNewEvent; }
  ECBase* GetOldEvent() const { return m_pOldEvent; }

 protected:
  ECBase* m_pEvent;
  ECBase* m_pNewEvent;
  ECBase* m_pOldEvent;
};

class CCEdit : public CCBase {
  DECLARE_SERIAL(CCEdit)
 public:
  CCEdit() = default;
  ~CCEdit() override;

  int GetCommandId() override { return 21; }
  int Prepare() override;
  // Saves the old values exactly when the edit is counted in an undo group.
  int Process() override;
  // Writes the saved values back; without saved values nothing is applied.
  void Undo() override;

  // The element's item, made when the command has none; the caller changes
  // its new copy.
  virtual CCEditItem* EditEvent(ECBase* event);
  // Appends each item's element; 1 when out is then non-empty.
  virtual int GetEditEvents(MCEventList& out);

  MCPtrList& GetEditList() { return m_editList; }

 protected:
  // The item of a key (an element, or data for the data edits) through an
  // index beside the list, so that a command of many items finds each in
  // constant time; the index is made again when the list no longer matches
  // it (items added by other hands). Null when none.
  CCEditItem* FindItem(const void* key, const void* (*keyOf)(CCEditItem*));
  void AddItem(const void* key, CCEditItem* item);

  MCPtrList m_editList;  // CCEditItem*
  std::unordered_map<const void*, CCEditItem*> m_index;
};
