// The score manager's road from MIDI events to elements: recorded input (on
// the user-interface thread, handed over by the recorder) and the decoded
// events of a MIDI file. Every command is applied here, on the calling
// (user-interface) thread; a note waits for its note-off only once its add
// has linked it, and the wait holds a reference on it.
//
// A file's notes, points and texts (most of it) are linked as they come but
// their adds run gathered: one command whose round gives them their engine
// data and reaches the notification, run before any other command of the
// load's batch (and at its end), so that the commands keep their order.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/commands/CCModifier.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandBatch.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECBarline.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECNote.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/kinds/ECTuplet.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CMidiRecorder.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/LCsqQuantize.h"
#include "sequencer/MCVoiceMap.h"
#include "sequencer/SCSequence.h"

namespace {

// The track of a voice/track word (bits 4-14).
unsigned TrackOf(const MCVoiceTrack& word) { return (word.GetValue() >> 4) & 0x7FFu; }

enum {
  kChanPressureId = 10,
  kControlChangeId = 18,
  kDynamicId = 21,
  kFlowControlId = 24,
  kKeyId = 29,
  kLyricId = 30,
  kMeterId = 33,
  kNoteId = 37,
  kNRPNPointId = 39,
  kPanId = 41,
  kPedalId = 43,
  kPitchBendId = 45,
  kPolyPressureId = 47,
  kProgramChangeId = 49,
  kRPNPointId = 53,
  kSystemMessageId = 56,
  kTempoId = 57,
  kTextId = 59,
  kTupletId = 66,
};

const unsigned kNoTrack = 2047;

// Begins a notification batch unless one is open; ends only its own.
class NotifyScope {
 public:
  explicit NotifyScope(ECPerformance* performance)
      : m_performance(performance), m_own(performance && !performance->GetCommandMgr().GetNotifyMode()) {
    if (m_own) MCCommandMgr::BeginNotify(m_performance);
  }
  ~NotifyScope() {
    if (m_own) MCCommandMgr::EndNotify(m_performance);
  }
  NotifyScope(const NotifyScope&) = delete;
  NotifyScope& operator=(const NotifyScope&) = delete;

 private:
  ECPerformance* m_performance;
  bool m_own;
};

int IsRecording(CSequence* seq, unsigned mask) { return seq && seq->TestState(mask); }

// The kinds a file's read gathers: notes, texts and the points whose add is
// a plain one (dynamics and tempos have their own; channel modes change
// other elements when added).
bool IsGathered(int id) {
  switch (id) {
    case kNoteId:
    case kLyricId:
    case kTextId:
    case kFlowControlId:
    case kChanPressureId:
    case kControlChangeId:
    case kNRPNPointId:
    case kPanId:
    case kPedalId:
    case kPitchBendId:
    case kPolyPressureId:
    case kProgramChangeId:
    case kRPNPointId: return true;
    default: return false;
  }
}

CString TrackNameText(int track) {
  char text[32];
  snprintf(text, sizeof(text), "Track %d", track);
  return CString(text);
}

// Whether the element is still part of a tree.
int IsLinked(ECBase* element) { return element && !element->GetParents().IsEmpty(); }

// The measures made to reach the time, one at a time. A time inside them
// needs no look-up: most events of a file or a take are.
void ReachMeasures(ECConductor* conductor, MCTime& time) {
  ECConductorStaff* staff = conductor->GetConductorStaff();
  if (staff && time < staff->GetMaxMeasureEndTime()) return;
  conductor->GetMeasure(0, time, 1, 1);
}

// The same for the last instant before the time. That instant is inside the
// measures exactly when the time is at most their end (no float lies between
// the two), which spares working it out for most notes.
void ReachMeasuresBefore(ECConductor* conductor, float at) {
  ECConductorStaff* staff = conductor->GetConductorStaff();
  if (staff && at > 0.0f) {
    const MCTime reached = staff->GetMaxMeasureEndTime();
    if (reached.GetMode() != MCTime::kBarPulseTick && at <= reached.GetSeconds()) return;
  }
  MCTime end(std::nextafter(at, 0.0f));
  ReachMeasures(conductor, end);
}

}  // namespace

CMidiScoreMgr::~CMidiScoreMgr() {
  if (m_pGathered) {
    MCCommandBatch::SetGatherer(m_pGatherTarget, nullptr, nullptr);
    m_pGathered->Unref(1);
    m_pGathered = nullptr;
  }
  ClearPendingEvents();
  for (auto& entry : m_pendingPedals) entry.second->Unref(1);
  m_pendingPedals.clear();
}

