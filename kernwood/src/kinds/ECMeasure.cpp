/*
 * Keeps a grid of measures by staff and finds, adds and removes its rows and columns. The
 * conductor staff holds an array of staves and an array of conductor measures, and each conductor
 * measure holds one measure per staff; slot 0 in the staves and in a conductor measure is the
 * object itself, so an index there is also a staff number. These arrays only refer to elements,
 * which live in the child lists, so an insertion or removal has to change both, along with the
 * counts, the tracks and the end time. Loading takes two passes: Serialize reads the counts and
 * PostSerialize the arrays. Measures also report their signs to the cache of the staff above them.
 */
#include "kernwood/kinds/ECMeasure.h"

#include <algorithm>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/MCCache.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kinds/SignShared.h"
#include "platform/archive.h"
#include "spine/ElementHold.h"
#include "spine/ElementShared.h"

IMPLEMENT_SERIAL(ECMeasure, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECConductorMeasure, ECMeasure, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECConductorStaff, ECStaff, VERSIONABLE_SCHEMA | 2)

namespace {

// kAllStaves shares the number range of the tracks. GetStaff caps a new staff's track at 2045 and
// RenumberStaves leaves higher ones alone, which keeps 2046 free for this use.
enum {
  kConductorMeasureId = 16,
  kConductorStaffId = 17,
  kMeasureId = 32,
  kMeterEnvId = 34,
  kMirrorId = 35,
  kStaffId = 55,
  kTempoEnvId = 58,
  kAllStaves = 2046,
};

const float kDefaultMeasureLength = 4.0f;

// A missing meter, or one with a zero or negative length, counts as 4.0. The result has to be
// positive, because GetConductorMeasureAtTime appends measures until the end time has passed the
// time asked for.
float MeasureLength(ECMeter* meter) {
  const float length = meter ? meter->GetMeasureLength() : kDefaultMeasureLength;
  return length > 0.0f ? length : kDefaultMeasureLength;
}

// The layout adds mirrors of the signs shown at a measure's start after the
// notation has filled the measure: an element added later in time order
// goes before the mirrors ending the run of its time, so that a measure
// notated again (after an undo, say) keeps the order it had when loaded.
void KeepMirrorsLast(CTypedPtrList<MCEventList, ECBase*>& children, ECBase* child) {
  // The sorted add put the child last among those of its time.
  MCTime* time = child->GetTime();
  if (!time) return;
  // Searched from the tail, since a sorted add can leave later elements behind the child.
  POSITION at = children.GetTailPosition();
  while (at && children.GetAt(at) != child) children.GetPrev(at);
  if (!at) return;
  POSITION before = nullptr;
  POSITION scan = at;
  children.GetPrev(scan);
  // Walks back over the mirrors that share the child's time and remembers the earliest. With A,
  // M1, M2 and the new C at one time, the walk stops at A with before on M1, and the list becomes
  // A, C, M1, M2.
  while (scan) {
    ECBase* other = children.GetAt(scan);
    MCTime* t = other->GetTime();
    if (other->GetEventId() != kMirrorId || !t || *t != *time) break;
    before = scan;
    children.GetPrev(scan);
  }
  if (!before) return;
  child->Ref();  // the list's entry moves; the element stays meanwhile
  children.RemoveAt(at);
  children.InsertBefore(before, child);
  child->Unref(1);
}

[[noreturn]] void ThrowBadTable(CArchive& ar) {
  AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
}

// Reads an object array of references written as a count and the objects.
// Entries from `used` on must be null (arrays kept with spare room are read as
// well as exact ones); the others must be elements already in the tree. The
// table changes only when the whole array was read and found sound.
template <class T>
void ReadTable(CArchive& ar, CTypedPtrArray<CObArray, T*>& table, INT_PTR used) {
  // With used at 3 and a stored count of 4, entries 0 to 2 must be elements and entry 3 must be
  // null. The table then ends up with exactly 3 entries, as the spare room is not kept.
  const DWORD_PTR count = ar.ReadCount();
  ar.CheckCount(count, 2);
  if ((INT_PTR)count < used) ThrowBadTable(ar);
  std::vector<T*> entries;
  for (DWORD_PTR i = 0; i < count; ++i) {
    // ReadObject throws when the stored class does not derive from T, which is what makes the
    // static_cast valid.
    T* entry = static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T)));
    if ((INT_PTR)i >= used) {
      if (entry) ThrowBadTable(ar);
      continue;
    }
    // An element without parents is not held by the tree, and the table would not keep it alive
    // either.
    if (!entry || entry->GetParents().IsEmpty()) ThrowBadTable(ar);
    entries.push_back(entry);
  }
  table.RemoveAll();
  for (T* entry : entries) table.Add(entry);
}

template <class T>
void WriteTable(CArchive& ar, CTypedPtrArray<CObArray, T*>& table) {
  // The full size is written, not the used count, and ReadTable expects this same layout of a
  // count followed by the objects.
  ar.WriteCount((DWORD_PTR)table.GetSize());
  for (INT_PTR i = 0; i < table.GetSize(); ++i) ar.WriteObject(table.GetAt(i));
}

}  // namespace

// ---------------------------------------------------------------------------
// ECMeasure

ECMeasure::ECMeasure() { m_voiceTrack = MCVoiceTrack(14, 2047); }

ECMeasure::~ECMeasure() = default;

