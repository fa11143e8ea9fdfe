/*
 * Holds one sequencer event and turns it into the device events that play it. The setters fill the
 * fields, and the kind in m_dwKind decides what m_dwValue means: a 14-bit value, a release
 * velocity, a device number or a pointer. ConvertData reads the fields back and appends device
 * events to the caller's list. A note has to pass through SplitNoteOff first, since ConvertData
 * yields nothing for kNote. Only a wave start owns the block its value points to, so copying,
 * assigning, retyping and destroying all check for that kind.
 */
#include "sequencer/CSeqEvent.h"

#include <new>

#include "portlane/CPortlane.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"

namespace {

// Gives each wave start a block of its own, so that two events never free the same one; a zero
// value gives null.
MD_WaveParams* CopyBlock(unsigned long value) {
  const MD_WaveParams* block = reinterpret_cast<const MD_WaveParams*>(value);
  return block ? new MD_WaveParams(*block) : nullptr;
}

// Whole ms of a time in seconds; a time before 0 goes out at once (0).
DWORD Milliseconds(MCTime& time) {
  const float ms = time.GetSeconds() * 1000.0f;
  // The negated comparison also sends a NaN to 0.
  if (!(ms > 0.0f)) return 0;
  // 4294967040 is the largest float below 2 to the 32nd and equals 0xFFFFFF00. A larger float does
  // not fit a DWORD, and casting it is undefined.
  if (ms >= 4294967040.0f) return 0xFFFFFF00u;
  // The fraction is cut off, not rounded: 1234.5 becomes 1234.
  return (DWORD)ms;
}

// Packs a short message with the status in the low byte: channel 2, controller 7 and value 100
// give 0x6407B2. The masks keep a number that is too large from spilling into the next byte.
DWORD ControlChange(int channel, int controller, int value) {
  return (DWORD)(0xB0 | (channel & 0x0F)) | ((DWORD)(controller & 0x7F) << 8) | ((DWORD)(value & 0x7F) << 16);
}

}  // namespace

CSeqEvent::CSeqEvent() : m_dwKind(0), m_pBaseEvent(nullptr), m_pTrack(nullptr), m_dwValue(0), m_dwParameter(0) {}

CSeqEvent::CSeqEvent(const CSeqEvent& other)
    : m_dwKind(other.m_dwKind),
      m_timeStamp(other.m_timeStamp),
      m_duration(other.m_duration),
      m_pBaseEvent(other.m_pBaseEvent),
      m_pTrack(other.m_pTrack),
      m_voiceTrack(other.m_voiceTrack),
      m_midi(other.m_midi),
      m_sysEx(other.m_sysEx),
      m_dwValue(other.m_dwValue),
      m_dwParameter(other.m_dwParameter) {
  // The initializer copied the other event's pointer; it has to be replaced, or both destructors
  // would free one block.
  if (GetDataType() == kWaveStart) m_dwValue = reinterpret_cast<unsigned long>(CopyBlock(other.m_dwValue));
}

CSeqEvent& CSeqEvent::operator=(const CSeqEvent& other) {
  // Without this test a self-assignment would free the block and then copy from it.
  if (this == &other) return *this;
  // Comes before m_dwKind changes, because _ReleaseOwned goes by the current kind.
  _ReleaseOwned();
  m_dwKind = other.m_dwKind;
  m_timeStamp = other.m_timeStamp;
  m_duration = other.m_duration;
  m_pBaseEvent = other.m_pBaseEvent;
  m_pTrack = other.m_pTrack;
  m_voiceTrack = other.m_voiceTrack;
  m_midi = other.m_midi;
  m_sysEx = other.m_sysEx;
  m_dwValue = other.m_dwValue;
  m_dwParameter = other.m_dwParameter;
  if (GetDataType() == kWaveStart) m_dwValue = reinterpret_cast<unsigned long>(CopyBlock(other.m_dwValue));
  return *this;
}

CSeqEvent::~CSeqEvent() { _ReleaseOwned(); }

void CSeqEvent::_ReleaseOwned() {
  if (GetDataType() != kWaveStart) return;
  delete reinterpret_cast<MD_WaveParams*>(m_dwValue);
  m_dwValue = 0;
}

void CSeqEvent::SetType(int type) {
  // A wave start that becomes another kind gives up its block first, so the
  // value word never holds a block that nobody frees.
  if (GetDataType() == kWaveStart && type != kWaveStart) _ReleaseOwned();
  // Bits outside the type mask survive a change of kind.
  m_dwKind = (m_dwKind & ~kTypeMask) | ((DWORD)type & kTypeMask);
}

