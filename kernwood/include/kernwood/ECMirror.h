// ECMirror: a placeholder element that stands for an element living elsewhere.
#pragma once

#include "kernwood/ECBase.h"

class ECMirror : public ECWithTime {
  DECLARE_SERIAL(ECMirror)
 public:
  ECMirror() : m_pMirrorEvent(nullptr) {}
  // Stores the mirrored element (not counted).
  explicit ECMirror(ECBase* event) : m_pMirrorEvent(event) {}
  ECMirror(const ECMirror& other) : ECWithTime(other), m_pMirrorEvent(other.m_pMirrorEvent) {}
  ~ECMirror() override;
  ECMirror& operator=(const ECMirror& other);

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;

  ECBase* GetMirrorEvent() const { return m_pMirrorEvent; }

 protected:
  ECBase* m_pMirrorEvent;
};
