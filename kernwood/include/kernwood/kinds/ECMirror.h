// ECMirror: a placeholder in a measure that stands for a clef, key, meter or
// tempo mark living elsewhere, so that a view can show the sign in every
// measure that needs it. The mirrored element keeps the list of its mirrors
// (and holds them through it); the mirror does not hold the element.
#pragma once

#include "kernwood/spine/ECBase.h"

class ECMirror : public ECWithTime {
  DECLARE_SERIAL(ECMirror)
 public:
  ECMirror() : m_pMirrorEvent(nullptr) {}
  // Stores the mirrored element without registering with it.
  explicit ECMirror(ECBase* event) : m_pMirrorEvent(event) {}
  // The word, the time and the element; not registered with it.
  ECMirror(const ECMirror& other) : ECWithTime(other), m_pMirrorEvent(other.m_pMirrorEvent) {}
  ~ECMirror() override;
  // The word and the element; not registered with it.
  ECMirror& operator=(const ECMirror& other);

  ECBase* Copy(CObject* source) override;
  int GetEventId() const override;
  int GetParentTypes(CArray<int, int>& types) override;
  // Second pass of the archive: the mirrored element as an object reference.
  // Reading registers the mirror with it; a reference to an element that
  // keeps no mirrors leaves the mirror empty.
  void PostSerialize(CArchive& ar) override;

  // With reregister non-zero, the mirror first leaves the list of the element
  // it stands for and then joins the list of the new one (clefs, keys, meters
  // and tempo marks keep such lists; other kinds are only stored). With 0
  // only the pointer is stored: the mirrored kinds call back that way.
  void SetMirrorEvent(ECBase* event, int reregister);
  ECBase* GetMirrorEvent() const { return m_pMirrorEvent; }

  // Clefs (14), keys (29), meters (33) and tempo marks (57).
  static int IsMirrorable(ECBase* event);

  // Set for good when the mirror first joins a sign's list (never copied,
  // assigned or loaded): a mirror without it is in no list, so it joins one
  // without a search of it.
  int HasBeenListed() const { return (m_dwFlags & kListed) ? 1 : 0; }
  void MarkListed() { m_dwFlags |= kListed; }

 protected:
  enum : DWORD { kListed = 0x10000 };  // a bit of the unused upper half of the flags
  ECBase* m_pMirrorEvent;
};
