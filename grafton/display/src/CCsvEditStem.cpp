/*
 * Changes stem direction, side and length on notes, chords and beamed groups, with undo. EditStem
 * queues the requests, and Find folds elements that share a beam or chord into one item. Prepare
 * rebuilds the items' lists of affected elements from the current tree, then Process chooses note,
 * chord or beam handling by the group found. In a beam, the element's position decides whether the
 * new stem is written to the listed members or a length change becomes a shift of the two end
 * stems. Undo applies an inverse command built from the stems captured by Process.
 */
#include "grafton/CCsvEditStem.h"

#include <algorithm>

#include "grafton/DCsvChord.h"
#include "grafton/DCsvNotate.h"
#include "kernwood/spine/ECBase.h"

IMPLEMENT_SERIAL(CCsvEditStem, CCEdit, 0xFFFF)

namespace {

DCsvNotate* StemData(ECBase* e) { return e ? dynamic_cast<DCsvNotate*>(e->GetData(2, 0)) : nullptr; }

bool HasStem(ECBase* e) {
  const int id = e ? e->GetEventId() : -1;
  return id == 37 || id == 27 || id == 12 || id == 51;
}

ECBase* StemChordOf(ECBase* e) { return e ? e->GetAncestor(12, 1) : nullptr; }
ECBase* StemBeamOf(ECBase* e) { return e ? e->GetAncestor(7, 3) : nullptr; }

// 0 first child of the beam (or no children), 1 last, 2 middle.
int StemBeamLocation(ECBase* beam, ECBase* element) {
  // The head is tested before the tail, so the sole child of a beam counts as first. An element
  // that is not a direct child comes out as 2, so a note inside a chord must be replaced by its
  // chord before asking.
  CTypedPtrList<MCEventList, ECBase*>* c = beam->GetChildren();
  if (!c || c->IsEmpty() || c->GetHead() == element) return 0;
  return c->GetTail() == element ? 1 : 2;
}

// The stem length of a note, grace note or chord (its anchor note); 0 for
// anything else.
int StemLengthOf(ECBase* e) {
  const int id = e->GetEventId();
  if (id == 12) {
    auto* chord = dynamic_cast<DCsvChord*>(StemData(e));
    DCsvNote* anchor = chord ? chord->GetAnchorNote(1) : nullptr;
    return anchor ? anchor->GetStem()->GetLength() : 0;
  }
  if (id != 37 && id != 27) return 0;
  DCsvNotate* d = StemData(e);
  return d ? d->GetStem()->GetLength() : 0;
}

// Sets a stem length by hand; on a chord, on the chord and every note of it.
void SetLengthByHand(ECBase* e, int length) {
  // The length is stored in one byte: a request of 260 becomes 255 and one of -5 becomes 0, where
  // a bare cast would wrap to 4 and 251.
  const unsigned char value = (unsigned char)std::clamp(length, 0, 255);
  if (DCsvNotate* d = StemData(e)) d->SetStemLength(value, 0, 1);
  if (e->GetEventId() != 12) return;
  CTypedPtrList<MCEventList, ECBase*>* c = e->GetChildren();
  for (POSITION pos = c ? c->GetHeadPosition() : nullptr; pos;) {
    ECBase* n = c->GetNext(pos);
    if (n->GetEventId() == 37 || n->GetEventId() == 27)
      if (DCsvNotate* d = StemData(n)) d->SetStemLength(value, 0, 1);
  }
}

}  // namespace

CCsvEditStemItem::CCsvEditStemItem() = default;

CCsvEditStemItem::CCsvEditStemItem(ECBase* element) {
  m_pEvent = element;
  if (element) element->Ref();
  UpdateStemList();
}

// Copies the stem but marks neither change itself; the caller must set the direction and length
// flags, as EditStem does, for Process to know what to write.
CCsvEditStemItem::CCsvEditStemItem(ECBase* element, FCStem& stem) : CCsvEditStemItem(element) { m_newStem = stem; }

CCsvEditStemItem::CCsvEditStemItem(ECBase* element, int direction, unsigned char length) : CCsvEditStemItem(element) {
  SetStemDirection(direction);
  SetStemLength(length);
}

CCsvEditStemItem::~CCsvEditStemItem() {
  m_events.RemoveAll();
  m_beamChildren.RemoveAll();
  if (m_pGroup) m_pGroup->Unref(1);
}

