// A note's room on its bar's spacing, shared by the notation's passes that
// add or take away its signs.
#pragma once

#include "AutonoteIds.h"
#include "grafton/ACUpdateRuler.h"
#include "grafton/DirtyRect.h"
#include "kernwood/spine/ECBase.h"

namespace autonote {

// The note (its chord, in one) gives up the room it claims on its bar's
// ruler through remover, and is queued to be fed again as it now is.
inline void FeedNoteAgain(ECBase* note, ACUpdateRuler& remover, DirtyRect& dirty) {
  ECBase* chord = note->GetAncestor(kChordId, 1);
  remover.Apply(chord ? chord : note);
  if (chord)
    dirty.DirtyChord(note, chord, nullptr, 1);
  else
    dirty.AddEvent(note);
}

}  // namespace autonote
