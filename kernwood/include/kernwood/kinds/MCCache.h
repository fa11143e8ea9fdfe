// Time-indexed caches. MCCache keeps a list of change points in time order;
// each point holds, for every slot, the object in force from its time until
// the next point. A remembered current point makes successive questions at
// nearby times cost a step or two, so look-ups move it and are made under the
// performance's lock.
//
// MCStaffCache is the cache of a staff: the clef and the key in force, each
// for hand 0 and for the other hand.
#pragma once

#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCLists.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class ECBase;
class ECClef;
class ECKey;

// One change point. The objects are not owned; the auxiliary pointer (for
// derived caches, allocated with ::operator new) is freed with the point.
struct CachePoint {
  CachePoint() : time(0.0f), pAux(nullptr) {}
  CachePoint(const CachePoint&) = delete;
  CachePoint& operator=(const CachePoint&) = delete;

  MCTime time;
  CPtrArray objects;
  void* pAux;
};

class MCCache {
 public:
  MCCache();
  explicit MCCache(int size);
  // Deletes every point.
  virtual ~MCCache();
  MCCache(const MCCache&) = delete;
  MCCache& operator=(const MCCache&) = delete;

  int GetSize() const { return m_nSize; }
  // Ignored for n <= 0; otherwise every point gets n slots (new ones empty).
  void SetSize(int n);

  // Makes the object the one in force in the slot from t on, up to the next
  // point where the slot held something else. 0 for t < 0 or a slot out of range.
  int CacheObject(void* object, MCTime& t, int slot);
  // Undoes CacheObject of an object cached at exactly t; 0 when there is no
  // point at t holding the object in the slot.
  int UncacheObject(void* object, MCTime& t, int slot);
  // Undoes every caching of the object, in every slot, whatever time it was
  // cached at; returns how many were undone.
  int UncacheObjectAnywhere(void* object);
  // Whether any point holds the object in the slot (in any slot for -1).
  int ObjectIsCached(void* object, int slot);
  // The object in force at t; null for t < 0 or a slot out of range.
  void* GetObjectForTime(MCTime& t, int slot);
  // The object of the last point strictly before t (of the first point when
  // none lies before t).
  void* GetObjectBeforeTime(MCTime& t, int slot);
  // The run of points over which the object is in force, when it is the one
  // in force at t: start at its first point, end at the first later point
  // holding something else (MCTime::TimeMax() when none does). Both stay
  // MCTime::TimeNull() otherwise.
  void GetObjectScope(void* object, MCTime& t, int slot, MCTime& start, MCTime& end);
  void DeleteCache();
  // Deletes every point after the one in force at t.
  void DeleteCacheAfter(MCTime& t);

  // The points (CachePoint*), in time order.
  const MCPtrList& GetPoints() const { return m_points; }

 protected:
  // Whether the point is in force at t: t at or after its time.
  virtual int SearchCondition(MCTime& t, CachePoint* point, POSITION pos);
  virtual void DeleteAuxPointer(void* aux);

  // The point in force at t (made at time 0 when the cache is empty); it
  // becomes the current point.
  CachePoint* GetCachePointForTime(MCTime& t);
  // As GetCachePointForTime, but the predecessor of a point lying exactly at t.
  CachePoint* GetCachePointBeforeTime(MCTime& t);
  // A new point at t with the slots of copyFrom (all empty without it).
  CachePoint* GetNewCachePoint(MCTime& t, CachePoint* copyFrom);
  // From the point after the current one on, every point whose slot still
  // holds old takes the current point's value; stops at the first that does not.
  void UpdateListPointers(void* old, int slot);

  void DeletePoint(CachePoint* point);
  int ValidSlot(int slot) const { return slot >= 0 && slot < m_nSize; }

  int m_nSize;
  MCPtrList m_points;  // CachePoint*, owned
  CachePoint* m_pCurrent;
  POSITION m_posCurrent;
};

class MCStaffCache : public MCCache {
 public:
  // Four slots: clef of hand 0, clef of the other hand, key of hand 0, key of
  // the other hand.
  MCStaffCache();

  // Clefs (14) and keys (29).
  static int IsCacheEvent(ECBase* event);

  ECClef* GetClefAtTime(MCTime& t, unsigned char hand);
  ECClef* GetClefBeforeTime(MCTime& t, unsigned char hand);
  ECKey* GetKeyAtTime(MCTime& t, unsigned char hand);
  ECKey* GetKeyBeforeTime(MCTime& t, unsigned char hand);
  // The scope of the element at its own time.
  void GetClefScope(ECClef* clef, MCTime& start, MCTime& end, unsigned char hand);
  void GetKeyScope(ECKey* key, MCTime& start, MCTime& end, unsigned char hand);

  // One clef and one key per hand and time: 0 when the sign in force at the
  // element's time lies at exactly that time (or has no time), and for
  // elements without a time or of other kinds.
  int CacheEvent(ECBase* event, unsigned char hand);
  int UncacheEvent(ECBase* event, unsigned char hand);
  int EventIsCached(ECBase* event);
  // Empties the cache and caches every clef and key of the list (each with
  // its own hand), in list order.
  void BuildCache(CTypedPtrList<MCEventList, ECBase*>* events);
  void ResetCurrentPosition(MCTime& t);

 protected:
  enum { kClefKind = 5, kKeyKind = 6 };
  // The slot of an element or kind for a hand; -1 for other kinds.
  int GetCacheListPosition(ECBase* event, unsigned char hand);
  int GetCacheListPosition(int kind, unsigned char hand);
};
