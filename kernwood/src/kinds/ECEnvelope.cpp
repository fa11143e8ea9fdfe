/*
 * Keeps a curve of values over time as a list of points sorted by time, and answers what the value
 * is at a moment or how it changes over a range. A point carries a value, a style (step or ramp)
 * and anchor flags; the envelope finds the points around a time and interpolates when the left one
 * is a ramp. Look-ups share a cursor into the list, so it has to be reset whenever the list
 * changes. Value queries also share the last value, its time and its style, which decide whether a
 * result counts as changed and where the next range resumes. The envelope owns its anchor groups,
 * which are lists of points, and registers each in a process-wide set until it is deleted.
 */
#include "kernwood/kinds/ECEnvelope.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_set>

#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "spine/ElementHold.h"
#include "spine/ElementShared.h"

IMPLEMENT_SERIAL(ECEnvPoint, ECWithTime, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECEnvelope, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)

namespace {

typedef CTypedPtrList<MCEventList, ECBase*> EventList;

// Dereferences the time unchecked. That holds for children of an envelope because AddChild refuses
// an element without a time and CheckLoadedPoints throws on one.
const MCTime& TimeOf(ECBase* e) { return *e->GetTime(); }

float Seconds(const MCTime& t) { return t.GetSeconds(); }

// Round half away from zero, saturated to the int range (NaN gives 0).
int RoundToInt(float value) {
  if (std::isnan(value)) return 0;
  // The sum is done in double because in float the addition itself can round up: 0.49999997f +
  // 0.5f becomes 1.0f, while in double it stays below 1 and truncates to 0. For a negative value,
  // -2.5 becomes -3.0 and gives -3.
  const double v = value >= 0 ? (double)value + 0.5 : (double)value - 0.5;
  // Converting a double outside the int range is undefined behaviour, so both ends are caught
  // before the cast.
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return (int)v;
}

// Anchor groups are owned by the envelope that stores them. An archive hands
// back the same list for every reference to it, so a damaged document could
// give one list to two envelopes (or twice to one); the set of stored groups
// lets the second claim be refused instead of the list being freed twice.
std::mutex s_groupsMutex;
// The caller must hold s_groupsMutex while it uses the returned set; the function itself does not
// lock.
std::unordered_set<const MCEventList*>& ClaimedGroups() {
  static std::unordered_set<const MCEventList*> groups;
  return groups;
}

// Returns false when the group is already in the set, which means some envelope stores it and the
// caller must not store or delete it.
bool ClaimGroup(const MCEventList* group) {
  std::lock_guard<std::mutex> lock(s_groupsMutex);
  return ClaimedGroups().insert(group).second;
}

// Call this before deleting the group. Once the memory is free, another thread may get a new list
// at the same address, and a late erase would drop that list's claim.
void ReleaseGroup(const MCEventList* group) {
  std::lock_guard<std::mutex> lock(s_groupsMutex);
  ClaimedGroups().erase(group);
}

}  // namespace

// ---------------------------------------------------------------------------
// ECEnvPoint

ECEnvPoint::ECEnvPoint() : m_pointFlags(0), m_fValue(FLT_MAX) {}

// The flags need a value before the assignment, because operator= keeps those bits of the target
// that it does not copy.
ECEnvPoint::ECEnvPoint(const ECEnvPoint& other) : ECWithTime(other), m_pointFlags(0), m_fValue(FLT_MAX) {
  *this = other;
}

ECEnvPoint::~ECEnvPoint() = default;

ECEnvPoint& ECEnvPoint::operator=(const ECEnvPoint& other) {
  ECWithTime::operator=(other);
  // Only the anchor bits and the style travel with a copy; the other flag bits of the target stay
  // as they were.
  const BYTE copied = kAnchor | kAnchorHead | kStyleMask;
  m_pointFlags = (BYTE)((m_pointFlags & ~copied) | (other.m_pointFlags & copied));
  m_fValue = other.m_fValue;
  return *this;
}

ECBase* ECEnvPoint::Copy(CObject* source) {
  // A null source or one of another type fails the cast and leaves this point unchanged; the
  // return value does not tell the two outcomes apart.
  if (ECEnvPoint* other = dynamic_cast<ECEnvPoint*>(source)) *this = *other;
  return this;
}

int ECEnvPoint::GetEventId() const { return 23; }

int ECEnvPoint::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

float ECEnvPoint::GetValue() { return m_fValue; }
void ECEnvPoint::SetValue(float value) { m_fValue = value; }

