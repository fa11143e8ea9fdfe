// The engine and editing: the engine's command handler keeps the play list
// and the envelope managers in step with every batch of commands, under the
// engine's lock, so that the output window (which takes the same lock) never
// sees a half-made edit; the reaction to a finished batch recomputes what
// depends on the kinds of elements that changed.
#include <algorithm>
#include <mutex>
#include <set>
#include <typeinfo>
#include <utility>
#include <vector>

#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCClefKey.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditGraph.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCEnvPoint.h"
#include "kernwood/commands/CCMeter.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandBatch.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECEnvelope.h"
#include "kernwood/kinds/ECKey.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/kinds/ECTempo.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "portlane/CPortlane.h"
#include "sequencer/CMidiEnvelopeMgr.h"
#include "sequencer/CMidiScoreMgr.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqData.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/MCFlowControl.h"
#include "sequencer/MCVoiceMap.h"

namespace {

// The engines that are bound to a performance's command handlers. The
// pipeline keeps a handler once added; an engine that is gone is simply not
// found here, and an engine bound again does not add a second handler.
std::mutex g_enginesMutex;
std::set<std::pair<ECPerformance*, CSequence*>> g_registered;
std::set<CSequence*> g_live;

bool IsEnvelopeId(int id) {
  switch (id) {
    case 11:
    case 19:
    case 38:
    case 42:
    case 46:
    case 48:
    case 52: return true;
    default: return false;
  }
}

bool IsEnvelopePointId(int id) {
  switch (id) {
    case 10:
    case 18:
    case 21:
    case 39:
    case 41:
    case 43:
    case 45:
    case 47:
    case 49:
    case 53: return true;
    default: return false;
  }
}

DCsqBase* EngineData(ECBase* element) { return element ? dynamic_cast<DCsqBase*>(element->GetData(0, 0)) : nullptr; }

template <class T>
T* FindChildOf(ECBase* parent) {
  CTypedPtrList<MCEventList, ECBase*>* children = parent ? parent->GetChildren() : nullptr;
  if (!children) return nullptr;
  for (POSITION pos = children->GetHeadPosition(); pos;)
    if (auto* found = dynamic_cast<T*>(children->GetNext(pos))) return found;
  return nullptr;
}

}  // namespace

void CSequence::_RegisterCommandHandler() {
  if (!m_pPerformance) return;
  std::lock_guard<std::mutex> hold(g_enginesMutex);
  g_live.insert(this);
  if (g_registered.insert({m_pPerformance, this}).second) m_pPerformance->AddCommandHandler(_OnCommand, this);
}

void CSequence::_UnregisterCommandHandler() {
  std::lock_guard<std::mutex> hold(g_enginesMutex);
  g_live.erase(this);
  // A performance may be destroyed after its engine let go of it; its handler
  // records go with it, so the pairs of this engine are dropped too.
  for (auto it = g_registered.begin(); it != g_registered.end();)
    it = it->second == this ? g_registered.erase(it) : std::next(it);
}

namespace {

// The removals are prepared before anything is processed.
bool IsRemovalCommandId(int id) { return id == 36 || id == 38 || id == 40 || id == 41 || id == 42; }

bool BatchHasRemoval(MCCommandList* commands) {
  for (POSITION pos = commands->GetHeadPosition(); pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    if (command && IsRemovalCommandId(command->GetCommandId())) return true;
  }
  return false;
}

}  // namespace