DWORD CMidiScoreMgr::_GetMatchKey(unsigned device, unsigned channel, unsigned key) {
  return ((DWORD)(device & 0xFFFF) << 16) | ((DWORD)(channel & 0xFF) << 8) | (DWORD)(key & 0xFF);
}

void CMidiScoreMgr::_SetPendingNote(ECBase* element, unsigned device, FCMidi& message) {
  const DWORD key = _GetMatchKey(device, message.GetStatusLSB(), message.GetDataByte1());
  element->Ref();
  std::deque<ECBase*>& waiting = m_pendingNotes[key];
  if (!waiting.empty() && !m_bFileLoading) {
    // Played in: a second note-on of the key replaces the first, which
    // keeps the length it has.
    for (ECBase* earlier : waiting) earlier->Unref(1);
    waiting.clear();
  }
  // From a file the note-offs end the notes of the key first in, first out.
  waiting.push_back(element);
}

ECBase* CMidiScoreMgr::_GetPendingNote(unsigned device, FCMidi& message) {
  auto found = m_pendingNotes.find(_GetMatchKey(device, message.GetStatusLSB(), message.GetDataByte1()));
  if (found == m_pendingNotes.end() || found->second.empty()) return nullptr;
  ECBase* element = found->second.front();
  // The key's queue stays, empty, for its next note: a file plays the same
  // keys again and again.
  found->second.pop_front();
  return element;
}

int CMidiScoreMgr::GetPendingNoteCount() const {
  size_t count = 0;
  for (const auto& entry : m_pendingNotes) count += entry.second.size();
  return (int)count;
}

void CMidiScoreMgr::_SetPendingPedal(ECBase* element, unsigned device, FCMidi& message) {
  const DWORD key = _GetMatchKey(device, message.GetStatusLSB(), 0);
  element->Ref();
  auto found = m_pendingPedals.find(key);
  if (found != m_pendingPedals.end()) {
    found->second->Unref(1);
    found->second = element;
  } else {
    m_pendingPedals.emplace(key, element);
  }
}

ECBase* CMidiScoreMgr::_GetPendingPedal(unsigned device, FCMidi& message) {
  auto found = m_pendingPedals.find(_GetMatchKey(device, message.GetStatusLSB(), 0));
  if (found == m_pendingPedals.end()) return nullptr;
  ECBase* element = found->second;
  m_pendingPedals.erase(found);
  return element;
}

void CMidiScoreMgr::ClearPendingEvents() {
  for (auto& entry : m_pendingNotes)
    for (ECBase* note : entry.second) note->Unref(1);
  m_pendingNotes.clear();
}

void CMidiScoreMgr::ClosePendingNotes(const MCTime& time) {
  // Taken out first: ending a note applies commands.
  std::unordered_map<DWORD, std::deque<ECBase*>> waiting;
  waiting.swap(m_pendingNotes);
  for (auto& entry : waiting)
    for (ECBase* note : entry.second) {
      _EndNote(note, time, 0);
      note->Unref(1);
    }
}

void CMidiScoreMgr::_EndNote(ECBase* note, const MCTime& time, int quantize) {
  if (!IsLinked(note) || !m_pSequence) return;
  ECPerformance* performance = m_pSequence->GetPerformance();
  MCTime* start = note->GetTime();
  if (!performance || !start) return;
  float length = time.GetSeconds() - start->GetSeconds();
  // A file's note keeps the length it has there, none included; a played
  // one lasts at least a tenth of a beat.
  MCTime duration(length > 0.0f ? length : m_bFileLoading ? 0.0f : 0.1f);
  NotifyScope notify(performance);
  if (quantize) {
    CMidiRecorder* recorder = m_pSequence->GetMidiRecorder();
    LCsqQuantize* quantizer = recorder ? recorder->GetQuantizeFilter() : nullptr;
    if (quantizer && quantizer->IsEnabled()) {
      MCTime newStart = MCTime::TimeNull();
      MCTime newDuration = MCTime::TimeNull();
      note->SetDuration(&duration);
      if (quantizer->QuantizeEvent(note, newStart, newDuration)) {
        if (newStart != MCTime::TimeNull()) {
          auto* move = new CCEditTime(note, &newStart);
          move->SetSynchronous(1);
          move->Apply(performance);
        }
        if (newDuration != MCTime::TimeNull()) duration = newDuration;
      }
    }
  }
  if (ECConductor* conductor = m_pSequence->GetConductor()) {
    // The note sounds up to its end, not at it: a note ending on a barline
    // needs no measure after it.
    if (length > 0.0f) {
      ReachMeasuresBefore(conductor, time.GetSeconds());
    } else {
      MCTime end(time.GetSeconds());
      ReachMeasures(conductor, end);
    }
  }
  if (m_bFileLoading && !quantize) {
    // A file's note was added in this open, which is no undo step and whose
    // adds the views hear of at its end: it takes its length in place.
    note->SetDuration(&duration);
    return;
  }
  auto* edit = new CCEditDuration(note, &duration);
  edit->SetSynchronous(1);
  edit->Apply(performance);
}