void CCsvEditStemItem::SetStemDirection(int direction) {
  // Direction and side are kept opposite: a nonzero direction gives direction 1 and side 0, zero
  // gives direction 0 and side 1.
  m_newStem.SetDirection(direction ? 1 : 0);
  m_newStem.SetDirectionOverride(1);
  m_newStem.SetSide(direction ? 0 : 1);
  ChangeDirection(1);
}

void CCsvEditStemItem::SetStemLength(unsigned char length) {
  m_newStem.SetLength(length);
  m_newStem.SetLengthOverride(1);
  ChangeLength(1);
}

void CCsvEditStemItem::UpdateStemList() {
  if (!m_pEvent) return;
  if (m_pGroup) m_pGroup->Unref(1);
  m_pGroup = nullptr;
  m_events.RemoveAll();
  // Kind 27 notes in a beam are listed only when the edited element is itself of kind 27, so
  // editing an ordinary note leaves the grace notes under the same beam alone.
  const bool grace = m_pEvent->GetEventId() == 27;
  // The beam is looked for before the chord, so a chord inside a beam is handled as part of the
  // beam. The chord goes into the list together with its notes, because each holds stem data of
  // its own.
  if (ECBase* beam = StemBeamOf(m_pEvent)) {
    CTypedPtrList<MCEventList, ECBase*>* c = beam->GetChildren();
    for (POSITION pos = c ? c->GetHeadPosition() : nullptr; pos;) {
      ECBase* e = c->GetNext(pos);
      const int id = e->GetEventId();
      if (id == 37 || (grace && id == 27)) m_events.AddTail(e);
      if (id != 12) continue;
      m_events.AddTail(e);
      CTypedPtrList<MCEventList, ECBase*>* notes = e->GetChildren();
      for (POSITION n = notes ? notes->GetHeadPosition() : nullptr; n;) {
        ECBase* note = notes->GetNext(n);
        if (note->GetEventId() == 37 || (grace && note->GetEventId() == 27)) m_events.AddTail(note);
      }
    }
    m_pGroup = beam;
  } else if (ECBase* chord = StemChordOf(m_pEvent)) {
    // The chord's own stem is the one drawn: it goes with its notes.
    m_events.AddTail(chord);
    CTypedPtrList<MCEventList, ECBase*>* notes = chord->GetChildren();
    for (POSITION n = notes ? notes->GetHeadPosition() : nullptr; n;) {
      ECBase* note = notes->GetNext(n);
      if (note->GetEventId() == 37 || note->GetEventId() == 27) m_events.AddTail(note);
    }
    m_pGroup = chord;
  } else {
    // With neither beam nor chord the group stays null, which is how Process recognises a single
    // note.
    m_events.AddTail(m_pEvent);
  }
  if (m_pGroup) m_pGroup->Ref();
}

void CCsvEditStemItem::Process(int recorded) {
  // The element's stem is kept before its first processing recorded for
  // undo, whatever its kind: a chord's too.
  if (recorded && !m_bCaptured)
    if (DCsvNotate* d = StemData(m_pEvent)) {
      // Copied before any of the Do methods below writes to the element. The captured flag keeps a
      // redo from replacing it with a later stem.
      m_oldStem = *d->GetStem();
      m_bCaptured = 1;
    }
  if (!m_pGroup)
    DoNote();
  else if (m_pGroup->GetEventId() == 12)
    DoChord();
  else
    DoBeam();
}

void CCsvEditStemItem::DoStem() {
  for (POSITION pos = m_events.GetHeadPosition(); pos;) {
    ECBase* e = m_events.GetNext(pos);
    DCsvNotate* d = HasStem(e) ? StemData(e) : nullptr;
    if (!d) continue;
    if (IsChangeDirection()) {
      d->SetStemDirection(m_newStem.GetDirection(), 0);
      d->SetStemSide(m_newStem.GetSide(), 0);
    }
    if (IsChangeLength()) d->SetStemLength(m_newStem.GetLength(), 0, 0);
  }
}

void CCsvEditStemItem::SetOverride(ECBase* element, int value, int which) {
  // A which of 1 means follow the item's own change flags. Other values are read as bits, 4 for
  // direction and 2 for length, so 6 selects both.
  const bool direction = which == 1 ? IsChangeDirection() : (which & 4) != 0;
  const bool length = which == 1 ? IsChangeLength() : (which & 2) != 0;
  auto set = [&](ECBase* e) {
    if (DCsvNotate* d = StemData(e)) {
      if (direction) d->SetStemDirectionOverride(value);
      if (length) d->SetStemLengthOverride(value);
    }
  };
  // A chord and its notes get the same flags, whichever of the notes was passed in.
  ECBase* chord = StemChordOf(element);
  if (!chord) {
    set(element);
    return;
  }
  set(chord);
  CTypedPtrList<MCEventList, ECBase*>* notes = chord->GetChildren();
  for (POSITION n = notes ? notes->GetHeadPosition() : nullptr; n;) {
    ECBase* note = notes->GetNext(n);
    if (note->GetEventId() == 37 || note->GetEventId() == 27) set(note);
  }
}

