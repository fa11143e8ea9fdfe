// The layer's own MIDI devices in a manager made for one test, with a view
// into their threads and callbacks.
#pragma once

#include "portlane/CMidiIn.h"
#include "portlane/CMidiOut.h"
#include "portlane_fixture.h"

class ProbeMidiOut : public CMidiOut {
 public:
  using CMidiOut::CMidiOut;
  int Priority() const { return GetThreadPriority(m_hThread); }
};

class ProbeMidiIn : public CMidiIn {
 public:
  using CMidiIn::CMidiIn;
  // A message as the system hands it to the input.
  void Receive(DWORD msg, DWORD time) { _MidiInProc(nullptr, MIM_DATA, reinterpret_cast<DWORD_PTR>(this), msg, time); }
};

inline CMDDevice* MakeMidiDevice(int kind, int dir, int index) {
  if (kind != MD_KIND_MIDI) return nullptr;
  if (dir == MD_DIR_OUTPUT) return new ProbeMidiOut(index);
  return new ProbeMidiIn(index);
}

class MidiTest : public ManagerTest {
 protected:
  ProbeMidiOut* Out(int index) { return static_cast<ProbeMidiOut*>(m->GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, index)); }
  ProbeMidiIn* In(int index) { return static_cast<ProbeMidiIn*>(m->GetDevice(MD_KIND_MIDI, MD_DIR_INPUT, index)); }
};

// A recording that keeps copies of what it gets.
struct RecordLog {
  struct Entry {
    int tag;
    DWORD msg;
    DWORD time;
    int device;
    const CMDEventData* event;
  };
  static int Proc(DWORD_PTR user, int tag, CMDEventData* event) {
    auto* log = reinterpret_cast<RecordLog*>(user);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->entries.push_back(Entry{tag, (DWORD)event->m_dwData, event->m_dwTimeStamp, event->m_nDevice, event});
    return 1;
  }
  std::vector<Entry> Entries() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries;
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return entries.size();
  }
  std::mutex mutex;
  std::vector<Entry> entries;
};
