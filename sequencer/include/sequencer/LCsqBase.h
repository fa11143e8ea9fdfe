// The engine's MIDI filters: LCsqBase, the base of the family, and the
// articulation filter LCsqAccent, which shapes the notes an articulation
// mark stands on.
#pragma once

#include "kernwood/registry/LCBase.h"
#include "sequencer/DCsqBase.h"

class ECBase;

// The type number of a sequencer filter (GetClassType).
enum FilterType {
  FilterBase = 0,
  FilterAccent = 1,
  FilterMakeNoteOff = 4,
  FilterPreferences = 5,
  FilterQuantize = 6,
  FilterTranspose = 9,
  FilterVelocity = 13,
};

class LCsqBase : public LCBase {
  DECLARE_SERIAL(LCsqBase)
 public:
  LCsqBase() = default;
  LCsqBase(const LCsqBase& other) : LCBase(other) {}
  LCsqBase& operator=(const LCsqBase& other) {
    LCBase::operator=(other);
    return *this;
  }

  LCBase* Copy(CObject* other) override;
  virtual FilterType GetClassType() { return FilterBase; }
  // Changes the event in place; may append new events to the list.
  virtual void ProcessEvent(CSeqEvent* event, CSeqEventList& list);
};

class LCsqAccent : public LCsqBase {
  DECLARE_SERIAL(LCsqAccent)
 public:
  // Every factor -1.0 until set.
  LCsqAccent();
  LCsqAccent(const LCsqAccent& other);
  LCsqAccent& operator=(const LCsqAccent& other);
  int operator==(const LCsqAccent& other) const;
  int operator!=(const LCsqAccent& other) const { return !(*this == other); }

  // The LCBase bytes, then the duration, velocity-on and velocity-off factors.
  void Serialize(CArchive& ar) override;
  LCBase* Copy(CObject* other) override;
  FilterType GetClassType() override { return FilterAccent; }
  // Scales the velocities and the duration of note events and note messages.
  void ProcessEvent(CSeqEvent* event, CSeqEventList& list) override;
  // Takes the three factors for the articulation element's type from the preferences.
  virtual void UpdateParametersFrom(ECBase* accent);

  float GetDurationChange() const { return m_fDuration; }
  void SetDurationChange(float factor) { m_fDuration = factor; }
  float GetVelocityOnChange() const { return m_fVelocityOn; }
  void SetVelocityOnChange(float factor) { m_fVelocityOn = factor; }
  float GetVelocityOffChange() const { return m_fVelocityOff; }
  void SetVelocityOffChange(float factor) { m_fVelocityOff = factor; }

 protected:
  float m_fDuration;
  float m_fVelocityOn;
  float m_fVelocityOff;
};
