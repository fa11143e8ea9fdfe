/*
 * Fills the sequencer records of score elements from MIDI messages and enters them in the
 * sequence. AddEventData picks a handler by the element's event id: notes, channel modes, system
 * messages and plain marks end in CSequence::_InsertData, staves get a device and channel for
 * their voices, and envelopes go to the envelope manager of their staff and voice. Tuplets, and
 * notes with grace notes, come back through AddEventData for the notes inside them. The omni and
 * poly masks carry state from one channel mode message to the next, so those messages have to
 * arrive in playing order.
 */
#include "sequencer/CMidiScoreMgr.h"

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

namespace {

// Element kinds (event ids) this manager knows.
enum {
  kAccentId = 0,
  kChannelModeId = 9,
  kChanPressureEnvId = 11,
  kConductorStaffId = 17,
  kControllerEnvId = 19,
  kFlowControlId = 24,
  kGraceNoteId = 27,
  kKeyId = 29,
  kLyricId = 30,
  kMeterId = 33,
  kNoteId = 37,
  kNRPNEnvId = 38,
  kPatchEnvId = 42,
  kPitchBendEnvId = 46,
  kPolyPressureEnvId = 48,
  kRPNEnvId = 52,
  kStaffId = 55,
  kSystemMessageId = 56,
  kTextId = 59,
  kTupletId = 66,
};

// A device index no machine has: a voice map there is on no output.
const unsigned kNoDevice = 0xFF;

// Null covers both a missing record and one that is no DCsqBase, so callers need a single test.
DCsqBase* MakeData(ECBase* element) { return dynamic_cast<DCsqBase*>(element->GetData(0, 1)); }

}  // namespace

// The masks hold one bit per channel, set for omni on and for poly on, so all 16 channels start as
// omni on, poly.
CMidiScoreMgr::CMidiScoreMgr(CSequence* sequence)
    : m_pSequence(sequence), m_omniMask(0xFFFF), m_polyMask(0xFFFF), m_bPolyRecording(0) {}

// The same reset runs whether loading starts or ends, so bank and omni/poly state gathered in one
// phase does not carry over into the next.
void CMidiScoreMgr::SetFileLoading(int loading) {
  m_bFileLoading = loading;
  m_selects.clear();
  m_banks.clear();
  m_fileOrders.clear();
  m_omniMask = 0xFFFF;
  m_polyMask = 0xFFFF;
}

int CMidiScoreMgr::GetPrecedence(DCsqBase* data) { return CSequence::GetPrecedence(data); }

// Tuplets and envelopes return null even when they were handled, so null is no proof of failure.
// An empty message means that the record keeps the data it already holds.
DCsqBase* CMidiScoreMgr::AddEventData(ECBase* element, FCMidi& message) {
  if (!element) return nullptr;
  switch (element->GetEventId()) {
    case kNoteId:
    case kGraceNoteId: return _AddNote(element, message);
    case kChannelModeId: return _AddChannelMode(element, message);
    case kSystemMessageId: return _AddSystemMessage(element, message);
    case kFlowControlId:
    case kKeyId:
    case kLyricId:
    case kMeterId:
    case kTextId: {
      DCsqBase* data = MakeData(element);
      if (data && m_pSequence) m_pSequence->_InsertData(data);
      return data;
    }
    // An accent gets its record but is not entered in the sequence here.
    case kAccentId: return MakeData(element);
    case kConductorStaffId: {
      auto* data = dynamic_cast<DCsqTrack*>(MakeData(element));
      if (data) data->SetSequence(m_pSequence);
      return data;
    }
    case kStaffId: return _AddStaff(element);
    case kTupletId: _AddTuplet(element, message); return nullptr;
    case kControllerEnvId:
    case kChanPressureEnvId:
    case kNRPNEnvId:
    case kPatchEnvId:
    case kPitchBendEnvId:
    case kPolyPressureEnvId:
    case kRPNEnvId: _AddEnvelope(element); return nullptr;
    default:
      // Points, tempo marks and the rest sound through their envelopes.
      return nullptr;
  }
}

