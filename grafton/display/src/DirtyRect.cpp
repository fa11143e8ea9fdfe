/*
 * Collects what a display must redraw: rectangles, changed events and measures. The add methods
 * drop their input while the collector is disabled, GetUpdateList prunes events and then merges in
 * the measures, and MoveInto empties one collector into another. The Dirty methods flag a group's
 * display data first and queue the group afterwards. Reset clears the collected items but leaves
 * the enable and redraw-all flags as they were.
 */
#include "grafton/DirtyRect.h"

#include "grafton/ACPosition.h"
#include "grafton/DCsvBase.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"

namespace {

enum : int { kBeamId = 7, kChordId = 12, kMeasureId = 32 };
enum : int { kStemDirty = 2 };

}  // namespace

DirtyRect::DirtyRect() = default;

DirtyRect::~DirtyRect() { Reset(); }

void DirtyRect::AddEvent(ECBase* event) {
  if (!IsEnabled() || !event) return;
  // Measures go to the head, so they stand before other events, newest first; MoveInto relies on
  // this leading run.
  if (event->GetEventId() == kMeasureId)
    m_updateList.AddHead(event);
  else
    m_updateList.AddTail(event);
}

void DirtyRect::AddEvents(CTypedPtrList<MCEventList, ECBase*>* events) {
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos;) AddEvent(events->GetNext(pos));
}

void DirtyRect::AddMeasure(ECBase* measure) {
  if (!IsEnabled() || !measure) return;
  m_measureList.AddTail(measure);
}

void DirtyRect::AddMeasures(CTypedPtrList<MCEventList, ECBase*>* measures) {
  if (!measures) return;
  for (POSITION pos = measures->GetHeadPosition(); pos;) AddMeasure(measures->GetNext(pos));
}

void DirtyRect::AddRect(int left, int top, int right, int bottom) {
  if (!IsEnabled()) return;
  // The array size is the capacity and m_nRects the count in use, so the array grows only once its
  // slots are filled.
  if (m_nRects >= m_rects.GetSize()) m_rects.SetSize(m_rects.GetSize() + kRectGrowth);
  m_rects[m_nRects++] = CRect(left, top, right, bottom);
}

// Only bit 0 of the argument counts: 1 or 3 sets the flag, 2 clears it. Enable reads its argument
// the same way.
void DirtyRect::SetRedrawAll(int on) { m_flags = (BYTE)((on & 1) ? (m_flags | kRedrawAll) : (m_flags & ~kRedrawAll)); }

void DirtyRect::Enable(int on) { m_flags = (BYTE)((on & 1) ? (m_flags | kEnabled) : (m_flags & ~kEnabled)); }

CTypedPtrList<MCEventList, ECBase*>& DirtyRect::GetUpdateList() {
  for (POSITION pos = m_updateList.GetHeadPosition(); pos;) {
    POSITION at = pos;
    ECBase* e = m_updateList.GetNext(pos);
    // pos has already moved past this node, so removing it does not disturb the walk.
    if (e->GetRefCount() <= 1 || e->GetParents().IsEmpty()) m_updateList.RemoveAt(at);  // may free it
  }
  m_measureList.RemoveDuplicates();
  m_updateList.AddTail(&m_measureList);
  return m_updateList;
}

void DirtyRect::Reset() {
  m_rects.RemoveAll();
  m_nRects = 0;
  m_updateList.RemoveAll();
  m_measureList.RemoveAll();
}

void DirtyRect::MoveInto(DirtyRect& other) {
  // Moving into itself would raise m_nRects as fast as i, and the loop below would not end.
  if (&other == this) return;
  for (int i = 0; i < m_nRects; ++i) {
    const CRect& r = m_rects[i];
    if (other.m_nRects >= other.m_rects.GetSize()) other.m_rects.SetSize(other.m_rects.GetSize() + kRectGrowth);
    other.m_rects[other.m_nRects++] = r;
  }
  // Measures went to the front, newest first: the first met last.
  POSITION lastMeasure = nullptr;
  for (POSITION pos = m_updateList.GetHeadPosition(); pos;) {
    POSITION at = pos;
    if (m_updateList.GetNext(pos)->GetEventId() != kMeasureId) break;
    lastMeasure = at;
  }
  // Walking the run backwards while adding to the head keeps its order: M2, M1 arrives as M2, M1,
  // ahead of what the target already holds.
  for (POSITION pos = lastMeasure; pos;) {
    ECBase* e = m_updateList.GetPrev(pos);
    other.m_updateList.AddHead(e);
  }
  POSITION pos = lastMeasure ? lastMeasure : nullptr;
  if (pos)
    m_updateList.GetNext(pos);
  else
    pos = m_updateList.GetHeadPosition();
  while (pos) other.m_updateList.AddTail(m_updateList.GetNext(pos));
  other.m_measureList.AddTail(&m_measureList);
  if (IsRedrawAll()) other.SetRedrawAll(1);
  Reset();
}

ECBase* DirtyRect::DirtyGroup(ECBase* event, ECBase* group, int eventId, CCBase* command, int always) {
  if (!group) group = event ? event->GetAncestor(eventId, -1) : nullptr;
  if (!group) return nullptr;
  if (auto* data = dynamic_cast<DCsvBase*>(group->GetData(2, 0))) {
    if (eventId == kChordId) {
      data->SetDirty(1);
    } else {
      data->SetAssembleDirty(1);
      data->SetPositionDirty(1);
    }
  }
  ACDirty stems;
  stems.AddDirtyType(kStemDirty);
  stems.ClipNone();
  stems.SetDepth(1);
  stems.Apply(group);
  MCEventList* own = command ? command->GetDiscardList() : nullptr;
  // The group is flagged dirty by now whatever happens here; only the queuing is conditional.
  // Unless always is 1, it takes a command whose discard list does not hold the group.
  if (always == 1 || (own && !own->Find(group))) AddEvent(group);
  return group;
}

ECBase* DirtyRect::DirtyChord(ECBase* event, ECBase* chord, CCBase* command, int always) {
  return DirtyGroup(event, chord, kChordId, command, always);
}

ECBase* DirtyRect::DirtyBeam(ECBase* event, ECBase* beam, CCBase* command, int always) {
  return DirtyGroup(event, beam, kBeamId, command, always);
}

ECBase* DirtyRect::DirtyBeamOfNote(DirtyRect* collector, ECBase* note) {
  return collector ? collector->DirtyBeam(note, nullptr, nullptr, 1) : nullptr;
}
