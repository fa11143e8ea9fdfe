// The MIDI recorder's tracks: the base track and the new tracks a recording
// needs, clearing what a replacing recording records over, the passes of
// loop recording, and the end of a recording. All on the user-interface
// thread.

#include <algorithm>
#include <cstdio>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiRecorder.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCVoiceMap.h"
#include "sequencer/SCSequence.h"

namespace {

const int kStaffId = 55;
// Notes, grace notes and MIDI points: what makes a track hold music.
const int kNoteKinds[] = {37, 27};
const int kPointKinds[] = {10, 18, 39, 45, 47, 53};

}  // namespace

// How many tracks in a row a recording needs from its base track. For configuration 4 with the
// default low channel 2 that is 1 + 6 = 7.
int CMidiRecorder::_GetDefaultTracks() {
  switch (m_nRecordConfig) {
    case 2: return 2;
    case 4: return std::max(0, LoadIntPreference("Sequencer\\Midi\\Record", "Low Channel", 2) - 1) + 6;
    default: return 1;
  }
}

// Called for the start of a recording and again for each further loop pass, which a loop count
// other than 0 tells apart. Until m_bActive is set here, the recorder discards the messages it is
// given.
void CMidiRecorder::PrepareToRecord() {
  if (!m_pSequence) return;
  m_bActive = 1;
  // A real-time recording is one undo step, from the tracks it clears or
  // inserts to the notes its stop ends (step recording makes a step per
  // chord). Only the undo group is opened: the recorded notes still notify
  // the views one by one.
  ECPerformance* performance = m_pSequence->GetPerformance();
  // A group that is already open is left alone. m_bRecordStep notes that this call opened one, so
  // that Stop closes no group but its own.
  if (!m_pSequence->GetStepMode() && performance && !performance->GetCommandMgr().GetUndoMode()) {
    const CString label("Record");
    performance->GetCommandMgr().SetUndoMode(1, &label);
    m_bRecordStep = 1;
  }
  // Called as recording starts, before the engine's state says so.
  if (!m_pSequence->GetStepMode()) m_quantize.PrepareQuantization();
  if (m_pSequence->GetRecordLoopCount() != 0)
    _PrepareInLoop();
  else
    _PrepareNewTracks(0);
  if (m_pScoreMgr) m_pScoreMgr->SetPolyRecording(m_nRecordConfig == 1);
  ECConductor* conductor = m_pSequence->GetConductor();
  // Must follow the track preparation above, which reads the preference into m_bAutoSetThru and
  // settles the base track. MIDI thru then goes to the device and channel of that track's first
  // voice map.
  if (m_bAutoSetThru && conductor && m_nBaseTrack > 0) {
    if (ECTrack* base = conductor->GetTrack(1, m_nBaseTrack, 0))
      if (auto* data = dynamic_cast<DCsqTrack*>(base->GetData(0, 0)))
        if (CPortlane* portlane = CPortlane::GetPortlane())
          portlane->ConnectMidiThru((int)data->GetVoiceMap(0)->GetDevice(), (int)data->GetVoiceMap(0)->GetChannel());
  }
}

void CMidiRecorder::PrepareToStepRecord() { PrepareToRecord(); }

// The first track from the given number on that is missing or holds none of the listed kinds, or
// -1 when each one up to the last holds music. Asked about t, the answer t therefore means that t
// itself is free.
int CMidiRecorder::_FindNextEmptyTrack(int first) {
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  if (!conductor) return -1;
  const int max = conductor->GetMaxTrackNumber(1);
  for (int t = std::max(1, first); t <= max; ++t) {
    ECTrack* staff = conductor->GetTrack(1, t, 0);
    if (!staff) return t;
    ACFindFirstEvent find(8);
    for (int id : kNoteKinds) find.AddEvtType(id);
    for (int id : kPointKinds) find.AddEvtType(id);
    find.Apply(staff);
    if (!find.GetEvent()) return t;
  }
  return -1;
}

