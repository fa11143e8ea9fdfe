/*
 * Runs the automatic notation: command hooks note what an edit touches, then the score is notated
 * measure by measure through eight passes. SetBaseEvent comes first, as it supplies the
 * performance and conductor that the rest works on. Both hooks pick a handler by command id, and
 * Process leads on to NotateNextChunk, AutoNotateMeasure and NotateStaffMeasure. The state they
 * share lies in m_notateInfo: the range, the listed tracks, and the flags for delaying, copying
 * and recording. A measure without display data is given it on the way, through its conductor
 * measure. Live recording only quantises and spells the new notes; the full passes follow in
 * ProcessAfterRecord.
 */
#include "grafton/CAutoNote.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "AutonoteIds.h"
#include "AutonoteWalk.h"
#include "grafton/ACHitTest.h"
#include "grafton/ACPosition.h"
#include "grafton/ACsvBase.h"
#include "grafton/ANGuessClef.h"
#include "grafton/ANGuessKey.h"
#include "grafton/CTie.h"
#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/DCsvKey.h"
#include "grafton/DCsvKinds.h"
#include "grafton/DCsvLyric.h"
#include "grafton/DCsvMeasure.h"
#include "grafton/DCsvNotate.h"
#include "grafton/DCsvStaff.h"
#include "grafton/KindCast.h"
#include "grafton/MCLayout.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCRuler.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCBase.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECClef.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/messages.h"

namespace an = autonote;

namespace {

const char kCtlNotationSection[] = "Settings\\Notation";
const char kCtlRecordSection[] = "Sequencer\\Midi\\Record";
// Must stay equal to the number under which AutonoteStrings.cpp registers the progress text.
const UINT kCtlNotatingFileString = 14096;

enum : int {
  kCtlBeamId = 7,
  kCtlAccidentalId = 1,
  kCtlConductorMeasureId = 16,
  kCtlDotId = 20,
  kCtlKeyId = 29,
  kCtlLyricId = 30,
  kCtlBarlineId = 5,
};

// The auxiliary type of a lyric that shows its verse's number.
enum : int { kCtlVerseNumberLyric = 3 };

// Dirty kinds of ACDirty.
enum : int {
  kCtlTimeKind = 0,
  kCtlChordKind = 1,
  kCtlStemKind = 2,
  kCtlBeamKind = 3,
  kCtlValueKind = 4,
  kCtlSpellingKind = 5,
  kCtlMultivoiceKind = 6,
  kCtlRestKind = 7,
  kCtlFrameKind = 8,
};

// Null when the element has no notation data of this kind, so callers test the result before they
// read ticks from it.
DCsvNotate* CtlNotate(ECBase* e) { return KindCast<DCsvNotate>(e->GetData(2, 0)); }

// Counts at kNotationPPQ, the same unit the GetTicks calls here ask for, so the two can be mixed
// in sums and comparisons.
MCTime CtlTicks(int ticks) {
  MCTime t;
  t.SetTicks(ticks, an::kNotationPPQ);
  return t;
}

// The display data of a loaded file, made in one walk of the score that
// also does what the load needs of every element: lyrics in a staff's
// measure count their syllables in the pulse of the measure's meter, and
// the staves whose notes hold voices other than 0 (a native file saved
// before any notation) are noted, to keep those voices.
class LoadCreateData : public ACCreateData {
 public:
  explicit LoadCreateData(ECConductor* conductor) : m_conductor(conductor) {}
  int DoAction(ECBase* event) override {
    // The base action runs first: the code below reads the current staff and measure and the
    // lyric's display data as that action leaves them.
    const int result = ACCreateData::DoAction(event);
    const int id = event->GetEventId();
    if (id == an::kNoteId && m_pCurStaff && event->GetVoice() != 0) {
      // Comparing with the last entry alone is enough while a staff is walked in one go. A staff
      // met again later would be listed twice, which does no harm to the search in HasVoices.
      if (m_voiced.empty() || m_voiced.back() != m_pCurStaff) m_voiced.push_back(m_pCurStaff);
    } else if (id == kCtlLyricId && m_pCurStaff && m_pCurMeasure && m_pCurMeasure->GetTime() &&
               event->GetAncestor(an::kMeasureId, -1) == m_pCurMeasure) {
      // The ancestor test above keeps out a lyric that does not lie in the measure last entered,
      // since that measure's meter need not be the lyric's own.
      ECMeter* meter = m_conductor->GetMeterAtTime(*m_pCurMeasure->GetTime());
      auto* data = meter ? KindCast<DCsvLyric>(event->GetData(2, 0)) : nullptr;
      if (data) data->SetBase((unsigned short)MCRuler::GetPulse(meter), (unsigned short)MCRuler::GetPulse(meter));
    }
    return result;
  }
  // Has an answer only once Apply has walked the score; before that the list is empty and the
  // result is false.
  bool HasVoices(ECStaff* staff) const { return std::find(m_voiced.begin(), m_voiced.end(), staff) != m_voiced.end(); }

 private:
  ECConductor* m_conductor;
  std::vector<ECBase*> m_voiced;
};

}  // namespace

CAutoNote::UpdateMarginFn CAutoNote::s_pfnUpdateMargin = nullptr;

CAutoNote::CAutoNote() {
  UpdatePreferences();
  m_pView = nullptr;
  m_pPerformance = nullptr;
  m_pConductor = nullptr;
  // -1 means no progress bar is open and 1 that one is. StartProgressBar opens a bar only from -1,
  // and the other two progress methods act only at 1.
  m_progressState = -1;
  m_resolutionReset = 0;
  // The callback holds this object's address, so the object must stay where it is for as long as
  // m_multivoice can call it.
  m_multivoice.SetMayMove([this](ECBase* element) { return MayMoveVoice(element); });
}

CAutoNote::~CAutoNote() = default;

void CAutoNote::SetBaseEvent(ECPerformance* performance) {
  // A null performance is ignored and the earlier one, if any, stays attached.
  if (!performance) return;
  m_pPerformance = performance;
  m_pConductor = performance->GetConductor();
  ECMeasure* first = m_pConductor ? m_pConductor->GetMeasure(0, 1) : nullptr;
  // A first conductor measure without display data means the score has not been notated yet. With
  // the delay set, both command hooks return at once, until ProcessFileLoad clears it.
  if (first && !first->GetData(2, 0)) m_notateInfo.SetDelayNotate(1);
  AttachBaseEvent();
}

// Fills the fields only. The time pass learns of new values when SetResolution and
// SetLookForTuplet next run, as Process has them do before each notation.
void CAutoNote::UpdatePreferences() {
  m_resolution = (unsigned short)LoadIntPreference(kCtlNotationSection, "Resolution", 64);
  m_tupletSearch = LoadIntPreference(kCtlNotationSection, "Tuplets", -1);
  m_tupletUnit = LoadIntPreference(kCtlNotationSection, "TupletUnit", 3);
  m_splitPitch = (unsigned char)LoadIntPreference(kCtlRecordSection, "Split Pitch", 60);
  m_rangeMargin = CtlTicks(6);
}

void CAutoNote::SetResolution(unsigned short resolution) {
  // While m_resolutionReset is 1 the field keeps its value and only the time pass takes the new
  // resolution. GetResolution then answers from the preference, so SetResolution(GetResolution())
  // gives the time pass the preference's value.
  if (m_resolutionReset != 1) m_resolution = resolution;
  m_timeCorrect.SetResolution(resolution);
}

unsigned short CAutoNote::GetResolution() {
  if (m_resolutionReset == 1) return (unsigned short)LoadIntPreference(kCtlNotationSection, "Resolution", 64);
  return m_resolution;
}

void CAutoNote::SetLookForTuplet(int tuplets) {
  m_tupletSearch = tuplets;
  // Settings 0 to 9 stand for counts 2 to 11, so 1 gives 3. A value outside that range falls back
  // to 3; a negative one also turns the search off through the first argument below.
  const int count = (tuplets >= 0 && tuplets <= 9) ? tuplets + 2 : 3;
  m_timeCorrect.SetLookForBorrowed(tuplets >= 0, count, m_tupletUnit);
}

void CAutoNote::SetVoiceHint(unsigned int voice) {
  m_voiceHint = voice;
  m_multivoice.SetVoiceHint(voice);
}

