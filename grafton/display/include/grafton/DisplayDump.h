// A text of the notation's display data under an element, to compare what two
// builds engrave: one line per element with display data, in tree order (an
// element with several parents under its first), each with its path of child
// indices from the root, its event id and time (256 ticks a quarter), the
// data's class, flags word (without the dirty kinds, which only say what is
// still to be redone) and archived form in hex, then per piece of its
// position record the points and offsets and the frame, in twips, as the
// layout given has them. Nothing is laid out or changed.
#pragma once

#include <string>

#include "platform/types.h"

class ECBase;

// Measures numbered above lastMeasure (a conductor or staff measure and what
// is under it) are left out when it is above 0.
std::string DumpDisplayData(ECBase* root, BYTE layout, int lastMeasure = 0);
