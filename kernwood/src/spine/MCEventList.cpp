#include "kernwood/spine/MCEventList.h"

#include "NodeCache.h"

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/ECBase.h"
#include "platform/archive.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(MCEventList, MCObList, VERSIONABLE_SCHEMA | 1)

namespace {

ECBase* Element(CObject* object) { return static_cast<ECBase*>(object); }

// An object reference takes at least its two-byte tag.
const UINT kMinObjectBytes = 2;

// Initial-exec thread-locals: a read at a fixed offset instead of a call per
// use (the program links this library, and it has such variables already).

// The elements whose children are being read on this thread, outermost first.
// A child that is one of them would close a cycle in the tree.
[[gnu::tls_model("initial-exec")]] thread_local std::vector<ECBase*> t_loadingParents;

struct LoadingParent {
  explicit LoadingParent(ECBase* parent) { t_loadingParents.push_back(parent); }
  ~LoadingParent() { t_loadingParents.pop_back(); }
  LoadingParent(const LoadingParent&) = delete;
  LoadingParent& operator=(const LoadingParent&) = delete;
};

bool IsEnvelopeKind(int id) {
  switch (id) {
    case 11:
    case 19:
    case 22:
    case 34:
    case 38:
    case 42:
    case 46:
    case 48:
    case 52:
    case 58:
    case 63:
    case 69: return true;
    default: return false;
  }
}

// Every element below e (e included) except the envelope kinds, which are
// walked through without being collected.
void CollectDescendants(ECBase* e, MCEventList& found) {
  if (!IsEnvelopeKind(e->GetEventId())) found.AddTail(e);
  CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren();
  if (!children) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) CollectDescendants(children->GetNext(pos), found);
}

// Order of Sort: entries without a time first, then by time.
int CompareByTime(ECBase* a, ECBase* b) {
  MCTime* ta = a ? a->GetTime() : nullptr;
  MCTime* tb = b ? b->GetTime() : nullptr;
  if (!ta && !tb) return 0;
  if (!tb) return 1;
  if (!ta) return -1;
  return MCTime::Compare(*ta, *tb);
}

}  // namespace

namespace nodecache {

__attribute__((tls_model("initial-exec"), visibility("hidden"))) __thread Cache t_cache = {nullptr, 0, 0};

namespace {

struct Reaper {
  bool armed = false;
  ~Reaper() {
    t_cache.state = 2;
    while (t_cache.head) {
      Cell* cell = t_cache.head;
      t_cache.head = cell->next;
      ::operator delete(static_cast<void*>(cell));
    }
    t_cache.count = 0;
  }
};

[[gnu::tls_model("initial-exec")]] thread_local Reaper t_reaper;

}  // namespace

void Arm() {
  t_reaper.armed = true;  // made now, taken apart when the thread ends
  t_cache.state = 1;
}

}  // namespace nodecache

inline void MCEventList::KeepOrDelete(Node* node) {
  // The base made it with new: a node has no destructor to run.
  static_assert(std::is_trivially_destructible_v<Node> && sizeof(Node) == nodecache::kNodeBytes);
  if (!nodecache::Keep(node)) delete node;
}

// The entries are released from the tail to the head, as RemoveAll does, but
// without a call through the table for each node: a list's end is where most
// nodes go back to the cache.
MCEventList::~MCEventList() { ReleaseAll(); }

void MCEventList::ReleaseAll() {
  while (Node* node = m_pNodeTail) {
    // Unlinked and uncounted first: releasing the element may free it, and
    // what its destructor reaches must find the list whole.
    m_pNodeTail = node->pPrev;
    if (m_pNodeTail)
      m_pNodeTail->pNext = nullptr;
    else
      m_pNodeHead = nullptr;
    if (m_nCount > 0) --m_nCount;
    CObject* data = node->data;
    KeepOrDelete(node);
    if (data && !m_bBorrowing) Element(data)->Unref(1);
  }
}