// White keys natural; a black key flat in a key of flats, else sharp: what
// the note tools have always entered, whatever display data the key has.
void CAutoNote::SetPitchFromKey(unsigned char pitch, MCPitch& spelled, ECKey* key) {
  // Indexed by semitones above C. Pitch 61 gives 1, a black key, and is altered by 1, or by -1 in
  // a key of flats; pitch 60 gives 0 and stays natural.
  static const bool kBlack[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
  // A null key, or one that holds both sharps and flats, counts as no key of flats, so its black
  // keys become sharps.
  const bool flats = key && key->GetNumFlats() > 0 && key->GetNumSharps() == 0;
  const int alteration = kBlack[pitch % 12] ? (flats ? -1 : 1) : 0;
  spelled.SetPitch(pitch, (char)alteration, 0);
}

void CAutoNote::SetWindowVisible(int visible) {
  m_dirtyRect.Enable(visible);
  m_notateInfo.SetWindowVisible(visible);
}

// The passes get a pointer to the one m_dirtyRect, so whatever they mark for redrawing gathers in
// one place. Process and ProcessRecord call this before their passes work.
void CAutoNote::SetDirtyRect() {
  m_timeCorrect.SetUpdateRect(&m_dirtyRect);
  m_multivoice.SetUpdateRect(&m_dirtyRect);
  m_note.SetUpdateRect(&m_dirtyRect);
  m_chord.SetUpdateRect(&m_dirtyRect);
  m_spell.SetUpdateRect(&m_dirtyRect);
  m_rest.SetUpdateRect(&m_dirtyRect);
  m_beam.SetUpdateRect(&m_dirtyRect);
}

// Reads m_pPerformance, so SetBaseEvent stores that before it calls here.
void CAutoNote::AttachBaseEvent() {
  m_timeCorrect.Attach(m_pPerformance);
  m_multivoice.Attach(m_pPerformance);
  m_note.Attach(m_pPerformance);
  m_chord.Attach(m_pPerformance);
  m_spell.Attach(m_pPerformance);
  m_rest.Attach(m_pPerformance);
  m_beam.Attach(m_pPerformance);
}

// Null without a conductor, or when the track of that number is not a staff. Callers test the
// result, or leave that to NotateStaffMeasure, which runs no passes on a null staff.
ECStaff* CAutoNote::Staff(int track) {
  return m_pConductor ? KindCast<ECStaff>(m_pConductor->GetTrack(1, track, 0)) : nullptr;
}

// ---------------------------------------------------------------------------
// The command hooks.

namespace {

typedef int (CAutoNote::*Handler)(CCBase*);

}  // namespace

// Whether the command is a pitch change a preparation made (CAutoNoteSymbols.cpp).
int AutonoteIsNotePitchStep(CCBase* command);

// Looks the command up by id and runs its preparation; an id without a row is let through
// untouched. The answer is 1 on each path, so a preparation cannot stop a command by way of this
// result.
int CAutoNote::OnPrepareCommands(MCCommandList* batch, CCBase* command) {
  if (m_notateInfo.IsDelayNotate() || !command) return 1;
  const int id = command->GetCommandId();
  // While tracks are being copied, only the copy command itself (18) is prepared; other commands
  // met meanwhile are passed over.
  if (m_notateInfo.IsCopyTrack() && id != 18) return 1;
  struct Row {
    int id;
    Handler handler;
    const char* name;
  };
  // Each id stands in one row at most, since the search below ends at the first match. A second
  // row for the same id would never run.
  static const Row kTable[] = {
      {0, &CAutoNote::PrepareAdd, "PrepareAdd"},
      {7, &CAutoNote::PrepareAdd, "PrepareAdd"},
      {13, &CAutoNote::PrepareAdd, "PrepareAdd"},
      {1, &CAutoNote::PrepareAddClef, "PrepareAddClef"},
      {2, &CAutoNote::PrepareAddEnvelopePoint, "PrepareAddEnvelopePoint"},
      {3, &CAutoNote::PrepareAddEnvelopePoint, "PrepareAddEnvelopePoint"},
      {8, &CAutoNote::PrepareAddEnvelopePoint, "PrepareAddEnvelopePoint"},
      {10, &CAutoNote::PrepareAddEnvelopePoint, "PrepareAddEnvelopePoint"},
      {12, &CAutoNote::PrepareAddEnvelopePoint, "PrepareAddEnvelopePoint"},
      {4, &CAutoNote::PrepareAddKey, "PrepareAddKey"},
      {5, &CAutoNote::PrepareAddMeasure, "PrepareAddMeasure"},
      {6, &CAutoNote::PrepareAddMeter, "PrepareAddMeter"},
      {11, &CAutoNote::PrepareAddTrack, "PrepareAddTrack"},
      {18, &CAutoNote::PrepareCopyTracks, "PrepareCopyTracks"},
      {21, &CAutoNote::PrepareEdit, "PrepareEdit"},
      {23, &CAutoNote::PrepareEditData, "PrepareEditData"},
      {24, &CAutoNote::PrepareEditDuration, "PrepareEditDuration"},
      {26, &CAutoNote::PrepareEditGraph, "PrepareEditGraph"},
      {3000, &CAutoNote::PrepareEditGraph, "PrepareEditGraph"},
      {3001, &CAutoNote::PrepareEditGraph, "PrepareEditGraph"},
      {3002, &CAutoNote::PrepareEditGraph, "PrepareEditGraph"},
      {29, &CAutoNote::PrepareEditTime, "PrepareEditTime"},
      {31, &CAutoNote::PrepareGroupStaves, "PrepareGroupStaves"},
      {32, &CAutoNote::PrepareOrderTracks, "PrepareOrderTracks"},
      {36, &CAutoNote::PrepareRemove, "PrepareRemove"},
      {38, &CAutoNote::PrepareRemove, "PrepareRemove"},
      {37, &CAutoNote::PrepareRemoveClef, "PrepareRemoveClef"},
      {39, &CAutoNote::PrepareRemoveKey, "PrepareRemoveKey"},
      {40, &CAutoNote::PrepareRemoveMeasure, "PrepareRemoveMeasure"},
      {41, &CAutoNote::PrepareRemoveMeter, "PrepareRemoveMeter"},
      {42, &CAutoNote::PrepareRemoveTrack, "PrepareRemoveTrack"},
      {3004, &CAutoNote::PrepareChangeLayout, "PrepareChangeLayout"},
      {3008, &CAutoNote::PrepareAddTie, "PrepareAddTie"},
      {3009, &CAutoNote::PrepareRemoveTie, "PrepareRemoveTie"},
      {3010, &CAutoNote::PrepareAddGlissando, "PrepareAddGlissando"},
      {3012, &CAutoNote::PrepareEditStem, "PrepareEditStem"},
      {38400, &CAutoNote::PrepareTranspose, "PrepareTranspose"},
      {38401, &CAutoNote::PrepareMergeStaves, "PrepareMergeStaves"},
  };
  // Preparations may add commands to the batch (nested batches restore it).
  MCCommandList* outerBatch = m_pPreparingBatch;
  m_pPreparingBatch = batch;
  for (const Row& row : kTable)
    if (row.id == id) {
      Log(row.name);
      (this->*row.handler)(command);
      break;
    }
  // The preparations' own commands have the base id; a pitch step is
  // prepared when it comes alone (replayed by undo or redo), not when a
  // preparation applies it.
  if (id == 15 && !outerBatch) PrepareNotePitch(command);
  // Puts back the batch of the enclosing call, or null at the outermost level. The id 15 tests
  // here and in OnProcessCommands rely on this to tell whether a preparation is still running.
  m_pPreparingBatch = outerBatch;
  KeepVoiceMoves();
  return 1;
}

// Handles the batch's commands in order. The whole-track flags in m_notateInfo can end the walk
// early, so commands after that point get no handler.
int CAutoNote::OnProcessCommands(MCCommandList* batch) {
  if (m_notateInfo.IsDelayNotate() || !batch) return 1;
  // Gives the time pass its resolution before any handler runs.
  SetResolution(GetResolution());
  struct Row {
    int id;
    Handler handler;
    const char* name;
  };
  static const Row kTable[] = {
      {1, &CAutoNote::Process, "Process"},
      {4, &CAutoNote::Process, "Process"},
      {7, &CAutoNote::Process, "Process"},
      {13, &CAutoNote::Process, "Process"},
      {36, &CAutoNote::Process, "Process"},
      {37, &CAutoNote::Process, "Process"},
      {39, &CAutoNote::Process, "Process"},
      {5, &CAutoNote::ProcessAddMeasure, "ProcessAddMeasure"},
      {6, &CAutoNote::ProcessAddMeter, "ProcessAddMeter"},
      {11, &CAutoNote::ProcessAddTrack, "ProcessAddTrack"},
      {18, &CAutoNote::ProcessCopyTracks, "ProcessCopyTracks"},
      {21, &CAutoNote::ProcessEdit, "ProcessEdit"},
      {23, &CAutoNote::ProcessEditData, "ProcessEditData"},
      {24, &CAutoNote::ProcessEdit, "ProcessEdit"},
      {29, &CAutoNote::ProcessEditTime, "ProcessEditTime"},
      {3012, &CAutoNote::ProcessEdit, "ProcessEdit"},
      {26, &CAutoNote::ProcessEditGraph, "ProcessEditGraph"},
      {40, &CAutoNote::ProcessRemoveMeasure, "ProcessRemoveMeasure"},
      {41, &CAutoNote::ProcessRemoveMeter, "ProcessRemoveMeter"},
      {42, &CAutoNote::ProcessRemoveTrack, "ProcessRemoveTrack"},
      {3008, &CAutoNote::ProcessTie, "ProcessTie"},
      {3009, &CAutoNote::ProcessTie, "ProcessTie"},
      {38400, &CAutoNote::ProcessTranspose, "ProcessTranspose"},
      {38401, &CAutoNote::ProcessMergeStaves, "ProcessMergeStaves"},
  };
  // The voices the notation gives join the step however the batch ends.
  m_batchAdded.clear();
  // The elements added by the whole batch are gathered before the first handler runs, so that work
  // for an early command already finds what a later one adds.
  for (POSITION pos = batch->GetHeadPosition(); pos;)
    if (auto* add = dynamic_cast<CCAdd*>(batch->GetNextCommand(pos))) {
      MCEventList added;
      add->GetAddEvents(added);
      for (POSITION at = added.GetHeadPosition(); at;) m_batchAdded.insert(static_cast<ECBase*>(added.GetNext(at)));
    }
  // Done in a destructor because the loop below returns from several places. The added elements
  // are forgotten only after the voice moves have been kept.
  struct KeepMoves {
    CAutoNote* self;
    ~KeepMoves() {
      self->KeepVoiceMoves();
      self->m_batchAdded.clear();
    }
  } keep{this};
  for (POSITION pos = batch->GetHeadPosition(); pos;) {
    CCBase* command = batch->GetNextCommand(pos);
    const int id = command->GetCommandId();
    // A whole-track operation allows only its own commands, and the first other one ends the
    // batch. During a merge, a batch of 38401, 42 and 36 has its first two handled and stops at
    // the 36, as long as the flag still stands.
    if (m_notateInfo.IsCopyTrack() && id != 18) return 1;
    if (m_notateInfo.IsTransposeTrack() && id != 38400) return 1;
    if (m_notateInfo.IsMergeTrack() && id != 38401 && id != 42) return 1;
    if (m_notateInfo.IsAddTrack() && id != 11) return 1;
    // A pitch change of a preparation replayed by undo or redo comes in a
    // batch of its own, after the notation of the command it followed.
    if (id == 15 && !m_pPreparingBatch && batch->GetCount() == 1 && AutonoteIsNotePitchStep(command)) {
      Process(command);
      continue;
    }
    if (id == 0) {
      // Id 0 serves both for edits and for notes arriving from a live recording. The recording
      // flag decides between the full notation and the shorter path for the added notes alone.
      if (m_notateInfo.IsRealTimeRecording()) {
        Log("ProcessRecord");
        // The cast gives null for a command that is no CCAdd, which ProcessRecord accepts and
        // answers by doing nothing to the score.
        ProcessRecord(dynamic_cast<CCAdd*>(command));
      } else {
        Log("Process");
        Process(command);
      }
      continue;
    }
    for (const Row& row : kTable)
      if (row.id == id) {
        Log(row.name);
        (this->*row.handler)(command);
        break;
      }
  }
  return 1;
}

// Notates the range held in m_notateInfo; the command only decides whether to run at all. A null
// command skips that decision and goes straight to the notation.
int CAutoNote::Process(CCBase* command) {
  if (command && (command->GetCommandId() == 0 || command->GetCommandId() == 36)) {
    MCEventList events;
    if (command->GetCommandId() == 0) {
      if (auto* add = dynamic_cast<CCAdd*>(command)) add->GetAddEvents(events);
    } else if (auto* remove = dynamic_cast<CCRemove*>(command)) {
      remove->GetRemoveEvents(events);
    }
    // An add or remove is worth a run only if it holds one of these five kinds. The search stops
    // at the first hit; a batch of other elements alone, or an empty list because a cast above
    // failed, ends here before the passes run.
    ACFindFirstEvent find(5);
    for (int id :
         {(int)an::kNoteId, (int)kCtlAccidentalId, (int)an::kTupletId, (int)an::kGraceNoteId, (int)an::kRestId})
      find.AddEvtType(id);
    find.Apply(&events, 1);
    if (!find.GetEvent()) return 1;
  }
  Log("notate");
  StartProgressBar();
  // The settings and the dirty rectangle must be in place before NotateNextChunk, because the
  // passes work with what they were last given.
  SetResolution(GetResolution());
  SetLookForTuplet(m_tupletSearch);
  SetDirtyRect();
  NotateNextChunk();
  // Single multivoice holds for one run only, so it is put back for the next.
  m_multivoice.SetSingleMultivoice(0);
  EndProgressBar();
  return 1;
}

int CAutoNote::Finish(CCBase*) {
  // Leaves before the resets further down, so m_resolutionReset stays as it is while the notation
  // is delayed.
  if (m_notateInfo.IsDelayNotate()) return 1;
  if (m_notateInfo.IsCopyTrack() && m_pConductor) {
    CNotateInfo::StaffInfoArray& tracks = m_notateInfo.GetTracks();
    // The track numbers are copied out first: the loop below calls AddTrack on the same
    // m_notateInfo, which could change the list while it is being read.
    std::vector<int> copied;
    for (INT_PTR i = 0; i < tracks.GetSize(); ++i)
      if (tracks[i].track != -1) copied.push_back(tracks[i].track);
    for (int track : copied) {
      EventList measures;
      m_pConductor->GetMeasures(track, MCTime(0.0f), MCTime::TimeMax(), measures);
      DirtyMeasuresForNotation(measures);
      // The kinds named below number eight, as the constructor is told. Spelling is not among
      // them; the call before this one has already marked it on the measures.
      ACDirty dirty(8);
      for (int kind : {kCtlBeamKind, kCtlStemKind, kCtlChordKind, kCtlRestKind, kCtlValueKind, kCtlTimeKind,
                       kCtlFrameKind, kCtlMultivoiceKind})
        dirty.AddDirtyType(kind);
      // Emptied so that the voice pass does not start from entries that the measures held before
      // this run.
      for (POSITION pos = measures.GetHeadPosition(); pos;)
        if (auto* data = KindCast<DCsvMeasure>(measures.GetNext(pos)->GetData(2, 0))) data->GetVoiceTable().RemoveAll();
      if (ECStaff* staff = Staff(track)) {
        ACFindTime find(MCTime(0.0f), MCTime::TimeMax(), 0);
        for (int id : {59, 21, 62, 43}) find.AddEvtType(id);
        find.SetDepth(1);
        find.Apply(staff);
        m_dirtyRect.AddEvents(&find.GetEvents());
      }
      dirty.Apply(&measures, 1);
      m_notateInfo.SetNotateRange(CNotateInfo::kNotateEditedTracks);
      // The full span lets NotateStaffBetween accept each measure of the track, since it takes
      // those from the start up to, but not including, the end.
      m_notateInfo.AddTrack(track, MCTime(0.0f), MCTime::TimeMax(), MCTime(0.0f), MCTime::TimeMax());
    }
    Process(nullptr);
  } else if (m_notateInfo.IsAddTrack()) {
    Process(nullptr);
  }
  // Verses are renumbered after any notation above, when the batch's lyrics have already been
  // taken away.
  if (m_notateInfo.IsRemoveLyric()) RenumberVerses();
  // Cleared only now, because the runs above still have to get the preference's resolution from
  // GetResolution.
  m_resolutionReset = 0;
  KeepVoiceMoves();
  return 1;
}

// Verses emptied by the batch leave the staff's count; the verses left
// close the gaps, their verse-number lyrics reading "1.", "2." and so on.
void CAutoNote::RenumberVerses() {
  CNotateInfo::VerseTrackArray& entries = m_notateInfo.GetLyricVerseTracks();
  for (int i = 0; i < entries.GetSize(); ++i) {
    CNotateInfo::VERSE_TRACK& entry = entries[i];
    ECStaff* staff = Staff(entry.track);
    auto* data = staff ? KindCast<DCsvStaff>(staff->GetData(2, 0)) : nullptr;
    if (!data) continue;
    const int before = data->GetNumberOfVerses();
    int verses = before;
    for (int k = 0; k < entry.verses.GetSize(); ++k) {
      ACFindLyricVerse find;
      find.SetVerse(entry.verses[k]);
      // One lyric is enough to show that the verse still has text, so the search need not go on.
      find.SetMaxEventCount(1);
      find.SetDepth(2);
      find.Apply(staff);
      if (find.GetEvents().IsEmpty() && verses > 0) --verses;
    }
    if (verses != before) data->SetNumberOfVerses((BYTE)verses);
    if (verses != before && verses > 0) {
      // n is the next number to give and m the verse being looked at. With three verses and the
      // second emptied, verse 1 stays, 2 is skipped, and 3 becomes 2 with its number lyric reading
      // "2.".
      int n = 1;
      for (int m = 1; m <= before; ++m) {
        ACFindLyricVerse find;
        find.SetVerse(m);
        find.SetDepth(2);
        find.Apply(staff);
        if (find.GetEvents().IsEmpty()) continue;
        if (m != n) {
          CString number;
          number.Format("%d.", n);
          for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
            auto* lyric = static_cast<ECLyric*>(find.GetEvents().GetNext(pos));
            // n never exceeds m, so a renumbered verse lands on a number the loop has already
            // passed and is not found a second time.
            lyric->SetVerse(n);
            if (lyric->GetAuxType() == kCtlVerseNumberLyric) lyric->SetText(number);
          }
        }
        ++n;
      }
    }
    DirtyLyricEvents(staff, MCTime(0.0f), MCTime::TimeMax());
  }
}

