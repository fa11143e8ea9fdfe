// The mirror lists of clefs, keys, meters and tempo marks: one implementation
// for the four kinds, so that their mirrors are registered, emptied and
// released the same way.
#pragma once

#include "kernwood/kinds/ECMirror.h"

// The mirror joins the list in time order (once) and is pointed at sign.
// Only a mirror that was ever listed is searched for: a pass that makes a
// mirror for each system of a long score adds each without walking the list.
inline void AddSignMirror(CTypedPtrList<MCEventList, ECBase*>& mirrors, ECMirror* mirror, ECBase* sign) {
  if (!mirror) return;
  if (!mirror->HasBeenListed() || !mirrors.Find(mirror)) mirrors.AddEvent(mirror, 1);
  mirror->MarkListed();
  mirror->SetMirrorEvent(sign, 0);
}

// A mirror of the list is emptied and leaves it; the list's reference goes
// with it. Mirrors of other elements are left alone.
inline void RemoveSignMirror(CTypedPtrList<MCEventList, ECBase*>& mirrors, ECMirror* mirror) {
  if (!mirror || !mirror->HasBeenListed()) return;
  POSITION at = mirrors.Find(mirror);
  if (!at) return;
  mirror->SetMirrorEvent(nullptr, 0);
  mirrors.RemoveAt(at);
}

// Empties every mirror, first to last, then the list. Leaving the list may
// free a mirror, so nothing of it is used afterwards.
inline void RemoveSignMirrors(CTypedPtrList<MCEventList, ECBase*>& mirrors) {
  while (!mirrors.IsEmpty()) {
    static_cast<ECMirror*>(mirrors.GetHead())->SetMirrorEvent(nullptr, 0);
    mirrors.RemoveHead();
  }
}