MCEventList::Node* MCEventList::NewNode(CObject* data, Node* prev, Node* next) {
  Node* node = nullptr;
  if (void* cell = nodecache::Take()) {
    node = new (cell) Node{data, prev, next};
  } else {
    node = new (std::nothrow) Node{data, prev, next};
    if (!node) return nullptr;
  }
  ++m_nCount;
  if (data && !m_bBorrowing) Element(data)->Ref();
  return node;
}

void MCEventList::FreeNode(Node* node) {
  CObject* data = node->data;
  KeepOrDelete(node);
  if (m_nCount > 0) --m_nCount;
  if (data && !m_bBorrowing) Element(data)->Unref(1);
}

void MCEventList::SetAt(POSITION pos, CObject* data) {
  Node* node = Checked(ToNode(pos));
  CObject* old = node->data;
  node->data = data;
  if (m_bBorrowing) return;
  if (data) Element(data)->Ref();
  if (old) Element(old)->Unref(1);
}

bool MCEventList::Borrow() {
  if (!IsEmpty()) return m_bBorrowing;
  m_bBorrowing = true;
  return true;
}

void MCEventList::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    MCObList::Serialize(ar);
    return;
  }
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, kMinObjectBytes);
  for (DWORD_PTR i = 0; i < count; ++i) {
    CObject* e = ar.ReadObject(RUNTIME_CLASS(ECBase));
    // A list of elements holds no empty entries.
    if (!e) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    AddTail(e);
  }
}

void MCEventList::SerializeFromParent(CArchive& ar, ECBase* parent) {
  if (ar.IsStoring()) {
    MCObList::Serialize(ar);
    return;
  }
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, kMinObjectBytes);
  LoadingParent loading(parent);
  for (DWORD_PTR i = 0; i < count; ++i) {
    ECBase* child = static_cast<ECBase*>(ar.ReadObject(RUNTIME_CLASS(ECBase)));
    if (!child) continue;
    if (std::find(t_loadingParents.begin(), t_loadingParents.end(), child) != t_loadingParents.end()) {
      TRACE("MCEventList::SerializeFromParent -- an element is listed as its own descendant\n");
      AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    }
    if (Find(child)) continue;
    AddTail(child);
    if (parent) child->GetParents().AddTail(parent);
  }
}

POSITION MCEventList::AddEvent(ECBase* event, int sorted) {
  if (!event) return nullptr;
  if (!sorted) return AddTail(event);
  if (MCTime* time = event->GetTime()) {
    for (Node* node = m_pNodeTail; node; node = node->pPrev) {
      MCTime* other = node->data ? Element(node->data)->GetTime() : nullptr;
      if (other && *other <= *time) return InsertAfter(ToPos(node), event);
    }
  }
  return AddHead(event);
}

void MCEventList::AddEvents(MCEventList* list, int sorted) {
  if (!list) return;
  if (!sorted) {
    AddTail(list);
    return;
  }
  std::vector<ECBase*> events;
  for (POSITION pos = list->GetHeadPosition(); pos;) events.push_back(Element(list->GetNext(pos)));
  for (ECBase* e : events) AddEvent(e, sorted);
}

int MCEventList::RemoveEvent(ECBase* event) {
  POSITION pos = Find(event);
  if (!pos) return 0;
  RemoveAt(pos);
  return 1;
}

void MCEventList::RemoveEvents(MCEventList* list) {
  if (!list) return;
  if (list == this) {
    RemoveAll();
    return;
  }
  for (POSITION pos = list->GetHeadPosition(); pos;) RemoveEvent(Element(list->GetNext(pos)));
}

int MCEventList::GetEventType() {
  int type = -1;
  for (Node* node = m_pNodeHead; node; node = node->pNext) {
    const int id = node->data ? Element(node->data)->GetEventId() : -1;
    if (type == -1)
      type = id;
    else if (id != type)
      return -2;
  }
  return type;
}

