// ANChord: the notation pass that gathers notes of one voice that start
// together and last equally into chords. Existing chords first take in
// matching loose notes; the rest are grouped voice by voice into new chords,
// in the measure and inside each of its tuplets. Notes that join a chord
// leave their measure, beam or tuplet, where the chord takes their place.
#pragma once

#include <vector>

#include "grafton/ANBase.h"
#include "platform/collections.h"

class ANChord : public ANBase {
 public:
  ANChord();
  ~ANChord() override;
  ANChord(const ANChord&) = delete;
  ANChord& operator=(const ANChord&) = delete;

  void DoMeasure(ECStaff* staff, ECMeasure* measure, ECMeter* meter) override;

 protected:
  // Loose notes matching a chord's stored start, length and voice join it.
  void AddNotesToChords(EventList& chords, EventList& notes, ECBase* measure);
  void CreateChords(EventList& notes, CArray<BYTE, BYTE>& voices, ECBase* parent);
  // Extends the pending group, or closes it and starts a new one.
  void AddToChordList(ECBase* note, class DCsvNotate* data, ECBase* parent);
  // Makes a chord of the pending group when it holds more than one note.
  void ChordList(ECBase* parent);
  void EmptyGroup();

  unsigned int m_groupStart = 0;
  unsigned int m_groupDuration = 0;
  int m_groupCount = 0;
  CPtrArray m_groupNotes;
  // A new chord's holders and its notes' places in them; the room is kept.
  std::vector<ECBase*> m_holders;
  std::vector<POSITION> m_places;
};
