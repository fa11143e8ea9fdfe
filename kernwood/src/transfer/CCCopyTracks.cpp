/*
 * Copies staves and wave tracks as new tracks, with an undo that keeps the copies for a redo.
 * CopyTrack queues the new track in the base class's add list and its source in m_sources; Finish
 * walks the two lists in step and has the contents added. Staff contents are cloned through
 * CCCopy::DoCopyEvents, moved to the new track number and attached by an inner command list. The
 * clones stay in m_staffCopies and m_measureCopies until destruction, which is how Undo finds the
 * links to cut.
 */
#include "kernwood/transfer/CCCopyTracks.h"

#include "commands/CCLinks.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/transfer/CCCopy.h"

namespace {

enum {
  kChordSymbolId = 13,
  kClefId = 14,
  kKeyId = 29,
  kLyricId = 30,
  kMeasureId = 32,
  kNoteId = 37,
  kStaffId = 55,
  kWaveTrackId = 71,
};

// The staff-level kinds that are copied: the envelopes of the staff, its
// texts, and id 63.
bool IsStaffLevelKind(int id) {
  switch (id) {
    case 11:
    case 19:
    case 22:
    case 38:
    case 42:
    case 46:
    case 48:
    case 52:
    case 58:
    case 59:
    case 63: return true;
    default: return false;
  }
}

// Every command of the list synchronous and not undoable, then applied.
void ApplyInner(MCCommandList& commands, ECPerformance* target) {
  if (commands.IsEmpty()) return;
  for (POSITION pos = commands.GetHeadPosition(); pos;) {
    CCBase* command = commands.GetNextCommand(pos);
    command->SetSynchronous(1);
    // Undo below builds removing commands of its own and does not rely on these being undone.
    command->SetCanUndo(0);
  }
  commands.Apply(target);
}

}  // namespace

CCCopyTracks::CCCopyTracks() : m_pDocument(nullptr) {}

CCCopyTracks::~CCCopyTracks() {
  for (MCEventList* copies : {&m_staffCopies, &m_measureCopies})
    for (POSITION pos = copies->GetHeadPosition(); pos;)
      cclinks::DismantleDetached(static_cast<ECBase*>(copies->GetNext(pos)));
}

int CCCopyTracks::Prepare() { return CCBase::Prepare(); }

int CCCopyTracks::Process() { return CCAddTrack::Process(); }

void CCCopyTracks::CopyTrack(ECTrack* source) {
  if (!source) return;
  ECTrack* copy = nullptr;
  switch (source->GetEventId()) {
    case kStaffId: copy = new ECStaff(*static_cast<ECStaff*>(source)); break;
    case kWaveTrackId: copy = new ECWaveTrack(*static_cast<ECWaveTrack*>(source)); break;
    default: return;
  }
  // Appended only when a copy is added too, since Finish pairs the two lists by position.
  m_sources.AddTail(source);
  Add(copy, nullptr, FCMidi::MidiNull());
}

int CCCopyTracks::Finish() {
  CCBase::Finish();
  POSITION source = m_sources.GetHeadPosition();
  for (POSITION pos = m_addList.GetHeadPosition(); pos && source;) {
    ECBase* copy = static_cast<CCAddItem*>(m_addList.GetNext(pos))->GetChild();
    ECBase* original = static_cast<ECBase*>(m_sources.GetNext(source));
    // Both positions have already moved on, so skipping one pair leaves the following pairs
    // matched.
    if (!copy || !original || copy->GetEventId() != original->GetEventId()) continue;
    if (copy->GetEventId() == kStaffId)
      DoCopyStaff(static_cast<ECStaff*>(copy), static_cast<ECStaff*>(original));
    else if (copy->GetEventId() == kWaveTrackId)
      DoCopyWaveTrack(static_cast<ECWaveTrack*>(copy), static_cast<ECWaveTrack*>(original));
  }
  return 1;
}

void CCCopyTracks::CopyStaffChildren(ECStaff* source) {
  // Clones that exist already are kept, so a redo adds the same elements instead of new ones.
  if (!m_staffCopies.IsEmpty()) return;
  MCEventList found;
  if (CTypedPtrList<MCEventList, ECBase*>* children = source->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      // Looks at direct children only; what lies inside the measures is gathered by
      // CopyMeasureChildren.
      if (IsStaffLevelKind(child->GetEventId())) found.AddTail(child);
    }
  CCCopy::DoCopyEvents(m_staffCopies, found, m_pDocument);
}