void CCsvEditStemItem::DoNote() {
  DCsvNotate* d = StemData(m_pEvent);
  if (d) {
    if (IsChangeDirection()) d->SetStemDirectionOverride(0);
    if (IsChangeLength()) d->SetStemLengthOverride(0);
  }
  DoStem();
  if (d) {
    // The flags come from the new stem and not from a fixed 1, so an inverse item carrying a stem
    // that was never set by hand switches them off again.
    if (IsChangeDirection()) d->SetStemDirectionOverride(m_newStem.IsDirectionOverride());
    if (IsChangeLength()) d->SetStemLengthOverride(m_newStem.IsLengthOverride());
  }
}

void CCsvEditStemItem::DoChord() {
  SetOverride(m_pEvent, 0, 1);
  DoStem();
  SetOverride(m_pEvent, 1, 1);
}

void CCsvEditStemItem::DoBeam() {
  ECBase* beam = m_pGroup;
  // The beam's children are compared by pointer below, so a note in a chord has to be represented
  // by its chord.
  ECBase* element = StemChordOf(m_pEvent) ? StemChordOf(m_pEvent) : m_pEvent;
  CTypedPtrList<MCEventList, ECBase*>* children = beam->GetChildren();
  const bool dir = IsChangeDirection(), len = IsChangeLength();
  // Reset on each run, so Undo never uses a shift left from an earlier one. It stays 0 unless the
  // ends really move.
  m_nEndDelta = 0;
  if (StemBeamLocation(beam, element) == 2) {
    SetOverride(m_pEvent, 0, 1);
    for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
      ECBase* c = children->GetNext(pos);
      DCsvNotate* d = HasStem(c) ? StemData(c) : nullptr;
      // The other members give up their flags for whatever is being changed. A direction change
      // also drops their length flags, even if the length is not part of the edit.
      if (!d || c == element) continue;
      if (d->IsStemLengthOverride() && len) d->SetStemLengthOverride(0);
      if (d->IsStemDirectionOverride() && dir) d->SetStemDirectionOverride(0);
      if (d->IsStemLengthOverride() && dir) d->SetStemLengthOverride(0);
    }
    // Positive when the stem gets shorter: from 40 to 30 gives 10, from 40 to 50 gives -10. The
    // middle member's own length is not written in this branch; only the ends move.
    const int delta = len ? StemLengthOf(element) - m_newStem.GetLength() : 0;
    if (dir)
      for (POSITION pos = m_events.GetHeadPosition(); pos;) {
        ECBase* e = m_events.GetNext(pos);
        if (DCsvNotate* d = HasStem(e) ? StemData(e) : nullptr) {
          d->SetStemDirection(m_newStem.GetDirection(), 0);
          d->SetStemSide(m_newStem.GetSide(), 0);
        }
      }
    // Both ends move by the same amount or neither does. With a delta of 10, ends of 50 and 60
    // become 40 and 50, but ends of 50 and 8 stay put because 8 would fall below zero. Ends with
    // differing stem directions are not moved either, since one delta would shift them opposite
    // ways.
    if (delta && children && !children->IsEmpty()) {
      ECBase* first = children->GetHead();
      ECBase* last = children->GetTail();
      DCsvNotate* df = StemData(first);
      DCsvNotate* dl = StemData(last);
      // Lengthening saturates at 255 rather than wrapping.
      if (df && dl && df->GetStemDirection() == dl->GetStemDirection() &&
          (delta < 0 || (StemLengthOf(first) - delta >= 0 && StemLengthOf(last) - delta >= 0))) {
        SetLengthByHand(first, StemLengthOf(first) - delta);
        if (last != first) SetLengthByHand(last, StemLengthOf(last) - delta);
        // Kept for Undo, which adds it to the old length. With an old length of 40 and a delta of
        // 10 it asks for 50; while the member still reads 40, the inverse delta is -10 and the
        // ends get their 10 back.
        m_nEndDelta = delta;
      }
    }
    if (dir)
      if (DCsvNotate* d = StemData(element)) d->SetStemDirectionOverride(1);
    return;
  }
  SetOverride(m_pEvent, 0, 1);
  for (POSITION pos = m_beamChildren.GetHeadPosition(); pos;) SetOverride(m_beamChildren.GetNext(pos), 0, 1);
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* c = children->GetNext(pos);
    DCsvNotate* d = HasStem(c) ? StemData(c) : nullptr;
    if (!d) continue;
    if (c == element) {
      // The length flag is set again by SetOverride after DoStem only if the length changes too,
      // so a direction change alone leaves it off.
      if (dir) d->SetStemLengthOverride(0);
      continue;
    }
    // In a change of length alone, the opposite end keeps its length flag here; only the members
    // between the ends lose theirs.
    if (d->IsStemLengthOverride() && len && StemBeamLocation(beam, c) == 2) d->SetStemLengthOverride(0);
    if (d->IsStemDirectionOverride() && dir) d->SetStemDirectionOverride(0);
    if (d->IsStemLengthOverride() && dir) d->SetStemLengthOverride(0);
  }
  DoStem();
  SetOverride(m_pEvent, 1, 1);
  for (POSITION pos = m_beamChildren.GetHeadPosition(); pos;) SetOverride(m_beamChildren.GetNext(pos), 1, 1);
}

