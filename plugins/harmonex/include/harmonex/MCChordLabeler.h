// MCChordLabeler: what the two chord forms do on apply. "Identify Chord"
// names the selected notes as one chord; "Identify Chords" walks the chosen
// staves measure by measure and names every group of notes that start
// together. Each named chord becomes a chord symbol above the target staff
// (1-based staff number) at the root note's notated position: an add command
// in the command list, and with "RemoveExisting" a remove command for the
// symbols already at that time. The caller applies the list as one undo step.
//
// Ticks are display ticks of the notation view, 256 to the quarter, counted
// from the start of the measure.
#pragma once

#include "harmonex/MCHarmonicSettings.h"
#include "harmonex/MCIdentifyChord.h"

class ECChordSymbol;
class ECConductor;
class ECConductorMeasure;
class ECConductorStaff;
class ECPerformance;
class MCCommandList;

class MCChordLabeler {
 public:
  typedef CTypedPtrList<MCEventList, ECBase*> EventList;
  // No chord start or duration yet.
  enum : unsigned { kNone = 0xFFFF };

  MCChordLabeler();
  MCChordLabeler(const MCChordLabeler&) = delete;
  MCChordLabeler& operator=(const MCChordLabeler&) = delete;
  ~MCChordLabeler();

  // The performance's conductor and conductor staff; 0 when it has none
  // (then nothing is labelled).
  int SetPerformance(ECPerformance* performance);
  void SetStaffNumber(int staff) { m_nStaff = staff; }
  int GetStaffNumber() const { return m_nStaff; }
  // The staves "Identify Chords" reads, in order.
  EventList& GetChosenStaves() { return m_chosenStaves; }

  // "Identify Chord": the settings from the profile, then the selection's
  // notes as one chord.
  void IdentifyChord(EventList& selection, MCCommandList& commands);
  // "Identify Chords": the settings from the profile, then every chord of the
  // chosen staves in every measure. A chord of no duration still moves the
  // walk on by one tick.
  void IdentifyChords(MCCommandList& commands);

  // The next chord of the measure at or after tick `from` on the chosen
  // staves: the notes with display and engine data that start earliest,
  // with start and duration the longest duration among them. Stops at the
  // first chosen staff without a measure here. 1 when the list holds a note.
  int CollectNextChord(ECConductorMeasure* measure, EventList& list, unsigned from, unsigned& start,
                       unsigned& duration);
  // Names the notes and appends the commands of their symbol; 1 when a
  // symbol was added. Nothing for a chord that is not named, a root note with
  // display data but no measure, a target staff without a measure at the
  // time, or (with "NoDuplicates") a symbol equal to the last one added.
  int AddChordSymbol(MCCommandList& commands, EventList& notes);

  // The settings of the current apply (read from the profile by the two
  // runs; tests may set them).
  MCChordSettings& GetSettings() { return m_settings; }
  MCIdentifyChord& GetAnalyser() { return m_analyser; }
  // Forgets the last symbol, as after each apply.
  void ClearLastSymbol() { m_pLastSymbol = nullptr; }

 protected:
  void BeginRun();

  int m_nStaff = 1;
  MCChordSettings m_settings;
  ECChordSymbol* m_pLastSymbol = nullptr;  // held by the command list
  ECPerformance* m_pPerformance = nullptr;
  ECConductor* m_pConductor = nullptr;
  ECConductorStaff* m_pConductorStaff = nullptr;
  EventList m_chosenStaves;
  MCIdentifyChord m_analyser;
};
