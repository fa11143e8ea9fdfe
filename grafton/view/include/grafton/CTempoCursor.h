// The tempo and transposition mark tools: insert-range tools that put the
// palette's mark into an envelope. A tempo mark goes into the conductor's
// tempo envelope wherever it is dropped ("Add Tempo"), by a click or, for a
// mark that lasts, by a drag giving its length; a transposition mark is
// dragged over a stretch of a staff and goes into that staff's
// transposition envelope ("Add Transposition").
#pragma once

#include "grafton/CInsertCursor.h"

class CTempoCursor : public CInsertRangeCursor {
 public:
  // The range input is on for tempo kinds with a duration.
  CTempoCursor(CGrafton* view, ECBase* tempo);
  ~CTempoCursor() override;
  // Track 0, voice 14, an anchor point; with a list a new tempo add is
  // appended to it. 0 without an element or a target.
  int Apply(ECBase* element, MCCommandList* list) override;
};

class CTransposeCursor : public CInsertRangeCursor {
 public:
  explicit CTransposeCursor(CGrafton* view);
  ~CTransposeCursor() override;
  // The envelope's track and the tool's voice; the envelope is made when
  // the staff has none. A staff without sequencer data refuses the mark
  // (0, nothing added), as do a missing element or target.
  int Apply(ECBase* element, MCCommandList* list) override;
};
