// CCRemove: unlinks elements from all their parents. It records every link it
// cuts, with the element's place in each list, so that its undo puts every
// link back where it was.
#pragma once

#include <vector>

#include "kernwood/commands/CCBase.h"
#include "kernwood/spine/MCLists.h"

class ECBase;
class MCCommandList;
class MCEventList;

// One element to remove. Holds a reference on the element and on its parent:
// the first ancestor of a permitted parent kind.
class CCRemoveItem {
 public:
  // A link that the removal cut: the parent (held), the element's index among
  // the parent's children and the parent's index among the element's parents.
  struct Link {
    ECBase* parent;
    int childIndex;
    int parentIndex;
  };

  CCRemoveItem();
  // Releases the element, the parent and the recorded links.
  virtual ~CCRemoveItem();
  CCRemoveItem(const CCRemoveItem&) = delete;
  CCRemoveItem& operator=(const CCRemoveItem&) = delete;

  ECBase* GetChild() const { return m_pChild; }
  ECBase* GetParent() const { return m_pParent; }
  // Stores the element (taking a reference) and finds its parent.
  void SetChild(ECBase* child);
  // Replaces the parent, taking a reference on the new one.
  void SetParent(ECBase* parent);

  // Set for the undo of an add: only the link to the parent is cut.
  int IsLinkOnly() const { return m_bLinkOnly; }
  // The links the last processing cut, in the order of the element's parents.
  const std::vector<Link>& GetLinks() const { return m_links; }

 protected:
  void AddLink(ECBase* parent, int childIndex, int parentIndex);
  void ClearLinks();

  ECBase* m_pChild;
  ECBase* m_pParent;
  int m_bLinkOnly;
  std::vector<Link> m_links;

  friend class CCRemove;
};

class CCRemove : public CCBase {
  DECLARE_SERIAL(CCRemove)
 public:
  CCRemove();
  explicit CCRemove(ECBase* event);
  // Deletes the items. Elements that this command took out of the tree and
  // that are outside every performance now are dismantled first.
  ~CCRemove() override;

  int GetCommandId() override { return 36; }
  // Unlinks each item's element from all its parents, recording the links cut.
  int Process() override;
  // Puts back every link that the last processing cut, each in its place.
  void Undo() override;

  // Null when the element is in the command already; else a new item, after
  // the element's mirrors were discarded.
  virtual void Remove(MCEventList* events);
  virtual CCRemoveItem* Remove(ECBase* event);
  // Appends each item's element; 1 when out is then non-empty.
  virtual int GetRemoveEvents(MCEventList& out);

  // An item that cuts only the link between child and parent (the undo of an
  // add); null when the command holds that link already.
  CCRemoveItem* RemoveLink(ECBase* child, ECBase* parent);

  MCPtrList& GetRemoveList() { return m_removeList; }

 protected:
  // The position of the element's item, or null.
  POSITION FindRemovePosition(ECBase* event);

  MCPtrList m_removeList;  // CCRemoveItem*
};

// Turns a selection into removal commands, appended to the list: structural
// elements are left alone, clefs, keys and meters after time zero get
// commands of their own, envelope points one command each, everything else
// goes into the list's CCRemove. 1 when the list is non-empty afterwards.
int ConfigureRemove(MCEventList* events, MCCommandList& commands);