void ECEnvPoint::SetAnchor(int on) { m_pointFlags = (BYTE)(on ? (m_pointFlags | kAnchor) : (m_pointFlags & ~kAnchor)); }

void ECEnvPoint::SetAnchorHead(int on) {
  m_pointFlags = (BYTE)(on ? (m_pointFlags | kAnchorHead) : (m_pointFlags & ~kAnchorHead));
}

void ECEnvPoint::SetStyle(int style) {
  // The mask after the shift cuts off style bits that do not fit, so an oversized style cannot
  // spill into the anchor flags.
  m_pointFlags = (BYTE)((m_pointFlags & ~kStyleMask) | ((style << kStyleShift) & kStyleMask));
}

int ECEnvPoint::operator==(const ECEnvPoint& other) const {
  // Time takes no part in the comparison: two points at different times are equal when flags,
  // style and value agree.
  if (IsAnchor() != other.IsAnchor() || IsAnchorHead() != other.IsAnchorHead() || GetStyle() != other.GetStyle())
    return 0;
  return !(m_fValue < other.m_fValue) && !(m_fValue > other.m_fValue);
}

ECEnvelope* ECEnvPoint::FindEnvelope() {
  CArray<int, int> types;
  GetParentTypes(types);
  // Direct parents are tried first, and the ancestor search runs only when none of them is an
  // envelope. The event id selects candidates, while the dynamic_cast decides, so an element with
  // a matching id but another class is passed over.
  for (POSITION pos = m_parents.GetHeadPosition(); pos;) {
    ECBase* parent = m_parents.GetNext(pos);
    for (INT_PTR i = 0; i < types.GetSize(); ++i)
      if (parent->GetEventId() == types[i])
        if (ECEnvelope* env = dynamic_cast<ECEnvelope*>(parent)) return env;
  }
  for (INT_PTR i = 0; i < types.GetSize(); ++i)
    if (ECEnvelope* env = dynamic_cast<ECEnvelope*>(GetAncestor(types[i], -1))) return env;
  return nullptr;
}

int ECEnvPoint::GetAnchorList(CTypedPtrList<MCEventList, ECBase*>& list) {
  ECEnvelope* env = FindEnvelope();
  if (!env) return 0;
  if (MCEventList* group = env->GetAnchorGroup(this)) list.AddEvents(group, 0);
  // The result reflects the whole list, so events the caller had in it beforehand also give 1 when
  // an envelope is found.
  return list.IsEmpty() ? 0 : 1;
}

// Documents before version 3 hold neither the flags nor the value: their
// points are anchored ramps.
void ECEnvPoint::Serialize(CArchive& ar) {
  ECWithTime::Serialize(ar);
  if (ar.IsStoring()) {
    // The load branch reads these two in the same order; change both together.
    ar << m_pointFlags << m_fValue;
    return;
  }
  if (ReadVersion(ar) < 3) {
    // The value is not touched on this path, so a newly constructed point keeps FLT_MAX.
    m_pointFlags |= kAnchor | kAnchorHead;
    SetStyle(kRamp);
    return;
  }
  ar >> m_pointFlags >> m_fValue;
}

// ---------------------------------------------------------------------------
// ECEnvelope

ECEnvelope::ECEnvelope()
    : m_posCursor(nullptr),
      m_fDefaultValue(0.0f),
      m_fLowerLimit(-FLT_MAX),
      m_fUpperLimit(FLT_MAX),
      m_minDeltaTime(0.05f),
      m_nLastStyle(0),
      m_nLastIntValue(INT_MAX),
      m_fLastFloatValue(FLT_MAX),
      m_lastValueTime(0.0f),
      m_lastRangeEnd(0.0f),
      m_dwEnvFlags(kEnabled | kIntValued) {}

// Delegating to the default constructor gives the copy a fresh change history and no anchor
// groups; neither is taken from the other envelope. The closing UpdateChildren puts the cursor on
// the copy's own list.
ECEnvelope::ECEnvelope(const ECEnvelope& other) : ECEnvelope() {
  m_time = other.m_time;
  *this = other;
  UpdateChildren();
}

ECEnvelope::~ECEnvelope() { DeleteAnchorGroups(); }

