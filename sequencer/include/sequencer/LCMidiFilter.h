// The MIDI filter records of older documents (file versions 0 to 2). They are
// only read: the engine data that holds them keeps what it still needs (the
// devices and channels of a voice map) and throws the records away. None of
// them is ever applied to MIDI data.
#pragma once

#include "kernwood/registry/LCBase.h"
#include "kernwood/spine/MCTime.h"

class DCsqStaff;

class LCMidiFilter : public LCBase {
  DECLARE_SERIAL(LCMidiFilter)
 public:
  LCMidiFilter();
  LCMidiFilter(const LCMidiFilter& other);
  ~LCMidiFilter() override;
  LCMidiFilter& operator=(const LCMidiFilter& other);

  // Enabled and priority bytes.
  void Serialize(CArchive& ar) override;
  LCBase* Copy(CObject* other) override;
  virtual void UpdateParametersFrom(class ECBase* element);

  MCTime& GetBeginTime() { return m_beginTime; }
  void SetBeginTime(const MCTime& time) { m_beginTime = time; }
  MCTime& GetEndTime() { return m_duration; }
  void SetEndTime(const MCTime& time) { m_duration = time; }

  // The two times.
  int operator==(const LCMidiFilter& other) const;
  int operator!=(const LCMidiFilter& other) const { return !(*this == other); }

 protected:
  MCTime m_beginTime;  // not stored
  MCTime m_duration;   // not stored
};

class LCMidiAccent : public LCMidiFilter {
  DECLARE_SERIAL(LCMidiAccent)
 public:
  LCMidiAccent();
  LCMidiAccent(const LCMidiAccent& other);
  LCMidiAccent& operator=(const LCMidiAccent& other);

  // Enabled and priority; then, except in documents of version 0 written
  // with the first form of the class, the notes-off flag and three factors.
  void Serialize(CArchive& ar) override;
  LCBase* Copy(CObject* other) override;

  float GetDurationChange() const { return m_fDurationChange; }
  void SetDurationChange(float value) { m_fDurationChange = value; }
  float GetVelocityOnChange() const { return m_fVelocityOnChange; }
  void SetVelocityOnChange(float value) { m_fVelocityOnChange = value; }
  float GetVelocityOffChange() const { return m_fVelocityOffChange; }
  void SetVelocityOffChange(float value) { m_fVelocityOffChange = value; }
  int ProcessesNotesOff() const { return m_bNotesOff; }
  void ProcessNotesOff(int on) { m_bNotesOff = (BYTE)(on ? 1 : 0); }

  int operator==(const LCMidiAccent& other) const;
  int operator!=(const LCMidiAccent& other) const { return !(*this == other); }

 protected:
  BYTE m_bNotesOff;
  float m_fDurationChange;
  float m_fVelocityOnChange;
  float m_fVelocityOffChange;
};

class LCMidiTranspose : public LCMidiFilter {
  DECLARE_SERIAL(LCMidiTranspose)
 public:
  // Lasts for ever; no interval.
  LCMidiTranspose();
  LCMidiTranspose(const LCMidiTranspose& other);
  LCMidiTranspose& operator=(const LCMidiTranspose& other);

  LCBase* Copy(CObject* other) override;

  int GetTransposition() const { return m_nTransposition; }
  void SetTransposition(int semitones) { m_nTransposition = semitones; }

  // The interval only.
  int operator==(const LCMidiTranspose& other) const { return m_nTransposition == other.m_nTransposition; }
  int operator!=(const LCMidiTranspose& other) const { return !(*this == other); }

 protected:
  int m_nTransposition;  // not stored
};

class LCMidiVelocity : public LCMidiFilter {
  DECLARE_SERIAL(LCMidiVelocity)
 public:
  LCMidiVelocity();
  LCMidiVelocity(const LCMidiVelocity& other);
  LCMidiVelocity& operator=(const LCMidiVelocity& other);

