// Helpers of the wave tests: the file devices, WAV files read and written by
// the tests themselves, and a log of device callbacks that can be waited on.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/soundbuffer.h"
#include "platform/wave.h"
#include "platform/wave_file_testing.h"
#include "platform/wave_testing.h"

namespace wavetest {

// A folder of its own for each test program run.
inline std::string TempPath(const std::string& name) {
  static std::string dir = [] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/pf_wave_XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    return std::string(mkdtemp(buf.data()) ? buf.data() : "/tmp");
  }();
  return dir + "/" + name;
}

// Chooses the devices: no sound card, and the file devices when given a path.
inline void UseDevices(const std::string& outFile, const std::string& inFile = "", int speed = 1) {
  setenv("PF_MEDIA_TEST_DEVICES", "1", 1);
  auto set = [](const char* name, const std::string& value) {
    if (value.empty())
      unsetenv(name);
    else
      setenv(name, value.c_str(), 1);
  };
  set("PF_MEDIA_WAVE_OUT_FILE", outFile);
  set("PF_MEDIA_WAVE_IN_FILE", inFile);
  set("PF_MEDIA_WAVE_FILE_SPEED", speed == 1 ? "" : std::to_string(speed));
  ASSERT_TRUE(PfWaveTestReset());
}

inline WAVEFORMATEX Format(DWORD rate, WORD channels, WORD bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = bits;
  f.nBlockAlign = (WORD)(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  return f;
}

using Wav = PfTestWav;

// Reads a WAV file that the test expects to be complete and consistent.
inline bool ReadWav(const std::string& path, Wav* wav) {
  if (!PfReadTestWav(path, wav)) return false;
  EXPECT_EQ(wav->riffSize, wav->fileSize - 8) << "RIFF size";
  return true;
}

inline void WriteWav(const std::string& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
  ASSERT_TRUE(PfWriteTestWav(path, format, data));
}

inline std::vector<int16_t> Samples16(const std::vector<BYTE>& data) {
  std::vector<int16_t> s(data.size() / 2);
  memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}
inline std::vector<BYTE> Bytes16(const std::vector<int16_t>& s) {
  std::vector<BYTE> b(s.size() * 2);
  memcpy(b.data(), s.data(), b.size());
  return b;
}

// Index of the first sample that is not silent, or the size.
inline size_t FirstSound(const std::vector<int16_t>& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == 0) ++i;
  return i;
}

// Collects the messages of a device callback (CALLBACK_FUNCTION).
class Log {
 public:
  struct Entry {
    HDRVR handle;
    UINT message;
    DWORD_PTR param1;
  };
  static void Proc(HDRVR handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    auto* log = reinterpret_cast<Log*>(instance);
    {
      std::lock_guard<std::mutex> lock(log->m_mutex);
      log->m_entries.push_back(Entry{handle, message, param1});
    }
    log->m_cv.notify_all();
  }
  DWORD_PTR Callback() const { return reinterpret_cast<DWORD_PTR>(&Proc); }
  DWORD_PTR Instance() { return reinterpret_cast<DWORD_PTR>(this); }
  std::vector<Entry> Of(UINT message) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Entry> out;
    for (const Entry& e : m_entries)
      if (e.message == message) out.push_back(e);
    return out;
  }
  bool WaitFor(UINT message, size_t count, int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      size_t n = 0;
      for (const Entry& e : m_entries) n += e.message == message;
      return n >= count;
    });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Entry> m_entries;
};

inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace wavetest
