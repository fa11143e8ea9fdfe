#include "kernwood/commands/CCAdd.h"

#include "commands/CCLinks.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCEventList.h"

IMPLEMENT_SERIAL(CCAdd, CCBase, 0xFFFF)

// ---------------------------------------------------------------------------
// CCAddItem

CCAddItem::CCAddItem()
    : m_pChild(nullptr),
      m_pParent(nullptr),
      m_midiData(FCMidi::MidiNull()),
      m_nChildIndex(-1),
      m_nParentIndex(-1),
      m_bLinked(0) {}

CCAddItem::~CCAddItem() {
  if (m_pChild) m_pChild->Unref(1);
  if (m_pParent) m_pParent->Unref(1);
}

void CCAddItem::SetChild(ECBase* child) {
  if (child) child->Ref();
  if (m_pChild) m_pChild->Unref(1);
  m_pChild = child;
}

void CCAddItem::SetParent(ECBase* parent) {
  if (parent) parent->Ref();
  if (m_pParent) m_pParent->Unref(1);
  m_pParent = parent;
}

// ---------------------------------------------------------------------------
// CCAdd

CCAdd::CCAdd() : m_bUndone(0) {}

CCAdd::CCAdd(ECBase* child, ECBase* parent, const FCMidi& midiData) : m_bUndone(0) { Add(child, parent, midiData); }

CCAdd::~CCAdd() {
  while (!m_addList.IsEmpty()) {
    CCAddItem* item = static_cast<CCAddItem*>(m_addList.RemoveHead());
    if (m_bUndone && item->IsLinked()) cclinks::DismantleDetached(item->GetChild());
    delete item;
  }
}

CCAddItem* CCAdd::Add(ECBase* child, ECBase* parent, const FCMidi& midiData) {
  CCAddItem* item = new CCAddItem;
  item->SetChild(child);
  item->SetParent(parent);
  item->m_midiData = midiData;
  m_addList.AddTail(item);
  return item;
}

int CCAdd::AddLinked(ECBase* child, ECBase* parent, const FCMidi& midiData) {
  CCAddItem* item = Add(child, parent, midiData);
  item->m_bLinked = child && parent && parent->AddChild(child, 1) ? 1 : 0;
  item->m_bLinkedBefore = 1;
  return item->m_bLinked;
}

int CCAdd::GetAddEvents(MCEventList& out) {
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    CCAddItem* item = static_cast<CCAddItem*>(m_addList.GetNext(pos));
    if (item->GetChild()) out.AddTail(item->GetChild());
  }
  return out.IsEmpty() ? 0 : 1;
}

int CCAdd::Process() {
  CCBase::Process();
  m_bUndone = 0;
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    CCAddItem* item = static_cast<CCAddItem*>(m_addList.GetNext(pos));
    ECBase* child = item->GetChild();
    ECBase* parent = item->GetParent();
    if (item->m_bLinkedBefore) {
      item->m_bLinkedBefore = 0;
      continue;
    }
    item->m_bLinked = 0;
    if (!child || !parent || !parent->AddChild(child, 1)) continue;
    item->m_bLinked = 1;
    // A link put back by an undone removal returns to its place in both lists.
    if (item->m_nChildIndex >= 0)
      cclinks::MoveTo(parent->GetChildren(), child, cclinks::IndexInTime(parent, child, item->m_nChildIndex), false);
    if (item->m_nParentIndex >= 0) cclinks::MoveTo(&child->GetParents(), parent, item->m_nParentIndex, true);
  }
  return 1;
}

void CCAdd::Undo() {
  if (m_addList.IsEmpty()) return;
  CCRemove* inverse = new CCRemove;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    CCAddItem* item = static_cast<CCAddItem*>(m_addList.GetNext(pos));
    if (item->IsLinked()) inverse->RemoveLink(item->GetChild(), item->GetParent());
  }
  if (inverse->GetRemoveList().IsEmpty()) {
    delete inverse;
    return;
  }
  m_bUndone = 1;
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}