// Process takes its range from m_notateInfo and not from the command, so null is passed on. The
// two handlers below do the same.
int CAutoNote::ProcessEdit(CCBase*) {
  Process(nullptr);
  return 1;
}
int CAutoNote::ProcessEditData(CCBase*) {
  Process(nullptr);
  return 1;
}
int CAutoNote::ProcessEditTime(CCBase*) {
  Process(nullptr);
  return 1;
}

// ---------------------------------------------------------------------------
// Chunked notation.

namespace {

// A note of the last bar that starts, on the grid, at the bar's end goes to
// the next bar, as in the middle of a file: that bar is added before the
// notation.
void AddBarForNotesAtTheEnd(ECConductor* conductor, unsigned short resolution) {
  const int last = conductor->GetMaxMeasureNumber();
  ECMeasure* conductorMeasure = last > 0 ? conductor->GetMeasure(0, last) : nullptr;
  // A score without measures, or a last measure without a time, gives no bar to measure from and
  // is left as it is.
  if (!conductorMeasure || !conductorMeasure->GetTime()) return;
  MCTime at = *conductorMeasure->GetTime();
  ECMeter* meter = conductor->GetMeterAtTime(at);
  if (!meter) return;
  const LONG start = at.GetTicks(an::kNotationPPQ);
  const LONG length = (LONG)meter->GetTicksPerMeasure(an::kNotationPPQ);
  // At least 1, so that a resolution of 0 cannot cause a division by zero below.
  const LONG grid = std::max<LONG>(1, resolution);
  for (int track = 1; track <= conductor->GetMaxTrackNumber(1); ++track) {
    ECMeasure* measure = conductor->GetMeasure(track, last);
    CTypedPtrList<MCEventList, ECBase*>* children = measure ? measure->GetChildren() : nullptr;
    if (!children) continue;
    for (POSITION pos = children->GetHeadPosition(); pos;) {
      ECBase* e = children->GetNext(pos);
      if (e->GetEventId() != an::kNoteId || !e->GetTime()) continue;
      // The note's place within the last bar, since the bar's start is taken off.
      const LONG tick = e->GetTime()->GetTicks(an::kNotationPPQ) - start;
      // Rounds to the nearest grid step and compares with the bar's length. With a grid of 64 and
      // a bar of 1024 ticks, tick 991 rounds to 960 and stays in the bar, while 992 rounds to 1024
      // and needs the next one.
      if ((tick + grid / 2) / grid * grid < length) continue;
      MCTime end = conductor->GetMaxMeasureEndTime();
      // One extra bar serves all tracks, so the search ends at the first note that needs it.
      conductor->GetMeasure(0, end, 1, 1);
      return;
    }
  }
}

}  // namespace