ECEnvelope& ECEnvelope::operator=(const ECEnvelope& other) {
  // Anchor groups are left out of the assignment because each has one owner: sharing the pointers
  // would have both destructors delete the same lists.
  if (this == &other) return *this;
  ECWithTimeChild::operator=(other);
  m_fDefaultValue = other.m_fDefaultValue;
  m_fLowerLimit = other.m_fLowerLimit;
  m_fUpperLimit = other.m_fUpperLimit;
  m_minDeltaTime = other.m_minDeltaTime;
  m_strName = other.m_strName;
  m_strComment = other.m_strComment;
  m_dwEnvFlags = other.m_dwEnvFlags;
  return *this;
}

ECBase* ECEnvelope::Copy(CObject* source) {
  if (ECEnvelope* other = dynamic_cast<ECEnvelope*>(source)) *this = *other;
  return this;
}

int ECEnvelope::GetEventId() const { return 22; }

int ECEnvelope::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

int ECEnvelope::IsPoint(ECBase* child) { return dynamic_cast<ECEnvPoint*>(child) != nullptr; }

int ECEnvelope::AddChild(ECBase* child, int /*sorted*/) {
  if (!child || !IsPoint(child) || !child->GetTime()) return 0;
  // Works on a copy so that a refused child keeps its own time. A child at -0.5 is treated as 0,
  // and is refused if a point already stands at 0.
  MCTime time = *child->GetTime();
  if (time < MCTime::TimeZero()) time = MCTime::TimeZero();
  // From the end: points mostly come in time order, so the search is short.
  for (POSITION pos = m_children.GetTailPosition(); pos;) {
    const MCTime& other = TimeOf(m_children.GetPrev(pos));
    // Two points may not share a time. Since the list is sorted, the search can stop at the first
    // earlier point: nothing before it can be equal.
    if (other == time) return 0;
    if (other < time) break;
  }
  // The clamped time must be set before the insertion, which places the child by its time.
  child->SetTime(&time);
  // Always by time: the look-ups rely on the order.
  const int added = ECWithTimeChild::AddChild(child, 1);
  UpdateChildren();
  return added;
}

int ECEnvelope::RemoveChild(ECBase* child, int recurse) {
  // The base removal may let go of this element's last holder: held, it goes
  // only once this override is done with it.
  ElementHold hold(this);
  // The cursor may stand on the child; it must never outlive its node.
  m_posCursor = nullptr;
  const int removed = ECWithTimeChild::RemoveChild(child, recurse);
  UpdateChildren();
  return removed;
}

int ECEnvelope::RemoveChildren(int recurse) {
  ElementHold hold(this);
  m_posCursor = nullptr;
  const int removed = ECWithTimeChild::RemoveChildren(recurse);
  // The groups list points of this envelope, so they go when its points are removed.
  DeleteAnchorGroups();
  UpdateChildren();
  return removed;
}

// Puts the cursor on the first point, or null for an empty list. Call it after any change to the
// list, since the old position may belong to a removed node.
void ECEnvelope::UpdateChildren() { m_posCursor = m_children.GetHeadPosition(); }

// ---------------------------------------------------------------------------
// Point access

ECEnvPoint* ECEnvelope::GetPointAtIndex(int index) {
  POSITION pos = m_children.FindIndex(index);
  return pos ? PointAt(pos) : nullptr;
}

int ECEnvelope::GetIndexForPoint(ECEnvPoint* point) {
  // Searches by identity, not by time: another point with the same time does not match. The
  // point's time only picks the end to walk from. With points at 0, 1, 2 and 10, the one at 2 is
  // sought from the head, as 2 - 0 is less than 10 - 2.
  if (m_children.IsEmpty() || !point || !point->GetTime()) return -1;
  const float first = Seconds(TimeOf(m_children.GetHead()));
  const float last = Seconds(TimeOf(m_children.GetTail()));
  const float t = Seconds(*point->GetTime());
  if (t - first <= last - t) {
    int index = 0;
    for (POSITION pos = m_children.GetHeadPosition(); pos; ++index) {
      POSITION at = pos;
      if (m_children.GetNext(pos) == point) {
        m_posCursor = at;
        return index;
      }
    }
    // On a miss the cursor is left at the end where the walk finished, which is still a valid
    // position.
    m_posCursor = m_children.GetTailPosition();
    return -1;
  }
  int index = m_children.GetCount() - 1;
  for (POSITION pos = m_children.GetTailPosition(); pos; --index) {
    POSITION at = pos;
    if (m_children.GetPrev(pos) == point) {
      m_posCursor = at;
      return index;
    }
  }
  m_posCursor = m_children.GetHeadPosition();
  return -1;
}

