/*
 * Tracks which staff voices use each MIDI output device and channel, and finds a free channel.
 * Every query rebuilds the whole table, one array of 16 lists per device, from the voice maps of
 * the sequence's tracks. A list returned by CheckConflicts is therefore valid only until the next
 * query or the manager's destruction.
 */
#include "sequencer/MCVoiceMap.h"

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/states/Preferences.h"
#include "platform/archive.h"
#include "portlane/CPortlane.h"
#include "sequencer/CSequence.h"
#include "sequencer/DCsqTrack.h"

void MCVoiceMap::Serialize(CArchive& ar) {
  if (ar.IsStoring())
    ar << m_device << m_channel;
  else
    ar >> m_device >> m_channel;
}

// MCConflictMgr

MCConflictMgr::~MCConflictMgr() { _FreeConflictList(); }

void MCConflictMgr::_FreeConflictList() {
  for (INT_PTR i = 0; i < GetSize(); ++i) delete[] static_cast<MCVoiceTrackList*>(GetAt(i));
  RemoveAll();
}

MCVoiceTrackList* MCConflictMgr::_ListOf(int device, int channel) const {
  // Voices mapped to a device that is not present get null here and are left out of the table.
  if (device < 0 || device >= GetSize() || channel < 0 || channel > 15) return nullptr;
  return &static_cast<MCVoiceTrackList*>(GetAt(device))[channel];
}

void MCConflictMgr::_MakeConflictList() {
  _FreeConflictList();
  CPortlane* portlane = CPortlane::GetPortlane();
  const int devices = portlane ? portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT) : 0;
  // Added before the sequence is checked, so without a sequence every channel counts as free.
  for (int d = 0; d < devices; ++d) Add(new MCVoiceTrackList[16]);
  if (!m_pSequence || !m_pSequence->GetConductor() || devices <= 0) return;
  const int staves = m_pSequence->GetConductor()->GetMaxTrackNumber(DCsqTrack::kStaff);
  for (int track = 1; track <= staves; ++track) {
    DCsqTrack* data = DCsqTrack::GetTrackData((unsigned)track, DCsqTrack::kStaff, m_pSequence);
    if (!data) continue;
    for (unsigned voice = 0; voice < (unsigned)DCsqTrack::kVoiceCount; ++voice) {
      MCVoiceMap* map = data->GetVoiceMap(voice);
      if (MCVoiceTrackList* list = _ListOf((int)map->GetDevice(), (int)map->GetChannel())) {
        MCVoiceTrack word(voice, (unsigned)track);
        list->AddTail(word);
      }
    }
  }
}

MCVoiceTrackList* MCConflictMgr::CheckConflicts(int device, int channel, unsigned long) {
  _MakeConflictList();
  MCVoiceTrackList* list = _ListOf(device, channel);
  // Even a single user makes the list non-empty and is returned.
  return list && !list->IsEmpty() ? list : nullptr;
}

int MCConflictMgr::GetNextAvailable(int& device, int& channel, unsigned long flags) {
  _MakeConflictList();
  const bool skipPercussion = (flags & kSkipPercussion) != 0;
  if (flags & kDefaultDevice) {
    const int preferred = LoadIntPreference("Sequencer\\Midi\\Play", "Default Device", 0);
    if (preferred < 0 || preferred >= GetSize()) return 0;
    device = preferred;
    for (int c = 0; c < 16; ++c) {
      // Counted from zero, 9 is MIDI channel 10, the General MIDI percussion channel.
      if (skipPercussion && c == 9) continue;
      if (_ListOf(preferred, c)->IsEmpty()) {
        channel = c;
        return 1;
      }
    }
    channel = 0;
    return 0;
  }
  for (int d = 0; d < GetSize(); ++d) {
    for (int c = 0; c < 16; ++c) {
      if (skipPercussion && c == 9) continue;
      if (_ListOf(d, c)->IsEmpty()) {
        device = d;
        channel = c;
        return 1;
      }
    }
  }
  // Zeros also describe a real channel, so callers must test the return value.
  device = 0;
  channel = 0;
  return 0;
}
