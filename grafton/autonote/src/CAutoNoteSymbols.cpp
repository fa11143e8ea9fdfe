#include "grafton/CAutoNote.h"

// Preparing grace notes, rests, accidentals, note marks, tuplets, lyrics,
// texts, envelope points and flow-control marks. Until built, each records
// nothing.

int CAutoNote::PrepareAddEnvelopePoint(CCBase*) { return 1; }
int CAutoNote::PrepareAddNoteModifier(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareAddAccidental(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareRemoveAccidental(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareFlowControl(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareAddGraceNote(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareRemoveGraceNote(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareAddLyric(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareRemoveLyric(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareEditLyric(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareLyricBlock(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareAddRest(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareAddText(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareRemoveText(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareEditText(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareAddTuplet(CCBase*, ECBase*, ECBase*) { return 1; }
int CAutoNote::PrepareRemoveTuplet(CCBase*, ECBase*, ECBase*) { return 1; }
