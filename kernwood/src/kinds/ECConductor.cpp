/*
 * Keeps the tracks of a performance in order and answers questions about their measures, signs,
 * tempo and meter. ECConductor holds the tracks as children, while its conductor staff numbers the
 * staves and m_waveTracks numbers the wave tracks; adding, removing and loading have to keep the
 * children and these tables in step. A missing conductor staff is created on demand by running a
 * CCAddTrack command. Each ECStaff maintains a cache of the clefs and keys in its measures, and
 * the time queries on measures, tempo and meter are passed on to the conductor staff.
 */
#include "kernwood/kinds/ECConductor.h"

#include <algorithm>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/MCCache.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kinds/KindLinks.h"
#include "kinds/SignShared.h"
#include "platform/archive.h"
#include "spine/ElementHold.h"
#include "spine/ElementShared.h"

IMPLEMENT_SERIAL(ECTrack, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECStaff, ECTrack, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECWaveTrack, ECTrack, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECWave, ECWithTimeChild, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECConductor, ECWithChild, VERSIONABLE_SCHEMA | 2)

namespace {

enum { kStaffId = 55, kConductorStaffId = 17, kWaveTrackId = 71, kMeasureId = 32, kClefId = 14, kKeyId = 29 };

}  // namespace

// How clefs and keys moving in time are re-filed in their staff.
int CacheSignInStaff(ECBase* staff, ECBase* sign, BYTE hand) {
  ECStaff* s = dynamic_cast<ECStaff*>(staff);
  return s ? s->CacheEvent(sign, hand) : 0;
}

int UncacheSignInStaff(ECBase* staff, ECBase* sign, BYTE hand) {
  ECStaff* s = dynamic_cast<ECStaff*>(staff);
  return s ? s->UncacheEvent(sign, hand) : 0;
}

int ApplyNow(CCBase* command, ECPerformance* performance) {
  command->SetSynchronous(1);
  // The reference keeps the command alive until Apply has returned. The result is saved first
  // because Unref may release the command.
  command->Ref();
  const int applied = command->Apply(performance);
  command->Unref(1);
  return applied;
}

// ---------------------------------------------------------------------------
// ECTrack

ECTrack::ECTrack() {
  m_time = 0.0f;
  m_voiceTrack = MCVoiceTrack(14, 2047);
}

ECTrack::~ECTrack() = default;

ECTrack& ECTrack::operator=(const ECTrack& other) {
  ECWithTimeChild::operator=(other);
  return *this;
}

void ECTrack::Serialize(CArchive& ar) { ECWithTimeChild::Serialize(ar); }

ECBase* ECTrack::Copy(CObject* source) {
  if (ECTrack* other = dynamic_cast<ECTrack*>(source)) *this = *other;
  return this;
}

int ECTrack::GetEventId() const { return 61; }

int ECTrack::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

// ---------------------------------------------------------------------------
// ECStaff

ECStaff::ECStaff() : m_pCache(new MCStaffCache) {
  SetStaffType(0);
  SetStaffEmpty(1);
}

ECStaff::ECStaff(unsigned char type) : ECStaff() { SetStaffType(type); }

// The copy needs a cache of its own because the destructor deletes it. That cache starts out
// empty, whatever the source has cached.
ECStaff::ECStaff(const ECStaff& other) : ECTrack(other), m_pCache(new MCStaffCache) {
  SetStaffType(other.GetStaffType());
  SetStaffEmpty(1);
}

ECStaff::~ECStaff() {
  // The measures leave while this is still a staff, so that they uncache
  // their signs from a cache that still exists.
  if (!m_children.IsEmpty()) {
    // Raises the count of a staff that is already being destroyed, so that references taken and
    // dropped during RemoveChildren do not bring it back to zero and start a second deletion.
    Ref();
    ECStaff::RemoveChildren(1);
  }
  delete m_pCache;
  m_pCache = nullptr;
}

ECStaff& ECStaff::operator=(const ECStaff& other) {
  ECTrack::operator=(other);
  SetStaffType(other.GetStaffType());
  return *this;
}

void ECStaff::RebuildCache() {
  if (!m_pCache) return;
  ACFindEvents find(2);
  find.AddEvtType(kClefId);
  find.AddEvtType(kKeyId);
  // Clefs and keys are children of measures, which are children of the staff, hence a depth of
  // two.
  find.SetDepth(2);
  find.Apply(this);
  m_pCache->BuildCache(&find.GetEvents());
}

