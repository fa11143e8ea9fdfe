/*
 * Tells which clef or key is in force at a given time for each hand, from a list of points in time
 * order that each hold a value for every slot. A point carries forward what stood before it, so a
 * lookup needs a single point, while caching or uncaching rewrites the run of points that follows.
 * Searches start from a shared cursor, m_posCurrent with m_pCurrent, and lookups by time move it.
 * The generic cache works on untyped pointers and slot numbers; the staff cache above it turns the
 * kind and hand of a sign into a slot and takes the time from the sign.
 */
#include "kernwood/kinds/MCCache.h"

#include <new>

#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/spine/ECBase.h"

namespace {

CachePoint* PointAt(const MCPtrList& list, POSITION pos) { return static_cast<CachePoint*>(list.GetAt(pos)); }

}  // namespace

// ---------------------------------------------------------------------------
// MCCache

MCCache::MCCache() : m_nSize(0), m_points(10), m_pCurrent(nullptr), m_posCurrent(nullptr) {}

MCCache::MCCache(int size) : MCCache() { SetSize(size); }

MCCache::~MCCache() { DeleteCache(); }

void MCCache::SetSize(int n) {
  if (n <= 0) return;
  // Points already in the list are resized along with m_nSize, because the loops over the slots
  // index each point up to that count.
  for (POSITION pos = m_points.GetHeadPosition(); pos;) {
    CachePoint* point = static_cast<CachePoint*>(m_points.GetNext(pos));
    point->objects.SetSize(n, 10);
  }
  m_nSize = n;
}

int MCCache::SearchCondition(MCTime& t, CachePoint* point, POSITION) { return t >= point->time ? 1 : 0; }

// Runs no destructor, so pAux must point at plain memory from operator new.
void MCCache::DeleteAuxPointer(void* aux) { ::operator delete(aux); }

// Leaves the list and the cursor alone: the caller takes the point out of the list first and sees
// that the cursor does not stay on it.
void MCCache::DeletePoint(CachePoint* point) {
  if (point->pAux) DeleteAuxPointer(point->pAux);
  point->pAux = nullptr;
  delete point;
}

CachePoint* MCCache::GetNewCachePoint(MCTime& t, CachePoint* copyFrom) {
  CachePoint* point = new CachePoint;
  point->time = t;
  point->objects.SetSize(m_nSize, 10);
  // The new point takes over the values in force before it, so that it can answer for each slot by
  // itself.
  if (copyFrom)
    for (int i = 0; i < m_nSize && i < copyFrom->objects.GetSize(); ++i) point->objects[i] = copyFrom->objects[i];
  return point;
}

// Finds the last point at or before t and leaves the cursor there: with points at 0, 4 and 8, a
// time of 6 gives the point at 4. An empty list first gets a point at time zero, whatever t is, so
// callers that must not change the cache test for an empty list beforehand.
CachePoint* MCCache::GetCachePointForTime(MCTime& t) {
  if (m_points.IsEmpty()) {
    MCTime zero(0.0f);
    m_pCurrent = GetNewCachePoint(zero, nullptr);
    m_posCurrent = m_points.AddTail(m_pCurrent);
    return m_pCurrent;
  }
  if (!m_posCurrent) {
    m_posCurrent = m_points.GetHeadPosition();
    m_pCurrent = PointAt(m_points, m_posCurrent);
  }
  if (t <= MCTime::TimeZero()) {
    m_posCurrent = m_points.GetHeadPosition();
    m_pCurrent = PointAt(m_points, m_posCurrent);
    return m_pCurrent;
  }
  if (SearchCondition(t, m_pCurrent, m_posCurrent)) {
    // Forward: the last point for which the condition holds.
    POSITION pos = m_posCurrent;
    m_points.GetNext(pos);
    while (pos) {
      POSITION at = pos;
      CachePoint* point = static_cast<CachePoint*>(m_points.GetNext(pos));
      // Times ascend along the list, so the first point that is too late ends the search.
      if (!SearchCondition(t, point, at)) break;
      m_posCurrent = at;
      m_pCurrent = point;
    }
  } else {
    // Backward: the first point for which it holds (the head at the latest).
    POSITION pos = m_posCurrent;
    m_points.GetPrev(pos);
    while (pos) {
      POSITION at = pos;
      CachePoint* point = static_cast<CachePoint*>(m_points.GetPrev(pos));
      // The cursor moves before the test, so a search that runs off the front ends on the head and
      // not on null.
      m_posCurrent = at;
      m_pCurrent = point;
      if (SearchCondition(t, point, at)) break;
    }
  }
  return m_pCurrent;
}

