// MCEventList: a list of elements in which every entry holds a reference on
// its element (unless it borrows them, see Borrow). Used as
// CTypedPtrList<MCEventList, ECBase*>.
#pragma once

#include "kernwood/spine/MCLists.h"

class ECBase;
class MCTime;

class MCEventList : public MCObList {
  DECLARE_SERIAL(MCEventList)
 public:
  explicit MCEventList(INT_PTR nBlockSize = 10) : MCObList(nBlockSize) {}
  // Releases every entry.
  ~MCEventList() override;

  // As MCObList, reading elements only; a null entry is refused (archive
  // exception), as a list of elements never holds one.
  void Serialize(CArchive& ar) override;
  // Stores the new element (taking a reference) and releases the one replaced.
  void SetAt(POSITION pos, CObject* data) override;
  // Removal releases the entry's reference, which may free the element, so
  // these return nothing; a caller that needs the element reads it first and
  // holds it.
  void RemoveHead() { MCObList::RemoveHead(); }
  void RemoveTail() { MCObList::RemoveTail(); }
  void RemoveAt(POSITION pos) { MCObList::RemoveAt(pos); }
  // Releases every entry, from the tail to the head.
  void RemoveAll() { ReleaseAll(); }

  // Writes as MCObList; reads the children of parent: each element not yet
  // listed is appended and gets parent appended to its parents.
  virtual void SerializeFromParent(CArchive& ar, ECBase* parent);
  // sorted 0 appends; otherwise the element goes after the last entry with a
  // time at most its own (searched from the tail), or to the head.
  virtual POSITION AddEvent(ECBase* event, int sorted);
  virtual void AddEvents(MCEventList* list, int sorted);
  virtual int RemoveEvent(ECBase* event);
  virtual void RemoveEvents(MCEventList* list);
  // -1 for an empty list, the shared event id, or -2 for mixed ids.
  virtual int GetEventType();
  virtual int GetEventTypes(CArray<int, int>& ids);
  virtual int ContainsEventType(int id);

  // The first entry after `after` (or from the head) whose time is later than t.
  POSITION FindTime(const MCTime& t, POSITION after = nullptr) const;
  // The first entry before `before` (or from the tail) whose time is at most t.
  POSITION FindTimeReverse(const MCTime& t, POSITION before = nullptr) const;
  POSITION FindEvent(int id, POSITION after = nullptr) const;
  POSITION FindEventReverse(int id, POSITION before = nullptr) const;
  // Orders by time in place; entries without a time come first.
  void Sort();
  // Keeps the last occurrence of each element.
  void RemoveDuplicates();
  // Puts the mirrored element in place of each mirror.
  void ReplaceMirrors(int removeDuplicates);
  // Keeps only the entries that are not below another entry.
  void CollapseToAncestors();

  // Makes an empty list borrow its entries: they hold no reference, so the
  // list neither keeps an element alive nor frees one. For a walk's own
  // short-lived list of elements that the tree holds and that nothing
  // removes while the list is in use. Refused (false) on an owning list
  // that holds entries already.
  bool Borrow();
  bool IsBorrowing() const { return m_bBorrowing; }

 protected:
  Node* NewNode(CObject* data, Node* prev, Node* next) override;
  void FreeNode(Node* node) override;

 private:
  void ReleaseAll();
  // Gives a node back to the thread's cache, or to the heap.
  void KeepOrDelete(Node* node);

  bool m_bBorrowing = false;
};

// A list of elements that borrows them (MCEventList::Borrow) from the start.
class MCBorrowedList : public CTypedPtrList<MCEventList, ECBase*> {
 public:
  MCBorrowedList() { Borrow(); }
};