ECMeasure& ECMeasure::operator=(const ECMeasure& other) {
  ECWithTimeChild::operator=(other);
  return *this;
}

ECBase* ECMeasure::Copy(CObject* source) {
  if (ECMeasure* other = dynamic_cast<ECMeasure*>(source)) *this = *other;
  return this;
}

int ECMeasure::GetEventId() const { return kMeasureId; }

int ECMeasure::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

// The staff is looked up at each call. A measure that has no staff above it yet therefore caches
// nothing, and signs already in it are not reported by this method when it is attached later.
void ECMeasure::CacheSign(ECBase* sign, int cache) {
  if (!MCStaffCache::IsCacheEvent(sign)) return;
  ECStaff* staff = dynamic_cast<ECStaff*>(GetAncestor(kStaffId, -1));
  if (!staff) return;
  if (cache)
    staff->CacheEvent(sign, HandOf(sign));
  else
    staff->UncacheEvent(sign, HandOf(sign));
}

int ECMeasure::AddChild(ECBase* child, int sorted) {
  if (!ECWithTimeChild::AddChild(child, sorted)) return 0;
  // Mirrors are not moved themselves, and an unsorted add keeps the place the caller chose.
  if (sorted && child->GetEventId() != kMirrorId) KeepMirrorsLast(m_children, child);
  CacheSign(child, 1);
  return 1;
}

int ECMeasure::RemoveChild(ECBase* child, int recurse) {
  // Only compared until found: a pointer that is no longer a child may be stale.
  if (!child || !m_children.Find(child)) return 0;
  // The sign leaves the cache while it is still a child; after the removal it may be gone, and the
  // cache would be left with a dead pointer.
  CacheSign(child, 0);
  return RemoveFoundChild(child, recurse);
}

int ECMeasure::InsertNewChildBefore(ECBase* child, POSITION before) {
  if (!ECWithTimeChild::InsertNewChildBefore(child, before)) return 0;
  CacheSign(child, 1);
  return 1;
}

int ECMeasure::RemoveChildAt(POSITION at, int recurse) {
  // A null position has no entry to read, so it has to be turned away before GetAt.
  if (!at) return 0;
  CacheSign(m_children.GetAt(at), 0);
  return ECWithTimeChild::RemoveChildAt(at, recurse);
}

int ECMeasure::RemoveChildren(int recurse) {
  // The signs have to leave the cache before the base class lets the children go, for the same
  // reason as in RemoveChild.
  for (POSITION pos = m_children.GetTailPosition(); pos;) CacheSign(m_children.GetPrev(pos), 0);
  return ECWithTimeChild::RemoveChildren(recurse);
}

// ---------------------------------------------------------------------------
// ECConductorMeasure

ECConductorMeasure::ECConductorMeasure() : m_nLastIndex(0) {
  m_voiceTrack = MCVoiceTrack(14, 0);
  // The array starts empty and grows four entries at a time. Adding this as the first entry gives
  // staff 0 its measure and makes the later indexes match the staff numbers.
  m_measures.SetSize(0, 4);
  m_measures.Add(this);
}

ECConductorMeasure::ECConductorMeasure(MCTime& time) : ECConductorMeasure() { m_time = time; }

// The other's entries are not taken over, because they belong to that measure's place in its own
// staves. The copy starts with itself alone, and assignment likewise leaves the array as it was.
ECConductorMeasure::ECConductorMeasure(const ECConductorMeasure& other) : ECMeasure(other), m_nLastIndex(0) {
  m_measures.SetSize(0, 4);
  m_measures.Add(this);
}

ECConductorMeasure::~ECConductorMeasure() = default;

ECConductorMeasure& ECConductorMeasure::operator=(const ECConductorMeasure& other) {
  ECMeasure::operator=(other);
  return *this;
}

void ECConductorMeasure::Serialize(CArchive& ar) {
  ECWithTimeChild::Serialize(ar);
  if (ar.IsStoring()) {
    ar << (int)m_nLastIndex;
    return;
  }
  int last;
  ar >> last;
  if (last < 0) ThrowBadTable(ar);
  // The array still has just the constructor's entry at this point, so the index can run ahead of
  // it until PostSerialize has read the rest.
  m_nLastIndex = last;
}

void ECConductorMeasure::PostSerialize(CArchive& ar) {
  if (ar.IsStoring()) {
    WriteTable(ar, m_measures);
    return;
  }
  // The stored value is the last index, so one more entry than that must be in use.
  ReadTable(ar, m_measures, (INT_PTR)m_nLastIndex + 1);
  if (m_measures.GetAt(0) != this) ThrowBadTable(ar);
}

ECBase* ECConductorMeasure::Copy(CObject* source) {
  if (ECConductorMeasure* other = dynamic_cast<ECConductorMeasure*>(source)) *this = *other;
  return this;
}

int ECConductorMeasure::GetEventId() const { return kConductorMeasureId; }

int ECConductorMeasure::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

ECMeasure* ECConductorMeasure::GetMeasureOnTrack(int staff) {
  // The size is tested besides the last index because of the gap between the loading passes: with
  // a last index of 3 loaded and one entry present, staff 2 gives null instead of reading past the
  // array.
  if (staff < 0 || staff > m_nLastIndex || staff >= m_measures.GetSize()) return nullptr;
  return m_measures.GetAt(staff);
}

