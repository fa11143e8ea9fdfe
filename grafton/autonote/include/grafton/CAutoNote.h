// CAutoNote: the automatic notation of one notation view. Every batch of
// commands on the view's performance passes through it twice: in phase 0
// (OnPrepareCommands, once per command) a Prepare member records in the
// notation state what must be notated again; in phase 1 (OnProcessCommands,
// once per batch) the Process members notate that span measure by measure
// through the passes. Finish ends a batch; ProcessFileLoad notates a freshly
// loaded document; PrepareAfterRecord and ProcessAfterRecord a recording.
//
// Every hook returns 1: the controller never aborts a batch. With the
// delay-notate flag set (a document never notated) all hooks do nothing
// until ProcessFileLoad. The view is optional: without one (a headless
// host) nothing that draws is touched.
#pragma once

#include <vector>

#include "grafton/ANBeam.h"
#include "grafton/ANChord.h"
#include "grafton/ANMultivoice.h"
#include "grafton/ANNote.h"
#include "grafton/ANRest.h"
#include "grafton/ANSpell.h"
#include "grafton/ANStem.h"
#include "grafton/ANTimeCorrect.h"
#include "grafton/CNotateInfo.h"
#include "grafton/DirtyRect.h"
#include "grafton/MCPitch.h"
#include "kernwood/spine/MCEventList.h"
#include "kernwood/spine/MCTime.h"
#include "platform/collections.h"

class CCAdd;
class CCBase;
class CGrafton;
class ECBase;
class ECClef;
class ECConductor;
class ECKey;
class ECMeasure;
class ECMeter;
class ECNote;
class ECPerformance;
class ECStaff;
class MCCommandList;
class MCLayoutMgr;
class MCRuler;

class CAutoNote {
 public:
  typedef CTypedPtrList<MCEventList, ECBase*> EventList;

  CAutoNote();
  virtual ~CAutoNote();
  CAutoNote(const CAutoNote&) = delete;
  CAutoNote& operator=(const CAutoNote&) = delete;

  void Attach(CGrafton* view) { m_pView = view; }
  // Null does nothing. A document whose first conductor measure has no
  // notation data is left alone until ProcessFileLoad.
  void SetBaseEvent(ECPerformance* performance);
  CNotateInfo& GetNotateInfo() { return m_notateInfo; }
  DirtyRect& GetDirtyRect() { return m_dirtyRect; }

  // "Resolution" (64), "Tuplets" (-1), "TupletUnit" (3) of
  // "Settings\Notation" and "Split Pitch" (60) of "Sequencer\Midi\Record".
  void UpdatePreferences();
  // Kept unless a measure or meter change asked for the saved grid; the
  // time-correction pass gets it in any case.
  void SetResolution(unsigned short resolution);
  unsigned short GetResolution();
  // -1 no tuplet search; 0 to 9 tuplets of 2 to 11 notes.
  void SetLookForTuplet(int tuplets);
  int GetLookForTuplet() const { return m_tupletSearch; }
  void SetVoiceHint(unsigned int voice);
  unsigned int GetVoiceHint() const { return m_voiceHint; }
  // The spelling of a MIDI pitch under a key signature.
  void SetPitchFromKey(unsigned char pitch, MCPitch& spelled, ECKey* key);
  void SetWindowVisible(int visible);

  int OnPrepareCommands(MCCommandList* batch, CCBase* command);
  int OnProcessCommands(MCCommandList* batch);
  int Finish(CCBase* command);

  int ProcessFileLoad();
  // Notate the whole document; files and recordings have their voices
  // guessed, edits keep the user's voices.
  void PrepareForLoad();
  // Reduces events about to be inserted, or just removed, to what notation
  // rebuilds. Elements still in the score only leave the list.
  void PrepareEventList(EventList& list);
  void PrepareAfterRecord();
  int ProcessAfterRecord();

  // The span a clef or key governs: to the next one of the same hand.
  void GetClefSpan(MCTime& start, MCTime& end, ECClef* clef, ECStaff* staff);
  void GetKeySpan(MCTime& start, MCTime& end, ECKey* key, ECStaff* staff);

  // Ranges.
  void GetRangeForMeasures(ECBase* measure, MCTime& start, MCTime& end);
  void GetRangeForMeasures(EventList& list, MCTime& start, MCTime& end);
  void GetNoteRange(ECNote* note, MCTime& start, MCTime& end);
  void GetEventRange(ECBase* event, MCTime& start, MCTime& end);

