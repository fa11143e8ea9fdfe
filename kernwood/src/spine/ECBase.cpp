/*
 * Implements the base classes of a graph of elements, in which an element lists its parents, may
 * list children, and carries flags and per-view data. A link has two sides: adding a child enters
 * it in the container's list and the container among the child's parents, and removal undoes both
 * while holding the elements, since letting go of a link may destroy one. Archiving writes the
 * flags first, then data, children, time and voice/track word as far as the class has them. The
 * flags tell the reader whether data and children follow, so they must agree with the contents
 * when written.
 */
#include "kernwood/spine/ECBase.h"

#include "kernwood/registry/CPluginData.h"
#include "kernwood/spine/DataSlots.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCLoadScope.h"
#include "platform/archive.h"
#include "platform/debug.h"
#include "spine/ElementHold.h"
#include "spine/ElementShared.h"

IMPLEMENT_SERIAL(ECBase, CObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECWithChild, ECBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECWithTime, ECBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(ECWithTimeChild, ECWithChild, VERSIONABLE_SCHEMA | 2)

namespace {

// Beams, slurs, ties and glissandi: their members are children of a measure or
// chord too, so a downward search does not enter them.
bool IsClippedKind(int id) { return id == 7 || id == 54 || id == 60 || id == 26; }

// Depth-first search in list order from e, up through the parents or down
// through the children, stopping at the first element of the event id.
// maxDepth 255 has no limit.
ECBase* FindFirst(ECBase* e, int eventId, unsigned maxDepth, unsigned depth, bool up) {
  const int id = e->GetEventId();
  // The starting element counts too, so a search for its own id returns it.
  if (id == eventId) return e;
  // Comes after the id test, so an element of these kinds can itself be found.
  if (!up && IsClippedKind(id)) return nullptr;
  CTypedPtrList<MCEventList, ECBase*>* next = up ? &e->GetParents() : e->GetChildren();
  if (!next || next->IsEmpty()) return nullptr;
  // With maxDepth 0 only the start is tested; with 1 its direct parents or children are tested as
  // well, but nothing beyond them.
  if (maxDepth != 255 && depth + 1 > maxDepth) return nullptr;
  for (POSITION pos = next->GetHeadPosition(); pos;) {
    if (ECBase* found = FindFirst(next->GetNext(pos), eventId, maxDepth, depth + 1, up)) return found;
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// ECBase

ECBase::ECBase() { InitECBase(); }

// A copy starts as a new element: flags, parents and data of the source are not taken over.
ECBase::ECBase(const ECBase&) : CObject() { InitECBase(); }

void ECBase::InitECBase() {
  m_dwFlags = 0;
  m_data.SetSize(2);
  MCLoadScope::NoteMade(this);
}

ECBase::~ECBase() {
  MCLoadScope::NoteGone(this);
  // Must come before m_data.RemoveAll, which frees the slots but not the objects in them.
  RemoveData(-1);
  m_parents.RemoveAll();
  m_data.RemoveAll();
}

ECBase* ECBase::Copy(CObject* source) {
  if (ECBase* other = dynamic_cast<ECBase*>(source)) *this = *other;
  return this;
}

int ECBase::GetEventId() const { return 6; }

int ECBase::GetParentTypes(CArray<int, int>&) { return 0; }

int ECBase::IsSelected() { return (m_dwFlags & kSelected) ? 1 : 0; }

// Only bit 0 of the argument counts, so 2 clears the selection.
void ECBase::SetSelected(int selected) {
  if (selected & 1)
    m_dwFlags |= kSelected;
  else
    m_dwFlags &= ~kSelected;
}

// An element without time, duration or voice/track word answers null here and ignores the setters,
// so callers have to test the pointers.
MCTime* ECBase::GetTime() { return nullptr; }
void ECBase::SetTime(MCTime*) {}
MCTime* ECBase::GetDuration() { return nullptr; }
void ECBase::SetDuration(MCTime*) {}
MCVoiceTrack* ECBase::GetVoiceTrack() { return nullptr; }
void ECBase::SetVoiceTrack(int, int) {}
void ECBase::SetVoiceTrack(MCVoiceTrack*) {}

int ECBase::GetVoice() {
  MCVoiceTrack* word = GetVoiceTrack();
  return word ? (int)word->GetVoice() : 15;
}

void ECBase::SetVoice(int voice) {
  if (MCVoiceTrack* word = GetVoiceTrack()) word->SetVoice((unsigned)voice);
}

// The track is the eleven bits above the lowest four: the word 0x0123 gives 0x12, which is 18. An
// element without a word and one with a converted word both answer 2047.
int ECBase::GetTrack() {
  MCVoiceTrack* word = GetVoiceTrack();
  if (!word || word->IsConverted()) return 2047;
  return (word->GetValue() >> 4) & 0x7FF;
}

void ECBase::SetTrack(int track) {
  if (MCVoiceTrack* word = GetVoiceTrack()) word->SetTrack((unsigned)track);
}

CTypedPtrList<MCEventList, ECBase*>& ECBase::GetParents() { return m_parents; }

ECBase* ECBase::GetAncestor(int eventId, int depth) {
  // The depth is cut to a byte, so -1 becomes 255, which means no limit.
  return FindFirst(this, eventId, (unsigned)depth & 0xFF, 0, true);
}

// Enters one side of the link only; AddChild of the parent calls this after filling its own list.
int ECBase::AddParent(ECBase* parent) {
  m_parents.AddTail(parent);
  return 1;
}

int ECBase::RemoveParent(ECBase* parent) {
  POSITION pos = m_parents.Find(parent);
  if (!pos) return 0;
  m_parents.RemoveAt(pos);
  return 1;
}

int ECBase::RemoveFromParents() {
  // Keeps this element alive until the loop ends, even if the last parent lets go of it.
  ElementHold hold(this);
  for (POSITION pos = m_parents.GetHeadPosition(); pos;) {
    // GetNext moves pos on before RemoveChild takes the current entry out of this same list.
    ECBase* parent = m_parents.GetNext(pos);
    parent->RemoveChild(this, 0);
  }
  return 1;
}

// Null says that the kind cannot have children, unlike an empty list.
CTypedPtrList<MCEventList, ECBase*>* ECBase::GetChildren() { return nullptr; }

ECBase* ECBase::GetDescendant(int eventId, int depth) {
  return FindFirst(this, eventId, (unsigned)depth & 0xFF, 0, false);
}

int ECBase::AddChild(ECBase*, int) { return 0; }
int ECBase::RemoveChild(ECBase*, int) { return 0; }
int ECBase::RemoveChildren(int) { return 0; }

// The slot must be empty: SetAtGrow overwrites the pointer without deleting the object it named.
DCBase* ECBase::MakeData(int viewCode, int slot) {
  DCBase* data = CPluginData::CreateData(viewCode, this);
  if (!data) return nullptr;
  m_data.SetAtGrow(slot, data);
  if (data->IsSerializable()) m_dwFlags |= kHasData;
  return data;
}

MCDataArray& ECBase::GetData() { return m_data; }

void ECBase::RemoveData(int viewCode) {
  if (viewCode == -1) {
    for (int i = 0; i < m_data.GetSize(); ++i) {
      DCBase* data = m_data.GetAt(i);
      // The slot is emptied first, so that nothing run by the delete can reach the dying object
      // through the array.
      m_data.SetAt(i, nullptr);
      delete data;
    }
    m_data.RemoveAll();
    m_dwFlags &= ~kHasData;
    return;
  }
  const int slot = MCDataArray::ViewCodeToIndex(viewCode);
  if (DCBase* data = m_data.GetAt(slot)) {
    m_data.SetAt(slot, nullptr);
    delete data;
  }
  // The bit covers all slots, so it is set again if serializable data remains for another view.
  m_dwFlags &= ~kHasData;
  for (int i = 0; i < m_data.GetSize(); ++i) {
    DCBase* data = m_data.GetAt(i);
    if (data && data->IsSerializable()) m_dwFlags |= kHasData;
  }
}

void ECBase::PostSerialize(CArchive&) {}

// The low byte of the flags (the kind byte and the count are not written),
// then the data array when bit 0 says there is archivable data.
void ECBase::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << (BYTE)(m_dwFlags & 0xFF);
    if (m_dwFlags & kHasData) m_data.Serialize(ar);
    return;
  }
  BYTE low;
  ar >> low;
  // The bits above the low byte are not in the stream and keep the values the object already has.
  m_dwFlags = ((m_dwFlags & ~0xFFu) | low) & ~(DWORD)kSelected;  // never loaded selected
  if (low & kHasData) m_data.Serialize(ar);
}

// ---------------------------------------------------------------------------
// ECWithChild

ECWithChild::~ECWithChild() {
  // Whatever reference the children still hold on this element, it is going
  // now: hold it so that releasing them cannot destroy it a second time.
  Ref();
  // The child list is gone by the time the ECBase destructor runs, so the children must be
  // released here.
  RemoveChildren(1);
}

void ECWithChild::UpdateHasChildren() {
  if (m_children.IsEmpty())
    m_dwFlags &= ~kHasChildren;
  else
    m_dwFlags |= kHasChildren;
}

ECBase* ECWithChild::Copy(CObject* source) {
  if (ECWithChild* other = dynamic_cast<ECWithChild*>(source)) *this = *other;
  return this;
}

int ECWithChild::GetEventId() const { return 72; }

CTypedPtrList<MCEventList, ECBase*>* ECWithChild::GetChildren() { return &m_children; }

// Returns 0 for null, for the element itself and for a child already listed. Longer loops are not
// looked for; keeping them out is up to the caller.
int ECWithChild::AddChild(ECBase* child, int sorted) {
  if (!child || child == this) return 0;
  // A child lists its parents: only one that lists this element can be in
  // the list already, so a new child is added without a search of it.
  if (child->GetParents().Find(this) && m_children.Find(child)) return 0;
  m_children.AddEvent(child, sorted);
  child->AddParent(this);
  UpdateHasChildren();
  return 1;
}

// Makes no search for duplicates, so the caller must know that the child is not in the list yet.
int ECWithChild::AddNewChild(ECBase* child, int sorted) {
  if (!child || child == this) return 0;
  m_children.AddEvent(child, sorted);
  child->AddParent(this);
  UpdateHasChildren();
  return 1;
}

// The caller chooses the place, which must be a position in this element's list; no sorting is
// done.
int ECWithChild::InsertNewChildBefore(ECBase* child, POSITION before) {
  if (!child || child == this || !before) return 0;
  m_children.InsertBefore(before, child);
  child->AddParent(this);
  UpdateHasChildren();
  return 1;
}

int ECWithChild::RemoveChildAt(POSITION at, int recurse) {
  ECBase* child = at ? m_children.GetAt(at) : nullptr;
  if (!child) return 0;
  // Taking the child's own children off may change this list: then it is looked for.
  if (recurse) return RemoveFoundChild(child, recurse);
  ElementHold hold(this);
  // The child must stay valid until both sides of the link are undone.
  child->Ref();
  if (child->RemoveParent(this)) m_children.RemoveAt(at);
  child->Unref(1);
  UpdateHasChildren();
  return 1;
}

int ECWithChild::RemoveChild(ECBase* child, int recurse) {
  if (!child || !m_children.Find(child)) return 0;
  return RemoveFoundChild(child, recurse);
}

int ECWithChild::RemoveFoundChild(ECBase* child, int recurse) {
  ElementHold hold(this);
  child->Ref();
  if (recurse) child->RemoveChildren(1);
  if (child->RemoveParent(this)) {
    // Searched for only now, because removing the child's own children may have changed this list.
    if (POSITION pos = m_children.Find(child)) m_children.RemoveAt(pos);
  }
  child->Unref(1);
  UpdateHasChildren();
  return 1;
}

// Empties the list from its tail. With recurse, the children of each child are released before the
// child itself.
int ECWithChild::RemoveChildren(int recurse) {
  ElementHold hold(this);
  while (!m_children.IsEmpty()) {
    ECBase* child = m_children.GetTail();
    child->Ref();
    if (recurse) child->RemoveChildren(1);
    // The result is ignored on purpose of the loop below: a child left in the list for want of a
    // parent entry would keep the outer loop running forever.
    child->RemoveParent(this);
    // Taken off from the end even when it did not list this element as a parent.
    for (POSITION pos = m_children.GetTailPosition(); pos;) {
      POSITION at = pos;
      if (m_children.GetPrev(pos) == child) {
        m_children.RemoveAt(at);
        break;
      }
    }
    child->Unref(1);
  }
  m_dwFlags &= ~kHasChildren;
  return 1;
}

void ECWithChild::Serialize(CArchive& ar) {
  if (ar.IsStoring()) UpdateHasChildren();  // the flag written must match the list
  // Must come first: when loading, it reads the flag that tells whether a child list follows.
  ECBase::Serialize(ar);
  if (m_dwFlags & kHasChildren) m_children.SerializeFromParent(ar, this);
}

// ---------------------------------------------------------------------------
// ECWithTime

ECWithTime::ECWithTime() : m_time(MCTime::TimeNull()), m_voiceTrack() {}

ECWithTime::ECWithTime(const ECWithTime& other)
    : ECBase(other), m_time(other.m_time), m_voiceTrack(other.m_voiceTrack) {}

ECWithTime::~ECWithTime() = default;

// Takes over the voice/track word but leaves the time as it is, unlike the copy constructor. Copy
// goes through here and behaves the same.
ECWithTime& ECWithTime::operator=(const ECWithTime& other) {
  m_voiceTrack = other.m_voiceTrack;
  return *this;
}

// The time and the voice/track word, as both timed refinements write them.
static void SerializeTimeAndWord(CArchive& ar, MCTime& time, MCVoiceTrack& word) {
  time.Serialize(ar, ReadVersion(ar));
  if (ar.IsStoring()) {
    ar << word.GetValue();
  } else {
    WORD value;
    ar >> value;
    word.SetValue(value);
  }
}

void ECWithTime::Serialize(CArchive& ar) {
  ECBase::Serialize(ar);
  SerializeTimeAndWord(ar, m_time, m_voiceTrack);
}

ECBase* ECWithTime::Copy(CObject* source) {
  if (ECWithTime* other = dynamic_cast<ECWithTime*>(source)) *this = *other;
  return this;
}

int ECWithTime::GetEventId() const { return 73; }
MCTime* ECWithTime::GetTime() { return &m_time; }

// Null leaves the time unchanged.
void ECWithTime::SetTime(MCTime* time) {
  if (time) m_time = *time;
}

MCVoiceTrack* ECWithTime::GetVoiceTrack() { return &m_voiceTrack; }
void ECWithTime::SetVoiceTrack(int voice, int track) { m_voiceTrack = MCVoiceTrack((unsigned)voice, (unsigned)track); }

void ECWithTime::SetVoiceTrack(MCVoiceTrack* word) {
  if (word) m_voiceTrack = *word;
}

// Flags, parents and data do not count, so two separate elements can compare equal.
int ECWithTime::operator==(const ECWithTime& other) const {
  return m_time == other.m_time && m_voiceTrack == other.m_voiceTrack;
}

// ---------------------------------------------------------------------------
// ECWithTimeChild

ECWithTimeChild::ECWithTimeChild() : m_time(MCTime::TimeNull()), m_voiceTrack(15, 2047) {}

ECWithTimeChild::ECWithTimeChild(const ECWithTimeChild& other)
    : ECWithChild(other), m_time(other.m_time), m_voiceTrack(other.m_voiceTrack) {}

ECWithTimeChild::~ECWithTimeChild() = default;

// The time stays, as in ECWithTime, and the children of the source are not taken over either.
ECWithTimeChild& ECWithTimeChild::operator=(const ECWithTimeChild& other) {
  m_voiceTrack = other.m_voiceTrack;
  return *this;
}

void ECWithTimeChild::Serialize(CArchive& ar) {
  // The children are loaded before this element's time and word, so a child being read cannot rely
  // on either yet.
  ECWithChild::Serialize(ar);
  SerializeTimeAndWord(ar, m_time, m_voiceTrack);
}

ECBase* ECWithTimeChild::Copy(CObject* source) {
  if (ECWithTimeChild* other = dynamic_cast<ECWithTimeChild*>(source)) *this = *other;
  return this;
}

int ECWithTimeChild::GetEventId() const { return 74; }
MCTime* ECWithTimeChild::GetTime() { return &m_time; }

void ECWithTimeChild::SetTime(MCTime* time) {
  if (time) m_time = *time;
}

MCVoiceTrack* ECWithTimeChild::GetVoiceTrack() { return &m_voiceTrack; }

void ECWithTimeChild::SetVoiceTrack(int voice, int track) {
  m_voiceTrack = MCVoiceTrack((unsigned)voice, (unsigned)track);
}

void ECWithTimeChild::SetVoiceTrack(MCVoiceTrack* word) {
  if (word) m_voiceTrack = *word;
}

// Compares time and word alone; elements with different children can be equal.
int ECWithTimeChild::operator==(const ECWithTimeChild& other) const {
  return m_time == other.m_time && m_voiceTrack == other.m_voiceTrack;
}