int ECConductorMeasure::GetMeasureEvents(int staff, CTypedPtrList<MCEventList, ECBase*>& list) {
  // Earlier contents of the list are dropped even when nothing is found. The events come staff by
  // staff, and staves without a measure here are passed over.
  list.RemoveAll();
  const int first = staff == kAllStaves ? 0 : staff;
  const int last = staff == kAllStaves ? m_nLastIndex : staff;
  for (int s = first; s <= last; ++s) {
    ECMeasure* measure = GetMeasureOnTrack(s);
    if (!measure) continue;
    ACFindEvents find;
    find.Apply(measure);
    list.AddTail(&find.GetEvents());
  }
  return list.IsEmpty() ? 0 : 1;
}

// Slot 0 is this measure, so the loop moves the conductor measure together with those of the
// staves. A null time changes nothing.
void ECConductorMeasure::SetMeasureTime(MCTime* time) {
  if (!time) return;
  for (INT_PTR i = 0; i < m_measures.GetSize(); ++i)
    if (ECMeasure* measure = m_measures.GetAt(i)) measure->SetTime(time);
}

int ECConductorMeasure::AddMeasureOnTrack(ECMeasure* measure, int staff) {
  // A staff number beyond the end is pulled back to the end: with 3 entries, staff 7 goes in at
  // index 3. Entries from the chosen index on move up by one, so callers filling several staves go
  // in ascending order.
  staff = std::clamp(staff, 0, (int)m_measures.GetSize());
  m_measures.InsertAt(staff, measure);
  m_nLastIndex = (int)m_measures.GetSize() - 1;
  return m_nLastIndex;
}

ECMeasure* ECConductorMeasure::RemoveMeasureOnTrack(int staff) {
  // Staff 0 is refused because that slot is the conductor measure itself. The measure handed back
  // is still a child of its staff; only the reference here is gone.
  if (staff < 1 || staff >= m_measures.GetSize()) return nullptr;
  ECMeasure* measure = m_measures.GetAt(staff);
  m_measures.RemoveAt(staff);
  m_nLastIndex = (int)m_measures.GetSize() - 1;
  return measure;
}

// This drops slot 0 as well and leaves the last index at -1, so the caller has to add the
// conductor measure again before any staff's measure.
void ECConductorMeasure::RemoveMeasures() {
  m_measures.RemoveAll();
  m_nLastIndex = -1;
}

void ECConductorMeasure::OrderMeasures() {
  auto trackOf = [](ECMeasure* m) { return m ? m->GetTrack() : 2047; };
  const int last = (int)m_measures.GetSize() - 1;
  // Slot 0 is left out and keeps its place. Tracks 0, 3, 1, 2 become 0, 1, 3, 2 and then 0, 1, 2,
  // 3. A null entry counts as 2047 and moves towards the end.
  for (int i = 1; i < last; ++i)
    for (int j = i + 1; j <= last; ++j)
      if (trackOf(m_measures.GetAt(j)) < trackOf(m_measures.GetAt(i))) {
        ECMeasure* t = m_measures.GetAt(i);
        m_measures.SetAt(i, m_measures.GetAt(j));
        m_measures.SetAt(j, t);
      }
}

// ---------------------------------------------------------------------------
// ECConductorStaff

ECConductorStaff::ECConductorStaff() : ECConductorStaff(nullptr, nullptr) {}

// m_nStaffCount leaves out slot 0 and is thus also the last valid staff index. m_nLastMeasure is
// an index too, with -1 for no measures; the loops in this class rely on both never running past
// their arrays.
ECConductorStaff::ECConductorStaff(ECConductor* conductor, ECPerformance* performance)
    : m_pConductor(conductor),
      m_pPerformance(performance),
      m_nStaffCount(0),
      m_nMeasureCursor(0),
      m_nLastMeasure(-1),
      m_endTime(0.0f),
      m_pTempoEnv(nullptr),
      m_pMeterEnv(nullptr),
      m_nLoadedStaffCount(0),
      m_nLoadedLastMeasure(-1) {
  m_staves.SetSize(0, 4);
  m_staves.Add(this);
  m_measureTable.SetSize(0, 50);
}

ECConductorStaff::~ECConductorStaff() {
  m_pTempoEnv = nullptr;
  m_pMeterEnv = nullptr;
}

// The arrays, the counts and the links to conductor and performance are not assigned here; they
// describe where this staff stands.
ECConductorStaff& ECConductorStaff::operator=(const ECConductorStaff& other) {
  ECStaff::operator=(other);
  return *this;
}

ECBase* ECConductorStaff::Copy(CObject* source) {
  if (ECConductorStaff* other = dynamic_cast<ECConductorStaff*>(source)) *this = *other;
  return this;
}

int ECConductorStaff::GetEventId() const { return kConductorStaffId; }

int ECConductorStaff::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

