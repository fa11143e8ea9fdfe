// The links between the files of the library that InitKernwood makes, once,
// before the registry or the staff's sign cache is first used: the type
// readers of the kinds named by their type, and the functions that re-file
// clefs and keys in their staff.
#pragma once

#include "kernwood/kinds/ECClef.h"

class ECBase;

// Type readers (see SetEventTypeReader), each in the file of its kind.
BYTE ReadChordFlavor(ECBase* event);  // ECChordSymbol.cpp
BYTE ReadDynamicType(ECBase* event);  // ECMidiPoint.cpp
BYTE ReadFlowType(ECBase* event);     // ECBarline.cpp
BYTE ReadTempoType(ECBase* event);    // ECTempo.cpp
BYTE ReadTextType(ECBase* event);     // ECText.cpp

// The staff's sign cache (ECConductor.cpp).
int CacheSignInStaff(ECBase* staff, ECBase* sign, BYTE hand);
int UncacheSignInStaff(ECBase* staff, ECBase* sign, BYTE hand);

// Stores the sign cache functions as they are (ECClef.cpp); SetStaffSignCache
// first makes the library's own links.
void StoreStaffSignCache(PFNSTAFFSIGNCACHE cache, PFNSTAFFSIGNCACHE uncache, PFNSTAFFSIGNCACHE* previousCache,
                         PFNSTAFFSIGNCACHE* previousUncache);