int ECEnvelope::IsEndPoint(ECEnvPoint* point) {
  if (m_children.IsEmpty() || !point) return 0;
  return (m_children.GetHead() == point || m_children.GetTail() == point) ? 1 : 0;
}

// Every point look-up finds the boundary: the first point whose time is at or
// after t (GetPointBefore, GetPointAfterEqual) or after t (GetPointBeforeEqual,
// GetPointAfter). The "after" look-ups answer the boundary, the "before"
// look-ups the point before it. The walk starts at the cursor, or at the end
// nearer to t when the cursor is far, and leaves the cursor at the answer.
ECEnvPoint* ECEnvelope::FindPoint(const MCTime& t, LookUp kind) {
  if (m_children.IsEmpty()) return nullptr;
  // With points at 1, 2 and 3 and t = 2, the inclusive boundary is 3, so GetPointBeforeEqual
  // answers 2 and GetPointAfter answers 3. The other boundary is 2, so GetPointBefore answers 1
  // and GetPointAfterEqual answers 2.
  const bool inclusive = kind == kBeforeEqual || kind == kAfter;
  // In a list sorted by time, once one point passes, the later ones pass too. The walks below
  // depend on this: they stop at the first change and look no further.
  auto passes = [&](POSITION pos) {
    const MCTime& time = TimeOf(m_children.GetAt(pos));
    return inclusive ? time > t : time >= t;
  };
  // The position is taken by value, so GetPrev moves only the local copy; the result is null when
  // there is no earlier node.
  auto prev = [&](POSITION pos) {
    m_children.GetPrev(pos);
    return pos;
  };
  auto next = [&](POSITION pos) {
    m_children.GetNext(pos);
    return pos;
  };

  // The cursor is only where the walk starts: threads that look points up
  // at once (the notation of a system's staves, in the meter map) each
  // leave it where they ended, read and written whole.
  POSITION cursor = __atomic_load_n(&m_posCursor, __ATOMIC_RELAXED);
  if (!cursor) cursor = m_children.GetHeadPosition();
  POSITION boundary = nullptr;  // null: past the last point
  const float ft = Seconds(t);
  // The cursor passes, so the boundary is the cursor or lies before it. Its neighbour is tested
  // first, which settles look-ups that advance in small steps without a walk.
  if (passes(cursor)) {
    POSITION before = prev(cursor);
    POSITION head = m_children.GetHeadPosition();
    if (!before || !passes(before)) {
      boundary = cursor;
    } else if (passes(head)) {
      boundary = head;
    } else if (ft - Seconds(TimeOf(m_children.GetAt(head))) < Seconds(TimeOf(m_children.GetAt(cursor))) - ft) {
      // This walk needs no null test: the cursor passes, so the loop ends there at the latest.
      boundary = head;
      while (!passes(boundary)) boundary = next(boundary);
    } else {
      boundary = before;
      for (POSITION p = prev(boundary); p && passes(p); p = prev(p)) boundary = p;
    }
  } else {
    POSITION after = next(cursor);
    POSITION tail = m_children.GetTailPosition();
    if (!after || passes(after)) {
      // A null here means that the cursor is the last point and does not pass, which is the "past
      // the last point" case.
      boundary = after;
    } else if (!passes(tail)) {
      boundary = nullptr;
    } else if (Seconds(TimeOf(m_children.GetAt(tail))) - ft < ft - Seconds(TimeOf(m_children.GetAt(cursor)))) {
      boundary = tail;
      for (POSITION p = prev(boundary); p && passes(p); p = prev(p)) boundary = p;
    } else {
      // The tail is known to pass by now, so this walk cannot run off the end.
      boundary = after;
      while (!passes(boundary)) boundary = next(boundary);
    }
  }

  POSITION answer;
  // A null boundary means all points lie before t, so the answer is the tail. A boundary at the
  // head has nothing before it and yields null.
  if (kind == kBefore || kind == kBeforeEqual)
    answer = boundary ? prev(boundary) : m_children.GetTailPosition();
  else
    answer = boundary;
  // Even without an answer the cursor gets a real position: the head when t comes before the
  // points, the tail when it comes after them.
  __atomic_store_n(&m_posCursor,
                   answer     ? answer
                   : boundary ? m_children.GetHeadPosition()
                              : m_children.GetTailPosition(),
                   __ATOMIC_RELAXED);
  return answer ? PointAt(answer) : nullptr;
}

