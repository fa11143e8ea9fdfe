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

struct Wav {
  WAVEFORMATEX format{};
  std::vector<BYTE> data;
};

inline uint32_t Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
inline uint16_t Le16(const BYTE* p) { return (uint16_t)(p[0] | p[1] << 8); }

// Reads a WAV file that the test expects to be complete and consistent.
inline bool ReadWav(const std::string& path, Wav* wav) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<BYTE> all;
  BYTE buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.insert(all.end(), buf, buf + n);
  fclose(f);
  if (all.size() < 12 || memcmp(all.data(), "RIFF", 4) != 0 || memcmp(&all[8], "WAVE", 4) != 0) return false;
  EXPECT_EQ(Le32(&all[4]), all.size() - 8) << "RIFF size";
  size_t at = 12;
  bool haveFormat = false;
  while (at + 8 <= all.size()) {
    uint32_t size = Le32(&all[at + 4]);
    if (at + 8 + size > all.size()) return false;
    if (memcmp(&all[at], "fmt ", 4) == 0 && size >= 16) {
      memcpy(&wav->format, &all[at + 8], 16);
      haveFormat = true;
    } else if (memcmp(&all[at], "data", 4) == 0) {
      wav->data.assign(all.begin() + (long)at + 8, all.begin() + (long)(at + 8 + size));
      return haveFormat;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

inline void WriteWav(const std::string& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  auto put32 = [&](uint32_t v) {
    BYTE b[4] = {(BYTE)v, (BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)};
    fwrite(b, 1, 4, f);
  };
  fwrite("RIFF", 1, 4, f);
  put32((uint32_t)(36 + data.size() + (data.size() & 1)));
  fwrite("WAVEfmt ", 1, 8, f);
  put32(16);
  fwrite(&format, 1, 16, f);
  fwrite("data", 1, 4, f);
  put32((uint32_t)data.size());
  fwrite(data.data(), 1, data.size(), f);
  if (data.size() & 1) fputc(0, f);
  fclose(f);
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