void CMidiScoreMgr::CapMeasures(MCTime& time) {
  if (!m_pSequence || !m_pSequence->GetConductor()) return;
  const int recording = IsRecording(m_pSequence, CSequence::kRecording | CSequence::kStepRecording);
  m_pSequence->GetConductor()->GetMeasure(0, time, 1, recording ? 10 : 1);
}

ECBase* CMidiScoreMgr::GetEventForData(FCMidi& message, unsigned device, MCTime& time, MCVoiceTrack word,
                                       MCTime& duration) {
  ECBase* element = nullptr;
  // Asked once: the message's kind is a virtual call.
  const int noteOn = message.IsNoteOn();
  if (noteOn) {
    auto* note = new ECNote();
    if (duration != MCTime::TimeNull()) note->SetDuration(&duration);
    element = note;
  } else if (message.IsNoteOff()) {
    ECBase* note = _GetPendingNote(device, message);
    if (!note) return nullptr;
    _EndNote(note, time, IsRecording(m_pSequence, CSequence::kRecording));
    note->Unref(1);
    return nullptr;
  } else if (message.IsChannelModeMsg()) {
    element = new ECChannelMode();
  } else if (message.IsSysMsg() || message.IsSysExMsg()) {
    auto* system = new ECSystemMessage();
    system->SetTime(&time);
    system->SetVoiceTrack(&word);
    return system;
  } else {
    CMidiEnvelopeMgr* manager = CMidiEnvelopeMgr::GetEnvMgr(m_pSequence, word, 1);
    element = manager ? manager->GetEnvPoint(message) : nullptr;
  }
  if (!element) return nullptr;
  element->SetTime(&time);
  element->SetVoiceTrack(&word);
  // A file's points and modes live outside the measures, which reach the
  // file's end once it is read: a controller at the very end adds no bar.
  if (m_pSequence && m_pSequence->GetConductor() && !(m_bFileLoading && !noteOn))
    ReachMeasures(m_pSequence->GetConductor(), time);
  return element;
}

ECBase* CMidiScoreMgr::GetParent(ECBase* element) {
  if (!element || !m_pSequence) return nullptr;
  MCVoiceTrack* word = element->GetVoiceTrack();
  ECPerformance* performance = m_pSequence->GetPerformance();
  ECConductor* conductor = m_pSequence->GetConductor();
  if (!word || !performance || !conductor || word->IsConverted() || TrackOf(*word) == kNoTrack) return nullptr;
  const int track = (int)TrackOf(*word);
  const int recording = IsRecording(m_pSequence, CSequence::kRecording | CSequence::kStepRecording);
  if (recording && track > 0 && !conductor->GetTrack(1, track, 0)) {
    {
      NotifyScope notify(performance);
      auto* add = new CCAddTrack();
      add->AddMidiTrack(0, 1);
      add->SetSynchronous(1);
      add->Apply(performance);
    }
    auto* armed = new SCTrack(3402);
    armed->SetTrackType(1);
    armed->SetValue(1);
    armed->SetTrack(0);
    armed->Apply(performance);
  }
  MCTime time = element->GetTime() ? *element->GetTime() : MCTime(0.0f);
  const int id = element->GetEventId();
  if (id == kMeterId) return conductor->GetConductorStaff() ? conductor->GetConductorStaff()->GetMeterEnv() : nullptr;
  if (id == kTempoId) return conductor->GetConductorStaff() ? conductor->GetConductorStaff()->GetTempoEnv() : nullptr;
  if (id == kNoteId && !recording) return _NoteMeasure(conductor, track, time);
  if (id == kKeyId || id == kLyricId || id == kNoteId || id == kTupletId)
    return static_cast<ECBase*>(conductor->GetMeasure(track, time, 1, recording ? 10 : 1));
  CMidiEnvelopeMgr* manager = nullptr;
  switch (id) {
    case kControlChangeId:
    case kDynamicId:
    case kPanId:
    case kPedalId:
    case kChanPressureId:
    case kPitchBendId:
    case kPolyPressureId:
    case kProgramChangeId:
    case kRPNPointId:
    case kNRPNPointId:
      manager = CMidiEnvelopeMgr::GetEnvMgr(m_pSequence, *word, 1);
      if (!manager) return nullptr;
      break;
    default: return conductor->GetTrack(1, track, 1);
  }
  switch (id) {
    case kChanPressureId: return manager->GetChanPressureEnv(1);
    case kPitchBendId: return manager->GetPitchBendEnv(1);
    case kPolyPressureId: return manager->GetPolyPressureEnv(static_cast<ECPolyPressure*>(element)->GetKey(), 1);
    case kProgramChangeId: return manager->GetPatchEnv(1);
    case kRPNPointId: {
      BYTE first = 0, second = 0;
      static_cast<ECRPNPoint*>(element)->GetRPNValue(first, second);
      return manager->GetRPNEnv(first, second, 1);
    }
    case kNRPNPointId: {
      BYTE first = 0, second = 0;
      static_cast<ECNRPNPoint*>(element)->GetNRPNValue(first, second);
      return manager->GetNRPNEnv(first, second, 1);
    }
    default: return manager->GetControllerEnv(static_cast<ECControlChange*>(element)->GetControllerNum(), 1);
  }
}