void ECConductorStaff::Serialize(CArchive& ar) {
  ECStaff::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_pConductor << m_pPerformance << (int)m_nStaffCount << (int)m_nLastMeasure;
    m_endTime.Serialize(ar, ReadVersion(ar));
    ar << m_pTempoEnv << m_pMeterEnv;
    return;
  }
  int staffCount, lastMeasure;
  ar >> m_pConductor >> m_pPerformance >> staffCount >> lastMeasure;
  // A last measure of -1 is a valid record of a staff without measures; anything lower is refused.
  if (staffCount < 0 || lastMeasure < -1) ThrowBadTable(ar);
  // The tables come with the second pass; until then the staff is empty.
  m_nLoadedStaffCount = staffCount;
  m_nLoadedLastMeasure = lastMeasure;
  // Code that runs between the passes loops up to these counts, and the real values would lead it
  // past the end of arrays that are not filled yet.
  m_nStaffCount = 0;
  m_nLastMeasure = -1;
  m_nMeasureCursor = 0;
  m_endTime.Serialize(ar, ReadVersion(ar));
  ECTempoEnv* tempo = nullptr;
  ECMeterEnv* meter = nullptr;
  // The two pointers are stored from version 3 on. Older records go on with other data here, so
  // reading them would lose the place in the archive.
  if (ECPerformance::GetActiveVersion() > 2) ar >> tempo >> meter;
  // The envelopes are the staff's own children; older documents name none,
  // so they are looked for among the children.
  m_pTempoEnv = tempo && m_children.Find(tempo) ? tempo : nullptr;
  // A pointer that is not among the children is dropped, and the loop below then takes the first
  // child of that kind in its place.
  m_pMeterEnv = meter && m_children.Find(meter) ? meter : nullptr;
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    ECBase* child = m_children.GetNext(pos);
    if (!m_pTempoEnv && child->GetEventId() == kTempoEnvId) m_pTempoEnv = dynamic_cast<ECTempoEnv*>(child);
    if (!m_pMeterEnv && child->GetEventId() == kMeterEnvId) m_pMeterEnv = dynamic_cast<ECMeterEnv*>(child);
  }
}

// Staves, measures and groups have to be read in the order they were written, as nothing in the
// stream marks where one ends.
void ECConductorStaff::PostSerialize(CArchive& ar) {
  ECStaff::PostSerialize(ar);
  if (ar.IsStoring()) {
    WriteTable(ar, m_staves);
    WriteTable(ar, m_measureTable);
    m_group.Serialize(ar);
    return;
  }
  // A staff count of 2 asks for 3 entries, since slot 0 is stored too.
  ReadTable(ar, m_staves, (INT_PTR)m_nLoadedStaffCount + 1);
  ReadTable(ar, m_measureTable, (INT_PTR)m_nLoadedLastMeasure + 1);
  // The counts are set only after this check, so a record that fails it leaves them at 0 and -1.
  CheckLoadedTables(ar);
  m_nStaffCount = m_nLoadedStaffCount;
  m_nLastMeasure = m_nLoadedLastMeasure;
  m_group.Serialize(ar);
}

// The entries need no null test, because ReadTable keeps only the used ones and refuses a null
// among them. Slot 0 exists because at least one entry was demanded for the staves.
void ECConductorStaff::CheckLoadedTables(CArchive& ar) {
  if (m_staves.GetAt(0) != this) ThrowBadTable(ar);
  for (INT_PTR i = 1; i < m_staves.GetSize(); ++i)
    if (m_staves.GetAt(i)->GetEventId() != kStaffId) ThrowBadTable(ar);
  for (INT_PTR i = 0; i < m_measureTable.GetSize(); ++i)
    if (!m_children.Find(m_measureTable.GetAt(i))) ThrowBadTable(ar);
}

// The conductor is asked first and the ancestors second. The answer is kept in m_pPerformance, so
// later calls do not search again.
ECPerformance* ECConductorStaff::GetPerformance() {
  if (!m_pPerformance && m_pConductor) m_pPerformance = m_pConductor->GetPerformance();
  if (!m_pPerformance) m_pPerformance = dynamic_cast<ECPerformance*>(GetAncestor(44, -1));
  return m_pPerformance;
}

// Children --------------------------------------------------------------------

int ECConductorStaff::AddChild(ECBase* child, int sorted) {
  // Taking up an envelope here is what lets GetTempoEnv and GetMeterEnv find the one they have
  // just had added. If a second envelope of a kind is added, the pointer moves to it.
  if (!ECStaff::AddChild(child, sorted)) return 0;
  if (child->GetEventId() == kTempoEnvId) {
    if (ECTempoEnv* env = dynamic_cast<ECTempoEnv*>(child)) m_pTempoEnv = env;
  } else if (child->GetEventId() == kMeterEnvId) {
    if (ECMeterEnv* env = dynamic_cast<ECMeterEnv*>(child)) m_pMeterEnv = env;
  }
  return 1;
}

int ECConductorStaff::RemoveChild(ECBase* child, int recurse) {
  if (!child || !m_children.Find(child)) return 0;
  ElementHold hold(this);
  // The measure leaves the table before it leaves the child list, otherwise the table would refer
  // to an element that may be gone. RemoveMeasures also takes its span off the end time.
  for (int i = 0; i <= m_nLastMeasure; ++i)
    if (m_measureTable.GetAt(i) == child) {
      RemoveMeasures(i, 1);
      break;
    }
  if (!ECStaff::RemoveChild(child, recurse)) return 0;
  // The child may no longer exist here, so it is only compared and not read.
  if (child == m_pTempoEnv) m_pTempoEnv = nullptr;
  if (child == m_pMeterEnv) m_pMeterEnv = nullptr;
  return 1;
}