// Notates a freshly loaded score once. If the first conductor measure already has display data,
// the notation is skipped, but the voice pass is still set back for editing at the end.
int CAutoNote::ProcessFileLoad() {
  // Lifts the delay that SetBaseEvent sets on a score without display data, so the command hooks
  // work from here on.
  m_notateInfo.SetDelayNotate(0);
  PrepareForLoad();
  SetResolution(GetResolution());
  SetLookForTuplet(m_tupletSearch);
  if (!m_pPerformance || !m_pConductor) return 0;
  ECMeasure* first = m_pConductor->GetMeasure(0, 1);
  if (!first || !first->GetData(2, 0)) {
    StartProgressBar();
    // Comes before the display data is made, so that a bar added here is given its data in the
    // same walk as the others.
    AddBarForNotesAtTheEnd(m_pConductor, GetResolution());
    LoadCreateData create(m_pConductor);
    create.CreateAll(1);
    create.SetStaffParent(m_pConductor);
    create.SetResolution(GetResolution());
    create.Apply(m_pPerformance);
    ANGuessClef clefs;
    ANGuessKey keys;
    clefs.Attach(m_pPerformance);
    keys.Attach(m_pPerformance);
    for (int track = 1; track <= m_pConductor->GetMaxTrackNumber(1); ++track) {
      ECStaff* staff = Staff(track);
      if (!staff) continue;
      // The guesses come after the walk that made the display data and before the notation, so the
      // passes work with the guessed clefs and keys.
      clefs.GuessClef(staff);
      keys.GuessKey(staff);
      // Voices a native file holds stay as they are.
      if (create.HasVoices(staff)) m_multivoice.KeepVoicesOf(staff);
      // A natural key after one with sharps or flats shows the naturals.
      // The keys as a search two levels deep finds them, without making one.
      EventList keys;
      auto collect = [&keys](ECBase* e, int id) {
        if (id == kCtlKeyId) keys.AddTail(e);
      };
      an::Walk(staff, 2, collect);
      for (POSITION pos = keys.GetHeadPosition(); pos;) {
        auto* key = KindCast<ECKey>(keys.GetNext(pos));
        if (!key || key->GetNumSharps() || key->GetNumFlats()) continue;
        MCTime at = *key->GetTime();
        ECKey* before = staff->GetKeyBeforeTime(at, key->GetHand());
        auto* data = KindCast<DCsvKey>(key->GetData(2, 0));
        // The search at the key's own time may give back that same key, and an equal key before it
        // has nothing to cancel; neither case shows naturals.
        if (before && before != key && *before != *key && data) {
          data->SetCancelPreviousKey(1);
          // The earlier key is passed as one signed number, sharps minus flats: two sharps give 2,
          // three flats give -3.
          data->SetKey(before->GetNumSharps() - before->GetNumFlats(), before->GetMode());
        }
      }
    }
    NotateNextChunk();
    EndProgressBar();
  }
  m_multivoice.ClearKeptVoices();
  m_multivoice.SetSingleMultivoice(0);
  // Edits after the load keep the voices the user gives.
  m_multivoice.SetInput(0);
  KeepVoiceMoves();
  return 1;
}

void CAutoNote::PrepareForLoad() {
  // The span from 0 to TimeMax takes in every measure, as NotateSystemBetween accepts those from
  // the start up to, but not including, the end.
  m_notateInfo.SetNotateRange(CNotateInfo::kNotateAll);
  m_notateInfo.SetTimeStart(MCTime(0.0f));
  m_notateInfo.SetMeasureStart(MCTime(0.0f));
  m_notateInfo.SetTimeEnd(MCTime::TimeMax());
  m_notateInfo.SetMeasureEnd(MCTime::TimeMax());
  m_notateInfo.SetPaginateRange(0);
  // Played music has its voices guessed: with input 0 a whole note under
  // four quarters on one channel would become a chord with the first.
  m_multivoice.SetInput(1);
  m_multivoice.SetGuessVoice(1);
  m_multivoice.SetSplit(60);
}

