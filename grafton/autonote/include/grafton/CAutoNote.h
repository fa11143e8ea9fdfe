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

#include <unordered_set>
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

class ACCreateData;
class ACUpdateRuler;
class CCAdd;
class CCBase;
class CCEditDataItem;
class CCKeyInfo;
class DCBase;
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
  // Asks an attached view to redraw its margin (the meter in force changed):
  // installed by the view's library when it is loaded; null does nothing.
  typedef void (*UpdateMarginFn)(CGrafton* view);
  static UpdateMarginFn s_pfnUpdateMargin;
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

  // How the staves of a system are notated: 0 on two threads when the
  // process may use several CPUs, 1 on two threads wherever that can be, -1
  // on one thread. The result is the same; the tests compare them.
  static void SetStaffThreads(int mode);
  // How many walks have notated their staves on two threads, for the tests.
  static int GetStaffThreadsRuns();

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
  // A staff measure that has its data, through a set of passes (eight, in
  // the order of the members): its ruler made, then each pass. all: the
  // whole document is notated.
  void NotateStaffMeasure(ANBase* const* passes, ECStaff* staff, ECMeasure* measure, ECMeter* meter,
                          unsigned short resolution, bool all, bool recording);
  // NotateSystemBetween's measures from pos on: the shared work first, the
  // staves on two threads, then in order what follows each measure. False,
  // with nothing done, where the measures must be notated one by one.
  bool NotateStavesApart(EventList& kids, POSITION pos, const MCTime& measureStart, const MCTime& measureEnd,
                         int& result);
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
  void UpdateResolution(ECBase* measure, ECMeter* meter, MCRuler* ruler, int resolution);
  void ChangeBarlineType(ECBase* measure, int type);

  // Clearing and dirtying the generated notation of a range (voice 14: every
  // voice). Elements go through the command's discard list, never deleted
  // here.
  int DirtySpellingInRange(EventList& list, MCTime& start, MCTime& end, unsigned int voice);
  int DirtyStemsInRange(EventList& list, MCTime& start, MCTime& end, unsigned int voice);
  int ClearEvents(CCBase* command, EventList& list, int eventId, unsigned int voice, int dirtyRects);
  int ClearEvents(CCBase* command, ECBase* event, int eventId, unsigned int voice, int dirtyRects);
  int ClearEventsInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, int eventId, unsigned int voice,
                         int dirtyRects);
  int ClearEventsInRange(CCBase* command, ECBase* event, MCTime& start, MCTime& end, int eventId, unsigned int voice,
                         int dirtyRects);
  // A note of a chord clears the ties of every note of the chord, unless
  // the chord's value is to be notated again (0).
  int ClearTies(CCBase* command, ECBase* note, MCTime& start, MCTime& end, unsigned int voice);
  // 0 for an untied note; else the chain's ties and later notes go, its
  // head stays and the range grows to the chain's span.
  int _ClearTies(CCBase* command, ECBase* note, MCTime& start, MCTime& end, unsigned int voice);
  int ClearTiesInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, unsigned int voice,
                       int dirtyRects);
  int ClearTiesInRange(CCBase* command, ECBase* event, MCTime& start, MCTime& end, unsigned int voice, int dirtyRects);
  int ClearSlursInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, unsigned int voice);
  int ClearSlursInRange(CCBase* command, ECBase* event, MCTime& start, MCTime& end, unsigned int voice);
  int ClearRestsInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, unsigned int voice);
  int ClearRestsInRange(CCBase* command, ECBase* measure, MCTime& start, MCTime& end, unsigned int voice);
  int ClearBeamsInRange(CCBase* command, EventList& list, MCTime& start, MCTime& end, unsigned int voice);
  int ClearBeamsInRange(CCBase* command, ECBase* measure, MCTime& start, MCTime& end, unsigned int voice);

  // Dirty lists.
  void AddRectsToDirtyList(EventList& list, int virtualFrames);
  void AddRectsToDirtyList(ECBase* event, int virtualFrames);
  int DirtyBeamParent(CCBase* command, ECBase* event);
  int DirtySlurParent(CCBase* command, ECBase* event);
  int DirtyTieParent(CCBase* command, ECBase* note);
  int DirtyChordParent(CCBase* command, ECBase* event);
  // Null: every staff.
  void DirtyAboveAndBelowStaffEvents(ECStaff* staff, MCTime start, MCTime end);
  void _DirtyAboveAndBelowStaffEvents(ECStaff* staff, MCTime start, MCTime end);
  void DirtyLyricEvents(ECStaff* staff, MCTime start, MCTime end);
  void DirtyTitleTextEvents(ECStaff* conductorStaff);
  void FindTitlePageText(ECStaff* conductorStaff, EventList& texts);
  void UnhideAccidentalsInRange(EventList& list, MCTime& start, MCTime& end, unsigned int voice);
  void ClearDottedBarlines(CCBase* command, EventList& measures);
  // One conductor measure of a new block, with an add command of its own.
  void CreateDataForNewMeasureBlock(ECBase* conductorMeasure);
  // Every layout re-paginates its pages, lyric blocks, tracks and measures.
  void UpdateLastPage();
  // The layout manager of the conductor staff's display data; null without.
  MCLayoutMgr* GetLayoutMgr();

  // Phase 0, by command (the dispatch table's members).
  int PrepareAdd(CCBase* command);
  int PrepareRemove(CCBase* command);
  int PrepareEdit(CCBase* command);
  int PrepareAddTie(CCBase* command);
  int PrepareRemoveTie(CCBase* command);
  int PrepareAddGlissando(CCBase* command);
  int PrepareEditStem(CCBase* command);
  int PrepareAddEnvelopePoint(CCBase* command);
  int PrepareAddClef(CCBase* command);
  int PrepareRemoveClef(CCBase* command);
  int PrepareAddKey(CCBase* command);
  int PrepareRemoveKey(CCBase* command);
  int PrepareAddMeasure(CCBase* command);
  int PrepareRemoveMeasure(CCBase* command);
  int PrepareAddMeter(CCBase* command);
  int PrepareRemoveMeter(CCBase* command);
  int PrepareAddTrack(CCBase* command);
  int PrepareCopyTracks(CCBase* command);
  // The rests a staff brought back by a redo still holds go before it is notated.
  void ClearReturningRests(CCBase* command, ECBase* staff);
  int PrepareRemoveTrack(CCBase* command);
  int PrepareGroupStaves(CCBase* command);
  int PrepareOrderTracks(CCBase* command);
  int PrepareTranspose(CCBase* command);
  int PrepareMergeStaves(CCBase* command);
  int PrepareEditData(CCBase* command);
  int PrepareEditDuration(CCBase* command);
  int PrepareEditTime(CCBase* command);
  int PrepareEditGraph(CCBase* command);
  int PrepareChangeLayout(CCBase* command);

  // Notes, beams, stems, barlines, brackets, slurs, ties and glissandi.
 public:
  // One collected range of notes: the voice/track word (voice 14 every voice
  // of the track), start and end. A null start or end marks an empty entry.
  struct VOICETRACKRANGE {
    MCVoiceTrack voiceTrack;
    MCTime start;
    MCTime end;
  };
  typedef CArray<VOICETRACKRANGE, VOICETRACKRANGE&> VoiceTrackRanges;

 protected:
  int PrepareAddNote(CCBase* command, ECBase* note, ECBase* parent);
  // parent may be null.
  int PrepareRemoveNote(CCBase* command, ECBase* note, ECBase* parent);
  // Data of a note (view code 2: notation data; 0: the engine's data).
  int PrepareEditNoteData(CCBase* edit, CCEditDataItem* item, DCBase* live, DCBase* changed);
  int MergeNote(CCBase* command, ECBase* note, ECBase* parent);
  int RecordNote(CCBase* command, ECBase* note, ECBase* parent);
  // Widens (start, end) to every note, chord and tuplet of the voice that the
  // note overlaps in the measure (the parent, or the note's own measure).
  int GetIntersectRange(ECBase* note, ECBase* parent, MCTime& start, MCTime& end, unsigned int voice);
  int EditNotesThatIntersect(CCBase* command, ECBase* note, EventList& measures, MCTime& start, MCTime& end,
                             unsigned int voice);
  int EditBaseData(CCBase* edit, CCEditDataItem* item, DCBase* live, DCBase* changed);
  void ResizeEvent(ECBase* event, ECBase* unused);
  void ResizeNote(ECBase* note, ECBase* unused);
  void ResizeAccidental(ECBase* accidental, ECBase* note);
  int PrepareEditBeamData(CCBase* edit, CCEditDataItem* item, DCBase* live, DCBase* changed);
  int PrepareEditConductorMeasureData(CCBase* edit, CCEditDataItem* item, DCBase* live, DCBase* changed);
  int PrepareEditBrac(CCBase* edit, ECBase* live, ECBase* changed);
  int PrepareEditConductorStaff(CCBase* edit, ECBase* live, ECBase* changed);
  int PrepareEditBarline(CCBase* edit, ECBase* live, ECBase* changed);
  int ChangePitch(CCBase* command, ECBase* note);
  // 0 when either note is null.
  int PrepareTie(ECBase* first, ECBase* second);
  // byVoice 0 merges by track into a voice-14 entry; newStart moves the
  // element's range, newLength sets its length (both may be null).
  void CollectVoiceTrackRange(ECBase* event, VoiceTrackRanges& ranges, int byVoice, MCTime* newStart,
                              MCTime* newLength);
  void PrepareRemoveCollectedNotes(CCBase* command, VoiceTrackRanges& ranges);
  int PrepareAddSlur(CCBase* command, ECBase* slur, ECBase* parent);
  // SetRange(16), paginate style 1, paginate range 15.
  void StandardPaginate();
  // A tuplet's values and times again; a unit finer than the grid lowers it.
  void PrepareEditTuplet(ECBase* tuplet);

  // Grace notes, rests, accidentals, note marks, tuplets, lyrics, texts,
  // envelope points and flow control (each gets command, element, parent;
  // an edit gets command, live element, copy with the new values).
  int PrepareAddNoteModifier(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareAddAccidental(CCBase* command, ECBase* event, ECBase* parent);
  int RespellNoteRange(ECBase* note);
  // A sounding-pitch change a preparation made: its notes spelled again.
  // Undo and redo replay it as a batch of its own, after the notation of
  // the command it followed.
  int PrepareNotePitch(CCBase* command);
  int PrepareRemoveAccidental(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareFlowControl(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareAddGraceNote(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareRemoveGraceNote(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareAddLyric(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareRemoveLyric(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareEditLyric(CCBase* command, ECBase* live, ECBase* changed);
  int PrepareLyricBlock(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareAddRest(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareAddText(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareRemoveText(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareEditText(CCBase* command, ECBase* live, ECBase* changed);
  int PrepareAddTuplet(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareRemoveTuplet(CCBase* command, ECBase* event, ECBase* parent);
  // Edited display data of a grace note, an accidental or a lyric: the live
  // data and the copy with the new values.
  int PrepareEditGraceNoteData(CCBase* command, CCEditDataItem* item, DCBase* live, DCBase* changed);
  int PrepareEditAccidentalData(CCBase* command, CCEditDataItem* item, DCBase* live, DCBase* changed);
  int PrepareEditLyricData(CCBase* command, CCEditDataItem* item, DCBase* live, DCBase* changed);
  // Applies a command made by a preparation inside the batch, synchronous,
  // so that it joins the undo step being recorded. Nothing while the batch
  // replays an undo or redo (the step's own commands carry the change then);
  // the command is released in any case.
  void ApplyInside(CCBase* outer, CCBase* inner);
  // The same for a command that must come after the one being prepared (in
  // the undo step it is then undone first): it joins the batch being
  // prepared, or is applied at once outside a batch.
  void ApplyAfter(CCBase* outer, CCBase* inner);
  // The batch whose commands are being prepared, while they are.
  MCCommandList* m_pPreparingBatch = nullptr;
  // The accidental a note showed before a new one goes.
  void ReplaceAccidental(CCBase* command, ECBase* old);
  // The score's title texts are placed and framed again.
  void RefreshTitleTexts(ECStaff* conductorStaff);

  // Clefs, keys, meters and measures.
  int PrepareEditClef(CCBase* command, ECBase* live, ECBase* changed);
  int PrepareEditKey(CCBase* command, ECBase* live, ECBase* changed);
  // A clef or key that goes with its removed measures (the third argument
  // is not used).
  int RemoveMeasureClef(CCBase* command, ECBase* clef, ECBase* unused);
  int RemoveMeasureKey(CCBase* command, ECBase* key, ECBase* unused);
  // Key changes: the range starts one measure before a key that is not at
  // time zero (at time zero inside the first measure); it reaches to the end
  // of the next key's scope when the command takes that key out.
  void ExtendKeyChangeStart(MCTime& time, MCTime& measureStart);
  void ExtendKeyChangeEnd(ECStaff* staff, CCKeyInfo* record, MCTime& end);
  void UpdateOtherKey(ECStaff* staff, ECKey* key);
  int RenotateKeyChange(CCBase* command, ECStaff* staff, int track, MCTime time, const MCTime& next, CCKeyInfo* after);
  void DirtyKeyChangeRange(CCBase* command, EventList& measures);
  void SetupKeyChangeInfo(int track, const MCTime& timeStart, const MCTime& timeEnd, const MCTime& measureStart,
                          const MCTime& measureEnd);
  // Chords and beams of the measures redrawn after a clef change.
  void RedrawChordsAndBeams(EventList& measures, int dirtyStemsAndBeams);
  // Meters. The dotted barlines that show a meter's divisions go in as one
  // synchronous command that joins the open undo step.
  void AddDottedBarlines(ECMeter* meter, EventList& measures);
  int PrepareEditMeterData(CCBase* edit, CCEditDataItem* item, DCBase* live, DCBase* changed);
  int PrepareMeterChange(CCBase* command, MCTime& start, MCTime& end);
  int PrepareRedundantMeter(CCBase* command, MCTime& start, MCTime& end);
  void RecordMeterRange(int notateRange, MCTime& start, const MCTime& end, MCTime& rangeStart, const MCTime& rangeEnd);
  int ProcessMeterChange(CCBase* command, ECMeter* meter, MCTime start, MCTime end, const MCTime* newMeasures);
  // Ties that cross the barline at the end of conductor measure n.
  int ClearTiesOverBarline(CCBase* command, int n, MCTime& start, MCTime& end, MCTime& measureStart,
                           MCTime& measureEnd);
  // The staff type set through a synchronous command, so that undo and redo
  // carry it; 1 when it changed.
  int ChangeStaffType(ECStaff* staff, int type);
  void RespellStaff(CCBase* command, int track);
  // Measures added while a run is under way: notated once it has ended.
  void NotatePendingMeasures();
  MCTime m_pendingStart = MCTime::TimeNull();
  MCTime m_pendingEnd = MCTime::TimeNull();

  // Staves, their order, transposition, merging; graph, data, time and
  // duration edits; layout changes.
  int PrepareRemoveGroup(CCBase* command, ECBase* event, ECBase* parent);
  int PrepareEditTrack(CCBase* command, ECBase* live, ECBase* changed);
  // Whether an undo or redo replays a step: the changes a preparation makes
  // beyond its command are then carried by the step's own commands.
  int Replaying();
  // A change beyond the command, as a synchronous command that joins the
  // batch after it, or ahead of it with first 1 (released unapplied while
  // replaying).
  void ApplyStep(CCBase* outer, CCBase* step, int first = 0);
  // The staff groups as change leaves them, as one step.
  void SetGroups(CCBase* outer, class ECConductorStaff* staff0, void (*change)(class MCGroup&, void*), void* data);
  void MoveStaffToVoiceZero(CCBase* outer, ECStaff* staff);
  // Whether the voice pass may give an element another voice of its own
  // accord: never while undo or redo replays steps (a step's edit holds
  // the voices); an element the batch or the recording adds always; one
  // already in the score when an undo group is open to take the change
  // (KeepVoiceMoves), or when there is no undo to keep exact (a load), but
  // not after a recording whose group has closed.
  bool MayMoveVoice(ECBase* element);
  bool IsNewElement(ECBase* element) const {
    return m_batchAdded.count(element) != 0 || m_recordedNotes.count(element) != 0;
  }
  // The voices the voice pass gave notes already in the score since the
  // last call, as an edit of their voices applied into the open undo group:
  // each note first gets its voice back, so that the edit keeps it for the
  // undo, which re-notates the notes with it. Applied within the command's
  // batch, the edit comes before the command in the step and its undo
  // after the command's. Added notes keep their new voices without an edit:
  // their removal takes them.
  void KeepVoiceMoves();
  void SetClefType(CCBase* outer, ECClef* clef, unsigned char type);
  // Transposition: a whole staff's measures (notate range 1) or one
  // measure (range bits 16).
  int _PrepareTranspose(CCBase* command, EventList& measures, MCTime& start, MCTime& end);
  int _PrepareTranspose(CCBase* command, ECBase* measure, MCTime& start, MCTime& end);
  void TransposeDirty(CCBase* command, EventList& list);
  // A time edit's old and new range of one voice/track word that meet are
  // combined into the old one (their union, notated once); the new one is
  // emptied. Ranges apart stay as they are.
  static void CombineRanges(VoiceTrackRanges& old, VoiceTrackRanges& moved);
  // The values of the beams a time or duration edit discards.
  void DirtyDiscardedBeams(CCBase* command);
  void DirtyMovedMark(ECBase* event);
  // Layouts: the common steps after a switch, kinds 2 and 4 (0 ends the
  // command's handling).
  void AfterLayoutSwitch(class MCLayout* before, class MCLayout* after);
  void PrepareLayoutSettings(class CCsvEditLayoutItem* item, int count);
  int PrepareSystemSettings(class CCsvEditLayoutItem* item);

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
  // The elements the batch being processed adds, and the notes of a
  // recording until it is notated.
  std::unordered_set<const ECBase*> m_batchAdded;
  std::unordered_set<const ECBase*> m_recordedNotes;
  int m_notatingRecord = 0;
  // Set while a voice edit of KeepVoiceMoves is applied: the notation of
  // that edit moves no voice of its own, or each edit would bring another.
  bool m_keepingMoves = false;

 private:
  BYTE SelectedLayout();
  // Out of its measure's ruler, onto the command's discard list, its frame
  // onto the dirty list with dirtyRects 1.
  void RemoveGenerated(CCBase* command, ACUpdateRuler& ruler, ECBase* event, int dirtyRects);
  int ClearInRange(CCBase* command, EventList& list, const MCTime& start, const MCTime& end, int eventId,
                   unsigned int voice, int dirtyRects, bool fullChordReset);
  // The measure's data, those of its staff measures, and its end barline
  // put into the add command (made on first use).
  void CreateMeasureData(ECBase* conductorMeasure, ACCreateData& create, CCAdd*& add);
  // Finish after lyric verses were removed.
  void RenumberVerses();
};