ECBase* CMidiScoreMgr::_NoteMeasure(ECConductor* conductor, int track, MCTime& time) {
  ECConductorStaff* staves = conductor->GetConductorStaff();
  NoteMeasure& last = m_noteMeasure;
  // A file's notes come a track at a time, in time order: most are in the
  // measure of the note before or the one after it. A measure holds the time
  // when it starts at or before it and the next one after it, as the
  // conductor's search has it.
  if (staves && last.track == track && last.staves == staves && staves->GetStaff(track, 0) == last.staff) {
    for (int index = last.index; index <= last.index + 1; ++index) {
      ECConductorMeasure* held = staves->GetConductorMeasure(index);
      if (!held || time < *held->GetTime()) break;
      ECConductorMeasure* next = staves->GetConductorMeasure(index + 1);
      if (next ? !(time < *next->GetTime()) : !(time < staves->GetMaxMeasureEndTime())) continue;
      ECMeasure* measure = held->GetMeasureOnTrack(track);
      if (!measure) break;
      last.index = index;
      return static_cast<ECBase*>(measure);
    }
  }
  last = NoteMeasure();
  ECMeasure* measure = conductor->GetMeasure(track, time, 1, 1);
  if (measure && staves) {
    ECStaff* staff = staves->GetStaff(track, 0);
    const int index = staves->GetMeasureNumberAtTime(time) - 1;
    ECConductorMeasure* held = staves->GetConductorMeasure(index);
    // Kept only where the staff's number is its track, as the look-up has it.
    if (staff && staves->GetStaffNumber(staff) == track && held && held->GetMeasureOnTrack(track) == measure)
      last = NoteMeasure{track, index, staves, staff};
  }
  return static_cast<ECBase*>(measure);
}

int CMidiScoreMgr::_DoAdd(ECBase* element, FCMidi* message) {
  ECPerformance* performance = m_pSequence ? m_pSequence->GetPerformance() : nullptr;
  // Held until the add is known to have linked it: a refused element goes
  // with this reference.
  element->Ref();
  ECBase* parent = performance ? GetParent(element) : nullptr;
  if (!parent) {
    element->Unref(1);
    return 0;
  }
  const FCMidi& midi = message ? *message : FCMidi::MidiNull();
  const int id = element->GetEventId();
  if (m_bFileLoading && m_bGatherFileAdds && IsGathered(id) && MCCommandBatch::IsOpen(performance)) {
    const int linked = _GatherAdd(element, parent, midi, performance);
    element->Unref(linked ? 0 : 1);
    return linked;
  }
  CCAdd* command = nullptr;
  if (id == kDynamicId) {
    command = new CCAddDynamic();
  } else if (id == kTempoId) {
    command = new CCAddTempo();
  } else if (id == kKeyId) {
    command = new CCAddKey();
  } else if (id == kMeterId) {
    command = new CCAddMeter();
  } else if (id == kSystemMessageId && message && message->IsSysExMsg()) {
    command = new CCAddSysEx();
  } else if (id == kTupletId) {
    command = new CCAddTuplet();
  } else {
    command = new CCAdd();
  }
  if ((id == kDynamicId || id == kTempoId) && m_bFileLoading) {
    auto* point = dynamic_cast<ECEnvPoint*>(element);
    CTypedPtrList<MCEventList, ECBase*>* points = parent->GetChildren();
    const int first = !points || points->IsEmpty();
    if (point) {
      point->SetAnchor(first);
      point->SetAnchorHead(first);
    }
  }
  const bool passMessage = id == kSystemMessageId || id == kTupletId ||
                           !(id == kDynamicId || id == kTempoId || id == kKeyId || id == kMeterId);
  CCAddItem* item = command->Add(element, parent, passMessage ? midi : FCMidi::MidiNull());
  // Every add runs now, on this thread, so that its outcome is known.
  command->SetSynchronous(1);
  command->Ref();
  const int applied = command->Apply(performance);
  // Some adds link through their own steps: the element's parents tell.
  (void)item;
  const int linked = applied && IsLinked(element);
  command->Unref(1);
  if (!linked) {
    element->Unref(1);
    return 0;
  }
  element->Unref(0);
  return 1;
}