// Steps back when a point lies exactly at t: with points at 0, 4 and 8, both 8 and 6 give the
// point at 4. The head has nothing earlier, so time 0 gives the head itself.
CachePoint* MCCache::GetCachePointBeforeTime(MCTime& t) {
  CachePoint* point = GetCachePointForTime(t);
  if (point->time == t) {
    POSITION pos = m_posCurrent;
    m_points.GetPrev(pos);
    if (pos) {
      m_posCurrent = pos;
      m_pCurrent = PointAt(m_points, pos);
    }
  }
  return m_pCurrent;
}

// Carries the slot's value at the cursor forward over the points that still hold old, and stops at
// the first that differs, since another object takes over there. The cursor must already be on the
// changed point, with its slot set.
void MCCache::UpdateListPointers(void* old, int slot) {
  void* value = m_pCurrent->objects[slot];
  POSITION pos = m_posCurrent;
  m_points.GetNext(pos);
  while (pos) {
    CachePoint* point = static_cast<CachePoint*>(m_points.GetNext(pos));
    if (point->objects[slot] != old) break;
    point->objects[slot] = value;
  }
}

// Puts object in force from t up to the next change in its slot. If A stands at points 0 and 4 and
// B is cached at 2, the point at 0 is copied to 2, B replaces A there, and the point at 4 changes
// from A to B as well.
int MCCache::CacheObject(void* object, MCTime& t, int slot) {
  if (t < MCTime::TimeZero() || !ValidSlot(slot)) return 0;
  CachePoint* point = GetCachePointForTime(t);
  void* old = point->objects[slot];
  if (point->time != t) {
    CachePoint* added = GetNewCachePoint(t, point);
    m_posCurrent = m_points.InsertAfter(m_posCurrent, added);
    m_pCurrent = added;
  } else if (old == object) {
    return 1;
  }
  m_pCurrent->objects[slot] = object;
  UpdateListPointers(old, slot);
  return 1;
}

// Gives the run of object back to whatever stood before it. With A from 0, B from 4 and a point at
// 8 that still holds B, removing B at 4 puts A back at 8 too. A time that is not exactly that of a
// point returns 0.
int MCCache::UncacheObject(void* object, MCTime& t, int slot) {
  if (t < MCTime::TimeZero() || !ValidSlot(slot) || m_points.IsEmpty()) return 0;
  CachePoint* point = GetCachePointForTime(t);
  if (point->time != t || point->objects[slot] != object) return 0;
  POSITION prevPos = m_posCurrent;
  m_points.GetPrev(prevPos);
  CachePoint* previous = prevPos ? PointAt(m_points, prevPos) : nullptr;
  // A point that differs from the one before it in no other slot has lost its purpose and is
  // dropped. The head has no predecessor, so it stays and its slot becomes null.
  bool redundant = previous != nullptr;
  for (int i = 0; redundant && i < m_nSize; ++i)
    if (i != slot && point->objects[i] != previous->objects[i]) redundant = false;
  if (redundant) {
    m_points.RemoveAt(m_posCurrent);
    DeletePoint(point);
    // Must come before UpdateListPointers, which reads the replacement value at the cursor and
    // walks on from there.
    m_posCurrent = prevPos;
    m_pCurrent = previous;
  } else {
    point->objects[slot] = previous ? previous->objects[slot] : nullptr;
  }
  UpdateListPointers(object, slot);
  return 1;
}

int MCCache::UncacheObjectAnywhere(void* object) {
  // Each removal changes the list, so the search begins again at the head. The result counts the
  // runs undone, over all slots.
  int undone = 0;
  for (int slot = 0; slot < m_nSize; ++slot) {
    for (;;) {
      // The first point of a run that holds the object: where it was cached.
      CachePoint* start = nullptr;
      void* previous = nullptr;
      for (POSITION pos = m_points.GetHeadPosition(); pos && !start;) {
        CachePoint* point = static_cast<CachePoint*>(m_points.GetNext(pos));
        if (point->objects[slot] == object && previous != object) start = point;
        previous = point->objects[slot];
      }
      if (!start) break;
      // Copied, because UncacheObject may delete the point that owns this time.
      MCTime t = start->time;
      if (!UncacheObject(object, t, slot)) break;
      ++undone;
    }
  }
  return undone;
}

