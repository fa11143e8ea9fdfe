/*
 * Implements the filters that act on sequencer events during playback, and the table of accent
 * defaults. Each ProcessEvent skips null and muted events and then changes the event in place: one
 * splits off a note-off, one shifts keys, one scales velocities, and LCsqPreferences mutes what
 * the settings block or thin out. LCsqPreferences also answers FilterEvent for raw messages, with
 * its own way of sorting them into types. Its flags are atomic and its RPN and NRPN lists sit
 * behind m_listLock, so settings can change while events are processed.
 */
#include "sequencer/LCsqFilters.h"

#include <algorithm>
#include <cmath>

#include "kernwood/kinds/ECEnvelope.h"
#include "sequencer/CSeqEvent.h"
#include "sequencer/DCsqTrack.h"

IMPLEMENT_SERIAL(LCsqMakeNoteOff, LCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCsqTranspose, LCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCsqVelocity, LCsqBase, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(LCsqPreferences, LCsqBase, VERSIONABLE_SCHEMA | 2)

namespace {

// Only these two kinds of event have their MIDI bytes changed by the transpose and velocity
// filters.
int IsMessageOrNote(CSeqEvent* event) {
  const int type = event->GetDataType();
  return type == CSeqEvent::kMidi || type == CSeqEvent::kNote;
}

int ClampKey(int key) { return key < 0 ? 0 : (key > 127 ? 127 : key); }

// The accent type is the index, so the order of the entries matters. The names are also the start
// of the preference keys, and renaming one would cut it off from its saved values. The numbers are
// percentages.
const SeqAccentSetting kAccents[kSeqAccentTypeCount] = {
    {"Staccato", 50, 100, 100},        {"Marcato", 100, 150, 130},    {"Accent", 100, 130, 110},
    {"Dash", 100, 110, 100},           {"Wedge", 30, 100, 100},       {"AccentStaccato", 50, 130, 110},
    {"MarcatoStaccato", 50, 150, 130}, {"AccentDash", 100, 130, 110}, {"MarcatoDash", 100, 150, 130},
    {"MarcatoWedge", 30, 150, 130},    {"AccentWedge", 30, 130, 110}, {"DashStaccato", 70, 110, 100},
    {"Sforzando", 100, 130, 110},      {"Forzato", 100, 150, 130},    {"Sforzato", 100, 150, 130},
};

}  // namespace

const SeqAccentSetting* GetSeqAccentSetting(int type) {
  // Null for a type outside the table; LCsqAccent::UpdateParametersFrom then uses neutral factors.
  return type >= 0 && type < kSeqAccentTypeCount ? &kAccents[type] : nullptr;
}

CString GetSeqAccentKey(const SeqAccentSetting& setting, int which) {
  // These suffixes must stay the same as those in LCsqAccent::UpdateParametersFrom, or the keys
  // built here would name other preferences than the ones it reads.
  static const char* const suffix[3] = {" Duration percent", " Velocity ON percent", " Velocity OFF percent"};
  CString key(setting.name);
  // An index outside 0 to 2 goes to the nearest end: -1 gives the duration, 5 the velocity off.
  key += suffix[which < 0 ? 0 : (which > 2 ? 2 : which)];
  return key;
}

// LCsqMakeNoteOff

LCBase* LCsqMakeNoteOff::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCsqMakeNoteOff*>(other)) *this = *filter;
  return this;
}

void LCsqMakeNoteOff::ProcessEvent(CSeqEvent* event, CSeqEventList& list) {
  if (!event || event->IsMuted() || event->GetDataType() != CSeqEvent::kNote) return;
  // The new event is appended to the caller's list. SplitNoteOff may give null, and then nothing
  // is added.
  if (CSeqEvent* noteOff = event->SplitNoteOff()) list.AddTail(noteOff);
}

// LCsqTranspose

LCBase* LCsqTranspose::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCsqTranspose*>(other)) *this = *filter;
  return this;
}