int CAutoNote::NotateNextChunk() {
  // Applying a command during a run can lead back here through the hooks. The inner call is turned
  // away with 4, so the ranges and passes of the outer run are not disturbed.
  if (m_notateInfo.IsAutoNotating()) return 4;
  m_notateInfo.SetAutoNotating(1);
  const BYTE range = m_notateInfo.GetNotateRange();
  // Ranges up to 3 notate all staves over one span of time; 4 to 6 notate the listed tracks, each
  // over its own span. Anything higher notates neither, but the pending measures are still seen to
  // below.
  if (range <= 3) {
    m_note.SetTimeRange(m_notateInfo.GetMeasureStart(), m_notateInfo.GetMeasureEnd());
    m_spell.SetTimeRange(m_notateInfo.GetMeasureStart(), m_notateInfo.GetMeasureEnd());
    NotateSystemBetween();
  } else if (range <= 6) {
    CNotateInfo::StaffInfoArray& tracks = m_notateInfo.GetTracks();
    // An entry with track -1 marks the end of the list in use, even if the array is longer.
    for (INT_PTR i = 0; i < tracks.GetSize() && tracks[i].track != -1; ++i) {
      // Copied by value: AutoNotateMeasure can add to this list and rewrite its ends while the
      // staff is being notated.
      CNotateInfo::StaffInfo entry = tracks[i];
      ECStaff* staff = Staff(entry.track);
      if (!staff) continue;
      m_note.SetTimeRange(entry.timeStart, entry.timeEnd);
      m_spell.SetTimeRange(entry.timeStart, entry.measureEnd);
      NotateStaffBetween(staff, entry.measureStart, entry.measureEnd);
    }
  }
  // Cleared before the pending measures are taken up, so that a run started from there is not
  // turned away by the test at the top.
  m_notateInfo.SetAutoNotating(0);
  NotatePendingMeasures();
  return 1;
}

// Goes through time one conductor measure after another and notates each staff's measure at that
// moment. Returns 2 when there is nothing to start from, 1 when the end of the span is reached,
// and 3 when the measures run out first, the normal end for a span up to TimeMax.
int CAutoNote::NotateSystemBetween() {
  if (!m_pConductor) return 2;
  ECBase* staff0 = m_pConductor->GetTrack(0, 0, 0);
  if (!staff0 || !staff0->GetChildren()) return 2;
  const MCTime measureStart = m_notateInfo.GetMeasureStart();
  const MCTime measureEnd = m_notateInfo.GetMeasureEnd();
  EventList& kids = *staff0->GetChildren();
  POSITION pos = kids.GetHeadPosition();
  for (; pos; kids.GetNext(pos)) {
    // GetAt leaves pos on the measure found, so the loop below begins with that measure and not
    // the one after it.
    ECBase* e = kids.GetAt(pos);
    if (e->GetEventId() == kCtlConductorMeasureId && e->GetTime() && *e->GetTime() >= measureStart) break;
  }
  if (!pos) return 2;
  int result = 1;
  // A nonzero answer means the work was done there, and result then holds what this method
  // returns.
  if (NotateStavesApart(kids, pos, measureStart, measureEnd, result)) return result;
  for (;;) {
    ECBase* measure = GetNextMeasure(kids, pos);
    if (!measure) return 3;
    if (*measure->GetTime() < measureStart) continue;
    if (*measure->GetTime() >= measureEnd) break;
    // Index 0 is the conductor's own measure, which comes first because the staff measures need
    // the display data it brings. Then staves 1, 2 and so on follow, until one has no measure at
    // this time.
    for (int index = 0;; ++index) {
      ECMeasure* staffMeasure =
          index == 0 ? static_cast<ECMeasure*>(measure) : m_pConductor->GetMeasure(index, *measure->GetTime(), 0, 1);
      if (!staffMeasure) break;
      if (index == 0) {
        AutoNotateMeasure(static_cast<ECStaff*>(staff0), staffMeasure);
      } else {
        AutoNotateMeasure(Staff(index), staffMeasure);
      }
    }
    UpdateProgressBar();
    CheckMessages();
  }
  return 1;
}

// Notates the measures of one staff that start at from or later and before to. It returns 3 if the
// staff has no children or its measures run out before to, otherwise 1.
int CAutoNote::NotateStaffBetween(ECStaff* staff, MCTime from, MCTime to) {
  if (!staff->GetChildren()) return 3;
  EventList& kids = *staff->GetChildren();
  // Does nothing if the caller has already opened a bar, as m_progressState is then no longer -1.
  StartProgressBar();
  POSITION pos = kids.GetHeadPosition();
  for (;;) {
    ECBase* measure = GetNextMeasure(kids, pos);
    // Running out of measures leaves an open bar as it is; the EndProgressBar call in Process or
    // ProcessFileLoad closes it.
    if (!measure) return 3;
    if (*measure->GetTime() < from) continue;
    if (*measure->GetTime() >= to) break;
    AutoNotateMeasure(staff, measure);
    UpdateProgressBar();
    CheckMessages();
  }
  EndProgressBar();
  return 1;
}

// Gives the next measure, of the conductor or of a staff, and leaves pos behind it, ready for the
// following call. Other elements are skipped; null means the list is used up.
ECBase* CAutoNote::GetNextMeasure(EventList& list, POSITION& pos) {
  while (pos) {
    ECBase* e = list.GetNext(pos);
    const int id = e->GetEventId();
    if (id == kCtlConductorMeasureId || id == an::kMeasureId) return e;
  }
  return nullptr;
}

// Handles both kinds of measure. A staff measure goes through the passes; a conductor measure gets
// display data for itself and the staff measures beside it if it has none yet.
void CAutoNote::AutoNotateMeasure(ECStaff* staff, ECBase* measure) {
  if (!measure || !m_pConductor) return;
  MCTime at = *measure->GetTime();
  ECMeter* meter = m_pConductor->GetMeterAtTime(at);
  const int id = measure->GetEventId();
  if (id == an::kMeasureId) {
    if (!measure->GetData(2, 0)) {
      // A staff measure without data first has its conductor measure treated, which makes the data
      // for the whole column. That branch does not call back here, so the nesting goes one level
      // deep.
      AutoNotateMeasure(static_cast<ECStaff*>(m_pConductor->GetTrack(0, 0, 0)), m_pConductor->GetMeasure(0, at, 0, 1));
    }
    // The order matters, as the passes run from first to last and later ones work on what earlier
    // ones leave: times before voices, and stems at the end. The count must match the 8 in
    // NotateStaffMeasure.
    ANBase* const passes[] = {&m_timeCorrect, &m_multivoice, &m_note, &m_chord, &m_spell, &m_rest, &m_beam, &m_stem};
    NotateStaffMeasure(passes, staff, static_cast<ECMeasure*>(measure), meter, GetResolution(),
                       m_notateInfo.GetNotateRange() == CNotateInfo::kNotateAll,
                       m_notateInfo.IsRealTimeRecording() != 0);
  } else if (id == kCtlConductorMeasureId) {
    // A conductor measure that has data needs nothing more, so repeated calls for the same column
    // cost little.
    if (measure->GetData(2, 0)) return;
    MCTime start, end;
    GetRangeForMeasures(measure, start, end);
    // Moves the start back to the first conductor measure without data, so that no gap is left
    // before the one asked for. If measures 5, 6 and 7 are new and 7 is asked for, the block runs
    // from the start of 5 to the end of 7.
    if (EventList* kids = staff ? staff->GetChildren() : nullptr)
      for (POSITION pos = kids->GetHeadPosition(); pos;) {
        ECBase* e = kids->GetNext(pos);
        if (e->GetEventId() == kCtlConductorMeasureId && !e->GetData(2, 0)) {
          start = *e->GetTime();
          break;
        }
      }
    // The data and end barlines must exist before the barline types are set below, as
    // ChangeBarlineType only alters a barline that is already there.
    CreateDataForNewMeasureBlock(start, end);
    m_notateInfo.SetTimeStart(start);
    m_notateInfo.SetMeasureStart(start);
    m_notateInfo.AddTrack(1, start, end, start, end);
    if (start != MCTime(0.0f)) {
      int n = m_pConductor->GetMeasureNumberBeforeTime(start);
      if (n == 0) n = 1;
      ChangeBarlineType(m_pConductor->GetMeasure(0, n), 0);
      ChangeBarlineType(m_pConductor->GetMeasure(0, n + 1), 3);
    }
    // All spans, those of the listed tracks included, are stretched to the end of the score, so
    // none stops short of the new measures.
    const MCTime last = m_pConductor->GetMaxMeasureEndTime();
    m_notateInfo.SetMeasureEnd(last);
    m_notateInfo.SetTimeEnd(last);
    CNotateInfo::StaffInfoArray& tracks = m_notateInfo.GetTracks();
    for (INT_PTR i = 0; i < tracks.GetSize() && tracks[i].track != -1; ++i) {
      tracks[i].timeEnd = last;
      tracks[i].measureEnd = last;
    }
    m_notateInfo.SetRange(8);
    m_notateInfo.SetPaginateRange(3);
    UpdateLastPage();
  }
}