// Settles the base track, inserts what is lacking after it, clears the base track for a replacing
// recording, and arms exactly the tracks from base to last. The order counts: inserting moves
// track numbers, so the highest number is read and the tracks are armed only afterwards.
void CMidiRecorder::_PrepareNewTracks(int inLoop) {
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  if (!conductor || !m_pSequence->GetPerformance()) return;
  m_bAutoSetThru = LoadIntPreference("Sequencer\\Midi\\Thru", "AutoSetRecord", 1);
  int candidate = 0;
  int insertAt = 0;
  int insertCount = 0;
  bool searched = false;
  if (inLoop) {
    // A further pass looks beyond the tracks of the pass before, so that each pass gets tracks of
    // its own.
    candidate = _FindNextEmptyTrack(m_nLastTrack + 1);
    searched = true;
  } else if (m_nBaseTrack < 1) {
    candidate = _FindNextEmptyTrack(1);
    searched = true;
  }
  // No free track: one is added after the last, and the loop below adds any others needed.
  if (searched && candidate == -1) {
    candidate = conductor->GetMaxTrackNumber(1) + 1;
    insertAt = candidate;
    insertCount = 1;
  }
  if (candidate > 0) SelectBaseRecordingTrack(candidate);
  m_nLastTrack = m_nBaseTrack + _GetDefaultTracks() - 1;
  bool counting = false;
  // The base must be followed by free tracks without a gap. From the first one in use, all the
  // rest are inserted there: with base 3, two tracks needed and music on 4, one track goes in at
  // 4. When appending after 5 tracks, base 6 is already counted and track 7 makes the count 2.
  for (int t = m_nBaseTrack + 1; t <= m_nLastTrack; ++t) {
    if (!counting && _FindNextEmptyTrack(t) != t) {
      counting = true;
      if (!insertAt) insertAt = t;
    }
    if (counting) ++insertCount;
  }
  if (insertAt) _InsertTracks(insertAt, insertCount);
  // Kept so that _PrepareInLoop can recognise tracks added during the pass by their higher
  // numbers.
  m_nMaxTrack = conductor->GetMaxTrackNumber(1);
  if (m_nRecordConfig == 3)
    if (auto* staff = dynamic_cast<ECStaff*>(conductor->GetTrack(1, m_nBaseTrack, 0)))
      m_bGrandStaff = staff->GetStaffType() == 1 ? 1 : 0;
  if (m_pSequence->RecordReplaceEnabled() && !m_pSequence->GetStepMode()) _ClearTrack(m_nBaseTrack);
  auto* armed = new SCTrack(3404);
  armed->SetTrackType(1);
  for (int t = 1; t < m_nBaseTrack; ++t) armed->AddOffTrack(t);
  for (int t = m_nBaseTrack; t <= m_nLastTrack; ++t) armed->AddOnTrack(t);
  for (int t = m_nLastTrack + 1; t <= m_nMaxTrack; ++t) armed->AddOffTrack(t);
  armed->Apply(m_pSequence->GetPerformance());
}

// Inserts the tracks and then gives a name to staves that have none, all under one notification
// unless a batch is already open.
void CMidiRecorder::_InsertTracks(int position, int count) {
  ECPerformance* performance = m_pSequence->GetPerformance();
  ECConductor* conductor = m_pSequence->GetConductor();
  if (!performance || !conductor || count < 1) return;
  const bool own = !performance->GetCommandMgr().GetNotifyMode();
  if (own) MCCommandMgr::BeginNotify(performance);
  auto* add = new CCAddTrack();
  add->AddMidiTrack(0, count);
  // A position past the last track is passed on as -1.
  add->SetInsertPosition(position > conductor->GetMaxTrackNumber(1) ? -1 : position);
  add->SetSynchronous(1);
  add->Apply(performance);
  // The search covers the whole conductor, after the insertion, so the numbers in the names are
  // the final ones. Staves that already have a name are passed over, which keeps the user's own
  // names.
  ACFindEvents staves(1);
  staves.AddEvtType(kStaffId);
  staves.Apply(conductor);
  for (POSITION pos = staves.GetEvents().GetHeadPosition(); pos;) {
    ECBase* staff = staves.GetEvents().GetNext(pos);
    auto* data = dynamic_cast<DCsqTrack*>(staff->GetData(0, 1));
    if (!data || data->GetTrackName()) continue;
    auto* track = dynamic_cast<ECTrack*>(staff);
    const int number = track ? conductor->GetTrackNumber(1, track) : 0;
    char text[32];
    snprintf(text, sizeof(text), "Track %d", number);
    auto* name = new ECText(3, CString(text));
    MCTime zero(0.0f);
    name->SetTime(&zero);
    name->SetVoiceTrack(staff->GetVoiceTrack());
    auto* link = new CCAdd(name, staff, FCMidi::MidiNull());
    link->SetSynchronous(1);
    link->Apply(performance);
  }
  if (own) MCCommandMgr::EndNotify(performance);
}