void CSeqEvent::SetMidiEvent(FCMidi& midi, ECBase* event, DCsqTrack* track, MCTime& time, MCVoiceTrack word) {
  SetType(kMidi);
  m_midi = midi;
  m_pBaseEvent = event;
  m_pTrack = track;
  m_timeStamp = time;
  m_voiceTrack = word;
}

void CSeqEvent::SetDoubleEvent(FCMidi& midi, unsigned long value, ECBase* event, DCsqTrack* track, MCTime& time,
                               MCVoiceTrack word) {
  SetMidiEvent(midi, event, track, time, word);
  // SetMidiEvent leaves the kind at kMidi, so the final kind is set after it.
  SetType(kDouble);
  m_dwValue = value;
}

// The release velocity waits in m_dwValue and the length in m_duration until SplitNoteOff makes a
// second event of them.
void CSeqEvent::SetNoteEvent(FCMidi& noteOn, unsigned long velocityOff, MCTime& duration, ECBase* event,
                             DCsqTrack* track, MCTime& time, MCVoiceTrack word) {
  SetType(kNote);
  m_midi = noteOn;
  m_dwValue = velocityOff;
  m_duration = duration;
  m_pBaseEvent = event;
  m_pTrack = track;
  m_timeStamp = time;
  m_voiceTrack = word;
}

void CSeqEvent::SetNRPNEvent(unsigned long msb, unsigned long lsb, unsigned long value, ECBase* event, DCsqTrack* track,
                             MCTime& time, MCVoiceTrack word) {
  SetType(kNRPN);
  // The two 7-bit halves sit a byte apart: msb 1 and lsb 8 give 0x0108. The assignment replaces
  // the whole word, so the held mask that _ConvertParameter reads has to be put in afterwards.
  m_dwParameter = ((msb & 0x7F) << 8) | (lsb & 0x7F);
  m_dwValue = value;
  m_pBaseEvent = event;
  m_pTrack = track;
  m_timeStamp = time;
  m_voiceTrack = word;
}

void CSeqEvent::SetRPNEvent(unsigned long msb, unsigned long lsb, unsigned long value, ECBase* event, DCsqTrack* track,
                            MCTime& time, MCVoiceTrack word) {
  SetNRPNEvent(msb, lsb, value, event, track, time, word);
  SetType(kRPN);
}

void CSeqEvent::SetPatchEvent(FCMidi& program, unsigned long bankMSB, unsigned long bankLSB, ECBase* event,
                              DCsqTrack* track, MCTime& time, MCVoiceTrack word) {
  SetMidiEvent(program, event, track, time, word);
  SetType(kPatch);
  // Replaces the whole word as well, so kBankStatedParameter has to be added after this call.
  m_dwParameter = ((bankMSB & 0x7F) << 8) | (bankLSB & 0x7F);
}

void CSeqEvent::SetSysExEvent(FCMidiSysEx& sysEx, ECBase* event, DCsqTrack* track, MCTime& time, MCVoiceTrack word) {
  SetType(kSysEx);
  m_sysEx = sysEx;
  m_pBaseEvent = event;
  m_pTrack = track;
  m_timeStamp = time;
  m_voiceTrack = word;
}

// The message is aimed at a device, not at a track's voice map, so m_dwValue carries the device
// number and m_pTrack is not set.
void CSeqEvent::SetChannelModeEvent(FCMidi& midi, ECBase* event, unsigned device, MCTime& time) {
  SetType(kChannelMode);
  m_midi = midi;
  m_pBaseEvent = event;
  m_timeStamp = time;
  m_dwValue = device;
}

// The block is not treated as the event's own: copies share the pointer and the destructor leaves
// it alone. ConvertData passes it to a device event that frees it, so only one of several copies
// may be converted.
void CSeqEvent::SetWaveParamEvent(MD_WaveParams* params, ECBase* event, DCsqTrack* track, MCTime& time,
                                  MCVoiceTrack word) {
  SetType(kWaveParam);
  m_dwValue = reinterpret_cast<unsigned long>(params);
  m_pBaseEvent = event;
  m_pTrack = track;
  m_timeStamp = time;
  m_voiceTrack = word;
}

// The event takes over params: copies get blocks of their own and the destructor frees this one. A
// different block held from before is freed first.
void CSeqEvent::SetWaveStartEvent(MD_WaveParams* params, ECBase* event, DCsqTrack* track, MCTime& time,
                                  MCVoiceTrack word) {
  if (GetDataType() == kWaveStart && reinterpret_cast<MD_WaveParams*>(m_dwValue) != params) _ReleaseOwned();
  SetWaveParamEvent(params, event, track, time, word);
  m_dwKind = (m_dwKind & ~kTypeMask) | (DWORD)kWaveStart;
}

