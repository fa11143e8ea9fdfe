#include "kernwood/MCLoadScope.h"

#include <vector>

#include "kernwood/ACBase.h"
#include "kernwood/ECBase.h"
#include "kernwood/ECPerformance.h"
#include "platform/archive.h"
#include "platform/debug.h"

namespace {
thread_local MCLoadScope* t_scope = nullptr;
}  // namespace

MCLoadScope::MCLoadScope(CArchive& ar) : m_ar(ar), m_pOuter(t_scope) { t_scope = this; }

MCLoadScope::~MCLoadScope() { t_scope = m_pOuter; }

void MCLoadScope::NoteMade(ECBase* e) {
  for (MCLoadScope* s = t_scope; s; s = s->m_pOuter) {
    s->m_made.insert(static_cast<CObject*>(e));
    s->m_live.insert(static_cast<CObject*>(e));
  }
}

void MCLoadScope::NoteGone(ECBase* e) {
  for (MCLoadScope* s = t_scope; s; s = s->m_pOuter) s->m_live.erase(static_cast<CObject*>(e));
}

void MCLoadScope::CheckNothingLoose() {
  for (CObject* object : m_ar.GetCreatedObjects()) {
    const bool loose = m_made.count(object) ? m_live.count(object) && static_cast<ECBase*>(object)->GetRefCount() == 0
                                            : !m_ar.IsClaimed(object);
    if (loose) {
      TRACE("MCLoadScope -- a %s that nothing holds\n", object->GetRuntimeClass()->m_lpszClassName);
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
      if (m_live.count(object)) elements.push_back(static_cast<ECBase*>(object));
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
  // Every link goes, without the rules of the kinds: a damaged tree need not
  // follow them.
  for (ECBase* e : elements) {
    e->GetParents().RemoveAll();
    if (CTypedPtrList<MCEventList, ECBase*>* children = e->GetChildren()) children->RemoveAll();
  }
  for (ECBase* e : elements) e->Unref(1);
}

void LoadPerformance(CArchive& ar, ECPerformance* performance) {
  MCLoadScope scope(ar);
  try {
    ar.MapObject(performance);
    performance->Serialize(ar);
    ACPostSerialize post(ar);
    post.Apply(performance);
    scope.CheckNothingLoose();
  } catch (...) {
    scope.ReleaseAll(performance);
    throw;
  }
}