int CMidiScoreMgr::_GatherAdd(ECBase* element, ECBase* parent, const FCMidi& message, ECPerformance* performance) {
  if (m_pGathered && m_pGatherTarget != performance) ApplyGatheredAdds();
  if (!m_pGathered) {
    m_pGathered = new CCAdd();
    m_pGathered->SetSynchronous(1);
    m_pGathered->Ref();
    m_pGatherTarget = performance;
    MCCommandBatch::SetGatherer(performance, &CMidiScoreMgr::_ApplyGathered, this);
  }
  // Linked as the add's processing would link it; a refused element stays
  // in the add, as it would in its own.
  return m_pGathered->AddLinked(element, parent, message) && IsLinked(element);
}

void CMidiScoreMgr::_ApplyGathered(void* self) { static_cast<CMidiScoreMgr*>(self)->ApplyGatheredAdds(); }

void CMidiScoreMgr::ApplyGatheredAdds() {
  CCAdd* add = m_pGathered;
  if (!add) return;
  ECPerformance* performance = m_pGatherTarget;
  m_pGathered = nullptr;
  m_pGatherTarget = nullptr;
  MCCommandBatch::SetGatherer(performance, nullptr, nullptr);
  struct Release {
    CCAdd* add;
    ~Release() { add->Unref(1); }
  } release{add};
  add->Apply(performance);
}

namespace {

// The messages a file held for a parameter point (0 for other elements).
BYTE ParameterHeld(ECBase* element) {
  if (auto* rpn = dynamic_cast<ECRPNPoint*>(element)) return rpn->GetFileHeld();
  if (auto* nrpn = dynamic_cast<ECNRPNPoint*>(element)) return nrpn->GetFileHeld();
  return 0;
}

void SetParameterHeld(ECBase* element, BYTE held) {
  if (auto* rpn = dynamic_cast<ECRPNPoint*>(element)) rpn->SetFileHeld(held);
  if (auto* nrpn = dynamic_cast<ECNRPNPoint*>(element)) nrpn->SetFileHeld(held);
}

bool IsParameterSelect(FCMidi& message) {
  return message.IsControllerMsg() && message.GetDataByte1() >= 98 && message.GetDataByte1() <= 101;
}

}  // namespace

bool CMidiScoreMgr::_NoteParameterReset(MCTime& time, MCVoiceTrack& word, FCMidi& message) {
  if (!IsParameterSelect(message) || message.GetDataByte2() != 127) return false;
  const int number = message.GetDataByte1();
  CMidiEnvelopeMgr* manager = CMidiEnvelopeMgr::GetEnvMgr(m_pSequence, word, 0);
  if (!manager) return false;
  for (const HeldSelect& held : m_selects)
    if (held.manager == manager && !held.lone) return false;  // selects came after the value
  ECEnvelope* envelope = manager->GetLastParameterEnv();
  // A closing select of the last value's own kind (RPN 101, 100; NRPN 99,
  // 98), at its time, once.
  ECEnvPoint* point = envelope ? envelope->GetPointAt(time) : nullptr;
  const bool rpn = dynamic_cast<ECRPNPoint*>(point) != nullptr;
  const BYTE bit = (BYTE)(number % 2 ? kHeldResetMsb : kHeldResetLsb);
  if (!point || rpn != (number >= 100) || (ParameterHeld(point) & bit)) return false;
  SetParameterHeld(point, (BYTE)(ParameterHeld(point) | bit));
  return true;
}