// --- command

CCsvEditStemItem* CCsvEditStem::Find(ECBase* element) {
  ECBase* beam = StemBeamOf(element);
  ECBase* chord = StemChordOf(element);
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCsvEditStemItem*>(m_editList.GetNext(pos));
    ECBase* e = item->GetEvent();
    if (e == element) return item;
    // One item serves the whole beam. Further members are remembered as beam children, whose
    // override flags DoBeam clears and sets along with those of the item's own element.
    if (beam && StemBeamOf(e) == beam) {
      item->AddBeamChild(element);
      return item;
    }
    if (chord && StemChordOf(e) == chord) return item;
  }
  return nullptr;
}

CCsvEditStemItem* CCsvEditStem::EditStem(ECBase* element) {
  if (CCsvEditStemItem* item = Find(element)) return item;
  auto* item = new CCsvEditStemItem(element);
  m_editList.AddTail(item);
  return item;
}

CCsvEditStemItem* CCsvEditStem::EditStem(ECBase* element, FCStem& stem, int direction, int length) {
  // The first request wins: when an item already covers the element, the stem and flags passed
  // here are ignored and that item is returned as it is.
  if (CCsvEditStemItem* item = Find(element)) return item;
  auto* item = new CCsvEditStemItem(element, stem);
  item->ChangeDirection(direction);
  item->ChangeLength(length);
  m_editList.AddTail(item);
  return item;
}

int CCsvEditStem::Prepare() {
  if (!CCBase::Prepare()) return 0;
  // The tree may have changed since the items were made, or since the last run, so the lists are
  // collected afresh before Process uses them.
  for (POSITION pos = m_editList.GetHeadPosition(); pos;)
    static_cast<CCsvEditStemItem*>(m_editList.GetNext(pos))->UpdateStemList();
  return 1;
}

int CCsvEditStem::Process() {
  CCBase::Process();
  const int recorded = (m_dwFlags & kCountedUndo) ? 1 : 0;
  for (POSITION pos = m_editList.GetHeadPosition(); pos;)
    static_cast<CCsvEditStemItem*>(m_editList.GetNext(pos))->Process(recorded);
  return 1;
}

void CCsvEditStem::Undo() {
  if (m_editList.IsEmpty()) return;
  auto* inverse = new CCsvEditStem;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_editList.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCsvEditStemItem*>(m_editList.GetNext(pos));
    // A local copy, so adding the end shift below does not alter the item's record of the old
    // stem.
    FCStem back;
    back = item->GetOldStem();
    // A middle member's length moved the beam's ends: the inverse asks for
    // the length that moves them back.
    if (item->GetEndDelta()) back.SetLength((BYTE)std::clamp(back.GetLength() + item->GetEndDelta(), 0, 255));
    inverse->EditStem(item->GetEvent(), back, item->IsChangeDirection(), item->IsChangeLength());
    // These calls normally find the inverse item just made for the same beam, so they only
    // register the element as a beam child and the stem passed is not used.
    for (POSITION c = item->GetBeamChildren().GetHeadPosition(); c;)
      inverse->EditStem(item->GetBeamChildren().GetNext(c), back, item->IsChangeDirection(), item->IsChangeLength());
  }
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}
