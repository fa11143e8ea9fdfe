// Helpers shared by the files of the element kinds.
#pragma once

#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"

class CCBase;

// The document version a record is read in: the active document's while
// loading; -1 (the newest form) while storing.
inline int ReadVersion(CArchive& ar) { return ar.IsStoring() ? -1 : ECPerformance::GetActiveVersion(); }

// Applies a command at once (synchronously) to the performance and tells
// whether it was delivered. The command is held for the call, so that a
// refused one is released here.
int ApplyNow(CCBase* command, ECPerformance* performance);