ECEnvPoint* ECEnvelope::GetPointBefore(MCTime& t) { return FindPoint(t, kBefore); }
ECEnvPoint* ECEnvelope::GetPointBeforeEqual(MCTime& t) { return FindPoint(t, kBeforeEqual); }
ECEnvPoint* ECEnvelope::GetPointAfterEqual(MCTime& t) { return FindPoint(t, kAfterEqual); }
ECEnvPoint* ECEnvelope::GetPointAfter(MCTime& t) { return FindPoint(t, kAfter); }

ECEnvPoint* ECEnvelope::GetPointAt(MCTime& t) {
  // A point exactly at t would be the first one at or after t, so only this candidate needs
  // comparing.
  ECEnvPoint* point = FindPoint(t, kAfterEqual);
  return point && TimeOf(point) == t ? point : nullptr;
}

// The index of the answer of the same-named point look-up, counted from the
// end nearer to t.
int ECEnvelope::FindIndex(const MCTime& t, LookUp kind) {
  if (m_children.IsEmpty()) return -1;
  const int count = m_children.GetCount();
  const MCTime& first = TimeOf(m_children.GetHead());
  const MCTime& last = TimeOf(m_children.GetTail());
  // Settles times outside the points and leaves the cursor alone. What gets through has a point on
  // both sides of the boundary, so the walks below find an answer.
  switch (kind) {
    case kBefore:
      if (t <= first) return -1;
      if (t > last) return count - 1;
      break;
    case kBeforeEqual:
      if (t < first) return -1;
      if (t >= last) return count - 1;
      break;
    case kAfterEqual:
      if (t <= first) return 0;
      if (t > last) return -1;
      break;
    case kAfter:
      if (t < first) return 0;
      if (t >= last) return -1;
      break;
  }
  const bool inclusive = kind == kBeforeEqual || kind == kAfter;
  auto passes = [&](POSITION pos) {
    const MCTime& time = TimeOf(m_children.GetAt(pos));
    return inclusive ? time > t : time >= t;
  };
  // The boundary is the first point that passes (count when none does); its
  // position and the one before it are kept for the cursor.
  int boundary;
  POSITION boundaryPos, beforePos;
  const float ft = Seconds(t);
  // With points at 0, 1, 2 and 10 and t = 9, the walk starts at the tail: boundary falls from 4 to
  // 3, as only 10 passes, and kBefore answers 3 - 1 = 2.
  if (ft - Seconds(first) <= Seconds(last) - ft) {
    boundary = 0;
    beforePos = nullptr;
    boundaryPos = m_children.GetHeadPosition();
    while (boundaryPos && !passes(boundaryPos)) {
      beforePos = boundaryPos;
      m_children.GetNext(boundaryPos);
      ++boundary;
    }
  } else {
    boundary = count;
    boundaryPos = nullptr;
    beforePos = m_children.GetTailPosition();
    while (beforePos && passes(beforePos)) {
      boundaryPos = beforePos;
      m_children.GetPrev(beforePos);
      --boundary;
    }
  }
  const bool before = kind == kBefore || kind == kBeforeEqual;
  POSITION answer = before ? beforePos : boundaryPos;
  m_posCursor = answer ? answer : (boundaryPos ? boundaryPos : beforePos);
  const int index = before ? boundary - 1 : boundary;
  return answer ? index : -1;
}

int ECEnvelope::GetIndexBefore(MCTime& t) { return FindIndex(t, kBefore); }
int ECEnvelope::GetIndexBeforeEqual(MCTime& t) { return FindIndex(t, kBeforeEqual); }
int ECEnvelope::GetIndexAfterEqual(MCTime& t) { return FindIndex(t, kAfterEqual); }
int ECEnvelope::GetIndexAfter(MCTime& t) { return FindIndex(t, kAfter); }

int ECEnvelope::GetIndexAt(MCTime& t) {
  const int index = FindIndex(t, kAfterEqual);
  ECEnvPoint* point = index >= 0 ? GetPointAtIndex(index) : nullptr;
  return point && TimeOf(point) == t ? index : -1;
}

int ECEnvelope::GetPointsInRange(const MCTime& start, const MCTime& end, EventList& list, BYTE mask) {
  // The range includes start and excludes end, so adjoining ranges never report a point twice. A
  // mask of 0 takes points regardless of flags; otherwise one matching bit is enough. The list
  // receives pointers to the envelope's own points, not copies.
  int appended = 0;
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    ECEnvPoint* point = PointAt(pos);
    m_children.GetNext(pos);
    const MCTime& time = TimeOf(point);
    // Stopping here is valid only because the points are sorted by time.
    if (time >= end) break;
    if (time < start) continue;
    if (mask && !(point->GetPointFlags() & mask)) continue;
    list.AddTail(point);
    appended = 1;
  }
  return appended;
}

