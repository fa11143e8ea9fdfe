/*
 * Builds the add commands whose elements need more than one plain parent-child link. Note
 * modifiers are filtered by kind, and accents and tremolos aimed at a chord are copied onto its
 * notes; system-exclusive messages travel in an item type of their own. A tuplet's Add also
 * records the links beneath it, its Undo takes the notes out through a CCRemove, and Prepare hangs
 * them back when the command runs again. The constructors pass their arguments straight to Add, so
 * a command is filled as soon as it exists.
 */
#include "kernwood/commands/CCModifier.h"

#include "commands/CCLinks.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECNoteModifier.h"
#include "kernwood/kinds/ECTuplet.h"

IMPLEMENT_DYNCREATE(CCAddNoteModifier, CCAdd)
IMPLEMENT_DYNCREATE(CCAddSysEx, CCAdd)
IMPLEMENT_DYNCREATE(CCAddTuplet, CCAdd)

// ---------------------------------------------------------------------------
// CCAddNoteModifier

CCAddNoteModifier::CCAddNoteModifier(ECBase* modifier, ECBase* parent) { Add(modifier, parent, FCMidi::MidiNull()); }

CCAddNoteModifier::~CCAddNoteModifier() = default;

namespace {

// Being a template lets the copy be made with the modifier's own class, which an ECBase pointer
// alone would not allow. A chord of three notes gets three copies and three items, and only the
// last item is returned; a chord without notes gives null.
template <class T>
CCAddItem* SpreadOverChord(CCAddNoteModifier* command, T* modifier, ECChord* chord) {
  CCAddItem* last = nullptr;
  CTypedPtrList<MCEventList, ECBase*>* children = chord->GetChildren();
  for (POSITION pos = children ? children->GetHeadPosition() : nullptr; pos;) {
    ECBase* child = children->GetNext(pos);
    if (!dynamic_cast<ECNote*>(child)) continue;
    // The qualified call goes straight to the base, past the kind and chord tests of this class.
    last = command->CCAdd::Add(new T(*modifier), child, FCMidi::MidiNull());
  }
  // The given modifier was only the pattern; nobody else holding it, it goes.
  if (modifier->GetRefCount() == 0) delete modifier;
  return last;
}

}  // namespace

// Null means that nothing was queued: no modifier, a kind not accepted here, or a chord without
// notes. Accents and tremolos are spread over a chord, while the other accepted kinds hang on the
// chord itself. After a spread the caller must not use its modifier pointer again unless it holds
// a reference, because the pattern may have been deleted.
CCAddItem* CCAddNoteModifier::Add(ECBase* modifier, ECBase* parent, const FCMidi&) {
  if (!modifier) return nullptr;
  ECChord* chord = dynamic_cast<ECChord*>(parent);
  if (ECAccent* accent = dynamic_cast<ECAccent*>(modifier)) {
    if (chord) return SpreadOverChord(this, accent, chord);
  } else if (ECTremolo* tremolo = dynamic_cast<ECTremolo*>(modifier)) {
    if (chord) return SpreadOverChord(this, tremolo, chord);
  } else if (!dynamic_cast<ECAccidental*>(modifier) && !dynamic_cast<ECArpeggio*>(modifier) &&
             !dynamic_cast<ECMordent*>(modifier) && !dynamic_cast<ECOrnament*>(modifier) &&
             !dynamic_cast<ECTrill*>(modifier) && !dynamic_cast<ECTurn*>(modifier)) {
    return nullptr;
  }
  return CCAdd::Add(modifier, parent, FCMidi::MidiNull());
}

// ---------------------------------------------------------------------------
// CCAddSysEx

CCAddSysExItem::~CCAddSysExItem() = default;

// The pointer form of the cast yields null for another kind of message, and the item then falls
// back to a default message instead of keeping an earlier one.
void CCAddSysExItem::SetMidiData(const FCMidi& data) {
  if (const FCMidiSysEx* message = dynamic_cast<const FCMidiSysEx*>(&data))
    m_sysEx = *message;
  else
    m_sysEx = FCMidiSysEx();
}

CCAddSysEx::CCAddSysEx(ECBase* event, ECBase* parent, const FCMidi& message) { Add(event, parent, message); }

CCAddSysEx::~CCAddSysEx() = default;

// Queues the item itself instead of calling the base Add, so that the list holds a CCAddSysExItem
// with room for the message.
CCAddItem* CCAddSysEx::Add(ECBase* event, ECBase* parent, const FCMidi& message) {
  CCAddSysExItem* item = new CCAddSysExItem;
  item->SetChild(event);
  item->SetParent(parent);
  item->SetMidiData(message);
  m_addList.AddTail(item);
  return item;
}

// ---------------------------------------------------------------------------
// CCAddTuplet

