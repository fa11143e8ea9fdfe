#include "grafton/CAutoNote.h"

// Preparing clefs, keys, meters and measures, and the phase-1 handlers of
// measures, meters, tracks, transposition, merged staves and ties. Until
// built, each records nothing.

int CAutoNote::PrepareAddClef(CCBase*) { return 1; }
int CAutoNote::PrepareRemoveClef(CCBase*) { return 1; }
int CAutoNote::PrepareAddKey(CCBase*) { return 1; }
int CAutoNote::PrepareRemoveKey(CCBase*) { return 1; }
int CAutoNote::PrepareAddMeasure(CCBase*) { return 1; }
int CAutoNote::PrepareRemoveMeasure(CCBase*) { return 1; }
int CAutoNote::PrepareAddMeter(CCBase*) { return 1; }
int CAutoNote::PrepareRemoveMeter(CCBase*) { return 1; }
int CAutoNote::ProcessAddMeasure(CCBase*) { return 1; }
int CAutoNote::ProcessAddMeter(CCBase*) { return 1; }
int CAutoNote::ProcessAddTrack(CCBase*) { return 1; }
int CAutoNote::ProcessCopyTracks(CCBase*) { return 1; }
int CAutoNote::ProcessRemoveMeasure(CCBase*) { return 1; }
int CAutoNote::ProcessRemoveMeter(CCBase*) { return 1; }
int CAutoNote::ProcessRemoveTrack(CCBase*) { return 1; }
int CAutoNote::ProcessTie(CCBase*) { return 1; }
int CAutoNote::ProcessTranspose(CCBase*) { return 1; }
int CAutoNote::ProcessMergeStaves(CCBase*) { return 1; }
int CAutoNote::PrepareEditClef(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareEditKey(CCBase*, ECBase*, ECBase*) { return 1; }