void ECStaff::Serialize(CArchive& ar) {
  ECTrack::Serialize(ar);
  if (ar.IsStoring()) {
    ar << KindByteOf(m_dwFlags);
    return;
  }
  BYTE kind;
  ar >> kind;
  m_dwFlags = WithKindByte(m_dwFlags, kind);
  // The cache is not stored, so it is built from the signs found under the staff, after the base
  // part has been read.
  RebuildCache();
}

ECBase* ECStaff::Copy(CObject* source) {
  if (ECStaff* other = dynamic_cast<ECStaff*>(source)) *this = *other;
  return this;
}

int ECStaff::GetEventId() const { return kStaffId; }

int ECStaff::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

// Files the signs of one measure when cache is nonzero and takes them out when it is 0. Each sign
// goes by the hand it has at that moment, and other children are skipped.
void ECStaff::CacheMeasureSigns(ECBase* measure, int cache) {
  CTypedPtrList<MCEventList, ECBase*>* children = measure ? measure->GetChildren() : nullptr;
  if (!children || !m_pCache) return;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* sign = children->GetNext(pos);
    if (!MCStaffCache::IsCacheEvent(sign)) continue;
    if (cache)
      m_pCache->CacheEvent(sign, HandOf(sign));
    else
      m_pCache->UncacheEvent(sign, HandOf(sign));
  }
}

int ECStaff::AddChild(ECBase* child, int sorted) {
  // The base class goes first, so that a refused child leaves nothing in the cache. Only signs
  // that are in the measure at this point are filed.
  if (!ECTrack::AddChild(child, sorted)) return 0;
  if (child->GetEventId() == kMeasureId) CacheMeasureSigns(child, 1);
  return 1;
}

int ECStaff::AddNewMeasure(ECBase* measure) {
  if (!AddNewChild(measure, 1)) return 0;
  if (measure->GetEventId() == kMeasureId) CacheMeasureSigns(measure, 1);
  return 1;
}

int ECStaff::RemoveChild(ECBase* child, int recurse) {
  // The signs leave the cache while the measure still holds them, because the removal below may
  // empty or release it. The Find test leaves the cache alone for a measure that is not in this
  // staff.
  if (child && child->GetEventId() == kMeasureId && m_children.Find(child)) CacheMeasureSigns(child, 0);
  return ECTrack::RemoveChild(child, recurse);
}

int ECStaff::RemoveChildren(int recurse) {
  // The hold keeps the staff alive through the base call, since m_pCache is still used after it.
  // If the base refuses, the cache keeps its entries.
  ElementHold hold(this);
  if (!ECTrack::RemoveChildren(recurse)) return 0;
  if (m_pCache) m_pCache->DeleteCache();
  return 1;
}

ECClef* ECStaff::GetClefAtTime(MCTime& t, unsigned char hand) {
  return m_pCache ? m_pCache->GetClefAtTime(t, hand) : nullptr;
}

ECClef* ECStaff::GetClefBeforeTime(MCTime& t, unsigned char hand) {
  return m_pCache ? m_pCache->GetClefBeforeTime(t, hand) : nullptr;
}

void ECStaff::GetClefScope(ECClef* clef, MCTime& start, MCTime& end, unsigned char hand) {
  // Without a cache, start and end keep the values the caller passed in.
  if (m_pCache) m_pCache->GetClefScope(clef, start, end, hand);
}

ECKey* ECStaff::GetKeyAtTime(MCTime& t, unsigned char hand) {
  return m_pCache ? m_pCache->GetKeyAtTime(t, hand) : nullptr;
}

ECKey* ECStaff::GetKeyBeforeTime(MCTime& t, unsigned char hand) {
  return m_pCache ? m_pCache->GetKeyBeforeTime(t, hand) : nullptr;
}

void ECStaff::GetKeyScope(ECKey* key, MCTime& start, MCTime& end, unsigned char hand) {
  if (m_pCache) m_pCache->GetKeyScope(key, start, end, hand);
}

int ECStaff::CacheEvent(ECBase* event, unsigned char hand) {
  if (!m_pCache || !MCStaffCache::IsCacheEvent(event)) return 0;
  return m_pCache->CacheEvent(event, hand);
}

