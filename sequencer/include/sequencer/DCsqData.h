// The engine data of single elements: MIDI messages, notes, system and
// channel-mode messages (which turn their element into events), keys, meters
// and texts (meta events of a MIDI file), tempo marks, wave clips, and the
// filter-holding data of articulations, dynamics and transpositions.
#pragma once

#include "kernwood/spine/FCValues.h"
#include "portlane/CMDEventData.h"
#include "sequencer/DCsqBase.h"

class DCsqMidi : public DCsqBase {
  DECLARE_SERIAL(DCsqMidi)
 public:
  DCsqMidi();
  DCsqMidi(const DCsqMidi& other);
  ~DCsqMidi() override;
  DCsqMidi& operator=(const DCsqMidi& other);
  int operator==(const DCsqMidi& other) const { return m_midi.GetValue() == other.m_midi.GetValue(); }
  int operator!=(const DCsqMidi& other) const { return !(*this == other); }

  // The message as its packed 32-bit value.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataMidi; }
  // One MIDI event with the stored message, unless the owner's track is ignored.
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;

  FCMidi& GetMidiData() { return m_midi; }
  void SetMidiData(FCMidi& midi) { m_midi = midi; }

 protected:
  FCMidi m_midi;
};

class DCsqBankLSB : public DCsqMidi {
  DECLARE_SERIAL(DCsqBankLSB)
 public:
  DataType GetClassType() override { return DataBankLSB; }
};

class DCsqBankMSB : public DCsqMidi {
  DECLARE_SERIAL(DCsqBankMSB)
 public:
  DataType GetClassType() override { return DataBankMSB; }
};

class DCsqProgram : public DCsqMidi {
  DECLARE_SERIAL(DCsqProgram)
 public:
  DataType GetClassType() override { return DataProgram; }
};

class DCsqNote : public DCsqMidi {
  DECLARE_SERIAL(DCsqNote)
 public:
  DCsqNote();
  DCsqNote(const DCsqNote& other);
  ~DCsqNote() override;
  DCsqNote& operator=(const DCsqNote& other);
  int operator==(const DCsqNote& other) const {
    return DCsqMidi::operator==(other) && m_noteOff.GetValue() == other.m_noteOff.GetValue();
  }
  int operator!=(const DCsqNote& other) const { return !(*this == other); }

  // The note-on, then the note-off message.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataNote; }
  // One note event, after whatever the filters of the owner's children add.
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;

  FCMidi& GetNoteOnData() { return m_midi; }
  void SetNoteOnData(FCMidi& midi) { m_midi = midi; }
  FCMidi& GetNoteOffData() { return m_noteOff; }
  void SetNoteOffData(FCMidi& midi) { m_noteOff = midi; }
  // Sets the key of both messages.
  void ChangeMidiPitch(int pitch);

 protected:
  FCMidi m_noteOff;
};

class DCsqSysMsg : public DCsqMidi {
  DECLARE_SERIAL(DCsqSysMsg)
 public:
  DCsqSysMsg();
  DCsqSysMsg(const DCsqSysMsg& other);
  ~DCsqSysMsg() override;
  DCsqSysMsg& operator=(const DCsqSysMsg& other);
  // Never equal.
  int operator==(const DCsqSysMsg&) const { return 0; }
  int operator!=(const DCsqSysMsg&) const { return 1; }

  // The short message, then the length of the system-exclusive bytes and the bytes.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataSysMsg; }
  // The short message when it has one, else the system-exclusive bytes.
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;

  FCMidiSysEx& GetSysExData() { return m_sysEx; }
  void SetSysExData(FCMidiSysEx& sysEx) { m_sysEx = sysEx; }

  // The longest system-exclusive message read from a document.
  static const UINT kMaxSysExLength = 0x0FFFFFFF;

 protected:
  FCMidiSysEx m_sysEx;
};

class DCsqChannelMode : public DCsqMidi {
  DECLARE_SERIAL(DCsqChannelMode)
 public:
  // The mode-4 channel count that stands for every channel.
  enum : unsigned char { kAllChannels = 255 };

  DCsqChannelMode();
  DCsqChannelMode(const DCsqChannelMode& other);
  ~DCsqChannelMode() override;
  DCsqChannelMode& operator=(const DCsqChannelMode& other);
  int operator==(const DCsqChannelMode& other) const {
    return m_nDevice == other.m_nDevice && m_nBasicChannel == other.m_nBasicChannel &&
           m_nMode4Channels == other.m_nMode4Channels;
  }
  int operator!=(const DCsqChannelMode& other) const { return !(*this == other); }

  // The message, the basic channel and the mode-4 channel count (not the device).
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataChannelMode; }
  // One or two controller messages addressed to the stored device.
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;

  void SetBasicChannel(unsigned char channel) { m_nBasicChannel = channel; }
  unsigned char GetBasicChannel() const { return m_nBasicChannel; }
  void SetMode4Channels(unsigned char count) { m_nMode4Channels = count; }
  unsigned char GetMode4Channels() const { return m_nMode4Channels; }
  void SetDevice(unsigned char device) { m_nDevice = device; }
  unsigned char GetDevice() const { return m_nDevice; }

  // The value byte of the mono-on controller for a stored count: 0 (every
  // channel) for kAllChannels, else the stored byte plus one (the editor
  // stores the chosen count less one), at most 16.
  static unsigned char MonoOnValue(unsigned char stored);

 protected:
  unsigned char m_nMode4Channels;
  unsigned char m_nBasicChannel;
  unsigned char m_nDevice;
};