// A slot of -1 searches all slots. The walk uses its own position, so the cursor stays where it
// is.
int MCCache::ObjectIsCached(void* object, int slot) {
  if (slot >= m_nSize || slot < -1 || m_points.IsEmpty()) return 0;
  for (POSITION pos = m_points.GetHeadPosition(); pos;) {
    CachePoint* point = static_cast<CachePoint*>(m_points.GetNext(pos));
    if (slot >= 0) {
      if (point->objects[slot] == object) return 1;
      continue;
    }
    for (int i = 0; i < m_nSize; ++i)
      if (point->objects[i] == object) return 1;
  }
  return 0;
}

void* MCCache::GetObjectForTime(MCTime& t, int slot) {
  if (t < MCTime::TimeZero() || !ValidSlot(slot) || m_points.IsEmpty()) return nullptr;
  return GetCachePointForTime(t)->objects[slot];
}

void* MCCache::GetObjectBeforeTime(MCTime& t, int slot) {
  if (t < MCTime::TimeZero() || !ValidSlot(slot) || m_points.IsEmpty()) return nullptr;
  return GetCachePointBeforeTime(t)->objects[slot];
}

// Both ends stay null unless object is in force at t. If it stands at points 4 and 8 and another
// takes over at 12, a query at 9 gives 4 and 12; with no later change the end is TimeMax.
void MCCache::GetObjectScope(void* object, MCTime& t, int slot, MCTime& start, MCTime& end) {
  start = MCTime::TimeNull();
  end = MCTime::TimeNull();
  if (t < MCTime::TimeZero() || !ValidSlot(slot) || m_points.IsEmpty()) return;
  CachePoint* point = GetCachePointForTime(t);
  if (point->objects[slot] != object) return;
  start = point->time;
  POSITION pos = m_posCurrent;
  m_points.GetPrev(pos);
  while (pos) {
    CachePoint* earlier = static_cast<CachePoint*>(m_points.GetPrev(pos));
    if (earlier->objects[slot] != object) break;
    start = earlier->time;
  }
  end = MCTime::TimeMax();
  pos = m_posCurrent;
  m_points.GetNext(pos);
  while (pos) {
    CachePoint* later = static_cast<CachePoint*>(m_points.GetNext(pos));
    if (later->objects[slot] != object) {
      end = later->time;
      break;
    }
  }
}

void MCCache::DeleteCache() {
  while (!m_points.IsEmpty()) DeletePoint(static_cast<CachePoint*>(m_points.RemoveTail()));
  m_pCurrent = nullptr;
  m_posCurrent = nullptr;
}

// The point in force at t is kept: with points at 0, 4 and 8, a time of 5 removes the one at 8.
// The cursor ends on the new tail and so remains valid.
void MCCache::DeleteCacheAfter(MCTime& t) {
  if (m_points.IsEmpty()) return;
  GetCachePointForTime(t);
  while (m_points.GetTailPosition() != m_posCurrent) DeletePoint(static_cast<CachePoint*>(m_points.RemoveTail()));
}

// ---------------------------------------------------------------------------
// MCStaffCache

MCStaffCache::MCStaffCache() { SetSize(4); }

int MCStaffCache::IsCacheEvent(ECBase* event) {
  if (!event) return 0;
  const int id = event->GetEventId();
  return id == 14 || id == 29 ? 1 : 0;
}

// Clefs use slots 0 and 1, keys 2 and 3, the second of each pair for a nonzero hand. These numbers
// must fit the slot count that the constructor sets.
int MCStaffCache::GetCacheListPosition(int kind, unsigned char hand) {
  switch (kind) {
    case kClefKind: return hand ? 1 : 0;
    case kKeyKind: return hand ? 3 : 2;
    default: return -1;
  }
}

int MCStaffCache::GetCacheListPosition(ECBase* event, unsigned char hand) {
  if (!event) return -1;
  switch (event->GetEventId()) {
    case 14: return GetCacheListPosition(kClefKind, hand);
    case 29: return GetCacheListPosition(kKeyKind, hand);
    default: return -1;
  }
}