void CMidiScoreMgr::_HoldSelect(MCTime& time, MCVoiceTrack& word, FCMidi& message) {
  const void* manager = CMidiEnvelopeMgr::GetEnvMgr(m_pSequence, word, 1);
  if (!manager) return;
  const int number = message.GetDataByte1();
  for (HeldSelect& held : m_selects) {
    if (held.manager != manager || held.lone) continue;
    const int other = held.message.GetDataByte1();
    if (other == number || (other >= 100) != (number >= 100)) held.lone = true;
  }
  m_selects.push_back(HeldSelect{time, word, message, manager, false, _NextFileOrder(manager, time)});
}

WORD CMidiScoreMgr::_NextFileOrder(const void* manager, const MCTime& time) {
  WORD& last = m_fileOrders[{manager, time.GetSeconds()}];
  if (last < 0xFFFF) ++last;
  return last;
}

void CMidiScoreMgr::_TakeSelects(MCVoiceTrack& word, bool nrpn) {
  const void* manager = CMidiEnvelopeMgr::GetEnvMgr(m_pSequence, word, 0);
  auto taken = [&](const HeldSelect& held) {
    return held.manager == manager && !held.lone && (held.message.GetDataByte1() < 100) == nrpn;
  };
  m_selects.erase(std::remove_if(m_selects.begin(), m_selects.end(), taken), m_selects.end());
}

void CMidiScoreMgr::_TakeBanks(MCTime& time, MCVoiceTrack& word) {
  const void* manager = CMidiEnvelopeMgr::GetEnvMgr(m_pSequence, word, 0);
  if (!manager) return;
  bool taken = false;
  for (auto at = m_banks.begin(); at != m_banks.end();) {
    if (at->manager == manager && !at->lone && at->time == time) {
      at = m_banks.erase(at);
      taken = true;
      continue;
    }
    if (at->manager == manager) at->lone = true;
    ++at;
  }
  if (!taken) static_cast<CMidiEnvelopeMgr*>(const_cast<void*>(manager))->ForgetBankGiven();
}

void CMidiScoreMgr::AddLoneSelects() {
  std::vector<HeldSelect> selects;
  selects.swap(m_selects);
  // Bank selects no program took are plain controllers too.
  selects.insert(selects.end(), m_banks.begin(), m_banks.end());
  m_banks.clear();
  for (HeldSelect& held : selects) {
    auto* point = new ECControlChange((BYTE)held.message.GetDataByte1());
    point->SetValue((float)held.message.GetDataByte2());
    point->SetTime(&held.time);
    point->SetVoiceTrack(&held.word);
    point->SetFileOrder(held.order);
    point->Ref();
    auto* envelope = dynamic_cast<ECEnvelope*>(GetParent(point));
    // Two of one number at one tick: the last is in force.
    if (ECEnvPoint* earlier = envelope ? envelope->GetPointAt(held.time) : nullptr) {
      earlier->SetValue(point->GetValue());
      point->Unref(1);
      continue;
    }
    if (_DoAdd(point, &held.message))
      point->Unref(0);
    else
      point->Unref(1);
  }
}

