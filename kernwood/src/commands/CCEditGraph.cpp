#include "kernwood/commands/CCEditGraph.h"

#include "commands/CCLinks.h"

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECGroup.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECPerformance.h"

IMPLEMENT_DYNCREATE(CCEditGraph, CCBase)

// ---------------------------------------------------------------------------
// CCEditGraphItem

CCEditGraphItem::CCEditGraphItem() : m_pEvent(nullptr) {}

CCEditGraphItem::CCEditGraphItem(ECBase* event) : m_pEvent(nullptr) {
  SetEvent(event);
  if (!event) return;
  m_parents.AddEvents(static_cast<MCEventList*>(&event->GetParents()), 0);
  if (CTypedPtrList<MCEventList, ECBase*>* children = event->GetChildren()) m_children.AddEvents(children, 0);
}

CCEditGraphItem::CCEditGraphItem(ECBase* event, ECBase* parent, MCEventList& children) : m_pEvent(nullptr) {
  SetEvent(event);
  if (parent) m_parents.AddTail(parent);
  m_children.AddEvents(&children, 0);
}

CCEditGraphItem::CCEditGraphItem(ECBase* event, MCEventList& parents, MCEventList& children) : m_pEvent(nullptr) {
  SetEvent(event);
  m_parents.AddEvents(&parents, 0);
  m_children.AddEvents(&children, 0);
}

CCEditGraphItem::~CCEditGraphItem() {
  m_parents.RemoveAll();
  m_children.RemoveAll();
  SetEvent(nullptr);
}

void CCEditGraphItem::SetEvent(ECBase* event) {
  if (event) event->Ref();
  if (m_pEvent) m_pEvent->Unref(1);
  m_pEvent = event;
}

// ---------------------------------------------------------------------------
// CCEditGraph

CCEditGraph::CCEditGraph() = default;

CCEditGraph::CCEditGraph(MCEventList& events) { m_events.AddEvents(&events, 0); }

CCEditGraph::~CCEditGraph() {
  ClearItemList(m_newGraph);
  ClearItemList(m_oldGraph);
  m_events.RemoveAll();
}

void CCEditGraph::ClearItemList(MCPtrList& list) {
  while (!list.IsEmpty()) {
    CCEditGraphItem* item = static_cast<CCEditGraphItem*>(list.RemoveHead());
    ECBase* e = item->GetEvent();
    if (e && !e->GetAncestor(44, -1)) {
      if (ECGroup* group = dynamic_cast<ECGroup*>(e))
        group->RemoveGroupType(ECGroup::kHoldWhileDetached | ECGroup::kChildrenLocked);
      // Glissandi, slurs and ties only list notes that belong elsewhere too.
      const int id = e->GetEventId();
      e->RemoveChildren(id == 26 || id == 54 || id == 60 ? 0 : 1);
    }
    delete item;
  }
}

void CCEditGraph::SetGraphItems(int which, MCPtrList& items) {
  MCPtrList& graph = GetGraphItems(which);
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    CCEditGraphItem* from = static_cast<CCEditGraphItem*>(items.GetNext(pos));
    if (!from) continue;
    graph.AddTail(new CCEditGraphItem(from->GetEvent(), from->GetParents(), from->GetChildren()));
  }
}

int CCEditGraph::Process() {
  CCBase::Process();
  for (POSITION pos = m_oldGraph.GetHeadPosition(); pos;) {
    CCEditGraphItem* item = static_cast<CCEditGraphItem*>(m_oldGraph.GetNext(pos));
    ECBase* e = item->GetEvent();
    if (!e) continue;
    e->RemoveFromParents();
    e->RemoveChildren(0);
  }
  ECConductor* conductor = m_pTarget ? dynamic_cast<ECConductor*>(m_pTarget->GetConductor()) : nullptr;
  for (POSITION pos = m_newGraph.GetHeadPosition(); pos;) {
    CCEditGraphItem* item = static_cast<CCEditGraphItem*>(m_newGraph.GetNext(pos));
    ECBase* e = item->GetEvent();
    if (!e) continue;
    MCEventList& parents = item->GetParents();
    for (POSITION at = parents.GetHeadPosition(); at;) {
      ECBase* p = static_cast<ECBase*>(parents.GetNext(at));
      if (!p) continue;
      CTypedPtrList<MCEventList, ECBase*>* siblings = p->GetChildren();
      if (!siblings || !siblings->Find(e)) p->AddChild(e, 1);
      if (!p->GetParents().IsEmpty() || !conductor) continue;
      MCTime* t = p->GetTime();
      if (!t) continue;
      if (ECMeasure* measure = conductor->GetMeasure(p->GetTrack(), *t, 0, 1)) measure->AddChild(p, 1);
    }
    MCEventList& children = item->GetChildren();
    for (POSITION at = children.GetHeadPosition(); at;) {
      ECBase* c = static_cast<ECBase*>(children.GetNext(at));
      CTypedPtrList<MCEventList, ECBase*>* own = e->GetChildren();
      if (c && (!own || !own->Find(c))) e->AddChild(c, 1);
    }
  }
  return 1;
}

namespace {

// The graph edit an undo applies: its new graph is the graph recorded before
// the edit, so every element gets its parents and children back in their
// recorded order too (a note linked to its tie before its measure would
// otherwise list the tie first).
class CCEditGraphUndo : public CCEditGraph {
 public:
  int Process() override {
    CCEditGraph::Process();
    for (POSITION pos = m_newGraph.GetHeadPosition(); pos;) {
      CCEditGraphItem* item = static_cast<CCEditGraphItem*>(m_newGraph.GetNext(pos));
      ECBase* e = item->GetEvent();
      if (!e) continue;
      cclinks::Reorder(&e->GetParents(), item->GetParents());
      cclinks::Reorder(e->GetChildren(), item->GetChildren());
    }
    return 1;
  }
};

}  // namespace

void CCEditGraph::Undo() {
  CCEditGraph* inverse = new CCEditGraphUndo;
  inverse->SetSynchronous(IsSynchronous());
  inverse->SetGraphItems(0, m_oldGraph);
  inverse->SetGraphItems(1, m_newGraph);
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}