void CSeqEvent::SetTimingEvent(FCMidi& midi, MCTime& time) {
  SetType(kTiming);
  m_midi = midi;
  m_timeStamp = time;
}

// The record is only pointed to, and the device event made from this one carries the same pointer,
// so the record has to outlive both.
void CSeqEvent::SetMetaEvent(DCsqBase* data, MCTime& time, DCsqTrack* track) {
  SetType(kMeta);
  m_dwValue = reinterpret_cast<unsigned long>(data);
  m_timeStamp = time;
  m_pTrack = track;
}

// Turns a note into its note-on and returns a new event, owned by the caller, for the release. For
// another kind, or when memory runs out, it returns null and leaves this event unchanged.
CSeqEvent* CSeqEvent::SplitNoteOff() {
  if (GetDataType() != kNote) return nullptr;
  CSeqEvent* off = new (std::nothrow) CSeqEvent(*this);
  if (!off) return nullptr;
  SetType(kMidi);
  off->SetType(kMidi);
  off->m_timeStamp += m_duration;
  // Without a positive length the release does not fall after the note-on by time, so the flag
  // records that it belongs behind it.
  if (!(m_duration > MCTime::TimeZero())) off->m_dwKind |= kFollowsOnBit;
  // With release velocity 64, a note-on of 0x643C90 gets the release 0x403C80. With 0 the release
  // is 0x003C90, a note-on with velocity 0, which MIDI also reads as a note-off.
  if (m_dwValue != 0) {
    off->m_midi.SetStatusMSB(0x80);
    off->m_midi.SetDataByte2((unsigned char)(m_dwValue & 0x7F));
  } else {
    off->m_midi.SetDataByte2(0);
  }
  return off;
}

// With a voice map, the map decides device and channel; the device argument counts only without
// one. The list takes the device event.
void CSeqEvent::_WrapMidiData(CMDEventData* data, MCVoiceMap* map, FCMidi& midi, int device,
                              CTypedPtrList<CPtrList, CMDEventData*>& list, MCTime& time) {
  data->SetMidiData(midi.GetValue());
  data->SetTimeStamp(Milliseconds(time));
  if (map)
    data->SetDevChan((int)map->GetDevice(), (int)map->GetChannel());
  else
    data->SetDevice(device);
  list.AddTail(data);
}

// Sends a parameter change as six controllers whose order matters: select the parameter, write the
// two halves of its value, then select 127/127, the null parameter, so that later data entry
// changes nothing. The base is 98 for NRPN and 100 for RPN.
void CSeqEvent::_ConvertParameter(int base, MCVoiceMap* map, int device, CTypedPtrList<CPtrList, CMDEventData*>& list) {
  const int channel = map ? (int)map->GetChannel() : 0;
  const int msb = (int)((m_dwParameter >> 8) & 0x7F);
  const int lsb = (int)(m_dwParameter & 0x7F);
  // RPN 0/0 with value 256 gives controllers 101=0, 100=0, 6=2, 38=0, 101=127 and 100=127.
  const int steps[6][2] = {{base + 1, msb}, {base, lsb}, {6, (int)(m_dwValue >> 7)}, {38, (int)(m_dwValue & 0x7F)},
                           {base + 1, 127}, {base, 127}};
  // One bit per step, the lowest for the first; zero means there is no mask and no step is marked.
  const unsigned held = (unsigned)(m_dwParameter >> kHeldShift) & 0x3F;
  for (int i = 0; i < 6; ++i) {
    CMDEventData* data = new (std::nothrow) CMDEventData;
    if (!data) return;
    FCMidi message(ControlChange(channel, steps[i][0], steps[i][1]));
    _WrapMidiData(data, map, message, device, list, m_timeStamp);
    // With a mask of 0x0F all six messages are still listed, but the two closing ones carry
    // kNotInFile.
    if (held && !(held & (1u << i))) data->m_dwExtra = kNotInFile;
  }
}

