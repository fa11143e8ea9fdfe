#include "grafton/CAutoNote.h"

// Preparing note additions, removals and edits; beams, stems, barlines,
// brackets; slurs, ties and glissandi. Until built, each records nothing.

int CAutoNote::PrepareAdd(CCBase*) { return 1; }
int CAutoNote::PrepareRemove(CCBase*) { return 1; }
int CAutoNote::PrepareEdit(CCBase*) { return 1; }
int CAutoNote::PrepareAddTie(CCBase*) { return 1; }
int CAutoNote::PrepareRemoveTie(CCBase*) { return 1; }
int CAutoNote::PrepareAddGlissando(CCBase*) { return 1; }
int CAutoNote::PrepareEditStem(CCBase*) { return 1; }
