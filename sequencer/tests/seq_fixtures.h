// Helpers of the sequencer tests: archives in memory, byte fixtures in the
// archive format, the active document version, a profile folder of the run,
// and a device manager with fake MIDI outputs that keep what they are sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "archive_support.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"

namespace seqtest {

using ::ActiveVersion;
using ::ArchiveFailure;
using ::Bytes;
using ::ByteWriter;
using ::LoadBytes;
using ::StoreBytes;

// The preferences of the scope live in a fresh folder.
class ProfileFolder {
 public:
  ProfileFolder() {
    char templ[] = "/tmp/sequencer_prefs-XXXXXX";
    m_folder = mkdtemp(templ) ? templ : "";
    const char* previous = std::getenv("PF_PROFILE_DIR");
    m_hadPrevious = previous != nullptr;
    if (previous) m_previous = previous;
    ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
    PfProfileTestReset();
  }
  ~ProfileFolder() {
    if (m_hadPrevious)
      ::setenv("PF_PROFILE_DIR", m_previous.c_str(), 1);
    else
      ::unsetenv("PF_PROFILE_DIR");
    PfProfileTestReset();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
  }
  ProfileFolder(const ProfileFolder&) = delete;
  ProfileFolder& operator=(const ProfileFolder&) = delete;

 private:
  std::string m_folder;
  std::string m_previous;
  bool m_hadPrevious = false;
};

// A MIDI output that keeps the messages sent to it at once.
class KeepingOut : public CMDDevice {
 public:
  explicit KeepingOut(int index) : CMDDevice(index) {}
  int PlayMidi(DWORD msg) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.push_back(msg);
    return 1;
  }
  std::vector<DWORD> Sent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.clear();
  }

 private:
  std::mutex m_mutex;
  std::vector<DWORD> m_sent;
};

// A device manager over the in-process devices of the media layer, every
// output a KeepingOut, for the time of one test.
class DeviceScope {
 public:
  DeviceScope() {
    setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
    PfMediaTestReset();
    CPortlane::SetDeviceFactory(&Make);
    m_portlane = CPortlane::InitPortlane();
    if (m_portlane) m_portlane->Initialize(MD_INIT_MIDI);
  }
  ~DeviceScope() {
    CPortlane::ExitPortlane();
    CPortlane::SetDeviceFactory(nullptr);
  }
  DeviceScope(const DeviceScope&) = delete;
  DeviceScope& operator=(const DeviceScope&) = delete;

  CPortlane* Get() const { return m_portlane; }
  int MidiOuts() const { return m_portlane ? m_portlane->GetDeviceCount(MD_KIND_MIDI, MD_DIR_OUTPUT) : 0; }
  KeepingOut* Out(int index) const {
    return m_portlane ? dynamic_cast<KeepingOut*>(m_portlane->GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, index)) : nullptr;
  }

 private:
  static CMDDevice* Make(int, int, int index) { return new KeepingOut(index); }
  CPortlane* m_portlane = nullptr;
};

}  // namespace seqtest
