#include "grafton/CAutoNote.h"

// Preparing staves added, copied, removed, grouped and reordered,
// transposition and merging, graph, data, time and duration edits, and
// layout changes. Until built, each records nothing.

int CAutoNote::PrepareAddTrack(CCBase*) { return 1; }
int CAutoNote::PrepareCopyTracks(CCBase*) { return 1; }
int CAutoNote::PrepareRemoveTrack(CCBase*) { return 1; }
int CAutoNote::PrepareGroupStaves(CCBase*) { return 1; }
int CAutoNote::PrepareOrderTracks(CCBase*) { return 1; }
int CAutoNote::PrepareTranspose(CCBase*) { return 1; }
int CAutoNote::PrepareMergeStaves(CCBase*) { return 1; }
int CAutoNote::PrepareEditData(CCBase*) { return 1; }
int CAutoNote::PrepareEditDuration(CCBase*) { return 1; }
int CAutoNote::PrepareEditTime(CCBase*) { return 1; }
int CAutoNote::PrepareEditGraph(CCBase*) { return 1; }
int CAutoNote::ProcessEditGraph(CCBase*) { return 1; }
int CAutoNote::PrepareChangeLayout(CCBase*) { return 1; }
int CAutoNote::PrepareRemoveGroup(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareEditTrack(CCBase*, ECBase*, ECBase*) { return 1; }