int CSequence::_OnCommand(ECBase* target, int phase, void* batch, void* user) {
  if (phase != 0 && phase != 1) return -1;
  auto* self = static_cast<CSequence*>(user);
  {
    std::lock_guard<std::mutex> hold(g_enginesMutex);
    if (!g_live.count(self)) return 1;
  }
  auto* commands = static_cast<MCCommandList*>(batch);
  if (!commands || !self->m_pPerformance || (target && target != self->m_pPerformance)) return 1;
  // Only removals are prepared; the removal list is this thread's own, so
  // a batch without any, with nothing left of one given up, needs no lock.
  if (phase == 0 && self->m_removedEvents.IsEmpty() && !BatchHasRemoval(commands)) return 1;
  // The batch holds the performance's lock; the engine's comes after it.
  CSingleLock hold(&self->m_lock, TRUE);
  // What an earlier batch collected and never removed (it was given up)
  // belongs to nobody now.
  if (phase == 0) self->m_removedEvents.RemoveAll();
  for (POSITION pos = commands->GetHeadPosition(); pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    if (!command) continue;
    const int id = command->GetCommandId();
    if (phase == 0) {
      if (IsRemovalCommandId(id))
        if (auto* remove = dynamic_cast<CCRemove*>(command)) self->PrepareRemove(remove);
      continue;
    }
    switch (id) {
      case 0:
      case 7:
      case 9:
      case 13:
        if (auto* add = dynamic_cast<CCAdd*>(command)) self->ProcessAdd(add);
        break;
      case 4:
        if (auto* add = dynamic_cast<CCAddKey*>(command)) self->ProcessAddKey(add);
        break;
      case 6:
        if (auto* add = dynamic_cast<CCAddMeter*>(command)) self->ProcessAddMeter(add);
        break;
      case 11:
      case 18:
        if (auto* add = dynamic_cast<CCAdd*>(command)) self->ProcessAddTrack(add);
        break;
      case 21:
        if (auto* edit = dynamic_cast<CCEdit*>(command)) self->ProcessEdit(edit);
        break;
      case 23:
      case 38144: self->ProcessEditData(command); break;
      case 24:
        if (auto* edit = dynamic_cast<CCEditDuration*>(command)) self->ProcessEditDuration(edit);
        break;
      case 26:
        if (auto* edit = dynamic_cast<CCEditGraph*>(command)) self->ProcessEditGraph(edit);
        break;
      case 29:
        if (auto* edit = dynamic_cast<CCEdit*>(command)) self->ProcessEditTime(edit);
        break;
      case 36:
      case 40:
        if (auto* remove = dynamic_cast<CCRemove*>(command)) self->ProcessRemove(remove);
        break;
      case 39:
        if (auto* remove = dynamic_cast<CCRemoveKey*>(command)) self->ProcessRemoveKey(remove);
        break;
      case 41:
        if (auto* remove = dynamic_cast<CCRemoveMeter*>(command)) self->ProcessRemoveMeter(remove);
        break;
      case 42:
        if (auto* remove = dynamic_cast<CCRemove*>(command)) self->ProcessRemoveTrack(remove);
        break;
      default: break;
    }
  }
  // Removals without a step of their own (envelope points) leave nothing behind.
  if (phase == 1 && !self->m_removedEvents.IsEmpty()) self->_UnlinkRemovedEvents();
  return 1;
}

