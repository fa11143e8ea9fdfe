// CSeqEvent: one timed output event of the engine, as the engine data of an
// element produces it, before the filters and before it becomes device data.
#pragma once

#include "kernwood/spine/FCValues.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"
#include "platform/types.h"
#include "portlane/CMDEventData.h"

class DCsqBase;
class DCsqTrack;
class ECBase;
class MCVoiceMap;

class CSeqEvent {
 public:
  // Data types (bits 0-7 of the kind word).
  enum {
    kNone = 0,
    kMidi = 1,
    kDouble = 2,
    kNote = 3,
    kNRPN = 4,
    kRPN = 5,
    kPatch = 6,
    kSysEx = 7,
    kMeta = 8,
    kWaveParam = 9,
    kWaveStart = 10,
    kTiming = 13,
    kChannelMode = 14,
  };
  // Bit 9: the note-off of a note of no length, which must follow its own
  // note-on; its device event carries kFollowsNoteOn in its extra word.
  enum : DWORD { kTypeMask = 0xFF, kMutedBit = 0x100, kFollowsOnBit = 0x200 };
  static constexpr DWORD_PTR kFollowsNoteOn = 1;
  // Bit 16 of a patch's parameter number: the file it came from stated its
  // bank select, which a MIDI file written again keeps even for bank 0; its
  // two bank controllers carry kBankStated in their extra words, as does a
  // bank select of its own (a controller point of number 0 or 32).
  static constexpr unsigned long kBankStatedParameter = 0x10000;
  static constexpr DWORD_PTR kBankStated = 2;
  // A parameter value made from a MIDI file carries, from this bit of its
  // parameter word on, which of its six messages the file held
  // (kHeldSelectMsb ...); the device events of the others carry kNotInFile,
  // and a MIDI file written back leaves them out.
  static constexpr int kHeldShift = 17;
  static constexpr DWORD_PTR kNotInFile = 3;

  // Type 0, no element, no track, parameter number 0.
  CSeqEvent();
  // Every field; a wave start gets its own copy of its parameter block.
  CSeqEvent(const CSeqEvent& other);
  CSeqEvent& operator=(const CSeqEvent& other);
  // A wave start frees the parameter block it owns.
  ~CSeqEvent();

  int GetDataType() const { return (int)(m_dwKind & kTypeMask); }
  int IsMuted() const { return (m_dwKind & kMutedBit) ? 1 : 0; }
  void SetMuted(int muted) { m_dwKind = (m_dwKind & ~(DWORD)kMutedBit) | ((muted & 1) ? (DWORD)kMutedBit : 0u); }

  MCTime& GetTimeStamp() { return m_timeStamp; }
  void SetTimeStamp(MCTime& time) { m_timeStamp = time; }
  MCTime& GetDuration() { return m_duration; }
  void SetDuration(MCTime& duration) { m_duration = duration; }
  MCVoiceTrack& GetVoiceTrack() { return m_voiceTrack; }
  void SetVoiceTrack(MCVoiceTrack& word) { m_voiceTrack = word; }
  FCMidi& GetMidiData() { return m_midi; }
  FCMidiSysEx& GetSysExData() { return m_sysEx; }
  // The parameter number: (MSB << 8) | LSB.
  unsigned long& GetPNSubType() { return m_dwParameter; }
  unsigned long& GetValue() { return m_dwValue; }
  // A note's release velocity is its value word.
  unsigned long& GetVelocityOff() { return m_dwValue; }
  MD_WaveParams* GetWaveParams() const { return reinterpret_cast<MD_WaveParams*>(m_dwValue); }
  ECBase* GetBaseEvent() const { return m_pBaseEvent; }
  void SetBaseEvent(ECBase* event) { m_pBaseEvent = event; }
  DCsqTrack* GetTrack() const { return m_pTrack; }
  void SetTrack(DCsqTrack* track) { m_pTrack = track; }
  // The engine data of a meta event.
  DCsqBase* GetMetaData() const { return reinterpret_cast<DCsqBase*>(m_dwValue); }