int ECStaff::UncacheEvent(ECBase* event, unsigned char hand) {
  if (!m_pCache || !MCStaffCache::IsCacheEvent(event)) return 0;
  return m_pCache->UncacheEvent(event, hand);
}

int ECStaff::RecacheEvent(ECBase* event, unsigned char hand) {
  if (!m_pCache || !MCStaffCache::IsCacheEvent(event)) return 0;
  // Wherever it was filed, under whatever time and hand it had then.
  if (m_pCache->EventIsCached(event)) m_pCache->UncacheObjectAnywhere(event);
  return m_pCache->CacheEvent(event, hand);
}

// ---------------------------------------------------------------------------
// ECWaveTrack

ECWaveTrack::ECWaveTrack() : m_pConductor(nullptr), m_pPerformance(nullptr) {}

ECWaveTrack::ECWaveTrack(ECConductor* conductor, ECPerformance* performance)
    : m_pConductor(conductor), m_pPerformance(performance) {}

ECWaveTrack::ECWaveTrack(const ECWaveTrack& other)
    : ECTrack(other), m_pConductor(other.m_pConductor), m_pPerformance(other.m_pPerformance) {}

ECWaveTrack::~ECWaveTrack() = default;

ECWaveTrack& ECWaveTrack::operator=(const ECWaveTrack& other) {
  ECTrack::operator=(other);
  m_pConductor = other.m_pConductor;
  m_pPerformance = other.m_pPerformance;
  return *this;
}

void ECWaveTrack::Serialize(CArchive& ar) {
  ECTrack::Serialize(ar);
  if (ar.IsStoring())
    ar << m_pConductor << m_pPerformance;
  else
    ar >> m_pConductor >> m_pPerformance;
}

ECBase* ECWaveTrack::Copy(CObject* source) {
  if (ECWaveTrack* other = dynamic_cast<ECWaveTrack*>(source)) *this = *other;
  return this;
}

int ECWaveTrack::GetEventId() const { return kWaveTrackId; }

int ECWaveTrack::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

// ---------------------------------------------------------------------------
// ECWave

ECWave::ECWave() { m_time = 0.0f; }

ECWave::ECWave(CString& fileName) : m_strFileName(fileName) { m_time = 0.0f; }

ECWave::ECWave(MCTime& time, CString& fileName) : m_strFileName(fileName) { m_time = time; }

ECWave::ECWave(const ECWave& other) : ECWithTimeChild(other), m_strFileName(other.m_strFileName) {}

ECWave::~ECWave() = default;

ECWave& ECWave::operator=(const ECWave& other) {
  ECWithTimeChild::operator=(other);
  m_strFileName = other.m_strFileName;
  return *this;
}

void ECWave::Serialize(CArchive& ar) {
  ECWithTimeChild::Serialize(ar);
  if (ar.IsStoring())
    ar << m_strFileName;
  else
    ar >> m_strFileName;
  // The duration follows the file name in both directions, so this call stands outside the branch.
  m_duration.Serialize(ar, ReadVersion(ar));
}

ECBase* ECWave::Copy(CObject* source) {
  if (ECWave* other = dynamic_cast<ECWave*>(source)) *this = *other;
  return this;
}

int ECWave::GetEventId() const { return 70; }

int ECWave::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

void ECWave::SetDuration(MCTime* duration) {
  if (duration) m_duration = *duration;
}

int ECWave::operator==(const ECWave& other) const {
  // The duration takes no part: two waves with the same start time and file name are equal even if
  // their lengths differ.
  return m_time == other.m_time && m_strFileName == other.m_strFileName;
}

// ---------------------------------------------------------------------------
// ECConductor

ECConductor::ECConductor() : m_pPerformance(nullptr), m_pConductorStaff(nullptr) {}

ECConductor::~ECConductor() {
  m_waveTracks.RemoveAll();
  m_pConductorStaff = nullptr;
}

ECConductor& ECConductor::operator=(const ECConductor& other) {
  ECWithChild::operator=(other);
  return *this;
}

ECBase* ECConductor::Copy(CObject* source) {
  if (ECConductor* other = dynamic_cast<ECConductor*>(source)) *this = *other;
  return this;
}

int ECConductor::GetEventId() const { return 15; }

int ECConductor::GetParentTypes(CArray<int, int>& types) { return GetEventParentTypes(GetEventId(), types); }