void CSequence::_KeepPlayPositionBefore(DCsqBase* data) {
  if (TestState(kStopped) || !data || !data->GetOwner() || !data->GetOwner()->GetTime()) return;
  if (*data->GetOwner()->GetTime() < m_windowEnd) return;
  if (!m_pPlayPosition) {
    m_pPlayPosition = data;
    return;
  }
  int steps = m_nPlayListCount;
  for (DCsqBase* at = data->GetNext(); at && steps-- > 0; at = at->GetNext()) {
    if (at == m_pPlayPosition) {
      m_pPlayPosition = data;
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Removals

int CSequence::PrepareRemove(CCRemove* command) {
  for (POSITION pos = command->GetRemoveList().GetHeadPosition(); pos;) {
    auto* item = static_cast<CCRemoveItem*>(command->GetRemoveList().GetNext(pos));
    ECBase* element = item ? item->GetChild() : nullptr;
    if (!element) continue;
    // A removed track's engine data goes with it: what the queues hold of
    // it goes now, its sounding notes released.
    if (command->GetCommandId() == 42)
      if (auto* track = dynamic_cast<DCsqTrack*>(element->GetData(0, 0))) {
        m_play.ReleaseTrack(track);
        m_metronome.ReleaseTrack(track);
      }
    ACFindData find(0);
    const int id = element->GetEventId();
    // Slurs, ties, transpositions and tuplets: their notes live elsewhere.
    if (id == 54 || id == 60 || id == 62 || id == 66) find.SetDepth(0);
    find.Apply(element);
    for (POSITION at = find.GetEvents().GetHeadPosition(); at;) {
      ECBase* found = find.GetEvents().GetNext(at);
      if (found && !m_removedEvents.Find(found)) m_removedEvents.AddTail(found);
    }
  }
  return 1;
}

void CSequence::_UnlinkRemovedEvents() {
  for (POSITION pos = m_removedEvents.GetHeadPosition(); pos;) {
    ECBase* element = static_cast<ECBase*>(m_removedEvents.GetNext(pos));
    if (DCsqBase* data = EngineData(element)) _RemoveData(data);
    // Events already made for the window keep no pointer to it.
    m_play.ForgetElement(element);
  }
  m_removedEvents.RemoveAll();
}

int CSequence::ProcessRemove(CCRemove* command) {
  _UnlinkRemovedEvents();
  MCEventList removed;
  command->GetRemoveEvents(removed);
  for (POSITION pos = removed.GetHeadPosition(); pos;) {
    auto* envelope = dynamic_cast<ECEnvelope*>(static_cast<ECBase*>(removed.GetNext(pos)));
    if (!envelope || !IsEnvelopeId(envelope->GetEventId())) continue;
    auto* staff =
        dynamic_cast<DCsqStaff*>(DCsqTrack::GetTrackData((unsigned)envelope->GetTrack(), DCsqTrack::kStaff, this));
    const int voice = envelope->GetVoice();
    CMidiEnvelopeMgr* manager = staff && voice >= 0 ? staff->GetMidiEnvelopeMgr((unsigned)voice, 0) : nullptr;
    if (manager) manager->RemoveEnvelope(envelope);
  }
  return 1;
}

int CSequence::ProcessRemoveTrack(CCRemove* command) {
  bool staff = false;
  for (POSITION pos = m_removedEvents.GetHeadPosition(); pos;) {
    ECBase* element = static_cast<ECBase*>(m_removedEvents.GetNext(pos));
    if (element && element->GetEventId() == 55) staff = true;
  }
  MCEventList removed;
  command->GetRemoveEvents(removed);
  for (POSITION pos = removed.GetHeadPosition(); pos;) {
    ECBase* element = static_cast<ECBase*>(removed.GetNext(pos));
    if (element && element->GetEventId() == 55) staff = true;
  }
  _UnlinkRemovedEvents();
  if (staff) m_meterLevelMgr.UpdateTrackCount();
  return 1;
}

int CSequence::ProcessRemoveKey(CCRemoveKey* command) {
  for (int i = 0; i < 3; ++i) {
    CCKeyInfo* info = command->GetKeyInfo(i);
    if (info && info->IsRemoved())
      if (DCsqBase* data = EngineData(info->GetKey())) _RemoveData(data);
  }
  _UnlinkRemovedEvents();
  return 1;
}

int CSequence::ProcessRemoveMeter(CCRemoveMeter* command) {
  for (int i = 0; i < 3; ++i) {
    CCMeterInfo* info = command->GetMeterInfo(i);
    if (info && info->IsRemoved())
      if (DCsqBase* data = EngineData(info->GetMeter())) _RemoveData(data);
  }
  _UnlinkRemovedEvents();
  return 1;
}

// ---------------------------------------------------------------------------
// Additions

int CSequence::ProcessAdd(CCAdd* command) {
  // The track whose staff a note of this run has marked as sounding: the
  // notes of a file's add come a track at a time.
  int marked = -1;
  for (POSITION pos = command->GetAddList().GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(command->GetAddList().GetNext(pos));
    ECBase* element = item ? item->GetChild() : nullptr;
    if (!element) continue;
    if (element->GetEventId() != 37) {
      marked = -1;
    } else if (m_pConductor) {
      const int track = element->GetTrack();
      if (track != marked) {
        // The staff straight from the conductor's table: no cast for each note.
        ECConductorStaff* staves = m_pConductor->GetConductorStaff();
        if (ECStaff* staff = staves ? staves->GetStaff(track, 0) : nullptr) staff->SetStaffEmpty(0);
        marked = track;
      }
    }
    if (element->GetEventId() == 70) {
      if (!m_waveScoreMgr.AddEventData(element)) return 0;
      continue;
    }
    m_midiScoreMgr.AddEventData(element, item->GetMidiData());
  }
  return 1;
}

int CSequence::ProcessAddTrack(CCAdd* command) {
  bool staff = false;
  for (POSITION pos = command->GetAddList().GetHeadPosition(); pos;) {
    auto* item = static_cast<CCAddItem*>(command->GetAddList().GetNext(pos));
    ECBase* element = item ? item->GetChild() : nullptr;
    if (!element) continue;
    const int id = element->GetEventId();
    if (id == 71 && !m_waveScoreMgr.AddEventData(element)) return 0;
    if (id == 17 || id == 55) {
      FCMidi none(FCMidi::MidiNull());
      if (!m_midiScoreMgr.AddEventData(element, none)) return 0;
      if (id == 55) staff = true;
    }
  }
  if (staff) m_meterLevelMgr.UpdateTrackCount();
  return 1;
}

int CSequence::ProcessAddKey(CCAddKey* command) {
  CCKeyInfo* info = command->GetKeyInfo(0);
  if (info && info->GetKey() && !info->IsRemoved()) {
    FCMidi none(FCMidi::MidiNull());
    m_midiScoreMgr.AddEventData(info->GetKey(), none);
  }
  for (int i = 1; i < 3; ++i) {
    CCKeyInfo* other = command->GetKeyInfo(i);
    if (other && other->IsRemoved())
      if (DCsqBase* data = EngineData(other->GetKey())) _RemoveData(data);
  }
  return 1;
}

int CSequence::ProcessAddMeter(CCAddMeter* command) {
  CCMeterInfo* info = command->GetMeterInfo(0);
  if (info && info->GetMeter() && !info->IsRemoved()) {
    FCMidi none(FCMidi::MidiNull());
    m_midiScoreMgr.AddEventData(info->GetMeter(), none);
  }
  for (int i = 1; i < 3; ++i) {
    CCMeterInfo* other = command->GetMeterInfo(i);
    if (other && other->IsRemoved())
      if (DCsqBase* data = EngineData(other->GetMeter())) _RemoveData(data);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Edits

int CSequence::ProcessEdit(CCEdit* command) {
  MCEventList edited;
  command->GetEditEvents(edited);
  for (POSITION pos = edited.GetHeadPosition(); pos;) {
    ECBase* wave = static_cast<ECBase*>(edited.GetNext(pos));
    if (!wave || wave->GetEventId() != 70 || !m_pConductor) continue;
    MCVoiceTrack* word = wave->GetVoiceTrack();
    if (!word) continue;
    const int number = word->IsConverted() ? 2047 : (int)(word->GetValue() >> 4);
    ECBase* holder = wave->GetAncestor(71, -1);
    ECTrack* track = m_pConductor->GetTrack(2, number, 0);
    if (!track || track == holder) continue;
    track->AddChild(wave, 1);
    if (holder) holder->RemoveChild(wave, 0);
  }
  return 1;
}

int CSequence::ProcessEditData(CCBase*) { return 1; }

int CSequence::ProcessEditTime(CCEdit* command) {
  MCEventList edited;
  command->GetEditEvents(edited);
  std::vector<ECBase*> elements;
  for (POSITION pos = edited.GetHeadPosition(); pos;)
    if (ECBase* element = static_cast<ECBase*>(edited.GetNext(pos))) elements.push_back(element);
  std::stable_sort(elements.begin(), elements.end(), [](ECBase* a, ECBase* b) {
    MCTime* ta = a->GetTime();
    MCTime* tb = b->GetTime();
    if (!ta || !tb) return ta != nullptr && tb == nullptr;
    return *ta < *tb ? true : false;
  });
  std::vector<DCsqBase*> data;
  for (ECBase* element : elements) {
    DCsqBase* d = EngineData(element);
    if (!d) continue;
    _RemoveData(d);
    data.push_back(d);
  }
  for (DCsqBase* d : data) _InsertData(d);
  return 1;
}

int CSequence::ProcessEditDuration(CCEditDuration* command) {
  for (POSITION pos = command->GetEditList().GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CCEditDurItem*>(static_cast<CCEditItem*>(command->GetEditList().GetNext(pos)));
    MCEventList* anchors = item ? item->GetAnchorList() : nullptr;
    if (!anchors) continue;
    for (POSITION at = anchors->GetHeadPosition(); at;)
      if (ECBase* element = static_cast<ECBase*>(anchors->GetNext(at))) _CheckEventOrder(element);
  }
  return 1;
}

int CSequence::ProcessEditGraph(CCEditGraph* command) {
  for (int which : {1, 0}) {
    MCPtrList& items = command->GetGraphItems(which);
    for (POSITION pos = items.GetHeadPosition(); pos;) {
      auto* item = static_cast<CCEditGraphItem*>(items.GetNext(pos));
      DCsqBase* data = item ? EngineData(item->GetEvent()) : nullptr;
      if (!data) continue;
      if (which == 1)
        _RemoveData(data);
      else
        _InsertData(data);
    }
  }
  return 1;
}

// ---------------------------------------------------------------------------
// After a batch

namespace {

// What one changed element asks of the engine; its envelope joins the list
// once, in the order first met.
void CheckElement(ECBase* element, MCEventList& envelopes, int& notes, int& flow, int& waves, int& timing,
                  int& points) {
  if (!element) return;
  const int id = element->GetEventId();
  if (IsEnvelopePointId(id)) {
    points = 1;
    CTypedPtrList<MCEventList, ECBase*>& parents = element->GetParents();
    ECBase* envelope = parents.IsEmpty() ? nullptr : parents.GetHead();
    if (envelope && !envelopes.Find(envelope)) envelopes.AddTail(envelope);
  }
  switch (id) {
    case 12:
    case 27:
    case 37:
    case 66: notes = 1; break;
    case 24: flow = 1; break;
    case 32:
    case 33:
    case 57: timing = 1; break;
    case 70:
    case 71: waves = 1; break;
    default: break;
  }
}

}  // namespace

void CSequence::OnCommandFinish(long, SCCommand* state) {
  MCCommandList* commands = state ? state->GetCommands() : nullptr;
  if (!commands || !m_pPerformance) return;
  MCEventList changed;
  MCEventList envelopes;
  int notes = 0, flow = 0, waves = 0, points = 0;
  int timing = 0;
  int notesRemoved = 0;
  // Any command but a plain add may change what sounds in place.
  int notOnlyAdds = 0;
  // The changed elements are checked in their order: those of the list up to
  // here, then a record's own, which need no list.
  POSITION checked = nullptr;
  auto checkListed = [&]() {
    POSITION pos = checked;
    if (pos)
      changed.GetNext(pos);
    else
      pos = changed.GetHeadPosition();
    while (pos) CheckElement(static_cast<ECBase*>(changed.GetNext(pos)), envelopes, notes, flow, waves, timing, points);
    checked = changed.GetTailPosition();
  };
  for (POSITION pos = commands->GetHeadPosition(); pos;) {
    CCBase* command = commands->GetNextCommand(pos);
    if (!command) continue;
    // Each command's elements join the changed list directly.
    MCEventList& elements = changed;
    const int id = command->GetCommandId();
    if (id != 0 && id != 11 && id != 13 && id != 18) notOnlyAdds = 1;
    switch (id) {
      case 0:
      case 11:
      case 13:
      case 18:
        if (typeid(*command) == typeid(CCAddRecord)) {
          // A file's read: tens of thousands of elements, held by the record.
          checkListed();
          for (ECBase* element : static_cast<CCAddRecord*>(command)->GetChildren())
            CheckElement(element, envelopes, notes, flow, waves, timing, points);
        } else if (auto* add = dynamic_cast<CCAdd*>(command)) {
          add->GetAddEvents(elements);
        }
        break;
      case 21:
      case 23:
      case 24:
      case 29:
        if (auto* edit = dynamic_cast<CCEdit*>(command)) edit->GetEditEvents(elements);
        break;
      case 5:
      case 6:
      case 10:
        if (auto* add = dynamic_cast<CCAdd*>(command)) add->GetAddEvents(elements);
        timing = 1;
        break;
      case 40:
      case 41:
        if (auto* remove = dynamic_cast<CCRemove*>(command)) remove->GetRemoveEvents(elements);
        timing = 1;
        break;
      case 36:
      case 42: {
        POSITION last = elements.GetTailPosition();
        if (auto* remove = dynamic_cast<CCRemove*>(command)) remove->GetRemoveEvents(elements);
        timing = 1;
        POSITION at = last;
        if (at)
          elements.GetNext(at);  // the first of this command's elements
        else
          at = elements.GetHeadPosition();
        while (at) {
          ECBase* element = static_cast<ECBase*>(elements.GetNext(at));
          if (element && element->GetEventId() == 37) notesRemoved = 1;
        }
        break;
      }
      default: break;
    }
  }
  checkListed();

  // The score is read under the performance's lock, the engine's state under
  // the engine's, in that order.
  m_pPerformance->Lock();
  {
    CSingleLock hold(&m_lock, TRUE);
    if (timing && m_pConductor) {
      if (ECConductorStaff* staff = m_pConductor->GetConductorStaff()) {
        if (auto* meters = FindChildOf<ECMeterEnv>(staff)) meters->RecalculateBPTTimes();
        if (auto* tempos = FindChildOf<ECTempoEnv>(staff)) tempos->RecalculateClockTimes();
      }
      _RefreshLeadInTime();
    }
    if (flow) {
      MCFlowControl coordinate;
      coordinate.Coordinate(this);
    }
    // Plain adds have raised the auto-stop time as they were linked; anything
    // else (a removal, an edit, an undo) walks the play list again.
    if ((notes || flow || waves || timing) && (notOnlyAdds || flow || waves || timing || m_nEndEdits != m_nListEdits))
      GetLastNoteTime();
    if (notesRemoved && m_pConductor) {
      const int count = m_pConductor->GetMaxTrackNumber(1);
      for (int number = 1; number <= count; ++number) {
        auto* staff = dynamic_cast<ECStaff*>(m_pConductor->GetTrack(1, number, 0));
        if (!staff) continue;
        ACFindFirstEvent find;
        find.AddEvtType(37);
        find.Apply(staff);
        if (!find.GetEvent()) staff->SetStaffEmpty(1);
      }
    }
    for (POSITION pos = envelopes.GetHeadPosition(); pos;)
      if (auto* envelope = dynamic_cast<ECEnvelope*>(static_cast<ECBase*>(envelopes.GetNext(pos)))) envelope->Reset();
  }
  m_pPerformance->Unlock();
  _RefreshWavePrefetch(flow, waves);
  // A changed controller or program is heard at once while the engine rests.
  if (!envelopes.IsEmpty() && !TestState(kPlaying)) SendOutputState();
}

// ---------------------------------------------------------------------------
// Completing a new or opened document

namespace {

// Applies the command at once, outside any undo step.
int ApplyNow(CCBase* command, ECPerformance* performance) {
  command->SetSynchronous(1);
  command->SetCanUndo(0);
  return command->Apply(performance);
}

}  // namespace

void CSequence::OnFileInit(long) {
  if (!m_pPerformance) return;
  if (!m_pConductor) m_pConductor = m_pPerformance->GetConductor();
  ECConductor* conductor = m_pConductor;
  if (!conductor) return;
  ECPerformance* performance = m_pPerformance;
  {
    CSingleLock hold(&m_lock, TRUE);
    m_pPlayPosition = m_pRecordPosition = m_pHead;
  }
  // The tracks' engine data, bound to this engine.
  {
    ACFindEvents find;
    for (int id : {61, 55, 17, 71}) find.AddEvtType(id);
    find.SetDepth(1);
    find.Apply(conductor);
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* track = find.GetEvents().GetNext(pos);
      if (auto* data = track ? dynamic_cast<DCsqTrack*>(track->GetData(0, 1)) : nullptr) data->SetSequence(this);
    }
  }
  // A meter and a tempo at time 0.
  MCTime zero(0.0f);
  if (!conductor->GetMeterAtTime(zero)) {
    auto* meter = new ECMeter;
    meter->SetTime(&zero);
    ApplyNow(new CCAddMeter(meter), performance);
  }
  if (!conductor->GetTempoAtTime(zero)) {
    ECConductorStaff* staff = conductor->GetConductorStaff();
    ECTempoEnv* tempos = staff ? staff->GetTempoEnv() : nullptr;
    if (tempos) {
      auto* tempo = new ECTempo;
      tempo->SetTime(&zero);
      auto* command = new CCAddTempo;
      command->Add(tempo, tempos, FCMidi::MidiNull());
      ApplyNow(command, performance);
    }
  }
  // Channels and the program at 0 of every staff.
  const int staves = conductor->GetMaxTrackNumber(1);
  for (int number = 1; number <= staves; ++number) {
    auto* staff = dynamic_cast<ECStaff*>(conductor->GetTrack(1, number, 0));
    auto* data = staff ? dynamic_cast<DCsqStaff*>(staff->GetData(0, 0)) : nullptr;
    if (!data) continue;
    if (!(m_options & kFileInit)) {
      ACFindFirstEvent find;
      find.AddEvtType(37);
      find.Apply(staff);
      auto* note = find.GetEvent() ? dynamic_cast<DCsqNote*>(find.GetEvent()->GetData(0, 0)) : nullptr;
      const int channel = note ? note->GetNoteOnData().GetStatusLSB() : 0;
      staff->SetStaffEmpty(note ? 0 : 1);
      for (unsigned v = 0; v < 8; ++v)
        if (MCVoiceMap* map = data->GetVoiceMap(v)) map->SetChannel(channel);
    }
    CMidiEnvelopeMgr* manager = data->GetMidiEnvelopeMgr(0, 1);
    ECPatchEnv* patches = manager ? manager->GetPatchEnv(1) : nullptr;
    if (!patches) return;
    // A staff read from a MIDI file without a program keeps none.
    if (!patches->GetPointAfterEqual(zero) && !GetMidiScoreMgr()->IsMidiFileRead()) {
      auto* program = new ECProgramChange;
      program->SetTime(&zero);
      program->SetValue(0.0f);
      program->SetVoiceTrack(0, (unsigned)patches->GetTrack());
      auto* command = new CCAddEnvPoint;
      command->Add(program, patches, FCMidi::MidiNull());
      ApplyNow(command, performance);
    }
  }
  // Voice maps on outputs this machine does not have go to the default ones.
  CPortlane* portlane = CPortlane::GetPortlane();
  bool moved = false;
  for (int kind = 1; kind <= 2; ++kind) {
    const int devices = portlane ? portlane->GetDeviceCount(kind == 1 ? 0 : 1, 1) : 0;
    const int fallback = kind == 1 ? m_nOutputMidiDevice : m_nOutputWaveDevice;
    const int count = conductor->GetMaxTrackNumber(kind);
    for (int number = 1; number <= count; ++number) {
      ECTrack* track = conductor->GetTrack(kind, number, 0);
      auto* data = track ? dynamic_cast<DCsqTrack*>(track->GetData(0, 0)) : nullptr;
      if (!data) continue;
      for (unsigned v = 0; v < 8; ++v) {
        MCVoiceMap* map = data->GetVoiceMap(v);
        if (map && (int)map->GetDevice() >= devices) {
          map->SetDevice(fallback);
          moved = true;
        }
      }
    }
  }
  if (moved && LoadIntPreference("Sequencer\\Midi\\Play", "Play Default Device", 1) == 0)
    AfxMessageBox(
        "This file was made on a machine with a different device configuration than your present one.  This "
        "necessitated reassigning some tracks to default device settings.",
        MB_OK);
  VerifyPlayList();
  _SetLoopPoints(0);
  {
    MCFlowControl coordinate;
    coordinate.Coordinate(this);
  }
  SetLocation(zero);
  // The tracks' own settings reach the devices.
  for (int kind = 1; kind <= 2; ++kind) {
    const int count = conductor->GetMaxTrackNumber(kind);
    for (int number = 1; number <= count; ++number) {
      ECTrack* track = conductor->GetTrack(kind, number, 0);
      auto* data = track ? dynamic_cast<DCsqTrack*>(track->GetData(0, 1)) : nullptr;
      if (!data) continue;
      if (!data->GetSequence()) data->SetSequence(this);
      data->SetTrackExpression();
      data->SetTrackGain(data->GetTrackGain());
      data->SetTrackPan(data->GetTrackPan());
      data->SetTrackChorus(data->GetTrackChorus());
      data->SetTrackReverb(data->GetTrackReverb());
      data->SetTrackModulation(data->GetTrackModulation());
    }
  }
  m_meterLevelMgr.UpdateTrackCount();
  EnableRecordLeadIn(RecordLeadInEnabled());
  GetLastNoteTime();
}
