// Placement of a list of elements put into the score together (a paste or a
// drop): the anchor is where the list as a whole lies, each element's offset
// says how far from the anchor it lies, so that a tool moved by the offset
// lands the element where it stood relative to the others.
#pragma once

#include "grafton/CMusicCursor.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/ui.h"

class ECBase;

struct InsertAnchor {
  // The earliest time (null until an element with a time is added).
  MCTime time = MCTime::TimeNull();
  // The first note's key number and voice (15: unassigned); -1 until then.
  int pitch = -1;
  int voice = -1;
  // The first position; frames widen it to cover them all (y upward: top
  // the larger y). All 0 until an element with notation data is added.
  CRect rect{0, 0, 0, 0};
  // The selected layout whose positions are read.
  int layout = 0;

  void Add(ECBase* event);
  void AddList(MCEventList* list);
};

// Starts all 0 (not the tool's -1, "keep"): the caller sets -1 where the
// element is to keep its own key or voice.
struct InsertOffset : CursorOffset {
  InsertOffset() {
    time = MCTime(0.0f);
    pitch = 0;
    voice = 0;
  }
  void Measure(const InsertAnchor& anchor, ECBase* event);
};