int ECEnvelope::GetPointsInRange(MCTime& start, MCTime& end, EventList& list) {
  return GetPointsInRange(start, end, list, 0);
}

int ECEnvelope::GetAnchorPointsInRange(MCTime& start, MCTime& end, EventList& list) {
  return GetPointsInRange(start, end, list, ECEnvPoint::kAnchor);
}

int ECEnvelope::GetAnchorHeadPointsInRange(MCTime& start, MCTime& end, EventList& list) {
  return GetPointsInRange(start, end, list, ECEnvPoint::kAnchorHead);
}

// ---------------------------------------------------------------------------
// Values

int ECEnvelope::FinishValue(const MCTime& t, ECEnvPoint* point, float& value, int clamp) {
  // Limits apply before rounding. Should the lower limit exceed the upper one, the upper wins
  // because its min is outermost.
  if (clamp) value = std::min(m_fUpperLimit, std::max(m_fLowerLimit, value));
  int changed;
  if (IntValued()) {
    const int rounded = RoundToInt(value);
    // The change test is against the last value delivered by any query, not against a neighbouring
    // point, so each call affects the answer of the next.
    changed = rounded != m_nLastIntValue;
    m_nLastIntValue = rounded;
    value = (float)rounded;
  } else {
    changed = value != m_fLastFloatValue;
    m_fLastFloatValue = value;
  }
  m_lastValueTime = t;
  // GetValues reads this style to choose between jumping to the next point and sampling a ramp.
  // Without a point the previous style stays.
  if (point) m_nLastStyle = point->GetStyle();
  return changed ? 1 : 0;
}

int ECEnvelope::GetValue(MCTime& t, float& value, int clamp) {
  // Before the first point the default value holds; after the last one, that point's value holds
  // whatever its style.
  ECEnvPoint* p = GetPointBeforeEqual(t);
  if (!p) {
    value = m_fDefaultValue;
    return FinishValue(t, nullptr, value, clamp);
  }
  value = p->GetValue();
  if (p->GetStyle() == ECEnvPoint::kRamp && TimeOf(p) != t) {
    if (ECEnvPoint* q = GetPointAfter(t)) {
      const float d = q->GetValue() - p->GetValue();
      // An integer envelope holds the left value when the ends differ by less than 1, rather than
      // interpolating.
      if (d != 0.0f && (!IntValued() || std::fabs(d) >= 1.0f)) {
        const float span = Seconds(TimeOf(q)) - Seconds(TimeOf(p));
        // A ramp from 10 at 1 s to 20 at 3 s has d = 10 and span = 2, so at 2 s the value is 10 +
        // 5 * 1 = 15.
        value = p->GetValue() + (d / span) * (Seconds(t) - Seconds(TimeOf(p)));
      }
    }
  }
  return FinishValue(t, p, value, clamp);
}

int ECEnvelope::GetValue(ECEnvPoint* point, float& value, int clamp) {
  if (!point) return 0;
  value = point->GetValue();
  const MCTime time = point->GetTime() ? *point->GetTime() : MCTime::TimeZero();
  return FinishValue(time, point, value, clamp);
}

void ECEnvelope::AppendValue(const MCTime& t, float value, int changed, CTypedPtrList<CPtrList, EVALUE*>& list) {
  if (!changed) return;
  // The list stores bare pointers and does not free them, so whoever consumes it has to delete the
  // EVALUE objects.
  list.AddTail(new EVALUE{t, value});
}

