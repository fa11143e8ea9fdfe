/*
 * Carries out edits on whole tracks: inserting and removing them, grouping staves and renumbering.
 * Prepare and Process work through the conductor, and a command that finds none mostly leaves the
 * score as it is yet still reports success. Undo builds an inverse command and applies it to the
 * same target: an add is reversed by a CCRemoveTrack, a grouping by the same class in its other
 * mode, and a reordering by one given the old numbers. Adding and removing share a rule on who
 * dismantles detached tracks, kept by m_bUndone and m_bForUndo.
 */
#include "kernwood/commands/CCTrack.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "commands/CCLinks.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMirror.h"
#include "kernwood/spine/ECPerformance.h"

IMPLEMENT_SERIAL(CCAddTrack, CCAdd, 0xFFFF)
IMPLEMENT_SERIAL(CCRemoveTrack, CCRemove, 0xFFFF)
IMPLEMENT_SERIAL(CCGroupStaves, CCEdit, 0xFFFF)
IMPLEMENT_SERIAL(CCOrderTracks, CCEdit, 0xFFFF)

namespace {

enum { kConductorStaffId = 17, kMeasureId = 32, kMirrorId = 35, kStaffId = 55, kWaveTrackId = 71 };

// Applies an inverse command at once and releases it.
void ApplyInverse(CCBase* inverse, ECPerformance* target) {
  // The reference keeps the inverse alive through Apply. Callers must not touch it afterwards,
  // which is why CCGroupStaves::Undo, needing a result from its inverse, spells these steps out.
  inverse->Ref();
  inverse->Apply(target);
  inverse->Unref(1);
}

}  // namespace

// ---------------------------------------------------------------------------
// CCAddTrack

CCAddTrack::CCAddTrack() : m_nInsertPosition(-1) {}

CCAddTrack::CCAddTrack(ECTrack* track, int position) : m_nInsertPosition(position) {
  Add(track, nullptr, FCMidi::MidiNull());
}

// Tracks are dismantled here only while the add stands undone; otherwise they are part of the
// score and outlive the command.
CCAddTrack::~CCAddTrack() {
  if (!m_bUndone) return;
  for (POSITION pos = m_addList.GetHeadPosition(); pos;)
    cclinks::DismantleDetached(static_cast<CCAddItem*>(m_addList.GetNext(pos))->GetChild());
}

void CCAddTrack::AddMidiTrack(BYTE staffType, int count) {
  for (int i = 0; i < count; ++i) Add(new ECStaff(staffType), nullptr, FCMidi::MidiNull());
}

void CCAddTrack::AddWaveTrack(int count) {
  for (int i = 0; i < count; ++i) Add(new ECWaveTrack, nullptr, FCMidi::MidiNull());
}

// Trims a staff to the conductor's measure count, dropping the latest in time first: with 10
// measures and a maximum of 8, the last two go. The measures are gathered into a vector first, so
// removing them does not disturb the walk over the children.
void CCAddTrack::RemoveExtraMeasures(ECStaff* staff) {
  ECConductor* conductor = dynamic_cast<ECConductor*>(m_pConductor);
  CTypedPtrList<MCEventList, ECBase*>* children = staff->GetChildren();
  if (!conductor || !children) return;
  std::vector<ECBase*> measures;
  for (POSITION pos = children->GetHeadPosition(); pos;) {
    ECBase* child = children->GetNext(pos);
    if (child->GetEventId() == kMeasureId) measures.push_back(child);
  }
  std::stable_sort(measures.begin(), measures.end(),
                   [](ECBase* a, ECBase* b) { return *a->GetTime() < *b->GetTime(); });
  // Raising a negative count to 0 matters because the cast to size_t would turn it into a huge
  // limit and nothing would be trimmed.
  const size_t keep = (size_t)std::max(conductor->GetMaxMeasureNumber(), 0);
  // A dropped measure takes its contents with it.
  while (measures.size() > keep) {
    staff->RemoveChild(measures.back(), 1);
    measures.pop_back();
  }
}