ECBase* CMidiScoreMgr::AddMidiEvent(MCTime& time, MCVoiceTrack word, FCMidi& message, unsigned device,
                                    MCTime& duration) {
  if (!m_pSequence) return nullptr;
  ECConductor* conductor = m_pSequence->GetConductor();
  CMidiRecorder* recorder = m_pSequence->GetMidiRecorder();
  const int nameTrack = IsRecording(m_pSequence, CSequence::kRecording | CSequence::kRecordLeadInState) && recorder &&
                        recorder->GetRecordConfig() == 1 && conductor && !word.IsConverted() &&
                        !conductor->GetTrack(1, (int)TrackOf(word), 0);
  if (m_bFileLoading && IsParameterSelect(message) && !_NoteParameterReset(time, word, message))
    _HoldSelect(time, word, message);
  if (m_bFileLoading && message.IsControllerMsg() && (message.GetDataByte1() == 0 || message.GetDataByte1() == 32)) {
    if (const void* manager = CMidiEnvelopeMgr::GetEnvMgr(m_pSequence, word, 1))
      m_banks.push_back(HeldSelect{time, word, message, manager, false, _NextFileOrder(manager, time)});
  } else if (m_bFileLoading && message.GetStatusMSB() == 0xC0) {
    _TakeBanks(time, word);
  }
  ECBase* element = GetEventForData(message, device, time, word, duration);
  if (!element) return nullptr;
  // A note is no point (and most of a file): spared the casts below.
  const bool isNote = element->GetEventId() == kNoteId;
  if (m_bFileLoading && !isNote && (dynamic_cast<ECRPNPoint*>(element) || dynamic_cast<ECNRPNPoint*>(element)))
    _TakeSelects(word, dynamic_cast<ECNRPNPoint*>(element) != nullptr);
  // Kept alive across the add: a refused element is released by it.
  element->Ref();
  if (!isNote && m_bFileLoading) {
    // Several values of one controller at one tick: the last is in force,
    // made from every message they came in.
    if (auto* point = dynamic_cast<ECEnvPoint*>(element)) {
      auto* envelope = dynamic_cast<ECEnvelope*>(GetParent(element));
      MCTime at = *point->GetTime();
      if (ECEnvPoint* earlier = envelope ? envelope->GetPointAt(at) : nullptr) {
        earlier->SetValue(point->GetValue());
        SetParameterHeld(earlier, (BYTE)(ParameterHeld(earlier) | ParameterHeld(point)));
        element->Unref(1);
        return earlier;
      }
      // The values of one time go out in the file's order.
      point->SetFileOrder(_NextFileOrder(CMidiEnvelopeMgr::GetEnvMgr(m_pSequence, word, 0), at));
    }
  } else if (!isNote) {
    // Recorded values are sent whole when written.
    SetParameterHeld(element, 0);
  }
  if (!_DoAdd(element, &message)) {
    element->Unref(1);
    return nullptr;
  }
  // Only a linked note waits for its note-off (a note is made only for a
  // note-on).
  if (isNote && duration == MCTime::TimeNull()) _SetPendingNote(element, device, message);
  element->Unref(0);
  if (nameTrack && conductor) {
    const int track = (int)TrackOf(word);
    if (ECTrack* staff = conductor->GetTrack(1, track, 0)) {
      if (auto* data = dynamic_cast<DCsqTrack*>(staff->GetData(0, 0))) {
        for (unsigned voice = 0; voice < 8; ++voice) {
          data->GetVoiceMap(voice)->SetDevice(device);
          data->GetVoiceMap(voice)->SetChannel(message.GetStatusLSB());
        }
      }
      auto* name = new ECText(3, TrackNameText(track));
      MCTime zero(0.0f);
      name->SetTime(&zero);
      name->SetVoiceTrack(staff->GetVoiceTrack());
      auto* add = new CCAdd(name, staff, FCMidi::MidiNull());
      add->Apply(m_pSequence->GetPerformance());
    }
  }
  return element;
}

ECBase* CMidiScoreMgr::AddTupletEvent(MCTime& time, MCVoiceTrack word, FCMidi& message, unsigned device,
                                      MCTime& duration) {
  ECBase* tuplet = SCMode::GetEvent();
  if (!tuplet) return nullptr;
  MCTime at = time;
  tuplet->SetTime(&at);
  ACSetVoiceTrack voices((int)TrackOf(word), (int)word.GetVoice());
  voices.Apply(tuplet);
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  auto* shape = dynamic_cast<ECTuplet*>(tuplet);
  if (!conductor || !shape) {
    tuplet->RemoveChildren(1);
    tuplet->Unref(1);
    return nullptr;
  }
  ECMeasure* measure = conductor->GetMeasure(0, at, 1, 1);
  ECMeter* meter = conductor->GetMeterAtTime(at);
  if (shape->IsValid(static_cast<ECBase*>(measure), meter)) {
    tuplet->RemoveChildren(1);
    tuplet->Unref(1);
    return AddMidiEvent(time, word, message, device, duration);
  }
  ACFindEvents all(0);
  all.Apply(tuplet);
  for (POSITION pos = all.GetEvents().GetHeadPosition(); pos;) {
    ECBase* member = all.GetEvents().GetNext(pos);
    if (member == tuplet) continue;
    member->SetTime(&at);
    MCTime length = duration;
    member->SetDuration(&length);
  }
  return _DoAdd(tuplet, &message) ? tuplet : nullptr;
}

ECBase* CMidiScoreMgr::_AddMeta(ECBase* element, MCTime& time, MCVoiceTrack word) {
  element->SetTime(&time);
  element->SetVoiceTrack(&word);
  FCMidi none = FCMidi::MidiNull();
  return _DoAdd(element, &none) ? element : nullptr;
}