namespace {

// Only clefs go into clef slots and keys into key slots, so the casts are checked
// for safety only: by the element's id, which only a clef (14) or a key (29)
// answers, not by the compiler's type search, which the layout asks for at
// every staff measure.
template <class T, int id>
T* AsKind(void* object) {
  // CacheEvent stores the address of the ECBase part, so the pointer must go back to ECBase before
  // it is cast to the kind.
  auto* element = static_cast<ECBase*>(object);
  return element && element->GetEventId() == id ? static_cast<T*>(element) : nullptr;
}
ECClef* AsClef(void* object) { return AsKind<ECClef, 14>(object); }
ECKey* AsKey(void* object) { return AsKind<ECKey, 29>(object); }

}  // namespace

ECClef* MCStaffCache::GetClefAtTime(MCTime& t, unsigned char hand) {
  return AsClef(GetObjectForTime(t, GetCacheListPosition(kClefKind, hand)));
}

// At a clef change this gives the clef being replaced; at the first point it gives the clef there.
ECClef* MCStaffCache::GetClefBeforeTime(MCTime& t, unsigned char hand) {
  return AsClef(GetObjectBeforeTime(t, GetCacheListPosition(kClefKind, hand)));
}

ECKey* MCStaffCache::GetKeyAtTime(MCTime& t, unsigned char hand) {
  return AsKey(GetObjectForTime(t, GetCacheListPosition(kKeyKind, hand)));
}

ECKey* MCStaffCache::GetKeyBeforeTime(MCTime& t, unsigned char hand) {
  return AsKey(GetObjectBeforeTime(t, GetCacheListPosition(kKeyKind, hand)));
}

void MCStaffCache::GetClefScope(ECClef* clef, MCTime& start, MCTime& end, unsigned char hand) {
  MCTime* time = clef ? clef->GetTime() : nullptr;
  // Here start and end keep the caller's values, whereas a failed lookup in GetObjectScope sets
  // them to null.
  if (!time) return;
  GetObjectScope(static_cast<ECBase*>(clef), *time, GetCacheListPosition(kClefKind, hand), start, end);
}

void MCStaffCache::GetKeyScope(ECKey* key, MCTime& start, MCTime& end, unsigned char hand) {
  MCTime* time = key ? key->GetTime() : nullptr;
  if (!time) return;
  GetObjectScope(static_cast<ECBase*>(key), *time, GetCacheListPosition(kKeyKind, hand), start, end);
}

int MCStaffCache::CacheEvent(ECBase* event, unsigned char hand) {
  MCTime* time = event ? event->GetTime() : nullptr;
  const int slot = GetCacheListPosition(event, hand);
  if (!time || slot < 0) return 0;
  // The first sign filed at a time keeps its place, and a second one in the same slot gets 0. The
  // sign's own time is compared, not that of the point: a key at 4 makes a point that still holds
  // the clef from 0, and a new clef at 4 must be accepted.
  if (ECBase* current = static_cast<ECBase*>(GetObjectForTime(*time, slot))) {
    MCTime* at = current->GetTime();
    if (!at || *at == *time) return 0;
  }
  return CacheObject(static_cast<void*>(event), *time, slot);
}

// The event must still have the time and hand it was filed under, as both are used to find it;
// uncache it before changing either.
int MCStaffCache::UncacheEvent(ECBase* event, unsigned char hand) {
  MCTime* time = event ? event->GetTime() : nullptr;
  const int slot = GetCacheListPosition(event, hand);
  if (!time || slot < 0) return 0;
  return UncacheObject(static_cast<void*>(event), *time, slot);
}

int MCStaffCache::EventIsCached(ECBase* event) { return ObjectIsCached(static_cast<void*>(event), -1); }

void MCStaffCache::BuildCache(CTypedPtrList<MCEventList, ECBase*>* events) {
  // Comes before the null test, so a null list leaves the cache empty.
  DeleteCache();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) {
    ECBase* event = events->GetNext(pos);
    if (!event) continue;
    if (event->GetEventId() == 14) {
      if (ECClef* clef = dynamic_cast<ECClef*>(event)) CacheEvent(event, clef->GetHand());
    } else if (event->GetEventId() == 29) {
      if (ECKey* key = dynamic_cast<ECKey*>(event)) CacheEvent(event, key->GetHand());
    }
  }
}

void MCStaffCache::ResetCurrentPosition(MCTime& t) {
  // Moves the cursor near the times to be asked for next. The test keeps an empty cache from
  // gaining a point.
  if (!m_points.IsEmpty()) GetCachePointForTime(t);
}
