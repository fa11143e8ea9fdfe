// Keeps an element alive across an operation that may release its last outside
// reference (leaving its parents, letting go of its children): the element then
// goes when the operation is over rather than in the middle of it. An element
// that nobody held when the operation began is left alone, as Unref would
// leave it, so that a caller's loose element is never destroyed under it.
#pragma once

#include "kernwood/spine/ECBase.h"

class ElementHold {
 public:
  explicit ElementHold(ECBase* e) : m_e(e), m_wasHeld(e->GetRefCount() > 0) { m_e->Ref(); }
  ~ElementHold() {
    if (m_e->Unref(0) == 0 && m_wasHeld) delete m_e;
  }
  ElementHold(const ElementHold&) = delete;
  ElementHold& operator=(const ElementHold&) = delete;

 private:
  ECBase* m_e;
  bool m_wasHeld;
};
