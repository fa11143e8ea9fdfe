/*
 * Copies a mirror by assigning the base part and then the mirrored-event pointer; Copy changes
 * nothing when its source is no ECMirror.
 */
#include "kernwood/ECMirror.h"

IMPLEMENT_SERIAL(ECMirror, ECWithTime, VERSIONABLE_SCHEMA | 2)

ECMirror::~ECMirror() = default;

ECMirror& ECMirror::operator=(const ECMirror& other) {
  ECWithTime::operator=(other);
  m_pMirrorEvent = other.m_pMirrorEvent;
  return *this;
}

ECBase* ECMirror::Copy(CObject* source) {
  if (ECMirror* other = dynamic_cast<ECMirror*>(source)) *this = *other;
  return this;
}

int ECMirror::GetEventId() const { return 35; }