int CCAddTrack::Process() {
  CCBase::Process();
  // A redo makes the tracks part of the score again, so the destructor must no longer dismantle
  // them.
  m_bUndone = 0;
  ECConductor* conductor = dynamic_cast<ECConductor*>(m_pConductor);
  if (!conductor) return 1;
  // Staves and wave tracks advance separate positions from the same start. Inserting two staves at
  // 3, with 3 returned for the first, sends the second to 4, while a first wave track still goes
  // to 3. A negative result leaves the position unchanged.
  int staffPosition = m_nInsertPosition;
  int wavePosition = m_nInsertPosition;
  for (POSITION pos = m_addList.GetHeadPosition(); pos;) {
    ECTrack* track = dynamic_cast<ECTrack*>(static_cast<CCAddItem*>(m_addList.GetNext(pos))->GetChild());
    if (!track) continue;
    switch (track->GetEventId()) {
      case kConductorStaffId: conductor->InsertTrack(track, -1); break;
      case kStaffId: {
        // Trimming comes before the insertion, so the measure limit is read while this staff is
        // not yet inserted.
        RemoveExtraMeasures(static_cast<ECStaff*>(track));
        const int number = conductor->InsertTrack(track, staffPosition);
        if (number >= 0) staffPosition = number + 1;
        break;
      }
      case kWaveTrackId: {
        const int index = conductor->InsertTrack(track, wavePosition);
        if (index >= 0) wavePosition = index + 1;
        break;
      }
      default: break;
    }
  }
  return 1;
}

// The inverse is always synchronous, whatever this command's own mode. Its Remove accepts only
// staves and wave tracks, so an add of nothing but a conductor staff gives an empty inverse, which
// is deleted, and m_bUndone stays as it was.
void CCAddTrack::Undo() {
  if (m_addList.IsEmpty()) return;
  CCRemoveTrack* inverse = new CCRemoveTrack;
  inverse->SetSynchronous(1);
  // Without this flag the inverse's destructor would dismantle the very tracks that a redo of this
  // add inserts again.
  inverse->m_bForUndo = 1;
  for (POSITION pos = m_addList.GetHeadPosition(); pos;)
    inverse->Remove(static_cast<CCAddItem*>(m_addList.GetNext(pos))->GetChild());
  if (inverse->GetRemoveList().IsEmpty()) {
    delete inverse;
    return;
  }
  m_bUndone = 1;
  ApplyInverse(inverse, m_pTarget);
}

// ---------------------------------------------------------------------------
// CCRemoveTrack

CCRemoveTrack::CCRemoveTrack() : m_bForUndo(0) { SetCanUndo(0); }

CCRemoveTrack::CCRemoveTrack(ECTrack* track) : CCRemoveTrack() { Remove(track); }

// A removal made in its own right is marked as not undoable, so its tracks are dismantled with it.
// One made for an undo leaves them to the add command that still lists them.
CCRemoveTrack::~CCRemoveTrack() {
  if (m_bForUndo) return;
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;)
    cclinks::DismantleDetached(static_cast<CCRemoveItem*>(m_removeList.GetNext(pos))->GetChild());
}

// Declaring Remove in this class hides the base overloads, so the list form has to be forwarded
// explicitly.
void CCRemoveTrack::Remove(MCEventList* events) { CCRemove::Remove(events); }

// Null tells the caller that nothing was queued: a null or repeated event, or one that is neither
// a staff nor a wave track.
CCRemoveItem* CCRemoveTrack::Remove(ECBase* event) {
  if (!event || FindRemovePosition(event)) return nullptr;
  const int id = event->GetEventId();
  if (id != kStaffId && id != kWaveTrackId) return nullptr;
  CCRemoveItem* item = new CCRemoveItem;
  item->SetChild(event);
  m_removeList.AddTail(item);
  return item;
}