void ECConductor::Serialize(CArchive& ar) {
  ECWithChild::Serialize(ar);
  if (ar.IsStoring()) {
    ar << m_pConductorStaff;
    return;
  }
  ECConductorStaff* staff = nullptr;
  ar >> staff;
  // Only a conductor staff among the children is this conductor's.
  m_pConductorStaff = staff && m_children.Find(staff) ? staff : nullptr;
  if (!m_pConductorStaff)
    for (POSITION pos = m_children.GetHeadPosition(); pos && !m_pConductorStaff;)
      m_pConductorStaff = dynamic_cast<ECConductorStaff*>(m_children.GetNext(pos));
  // The wave track table is not stored. It is derived from the children, so this has to follow the
  // loading of the base part.
  BuildWaveTrackArray();
}

ECPerformance* ECConductor::GetPerformance() {
  // A failed search is repeated on the next call, so a conductor asked before it has a performance
  // above it can still find one later. Once found, the pointer is kept.
  if (!m_pPerformance) m_pPerformance = dynamic_cast<ECPerformance*>(GetAncestor(44, -1));
  return m_pPerformance;
}

int ECConductor::AddChild(ECBase* child, int sorted) {
  if (!ECWithChild::AddChild(child, sorted)) return 0;
  const int id = child->GetEventId();
  // Other kinds of children do not affect the track order. A new track should already be in its
  // table here, or OrderTracks puts it behind the numbered ones.
  if (id == kStaffId || id == kWaveTrackId) OrderTracks(0);
  return 1;
}

int ECConductor::RemoveChild(ECBase* child, int recurse) {
  if (!child || !m_children.Find(child)) return 0;
  ElementHold hold(this);
  ECTrack* track = dynamic_cast<ECTrack*>(child);
  // True only while the track still has a number. Once RemoveTrack has dropped the table entry, a
  // second call for the same track goes on to the plain unlink below instead of looping.
  const bool inTables =
      track && ((child->GetEventId() == kStaffId && m_pConductorStaff &&
                 m_pConductorStaff->GetStaffNumber(static_cast<ECStaff*>(track)) > 0) ||
                (child->GetEventId() == kWaveTrackId && GetWaveTrackNumber(static_cast<ECWaveTrack*>(track)) > 0));
  if (inTables) {
    // RemoveTrack takes it out of the tables and comes back here to unlink it.
    child->Ref();
    RemoveTrack(track);
    // RemoveTrack may drop the reference the children list had, so the one taken above keeps the
    // track usable until its own children are gone.
    if (recurse) child->RemoveChildren(1);
    child->Unref(1);
    return 1;
  }
  if (child == m_pConductorStaff) m_pConductorStaff = nullptr;
  return ECWithChild::RemoveChild(child, recurse);
}

int ECConductor::RemoveChildren(int recurse) {
  // The tables are emptied first, so that they never point to tracks the base call has released.
  m_waveTracks.RemoveAll();
  m_pConductorStaff = nullptr;
  return ECWithChild::RemoveChildren(recurse);
}

ECConductorStaff* ECConductor::GetConductorStaff() {
  // Asking is enough to create the staff, so even a plain query such as GetMaxMeasureNumber can
  // add one to the document.
  if (m_pConductorStaff) return m_pConductorStaff;
  ECPerformance* performance = GetPerformance();
  ECConductorStaff* staff = new ECConductorStaff(this, performance);
  staff->SetVoiceTrack(14, 0);
  MCTime zero = MCTime::TimeZero();
  staff->SetTime(&zero);
  staff->Ref();  // held until the command has run, so that a refusal releases it here
  CCAddTrack* add = new CCAddTrack(staff, -1);
  ApplyNow(add, performance);
  staff->Unref(1);
  // Returns the member and not the local pointer, because InsertTrack sets it when it accepts the
  // staff. After a refusal it is still null, so callers have to check.
  return m_pConductorStaff;
}

ECTrack* ECConductor::GetTrack(int kind, int number, int create) {
  // This runs for every kind, so asking for a wave track can also create the conductor staff. Kind
  // 0 is that staff, 1 a staff and 2 a wave track.
  ECConductorStaff* conductorStaff = GetConductorStaff();
  switch (kind) {
    case 0: return conductorStaff;
    case 1: return conductorStaff ? conductorStaff->GetStaff(number, create) : nullptr;
    case 2: return GetWaveTrack(number, create);
    default: return nullptr;
  }
}