  // Each setter sets the type and the fields it names; the others stay.
  void SetMidiEvent(FCMidi& midi, ECBase* event, DCsqTrack* track, MCTime& time, MCVoiceTrack word);
  // A 14-bit controller: midi is the MSB controller message.
  void SetDoubleEvent(FCMidi& midi, unsigned long value, ECBase* event, DCsqTrack* track, MCTime& time,
                      MCVoiceTrack word);
  void SetNoteEvent(FCMidi& noteOn, unsigned long velocityOff, MCTime& duration, ECBase* event, DCsqTrack* track,
                    MCTime& time, MCVoiceTrack word);
  void SetNRPNEvent(unsigned long msb, unsigned long lsb, unsigned long value, ECBase* event, DCsqTrack* track,
                    MCTime& time, MCVoiceTrack word);
  void SetRPNEvent(unsigned long msb, unsigned long lsb, unsigned long value, ECBase* event, DCsqTrack* track,
                   MCTime& time, MCVoiceTrack word);
  // midi is the program change.
  void SetPatchEvent(FCMidi& program, unsigned long bankMSB, unsigned long bankLSB, ECBase* event, DCsqTrack* track,
                     MCTime& time, MCVoiceTrack word);
  void SetSysExEvent(FCMidiSysEx& sysEx, ECBase* event, DCsqTrack* track, MCTime& time, MCVoiceTrack word);
  // Addressed to the device directly (held in the value word).
  void SetChannelModeEvent(FCMidi& midi, ECBase* event, unsigned device, MCTime& time);
  // The parameter block passes on with the event (not owned by it).
  void SetWaveParamEvent(MD_WaveParams* params, ECBase* event, DCsqTrack* track, MCTime& time, MCVoiceTrack word);
  // The event takes over the parameter block and frees it.
  void SetWaveStartEvent(MD_WaveParams* params, ECBase* event, DCsqTrack* track, MCTime& time, MCVoiceTrack word);
  // A message for every MIDI output (clock, start, stop, song position).
  void SetTimingEvent(FCMidi& midi, MCTime& time);
  void SetMetaEvent(DCsqBase* data, MCTime& time, DCsqTrack* track);

  // A note becomes its note-on (this event) and a separate note-off at the
  // note's end, which is returned and belongs to the caller; null for any
  // other kind of event or when it cannot be made. A release velocity of 0 leaves a note-on of velocity 0.
  CSeqEvent* SplitNoteOff();
  // Appends the device events of this event to list; device is the output
  // for events that no voice map routes. A muted event and a whole note
  // produce nothing.
  void ConvertData(CTypedPtrList<CPtrList, CMDEventData*>& list, int device);

 protected:
  // The device event of one message: the map's device and channel, or the
  // given device and the message's own channel; time in whole ms.
  void _WrapMidiData(CMDEventData* data, MCVoiceMap* map, FCMidi& midi, int device,
                     CTypedPtrList<CPtrList, CMDEventData*>& list, MCTime& time);
  // Frees a wave start's block (the event then holds none).
  void _ReleaseOwned();
  // The parameter controller sequence of an RPN (base 100) or NRPN (98).
  void _ConvertParameter(int base, MCVoiceMap* map, int device, CTypedPtrList<CPtrList, CMDEventData*>& list);
  void SetType(int type);

  DWORD m_dwKind;
  MCTime m_timeStamp;
  MCTime m_duration;
  ECBase* m_pBaseEvent;
  DCsqTrack* m_pTrack;
  MCVoiceTrack m_voiceTrack;
  FCMidi m_midi;
  FCMidiSysEx m_sysEx;
  unsigned long m_dwValue;  // wide enough for the pointer types
  unsigned long m_dwParameter;
};