int CCRemoveTrack::Process() {
  // Calls CCBase directly and skips CCRemove::Process, so no links are recorded in the items; the
  // conductor takes the tracks out instead.
  CCBase::Process();
  ECConductor* conductor = dynamic_cast<ECConductor*>(m_pConductor);
  for (POSITION pos = m_removeList.GetHeadPosition(); pos;) {
    ECTrack* track = dynamic_cast<ECTrack*>(static_cast<CCRemoveItem*>(m_removeList.GetNext(pos))->GetChild());
    if (!track) continue;
    const int id = track->GetEventId();
    if (id == kStaffId) {
      ACFindEvents find;
      find.AddEvtType(kMirrorId);
      find.SetDepth(2);
      find.Apply(track);
      CTypedPtrList<MCEventList, ECBase*>& mirrors = find.GetEvents();
      for (POSITION at = mirrors.GetHeadPosition(); at;) {
        ECMirror* mirror = dynamic_cast<ECMirror*>(mirrors.GetNext(at));
        if (!mirror) continue;
        // The mirror lets go of its event before it leaves the tree. The search has already
        // gathered the mirrors in its own list, so taking them from their parents does not upset
        // the loop.
        mirror->SetMirrorEvent(nullptr, 1);
        mirror->RemoveFromParents();
      }
    }
    if ((id == kStaffId || id == kWaveTrackId) && conductor) conductor->RemoveTrack(track);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// CCGroupStaves

CCGroupStaves::CCGroupStaves()
    : m_bGroupMode(1),
      m_nFirst(0),
      m_nLast(INT_MAX),
      m_nKind(1),
      m_nGroupId(-1),
      m_pConductorStaff(nullptr),
      m_bUngrouped(0) {}

CCGroupStaves::~CCGroupStaves() = default;

// The range is stored as given and only limited in Prepare, when the number of staves can be asked
// for. The id stays -1 until Process has made the group.
void CCGroupStaves::GroupStaves(int first, int last, int kind) {
  m_bGroupMode = 1;
  m_nFirst = first;
  m_nLast = last;
  m_nKind = kind;
  m_nGroupId = -1;
}

// Only the id matters here; range and kind are placeholders that Process overwrites with those of
// the group found.
void CCGroupStaves::UngroupStaves(int id) {
  m_bGroupMode = 0;
  m_nKind = -1;
  m_nFirst = 0;
  m_nLast = INT_MAX;
  m_nGroupId = id;
}

int CCGroupStaves::Prepare() {
  if (!CCBase::Prepare()) return 0;
  ECConductor* conductor = dynamic_cast<ECConductor*>(m_pConductor);
  m_pConductorStaff = conductor ? conductor->GetConductorStaff() : nullptr;
  if (IsGrouping() && conductor) {
    // Staves are numbered from 1; the conductor staff belongs to no group.
    const int count = conductor->GetMaxTrackNumber(1);
    // With 5 staves, a request from 0 to INT_MAX becomes 1 to 5. With none it becomes 1 to 0, an
    // empty range; the inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    m_nFirst = std::clamp(m_nFirst, 1, std::max(count, 1));
    m_nLast = std::clamp(m_nLast, 0, count);
  }
  return 1;
}

int CCGroupStaves::Process() {
  CCBase::Process();
  if (!m_pConductorStaff) return 1;
  if (IsGrouping()) {
    // A refused grouping leaves no id for the undo to dissolve.
    m_nGroupId = -1;
    m_pConductorStaff->GroupStaves(m_nFirst, m_nLast, m_nKind, m_nGroupId);
    return 1;
  }
  // The group's range and kind must be read before RemoveGroup, since Undo needs them to make the
  // group again. The flag remembers whether there was such a group.
  m_bUngrouped = m_pConductorStaff->GetGroupInfo(m_nGroupId, m_nFirst, m_nLast, m_nKind);
  if (m_bUngrouped) m_pConductorStaff->RemoveGroup(m_nGroupId);
  return 1;
}

void CCGroupStaves::Undo() {
  // Nothing is undone if the grouping got no id or the ungrouping found no group.
  if (IsGrouping() ? m_nGroupId < 0 : !m_bUngrouped) return;
  CCGroupStaves* inverse = new CCGroupStaves;
  inverse->SetSynchronous(IsSynchronous());
  if (IsGrouping())
    inverse->UngroupStaves(m_nGroupId);
  else
    inverse->GroupStaves(m_nFirst, m_nLast, m_nKind);
  inverse->Ref();
  inverse->Apply(m_pTarget);
  // The group made again may have another id; a redo dissolves that one.
  if (!IsGrouping() && inverse->IsSynchronous() && inverse->GetGroupId() >= 0) m_nGroupId = inverse->GetGroupId();
  inverse->Unref(1);
}

// ---------------------------------------------------------------------------
// CCOrderTracks

CCOrderTracks::CCOrderTracks() = default;

// Gives back the one reference OrderTrack took per track. Both maps have the same keys, so walking
// one of them is enough.
CCOrderTracks::~CCOrderTracks() {
  for (POSITION pos = m_newNumbers.GetStartPosition(); pos;) {
    ECTrack* track;
    int number;
    m_newNumbers.GetNextAssoc(pos, track, number);
    track->Unref(1);
  }
}

// Naming a track again replaces its number without taking a second reference. The old number is
// read at this moment, not in Process, so Undo returns to the numbers held when the order was
// requested.
void CCOrderTracks::OrderTrack(ECTrack* track, int newNumber) {
  if (!track) return;
  int existing;
  if (!m_newNumbers.Lookup(track, existing)) track->Ref();
  ACGetVoiceTrack current;
  current.Apply(track);
  const MCVoiceTrack& word = current.GetVoiceTrack();
  m_newNumbers.SetAt(track, newNumber);
  // The track number sits above the low four bits and is eleven bits wide: a value of 0x53 gives
  // 5. A converted word counts as 2047, the highest number those bits can hold.
  m_oldNumbers.SetAt(track, word.IsConverted() ? 2047 : (int)((word.GetValue() >> 4) & 0x7FF));
}

int CCOrderTracks::GetNewTrackNum(ECTrack* track) {
  int number;
  return m_newNumbers.Lookup(track, number) ? number : -1;
}

int CCOrderTracks::GetOldTrackNum(ECTrack* track) {
  int number;
  return m_oldNumbers.Lookup(track, number) ? number : -1;
}

// Finds the track by its old number, then looks up its new one: a track going from 3 to 1 makes 3
// return 1. If several share an old number, the first met in the map's order decides; -1 means
// that none had it.
int CCOrderTracks::GetNewTrackNum(int oldNumber) {
  for (POSITION pos = m_oldNumbers.GetStartPosition(); pos;) {
    ECTrack* track;
    int number;
    m_oldNumbers.GetNextAssoc(pos, track, number);
    if (number == oldNumber) return GetNewTrackNum(track);
  }
  return -1;
}

int CCOrderTracks::Prepare() { return CCBase::Prepare(); }

int CCOrderTracks::Process() {
  CCBase::Process();
  // Every track is renumbered before the conductor sorts once at the end. In a swap of 1 and 2
  // both tracks may briefly carry the same number, so sorting inside the loop would act on a
  // half-made order.
  for (POSITION pos = m_newNumbers.GetStartPosition(); pos;) {
    ECTrack* track;
    int number;
    m_newNumbers.GetNextAssoc(pos, track, number);
    ACSetVoiceTrack renumber(number, 15);
    renumber.Apply(track);
  }
  if (ECConductor* conductor = dynamic_cast<ECConductor*>(m_pConductor)) conductor->OrderTracks(1);
  return 1;
}

void CCOrderTracks::Undo() {
  if (m_oldNumbers.IsEmpty()) return;
  CCOrderTracks* inverse = new CCOrderTracks;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_oldNumbers.GetStartPosition(); pos;) {
    ECTrack* track;
    int number;
    m_oldNumbers.GetNextAssoc(pos, track, number);
    // The old number is passed as the new one, and the inverse reads the current number for
    // itself.
    inverse->OrderTrack(track, number);
  }
  ApplyInverse(inverse, m_pTarget);
}
