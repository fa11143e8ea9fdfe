#include "kernwood/spine/MCLoadScope.h"

#include <unordered_set>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/debug.h"

namespace {

// Initial-exec thread-locals: a read at a fixed offset instead of a call per
// use (the program links this library, and it has such variables already).
[[gnu::tls_model("initial-exec")]] thread_local MCLoadScope* t_scope = nullptr;

// Every link of the elements goes, without the rules of the kinds (a damaged
// tree need not follow them); then the hold on each, which the caller took,
// is released, so that each goes with its last other holder.
void UnlinkAndRelease(const std::vector<ECBase*>& held) {
  for (ECBase* e : held) {
    e->GetParents().RemoveAll();
    if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren()) children->RemoveAll();
  }
  for (ECBase* e : held) e->Unref(1);
}

}  // namespace

MCLoadScope::MCLoadScope(CArchive& ar) : m_ar(ar), m_pOuter(t_scope) { t_scope = this; }

MCLoadScope::~MCLoadScope() { t_scope = m_pOuter; }

void MCLoadScope::NoteMade(ECBase* e) {
  for (MCLoadScope* s = t_scope; s; s = s->m_pOuter) s->m_made[static_cast<CObject*>(e)] = true;
}

void MCLoadScope::NoteGone(ECBase* e) {
  for (MCLoadScope* s = t_scope; s; s = s->m_pOuter) {
    auto it = s->m_made.find(static_cast<CObject*>(e));
    if (it != s->m_made.end()) it->second = false;
  }
}

bool MCLoadScope::IsLive(const void* e) const {
  auto it = m_made.find(e);
  return it != m_made.end() && it->second;
}

void MCLoadScope::CheckNothingLoose(ECBase* root, MCEventList* list) {
  std::unordered_set<const void*> inTree;
  std::vector<ECBase*> todo;
  if (root) todo.push_back(root);
  if (list)
    for (POSITION pos = list->GetHeadPosition(); pos;) todo.push_back(static_cast<ECBase*>(list->GetNext(pos)));
  while (!todo.empty()) {
    ECBase* e = todo.back();
    todo.pop_back();
    if (!e || !inTree.insert(static_cast<CObject*>(e)).second) continue;
    if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) todo.push_back(children->GetNext(pos));
  }
  for (CObject* object : m_ar.GetCreatedObjects()) {
    const bool loose = m_made.count(object) ? IsLive(object) && !inTree.count(object) : !m_ar.IsClaimed(object);
    if (loose) {
      TRACE("MCLoadScope -- a %s outside the tree read\n", object->GetRuntimeClass()->m_lpszClassName);
      AfxThrowArchiveException(CArchiveException::badIndex, m_ar.m_strFileName);
    }
  }
}

void MCLoadScope::ReleaseAll(ECBase* root, MCEventList* list) {
  std::vector<ECBase*> elements;
  std::vector<CObject*> others;
  for (CObject* object : m_ar.GetCreatedObjects()) {
    if (m_made.count(object)) {
      // An element: only one that is still alive is touched.
      if (IsLive(object)) elements.push_back(static_cast<ECBase*>(object));
    } else if (!m_ar.IsClaimed(object)) {
      others.push_back(object);
    }
  }
  // Held, none of them goes before the last step, whatever is let go first.
  for (ECBase* e : elements) e->Ref();
  if (list) list->RemoveAll();
  if (root)
    if (CTypedPtrList<MCEventList, ECBase*>* children = root->GetChildren()) children->RemoveAll();
  // Objects nobody took over: a list may hold elements, which are held.
  for (CObject* object : others) delete object;
  UnlinkAndRelease(elements);
}

void LoadPerformance(CArchive& ar, ECPerformance* performance) {
  MCLoadScope scope(ar);
  try {
    ar.MapObject(performance);
    performance->Serialize(ar);
    ACPostSerialize post(ar);
    post.Apply(performance);
    scope.CheckNothingLoose(performance, nullptr);
  } catch (...) {
    scope.ReleaseAll(performance);
    throw;
  }
}

void DismantleTree(ECBase* root) {
  if (!root) return;
  std::unordered_set<ECBase*> seen;
  std::vector<ECBase*> held, todo{root};
  while (!todo.empty()) {
    ECBase* e = todo.back();
    todo.pop_back();
    if (!e || !seen.insert(e).second) continue;
    e->Ref();
    held.push_back(e);
    if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren())
      for (POSITION pos = children->GetHeadPosition(); pos;) todo.push_back(children->GetNext(pos));
  }
  UnlinkAndRelease(held);
}