int ECEnvelope::GetValues(MCTime& start, MCTime& end, float scale, CTypedPtrList<CPtrList, EVALUE*>& list, int clamp) {
  float step = Seconds(m_minDeltaTime * scale);
  // The negated test also catches NaN. A step of zero or less would keep the sampling loop from
  // advancing.
  if (!(step > 0.002f)) step = 0.002f;

  EventList pending;
  GetPointsInRange(start, end, pending, 0);
  POSITION next = pending.GetHeadPosition();
  float value;

  // True when the range does not continue the previous one. The walk then restarts at start with
  // the style of the point in force there, and a step's held value is reported at start. A ramp
  // needs no such entry, as the loop samples it.
  if (m_lastRangeEnd != start && m_lastValueTime != start) {
    m_lastValueTime = start;
    if (!next || TimeOf(pending.GetAt(next)) > start) {
      if (ECEnvPoint* before = GetPointBefore(start)) {
        m_nLastStyle = before->GetStyle();
        if (m_nLastStyle == ECEnvPoint::kStep) {
          value = before->GetValue();
          const int changed = FinishValue(start, before, value, clamp);
          AppendValue(start, value, changed, list);
        }
      }
    }
  }

  // Resumes from the last value rather than from start, so sample spacing carries over between
  // ranges. A ramp sample may land past end: with step 0.05 and cur = 0.98, a range ending at 1
  // still reports 1.03, and the next range goes on from there.
  MCTime cur = m_lastValueTime;
  while (cur < end) {
    if (m_nLastStyle == ECEnvPoint::kStep) {
      // A step holds its value, so with no points left nothing more can change in the range.
      if (!next) {
        cur = end;
        continue;
      }
      ECEnvPoint* point = static_cast<ECEnvPoint*>(pending.GetNext(next));
      cur = TimeOf(point);
      const int changed = GetValue(point, value, clamp);
      AppendValue(cur, value, changed, list);
      continue;
    }
    // Sampling a ramp. Far from zero a float may not move by one step; the
    // next float up keeps the walk going.
    const float from = Seconds(cur);
    float to = from + step;
    if (!(to > from)) to = std::nextafter(from, FLT_MAX);
    cur = MCTime(to);
    // A sample that would reach or pass the next point is replaced by the point itself. With step
    // 0.05, cur = 1.00 and a point at 1.03, the sample at 1.05 is dropped and 1.03 is reported; a
    // ramp there continues at 1.08.
    if (next && cur >= TimeOf(pending.GetAt(next))) {
      ECEnvPoint* point = static_cast<ECEnvPoint*>(pending.GetNext(next));
      cur = TimeOf(point);
      const int changed = GetValue(point, value, clamp);
      AppendValue(cur, value, changed, list);
    } else {
      MCTime at = cur;
      const int changed = GetValue(at, value, clamp);
      AppendValue(at, value, changed, list);
    }
  }
  // A following call whose start equals this end is treated as a continuation.
  m_lastRangeEnd = end;
  return list.IsEmpty() ? 0 : 1;
}

void ECEnvelope::Reset() {
  // The extreme values stand for "nothing delivered yet", so the next ordinary value counts as
  // changed.
  m_fLastFloatValue = FLT_MAX;
  m_nLastIntValue = INT_MAX;
  m_lastValueTime = MCTime(0.0f);
  m_lastRangeEnd = MCTime(0.0f);
}

void ECEnvelope::SetLimits(float lower, float upper) {
  m_fLowerLimit = lower;
  m_fUpperLimit = upper;
}

void ECEnvelope::SetMinDeltaTime(MCTime& t) {
  m_minDeltaTime = t;
  // The shortest interval kept is 0.005 s: a request for 0.001 s is stored as 0.005 s.
  if (t < MCTime(0.005f)) m_minDeltaTime.SetSeconds(0.005f);
}

void ECEnvelope::Enable(int on) { m_dwEnvFlags = on ? (m_dwEnvFlags | kEnabled) : (m_dwEnvFlags & ~(DWORD)kEnabled); }

// An envelope without points reports itself disabled even while its flag is set.
int ECEnvelope::IsEnabled() const { return (m_dwEnvFlags & kEnabled) && !m_children.IsEmpty() ? 1 : 0; }

void ECEnvelope::SetIntValued(int on) {
  const bool intValued = on != 0;
  // Setting the current mode again must not convert, as the last value of the inactive mode may be
  // stale.
  if (intValued == (IntValued() != 0)) return;
  if (intValued) {
    // Truncation of (last float + 0.5), saturated like the rounding.
    const double shifted = std::isnan(m_fLastFloatValue) ? 0.0 : (double)m_fLastFloatValue + 0.5;
    // Carries the last value over so that change detection continues in the new mode. The initial
    // FLT_MAX saturates to INT_MAX, which is the integer mode's own "nothing yet" mark.
    m_nLastIntValue = shifted >= 2147483647.0 ? INT_MAX : (shifted <= -2147483648.0 ? INT_MIN : (int)shifted);
    m_dwEnvFlags |= kIntValued;
  } else {
    m_fLastFloatValue = (float)m_nLastIntValue;
    m_dwEnvFlags &= ~(DWORD)kIntValued;
  }
}