int ECConductorStaff::RemoveChildren(int recurse) {
  // The envelopes and the table refer to children, so they are reset before the base class
  // releases those. The staves are not children of this staff and stay in their array.
  m_pTempoEnv = nullptr;
  m_pMeterEnv = nullptr;
  m_measureTable.RemoveAll();
  m_nLastMeasure = -1;
  m_nMeasureCursor = 0;
  m_endTime = 0.0f;
  return ECStaff::RemoveChildren(recurse);
}

ECTempoEnv* ECConductorStaff::GetTempoEnv() {
  if (!m_pTempoEnv) {
    ECTempoEnv* env = new ECTempoEnv;
    env->SetVoiceTrack(14, 0);
    // The command is expected to reach AddChild, which sets m_pTempoEnv. If nothing was added the
    // pointer is still null, and null is returned.
    ApplyNow(new CCAdd(env, this, FCMidi::MidiNull()), GetPerformance());
  }
  return m_pTempoEnv;
}

ECMeterEnv* ECConductorStaff::GetMeterEnv() {
  if (!m_pMeterEnv) {
    ECMeterEnv* env = new ECMeterEnv;
    env->SetVoiceTrack(14, 0);
    ApplyNow(new CCAdd(env, this, FCMidi::MidiNull()), GetPerformance());
  }
  return m_pMeterEnv;
}

// Staves ----------------------------------------------------------------------

ECStaff* ECConductorStaff::GetStaff(int number, int create) {
  // Number 0 gives the conductor staff itself.
  if (number >= 0 && number <= m_nStaffCount) return m_staves.GetAt(number);
  if (!create || number < 0) return nullptr;
  // One staff is made however far the number lies beyond the count, so the new staff's own number
  // can differ from the one asked for.
  ECStaff* staff = new ECStaff;
  staff->SetVoiceTrack(14, std::min(number, 2045));
  // This reference keeps the staff alive until GetStaffNumber has looked for it, even if the
  // command did not take it in.
  staff->Ref();
  ApplyNow(new CCAddTrack(staff, -1), GetPerformance());
  ECStaff* added = GetStaffNumber(staff) > 0 ? staff : nullptr;
  staff->Unref(1);
  return added;
}

// The result is -1 for null or an unknown staff, and 0 for this staff itself, so callers test for
// above 0 when they mean an ordinary staff.
int ECConductorStaff::GetStaffNumber(ECStaff* staff) {
  if (!staff) return -1;
  for (int i = 0; i <= m_nStaffCount; ++i)
    if (m_staves.GetAt(i) == staff) return i;
  return -1;
}

// Shifts the tracks of the staves found in the tree, not of those in m_staves. Inserting at 2
// among tracks 1, 2, 3 is inclusive with +1 and gives 1, 3, 4. Removing staff 2 is exclusive with
// -1, so 3 becomes 2 and the staff being removed keeps its number.
void ECConductorStaff::RenumberStaves(int number, int inclusive, int delta) {
  ECPerformance* performance = GetPerformance();
  ECBase* conductor = m_pConductor ? static_cast<ECBase*>(m_pConductor) : GetAncestor(15, -1);
  ECBase* root = performance ? static_cast<ECBase*>(performance) : conductor;
  if (!root) return;
  ACFindEvents find(2);
  find.AddEvtType(kStaffId);
  find.AddEvtType(kConductorStaffId);
  find.SetDepth(performance ? 2 : 1);
  find.Apply(root);
  CTypedPtrList<MCEventList, ECBase*>& staves = find.GetEvents();
  for (POSITION pos = staves.GetHeadPosition(); pos;) {
    ECBase* staff = staves.GetNext(pos);
    const int track = staff->GetTrack();
    // Track 0 belongs to the conductor staff, and numbers above 2045 are not staff positions.
    if (track < 1 || track > 2045) continue;
    if (inclusive ? track < number : track <= number) continue;
    ACSetVoiceTrack renumber(track + delta, 15);
    renumber.Apply(staff);
  }
}

int ECConductorStaff::InsertStaff(ECStaff* staff, int position) {
  ECConductor* conductor = m_pConductor ? m_pConductor : dynamic_cast<ECConductor*>(GetAncestor(15, -1));
  if (!staff || staff == this || !conductor || GetStaffNumber(staff) >= 0) return -1;
  // A position outside the range means the end: with 2 staves, both 0 and 9 become 3.
  if (position < 1 || position > m_nStaffCount + 1) position = m_nStaffCount + 1;
  // The others make room before the staff gets its track. If it is already in the tree, it would
  // otherwise be shifted along with them.
  RenumberStaves(position, 1, 1);
  staff->SetVoiceTrack(14, position);
  m_staves.InsertAt(position, staff);
  ++m_nStaffCount;
  // The sorted add depends on the track set above. When the staff is a child already the add is
  // refused, and the tracks are put in order instead.
  if (!conductor->AddChild(staff, 1)) conductor->OrderTracks(0);  // a child already

  // The staff's own measures, in time order, take the places of the conductor
  // measures; new ones fill what is missing.
  std::vector<ECMeasure*> own;
  if (CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      if (child->GetEventId() == kMeasureId)
        if (ECMeasure* measure = dynamic_cast<ECMeasure*>(child)) own.push_back(measure);
    }
  std::stable_sort(own.begin(), own.end(), [](ECMeasure* a, ECMeasure* b) { return *a->GetTime() < *b->GetTime(); });
  size_t next = 0;
  // With 2 measures of its own and 4 conductor measures, the staff fills places 0 and 1 itself and
  // gets new measures for 2 and 3. Its own take over the conductor's times, whatever theirs were.
  for (int i = 0; i <= m_nLastMeasure; ++i) {
    ECConductorMeasure* conductorMeasure = m_measureTable.GetAt(i);
    ECMeasure* measure = next < own.size() ? own[next++] : nullptr;
    const bool made = measure == nullptr;
    if (made) measure = new ECMeasure;
    measure->SetTime(conductorMeasure->GetTime());
    measure->SetVoiceTrack(14, position);
    // Measures taken from the staff are its children already, so just the new ones are added.
    if (made) staff->AddNewMeasure(measure);
    // Inserting at the same position as in m_staves keeps the index of each later staff equal in
    // both arrays.
    conductorMeasure->AddMeasureOnTrack(measure, position);
  }
  // The measures were given new times in place, so the child list may be out of order by now.
  if (CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren()) children->Sort();
  m_group.InsertTrack(position, (unsigned char)(staff->GetStaffType() == 1 ? 1 : 2));
  return position;
}