CCAddTuplet::CCAddTuplet(ECBase* tuplet, ECBase* parent, const FCMidi& midiData) { Add(tuplet, parent, midiData); }

CCAddTuplet::~CCAddTuplet() { ClearInner(); }

// The list is emptied by the swap before the first Unref, so releasing an element cannot meet a
// half-cleared m_inner. Each entry gives back the two references taken in Add.
void CCAddTuplet::ClearInner() {
  std::vector<Inner> gone;
  gone.swap(m_inner);
  for (Inner& link : gone) {
    link.child->Unref(1);
    link.parent->Unref(1);
  }
}

namespace {

// Every link from the element down, parents before children.
void CollectInner(ECBase* parent, std::vector<ECBase*>& seen,
                  std::vector<std::pair<std::pair<ECBase*, ECBase*>, int>>& out) {
  CTypedPtrList<MCEventList, ECBase*>* children = parent->GetChildren();
  if (!children) return;
  int index = 0;
  for (POSITION pos = children->GetHeadPosition(); pos; ++index) {
    ECBase* child = children->GetNext(pos);
    // The link is noted before the test for known children, so an element with two parents gets
    // both links while its own children are walked once. A tuplet holding a chord of two notes
    // gives tuplet-chord 0, chord-note 0, chord-note 1.
    out.push_back({{parent, child}, index});
    bool known = false;
    for (ECBase* e : seen) known = known || e == child;
    if (known) continue;
    seen.push_back(child);
    CollectInner(child, seen, out);
  }
}

}  // namespace

// The record covers one tuplet: another call replaces the notes and links of the one before, and a
// null tuplet just clears them.
CCAddItem* CCAddTuplet::Add(ECBase* tuplet, ECBase* parent, const FCMidi& midiData) {
  CCAddItem* item = CCAdd::Add(tuplet, parent, midiData);
  m_tupletNotes.RemoveAll();
  ClearInner();
  if (!tuplet) return item;
  ACFindEvents find(1);
  find.AddEvtType(37);
  find.Apply(tuplet);
  m_tupletNotes.AddEvents(&find.GetEvents(), 0);
  std::vector<ECBase*> seen;
  std::vector<std::pair<std::pair<ECBase*, ECBase*>, int>> links;
  CollectInner(tuplet, seen, links);
  for (auto& link : links) {
    // Both ends are held so that the pointers stay valid while an undo has the elements out of the
    // tree.
    link.first.first->Ref();
    link.first.second->Ref();
    m_inner.push_back({link.first.first, link.first.second, link.second});
  }
  return item;
}

int CCAddTuplet::Prepare() {
  if (!CCBase::Prepare()) return 0;
  ECTuplet* tuplet = nullptr;
  for (POSITION pos = m_addList.GetHeadPosition(); pos && !tuplet;)
    tuplet = dynamic_cast<ECTuplet*>(static_cast<CCAddItem*>(m_addList.GetNext(pos))->GetChild());
  // On a first run the tuplet still has its type 37 elements, so there is nothing to restore.
  if (!tuplet || tuplet->GetDescendant(37, -1)) return 1;
  // Emptied by an undo: the members go back as they were given, chords and
  // the signs on them included, then any recorded note still left out.
  for (const Inner& link : m_inner) {
    CTypedPtrList<MCEventList, ECBase*>* children = link.parent->GetChildren();
    if (children && children->Find(link.child)) continue;
    // AddChild makes the link and MoveTo then sets its place. Siblings were recorded in rising
    // order, so those before this one are already back when its index is applied.
    if (link.parent->AddChild(link.child, 1))
      cclinks::MoveTo(link.parent->GetChildren(), link.child, link.childIndex, false);
  }
  for (POSITION pos = m_tupletNotes.GetHeadPosition(); pos;) {
    ECBase* note = static_cast<ECBase*>(m_tupletNotes.GetNext(pos));
    // Only notes without a parent are added, so one that came back inside its chord does not gain
    // the tuplet as a second parent.
    if (note->GetParents().IsEmpty()) tuplet->AddChild(note, 1);
  }
  return 1;
}

// Takes out the recorded notes, not the tuplet, which is what Prepare later recognises as an
// emptied tuplet. The reference held around Apply keeps the inverse alive until the call returns.
void CCAddTuplet::Undo() {
  if (m_tupletNotes.IsEmpty()) return;
  CCRemove* inverse = new CCRemove;
  inverse->SetSynchronous(IsSynchronous());
  for (POSITION pos = m_tupletNotes.GetHeadPosition(); pos;)
    inverse->Remove(static_cast<ECBase*>(m_tupletNotes.GetNext(pos)));
  m_bUndone = 1;
  inverse->Ref();
  inverse->Apply(m_pTarget);
  inverse->Unref(1);
}