// ---------------------------------------------------------------------------
// Progress.

void CAutoNote::StartProgressBar() {
  // Opens a bar only outside recording, for a range that notates something, and when none is open
  // yet. Nested calls therefore keep to the first one.
  if (m_notateInfo.IsRecording() || m_notateInfo.GetNotateRange() >= CNotateInfo::kNotateNothing ||
      m_progressState != -1 || !m_pConductor || !m_pPerformance)
    return;
  MCTime start = m_notateInfo.GetMeasureStart();
  MCTime end = m_notateInfo.GetMeasureEnd();
  const MCTime last = m_pConductor->GetMaxMeasureEndTime();
  if (end >= last) end = MCTime::TimeMax();
  if (start >= last) return;
  const int first = m_pConductor->GetMeasureNumberAtTime(start);
  // Past the last measure: one beyond it, so that the whole score counts.
  MCTime lastStart = last - CtlTicks(1);
  const int lastNumber = end >= MCTime::TimeMax() ? m_pConductor->GetMeasureNumberAtTime(lastStart)
                                                  : m_pConductor->GetMeasureNumberAtTime(end);
  const int span = lastNumber - first;
  // A span of four or less gets no bar: from measure 1 to 5 none is shown, from 1 to 6 one with
  // five steps. The state stays -1, so the update and end calls do nothing.
  if (span <= 4) return;
  m_progressState = 1;
  SCStatus* status = new SCStatus(1801, kCtlNotatingFileString);
  status->SetSynchronous(1);
  status->SetProgressRange(0, span);
  status->Apply(m_pPerformance);
}

// Called once for each measure notated, which moves an open bar on; without one it has no effect.
void CAutoNote::UpdateProgressBar() {
  if (m_notateInfo.IsRecording() || m_notateInfo.GetNotateRange() >= CNotateInfo::kNotateNothing ||
      m_progressState != 1)
    return;
  SCStatus* status = new SCStatus(1803);
  status->SetSynchronous(1);
  status->Apply(m_pPerformance);
}

void CAutoNote::EndProgressBar() {
  if (m_notateInfo.IsRecording() || m_notateInfo.GetNotateRange() >= CNotateInfo::kNotateNothing ||
      m_progressState != 1)
    return;
  SCStatus* status = new SCStatus(1804, CString());
  status->SetSynchronous(1);
  status->Apply(m_pPerformance);
  // Back to -1, so that the next run can open a bar of its own.
  m_progressState = -1;
}

// Lets messages sent from other threads be answered during a long run;
// the paint messages taken off are not dispatched, so nothing draws.
void CAutoNote::CheckMessages() {
  MSG msg;
  ::PeekMessage(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE);
}

// ---------------------------------------------------------------------------
// Pasted and removed events.

void CAutoNote::PrepareEventList(EventList& list) {
  // Only a copy outside the score may be taken apart: an element that
  // still lies in a measure is live and only leaves the list.
  auto live = [](ECBase* e) { return e->GetAncestor(an::kMeasureId, -1) != nullptr; };
  // Takes away the dots and accidentals directly under a note. The search also visits its starting
  // element, hence the test against the note itself.
  auto strip = [](ECBase* note) {
    ACFindEvents find(2);
    find.AddEvtType(kCtlDotId);
    find.AddEvtType(kCtlAccidentalId);
    find.SetDepth(1);
    find.Apply(note);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* child = find.GetEvents().GetNext(pos);
      if (child != note) note->RemoveChild(child, 0);
    }
  };
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // pos moves on before the element is looked at, so removing the one at here does not break the
    // walk.
    POSITION here = pos;
    ECBase* e = list.GetNext(pos);
    const int id = e->GetEventId();
    if (id == kCtlBeamId) {
      list.RemoveAt(here);
    } else if (id == an::kChordId) {
      // The reference keeps the chord alive after the list lets go of it, until its children have
      // been moved into the list.
      e->Ref();
      list.RemoveAt(here);
      if (EventList* kids = e->GetChildren())
        for (POSITION k = kids->GetHeadPosition(); k;) {
          list.AddTail(kids->GetNext(k));
          // If the chord was last, pos is null and the walk would end here. Pointing it at the
          // first child appended lets the chord's notes be treated like the others; later children
          // follow on behind it.
          if (!pos) pos = list.GetTailPosition();
        }
      e->Unref(1);
    } else if (id == an::kNoteId) {
      MCTime* d = e->GetDuration();
      // A note without a duration, or with one of zero, is dropped from the list.
      if (!d || *d == MCTime(0.0f)) {
        list.RemoveAt(here);
      } else if (!live(e)) {
        strip(e);
      }
    } else if (id == an::kTupletId) {
      if (!live(e)) {
        ACFindEvents find;
        find.AddEvtType(an::kNoteId);
        find.Apply(e);
        EventList notes;
        notes.AddTail(&find.GetEvents());
        // A note can be reached through more than one parent, and must be treated once only.
        static_cast<MCEventList&>(notes).RemoveDuplicates();
        for (POSITION k = notes.GetHeadPosition(); k;) {
          ECBase* note = notes.GetNext(k);
          MCTime* d = note->GetDuration();
          if (CTie().FindTieParent(static_cast<ECNote*>(note), 1) || !d || *d == MCTime(0.0f)) {
            // The note is held while its parents let go of it, as the last of them may be what
            // keeps it alive.
            note->Ref();
            EventList parents;
            // RemoveChild changes the note's own list of parents, so the loop runs over a copy.
            parents.AddTail(&note->GetParents());
            for (POSITION p = parents.GetHeadPosition(); p;) parents.GetNext(p)->RemoveChild(note, 0);
            note->Unref(1);
          } else {
            strip(note);
          }
        }
      }
      // Looked at after the notes above were taken out. A tuplet with only rests left, or with no
      // children at all, is removed from the list.
      bool allRests = true;
      if (EventList* kids = e->GetChildren())
        for (POSITION k = kids->GetHeadPosition(); k;)
          if (kids->GetNext(k)->GetEventId() != an::kRestId) allRests = false;
      if (allRests) list.RemoveAt(here);
    }
  }
}

void CAutoNote::GetClefSpan(MCTime& start, MCTime& end, ECClef* clef, ECStaff* staff) {
  start = *clef->GetTime();
  end = MCTime::TimeMax();
  MCTime t = MCTime::TimeMax();
  const BYTE hand = clef->GetHand();
  // Walks back from the end of time through the clefs of the same hand, pulling the end closer
  // each time. For the first of clefs at ticks 0, 960 and 1920, the end becomes 1920, then 960,
  // and the walk stops at the clef at 0. With no later clef it stays TimeMax.
  for (ECClef* c = staff->GetClefBeforeTime(t, hand); c && *c->GetTime() > start;) {
    end = *c->GetTime();
    // One tick earlier, so that the search passes over the clef just seen. The test below ends the
    // walk if the same clef still comes back, which would otherwise repeat for ever.
    MCTime before = *c->GetTime() - CtlTicks(1);
    ECClef* next = staff->GetClefBeforeTime(before, hand);
    if (next == c) break;
    c = next;
  }
}

// Each key is looked up in its own hand: a lower-hand key governs up to the
// next lower-hand key, not the next key of the upper hand.
void CAutoNote::GetKeySpan(MCTime& start, MCTime& end, ECKey* key, ECStaff* staff) {
  start = *key->GetTime();
  end = MCTime::TimeMax();
  MCTime t = MCTime::TimeMax();
  const BYTE hand = key->GetHand();
  // The same backward walk as in GetClefSpan, with the same guard against meeting one key twice.
  for (ECKey* k = staff->GetKeyBeforeTime(t, hand); k && *k->GetTime() > start;) {
    end = *k->GetTime();
    MCTime before = *k->GetTime() - CtlTicks(1);
    ECKey* next = staff->GetKeyBeforeTime(before, hand);
    if (next == k) break;
    k = next;
  }
}

