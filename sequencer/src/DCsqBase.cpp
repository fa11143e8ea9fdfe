#include "sequencer/DCsqBase.h"

#include <mutex>
#include <unordered_set>

#include "kernwood/spine/ECBase.h"
#include "platform/archive.h"
#include "platform/debug.h"

IMPLEMENT_SERIAL(DCsqBase, DCBase, VERSIONABLE_SCHEMA | 2)

DCsqBase::DCsqBase() : m_pPrev(nullptr), m_pNext(nullptr) {}

DCsqBase::DCsqBase(const DCsqBase& other) : DCBase(other), m_pPrev(nullptr), m_pNext(nullptr) {}

DCsqBase::~DCsqBase() = default;

DCsqBase& DCsqBase::operator=(const DCsqBase& other) {
  DCBase::operator=(other);
  return *this;
}

DCBase* DCsqBase::Copy(CObject* source) {
  if (source && source != this && source->IsKindOf(RUNTIME_CLASS(DCsqBase))) *this = *static_cast<DCsqBase*>(source);
  return this;
}

void DCsqBase::Serialize(CArchive& ar) { DCBase::Serialize(ar); }

void DCsqBase::PostSerialize(CArchive& ar) {
  DCBase::PostSerialize(ar);
  if (ar.IsStoring()) {
    ar.WriteObject(m_pPrev);
    ar.WriteObject(m_pNext);
    return;
  }
  // The links are only candidates: the engine checks the whole list before
  // it walks it (CSequence::CheckPlayList).
  m_pPrev = ReadLink(ar);
  m_pNext = ReadLink(ar);
}

// A link names engine data read before, so it takes only an object tag (2
// bytes, or 6 for a large index). A damaged link that brings a new object
// with it leaves that object to the discarded ones and reads as no link.
DCsqBase* DCsqBase::ReadLink(CArchive& ar) {
  const ULONGLONG before = ar.GetBytesRemaining();
  CObject* object = ar.ReadObject(RUNTIME_CLASS(DCsqBase));
  if (object && before - ar.GetBytesRemaining() > 6) {
    TRACE("DCsqBase::PostSerialize -- a play-list link brings a new object\n");
    KeepDiscardedRead(ar, object);
    return nullptr;
  }
  return static_cast<DCsqBase*>(object);
}

namespace {

struct DiscardedObjects {
  std::mutex lock;
  std::unordered_set<CObject*> objects;
  ~DiscardedObjects() {
    for (CObject* object : objects) delete object;
  }
};

DiscardedObjects& Discarded() {
  static DiscardedObjects discarded;
  return discarded;
}

}  // namespace

void DCsqBase::KeepDiscardedObject(CObject* object) {
  if (!object) return;
  DiscardedObjects& d = Discarded();
  std::lock_guard<std::mutex> hold(d.lock);
  d.objects.insert(object);
}

void DCsqBase::FreeDiscardedObjects() {
  std::unordered_set<CObject*> objects;
  {
    DiscardedObjects& d = Discarded();
    std::lock_guard<std::mutex> hold(d.lock);
    objects.swap(d.objects);
  }
  for (CObject* object : objects) delete object;
}

void DCsqBase::KeepDiscardedRead(CArchive& ar, CObject* object) {
  if (!object) return;
  if (ar.ClaimObject(object)) {
    KeepDiscardedObject(object);
    return;
  }
  if (!object->IsKindOf(RUNTIME_CLASS(DCBase))) return;
  ECBase* owner = static_cast<DCBase*>(object)->GetOwner();
  if (owner && ar.ClaimObject(owner)) KeepDiscardedObject(owner);
}

int DCsqBase::GetDiscardedObjectCount() {
  DiscardedObjects& d = Discarded();
  std::lock_guard<std::mutex> hold(d.lock);
  return (int)d.objects.size();
}

DataType DCsqBase::GetClassType() { return DataBase; }

LCsqBase* DCsqBase::GetFilter() { return nullptr; }

void DCsqBase::GetEventData(CSeqEventList&, CSequence*) {}

CSeqEvent* DCsqBase::_GetEventData() { return nullptr; }