void ECConductorStaff::RemoveStaff(ECStaff* staff) {
  // Numbers below 1 cover both an unknown staff and the conductor staff, which cannot be removed.
  const int number = GetStaffNumber(staff);
  if (number < 1) return;
  RenumberStaves(number, 0, -1);
  m_staves.RemoveAt(number);
  --m_nStaffCount;
  ECBase* conductor = m_pConductor ? static_cast<ECBase*>(m_pConductor) : GetAncestor(15, -1);
  // The conductor may hold the last reference, so the steps after this use the number and not the
  // staff.
  if (conductor) conductor->RemoveChild(staff, 0);
  // The measures leave the grid but remain children of the staff, so InsertStaff can pick them up
  // if the staff comes back.
  for (int i = m_nLastMeasure; i >= 0; --i) m_measureTable.GetAt(i)->RemoveMeasureOnTrack(number);
  m_group.RemoveTrack(number);
}

// Sorts staves and measures by track separately, with slot 0 fixed in both. The columns match
// afterwards only if the measures carry the same tracks as their staves.
void ECConductorStaff::OrderStaves() {
  for (int i = 1; i < m_nStaffCount; ++i)
    for (int j = i + 1; j <= m_nStaffCount; ++j)
      if (m_staves.GetAt(j)->GetTrack() < m_staves.GetAt(i)->GetTrack()) {
        ECStaff* t = m_staves.GetAt(i);
        m_staves.SetAt(i, m_staves.GetAt(j));
        m_staves.SetAt(j, t);
      }
  for (int i = 0; i <= m_nLastMeasure; ++i) m_measureTable.GetAt(i)->OrderMeasures();
}

void ECConductorStaff::RebuildStaffCaches() {
  for (int i = 1; i <= m_nStaffCount; ++i) m_staves.GetAt(i)->RebuildCache();
}

// Groups ------------------------------------------------------------------------

int ECConductorStaff::GroupStaves(int first, int last, int kind, int& id) {
  // Groups cover ranges of staff numbers, which is why InsertStaff and RemoveStaff tell m_group
  // about their changes.
  return m_group.GroupTracks(first, last, (unsigned char)kind, id);
}

void ECConductorStaff::RemoveGroup(int id) { m_group.RemoveGroup(id); }

int ECConductorStaff::GetGroupInfo(int id, int& first, int& last, int& kind) {
  return m_group.GetGroupInfo(id, first, last, kind);
}

// Measures ----------------------------------------------------------------------

ECConductorMeasure* ECConductorStaff::GetConductorMeasure(int index) {
  // The index counts from 0, while the measure numbers used by GetMeasure and GetMeasures count
  // from 1.
  return index >= 0 && index <= m_nLastMeasure ? m_measureTable.GetAt(index) : nullptr;
}

// The cursor is only where the search starts: threads that read the table
// at once (the notation of a system's staves) each leave it where they
// ended, read and written whole.
int ECConductorStaff::SearchMeasure(MCTime& t) {
  // There must be at least one measure, as the clamp has no valid range otherwise; the callers
  // check this. The result is the last measure starting at or before t. With starts 0, 4, 8 and t
  // at 5, the search ends at index 1 whether it begins at 0 or at 2.
  int i = std::clamp(__atomic_load_n(&m_nMeasureCursor, __ATOMIC_RELAXED), 0, m_nLastMeasure);
  if (*m_measureTable.GetAt(i)->GetTime() > t) {
    while (i > 0 && *m_measureTable.GetAt(i)->GetTime() > t) --i;
  } else {
    while (i < m_nLastMeasure && *m_measureTable.GetAt(i + 1)->GetTime() <= t) ++i;
  }
  __atomic_store_n(&m_nMeasureCursor, i, __ATOMIC_RELAXED);
  return i;
}

ECConductorMeasure* ECConductorStaff::GetConductorMeasureAtTime(MCTime& t, int create, int count) {
  if (t < MCTime::TimeZero()) return nullptr;
  // The end time itself lies outside the last measure. With create set, measures are appended
  // until t is inside: from an end of 8, length 4 and t at 17, single steps reach 12, 16 and 20.
  if (t >= m_endTime) {
    if (!create) return nullptr;
    const int run = std::max(count, 1);
    while (t >= m_endTime) {
      const MCTime before = m_endTime;
      MCTime end = m_endTime;
      // The meter is looked up at the current end in each round, so the length can change between
      // runs.
      ECMeter* meter = m_pConductor ? m_pConductor->GetMeterAtTime(end) : nullptr;
      InsertMeasures(m_nLastMeasure + 1, run, end, meter);
      if (!(m_endTime > before)) return nullptr;  // the time no longer grows
    }
    m_nMeasureCursor = m_nLastMeasure;
  }
  if (m_nLastMeasure < 0) return nullptr;
  return m_measureTable.GetAt(SearchMeasure(t));
}