// ---------------------------------------------------------------------------
// Recording.

int CAutoNote::ProcessRecord(CCAdd* add) {
  // Quantises and spells notes as they arrive from a recording, without running the eight passes;
  // ProcessAfterRecord does that when the recording is over.
  SetResolution(GetResolution());
  SetDirtyRect();
  if (!add || !m_pConductor) return 1;
  // The notes grouped by their staff measure, in the order met: each group
  // is quantised against its own measure, none dropped.
  std::vector<std::pair<ECBase*, std::unique_ptr<EventList>>> groups;
  MCPtrList& items = add->GetAddList();
  for (POSITION pos = items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(items.GetNext(pos));
    ECBase* note = item->GetChild();
    ECBase* parent = item->GetParent();
    if (!note || !parent || note->GetEventId() != an::kNoteId) continue;
    // Remembered across batches until ProcessAfterRecord empties the set.
    m_recordedNotes.insert(note);
    // The display data must exist before quantising, since the measure's ruler is read from it
    // below.
    if (!parent->GetData(2, 0)) {
      MCTime at = *parent->GetTime();
      AutoNotateMeasure(static_cast<ECStaff*>(m_pConductor->GetTrack(0, 0, 0)), m_pConductor->GetMeasure(0, at, 0, 1));
    }
    // The parent may be something inside the measure, so the measure is then looked for further
    // up. A note outside any measure is not quantised.
    ECBase* measure = parent->GetEventId() == an::kMeasureId ? parent : parent->GetAncestor(an::kMeasureId, -1);
    if (!measure) continue;
    EventList* group = nullptr;
    for (auto& [held, notes] : groups)
      if (held == measure) group = notes.get();
    if (!group) {
      // The lists are held by pointer, so a growing vector moves the pointers and leaves the lists
      // where they are.
      groups.emplace_back(measure, std::make_unique<EventList>());
      group = groups.back().second.get();
    }
    group->AddTail(note);
  }
  for (auto& [measure, notes] : groups) {
    auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 0));
    MCTime at = *measure->GetTime();
    ECMeter* meter = m_pConductor->GetMeterAtTime(at);
    // The ruler's divisions are laid out afresh before the time pass uses the measure, so the
    // notes meet the current meter and resolution.
    if (data && meter && data->GetRuler()) data->GetRuler()->CreateDivMarks(meter, GetResolution());
    m_timeCorrect.DoSelection(m_pConductor, measure, *notes);
    // Spelling comes after the notes have their quantised times, and only for a measure that lies
    // on a staff.
    if (ECStaff* staff = Staff(measure->GetTrack())) m_spell.QuickSpellSelection(staff, *notes);
  }
  return 1;
}

// Sets the range to the whole score and marks the recorded tracks dirty, ready for the run in
// ProcessAfterRecord.
void CAutoNote::PrepareAfterRecord() {
  if (m_notateInfo.IsDelayNotate()) return;
  m_notateInfo.SetNotateRange(CNotateInfo::kNotateAll);
  m_notateInfo.SetTimeStart(MCTime(0.0f));
  m_notateInfo.SetMeasureStart(MCTime(0.0f));
  m_notateInfo.SetTimeEnd(MCTime::TimeMax());
  m_notateInfo.SetMeasureEnd(MCTime::TimeMax());
  m_notateInfo.SetPaginateRange(0);
  ACDirty dirty(7);
  dirty.SetDepth(1);
  for (int kind :
       {kCtlTimeKind, kCtlMultivoiceKind, kCtlValueKind, kCtlSpellingKind, kCtlStemKind, kCtlBeamKind, kCtlChordKind})
    dirty.AddDirtyType(kind);
  CNotateInfo::StaffInfoArray& tracks = m_notateInfo.GetRecordTracks();
  for (INT_PTR i = 0; i < tracks.GetSize() && m_pConductor; ++i) {
    // Unlike the loops over the edited tracks, this one skips an entry of -1 and goes on with the
    // rest of the list.
    if (tracks[i].track == -1) continue;
    EventList measures;
    m_pConductor->GetMeasures(tracks[i].track, MCTime(0.0f), MCTime::TimeMax(), measures);
    dirty.Apply(&measures, 1);
    dirty.Reset();
  }
  // The voice pass keeps the settings the recorded notes gave it: notes
  // keep their voices (no guessing), so that notes already in the tracks
  // are not moved to other voices outside the recording's undo step.
}

// The recording flag and the recorded notes last through the run and the keeping of its voice
// moves, and are dropped only after both.
int CAutoNote::ProcessAfterRecord() {
  m_notatingRecord = 1;
  if (!m_notateInfo.IsDelayNotate()) Process(nullptr);
  m_multivoice.SetInput(0);
  KeepVoiceMoves();
  m_notatingRecord = 0;
  m_recordedNotes.clear();
  return 1;
}

// ---------------------------------------------------------------------------
// Ranges, dirty marking and new measures.

void CAutoNote::GetRangeForMeasures(ECBase* measure, MCTime& start, MCTime& end) {
  // A measure ends where the next conductor measure starts, or at the end of the score if it is
  // the last.
  start = *measure->GetTime();
  const MCTime last = m_pConductor->GetMaxMeasureEndTime();
  if (start >= last) {
    end = last;
    return;
  }
  MCTime at = start;
  ECMeasure* next = m_pConductor->GetMeasure(0, m_pConductor->GetMeasureNumberAtTime(at) + 1);
  end = next ? *next->GetTime() : last;
}

// The list must be in order of time, as only its head and tail are read. An empty list leaves
// start and end untouched, so the caller has to give them values first.
void CAutoNote::GetRangeForMeasures(EventList& list, MCTime& start, MCTime& end) {
  if (list.IsEmpty()) return;
  start = *list.GetHead()->GetTime();
  MCTime at = *list.GetTail()->GetTime();
  ECMeasure* next = m_pConductor->GetMeasure(0, m_pConductor->GetMeasureNumberAtTime(at) + 1);
  end = next ? *next->GetTime() : m_pConductor->GetMaxMeasureEndTime();
}

void CAutoNote::GetNoteRange(ECNote* note, MCTime& start, MCTime& end) {
  const MCTime played = *note->GetTime();
  MCTime* duration = note->GetDuration();
  const MCTime d = ECNote::ScaleDuration(duration, 1);
  auto* data = KindCast<DCsvBase>(note->GetData(2, 0));
  auto* notate = CtlNotate(note);
  ECBase* measure = note->GetAncestor(an::kMeasureId, -1);
  if (!data || data->TimeDirty() || !notate) {
    // Without valid notated times the start is the earlier of the played time and that time
    // rounded to the grid; 1 replaces a resolution of 0 to avoid dividing by it. With a grid of
    // 64, tick 90 rounds to 64 and starts there, while 100 rounds to 128 and keeps 100.
    const int r = GetResolution() ? GetResolution() : 1;
    const LONG t = played.GetTicks(an::kNotationPPQ);
    const MCTime rounded = CtlTicks((int)(r * ((t + r / 2) / r)));
    start = rounded < played ? rounded : played;
    MCTime a = start;
    a += d;
    MCTime b = played;
    b += d;
    end = a > b ? a : b;
  } else if (measure) {
    // Notated ticks count from the start of the measure, so that start is added first. The result
    // covers both the notated and the played span: notated 0 to 480 and played 10 to 500 give 0 to
    // 500.
    MCTime notatedStart = *measure->GetTime();
    notatedStart += CtlTicks(notate->GetTickStart(1));
    MCTime notatedEnd = notatedStart;
    notatedEnd += CtlTicks(notate->GetTickDuration(1));
    start = notatedStart < played ? notatedStart : played;
    MCTime b = played;
    b += d;
    end = notatedEnd > b ? notatedEnd : b;
  } else {
    start = played;
    end = played;
    end += d;
  }
}

