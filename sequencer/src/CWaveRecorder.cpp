// The wave recorder and the wave score manager.
//
// Each armed wave track has an entry: its input device, a temporary WAV
// file and the writer of that file. Recorded buffers arrive on the wave
// input's thread; the count-in at the start is dropped, cut at a whole
// sample frame. A file that cannot be written any more (disk full, folder
// gone) stops growing: the failure is reported and what was written before
// it is closed properly and handed on like any other recording.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"
#include "platform/debug.h"
#include "portlane/CPortlane.h"
#include "portlane/CWaveFile.h"
#include "sequencer/CSequence.h"
#include "sequencer/CWaveMgrs.h"
#include "sequencer/DCsqTrack.h"
#include "sequencer/SCSequence.h"

CWaveRecorder::CWaveRecorder() = default;

CWaveRecorder::~CWaveRecorder() { Detach(); }

void CWaveRecorder::Attach(CSequence* sequence) {
  m_pSequence = sequence;
  CPortlane* portlane = CPortlane::GetPortlane();
  m_nInputDevices = portlane ? portlane->GetDeviceCount(MD_KIND_WAVE, MD_DIR_INPUT) : 0;
}

void CWaveRecorder::Detach() {
  // The armed entries go with their empty files; a recording that runs
  // would have been stopped by the engine first.
  std::vector<Entry*> entries;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    entries.swap(m_entries);
    m_bRecording = 0;
  }
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) _CloseEntry(*it, 0);
  m_pSequence = nullptr;
}

int CWaveRecorder::GetEntryCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return (int)m_entries.size();
}

CString CWaveRecorder::_GetTempName() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/WAVXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return CString();
  close(fd);
  return CString(name.data());
}

int CWaveRecorder::_IsRecordSet(int track) {
  std::lock_guard<std::mutex> hold(m_lock);
  for (Entry* entry : m_entries) {
    ECBase* owner = entry->track ? entry->track->GetOwner() : nullptr;
    if (owner && m_pSequence && m_pSequence->GetConductor() &&
        m_pSequence->GetConductor()->GetTrackNumber(DCsqTrack::kWaveTrack, dynamic_cast<ECTrack*>(owner)) == track)
      return 1;
  }
  return 0;
}

void CWaveRecorder::_UpdateRecordConfig() {
  if (!m_pSequence || !m_pSequence->GetPerformance() || !m_pSequence->GetConductor()) return;
  auto* config = new SCTrack(SCTrack::kRecordConfig);
  config->SetTrackType(DCsqTrack::kWaveTrack);
  const int count = m_pSequence->GetConductor()->GetMaxTrackNumber(DCsqTrack::kWaveTrack);
  for (int number = 1; number <= count; ++number) {
    if (_IsRecordSet(number))
      config->AddOnTrack(number);
    else
      config->AddOffTrack(number);
  }
  config->Apply(m_pSequence->GetPerformance());
}

void CWaveRecorder::_SetModified() {
  if (m_bAnnounced || !m_pSequence || !m_pSequence->GetPerformance()) return;
  m_bAnnounced = 1;
  (new SCFile(1306))->Apply(m_pSequence->GetPerformance());
}

void CWaveRecorder::_CloseEntry(Entry* entry, int keep) {
  if (!entry) return;
  if (CPortlane* portlane = CPortlane::GetPortlane()) {
    portlane->CloseDevice(MD_KIND_WAVE, MD_DIR_INPUT, entry->device);
    portlane->EnableDevice(MD_KIND_WAVE, MD_DIR_INPUT, entry->device, 0);
  }
  if (entry->writer) {
    entry->writer->Close();
    delete entry->writer;
  }
  if (!keep && !entry->path.IsEmpty()) remove(entry->path.c_str());
  delete entry;
}

int CWaveRecorder::AddTrack(DCsqWaveTrack* track) {
  if (!m_pSequence || !track || m_pSequence->TestState(CSequence::kRecording | CSequence::kRecordLeadInState)) return 0;
  const int device = m_pSequence->GetInputWaveDevice();
  bool moved = false;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (Entry* entry : m_entries)
      if (entry->track == track) return 1;
    // An input records one track: the newly armed one takes it over.
    for (Entry* entry : m_entries)
      if (entry->device == device) {
        entry->track = track;
        moved = true;
      }
  }
  if (moved) {
    _UpdateRecordConfig();
    return 1;
  }
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return 0;
  portlane->EnableDevice(MD_KIND_WAVE, MD_DIR_INPUT, device, 1);
  auto* entry = new Entry{device, MCTime(0.0f), CString(), track, nullptr, 0, 0};
  if (!portlane->OpenDevice(MD_KIND_WAVE, MD_DIR_INPUT, device)) {
    _CloseEntry(entry, 0);
    return 0;
  }
  entry->path = _GetTempName();
  entry->writer = new CWaveFileWrite;
  entry->writer->SetFilename(entry->path.c_str());
  if (MD_DevFormat* format = portlane->GetDeviceFormat(MD_KIND_WAVE, MD_DIR_INPUT, device))
    entry->writer->SetFormat(format);
  if (entry->path.IsEmpty() || !entry->writer->Open(0)) {
    PfTrace("wave recording: no temporary file for input %d\n", device);
    _CloseEntry(entry, 0);
    return 0;
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries.push_back(entry);
  }
  _UpdateRecordConfig();
  return 1;
}

