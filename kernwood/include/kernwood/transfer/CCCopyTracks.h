// CCCopyTracks: a new staff (or wave track) made after a given one, with a
// copy of its contents. The copy's envelopes and texts, and the notes, chord
// symbols, lyrics, clefs and keys of its measures, are deep copies moved to
// the new staff's track number (voices kept); notes that stand in chords or
// tuplets become notes directly in the copy's measures. Wave tracks are copied
// empty. One command copies one track: callers make one per track.
#pragma once

#include "kernwood/commands/CCTrack.h"
#include "kernwood/spine/MCEventList.h"

class CDocument;
class ECStaff;
class ECTrack;
class ECWaveTrack;

class CCCopyTracks : public CCAddTrack {
 public:
  CCCopyTracks();
  // Releases the sources and the copies; copies that are outside every
  // performance then are dismantled.
  ~CCCopyTracks() override;

  int GetCommandId() override { return 18; }
  int Prepare() override;
  // Inserts the new track as an add-track command does.
  int Process() override;
  // Copies the source's contents into the new track through synchronous
  // commands that are not undoable themselves. The copies are made once and
  // kept, so a redo puts the same copies back.
  int Finish() override;
  // Takes the copies out again (the signs through their own commands), then
  // removes the new track.
  void Undo() override;

  void SetDocument(CDocument* document) { m_pDocument = document; }
  CDocument* GetDocument() const { return m_pDocument; }
  // Lists the source and adds its new copy as an item: a staff made with the
  // staff's copy constructor, or a wave track with the wave track's. Other
  // kinds add nothing.
  void CopyTrack(ECTrack* source);
  // Kinds are fixed: these do nothing.
  void AddEvtType(int) {}
  void RemoveEvtType(int) {}

  MCEventList& GetSources() { return m_sources; }
  MCEventList& GetStaffCopies() { return m_staffCopies; }
  MCEventList& GetMeasureCopies() { return m_measureCopies; }

 protected:
  // The staff's envelopes and texts, copied once.
  void CopyStaffChildren(ECStaff* source);
  // The notes (those with engine data), chord symbols, lyrics, clefs and keys
  // of the staff's measures, copied once.
  void CopyMeasureChildren(ECStaff* source);
  void DoCopyStaff(ECStaff* copy, ECStaff* source);
  void DoCopyWaveTrack(ECWaveTrack*, ECWaveTrack*) {}

  MCEventList m_sources;
  MCEventList m_staffCopies;
  MCEventList m_measureCopies;
  CDocument* m_pDocument;
};