// Covers a note, a rest, or all the counted children of a chord or tuplet, calling itself for the
// parts of a tuplet. Other kinds, and groups without a counted child, leave start and end as they
// were.
void CAutoNote::GetEventRange(ECBase* event, MCTime& start, MCTime& end) {
  const int id = event->GetEventId();
  if (id == an::kNoteId) {
    GetNoteRange(static_cast<ECNote*>(event), start, end);
  } else if (id == an::kChordId || id == an::kTupletId) {
    // Started from the opposite extremes, so the first child sets both. Children at 0 to 480 and
    // 10 to 960 give 0 to 960.
    MCTime first = MCTime::TimeMax(), last(0.0f);
    bool any = false;
    if (EventList* kids = event->GetChildren())
      for (POSITION pos = kids->GetHeadPosition(); pos;) {
        ECBase* child = kids->GetNext(pos);
        if (id == an::kChordId && child->GetEventId() != an::kNoteId) continue;
        MCTime s = start, e = end;
        if (id == an::kChordId) {
          GetNoteRange(static_cast<ECNote*>(child), s, e);
        } else {
          const int childId = child->GetEventId();
          if (childId != an::kNoteId && childId != an::kChordId && childId != an::kRestId && childId != an::kTupletId)
            continue;
          GetEventRange(child, s, e);
        }
        if (s < first) first = s;
        if (e > last) last = e;
        any = true;
      }
    if (any) {
      start = first;
      end = last;
    }
  } else if (id == an::kRestId) {
    // A rest without notation data counts no length.
    start = *event->GetTime();
    end = start;
    if (auto* notate = CtlNotate(event)) end += CtlTicks(notate->GetTickDuration(1));
  }
}

void CAutoNote::DirtyMeasuresForNotation(EventList& measures) {
  ACDirty dirty(6);
  // Depth 0 marks the measures themselves and does not go down to the elements in them.
  dirty.SetDepth(0);
  for (int kind : {kCtlMultivoiceKind, kCtlSpellingKind, kCtlBeamKind, kCtlStemKind, kCtlChordKind, kCtlRestKind})
    dirty.AddDirtyType(kind);
  dirty.Apply(&measures, 1);
}

void CAutoNote::DirtyMeasuresForNotation(ECBase* measure) {
  ACDirty dirty(5);
  dirty.SetDepth(0);
  for (int kind : {kCtlMultivoiceKind, kCtlSpellingKind, kCtlBeamKind, kCtlChordKind, kCtlRestKind})
    dirty.AddDirtyType(kind);
  dirty.Apply(measure);
}

void CAutoNote::CreateDataForNewMeasureBlock(MCTime start, MCTime end) {
  ACCreateData create;
  create.CreateAll(1);
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  EventList measures;
  m_pConductor->GetMeasures(0, start, end, measures);
  // One command gathers the barlines for the whole block. It is made only when a measure needs a
  // barline and stays null otherwise.
  CCAdd* add = nullptr;
  for (POSITION pos = measures.GetHeadPosition(); pos;) CreateMeasureData(measures.GetNext(pos), create, add);
  if (add) {
    // Synchronous, so that the barlines are in place when this returns and the caller can set
    // their types.
    add->SetSynchronous(1);
    add->SetCanUndo(0);
    add->Apply(m_pPerformance);
  }
}

void CAutoNote::CreateDataForNewMeasureBlock(ECBase* conductorMeasure) {
  if (!conductorMeasure || !m_pConductor || !conductorMeasure->GetTime()) return;
  ACCreateData create;
  create.CreateAll(1);
  create.SetStaffParent(m_pConductor);
  create.SetResolution(GetResolution());
  CCAdd* add = nullptr;
  CreateMeasureData(conductorMeasure, create, add);
  if (!add) return;
  add->SetSynchronous(1);
  add->SetCanUndo(0);
  add->Apply(m_pPerformance);
}

// Makes the display data of a conductor measure and of the staff measures at the same time, then
// sees that the column has an end barline. add is shared between calls: the first measure in need
// creates it, and the caller applies it.
void CAutoNote::CreateMeasureData(ECBase* measure, ACCreateData& create, CCAdd*& add) {
  measure->GetData(2, 1);
  create.Reset();
  create.Apply(measure);
  MCTime at = *measure->GetTime();
  // Staves are numbered from 1; the first without a measure at this time ends the loop.
  for (int index = 1;; ++index) {
    ECMeasure* staffMeasure = m_pConductor->GetMeasure(index, at, 0, 1);
    if (!staffMeasure) break;
    create.Reset();
    create.Apply(staffMeasure);
    m_dirtyRect.AddEvent(staffMeasure);
  }
  // A measure brought back (a redo of pasted measures) keeps the end
  // barline it was given: the barline's add is no part of the undo step.
  if (EventList* children = measure->GetChildren())
    for (POSITION pos = children->GetHeadPosition(); pos;)
      if (auto* end = KindCast<ECBarline>(children->GetNext(pos)))
        if (end->GetBarlinePos() == 1) return;
  auto* barline = new ECBarline;
  barline->SetBarlineType(0);
  barline->SetBarlinePos(1);
  barline->SetTime(measure->GetTime());
  if (!add) add = new CCAdd;
  add->Add(barline, measure, FCMidi::MidiNull());
}

// Sets flags on every layout of both lists, score and tracks alike; nothing is laid out here.
void CAutoNote::UpdateLastPage() {
  MCLayoutMgr* mgr = GetLayoutMgr();
  if (!mgr) return;
  for (CArray<MCLayout, MCLayout&>* layouts : {&mgr->GetLayouts(), &mgr->GetTrackLayouts()})
    for (INT_PTR i = 0; i < layouts->GetSize(); ++i) {
      MCLayout& layout = (*layouts)[i];
      layout.SetUpdatePages(1);
      layout.SetUpdateLyricBlocks(1);
      layout.SetUpdateTracks(1);
      layout.SetUpdateMeasures(1);
    }
}

// Prepares the measure's ruler, then runs the passes it is handed. They come as an argument and
// not from the members, so the caller decides which set works on the measure.
void CAutoNote::NotateStaffMeasure(ANBase* const* passes, ECStaff* staff, ECMeasure* measure, ECMeter* meter,
                                   unsigned short resolution, bool all, bool recording) {
  auto* data = KindCast<DCsvMeasure>(measure->GetData(2, 1));
  if (data && data->GetRuler() && meter) {
    // The plain divisions come first and are then refined by UpdateResolution, which happens only
    // when the whole score is notated.
    data->GetRuler()->CreateDivMarks(meter, resolution);
    if (all) UpdateResolution(measure, meter, data->GetRuler(), resolution);
  }
  // During a recording the ruler is all that is wanted, and without a staff the passes have
  // nothing to work on.
  if (recording || !staff) return;
  for (int i = 0; i < 8; ++i) passes[i]->DoMeasure(staff, measure, meter);
}

// The tuplets to level 1 give the ruler their borrowed divisions first; then
// the chords, notes and rests to level 2 lower its resolution, in the order
// of the walk. One walk gathers both (the ruler changes nothing it reads).
void CAutoNote::UpdateResolution(ECBase* measure, ECMeter* meter, MCRuler* ruler, int resolution) {
  // Kept from call to call to spare an allocation for each measure, and one per thread so that
  // staves notated at the same time do not share them. They must be emptied on entry, as below.
  thread_local std::vector<ECTuplet*> heldTuplets;
  thread_local std::vector<int> heldDurations;
  // Named once: each use of a thread's own variable is a library call.
  std::vector<ECTuplet*>& tuplets = heldTuplets;
  std::vector<int>& durations = heldDurations;
  tuplets.clear();
  durations.clear();
  auto gather = [&](ECBase* e, int id, int level) {
    if (id == an::kTupletId && e != measure && level <= 1) tuplets.push_back(static_cast<ECTuplet*>(e));
    if (id != an::kChordId && id != an::kNoteId && id != an::kRestId) return;
    // Elements without notation data have no notated length and add nothing to the list.
    if (DCsvNotate* data = CtlNotate(e)) durations.push_back(data->GetTickDuration(1));
  };
  an::WalkLevels(measure, 2, gather);
  for (ECTuplet* tuplet : tuplets) ruler->AddBorrowedDivMarks2(meter, tuplet);
  int r = resolution;
  for (int d : durations)
    if (d != 0 && d < r) {
      r = d;
      ruler->SetResolution2(r, 16384, 16384);
    }
}

// Changes the first barline at position 1, the end barline that CreateMeasureData adds. A null
// measure is accepted, since callers pass the result of a lookup that may lie past the last
// measure.
void CAutoNote::ChangeBarlineType(ECBase* measure, int type) {
  if (!measure || !measure->GetChildren()) return;
  EventList& kids = *measure->GetChildren();
  for (POSITION pos = kids.GetHeadPosition(); pos;) {
    auto* barline = KindCast<ECBarline>(kids.GetNext(pos));
    if (barline && barline->GetBarlinePos() == 1) {
      barline->SetBarlineType((BYTE)type);
      return;
    }
  }
}