int MCEventList::GetEventTypes(CArray<int, int>& ids) {
  for (Node* node = m_pNodeHead; node; node = node->pNext) {
    if (!node->data) continue;
    const int id = Element(node->data)->GetEventId();
    bool held = false;
    for (INT_PTR i = 0; i < ids.GetSize() && !held; ++i) held = ids[i] == id;
    if (!held) ids.Add(id);
  }
  return (int)ids.GetSize();
}

int MCEventList::ContainsEventType(int id) {
  for (Node* node = m_pNodeHead; node; node = node->pNext)
    if (node->data && Element(node->data)->GetEventId() == id) return 1;
  return 0;
}

POSITION MCEventList::FindTime(const MCTime& t, POSITION after) const {
  for (Node* node = after ? ToNode(after)->pNext : m_pNodeHead; node; node = node->pNext) {
    MCTime* time = node->data ? Element(node->data)->GetTime() : nullptr;
    if (time && *time > t) return ToPos(node);
  }
  return nullptr;
}

POSITION MCEventList::FindTimeReverse(const MCTime& t, POSITION before) const {
  for (Node* node = before ? ToNode(before)->pPrev : m_pNodeTail; node; node = node->pPrev) {
    MCTime* time = node->data ? Element(node->data)->GetTime() : nullptr;
    if (time && *time <= t) return ToPos(node);
  }
  return nullptr;
}

POSITION MCEventList::FindEvent(int id, POSITION after) const {
  for (Node* node = after ? ToNode(after)->pNext : m_pNodeHead; node; node = node->pNext)
    if (node->data && Element(node->data)->GetEventId() == id) return ToPos(node);
  return nullptr;
}

POSITION MCEventList::FindEventReverse(int id, POSITION before) const {
  for (Node* node = before ? ToNode(before)->pPrev : m_pNodeTail; node; node = node->pPrev)
    if (node->data && Element(node->data)->GetEventId() == id) return ToPos(node);
  return nullptr;
}

void MCEventList::Sort() {
  // A list already in order (the usual case) is left as it is, which is
  // also what the exchanges below would leave.
  bool ordered = true;
  for (Node* i = m_pNodeHead; i && i->pNext && ordered; i = i->pNext)
    ordered = CompareByTime(Element(i->data), Element(i->pNext->data)) <= 0;
  if (ordered) return;
  for (Node* i = m_pNodeHead; i; i = i->pNext) {
    for (Node* j = i->pNext; j; j = j->pNext) {
      if (CompareByTime(Element(i->data), Element(j->data)) > 0) std::swap(i->data, j->data);
    }
  }
}

void MCEventList::RemoveDuplicates() {
  for (Node* node = m_pNodeHead; node;) {
    Node* next = node->pNext;
    if (Find(node->data, ToPos(node))) RemoveAt(ToPos(node));
    node = next;
  }
}

void MCEventList::ReplaceMirrors(int removeDuplicates) {
  for (Node* node = m_pNodeHead; node; node = node->pNext) {
    ECBase* e = Element(node->data);
    if (!e || !e->IsKindOf(RUNTIME_CLASS(ECMirror))) continue;
    // A mirror that stands for nothing stays as it is.
    if (ECBase* mirrored = static_cast<ECMirror*>(e)->GetMirrorEvent()) SetAt(ToPos(node), mirrored);
  }
  if (removeDuplicates) RemoveDuplicates();
}

void MCEventList::CollapseToAncestors() {
  MCEventList below;
  for (Node* node = m_pNodeHead; node; node = node->pNext) {
    ECBase* e = Element(node->data);
    if (!e) continue;
    MCEventList found;
    CollectDescendants(e, found);
    found.RemoveEvent(e);
    below.AddTail(&found);
  }
  below.RemoveDuplicates();
  RemoveEvents(&below);
}