// Numbers count from 1, and 0 means before the first measure. With starts 0, 4, 8 and an end of
// 12, time 4 gives 2, and 12 or later gives 3.
int ECConductorStaff::GetMeasureNumberAtTime(MCTime& t) {
  if (t < MCTime::TimeZero()) return 0;
  if (t >= m_endTime || m_nLastMeasure < 0) return m_nLastMeasure + 1;
  return SearchMeasure(t) + 1;
}

// Gives the last measure that starts strictly before t, which suits the end of a range: with
// starts 0, 4, 8, time 8 gives 2, so a range from 4 to 8 is measure 2 alone.
int ECConductorStaff::GetMeasureNumberBeforeTime(MCTime& t) {
  if (t <= MCTime::TimeZero()) return 0;
  if (t >= m_endTime || m_nLastMeasure < 0) return m_nLastMeasure + 1;
  const int i = SearchMeasure(t);
  return *m_measureTable.GetAt(i)->GetTime() < t ? i + 1 : i;
}

ECMeasure* ECConductorStaff::GetMeasure(int staff, MCTime time, int create, int count) {
  ECStaff* found = GetStaff(staff, create);
  if (!found) return nullptr;
  ECConductorMeasure* measure = GetConductorMeasureAtTime(time, create, count);
  // The number is asked for again because a staff made by GetStaff may not have got the one
  // requested.
  return measure ? measure->GetMeasureOnTrack(GetStaffNumber(found)) : nullptr;
}

ECMeasure* ECConductorStaff::GetMeasure(int staff, int number) {
  if (staff < 0 || staff > m_nStaffCount || number < 1 || number > m_nLastMeasure + 1) return nullptr;
  return m_measureTable.GetAt(number - 1)->GetMeasureOnTrack(staff);
}

// Measures come grouped by staff, in table order within a staff. Numbers are pulled into range,
// and a last below first still yields one measure: of 5 measures, first 4 and last 2 give just the
// fourth.
int ECConductorStaff::GetMeasures(int staff, int first, int last, CTypedPtrList<MCEventList, ECBase*>& list) {
  list.RemoveAll();
  if (m_nLastMeasure < 0) return 0;
  const int from = std::clamp(first - 1, 0, m_nLastMeasure);
  const int to = std::clamp(std::max(last - 1, from), from, m_nLastMeasure);
  int firstStaff = staff, lastStaff = staff;
  if (staff == kAllStaves) {
    firstStaff = 0;
    lastStaff = m_nStaffCount;
  } else if (staff < 0 || staff > m_nStaffCount) {
    return 0;
  }
  for (int s = firstStaff; s <= lastStaff; ++s)
    for (int i = from; i <= to; ++i) list.AddTail(m_measureTable.GetAt(i)->GetMeasureOnTrack(s));
  return list.IsEmpty() ? 0 : 1;
}

int ECConductorStaff::GetMeasures(int staff, MCTime start, MCTime end, CTypedPtrList<MCEventList, ECBase*>& list) {
  // Without this test a start past the end would be numbered as the last measure and would return
  // it.
  if (start >= m_endTime) {
    list.RemoveAll();
    return 0;
  }
  return GetMeasures(staff, GetMeasureNumberAtTime(start), GetMeasureNumberBeforeTime(end), list);
}

void ECConductorStaff::FillMeasureTable(ECConductorMeasure* conductorMeasure, int, MCTime& t) {
  // Slot 0 already holds the conductor measure. Ascending order matters, since AddMeasureOnTrack
  // pulls a number beyond the end back to it.
  for (int s = 1; s <= m_nStaffCount; ++s) {
    ECMeasure* measure = new ECMeasure;
    measure->SetTime(&t);
    measure->SetVoiceTrack(14, s);
    m_staves.GetAt(s)->AddNewMeasure(measure);
    conductorMeasure->AddMeasureOnTrack(measure, s);
  }
}

// Appending 2 measures of length 4 at time 8 starts them at 8 and 12 and moves an end time of 8 to
// 16. Measures that follow an insertion keep their times here; just the end time grows.
int ECConductorStaff::InsertMeasures(int index, int count, MCTime time, ECMeter* meter) {
  if (count < 0) count = 0;
  if (index < 0 || index > m_nLastMeasure) index = m_nLastMeasure + 1;
  const float length = MeasureLength(meter);
  MCTime t = time;
  for (int i = 0; i < count; ++i) {
    ECConductorMeasure* conductorMeasure = new ECConductorMeasure(t);
    AddChild(conductorMeasure, 1);
    m_measureTable.InsertAt(index + i, conductorMeasure);
    FillMeasureTable(conductorMeasure, index + i, t);
    t += MCTime(length);
    // Raised after the array insert, so the last index does not point past the table in between.
    ++m_nLastMeasure;
    m_endTime += MCTime(length);
  }
  m_nMeasureCursor = std::max(std::min(index + count, m_nLastMeasure), 0);
  return 1;
}