// ---------------------------------------------------------------------------
// Anchor groups

void ECEnvelope::AddAnchorGroup(MCEventList* points) {
  // The envelope stores a list of its own, so the caller keeps ownership of the one passed in. A
  // null argument creates an empty group.
  MCEventList* group = new MCEventList;
  if (points) group->AddEvents(points, 0);
  // The result can be ignored: a newly allocated list cannot be in the set, because groups are
  // released before they are deleted.
  ClaimGroup(group);
  m_anchorGroups.AddTail(group);
}

MCEventList* ECEnvelope::GetAnchorGroup(ECEnvPoint* point) {
  if (!point) return nullptr;
  for (POSITION pos = m_anchorGroups.GetHeadPosition(); pos;) {
    MCEventList* group = static_cast<MCEventList*>(m_anchorGroups.GetNext(pos));
    // The first group containing the point wins. The returned list still belongs to the envelope,
    // so the caller must not delete it.
    if (group->Find(point)) return group;
  }
  return nullptr;
}

void ECEnvelope::RemoveAnchorGroup(MCEventList* group) {
  if (!group) return;
  // A group that this envelope does not store is ignored, which keeps one envelope from deleting
  // another's list.
  POSITION pos = m_anchorGroups.Find(group);
  if (!pos) return;
  m_anchorGroups.RemoveAt(pos);
  ReleaseGroup(group);
  delete group;
}

void ECEnvelope::DeleteAnchorGroups() {
  while (!m_anchorGroups.IsEmpty()) {
    MCEventList* group = static_cast<MCEventList*>(m_anchorGroups.RemoveTail());
    ReleaseGroup(group);
    delete group;
  }
}

// ---------------------------------------------------------------------------
// Archive

void ECEnvelope::CheckLoadedPoints(CArchive& ar, CRuntimeClass* pointClass) {
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    ECBase* child = m_children.GetNext(pos);
    if (!child->IsKindOf(pointClass) || !child->GetTime()) {
      TRACE("ECEnvelope::Serialize -- an envelope holds an element that is not one of its points\n");
      AfxThrowArchiveException(CArchiveException::badClass, ar.m_strFileName);
    }
  }
}

void ECEnvelope::Serialize(CArchive& ar) {
  ECWithTimeChild::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_fDefaultValue << m_fLowerLimit << m_fUpperLimit;
    ar << m_strName << m_strComment;
    ar << (UINT)m_dwEnvFlags;
    // The load branch reads the fields in this same order, with the groups last; a change here
    // needs its counterpart there.
    m_minDeltaTime.Serialize(ar, -1);
    ar.WriteCount((DWORD_PTR)m_anchorGroups.GetCount());
    for (POSITION pos = m_anchorGroups.GetHeadPosition(); pos;) ar.WriteObject(m_anchorGroups.GetNext(pos));
    return;
  }
  m_posCursor = nullptr;
  // Must run before the times are used: the clamping loop below dereferences them, and the
  // look-ups cast children to points.
  CheckLoadedPoints(ar, RUNTIME_CLASS(ECEnvPoint));
  UINT flags;
  ar >> m_fDefaultValue >> m_fLowerLimit >> m_fUpperLimit;
  ar >> m_strName >> m_strComment;
  ar >> flags;
  m_dwEnvFlags = flags;
  m_minDeltaTime.Serialize(ar, ReadVersion(ar));
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, 2);
  for (DWORD_PTR i = 0; i < count; ++i) {
    CObject* group = ar.ReadObject(RUNTIME_CLASS(MCEventList));
    if (!group) continue;
    // Only a successful claim puts the group in the list, so DeleteAnchorGroups never frees a list
    // claimed elsewhere.
    if (!ClaimGroup(static_cast<MCEventList*>(group))) {
      TRACE("ECEnvelope::Serialize -- an anchor group is listed twice; the second listing is ignored\n");
      continue;
    }
    ar.ClaimObject(group);
    m_anchorGroups.AddTail(group);
  }
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    ECBase* point = m_children.GetNext(pos);
    // Applies the lower bound of AddChild to loaded points, which did not necessarily pass through
    // it.
    if (*point->GetTime() < MCTime::TimeZero()) {
      MCTime zero = MCTime::TimeZero();
      point->SetTime(&zero);
    }
  }
  // Sorting follows the clamping because that may change times, and the cursor is set last, once
  // the order is final.
  m_children.Sort();
  UpdateChildren();
}