// A note-on message fills both halves of the record, a note-off message only the release half, and
// an empty message enters the note with the data it has.
DCsqBase* CMidiScoreMgr::_AddNote(ECBase* element, FCMidi& message) {
  // The record the registry makes for a note is a DCsqNote: known by its
  // class, it needs no cast across the libraries.
  DCBase* record = element->GetData(0, 1);
  auto* data = record && record->GetRuntimeClass() == RUNTIME_CLASS(DCsqNote) ? static_cast<DCsqNote*>(record)
                                                                              : dynamic_cast<DCsqNote*>(record);
  if (!data) return nullptr;
  if (message.HasData()) {
    if (message.IsNoteOn()) {
      FCMidi on(message.GetValue());
      FCMidi off(message.GetValue());
      // The release starts as the same message with velocity 0, which MIDI reads as a note-off:
      // 0x643C90 gives 0x003C90. A later note-off message replaces it.
      off.SetDataByte2(0);
      data->SetNoteOnData(on);
      data->SetNoteOffData(off);
    } else if (message.IsNoteOff()) {
      FCMidi off(message.GetValue());
      data->SetNoteOffData(off);
    } else {
      // Any other message keeps the note out of the sequence, and its grace notes with it.
      return nullptr;
    }
  }
  if (m_pSequence) m_pSequence->_InsertData(data);
  // Only full notes look for grace children, so the recursion through AddEventData ends after one
  // level.
  if (element->GetEventId() == kNoteId) {
    if (CTypedPtrList<MCEventList, ECBase*>* children = element->GetChildren()) {
      for (POSITION pos = children->GetHeadPosition(); pos;) {
        ECBase* child = children->GetNext(pos);
        if (!child || child->GetEventId() != kGraceNoteId) continue;
        auto* grace = dynamic_cast<DCsqNote*>(child->GetData(0, 0));
        // A grace note that already holds a note-on is entered with it; one without takes the
        // message of its parent.
        if (grace && grace->GetNoteOnData().HasData()) {
          FCMidi own(grace->GetNoteOnData().GetValue());
          AddEventData(child, own);
        } else {
          AddEventData(child, message);
        }
      }
    }
  }
  return data;
}

// Stores the message and derives the element's type from controllers 120 to 127. Omni and poly
// arrive as separate messages while the type names both at once, so the masks supply the half that
// a message does not state.
DCsqBase* CMidiScoreMgr::_AddChannelMode(ECBase* element, FCMidi& message) {
  auto* data = dynamic_cast<DCsqChannelMode*>(MakeData(element));
  if (!data) return nullptr;
  auto* mode = dynamic_cast<ECChannelMode*>(element);
  if (message.HasData()) {
    const unsigned channel = message.GetStatusLSB();
    // Channel 2 gives bit 0x0004. Controller 124 there turns an omni mask of 0xFFFF into 0xFFFB,
    // and with the poly bit still set the type becomes kOmniOffPoly.
    const unsigned short bit = (unsigned short)(1u << channel);
    // Each of the cases 124 to 127 changes one mask and reads the other setting, so both can be
    // fetched before the switch.
    const bool omni = (m_omniMask & bit) != 0;
    const bool poly = (m_polyMask & bit) != 0;
    int type = -1;
    switch (message.GetDataByte1()) {
      case 120: type = ECChannelMode::kAllSoundOff; break;
      case 121: type = ECChannelMode::kResetControllers; break;
      case 122: type = message.GetDataByte2() ? ECChannelMode::kLocalOn : ECChannelMode::kLocalOff; break;
      case 123: type = ECChannelMode::kAllNotesOff; break;
      case 124:
        m_omniMask &= (unsigned short)~bit;
        type = poly ? ECChannelMode::kOmniOffPoly : ECChannelMode::kOmniOffMono;
        break;
      case 125:
        m_omniMask |= bit;
        type = poly ? ECChannelMode::kOmniOnPoly : ECChannelMode::kOmniOnMono;
        break;
      case 126:
        m_polyMask &= (unsigned short)~bit;
        type = omni ? ECChannelMode::kOmniOnMono : ECChannelMode::kOmniOffMono;
        // In a mono message the second data byte is the number of channels to use.
        data->SetMode4Channels(message.GetDataByte2());
        break;
      case 127:
        m_polyMask |= bit;
        type = omni ? ECChannelMode::kOmniOnPoly : ECChannelMode::kOmniOffPoly;
        break;
      // Another controller leaves the element's type as it was, but the message is still stored
      // and entered below.
      default: break;
    }
    if (type >= 0 && mode) mode->SetChannelModeType((BYTE)type);
    FCMidi copy(message.GetValue());
    data->SetMidiData(copy);
    data->SetBasicChannel((unsigned char)channel);
  }
  if (m_pSequence) m_pSequence->_InsertData(data);
  // One omni/poly setting per channel at a time: others of the same channel
  // at that time go.
  const int type = mode ? mode->GetChannelModeType() : -1;
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  ECPerformance* performance = m_pSequence ? m_pSequence->GetPerformance() : nullptr;
  // Types 5 to 8 are the omni/poly settings; the other types may share a time, so they skip the
  // search.
  if (type >= 5 && type <= 8 && conductor && performance && element->GetTime()) {
    ECTrack* staff = conductor->GetTrack(0, 0, 0);
    ACFindEvents find;
    find.AddEvtType(kChannelModeId);
    if (staff) find.Apply(staff);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      auto* other = dynamic_cast<ECChannelMode*>(find.GetEvents().GetNext(pos));
      // Times are compared by value, since each element has its own time object.
      if (!other || other == mode || !other->GetTime() || !(*other->GetTime() == *element->GetTime())) continue;
      if (other->GetChannelModeType() < 5 || other->GetChannelModeType() > 8) continue;
      auto* otherData = dynamic_cast<DCsqChannelMode*>(other->GetData(0, 0));
      if (!otherData || otherData->GetBasicChannel() != data->GetBasicChannel()) continue;
      (new CCRemove(other))->Apply(performance);
    }
  }
  return data;
}