void CSeqEvent::ConvertData(CTypedPtrList<CPtrList, CMDEventData*>& list, int device) {
  if (IsMuted()) return;
  MCVoiceMap* map = nullptr;
  // A converted voice track uses map 15 in place of its voice number.
  if (m_pTrack) map = m_pTrack->GetVoiceMap(m_voiceTrack.IsConverted() ? 15u : m_voiceTrack.GetVoice());
  switch (GetDataType()) {
    case kMidi: {
      CMDEventData* data = new (std::nothrow) CMDEventData;
      if (data) {
        _WrapMidiData(data, map, m_midi, device, list, m_timeStamp);
        // m_dwExtra takes one mark here, and following a note-on goes before a stated bank.
        if (m_dwKind & kFollowsOnBit)
          data->m_dwExtra = kFollowsNoteOn;
        else if (m_dwParameter & kBankStatedParameter)
          data->m_dwExtra = kBankStated;
      }
      break;
    }
    case kDouble: {
      // The coarse half goes to the controller itself and the fine half to the one 32 above: value
      // 1000 on controller 1 gives 7 on controller 1 and 104 on controller 33.
      FCMidi high(m_midi);
      high.SetDataByte2((unsigned char)((m_dwValue >> 7) & 0x7F));
      FCMidi low(m_midi);
      low.SetDataByte1((unsigned char)((m_midi.GetDataByte1() + 32) & 0x7F));
      low.SetDataByte2((unsigned char)(m_dwValue & 0x7F));
      for (FCMidi* message : {&high, &low}) {
        CMDEventData* data = new (std::nothrow) CMDEventData;
        if (!data) return;
        _WrapMidiData(data, map, *message, device, list, m_timeStamp);
      }
      break;
    }
    case kNRPN: _ConvertParameter(98, map, device, list); break;
    case kRPN: _ConvertParameter(100, map, device, list); break;
    case kPatch: {
      const int channel = map ? (int)map->GetChannel() : 0;
      FCMidi bankMSB(ControlChange(channel, 0, (int)((m_dwParameter >> 8) & 0x7F)));
      FCMidi bankLSB(ControlChange(channel, 32, (int)(m_dwParameter & 0x7F)));
      // A bank select takes effect with the next program change, so both bank halves have to go
      // out before the program.
      for (FCMidi* message : {&bankMSB, &bankLSB, &m_midi}) {
        CMDEventData* data = new (std::nothrow) CMDEventData;
        if (!data) return;
        _WrapMidiData(data, map, *message, device, list, m_timeStamp);
        if (message != &m_midi && (m_dwParameter & kBankStatedParameter)) data->m_dwExtra = kBankStated;
      }
      break;
    }
    case kSysEx: {
      if (!m_sysEx.GetSysExBuf() || m_sysEx.GetSysExBufLength() == 0) break;
      CMDEventData* data = new (std::nothrow) CMDEventData;
      if (!data) return;
      data->SetSysExData(m_sysEx.GetSysExBuf(), m_sysEx.GetSysExBufLength());
      data->SetTimeStamp(Milliseconds(m_timeStamp));
      data->SetDevice(map ? (int)map->GetDevice() : device);
      list.AddTail(data);
      break;
    }
    case kMeta: {
      CMDEventData* data = new (std::nothrow) CMDEventData;
      if (!data) return;
      data->SetFileMeta((DWORD_PTR)m_dwValue);
      data->SetTimeStamp(Milliseconds(m_timeStamp));
      list.AddTail(data);
      break;
    }
    case kWaveParam: {
      // The block passes to the device event, which frees it.
      MD_WaveParams* block = GetWaveParams();
      if (!block) break;
      CMDEventData* data = new (std::nothrow) CMDEventData;
      if (!data) return;
      // Cleared only once the device event exists, so a failed allocation leaves the pointer in
      // this event.
      m_dwValue = 0;
      data->SetWaveData(block);
      data->SetTimeStamp(Milliseconds(m_timeStamp));
      data->SetDevice(map ? (int)map->GetDevice() : device);
      list.AddTail(data);
      break;
    }
    case kWaveStart: {
      MD_WaveParams* block = GetWaveParams();
      if (!block) break;
      CMDEventData* data = new (std::nothrow) CMDEventData;
      if (!data) return;
      // Unlike with kWaveParam, m_dwValue is not cleared: this event goes on owning the block and
      // frees it later.
      data->SetWaveStart(block);
      data->SetTimeStamp(Milliseconds(m_timeStamp));
      CPortlane* portlane = CPortlane::GetPortlane();
      data->SetDevice(portlane ? portlane->GetTimingDeviceNum() : 0);
      list.AddTail(data);
      break;
    }
    case kTiming: {
      CPortlane* portlane = CPortlane::GetPortlane();
      const int outputs = portlane ? portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT) : 0;
      // Each MIDI output gets its own copy, from the last to the first, without a voice map.
      // Without a CPortlane the count is 0 and nothing is listed.
      for (int out = outputs - 1; out >= 0; --out) {
        CMDEventData* data = new (std::nothrow) CMDEventData;
        if (!data) return;
        _WrapMidiData(data, nullptr, m_midi, out, list, m_timeStamp);
      }
      break;
    }
    case kChannelMode: {
      CMDEventData* data = new (std::nothrow) CMDEventData;
      // The device stored by SetChannelModeEvent is used here, not the argument.
      if (data) _WrapMidiData(data, nullptr, m_midi, (int)m_dwValue, list, m_timeStamp);
      break;
    }
    default: break;
  }
}