void CWaveRecorder::RemoveTrack(DCsqWaveTrack* track) {
  if (!m_pSequence || m_bRecording) return;
  std::vector<Entry*> gone;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
      if ((*it)->track == track) {
        gone.push_back(*it);
        it = m_entries.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (Entry* entry : gone) _CloseEntry(entry, 0);
  _UpdateRecordConfig();
}

void CWaveRecorder::PrepareToRecord() {
  if (!m_pSequence || m_bRecording) return;
  CPortlane* portlane = CPortlane::GetPortlane();
  // The count-in plus one window of the device layer, in clock time.
  MCTime leadIn = m_pSequence->GetLeadInTime();
  m_pSequence->ClockTime(leadIn);
  double seconds = leadIn.GetMode() == MCTime::kClock ? leadIn.GetSeconds() : 0.0;
  if (seconds < 0) seconds = 0;
  if (portlane) seconds += portlane->GetPerformanceGranularity() / 1000.0;
  std::vector<int> devices;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_nWriteErrors = 0;
    m_lLeadInBytes = 0;
    for (Entry* entry : m_entries) {
      entry->start = m_pSequence->GetLocation();
      entry->dropped = 0;
      entry->failed = 0;
      const MD_DevFormat* format = entry->writer ? entry->writer->GetFormat() : nullptr;
      if (format && format->nBlockAlign) {
        const long bytes = (long)(seconds * format->nAvgBytesPerSec);
        m_lLeadInBytes = bytes - bytes % format->nBlockAlign;
      }
      devices.push_back(entry->device);
    }
    m_bRecording = 1;
  }
  if (portlane)
    for (int device : devices) portlane->StartDevice(MD_KIND_WAVE, MD_DIR_INPUT, device);
}

long CWaveRecorder::_WriteData(Entry& entry, wavehdr_tag* header) { return entry.writer->Write(header); }

void CWaveRecorder::RecordWaveData(int device, CMDEventData* data) {
  if (!data || data->m_nType != CMDEventData::TypeWaveBuffer) return;
  auto* header = reinterpret_cast<wavehdr_tag*>(data->m_dwData);
  if (!header || !header->lpData) return;
  std::lock_guard<std::mutex> hold(m_lock);
  if (!m_bRecording) return;
  for (Entry* entry : m_entries) {
    if (entry->device != device || !entry->writer || entry->failed) continue;
    const long size = (long)header->dwBytesRecorded;
    long skip = 0;
    if (entry->dropped < m_lLeadInBytes) {
      skip = std::min(size, m_lLeadInBytes - entry->dropped);
      entry->dropped += skip;
      if (skip == size) continue;
    }
    // The part after the count-in; the header is the device's and is put back.
    LPSTR data0 = header->lpData;
    const DWORD recorded = header->dwBytesRecorded;
    header->lpData += skip;
    header->dwBytesRecorded -= (DWORD)skip;
    const long written = _WriteData(*entry, header);
    header->lpData = data0;
    header->dwBytesRecorded = recorded;
    if (written < 0) {
      entry->failed = 1;
      ++m_nWriteErrors;
      // The writer has notified the failure (613); the rest of this take is
      // not written, and what the file holds is closed and kept at the stop.
      PfTrace("wave recording: %s cannot be written; what it holds is kept\n", entry->path.c_str());
    }
  }
}

void CWaveRecorder::StopInputs() {
  if (!m_bRecording) return;
  std::vector<int> devices;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    for (Entry* entry : m_entries) devices.push_back(entry->device);
  }
  // A stop hands on the last, partly filled buffer: the recording still
  // receives it. Never under the entries' lock, which the input thread takes.
  if (CPortlane* portlane = CPortlane::GetPortlane())
    for (int device : devices) portlane->StopDevice(MD_KIND_WAVE, MD_DIR_INPUT, device);
}

void CWaveRecorder::Stop() {
  // Nothing to stop unless a recording began: the engine is record idle.
  if (!m_pSequence || !m_bRecording) return;
  std::vector<Entry*> entries;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    entries.swap(m_entries);
    m_bRecording = 0;
  }
  CPortlane* portlane = CPortlane::GetPortlane();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    Entry* entry = *it;
    if (portlane) {
      portlane->StopDevice(MD_KIND_WAVE, MD_DIR_INPUT, entry->device);
      portlane->CloseDevice(MD_KIND_WAVE, MD_DIR_INPUT, entry->device);
      portlane->EnableDevice(MD_KIND_WAVE, MD_DIR_INPUT, entry->device, 0);
    }
    long duration = 0;
    if (entry->writer) {
      entry->writer->Close();  // the sizes are written: what it holds can be read
      duration = CWaveFile::FileDuration(entry->path.c_str());
      delete entry->writer;
      entry->writer = nullptr;
    }
    // A file whose writing failed keeps what was written before the failure.
    const bool keep = duration > 0;
    if (keep && m_pSequence->GetPerformance()) {
      auto* info = new SCWaveInfo(SCWaveInfo::kWaveRecorded);
      info->SetFilename(entry->path);
      info->SetTrack(entry->track);
      info->SetTime(entry->start);
      info->Apply(m_pSequence->GetPerformance());
      _SetModified();
    } else if (!keep) {
      if (entry->failed) PfTrace("wave recording: nothing of %s could be kept\n", entry->path.c_str());
      remove(entry->path.c_str());
    }
    delete entry;
  }
  _UpdateRecordConfig();
}

// ---------------------------------------------------------------------------
// Engine data for new clips and wave tracks.

DCsqBase* CWaveScoreMgr::AddEventData(ECBase* element) {
  if (!element || !m_pSequence) return nullptr;
  const int id = element->GetEventId();
  if (id == 70) {
    auto* data = dynamic_cast<DCsqBase*>(element->GetData(0, 1));
    if (data) m_pSequence->_InsertData(data);
    return data;
  }
  if (id == 71) {
    auto* data = dynamic_cast<DCsqWaveTrack*>(element->GetData(0, 1));
    if (!data) return nullptr;
    data->SetSequence(m_pSequence);
    data->SetTrackGain(data->GetTrackGain());
    return data;
  }
  return nullptr;
}