void CCCopyTracks::CopyMeasureChildren(ECStaff* source) {
  if (!m_measureCopies.IsEmpty()) return;
  MCEventList measures;
  if (CTypedPtrList<MCEventList, ECBase*>* children = source->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* child = children->GetNext(pos);
      if (child->GetEventId() == kMeasureId) measures.AddTail(child);
    }
  ACFindEvents find(5);
  for (int id : {kNoteId, kChordSymbolId, kLyricId, kClefId, kKeyId}) find.AddEvtType(id);
  // Counted from each measure: depth 0 would be the measure alone and 1 its children, so this
  // reaches three levels below it. Levels of bypassed kinds do not count.
  find.SetDepth(3);
  find.Apply(&measures, 1);
  MCEventList found;
  CTypedPtrList<MCEventList, ECBase*>& events = find.GetEvents();
  for (POSITION pos = events.GetHeadPosition(); pos;) {
    ECBase* e = events.GetNext(pos);
    if (e->GetEventId() == kNoteId && !e->GetData(0, 0)) continue;  // not sounding: the engine never knew it
    // An element with two parents can be met twice on the walk. Listed once, it is cloned and
    // added once.
    if (!found.Find(e)) found.AddTail(e);
  }
  CCCopy::DoCopyEvents(m_measureCopies, found, m_pDocument);
}

void CCCopyTracks::DoCopyStaff(ECStaff* copy, ECStaff* source) {
  CopyStaffChildren(source);
  CopyMeasureChildren(source);
  ECConductor* conductor = dynamic_cast<ECConductor*>(m_pConductor);
  // Without a conductor no measure can be looked up, so nothing is attached and the clones wait in
  // their lists.
  if (!conductor) return;

  const int track = copy->GetTrack();
  // Voice 15 means the voice is kept: an element in voice 4 of track 3, copied to track 5, ends in
  // voice 4 of track 5.
  ACSetVoiceTrack staffLevel(track, 15);
  staffLevel.BypassNone();  // the envelopes themselves take the track too
  staffLevel.Apply(&m_staffCopies, 1);
  ACSetVoiceTrack measureLevel(track, 15);
  measureLevel.Apply(&m_measureCopies, 1);

  MCCommandList commands;
  for (POSITION pos = m_staffCopies.GetHeadPosition(); pos;) {
    ECBase* e = static_cast<ECBase*>(m_staffCopies.GetNext(pos));
    e->RemoveFromParents();
    static_cast<CCAdd*>(commands.GetCommand(0, RUNTIME_CLASS(CCAdd)))->Add(e, copy, FCMidi::MidiNull());
  }
  for (POSITION pos = m_measureCopies.GetHeadPosition(); pos;) {
    ECBase* e = static_cast<ECBase*>(m_measureCopies.GetNext(pos));
    // Done before the measure is looked up, so a clone that finds no measure is left without
    // parents, which is how Undo knows to pass over it.
    e->RemoveFromParents();
    MCTime* time = e->GetTime();
    // The measure is chosen by the clone's time on the new track, not by the measure its source
    // was in. A clone without a time is left out too.
    ECMeasure* measure = time ? conductor->GetMeasure(track, *time, 0, 1) : nullptr;
    if (!measure) continue;  // after the copy's last measure
    // Clefs and keys need their own commands here, matched by CCRemoveClef and CCRemoveKey in
    // Undo; the other kinds share the plain add.
    if (e->GetEventId() == kClefId)
      commands.AddTail(new CCAddClef(static_cast<ECClef*>(e), measure));
    else if (e->GetEventId() == kKeyId)
      commands.AddTail(new CCAddKey(static_cast<ECKey*>(e), measure));
    else
      static_cast<CCAdd*>(commands.GetCommand(0, RUNTIME_CLASS(CCAdd)))->Add(e, measure, FCMidi::MidiNull());
  }
  // Applied only now, after both loops, with the staff-level additions ahead of those in measures.
  ApplyInner(commands, m_pTarget);
}

void CCCopyTracks::Undo() {
  // Only the links the copy made are cut, so the copies stay whole for a redo.
  // Signs go through their own commands, the latest first, so that taking one
  // out never has a later copy follow it out.
  MCCommandList commands;
  for (MCEventList* copies : {&m_staffCopies, &m_measureCopies}) {
    for (POSITION pos = copies->GetTailPosition(); pos;) {
      ECBase* e = static_cast<ECBase*>(copies->GetPrev(pos));
      if (e->GetParents().IsEmpty()) continue;  // never added
      const int id = e->GetEventId();
      if (id == kClefId && copies == &m_measureCopies) {
        commands.AddTail(new CCRemoveClef(static_cast<ECClef*>(e)));
      } else if (id == kKeyId && copies == &m_measureCopies) {
        commands.AddTail(new CCRemoveKey(static_cast<ECKey*>(e)));
      } else {
        CCRemove* remove = static_cast<CCRemove*>(commands.GetCommand(36, RUNTIME_CLASS(CCRemove)));
        for (POSITION parent = e->GetParents().GetHeadPosition(); parent;)
          remove->RemoveLink(e, e->GetParents().GetNext(parent));
      }
    }
  }
  ApplyInner(commands, m_pTarget);
  // Comes last, so the contents are unlinked while the new tracks are still in place.
  CCAddTrack::Undo();
}