int ECConductorStaff::InsertMeasures(int index, CTypedPtrList<MCEventList, ECBase*>& list, MCTime time,
                                     ECMeter* meter) {
  if (index < 0 || index > m_nLastMeasure) index = m_nLastMeasure + 1;
  const float length = MeasureLength(meter);
  MCEventList supplied;
  // Works on a copy of the list, because take removes what it uses and the caller's list must stay
  // whole.
  supplied.AddEvents(&list, 0);
  supplied.Sort();
  ACCount conductorMeasures;
  conductorMeasures.AddEvtType(kConductorMeasureId);
  conductorMeasures.SetDepth(1);
  conductorMeasures.Apply(&supplied, 1);
  const int n = conductorMeasures.GetEventCount();
  // The supplied conductor measures decide how many are inserted. Without one the call fails
  // before anything has changed.
  if (n == 0) return 0;

  auto IsInMeasureTable = [&](ECMeasure* measure) {
    for (int i = 0; i <= m_nLastMeasure; ++i)
      if (m_measureTable.GetAt(i) == measure) return true;
    return false;
  };
  // The first supplied element of the kind on the track, taken out of the copy.
  auto take = [&](int eventId, int track) -> ECMeasure* {
    for (POSITION pos = supplied.GetHeadPosition(); pos;) {
      POSITION at = pos;
      ECBase* e = static_cast<ECBase*>(supplied.GetNext(pos));
      // GetNext has already moved pos on, so removing the entry at the saved position does not
      // disturb the loop.
      if (!e || e->GetEventId() != eventId || e->GetTrack() != track) continue;
      ECMeasure* measure = dynamic_cast<ECMeasure*>(e);
      if (!measure || IsInMeasureTable(measure)) continue;
      measure->Ref();  // the copy's entry goes; the caller's list still holds it
      supplied.RemoveAt(at);
      measure->Unref(0);
      return measure;
    }
    return nullptr;
  };

  MCTime t = time;
  for (int i = 0; i < n; ++i) {
    ECConductorMeasure* conductorMeasure = static_cast<ECConductorMeasure*>(take(kConductorMeasureId, 0));
    if (!conductorMeasure) conductorMeasure = new ECConductorMeasure;
    conductorMeasure->SetTime(&t);
    conductorMeasure->SetVoiceTrack(14, 0);
    // A supplied measure may still refer to the measures of its earlier place, so its array is
    // emptied, slot 0 is restored and the staves are entered anew in order.
    conductorMeasure->RemoveMeasures();
    conductorMeasure->AddMeasureOnTrack(conductorMeasure, 0);
    AddChild(conductorMeasure, 1);
    m_measureTable.InsertAt(index + i, conductorMeasure);
    for (int s = 1; s <= m_nStaffCount; ++s) {
      // The copy is sorted, so the first match on track s is the next one for that staff. A staff
      // with too few supplied measures gets new ones.
      ECMeasure* measure = take(kMeasureId, s);
      const bool made = measure == nullptr;
      if (made) measure = new ECMeasure;
      measure->SetTime(&t);
      measure->SetVoiceTrack(14, s);
      if (made)
        m_staves.GetAt(s)->AddNewMeasure(measure);
      else
        m_staves.GetAt(s)->AddChild(measure, 1);
      conductorMeasure->AddMeasureOnTrack(measure, s);
    }
    t += MCTime(length);
    ++m_nLastMeasure;
    m_endTime += MCTime(length);
  }
  m_nMeasureCursor = std::max(std::min(index + n, m_nLastMeasure), 0);
  return 1;
}

// Takes measures out of the table and the grid, while they stay children of their staves and of
// this staff. RemoveChild depends on that, as it removes the conductor measure from the child list
// afterwards.
int ECConductorStaff::RemoveMeasures(int index, int count) {
  if (count < 0) count = 0;
  // An index outside the measures asks for none of them.
  if (index < 0 || index > m_nLastMeasure) return 1;
  // Cut to what is there: with a last index of 4, index 3 and count 5 leave 2 to remove.
  count = std::min(count, m_nLastMeasure - index + 1);
  // Each measure's own span, up to the next measure (or the end of the last),
  // taken before any of them leaves the table.
  std::vector<MCTime> spans;
  for (int i = 0; i < count; ++i) {
    const int at = index + i;
    // Spans come from the start times because lengths may differ: with starts 0, 4, 7 and an end
    // of 10, removing index 1 takes off 3 and leaves an end of 7.
    const MCTime next = at < m_nLastMeasure ? *m_measureTable.GetAt(at + 1)->GetTime() : m_endTime;
    spans.push_back(next - *m_measureTable.GetAt(at)->GetTime());
  }
  // Going backwards keeps index + i valid while the table shrinks. The staff loop does the same
  // and stops before slot 0, so the conductor measure still refers to itself.
  for (int i = count - 1; i >= 0; --i) {
    ECConductorMeasure* measure = m_measureTable.GetAt(index + i);
    for (int s = m_nStaffCount; s >= 1; --s) measure->RemoveMeasureOnTrack(s);
    m_measureTable.RemoveAt(index + i);
    --m_nLastMeasure;
    m_endTime -= spans[(size_t)i];
  }
  m_nMeasureCursor = std::max(std::min(index + count, m_nLastMeasure), 0);
  return 1;
}
