#include "kernwood/commands/CCRemove.h"

#include "commands/CCLinks.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(CCRemove, CCBase, 0xFFFF)

namespace {
// A bit of the flags word that the base leaves free: set while the removal
// stands undone (its elements are back where they were).
constexpr DWORD kRemovalUndone = 0x10;
}  // namespace

// ---------------------------------------------------------------------------
// CCRemoveItem

CCRemoveItem::CCRemoveItem() : m_pChild(nullptr), m_pParent(nullptr), m_bLinkOnly(0) {}

CCRemoveItem::~CCRemoveItem() {
  ClearLinks();
  if (m_pChild) m_pChild->Unref(1);
  if (m_pParent) m_pParent->Unref(1);
}

void CCRemoveItem::SetChild(ECBase* child) {
  if (child) child->Ref();
  if (m_pChild) m_pChild->Unref(1);
  m_pChild = child;
  if (!child) return;
  CArray<int, int> types;
  child->GetParentTypes(types);
  for (INT_PTR i = 0; i < types.GetSize(); ++i) {
    if (ECBase* parent = child->GetAncestor(types[i], -1)) {
      SetParent(parent);
      break;
    }
  }
}

void CCRemoveItem::SetParent(ECBase* parent) {
  if (parent == m_pParent) return;
  if (parent) parent->Ref();
  if (m_pParent) m_pParent->Unref(1);
  m_pParent = parent;
}

void CCRemoveItem::AddLink(ECBase* parent, int childIndex, int parentIndex) {
  parent->Ref();
  m_links.push_back({parent, childIndex, parentIndex});
}

void CCRemoveItem::ClearLinks() {
  std::vector<Link> links;
  links.swap(m_links);
  for (Link& link : links) link.parent->Unref(1);
}

// ---------------------------------------------------------------------------
// CCRemove

CCRemove::CCRemove() = default;

CCRemove::CCRemove(ECBase* event) { Remove(event); }

CCRemove::~CCRemove() {
  while (!m_removeList.IsEmpty()) {
    CCRemoveItem* item = static_cast<CCRemoveItem*>(m_removeList.RemoveHead());
    // The undo of an add leaves its elements to that add, which may put them
    // back; an undone removal put its elements back, and one out of the tree
    // now belongs to the later command that took it out.
    if (!item->IsLinkOnly() && !item->GetLinks().empty() && !(m_dwFlags & kRemovalUndone))
      cclinks::DismantleDetached(item->GetChild());
    delete item;
  }
}

POSITION CCRemove::FindRemovePosition(ECBase* event) {
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    POSITION at = pos;
    if (static_cast<CCRemoveItem*>(m_removeList.GetNext(pos))->GetChild() == event) return at;
  }
  return nullptr;
}

CCRemoveItem* CCRemove::Remove(ECBase* event) {
  if (!event || FindRemovePosition(event)) return nullptr;
  CCRemoveItem* item = new CCRemoveItem;
  item->SetChild(event);
  m_removeList.AddTail(item);
  DiscardMirrors(event);
  return item;
}

void CCRemove::Remove(MCEventList* events) {
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) Remove(static_cast<ECBase*>(events->GetNext(pos)));
}

CCRemoveItem* CCRemove::RemoveLink(ECBase* child, ECBase* parent) {
  if (!child || !parent) return nullptr;
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    CCRemoveItem* item = static_cast<CCRemoveItem*>(m_removeList.GetNext(pos));
    if (item->GetChild() == child && (!item->IsLinkOnly() || item->GetParent() == parent)) return nullptr;
  }
  CCRemoveItem* item = new CCRemoveItem;
  item->m_bLinkOnly = 1;
  child->Ref();
  item->m_pChild = child;
  item->SetParent(parent);
  m_removeList.AddTail(item);
  DiscardMirrors(child);
  return item;
}

int CCRemove::GetRemoveEvents(MCEventList& out) {
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    CCRemoveItem* item = static_cast<CCRemoveItem*>(m_removeList.GetNext(pos));
    if (item->GetChild()) out.AddTail(item->GetChild());
  }
  return out.IsEmpty() ? 0 : 1;
}

