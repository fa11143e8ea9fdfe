/*
 * Links children to parents as one step that can be undone. Add queues a pair for Process to link,
 * while AddLinked links it at once and marks the item so that the coming Process passes over it.
 * Items hold references to both elements, so these outlive an undo. Undo builds a CCRemove from
 * the links that were really made, and the destructor uses m_bUndone to take apart what the undo
 * left detached.
 */
#include "kernwood/commands/CCAdd.h"

#include <algorithm>
#include <functional>
#include <new>
#include <typeinfo>

#include "commands/CCLinks.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/MCEventList.h"
#include "platform/sanitizer.h"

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

// The new child is referenced before the old one is released: setting the same child again at
// count 1 would otherwise drop it to 0 and delete it. SetParent keeps the same order.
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
  size_t block = 0;
  while (!m_addList.IsEmpty()) {
    CCAddItem* item = static_cast<CCAddItem*>(m_addList.RemoveHead());
    // Comes before the item goes, as the item's reference keeps the child alive for it.
    if (m_bUndone && item->IsLinked()) cclinks::DismantleDetached(item->GetChild());
    // A block item is destroyed in place; its memory goes with the block below, and delete on it
    // would corrupt the heap.
    if (IsBlockItem(item, block))
      item->~CCAddItem();
    else
      delete item;
  }
  for (const ItemBlock& items : m_itemBlocks) ::operator delete(items.items);
}

CCAddItem* CCAdd::NewBlockItem() {
  if (m_itemBlocks.empty() || m_itemBlocks.back().used == m_itemBlocks.back().size) {
    // Doubling up to a block of 4,096 items: few blocks to look through.
    const size_t size = m_itemBlocks.empty() ? 64 : std::min<size_t>(m_itemBlocks.back().size * 2, 4096);
    // Room is reserved first, so push_back cannot throw and lose the block just allocated.
    m_itemBlocks.reserve(m_itemBlocks.size() + 1);
    m_itemBlocks.push_back({static_cast<CCAddItem*>(::operator new(size * sizeof(CCAddItem))), 0, size});
  }
  ItemBlock& items = m_itemBlocks.back();
  CCAddItem* item = new (items.items + items.used) CCAddItem;
  ++items.used;
  return item;
}

bool CCAdd::IsBlockItem(const CCAddItem* item, size_t& hint) const {
  const size_t count = m_itemBlocks.size();
  // std::less orders pointers into different blocks, which a plain < does not guarantee.
  const std::less<const CCAddItem*> before;
  // The items leave the list in the order they were made: mostly the block
  // of the one before, or the next.
  for (size_t k = 0; k < count; ++k) {
    const size_t at = (hint + k) % count;
    const ItemBlock& items = m_itemBlocks[at];
    if (!before(item, items.items) && before(item, items.items + items.used)) {
      hint = at;
      return true;
    }
  }
  return false;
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
  CCAddItem* item = nullptr;
  if (!kPfAddressSanitizer && typeid(*this) == typeid(CCAdd)) {
    // What Add does, with the item made in a block (under the address
    // sanitizer every item comes from the heap).
    item = NewBlockItem();
    item->SetChild(child);
    item->SetParent(parent);
    item->m_midiData = midiData;
    m_addList.AddTail(item);
  } else {
    item = Add(child, parent, midiData);
  }
  item->m_bLinked = child && parent && parent->AddChild(child, 1) ? 1 : 0;
  // Set even when AddChild fails, so the coming Process does not try again.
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
    // Cleared at first use: a later Process, as in a redo, links this item like the rest.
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
  // With nothing linked there is nothing to undo, and m_bUndone stays 0.
  if (inverse->GetRemoveList().IsEmpty()) {
    delete inverse;
    return;
  }
  m_bUndone = 1;
  // A reference of our own keeps the command alive through Apply, whatever is referenced and
  // released in there; Unref(1) then frees it unless another holder is left.
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}