ECBase* CMidiScoreMgr::AddSequenceNumber(MCTime& time, MCVoiceTrack, int number) {
  auto* mark = new ECFlowControl(14);
  mark->SetSequenceNumber(number);
  return _AddMeta(mark, time, MCVoiceTrack(14, 0));
}

ECBase* CMidiScoreMgr::AddTrackEnd(MCTime& time, MCVoiceTrack) {
  return _AddMeta(new ECFlowControl(15), time, MCVoiceTrack(14, 0));
}

ECBase* CMidiScoreMgr::AddSMPTEOffset(MCTime& time, MCVoiceTrack, int, int, int, int, int) {
  return _AddMeta(new ECFlowControl(13), time, MCVoiceTrack(14, 0));
}

ECBase* CMidiScoreMgr::AddTextEvent(MCTime& time, MCVoiceTrack word, const unsigned char* text, int length,
                                    int metaType) {
  CString string;
  if (text && length > 0) string = CString(reinterpret_cast<const char*>(text), length);
  BYTE type = 0;
  switch (metaType) {
    case 2: type = 1; break;
    case 3: type = (!word.IsConverted() && TrackOf(word) == 0) ? 8 : 3; break;
    case 4: type = 4; break;
    case 6: {
      type = 15;
      for (int i = 0; text && i < length; ++i)
        if (text[i] >= '0' && text[i] <= '9') type = 14;
      break;
    }
    case 7: type = 6; break;
    default: break;
  }
  return _AddMeta(new ECText(type, string), time, word);
}

ECBase* CMidiScoreMgr::AddLyricEvent(MCTime& time, MCVoiceTrack word, const unsigned char* text, int length) {
  auto* lyric = new ECLyric();
  if (text && length > 0) lyric->SetText(CString(reinterpret_cast<const char*>(text), length));
  lyric->SetVerse(1);
  return _AddMeta(lyric, time, word);
}

ECBase* CMidiScoreMgr::AddTempoEvent(MCTime& time, MCVoiceTrack word, float tempo, float beat) {
  auto* mark = new ECTempo();
  mark->SetTempo(tempo, beat);
  return _AddMeta(mark, time, word);
}

int CMidiScoreMgr::AddTempoEvents(const std::vector<std::pair<float, float>>& marks) {
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
  ECTempoEnv* map = staff ? staff->GetTempoEnv() : nullptr;
  if (!map || marks.empty()) return 0;
  // One recalculation of the clock times for the whole map, once all are
  // in; each mark is its own add (an add of many items compares each item
  // with all the others).
  map->DeferClockTimes(1);
  int added = 0;
  for (const auto& entry : marks) {
    MCTime at(entry.first);
    if (AddTempoEvent(at, MCVoiceTrack(0, 0), entry.second, 1.0f)) ++added;
  }
  map->DeferClockTimes(0);
  return added;
}

ECBase* CMidiScoreMgr::AddMeterEvent(MCTime& time, MCVoiceTrack word, unsigned numerator, unsigned denominator) {
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  if (!conductor) return nullptr;
  if (ECMeter* current = conductor->GetMeterAtTime(time)) {
    const float length = current->GetMeasureLength();
    const float distance = time.GetSeconds() - (current->GetTime() ? current->GetTime()->GetSeconds() : 0.0f);
    if (length > 0.0f && std::fmod(distance, length) != 0.0f) return nullptr;
  }
  auto* meter = new ECMeter();
  meter->SetMeter((unsigned char)numerator, (unsigned char)denominator, 255);
  return _AddMeta(meter, time, word);
}

ECBase* CMidiScoreMgr::AddKeySignature(MCTime& time, MCVoiceTrack word, unsigned char sharps, unsigned char flats,
                                       unsigned char mode) {
  ECConductor* conductor = m_pSequence ? m_pSequence->GetConductor() : nullptr;
  if (!conductor || word.IsConverted()) return nullptr;
  auto* staff = dynamic_cast<ECStaff*>(conductor->GetTrack(1, (int)TrackOf(word), 0));
  if (!staff) return nullptr;
  if (ECKey* existing = staff->GetKeyAtTime(time, 0))
    if (existing->GetTime() && *existing->GetTime() == time) return nullptr;
  auto* key = new ECKey();
  key->SetNumSharps(sharps);
  key->SetNumFlats(flats);
  key->SetMode(mode);
  return _AddMeta(key, time, word);
}
