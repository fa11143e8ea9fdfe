#include "sequencer/CSeqEvent.h"

CSeqEvent::CSeqEvent()
    : m_dwKind(0), m_pBaseEvent(nullptr), m_pTrack(nullptr), m_dwValue(0), m_dwParameter(0) {}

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
      m_dwParameter(other.m_dwParameter) {}

CSeqEvent& CSeqEvent::operator=(const CSeqEvent& other) {
  if (this == &other) return *this;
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
  return *this;
}

CSeqEvent::~CSeqEvent() = default;

void CSeqEvent::SetMidiEvent(FCMidi& midi, ECBase* event, DCsqTrack* track, MCTime& time, MCVoiceTrack word) {
  SetType(kMidi);
  m_midi = midi;
  m_pBaseEvent = event;
  m_pTrack = track;
  m_timeStamp = time;
  m_voiceTrack = word;
}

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

void CSeqEvent::SetSysExEvent(FCMidiSysEx& sysEx, ECBase* event, DCsqTrack* track, MCTime& time,
                              MCVoiceTrack word) {
  SetType(kSysEx);
  m_sysEx = sysEx;
  m_pBaseEvent = event;
  m_pTrack = track;
  m_timeStamp = time;
  m_voiceTrack = word;
}

void CSeqEvent::SetChannelModeEvent(FCMidi& midi, ECBase* event, unsigned device, MCTime& time) {
  SetType(kChannelMode);
  m_midi = midi;
  m_pBaseEvent = event;
  m_timeStamp = time;
  m_dwValue = device;
}

void CSeqEvent::SetWaveParamEvent(MD_WaveParams* params, ECBase* event, DCsqTrack* track, MCTime& time,
                                  MCVoiceTrack word) {
  SetType(kWaveParam);
  m_dwValue = reinterpret_cast<unsigned long>(params);
  m_pBaseEvent = event;
  m_pTrack = track;
  m_timeStamp = time;
  m_voiceTrack = word;
}

void CSeqEvent::SetMetaEvent(DCsqBase* data, MCTime& time, DCsqTrack* track) {
  SetType(kMeta);
  m_dwValue = reinterpret_cast<unsigned long>(data);
  m_timeStamp = time;
  m_pTrack = track;
}

CSeqEvent* CSeqEvent::SplitNoteOff() {
  if (GetDataType() != kNote) return nullptr;
  auto* noteOff = new CSeqEvent(*this);
  FCMidi message;
  message.SetStatusByte((unsigned char)(0x80 | m_midi.GetStatusLSB()));
  message.SetDataByte1(m_midi.GetDataByte1());
  message.SetDataByte2((unsigned char)(m_dwValue > 127 ? 127 : m_dwValue));
  MCTime end = m_timeStamp + m_duration;
  noteOff->SetMidiEvent(message, m_pBaseEvent, m_pTrack, end, m_voiceTrack);
  noteOff->m_duration = MCTime(0.0f);
  noteOff->m_dwValue = 0;
  return noteOff;
}