void LCsqTranspose::ProcessEvent(CSeqEvent* event, CSeqEventList&) {
  if (!event || event->IsMuted() || !IsMessageOrNote(event)) return;
  // The envelope value at the event's time and the track's own transposition add up; either one
  // may be missing.
  float t = 0.0f;
  if (m_pEnvelope) m_pEnvelope->GetValue(event->GetTimeStamp(), t, 1);
  if (DCsqTrack* track = event->GetTrack()) t += track->GetTrackTransposition();
  // Infinity and NaN are stopped here, because converting NaN to int has no defined result.
  if (t == 0.0f || !std::isfinite(t)) return;
  // The whole part, toward zero; no key moves further than the whole range.
  const int shift = (int)(t < -127.0f ? -127.0f : (t > 127.0f ? 127.0f : t));
  FCMidi& midi = event->GetMidiData();
  // Note-off, note-on and poly pressure carry the key in byte 1. Controller 84, portamento
  // control, carries a key in byte 2 and has to move with the notes. A shift of 12 takes key 120
  // to 127, not 132.
  const BYTE status = midi.GetStatusMSB();
  if (status == 0x80 || status == 0x90 || status == 0xA0)
    midi.SetDataByte1((unsigned char)ClampKey(midi.GetDataByte1() + shift));
  else if (midi.IsControllerType(84))
    midi.SetDataByte2((unsigned char)ClampKey(midi.GetDataByte2() + shift));
}

// LCsqVelocity

LCBase* LCsqVelocity::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCsqVelocity*>(other)) *this = *filter;
  return this;
}

void LCsqVelocity::ProcessEvent(CSeqEvent* event, CSeqEventList&) {
  if (!event || event->IsMuted() || !m_pEnvelope || !IsMessageOrNote(event)) return;
  // Starts at 1.0, the factor that changes nothing, in case GetValue does not set it.
  float f = 1.0f;
  m_pEnvelope->GetValue(event->GetTimeStamp(), f, 1);
  if (f == 1.0f) return;
  FCMidi& midi = event->GetMidiData();
  if (!midi.IsNoteOn()) return;
  const float v = (float)midi.GetDataByte2() * f;
  // 100 at 1.5 gives 127, and 3 at 0.2 gives 1. A 0 would turn the note-on into a note-off.
  const int velocity = v < 1.0f ? 1 : (v > 127.0f ? 127 : (int)v);
  midi.SetDataByte2((unsigned char)velocity);
}

// LCsqPreferences

LCsqPreferences::LCsqPreferences() : m_nThinCounter(1) {
  for (auto& f : m_blockTypes) f = 0;
  for (auto& f : m_blockControllers) f = 0;
  for (auto& f : m_thinTypes) f = 0;
  for (auto& f : m_thinControllers) f = 0;
}

// Delegates to the default constructor because the mutex cannot be copied and the atomic flags
// have to be loaded one at a time.
LCsqPreferences::LCsqPreferences(const LCsqPreferences& other) : LCsqPreferences() { *this = other; }

LCsqPreferences& LCsqPreferences::operator=(const LCsqPreferences& other) {
  if (this == &other) return *this;
  LCsqBase::operator=(other);
  for (int i = 0; i < kTypeCount; ++i) {
    m_blockTypes[i] = other.m_blockTypes[i].load();
    m_thinTypes[i] = other.m_thinTypes[i].load();
  }
  for (int i = 0; i < kControllerCount; ++i) {
    m_blockControllers[i] = other.m_blockControllers[i].load();
    m_thinControllers[i] = other.m_thinControllers[i].load();
  }
  // The lists pass through local copies so that the two locks are never held together. Holding
  // both could deadlock when two threads assign a pair of filters to each other.
  std::vector<int> rpn, nrpn;
  {
    std::lock_guard<std::mutex> lock(other.m_listLock);
    rpn = other.m_blockedRPN;
    nrpn = other.m_blockedNRPN;
  }
  {
    std::lock_guard<std::mutex> lock(m_listLock);
    m_blockedRPN = std::move(rpn);
    m_blockedNRPN = std::move(nrpn);
  }
  m_nThinCounter = other.m_nThinCounter.load();
  return *this;
}

