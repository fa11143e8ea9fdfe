// LCBase: the base of the engine's MIDI filters. Filters are chained, each
// one's output feeding the next, and saved with the document.
#pragma once

#include "platform/object.h"

class LCBase : public CObject {
  DECLARE_SERIAL(LCBase)
 public:
  // Enabled, priority 0.
  LCBase() : m_bEnabled(1), m_nPriority(0) {}
  LCBase(const LCBase& other) : CObject(), m_bEnabled(other.m_bEnabled), m_nPriority(other.m_nPriority) {}
  ~LCBase() override = default;
  LCBase& operator=(const LCBase& other);

  // The enabled byte, then the priority byte.
  void Serialize(CArchive& ar) override;
  // Takes enabled and priority from another filter; returns this filter.
  virtual LCBase* Copy(CObject* other);

  int IsEnabled() const { return m_bEnabled; }
  void SetEnabled(int enabled) { m_bEnabled = (BYTE)enabled; }
  BYTE GetPriority() const { return m_nPriority; }
  void SetPriority(BYTE priority) { m_nPriority = priority; }

  int operator==(const LCBase& other) const {
    return m_bEnabled == other.m_bEnabled && m_nPriority == other.m_nPriority;
  }
  int operator!=(const LCBase& other) const { return !(*this == other); }

 protected:
  BYTE m_bEnabled;
  BYTE m_nPriority;
};