DCsqBase* CMidiScoreMgr::_AddSystemMessage(ECBase* element, FCMidi& message) {
  auto* data = dynamic_cast<DCsqSysMsg*>(MakeData(element));
  if (!data) return nullptr;
  if (message.HasData()) {
    // System exclusive has to be caught first: its bytes do not fit the single value by which a
    // short message is copied.
    if (auto* sysEx = dynamic_cast<FCMidiSysEx*>(&message)) {
      data->SetSysExData(*sysEx);
    } else {
      FCMidi copy(message.GetValue());
      data->SetMidiData(copy);
    }
  }
  if (m_pSequence) m_pSequence->_InsertData(data);
  return data;
}

// Gives a new staff one device and channel, shared by its eight voices. While m_bPolyRecording is
// set, the voice maps and the gain stay as they are and the staff is only bound to the sequence.
DCsqBase* CMidiScoreMgr::_AddStaff(ECBase* element) {
  auto* data = dynamic_cast<DCsqTrack*>(MakeData(element));
  if (!data) return nullptr;
  if (!m_bPolyRecording) {
    int device = 0;
    int channel = 0;
    // The new staff's own (default) voice maps take no channel from it.
    for (unsigned v = 0; v < 8; ++v)
      if (MCVoiceMap* map = data->GetVoiceMap(v)) map->SetDevice(kNoDevice);
    MCConflictMgr conflicts(m_pSequence);
    conflicts.GetNextAvailable(device, channel, 5);
    for (unsigned v = 0; v < 8; ++v) {
      if (MCVoiceMap* map = data->GetVoiceMap(v)) {
        map->SetDevice(device);
        map->SetChannel(channel);
      }
    }
  }
  data->SetSequence(m_pSequence);
  if (!m_bPolyRecording) data->SetTrackGain(data->GetTrackGain());
  return data;
}

// Enters the notes of a tuplet from one played message, moved as a group so that the tuplet starts
// on the played key.
void CMidiScoreMgr::_AddTuplet(ECBase* element, FCMidi& message) {
  const bool played = message.HasData() != 0;
  const int playedKey = played ? message.GetDataByte1() : 0;
  ACFindEvents find;
  find.AddEvtType(kNoteId);
  find.Apply(element);
  int firstKey = -1;
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* note = find.GetEvents().GetNext(pos);
    if (!note || note == element) continue;
    auto* data = dynamic_cast<DCsqNote*>(note->GetData(0, 0));
    // A note without a pitch takes the message as it came, and without a played key each note
    // keeps its own data. Neither case sets firstKey.
    if (!data || !data->GetNoteOnData().HasData() || !played) {
      AddEventData(note, message);
      continue;
    }
    // The notes keep their intervals; the first that sounds takes the key played.
    const int key = data->GetNoteOnData().GetDataByte1();
    if (firstKey < 0) firstKey = key;
    // With keys 60, 64 and 67 and key 62 played, the shift is 2 and the notes become 62, 66 and
    // 69.
    int shifted = key + (playedKey - firstKey);
    // Clamping keeps the data byte within MIDI's 0 to 127; at the edges the intervals shrink and
    // notes can land on the same key.
    if (shifted < 0) shifted = 0;
    if (shifted > 127) shifted = 127;
    FCMidi copy(message.GetValue());
    copy.SetDataByte1((unsigned char)shifted);
    AddEventData(note, copy);
  }
}

// Hands the envelope to the manager of its track and voice. If the track's record is no DCsqStaff
// or the voice is negative, nothing happens and the caller is not told.
void CMidiScoreMgr::_AddEnvelope(ECBase* element) {
  auto* envelope = dynamic_cast<ECEnvelope*>(element);
  if (!envelope || !m_pSequence) return;
  const int track = element->GetTrack();
  const int voice = element->GetVoice();
  auto* staff = dynamic_cast<DCsqStaff*>(DCsqTrack::GetTrackData((unsigned)track, DCsqTrack::kStaff, m_pSequence));
  CMidiEnvelopeMgr* manager = staff && voice >= 0 ? staff->GetMidiEnvelopeMgr((unsigned)voice, 1) : nullptr;
  if (manager) manager->AddEnvelope(envelope);
}