int LCsqPreferences::operator==(const LCsqPreferences& other) const {
  // This test also keeps the code below from locking the same mutex twice.
  if (this == &other) return 1;
  for (int i = 0; i < kTypeCount; ++i)
    if (m_blockTypes[i] != other.m_blockTypes[i] || m_thinTypes[i] != other.m_thinTypes[i]) return 0;
  for (int i = 0; i < kControllerCount; ++i)
    if (m_blockControllers[i] != other.m_blockControllers[i] || m_thinControllers[i] != other.m_thinControllers[i])
      return 0;
  std::vector<int> rpn, nrpn;
  {
    std::lock_guard<std::mutex> lock(other.m_listLock);
    rpn = other.m_blockedRPN;
    nrpn = other.m_blockedNRPN;
  }
  std::lock_guard<std::mutex> lock(m_listLock);
  // The lists are compared in order, so the same numbers added in another order are unequal. The
  // thinning counter counts as well.
  return m_blockedRPN == rpn && m_blockedNRPN == nrpn && m_nThinCounter == other.m_nThinCounter;
}

LCBase* LCsqPreferences::Copy(CObject* other) {
  if (auto* filter = dynamic_cast<LCsqPreferences*>(other)) *this = *filter;
  return this;
}

const char* LCsqPreferences::GetTypeName(int type) {
  // Indexed by the type value, so the order must follow the type constants.
  static const char* const names[kTypeCount] = {"Aftertouch",     "Channel Mode", "Controllers",   "Notes", "NRPN",
                                                "Program Change", "Pitch Bend",   "Poly Pressure", "RPN",   "SysEx"};
  return type >= 0 && type < kTypeCount ? names[type] : nullptr;
}

// Sorts a message for playback. RPN, NRPN and patch changes have event types of their own there,
// so every controller below 120 is a plain controller here. Controllers from 120 up are channel
// mode messages.
int LCsqPreferences::PlayTypeOfMessage(FCMidi& midi) {
  const BYTE status = midi.GetStatusMSB();
  if (status == 0x80 || status == 0x90) return kNotes;
  if (status == 0xB0) return midi.GetDataByte1() >= 120 ? kChannelMode : kControllers;
  if (status == 0xE0) return kPitchBend;
  if (status == 0xC0) return kProgramChange;
  if (status == 0xD0) return kAftertouch;
  if (status == 0xA0) return kPolyPressure;
  return -1;
}

// Sorts a raw message, where bank select and parameter numbers are still single controllers.
// Controller 99 is kNRPN here but kControllers in PlayTypeOfMessage.
int LCsqPreferences::RecordTypeOfMessage(FCMidi& midi) {
  const BYTE status = midi.GetStatusByte();
  // Must come before the switch, whose mask would reduce every system status to 0xF0 and return
  // -1.
  if (status >= 0xF0) return kSysEx;
  switch (status & 0xF0) {
    case 0x80:
    case 0x90: return kNotes;
    case 0xA0: return kPolyPressure;
    case 0xB0: {
      const int controller = midi.GetDataByte1();
      if (controller == 0 || controller == 32) return kProgramChange;
      if (controller == 98 || controller == 99) return kNRPN;
      if (controller == 100 || controller == 101) return kRPN;
      if (controller >= 120) return kChannelMode;
      return kControllers;
    }
    case 0xC0: return kProgramChange;
    case 0xD0: return kAftertouch;
    case 0xE0: return kPitchBend;
    default: return -1;
  }
}

void LCsqPreferences::ProcessEvent(CSeqEvent* event, CSeqEventList&) {
  if (!event || event->IsMuted()) return;
  int type = -1;
  int thinnable = 0;
  switch (event->GetDataType()) {
    case CSeqEvent::kMidi:
      type = PlayTypeOfMessage(event->GetMidiData());
      // Only types that arrive as a dense stream of values are thinned. Dropping a note or a
      // program change would alter the music.
      thinnable = type == kControllers || type == kPitchBend || type == kAftertouch || type == kPolyPressure;
      break;
    case CSeqEvent::kNote: type = kNotes; break;
    case CSeqEvent::kNRPN: type = kNRPN; break;
    case CSeqEvent::kRPN: type = kRPN; break;
    case CSeqEvent::kPatch: type = kProgramChange; break;
    case CSeqEvent::kSysEx: type = kSysEx; break;
    default: return;
  }
  if (type < 0) return;
  // Blocking is tested first, so a blocked event does not advance the thinning counter. The event
  // is muted, not removed, and later filters in this file skip it.
  if (_BlockEvent(type) || (thinnable && _ThinEvent(type))) event->SetMuted(1);
}

// Returns 1 for a message to drop. Nothing is thinned here, and a message without a type passes.
int LCsqPreferences::FilterEvent(FCMidi message) {
  const int type = RecordTypeOfMessage(message);
  return type < 0 ? 0 : _BlockEvent(type);
}