// Removes the notes and points of one track over the stretch to be recorded: the record region
// when there is one, otherwise from the current location to the end of the last measure.
void CMidiRecorder::_ClearTrack(int track) {
  ECPerformance* performance = m_pSequence->GetPerformance();
  ECConductor* conductor = m_pSequence->GetConductor();
  if (!performance || !conductor) return;
  ECTrack* staff = conductor->GetTrack(1, track, 0);
  if (!staff) return;
  MCTime start, end;
  if (m_pSequence->RecordRegionEnabled()) {
    m_pSequence->GetRecordRegion(start, end);
  } else {
    start = m_pSequence->GetLocation();
    if (start == MCTime::TimeNull()) start = MCTime(0.0f);
    end = conductor->GetMaxMeasureEndTime();
  }
  MCCommandList list(10);
  ACFindTime notes(start, end, 3);
  for (int id : kNoteKinds) notes.AddEvtType(id);
  notes.Apply(staff);
  for (POSITION pos = notes.GetEvents().GetHeadPosition(); pos;) {
    // The removals are gathered in one list and applied together below, so the track isn't changed
    // while the found events are still being walked.
    auto* remove = static_cast<CCRemove*>(list.GetCommand(36, RUNTIME_CLASS(CCRemove)));
    if (remove) remove->Remove(notes.GetEvents().GetNext(pos));
  }
  ACFindTime points(start, end, 3);
  for (int id : kPointKinds) points.AddEvtType(id);
  points.Apply(staff);
  for (POSITION pos = points.GetEvents().GetHeadPosition(); pos;) {
    auto* remove = static_cast<CCRemoveEnvPoint*>(list.GetCommand(38, RUNTIME_CLASS(CCRemoveEnvPoint)));
    if (remove) remove->Remove(points.GetEvents().GetNext(pos));
  }
  // An empty stretch applies no command at all.
  if (list.IsEmpty()) return;
  // Cleared before the first message of the pass is placed.
  list.SetSynchronous(1);
  list.Apply(performance);
}

// Finishes the last pass and sets up the next one. With separate tracks, the old ones may be muted
// and new ones are prepared; with the same tracks, they are cleared when replacing and otherwise
// recorded over as they are.
void CMidiRecorder::_PrepareInLoop() {
  ECConductor* conductor = m_pSequence->GetConductor();
  ECPerformance* performance = m_pSequence->GetPerformance();
  if (!conductor || !performance) return;
  m_nHeldNotes = 0;
  // What the last pass received is placed first; notes still held end at
  // the loop's end, where the pass ended. The pass begins ahead of the
  // sound: a note let go before the end may still be on its way, so they
  // end there once the input has got to the end.
  DeliverReceived(-1);
  // Forced, whatever the clock says: m_passEnd is overwritten just below, and notes still due from
  // the pass before would otherwise end at the wrong place.
  _EndPassNotes(0, 1);
  if (m_pScoreMgr) {
    MCTime start;
    m_pSequence->GetLoopRegion(start, m_passEnd);
    m_passEndClock = m_pSequence->GetRecordPassClock();
    m_bPassNotesDue = 1;
  }
  const int max = conductor->GetMaxTrackNumber(1);
  if (!m_pSequence->LoopRecordSameTrackEnabled()) {
    if (m_pSequence->LoopRecordAutoMuteEnabled()) {
      auto* mute = new SCTrack(3405);
      mute->SetTrackType(1);
      for (int t = m_nBaseTrack; t <= m_nLastTrack; ++t) mute->AddMuteTrack(t);
      // Tracks above m_nMaxTrack came into being during the pass, for channels that asked for a
      // new track, and belong to it as well. Muting comes before _PrepareNewTracks, which replaces
      // all three track numbers.
      for (int t = m_nMaxTrack + 1; t <= max; ++t) mute->AddMuteTrack(t);
      mute->Apply(performance);
    }
    _PrepareNewTracks(1);
  } else if (m_pSequence->RecordReplaceEnabled()) {
    for (int t = m_nBaseTrack; t <= m_nLastTrack; ++t) _ClearTrack(t);
    for (int t = m_nMaxTrack + 1; t <= max; ++t) _ClearTrack(t);
  }
}

