#include "kernwood/commands/CCEdit.h"

#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(CCEdit, CCBase, 0xFFFF)

namespace {

// A new element of the same class holding the element's values (counted once).
ECBase* NewCopy(ECBase* event) {
  CObject* object = event->GetRuntimeClass()->CreateObject();
  ECBase* copy = dynamic_cast<ECBase*>(object);
  if (!copy) {
    delete object;
    TRACE("CCEditItem -- %s cannot be copied\n", event->GetRuntimeClass()->m_lpszClassName);
    return nullptr;
  }
  copy->Ref();
  copy->Copy(event);
  return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// CCEditItem

CCEditItem::CCEditItem() : m_pEvent(nullptr), m_pNewEvent(nullptr), m_pOldEvent(nullptr) {}

CCEditItem::CCEditItem(ECBase* event) : m_pEvent(event), m_pNewEvent(nullptr), m_pOldEvent(nullptr) {
  if (!event) return;
  event->Ref();
  m_pNewEvent = NewCopy(event);
}

CCEditItem::~CCEditItem() {
  if (m_pEvent) m_pEvent->Unref(1);
  if (m_pNewEvent) m_pNewEvent->Unref(1);
  if (m_pOldEvent) m_pOldEvent->Unref(1);
}

void CCEditItem::Process(int saveOld) {
  if (!m_pEvent || !m_pNewEvent) return;
  if (saveOld && !m_pOldEvent) m_pOldEvent = NewCopy(m_pEvent);
  m_pEvent->Copy(m_pNewEvent);
}

// ---------------------------------------------------------------------------
// CCEdit

CCEdit::~CCEdit() {
  while (!m_editList.IsEmpty()) delete static_cast<CCEditItem*>(m_editList.RemoveHead());
}

int CCEdit::Prepare() { return CCBase::Prepare(); }

int CCEdit::Process() {
  CCBase::Process();
  const int saveOld = (m_dwFlags & kCountedUndo) ? 1 : 0;
  for (POSITION pos = m_editList.GetHeadPosition(); pos;)
    static_cast<CCEditItem*>(m_editList.GetNext(pos))->Process(saveOld);
  return 1;
}

void CCEdit::Undo() {
  if (m_editList.IsEmpty()) return;
  CCEdit* inverse = new CCEdit;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditItem* item = static_cast<CCEditItem*>(m_editList.GetNext(pos));
    CCEditItem* back = item->GetOldEvent() ? inverse->EditEvent(item->GetEvent()) : nullptr;
    if (!back || !back->GetNewEvent()) {
      delete inverse;  // nothing saved to go back to
      return;
    }
    back->GetNewEvent()->Copy(item->GetOldEvent());
  }
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}

CCEditItem* CCEdit::FindItem(const void* key, const void* (*keyOf)(CCEditItem*)) {
  if ((INT_PTR)m_index.size() != m_editList.GetCount()) {
    // The first item of a key wins, as a walk of the list finds it.
    m_index.clear();
    for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
      CCEditItem* item = static_cast<CCEditItem*>(m_editList.GetNext(pos));
      m_index.emplace(keyOf(item), item);
    }
    if ((INT_PTR)m_index.size() != m_editList.GetCount()) {
      // Two items of one key: the walk decides.
      for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
        CCEditItem* item = static_cast<CCEditItem*>(m_editList.GetNext(pos));
        if (keyOf(item) == key) return item;
      }
      return nullptr;
    }
  }
  auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : it->second;
}

void CCEdit::AddItem(const void* key, CCEditItem* item) {
  const bool matched = (INT_PTR)m_index.size() == m_editList.GetCount();
  m_editList.AddTail(item);
  if (matched) m_index.emplace(key, item);
}

CCEditItem* CCEdit::EditEvent(ECBase* event) {
  if (!event) return nullptr;
  if (CCEditItem* item = FindItem(event, [](CCEditItem* i) -> const void* { return i->GetEvent(); })) return item;
  CCEditItem* item = new CCEditItem(event);
  AddItem(event, item);
  return item;
}

int CCEdit::GetEditEvents(MCEventList& out) {
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    CCEditItem* item = static_cast<CCEditItem*>(m_editList.GetNext(pos));
    if (item->GetEvent()) out.AddTail(item->GetEvent());
  }
  return out.IsEmpty() ? 0 : 1;
}
