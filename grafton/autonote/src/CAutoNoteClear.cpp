#include "grafton/CAutoNote.h"

// Clearing and dirtying the generated notation of a range. Until built, the
// clearing members remove nothing.

int CAutoNote::DirtySpellingInRange(EventList&, MCTime&, MCTime&, unsigned int) { return 1; }
int CAutoNote::DirtyStemsInRange(EventList&, MCTime&, MCTime&, unsigned int) { return 1; }
int CAutoNote::ClearEvents(CCBase*, EventList&, int, unsigned int, int) { return 1; }
int CAutoNote::ClearEvents(CCBase*, ECBase*, int, unsigned int, int) { return 1; }
int CAutoNote::ClearEventsInRange(CCBase*, EventList&, MCTime&, MCTime&, int, unsigned int, int) { return 0; }
int CAutoNote::ClearEventsInRange(CCBase*, ECBase*, MCTime&, MCTime&, int, unsigned int, int) { return 1; }
int CAutoNote::ClearTies(CCBase*, ECBase*, MCTime&, MCTime&, unsigned int) { return 0; }
int CAutoNote::ClearTiesInRange(CCBase*, EventList&, MCTime&, MCTime&, unsigned int, int) { return 0; }
int CAutoNote::ClearTiesInRange(CCBase*, ECBase*, MCTime&, MCTime&, unsigned int, int) { return 0; }
int CAutoNote::ClearSlursInRange(CCBase*, EventList&, MCTime&, MCTime&, unsigned int) { return 0; }
int CAutoNote::ClearSlursInRange(CCBase*, ECBase*, MCTime&, MCTime&, unsigned int) { return 0; }
int CAutoNote::ClearRestsInRange(CCBase*, EventList&, MCTime&, MCTime&, unsigned int) { return 1; }
int CAutoNote::ClearRestsInRange(CCBase*, ECBase*, MCTime&, MCTime&, unsigned int) { return 1; }
int CAutoNote::ClearBeamsInRange(CCBase*, EventList&, MCTime&, MCTime&, unsigned int) { return 1; }
int CAutoNote::ClearBeamsInRange(CCBase*, ECBase*, MCTime&, MCTime&, unsigned int) { return 1; }

void CAutoNote::AddRectsToDirtyList(EventList&, int) {}
void CAutoNote::AddRectsToDirtyList(ECBase*, int) {}
int CAutoNote::DirtyBeamParent(CCBase*, ECBase*) { return 1; }
int CAutoNote::DirtySlurParent(CCBase*, ECBase*) { return 1; }
int CAutoNote::DirtyTieParent(CCBase*, ECBase*) { return 1; }
int CAutoNote::DirtyChordParent(CCBase*, ECBase*) { return 1; }
void CAutoNote::DirtyAboveAndBelowStaffEvents(ECStaff*, MCTime, MCTime) {}
void CAutoNote::DirtyLyricEvents(ECStaff*, MCTime, MCTime) {}
void CAutoNote::DirtyTitleTextEvents(ECStaff*) {}
void CAutoNote::FindTitlePageText(ECStaff*, EventList&) {}
void CAutoNote::UnhideAccidentalsInRange(EventList&, MCTime&, MCTime&, unsigned int) {}
void CAutoNote::ClearDottedBarlines(CCBase*, EventList&) {}
