// MCVersionFix: rewrites a performance read from a document of versions 1 to
// 3 into the shapes of version 4, right after it was read: track numbers on
// every element (all three), MIDI events, meters, tempi and transpositions
// of versions 1 and 2 moved into their envelopes, and, for all three, flow
// control, marker texts, patch envelopes, envelope doubles and channel modes
// put where version 4 keeps them. Then the engine's play list is rebuilt.
#pragma once

#include "platform/types.h"

class CSequence;
class ECBase;
class ECPerformance;
class ECTrack;
class MCOpusDoc;

class MCVersionFix {
 public:
  explicit MCVersionFix(MCOpusDoc* doc);
  virtual ~MCVersionFix() = default;

  // Does nothing without a document, performance or conductor, or for
  // versions 0 and from 4 on.
  void UpdateDocument();

 protected:
  void PassTrackNumbers(ECTrack* track);
  void PassMidiEvents(ECTrack* track);
  void PassFlowAndTexts(ECTrack* track);
  void FixStaff(ECTrack* track);
  void FixPatchEnvelopes(ECTrack* track);
  void CleanEnvelopes(ECTrack* track);
  void MoveChannelModes(ECTrack* track);
  void KeyStep(ECTrack* track);
  void ClefsAndTuplets(ECTrack* track);

  // Moves a MIDI event into the envelope of its kind; FALSE when it was
  // dropped for want of one.
  BOOL MoveIntoEnvelope(ECTrack* track, ECBase* event);
  // Unlinks the element's engine data from the play list and removes it.
  void DropEngineData(ECBase* event);
  // Every track, in order: the conductor staff, the staves, the wave tracks.
  template <class F>
  void ForEachTrack(F f);

  MCOpusDoc* m_pDoc;
  BYTE m_bankMSB;
  BYTE m_bankLSB;
  BYTE m_program;
};
