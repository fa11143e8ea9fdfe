// Helpers shared by the notation view's commands.
#pragma once

#include <vector>

#include "grafton/DCsvNotate.h"
#include "kernwood/spine/MCTime.h"

class CCBase;
class CSequence;
class ECBase;

namespace csv {

// The element's notation display data, or null.
DCsvNotate* Notate(ECBase* e);
// Its tick duration, sounding (0) or written (1); 0 without display data.
unsigned TickDuration(ECBase* e, int which);
// A sum of ticks as a played duration.
MCTime Sounding(unsigned ticks);
// 1 when next starts less than 8 ticks from the end of previous (sounding
// ticks; across measures measured from the measures' times); ok is 0 when
// either has no measure.
int Follows(ECBase* previous, ECBase* next, int* ok);
// Takes the note's engine data out of the engine and off the note.
void RemoveEngineData(ECBase* note, CSequence* engine);
// Plain edits of the notes' current state, not undoable, so that the
// handlers hear of the change.
void NotifyEdits(CCBase* owner, std::vector<ECBase*> notes);

}  // namespace csv
