// Helpers shared by the clef and key kinds.
#pragma once

#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"

// Documents before version 3 keep the fields of clefs and keys in a longer
// record of their own.
inline bool IsOldSignRecord() { return ECPerformance::GetActiveVersion() < 3; }

// The hand bit of a clef or key; 0 for other kinds.
unsigned char HandOf(ECBase* sign);

// Moves a clef or key to a new time, re-filing it in the cache of its staff
// (the nearest ancestor with event id 55) under the given hand.
void MoveSignInStaff(ECWithTime* sign, MCTime* time, BYTE hand);