// Keys and meters produce a meta event while a MIDI file is written.
class DCsqKey : public DCsqBase {
  DECLARE_SERIAL(DCsqKey)
 public:
  DataType GetClassType() override { return DataKey; }
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;
};

class DCsqMeter : public DCsqBase {
  DECLARE_SERIAL(DCsqMeter)
 public:
  DataType GetClassType() override { return DataMeter; }
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;
};

class DCsqText : public DCsqBase {
  DECLARE_SERIAL(DCsqText)
 public:
  DataType GetClassType() override { return DataText; }
  // A meta event while a MIDI file is written; texts that name the music or
  // its tracks are not written again when play came back to the start.
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;
  // Whether a text of the type is written on every pass through the start.
  static int IsRepeatedTextType(int type);
};

class DCsqLyric : public DCsqText {
  DECLARE_SERIAL(DCsqLyric)
 public:
  DataType GetClassType() override { return DataLyric; }
  // Lyrics are not played; a MIDI file gets them as lyric events.
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;
};

class DCsqTempo : public DCsqBase {
  DECLARE_SERIAL(DCsqTempo)
 public:
  DCsqTempo();
  DCsqTempo(const DCsqTempo& other);
  ~DCsqTempo() override;
  DCsqTempo& operator=(const DCsqTempo& other);
  int operator==(const DCsqTempo& other) const { return m_fPercentChange == other.m_fPercentChange; }
  int operator!=(const DCsqTempo& other) const { return !(*this == other); }

  // Nothing of its own; old documents hold the percent change.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataTempo; }

  // The change of a gradual tempo mark, signed by the mark's type.
  float GetPercentChange();

 protected:
  void ValidatePercentChange();

  float m_fPercentChange;
};

class DCsqWave : public DCsqBase {
  DECLARE_SERIAL(DCsqWave)
 public:
  DCsqWave();
  DCsqWave(const DCsqWave& other);
  ~DCsqWave() override;
  DCsqWave& operator=(const DCsqWave& other);
  // Never equal.
  int operator==(const DCsqWave&) const { return 0; }
  int operator!=(const DCsqWave&) const { return 1; }

  // Pan, volume and frequency.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataWave; }
  // A wave parameter event with the wave track's sound, outside MIDI-file writing.
  void GetEventData(CSeqEventList& list, CSequence* sequence) override;

  MD_DSParams& GetDSParams() { return m_dsParams; }
  void SetDSParams(MD_DSParams& params) { m_dsParams = params; }

 protected:
  MD_DSParams m_dsParams;
};

class DCsqFilter : public DCsqBase {
  DECLARE_SERIAL(DCsqFilter)
 public:
  DCsqFilter();
  // The base part; a filter is never shared or copied.
  DCsqFilter(const DCsqFilter& other);
  ~DCsqFilter() override;
  DCsqFilter& operator=(const DCsqFilter& other);
  int operator==(const DCsqFilter& other) const { return DCsqBase::operator==(other); }
  int operator!=(const DCsqFilter& other) const { return !(*this == other); }

  // Nothing of its own; old documents hold a list of old filters, thrown away.
  void Serialize(CArchive& ar) override;
  DCBase* Copy(CObject* source) override;
  DataType GetClassType() override { return DataFilter; }
  LCsqBase* GetFilter() override { return m_pFilter; }

 protected:
  // Reads the old filter list of documents of versions 0 to 2.
  static void ReadOldFilters(CArchive& ar);

  LCsqBase* m_pFilter;  // owned
};

class DCsqAccent : public DCsqFilter {
  DECLARE_SERIAL(DCsqAccent)
 public:
  DCsqAccent() = default;
  DCsqAccent(const DCsqAccent& other) : DCsqFilter(other) {}

  // The DCsqFilter form, then the filter object.
  void Serialize(CArchive& ar) override;
  // The base links, then the filter is made to match the owner.
  void PostSerialize(CArchive& ar) override;
  // Makes the articulation filter when there is none, from the owner; enables it.
  void SetOwner(ECBase* owner) override;
  DataType GetClassType() override { return DataAccent; }
};

class DCsqDynamic : public DCsqFilter {
  DECLARE_SERIAL(DCsqDynamic)
 public:
  DCsqDynamic() : m_fPercentChange(0.0f) {}
  DCsqDynamic(const DCsqDynamic& other) : DCsqFilter(other), m_fPercentChange(0.0f) {}

  void Serialize(CArchive& ar) override;
  DataType GetClassType() override { return DataDynamic; }

  // The velocity factor of a dynamic mark's type.
  static float GetMultiplierForType(unsigned char type);
  float GetPercentChange() const { return m_fPercentChange; }
  // The controller message the mark played in documents of versions 0 to 2
  // (its level in data byte 2), which the upgrade gives the mark; empty
  // otherwise.
  const FCMidi& GetOldMessage() const { return m_oldMessage; }

 protected:
  float m_fPercentChange;  // only ever read from old documents
  FCMidi m_oldMessage;     // likewise
};

class DCsqTranspose : public DCsqFilter {
  DECLARE_SERIAL(DCsqTranspose)
 public:
  void Serialize(CArchive& ar) override;
  DataType GetClassType() override { return DataTranspose; }
};