// Closes notes held over from a pass at the loop's end, once the input's clock has got there. With
// m_passEndClock at 8 s, input at 7990 ms leaves them open and input at 8000 ms closes them; the
// small tolerance absorbs rounding. The flag allows this once per pass.
void CMidiRecorder::_EndPassNotes(unsigned long timeMs, int force) {
  if (!m_bPassNotesDue || (!force && (float)timeMs / 1000.0f + 1e-6f < m_passEndClock)) return;
  m_bPassNotesDue = 0;
  if (m_pScoreMgr) m_pScoreMgr->ClosePendingNotes(m_passEnd);
}

void CMidiRecorder::Stop() {
  // Everything received before the stop is placed; notes still held end
  // where the recording has got to (the loop's end once the clock passed it).
  DeliverReceived(-1);
  if (CPortlane* portlane = CPortlane::GetPortlane()) _EndPassNotes(portlane->GetElapsedPlayTime());
  m_bPassNotesDue = 0;
  if (m_pScoreMgr) {
    MCTime reached = _TimeReached();
    m_pScoreMgr->ClosePendingNotes(reached);
    // The measures are capped at the later of the two times, so that a note held to the stop still
    // lies within them.
    if (reached > m_lastTime) m_lastTime = reached;
    m_pScoreMgr->CapMeasures(m_lastTime);
    m_pScoreMgr->ClearPendingEvents();
    m_pScoreMgr->SetPolyRecording(0);
  }
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  if (conductor && m_pSequence->GetPerformance()) {
    auto* armed = new SCTrack(3404);
    armed->SetTrackType(1);
    const int max = conductor->GetMaxTrackNumber(1);
    // Disarms all tracks, including any that were added during the recording.
    for (int t = 1; t <= max; ++t) armed->AddOffTrack(t);
    armed->Apply(m_pSequence->GetPerformance());
  }
  // With the base back at 0, the next recording searches for an empty track unless one is selected
  // before it.
  m_nBaseTrack = m_nLastTrack = m_nMaxTrack = 0;
  m_nTrackOffset = 0;
  m_bModifiedSent = 0;
  m_lastTime = MCTime(0.0f);
  m_nHeldNotes = 0;
  m_bAutoSetThru = 0;
  m_bGrandStaff = 0;
  m_bActive = 0;
  // Closed after the commands above, so that the ended notes and capped measures are undone
  // together with the recording.
  if (m_bRecordStep) {
    m_bRecordStep = 0;
    if (ECPerformance* performance = m_pSequence ? m_pSequence->GetPerformance() : nullptr)
      performance->GetCommandMgr().SetUndoMode(0, nullptr);
  }
}

// Carries the user's choice of voice and track over to the recorder. A voice outside 0 to 7, or a
// hint of another type, sets the offset back to 0.
void CSequence::OnRecorderState(long code, SCBase* hint) {
  if (code == 3600) {
    auto* voice = dynamic_cast<SCVoice*>(hint);
    const int value = voice ? voice->GetVoice() : 0;
    m_midiRecorder.SetVoiceOffset(value >= 0 && value <= 7 ? (unsigned)value : 0u);
    return;
  }
  auto* track = dynamic_cast<SCTrack*>(hint);
  // A change of track is ignored during real-time recording, because a new base would shift the
  // route of the messages still to come.
  if (code != 3402 || !track || track->GetTrackType() != 1 || TestState(kRecording)) return;
  m_midiRecorder.SelectBaseRecordingTrack(track->GetValue() ? track->GetTrack() : 0);
  // Step recording goes on with the newly chosen track, so its tracks are prepared and armed
  // again.
  if (TestState(kStepRecording)) m_midiRecorder.PrepareToStepRecord();
}
