// CCAdd: links elements as children of parents. Undone by removing exactly
// the links it made.
#pragma once

#include <cstddef>
#include <vector>

#include "kernwood/commands/CCBase.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/spine/MCLists.h"

class ECBase;
class MCEventList;

// One link to make. Holds a reference on its child and its parent.
class CCAddItem {
 public:
  CCAddItem();
  // Releases the child and the parent.
  virtual ~CCAddItem();
  CCAddItem(const CCAddItem&) = delete;
  CCAddItem& operator=(const CCAddItem&) = delete;

  // MIDI data for the handlers that play or record added elements; the tree
  // change does not use it.
  virtual FCMidi& GetMidiData() { return m_midiData; }
  virtual void SetMidiData(DWORD data) { m_midiData = data; }
  virtual void SetMidiData(const FCMidi& data) { m_midiData = data; }

  ECBase* GetChild() const { return m_pChild; }
  ECBase* GetParent() const { return m_pParent; }
  // Take a reference on the new element and release the one replaced.
  void SetChild(ECBase* child);
  void SetParent(ECBase* parent);

  // The place a link goes back to when a removal is undone: the child's index
  // among the parent's children and the parent's index among the child's
  // parents. -1 leaves the place to the parent's AddChild.
  void SetPlace(int childIndex, int parentIndex) {
    m_nChildIndex = childIndex;
    m_nParentIndex = parentIndex;
  }
  int GetChildIndex() const { return m_nChildIndex; }
  int GetParentIndex() const { return m_nParentIndex; }
  // Whether the last processing made the link (the parent accepted the child).
  int IsLinked() const { return m_bLinked; }

 protected:
  ECBase* m_pChild;
  ECBase* m_pParent;
  FCMidi m_midiData;
  int m_nChildIndex;
  int m_nParentIndex;
  int m_bLinked;
  int m_bLinkedBefore = 0;  // linked by AddLinked, not yet processed

  friend class CCAdd;
};

class CCAdd : public CCBase {
  DECLARE_SERIAL(CCAdd)
 public:
  CCAdd();
  CCAdd(ECBase* child, ECBase* parent, const FCMidi& midiData);
  // Deletes the items. An add that stands undone dismantles the elements it
  // had linked and that are now outside every performance.
  ~CCAdd() override;

  int GetCommandId() override { return 0; }
  // Links each item's child to its parent (sorted by time); an item whose
  // parent refuses the child is not linked.
  int Process() override;
  // Removes exactly the links that the last processing made.
  void Undo() override;

  // Appends an item; the same child may be added to several parents.
  virtual CCAddItem* Add(ECBase* child, ECBase* parent, const FCMidi& midiData);
  // Appends an item and links it now, as processing would; the next
  // processing keeps that link instead of making it again. For many adds
  // gathered into one command whose callers each need the outcome at once.
  // Whether the parent took the child. A plain add makes these items in
  // blocks (a file's notes come to tens of thousands); another add makes
  // them through its Add.
  int AddLinked(ECBase* child, ECBase* parent, const FCMidi& midiData);
  // Appends each item's child; 1 when out is then non-empty.
  virtual int GetAddEvents(MCEventList& out);

  MCPtrList& GetAddList() { return m_addList; }

 protected:
  MCPtrList m_addList;  // CCAddItem*
  int m_bUndone;

 private:
  // Storage for `size` items, of which the first `used` are made.
  struct ItemBlock {
    CCAddItem* items;
    size_t used;
    size_t size;
  };
  CCAddItem* NewBlockItem();
  // Whether the item lies in a block; hint is the block to look in first,
  // and becomes the one it lies in.
  bool IsBlockItem(const CCAddItem* item, size_t& hint) const;

  std::vector<ItemBlock> m_itemBlocks;
};