int ECConductor::GetMaxTrackNumber(int kind) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  switch (kind) {
    case 0: return 1;
    case 1: return conductorStaff ? conductorStaff->GetMaxStaffNumber() : 0;
    case 2: return (int)m_waveTracks.GetSize();
    default: return 0;
  }
}

int ECConductor::GetTrackNumber(int kind, ECTrack* track) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  switch (kind) {
    // Staves and wave tracks count from 1. A conductor staff has no number and gets 0 from the
    // default branch.
    case 1: return conductorStaff ? conductorStaff->GetStaffNumber(dynamic_cast<ECStaff*>(track)) : -1;
    case 2: return GetWaveTrackNumber(dynamic_cast<ECWaveTrack*>(track));
    default: return 0;
  }
}

ECWaveTrack* ECConductor::GetWaveTrack(int number, int create) {
  if (number >= 1 && number <= m_waveTracks.GetSize()) return static_cast<ECWaveTrack*>(m_waveTracks[number - 1]);
  // A created track goes to the end, whatever number was asked for: with two wave tracks, asking
  // for number 7 makes number 3.
  if (!create || number < 0) return nullptr;
  ECPerformance* performance = GetPerformance();
  ECWaveTrack* track = new ECWaveTrack;
  track->Ref();
  CCAddTrack* add = new CCAddTrack;
  add->Add(track, nullptr, FCMidi::MidiNull());
  ApplyNow(add, performance);
  // The command appends it; anything else means it was not added.
  ECWaveTrack* added = GetWaveTrackNumber(track) > 0 ? track : nullptr;
  track->Unref(1);
  return added;
}

int ECConductor::GetWaveTrackNumber(ECWaveTrack* track) {
  if (!track) return -1;
  // Numbers are one above the array index. A track that is not in the table gives -1, as null
  // does, so callers test for a result above 0.
  for (INT_PTR i = 0; i < m_waveTracks.GetSize(); ++i)
    if (m_waveTracks[i] == track) return (int)i + 1;
  return -1;
}

// Returns -1 on refusal and otherwise a position. For wave tracks this is the index in the table,
// one less than the track number.
int ECConductor::InsertTrack(ECTrack* track, int position) {
  if (!track) return -1;
  switch (track->GetEventId()) {
    case kConductorStaffId: {
      ECConductorStaff* staff = dynamic_cast<ECConductorStaff*>(track);
      // One conductor staff per conductor.
      if (!staff || (m_pConductorStaff && m_pConductorStaff != staff)) return -1;
      // The member is set only after the base class has accepted the staff, so a refused one is
      // not remembered.
      if (!ECWithChild::AddChild(staff, 1)) return -1;
      m_pConductorStaff = staff;
      return 0;
    }
    case kStaffId: {
      ECStaff* staff = dynamic_cast<ECStaff*>(track);
      ECConductorStaff* conductorStaff = GetConductorStaff();
      return staff && conductorStaff ? conductorStaff->InsertStaff(staff, position) : -1;
    }
    case kWaveTrackId: {
      ECWaveTrack* wave = dynamic_cast<ECWaveTrack*>(track);
      return wave ? InsertWaveTrack(wave, position) : -1;
    }
    default: return -1;
  }
}

void ECConductor::RemoveTrack(ECTrack* track) {
  if (!track) return;
  // Only staves and wave tracks are handled. A conductor staff passes through without effect and
  // is unlinked by RemoveChild instead.
  if (track->GetEventId() == kStaffId) {
    if (m_pConductorStaff)
      if (ECStaff* staff = dynamic_cast<ECStaff*>(track)) m_pConductorStaff->RemoveStaff(staff);
  } else if (track->GetEventId() == kWaveTrackId) {
    if (ECWaveTrack* wave = dynamic_cast<ECWaveTrack*>(track)) RemoveWaveTrack(wave);
  }
}

void ECConductor::RenumberWaveTracks(int from) {
  // Expects an array index, not a track number. Tracks whose number already fits are skipped, so
  // only those that moved are changed.
  for (INT_PTR i = std::max(from, 0); i < m_waveTracks.GetSize(); ++i) {
    ECWaveTrack* wave = static_cast<ECWaveTrack*>(m_waveTracks[i]);
    if (wave->GetTrack() == (int)i + 1) continue;
    ACSetVoiceTrack renumber((int)i + 1, 15);
    renumber.Apply(wave);
  }
}

