// The view's automatic notation controller as the editing tools see it: a
// stand-in until the automatic notation is built, keeping the voice hint a
// tool hands it and spelling a pitch in a key.
#pragma once

#include "grafton/MCPitch.h"

class ECKey;

class CAutoNote {
 public:
  CAutoNote() = default;
  virtual ~CAutoNote() = default;
  // The voice the next notation should assign to what a tool adds.
  void SetVoiceHint(unsigned int voice) { m_nVoiceHint = voice; }
  unsigned int GetVoiceHint() const { return m_nVoiceHint; }
  // White keys natural; black keys flat in a key of flats, else sharp.
  void SetPitchFromKey(unsigned char pitch, MCPitch& spelled, ECKey* key);

 private:
  unsigned int m_nVoiceHint = 0;
};
