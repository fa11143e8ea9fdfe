// Vertical spans over a range of staves of a system: the top y and the
// length of a stroke that runs through staves a..b (counted from 0, the
// system's track numbers). y grows upward, so a stroke runs from top down to
// top - height; space is the notehead height (one staff space).
//
// Each routine answers 1 with both outputs set, or 0 leaving them unchanged
// when a staff measure at the time or its display data is missing. Shared by
// the barline, brace and flow-control kinds.
#pragma once

#include "kernwood/spine/MCTime.h"

class ECBase;
class ECConductorStaff;
class MCSystem;

namespace MCStaffSpan {

// Staff by staff: top = refY - space x the ledger allowance above staff a's
// measure - the system's offset of a; height = offset of b + the measure's
// height - offset of a (the measure being staff a's).
int GetCurrentAndHeight(int a, int b, ECConductorStaff* staff, MCTime& time, MCSystem* system, int space, int refY,
                        int& top, int& height);

// Through whole groups: top = y of staff a's measure + refY - y of the
// conductor measure; height = (offset of b + space x ledgers above b) -
// (offset of a + space x ledgers above a) + staff b's measure height.
int GetCurrentAndHeightForSystem(int a, int b, ECConductorStaff* staff, ECBase* conductorMeasure, MCTime& time,
                                 MCSystem* system, int space, int refY, int& top, int& height);

// A part being extracted: top as for the system form; height = offset of b -
// offset of a + staff a's measure height.
int GetCurrentAndHeightForExtracting(int a, int b, ECConductorStaff* staff, ECBase* conductorMeasure, MCTime& time,
                                     MCSystem* system, int space, int refY, int& top, int& height);

// A stroke from top down over height kept inside signed 16 bits: top is
// clamped to -32768..32767 and a lower end past -32768 ends there.
inline void ClampStroke(int& top, int& height) {
  if (top > 32767) top = 32767;
  if (top < -32768) top = -32768;
  if (top - height < -32768) height = top + 32768;
}

}  // namespace MCStaffSpan