int ECConductor::InsertWaveTrack(ECWaveTrack* track, int position) {
  // A track that is already in the table or among the children is refused, which prevents
  // duplicate entries.
  if (!track || GetWaveTrackNumber(track) > 0 || m_children.Find(track)) return -1;
  const int count = (int)m_waveTracks.GetSize();
  if (position < 0 || position > count) position = count;
  // Inserting at position 1 among three tracks makes the new one number 2; the old numbers 2 and 3
  // become 3 and 4 in the renumbering at the end.
  track->SetVoiceTrack(14, position + 1);
  // A track made without them learns where it lives.
  if (!track->m_pConductor) track->m_pConductor = this;
  if (!track->m_pPerformance) track->m_pPerformance = GetPerformance();
  // The table entry comes before AddChild, because AddChild calls OrderTracks, which places wave
  // tracks by this table. If the child is refused, the entry is taken out again.
  m_waveTracks.InsertAt(position, track);
  if (!AddChild(track, 1)) {
    m_waveTracks.RemoveAt(position);
    return -1;
  }
  RenumberWaveTracks(position + 1);
  return position;
}

void ECConductor::RemoveWaveTrack(ECWaveTrack* track) {
  const int number = GetWaveTrackNumber(track);
  if (number < 1) return;
  m_waveTracks.RemoveAt(number - 1);
  // Calls the base version directly, as the override would search the tables again. With recurse 0
  // the track keeps its own children. The track is not used after this line, since the unlink may
  // release it.
  ECWithChild::RemoveChild(track, 0);
  // Removing number 2 of four starts at index 1, so the old numbers 3 and 4 become 2 and 3.
  RenumberWaveTracks(number - 1);
}

void ECConductor::BuildWaveTrackArray() {
  std::vector<ECWaveTrack*> found;
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    ECBase* child = m_children.GetNext(pos);
    if (child && child->GetEventId() == kWaveTrackId)
      if (ECWaveTrack* wave = dynamic_cast<ECWaveTrack*>(child)) found.push_back(wave);
  }
  // By number; tracks that claim one number keep their load order. The
  // numbers then run 1..m without gaps.
  std::stable_sort(found.begin(), found.end(),
                   [](ECWaveTrack* a, ECWaveTrack* b) { return a->GetTrack() < b->GetTrack(); });
  m_waveTracks.RemoveAll();
  for (ECWaveTrack* wave : found) m_waveTracks.Add(wave);
  // Loaded numbers 3, 1, 3 are sorted to 1, 3, 3 and then become 1, 2, 3.
  RenumberWaveTracks(0);
}

void ECConductor::OrderTracks(int reorderStaves) {
  // Without a conductor staff there are no staff numbers to order by, so the children stay as they
  // are.
  if (!m_pConductorStaff) return;
  if (reorderStaves) m_pConductorStaff->OrderStaves();
  // The tracks leave the children list only: their links to this conductor
  // stay, and the list's references move with them.
  MCEventList taken;
  for (POSITION pos = m_children.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the entry is removed, so the loop never continues from a deleted
    // position.
    POSITION at = pos;
    ECBase* child = m_children.GetNext(pos);
    const int id = child ? child->GetEventId() : -1;
    if (id != kStaffId && id != kWaveTrackId) continue;
    // Added to the second list before it leaves the first, so that one of them holds a reference
    // at any moment.
    taken.AddTail(child);
    m_children.RemoveAt(at);
  }
  auto putBack = [&](ECBase* track) {
    if (!track) return;
    // A table entry that was not among the children is ignored, and a track is put back once at
    // most, because it leaves taken here.
    if (POSITION at = taken.Find(track)) {
      m_children.AddTail(track);
      taken.RemoveAt(at);
    }
  };
  // Staves go back first, by number, then the wave tracks. The 0 keeps GetStaff from creating a
  // staff while the list is being rebuilt.
  for (int i = 1; i <= m_pConductorStaff->GetMaxStaffNumber(); ++i) putBack(m_pConductorStaff->GetStaff(i, 0));
  for (INT_PTR i = 0; i < m_waveTracks.GetSize(); ++i) putBack(static_cast<ECWaveTrack*>(m_waveTracks[i]));
  // Tracks that are in no table stay children all the same.
  while (!taken.IsEmpty()) {
    m_children.AddTail(static_cast<ECBase*>(taken.GetHead()));
    taken.RemoveHead();
  }
  m_children.Sort();
}

