// CCEditGraph: replaces the parent and child links of a set of elements in
// one step. Its old graph lists the elements to unlink, its new graph the
// links to make; undo applies the same command with the two graphs swapped.
// The notation view's graph commands (beams, tuplets, groups) derive from it
// and fill both graphs in CalculateNewGraph.
#pragma once

#include "kernwood/commands/CCBase.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCLists.h"

class ECBase;

// One element with the parents and children it is to have (new graph) or
// that it had (old graph). Holds the element.
class CCEditGraphItem {
 public:
  CCEditGraphItem();
  // The element with its current parents and children.
  explicit CCEditGraphItem(ECBase* event);
  CCEditGraphItem(ECBase* event, ECBase* parent, MCEventList& children);
  CCEditGraphItem(ECBase* event, MCEventList& parents, MCEventList& children);
  // Releases the element and empties both lists.
  virtual ~CCEditGraphItem();
  CCEditGraphItem(const CCEditGraphItem&) = delete;
  CCEditGraphItem& operator=(const CCEditGraphItem&) = delete;

  virtual void Process() {}

  ECBase* GetEvent() const { return m_pEvent; }
  MCEventList& GetParents() { return m_parents; }
  MCEventList& GetChildren() { return m_children; }

 protected:
  void SetEvent(ECBase* event);

  ECBase* m_pEvent;
  MCEventList m_parents;
  MCEventList m_children;
};

class CCEditGraph : public CCBase {
  DECLARE_DYNCREATE(CCEditGraph)
 public:
  CCEditGraph();
  // The elements concerned are copied in.
  explicit CCEditGraph(MCEventList& events);
  // Clears both graphs (dismantling the elements left outside every
  // performance), then empties the events.
  ~CCEditGraph() override;

  int GetCommandId() override { return 26; }
  int Prepare() override { return CCBase::Prepare(); }
  // Unlinks the old graph's elements, then makes the new graph's links; a
  // new parent that has no parent of its own goes into the measure of its
  // track at its time.
  int Process() override;
  void Abort() override {}
  // Applies a graph edit whose new graph is this one's old graph and whose
  // old graph is this one's new graph.
  void Undo() override;
  // Fills the graphs; nothing here.
  virtual void CalculateNewGraph() {}

  // Appends to graph which (0 the new graph, any other the old one) an item
  // for each item of the list, with its element, parents and children.
  void SetGraphItems(int which, MCPtrList& items);
  MCPtrList& GetGraphItems(int which) { return which == 0 ? m_newGraph : m_oldGraph; }
  MCEventList& GetEvents() { return m_events; }

 protected:
  // Deletes the list's items; an item's element outside every performance is
  // dismantled first.
  void ClearItemList(MCPtrList& list);

  MCEventList m_events;
  MCPtrList m_newGraph;  // CCEditGraphItem*
  MCPtrList m_oldGraph;  // CCEditGraphItem*
};