int CCRemove::Process() {
  CCBase::Process();
  m_dwFlags &= ~kRemovalUndone;
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    CCRemoveItem* item = static_cast<CCRemoveItem*>(m_removeList.GetNext(pos));
    item->ClearLinks();
    ECBase* child = item->GetChild();
    if (!child) continue;
    // The links as they stand, each with the element's place in both lists.
    std::vector<CCRemoveItem::Link> before;
    MCEventList held;  // keeps the parents alive while the links go
    int parentIndex = 0;
    CTypedPtrList<MCEventList, ECBase*>& parents = child->GetParents();
    for (POSITION at = parents.GetHeadPosition(); at; ++parentIndex) {
      ECBase* parent = parents.GetNext(at);
      if (item->IsLinkOnly() && parent != item->GetParent()) continue;
      before.push_back({parent, cclinks::IndexOf(parent->GetChildren(), child), parentIndex});
      held.AddTail(parent);
    }
    if (item->IsLinkOnly()) {
      if (item->GetParent()) item->GetParent()->RemoveChild(child, 0);
    } else {
      child->RemoveFromParents();
    }
    // A link counts as cut when the parent no longer lists the element.
    for (const CCRemoveItem::Link& link : before)
      if (link.childIndex >= 0 && cclinks::IndexOf(link.parent->GetChildren(), child) < 0)
        item->AddLink(link.parent, link.childIndex, link.parentIndex);
  }
  return 1;
}

void CCRemove::Undo() {
  if (m_removeList.IsEmpty()) return;
  m_dwFlags |= kRemovalUndone;
  CCAdd* inverse = new CCAdd;
  inverse->SetSynchronous(IsSynchronous());
  // Items from the last to the first, so that each link goes back into the
  // lists as they were when it was cut; an element's own links in the order
  // of its parents.
  for (POSITION pos = m_removeList.GetTailPosition(); pos;) {
    CCRemoveItem* item = static_cast<CCRemoveItem*>(m_removeList.GetPrev(pos));
    for (const CCRemoveItem::Link& link : item->GetLinks())
      inverse->Add(item->GetChild(), link.parent, FCMidi::MidiNull())->SetPlace(link.childIndex, link.parentIndex);
  }
  if (inverse->GetAddList().IsEmpty()) {
    delete inverse;
    return;
  }
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}

// ---------------------------------------------------------------------------
// ConfigureRemove

namespace {

// A removal command of a class that comes with its element kind, made by
// class name; null (with a trace) while that class is not loaded.
CCRemove* NewRemoval(const char* className) {
  CRuntimeClass* pClass = CRuntimeClass::FromName(className);
  CObject* object = pClass ? pClass->CreateObject() : nullptr;
  CCRemove* command = dynamic_cast<CCRemove*>(object);
  if (!command) {
    delete object;
    TRACE("ConfigureRemove -- no removal command %s\n", className);
  }
  return command;
}

void AppendRemoval(MCCommandList& commands, const char* className, ECBase* event) {
  if (CCRemove* command = NewRemoval(className)) {
    command->Remove(event);
    commands.AddTail(command);
  }
}

}  // namespace

int ConfigureRemove(MCEventList* events, MCCommandList& commands) {
  if (!events) return 0;
  MCEventList selection;
  selection.AddEvents(events, 0);
  selection.CollapseToAncestors();
  for (POSITION pos = selection.GetHeadPosition(); pos;) {
    ECBase* event = static_cast<ECBase*>(selection.GetNext(pos));
    if (!event) continue;
    switch (event->GetEventId()) {
      case 5:
      case 7:
      case 16:
      case 17:
      case 20:
      case 32:
      case 44:
      case 55: break;  // structure: barlines, beams, measures, staves, dots, the performance
      case 14:
      case 29:
      case 33: {
        MCTime* time = event->GetTime();
        if (!time || !(*time > MCTime::TimeZero())) break;  // the clef, key or meter at the start stays
        const int id = event->GetEventId();
        AppendRemoval(commands, id == 14 ? "CCRemoveClef" : id == 29 ? "CCRemoveKey" : "CCRemoveMeter", event);
        break;
      }
      case 21:
      case 43:
      case 57:
      case 62: AppendRemoval(commands, "CCRemoveEnvPoint", event); break;
      case 59:
        // A text of type 3 stays in place and is emptied.
        if (ECText* text = dynamic_cast<ECText*>(event); text && text->GetTextType() == 3) {
          if (CCEdit* edit = dynamic_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit))))
            if (ECText* copy = dynamic_cast<ECText*>(edit->EditEvent(text)->GetNewEvent())) copy->SetText(CString());
          break;
        }
        [[fallthrough]];
      default:
        if (CCRemove* remove = dynamic_cast<CCRemove*>(commands.GetCommand(36, RUNTIME_CLASS(CCRemove))))
          remove->Remove(event);
        break;
    }
  }
  return commands.IsEmpty() ? 0 : 1;
}