// Measures, tempo and meter -------------------------------------------------

ECMeasure* ECConductor::GetMeasure(int staff, MCTime time, int create, int count) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  return conductorStaff ? conductorStaff->GetMeasure(staff, time, create, count) : nullptr;
}

ECMeasure* ECConductor::GetMeasure(int staff, int number) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  return conductorStaff ? conductorStaff->GetMeasure(staff, number) : nullptr;
}

int ECConductor::GetMeasures(int staff, MCTime start, MCTime end, CTypedPtrList<MCEventList, ECBase*>& list) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  if (!conductorStaff) {
    // The list is emptied on failure too, so the caller cannot mistake earlier contents for a
    // result.
    list.RemoveAll();
    return 0;
  }
  return conductorStaff->GetMeasures(staff, start, end, list);
}

int ECConductor::GetMeasures(int staff, int first, int last, CTypedPtrList<MCEventList, ECBase*>& list) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  if (!conductorStaff) {
    list.RemoveAll();
    return 0;
  }
  return conductorStaff->GetMeasures(staff, first, last, list);
}

int ECConductor::GetMeasureNumberAtTime(MCTime& t) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  return conductorStaff ? conductorStaff->GetMeasureNumberAtTime(t) : 0;
}

int ECConductor::GetMeasureNumberBeforeTime(MCTime& t) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  return conductorStaff ? conductorStaff->GetMeasureNumberBeforeTime(t) : 0;
}

int ECConductor::GetMaxMeasureNumber() {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  return conductorStaff ? conductorStaff->GetMaxMeasureNumber() : 0;
}

MCTime ECConductor::GetMaxMeasureEndTime() {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  // Without a conductor staff the end is time 0, not the null time that GetMeterScope uses.
  return conductorStaff ? conductorStaff->GetMaxMeasureEndTime() : MCTime(0.0f);
}

ECTempo* ECConductor::GetTempoAtTime(MCTime& t) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  ECEnvelope* env = conductorStaff ? conductorStaff->GetTempoEnv() : nullptr;
  // A point exactly at t counts here. With tempos at 0 and 4, time 4 gives the one at 4, while
  // GetTempoBeforeTime gives the one at 0.
  return env ? dynamic_cast<ECTempo*>(env->GetPointBeforeEqual(t)) : nullptr;
}

ECTempo* ECConductor::GetTempoBeforeTime(MCTime& t) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  ECEnvelope* env = conductorStaff ? conductorStaff->GetTempoEnv() : nullptr;
  return env ? dynamic_cast<ECTempo*>(env->GetPointBefore(t)) : nullptr;
}

ECMeter* ECConductor::GetMeterAtTime(MCTime& t) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  ECEnvelope* env = conductorStaff ? conductorStaff->GetMeterEnv() : nullptr;
  // Includes a meter that starts exactly at t, which GetMeterBeforeTime leaves out.
  return env ? dynamic_cast<ECMeter*>(env->GetPointBeforeEqual(t)) : nullptr;
}

ECMeter* ECConductor::GetMeterBeforeTime(MCTime& t) {
  ECConductorStaff* conductorStaff = GetConductorStaff();
  ECEnvelope* env = conductorStaff ? conductorStaff->GetMeterEnv() : nullptr;
  return env ? dynamic_cast<ECMeter*>(env->GetPointBefore(t)) : nullptr;
}

void ECConductor::GetMeterScope(ECMeter* meter, MCTime& start, MCTime& end) {
  // Both ends are set to null first, so every early return below reports an empty scope: no meter,
  // no envelope, or a meter that is not in the envelope.
  start = MCTime::TimeNull();
  end = MCTime::TimeNull();
  ECConductorStaff* conductorStaff = GetConductorStaff();
  ECMeterEnv* env = conductorStaff && meter ? conductorStaff->GetMeterEnv() : nullptr;
  if (!env) return;
  const int index = env->GetIndexForPoint(meter);
  if (index < 0) return;
  start = *meter->GetTime();
  // A meter lasts until the next one, and the last until the end of the final measure. With meters
  // at 0 and 8 and measures ending at 20, the scopes are 0 to 8 and 8 to 20.
  if (ECEnvPoint* next = env->GetPointAtIndex(index + 1))
    end = *next->GetTime();
  else
    end = conductorStaff->GetMaxMeasureEndTime();
}