  // The names of the hooks reached, in order, for callers that watch the
  // dispatch; null stops the log.
  void SetCallLog(std::vector<const char*>* log) { m_pCallLog = log; }

 protected:
  int Process(CCBase* command);
  void SetDirtyRect();
  void AttachBaseEvent();

  // Chunked notation.
  int NotateNextChunk();
  int NotateSystemBetween();
  int NotateStaffBetween(ECStaff* staff, MCTime from, MCTime to);
  ECBase* GetNextMeasure(EventList& list, POSITION& pos);
  void AutoNotateMeasure(ECStaff* staff, ECBase* measure);
  void StartProgressBar();
  void UpdateProgressBar();
  void EndProgressBar();
  void CheckMessages();

  // Recording.
  int ProcessRecord(CCAdd* add);

  // Dirty marking and new measures.
  void DirtyMeasuresForNotation(EventList& measures);
  void DirtyMeasuresForNotation(ECBase* measure);
  void CreateDataForNewMeasureBlock(MCTime start, MCTime end);
  void UpdateResolution(ECBase* measure, ECMeter* meter, MCRuler* ruler);
  void ChangeBarlineType(ECBase* measure, int type);
  void DirtyLyricEvents(ECStaff* staff, MCTime start, MCTime end);

  // Phase 0: the edits that other parts of the notation fill in.
  int PrepareAdd(CCBase* command);
  int PrepareAddClef(CCBase* command);
  int PrepareAddEnvelopePoint(CCBase* command);
  int PrepareAddKey(CCBase* command);
  int PrepareAddMeasure(CCBase* command);
  int PrepareAddMeter(CCBase* command);
  int PrepareAddTrack(CCBase* command);
  int PrepareCopyTracks(CCBase* command);
  int PrepareEdit(CCBase* command);
  int PrepareEditData(CCBase* command);
  int PrepareEditDuration(CCBase* command);
  int PrepareEditGraph(CCBase* command);
  int PrepareEditTime(CCBase* command);
  int PrepareGroupStaves(CCBase* command);
  int PrepareOrderTracks(CCBase* command);
  int PrepareRemove(CCBase* command);
  int PrepareRemoveClef(CCBase* command);
  int PrepareRemoveKey(CCBase* command);
  int PrepareRemoveMeasure(CCBase* command);
  int PrepareRemoveMeter(CCBase* command);
  int PrepareRemoveTrack(CCBase* command);
  int PrepareChangeLayout(CCBase* command);
  int PrepareAddTie(CCBase* command);
  int PrepareRemoveTie(CCBase* command);
  int PrepareAddGlissando(CCBase* command);
  int PrepareEditStem(CCBase* command);
  int PrepareTranspose(CCBase* command);
  int PrepareMergeStaves(CCBase* command);

  // Phase 1.
  int ProcessAddMeasure(CCBase* command);
  int ProcessAddMeter(CCBase* command);
  int ProcessAddTrack(CCBase* command);
  int ProcessCopyTracks(CCBase* command);
  int ProcessEdit(CCBase* command);
  int ProcessEditData(CCBase* command);
  int ProcessEditTime(CCBase* command);
  int ProcessEditGraph(CCBase* command);
  int ProcessRemoveMeasure(CCBase* command);
  int ProcessRemoveMeter(CCBase* command);
  int ProcessRemoveTrack(CCBase* command);
  int ProcessTie(CCBase* command);
  int ProcessTranspose(CCBase* command);
  int ProcessMergeStaves(CCBase* command);

  ECStaff* Staff(int track);
  void Log(const char* name) {
    if (m_pCallLog) m_pCallLog->push_back(name);
  }

  int m_progressState = -1;
  CGrafton* m_pView = nullptr;
  ECPerformance* m_pPerformance = nullptr;
  ECConductor* m_pConductor = nullptr;
  DirtyRect m_dirtyRect;
  CNotateInfo m_notateInfo;
  unsigned short m_resolution = 64;
  int m_resolutionReset = 0;
  int m_tupletSearch = -1;
  int m_tupletUnit = 3;
  unsigned char m_splitPitch = 60;
  MCTime m_rangeMargin;
  ANTimeCorrect m_timeCorrect;
  ANMultivoice m_multivoice;
  ANNote m_note;
  ANChord m_chord;
  ANSpell m_spell;
  ANRest m_rest;
  ANStem m_stem;
  ANBeam m_beam;
  unsigned int m_voiceHint = 0;
  std::vector<const char*>* m_pCallLog = nullptr;
};