  // Enabled, priority, then a reference to the staff data that holds it.
  void Serialize(CArchive& ar) override;
  LCBase* Copy(CObject* other) override;

  BYTE GetDynamicType() const { return m_nDynamicType; }
  void SetDynamicType(BYTE type) { m_nDynamicType = type; }
  int GetVelocityExact() const { return m_bVelocityExact; }
  void SetVelocityExact(int exact) { m_bVelocityExact = (BYTE)(exact ? 1 : 0); }
  MCTime& GetStartTime() { return m_beginTime; }
  void SetStartTime(const MCTime& time) { m_beginTime = time; }
  MCTime& GetDuration() { return m_duration; }
  void SetDuration(const MCTime& duration) { m_duration = duration; }
  BYTE GetDynamicChange() const { return m_nDynamicChange; }
  void SetDynamicChange(BYTE change) { m_nDynamicChange = change; }
  BYTE GetInitialVelocity() const { return m_nInitialVelocity; }
  BYTE GetFinalVelocity() const { return m_nFinalVelocity; }
  // Both keep the low 7 bits; for a dynamic type without a duration the
  // other velocity follows.
  void SetInitialVelocity(BYTE velocity);
  void SetFinalVelocity(BYTE velocity);
  void SetPrepared(int prepared) { m_bPrepared = prepared; }
  int IsPrepared() const { return m_bPrepared; }
  DCsqStaff* GetStaffData() const { return m_pStaffData; }
  void SetStaffData(DCsqStaff* staff) { m_pStaffData = staff; }
  // Whether the dynamic type lasts over time (a crescendo and the like).
  int DynamicChanges() const;

  int operator==(const LCMidiVelocity& other) const;
  int operator!=(const LCMidiVelocity& other) const { return !(*this == other); }

 protected:
  DCsqStaff* m_pStaffData;  // not owned, the staff data that holds the record
  BYTE m_nDynamicType;
  BYTE m_bVelocityExact;
  BYTE m_nDynamicChange;
  BYTE m_nInitialVelocity;
  BYTE m_nFinalVelocity;
  int m_bPrepared;  // working value, not stored
};

class LCMidiVoiceMap : public LCMidiFilter {
  DECLARE_SERIAL(LCMidiVoiceMap)
 public:
  // Every voice on the default device, channel 0.
  LCMidiVoiceMap();
  LCMidiVoiceMap(const LCMidiVoiceMap& other);
  LCMidiVoiceMap& operator=(const LCMidiVoiceMap& other);

  // Enabled, priority, then a device and a channel (32 bits each) for voices
  // 0 to 7. A device that this machine does not have reads as the default.
  void Serialize(CArchive& ar) override;
  LCBase* Copy(CObject* other) override;

  // Voices outside 0 to 7 give the default device and channel 0.
  unsigned GetVoiceDevice(unsigned voice) const;
  unsigned GetVoiceChannel(unsigned voice) const;
  void SetVoiceDevChan(unsigned voice, unsigned device, unsigned channel);
  int AllVoiceMapsEqual() const;

  int operator==(const LCMidiVoiceMap& other) const;
  int operator!=(const LCMidiVoiceMap& other) const { return !(*this == other); }

  static unsigned s_uDefaultDevice;

 protected:
  DWORD m_devices[8];
  DWORD m_channels[8];
};

class LCMidiVolume : public LCMidiFilter {
  DECLARE_SERIAL(LCMidiVolume)
 public:
  LCMidiVolume();
  LCMidiVolume(const LCMidiVolume& other);
  LCMidiVolume& operator=(const LCMidiVolume& other);

  // Enabled, priority, then a reference to the staff data that holds it.
  void Serialize(CArchive& ar) override;
  LCBase* Copy(CObject* other) override;

  DCsqStaff* GetStaffData() const { return m_pStaffData; }
  void SetStaffData(DCsqStaff* staff) { m_pStaffData = staff; }

 protected:
  DCsqStaff* m_pStaffData;  // not owned, the staff data that holds the record
};
