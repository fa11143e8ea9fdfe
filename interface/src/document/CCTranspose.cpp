// The transpose command and its pitch walk.
#include "interface/document/CCTranspose.h"

#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/DCsqData.h"

namespace {

enum { kControlChangeId = 18, kKeyId = 29, kNoteId = 37, kPolyPressureId = 47, kStaffId = 55 };

// MIDI data bytes hold 0 to 127, so a pitch pushed past either end stops there: 120 raised by 12
// becomes 127.
int Clamp(int pitch) { return pitch < 0 ? 0 : pitch > 127 ? 127 : pitch; }

}  // namespace

// ---------------------------------------------------------------------------
// ACTranspose

ACTranspose::~ACTranspose() {
  // Lets go only of changes nobody took; after TakeChanges the list is empty.
  for (Change& change : m_changes) change.element->Unref(1);
}

// Hands over the records together with the reference held on each element, so the caller must
// release them.
std::vector<ACTranspose::Change> ACTranspose::TakeChanges() {
  std::vector<Change> out;
  out.swap(m_changes);
  return out;
}

// Gives -1 for an element without a pitch to transpose, including one that has no engine data. A
// control change has one only when its first data byte is 84, and then it is the second byte.
int ACTranspose::GetPitch(ECBase* element) {
  if (!element) return -1;
  // The engine data is read, never made here.
  DCBase* data = element->GetData(0, 0);
  switch (element->GetEventId()) {
    case kNoteId:
      if (auto* note = dynamic_cast<DCsqNote*>(data)) return note->GetNoteOnData().GetDataByte1();
      return -1;
    case kPolyPressureId:
      if (auto* midi = dynamic_cast<DCsqMidi*>(data)) return midi->GetMidiData().GetDataByte1();
      return -1;
    case kControlChangeId:
      if (auto* midi = dynamic_cast<DCsqMidi*>(data))
        if (midi->GetMidiData().GetDataByte1() == 84) return midi->GetMidiData().GetDataByte2();
      return -1;
    default: return -1;
  }
}

// Writes to the same place GetPitch reads from, limited to 0 to 127. An element without a pitch is
// left untouched.
void ACTranspose::SetPitch(ECBase* element, int pitch) {
  DCBase* data = element ? element->GetData(0, 0) : nullptr;
  switch (element ? element->GetEventId() : 0) {
    case kNoteId:
      if (auto* note = dynamic_cast<DCsqNote*>(data)) note->ChangeMidiPitch(Clamp(pitch));
      break;
    case kPolyPressureId:
      if (auto* midi = dynamic_cast<DCsqMidi*>(data)) midi->GetMidiData().SetDataByte1((BYTE)Clamp(pitch));
      break;
    case kControlChangeId:
      if (auto* midi = dynamic_cast<DCsqMidi*>(data))
        if (midi->GetMidiData().GetDataByte1() == 84) midi->GetMidiData().SetDataByte2((BYTE)Clamp(pitch));
      break;
    default: break;
  }
}