int LCsqPreferences::_BlockEvent(int type) {
  switch (type) {
    // Entry 0 decides for controllers, and number 0 for NRPN and RPN. Other indexes change what
    // EventTypeBlocked reports, but not this answer.
    case kControllers: return m_blockControllers[0] ? 1 : 0;
    case kNRPN: return _BlockNRPN(0);
    case kRPN: return _BlockRPN(0);
    default: return type >= 0 && type < kTypeCount && m_blockTypes[type] ? 1 : 0;
  }
}

int LCsqPreferences::_BlockNRPN(int number) {
  std::lock_guard<std::mutex> lock(m_listLock);
  return std::find(m_blockedNRPN.begin(), m_blockedNRPN.end(), number) != m_blockedNRPN.end() ? 1 : 0;
}

int LCsqPreferences::_BlockRPN(int number) {
  std::lock_guard<std::mutex> lock(m_listLock);
  return std::find(m_blockedRPN.begin(), m_blockedRPN.end(), number) != m_blockedRPN.end() ? 1 : 0;
}

// The caller must hold m_listLock. A number is added only when absent, so erasing one entry is
// enough to unblock it.
void LCsqPreferences::_SetInList(std::vector<int>& list, int number, int on) {
  auto it = std::find(list.begin(), list.end(), number);
  if (on && it == list.end()) list.push_back(number);
  if (!on && it != list.end()) list.erase(it);
}

void LCsqPreferences::_SetBlockNRPN(int number, int on) {
  std::lock_guard<std::mutex> lock(m_listLock);
  _SetInList(m_blockedNRPN, number, on);
}

void LCsqPreferences::_SetBlockRPN(int number, int on) {
  std::lock_guard<std::mutex> lock(m_listLock);
  _SetInList(m_blockedRPN, number, on);
}

int LCsqPreferences::_ThinEvent(int type) {
  int thin = 0;
  if (type == kControllers)
    thin = m_thinControllers[0];
  else if (type == kAftertouch || type == kPitchBend || type == kPolyPressure)
    thin = m_thinTypes[type];
  if (!thin) return 0;
  // One counter serves all thinned types. It starts at 1: the first event sees 1 and passes, the
  // second sees 2 and is dropped, and so on in turn. fetch_add gives concurrent callers different
  // numbers.
  const int old = m_nThinCounter.fetch_add(1);
  return (old % 2) == 0 ? 1 : 0;
}

void LCsqPreferences::BlockEventType(int type, int index, int on) {
  const int flag = on ? 1 : 0;
  switch (type) {
    case kControllers:
      // An index out of range is ignored. For types other than controllers, NRPN and RPN the index
      // plays no part.
      if (index >= 0 && index < kControllerCount) m_blockControllers[index] = flag;
      break;
    case kNRPN: _SetBlockNRPN(index, flag); break;
    case kRPN: _SetBlockRPN(index, flag); break;
    default:
      if (type >= 0 && type < kTypeCount) m_blockTypes[type] = flag;
      break;
  }
}

int LCsqPreferences::EventTypeBlocked(int type, int index) {
  switch (type) {
    case kControllers: return index >= 0 && index < kControllerCount && m_blockControllers[index] ? 1 : 0;
    case kNRPN: return _BlockNRPN(index);
    case kRPN: return _BlockRPN(index);
    default: return type >= 0 && type < kTypeCount && m_blockTypes[type] ? 1 : 0;
  }
}

void LCsqPreferences::ThinEventType(int type, int index, int on) {
  const int flag = on ? 1 : 0;
  // Other types are ignored, matching the types that ProcessEvent treats as thinnable.
  if (type == kAftertouch || type == kPitchBend || type == kPolyPressure)
    m_thinTypes[type] = flag;
  else if (type == kControllers && index >= 0 && index < kControllerCount)
    m_thinControllers[index] = flag;
}

int LCsqPreferences::EventTypeThinned(int type, int index) {
  if (type == kAftertouch || type == kPitchBend || type == kPolyPressure) return m_thinTypes[type] ? 1 : 0;
  if (type == kControllers && index >= 0 && index < kControllerCount) return m_thinControllers[index] ? 1 : 0;
  return 0;
}
