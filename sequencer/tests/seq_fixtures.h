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

#include "kernwood/spine/ECPerformance.h"
#include "platform/archive.h"
#include "platform/file.h"
#include "platform/media_testing.h"
#include "platform/profile.h"
#include "portlane/CPortlane.h"

namespace seqtest {

typedef std::vector<BYTE> Bytes;

inline Bytes StoreBytes(const std::function<void(CArchive&)>& fn) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    fn(ar);
    ar.Close();
  }
  Bytes bytes((size_t)file.GetLength());
  file.SeekToBegin();
  if (!bytes.empty()) file.Read(bytes.data(), (UINT)bytes.size());
  return bytes;
}

// Runs fn over the bytes; returns the bytes left unread.
inline ULONGLONG LoadBytes(Bytes bytes, const std::function<void(CArchive&)>& fn) {
  CMemFile file(bytes.empty() ? nullptr : bytes.data(), (UINT)bytes.size());
  CArchive ar(&file, CArchive::load);
  fn(ar);
  const ULONGLONG left = ar.GetBytesRemaining();
  ar.Close();
  return left;
}

// The cause of the archive exception fn throws, or -1.
inline int ArchiveFailure(const std::function<void()>& fn) {
  try {
    fn();
  } catch (CArchiveException* e) {
    const int cause = e->m_cause;
    e->Delete();
    return cause;
  }
  return -1;
}

class ByteWriter {
 public:
  ByteWriter& u8(unsigned v) {
    m_bytes.push_back((BYTE)v);
    return *this;
  }
  ByteWriter& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  ByteWriter& u32(DWORD v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ByteWriter& f32(float f) {
    DWORD v;
    memcpy(&v, &f, 4);
    return u32(v);
  }
  // A new-class tag with its schema and name.
  ByteWriter& cls(const char* name, unsigned schema = 2) {
    u16(0xFFFF).u16(schema).u16((unsigned)strlen(name));
    for (const char* p = name; *p; ++p) u8((BYTE)*p);
    return *this;
  }
  ByteWriter& ref(unsigned index) { return u16(index); }
  ByteWriter& null() { return u16(0); }
  const Bytes& get() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

// A performance of the given document version is the active one for the scope.
class ActiveVersion {
 public:
  explicit ActiveVersion(int version) : m_perf(new ECPerformance) {
    m_perf->Ref();
    m_perf->SetVersion(version);
    m_previous = ECPerformance::SetActivePerformance(m_perf);
  }
  ~ActiveVersion() {
    ECPerformance::SetActivePerformance(m_previous);
    m_perf->Unref(1);
  }
  ActiveVersion(const ActiveVersion&) = delete;
  ActiveVersion& operator=(const ActiveVersion&) = delete;

 private:
  ECPerformance* m_perf;
  ECPerformance* m_previous;
};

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
    return m_portlane ? dynamic_cast<KeepingOut*>(m_portlane->GetDevice(MD_KIND_MIDI, MD_DIR_OUTPUT, index))
                      : nullptr;
  }

 private:
  static CMDDevice* Make(int, int, int index) { return new KeepingOut(index); }
  CPortlane* m_portlane = nullptr;
};

}  // namespace seqtest