// The old pitch is recorded before the new one is set. It has to be kept because clamping loses
// it: 120 raised by 12 ends at 127, and taking 12 off again would give 115. The reference keeps
// the element alive as long as its record.
int ACTranspose::DoAction(ECBase* element) {
  const int id = element->GetEventId();
  if (id != kNoteId && id != kPolyPressureId && id != kControlChangeId) return 0;
  const int pitch = GetPitch(element);
  if (pitch >= 0) {
    element->Ref();
    m_changes.push_back({element, pitch});
    SetPitch(element, pitch + m_nAmount);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// CCTranspose

IMPLEMENT_DYNCREATE(CCTranspose, CCEdit)

CCTranspose::CCTranspose() = default;

CCTranspose::~CCTranspose() { ReleaseRecords(); }

// Each record holds one reference on its element, dropped here before the lists are cleared.
void CCTranspose::ReleaseRecords() {
  for (auto& change : m_pitches) change.element->Unref(1);
  m_pitches.clear();
  for (auto& key : m_keys) key.first->Unref(1);
  m_keys.clear();
}

void CCTranspose::TransposeEvent(ECBase* element) {
  if (element) m_events.AddTail(element);
}

void CCTranspose::TransposeEvents(CTypedPtrList<MCEventList, ECBase*>* list) {
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) TransposeEvent(list->GetNext(pos));
}

int CCTranspose::Prepare() { return CCEdit::Prepare() ? 1 : 0; }

int CCTranspose::Process() {
  if (!CCEdit::Process()) return 0;
  if (m_bRestore) {
    // An undo's inverse: the values before the undone command come back
    // as they were, so a clamped pitch or a key spelled the other way is
    // not worked out again from the negated amount.
    for (auto it = m_pitches.rbegin(); it != m_pitches.rend(); ++it) ACTranspose::SetPitch(it->element, it->pitch);
    EditKeys(m_keys);
    return 1;
  }
  // A redo records afresh: the values now are the ones an undo restores.
  ReleaseRecords();
  // The walk's records are moved into the command, references included, so the walk's own
  // destructor has nothing left to release.
  ACTranspose walk(m_nAmount);
  walk.Apply(&m_events, 1);
  m_pitches = walk.TakeChanges();
  if (m_bChangeKey) ChangeKey();
  return 1;
}

// Turns the interval into steps on the circle of fifths, by its size from 0 (unison) to 6
// (seventh); an octave, 7, counts as 0. Quality 2 or 4 takes off seven steps and 3 adds seven.
// Quantity 2 with quality 2 gives 4 - 7 = -3, or 3 when the amount is downwards.
int CCTranspose::GetFifths() const {
  static const int kFifths[7] = {0, 2, 4, -1, 1, 3, 5};
  const int quantity = m_nQuantity < 0 ? 0 : m_nQuantity;
  int fifths = kFifths[quantity % 7];
  if (m_nQuality == 2 || m_nQuality == 4) fifths -= 7;
  if (m_nQuality == 3) fifths += 7;
  return m_nAmount < 0 ? -fifths : fifths;
}

// Moves a key signature along the circle of fifths, with positive steps towards sharps. Two sharps
// moved by -3 give 3 - 2 = 1 flat. With four sharps that difference is 3 - 4 = -1, which means the
// key stays on the sharp side, at 4 - 3 = 1 sharp.
void CCTranspose::TransposeKey(int& sharps, int& flats, int fifths) {
  if (fifths <= 0) {
    if (flats <= 0) {
      flats = -fifths - sharps;
      if (flats < 0) {
        sharps = sharps + fifths;
        flats = 0;
      } else {
        sharps = 0;
      }
    } else {
      flats = flats - fifths;
    }
  } else {
    if (sharps <= 0) {
      sharps = fifths - flats;
      if (sharps < 0) {
        flats = flats - fifths;
        sharps = 0;
      } else {
        flats = 0;
      }
    } else {
      sharps = sharps + fifths;
    }
  }
  if (sharps > 7) {
    flats = 12 - (sharps % 12);
    sharps = 0;
  } else if (flats >= 8) {
    sharps = 12 - (flats % 12);
    flats = 0;
  }
}

// Sets the given sharps and flats through an edit command, on the new event of each edit item
// rather than on the key itself. Both ChangeKey and a restoring Process use it. Like the merge's
// adds, the inner command runs at once and is not undoable on its own.
void CCTranspose::EditKeys(const std::vector<std::pair<ECBase*, std::pair<int, int>>>& keys) {
  if (keys.empty() || !GetTarget()) return;
  MCCommandList commands;
  auto* edit = static_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit)));
  for (const auto& entry : keys) {
    CCEditItem* item = edit->EditEvent(entry.first);
    auto* copy = item ? dynamic_cast<ECKey*>(item->GetNewEvent()) : nullptr;
    if (!copy) continue;
    copy->SetNumSharps((BYTE)entry.second.first);
    copy->SetNumFlats((BYTE)entry.second.second);
  }
  for (POSITION pos = commands.GetHeadPosition(); pos;) {
    CCBase* command = commands.GetNextCommand(pos);
    command->SetSynchronous(1);
    command->SetCanUndo(0);
  }
  commands.Apply(GetTarget());
}

// Only staves in the event list have their keys changed; a selection of single notes leaves the
// signatures alone. The old counts go into m_keys for the undo and the new ones into a separate
// list, applied after the search is done.
void CCTranspose::ChangeKey() {
  const int fifths = GetFifths();
  std::vector<std::pair<ECBase*, std::pair<int, int>>> edits;
  for (POSITION pos = m_events.GetHeadPosition(); pos;) {
    ECBase* staff = m_events.GetNext(pos);
    if (!staff || staff->GetEventId() != kStaffId) continue;
    ACFindEvents find(1);
    find.AddEvtType(kKeyId);
    // The staff, its measures, their keys.
    find.SetDepth(2);
    find.Apply(staff);
    for (POSITION k = find.GetEvents().GetHeadPosition(); k;) {
      auto* key = dynamic_cast<ECKey*>(find.GetEvents().GetNext(k));
      if (!key) continue;
      int sharps = key->GetNumSharps(), flats = key->GetNumFlats();
      key->Ref();
      m_keys.push_back({key, {sharps, flats}});
      TransposeKey(sharps, flats, fifths);
      edits.push_back({key, {sharps, flats}});
    }
  }
  EditKeys(edits);
}

// The original command's records stay with it, so both commands hold the same elements.
void CCTranspose::Undo() {
  if (m_events.IsEmpty()) return;
  // The inverse goes through the performance's pipeline, so that whoever
  // handles transpositions (the notation respells by the interval) sees the
  // opposite one; it carries this command's records and restores them.
  auto* inverse = new CCTranspose;
  inverse->SetSynchronous(IsSynchronous());
  inverse->m_nType = m_nType;
  inverse->m_nAmount = -m_nAmount;
  inverse->m_nQuality = m_nQuality;
  inverse->m_nQuantity = m_nQuantity;
  inverse->m_bChangeKey = m_bChangeKey;
  inverse->TransposeEvents(&m_events);
  inverse->m_bRestore = 1;
  inverse->m_pitches = m_pitches;
  // The copied records need references of their own, because each of the two commands releases its
  // list when it is destroyed.
  for (auto& change : inverse->m_pitches) change.element->Ref();
  inverse->m_keys = m_keys;
  for (auto& key : inverse->m_keys) key.first->Ref();
  // Held across Apply so that the command cannot be deleted while it is still in use here.
  inverse->Ref();
  inverse->Apply(GetTarget());
  inverse->Unref(1);
}
