// Helpers of the wave device tests: WAV files written and read by the tests
// themselves, the file devices of the media layer (a wave output that writes
// what it plays into a WAV file, a wave input that records from one), and
// wave devices of the layer with a view into their state.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wave_file_testing.h"
#include "platform/wave_testing.h"
#include "portlane/CMDWaveIn.h"
#include "portlane/CWaveOut.h"
#include "portlane/CWavePlay.h"
#include "portlane_fixture.h"

namespace wavetest {

// A folder of its own for each run of the test program.
inline std::string TempPath(const std::string& name) {
  static std::string dir = [] {
    const char* base = getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/portlane_wave_XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    return std::string(mkdtemp(buf.data()) ? buf.data() : "/tmp");
  }();
  return dir + "/" + name;
}

inline WAVEFORMATEX Format(int number) {
  WAVEFORMATEX f{};
  CMDDevice::FillFormat(&f, number);
  return f;
}

using Wav = PfTestWav;

// Reads a WAV file: its format and data chunks, whatever else it holds.
inline bool ReadWav(const std::string& path, Wav* wav) { return PfReadTestWav(path, wav); }

inline void WriteWav(const std::string& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
  ASSERT_TRUE(PfWriteTestWav(path, format, data));
}

// 16-bit samples that differ from their neighbours and are never silent.
inline std::vector<BYTE> Ramp(size_t samples, int first = 1) {
  std::vector<BYTE> data(samples * 2);
  for (size_t i = 0; i < samples; i++) {
    int16_t v = (int16_t)(((first + (int)i) % 30000) + 1);
    memcpy(&data[i * 2], &v, 2);
  }
  return data;
}

// A constant 16-bit mono sound of a value, so that its place in a mix shows.
inline std::vector<BYTE> Level(size_t samples, int16_t value) {
  std::vector<BYTE> data(samples * 2);
  for (size_t i = 0; i < samples; i++) memcpy(&data[i * 2], &value, 2);
  return data;
}

inline std::vector<int16_t> Samples16(const std::vector<BYTE>& data) {
  std::vector<int16_t> s(data.size() / 2);
  memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

}  // namespace wavetest

class ProbeWaveIn : public CWaveIn {
 public:
  using CWaveIn::CWaveIn;
  using CWaveIn::m_dwBlockSize;
  using CWaveIn::m_dwBufferSize;
  using CWaveIn::m_nBuffersQueued;
  using CWaveIn::m_nNextBuffer;
  using CWaveIn::m_pBlock;
  using CWaveIn::m_pBuffers;
};

class ProbeWaveOut : public CWaveOut {
 public:
  using CWaveOut::_TrackCountFor;
  using CWaveOut::CWaveOut;
};

class ProbeWavePlay : public CWavePlay {
 public:
  ProbeWavePlay() { s_nAlive++; }
  ~ProbeWavePlay() override { s_nAlive--; }
  using CWavePlay::m_bStarted;
  using CWavePlay::m_lock;
  using CWavePlay::m_nPrepareState;
  using CWavePlay::m_nStartTimer;
  using CWavePlay::m_pBuffer;
  using CWavePlay::PrepareDone;
  using CWavePlay::s_nRunningThreads;
  // Probes that exist.
  static inline std::atomic<int> s_nAlive{0};
};

// A player whose preparation waits until the test lets it go on, as a file
// that is slow to open would.
class GatedWavePlay : public ProbeWavePlay {
 public:
  ~GatedWavePlay() override {
    OpenGate();
    // Its own part goes only once the preparation no longer uses it.
    _JoinThread(&m_hPrepareThread, &m_dwPrepareThreadId);
  }
  void OpenGate() { m_open = true; }

 protected:
  BOOL _OpenSoundFile() override {
    WaitUntil([this] { return m_open.load(); }, 30000);
    return CWavePlay::_OpenSoundFile();
  }

 private:
  std::atomic<bool> m_open{false};
};

inline CMDDevice* MakeWaveProbe(int kind, int dir, int index) {
  if (kind != MD_KIND_WAVE) return nullptr;
  if (dir == MD_DIR_INPUT) return new ProbeWaveIn(index);
  return new ProbeWaveOut(index);
}

// A manager with the wave devices of the layer, on the file devices.
class WaveTest : public ManagerTest {
 protected:
  // outFile: where "WAV File Out" (output 0) writes; inFile: what "WAV File
  // In" (input 0) records; speed: how much faster than real time both run.
  void BeginWave(const std::string& outFile, const std::string& inFile, int speed = 1) {
    UseTestDevices();
    auto set = [](const char* name, const std::string& value) {
      if (value.empty())
        unsetenv(name);
      else
        setenv(name, value.c_str(), 1);
    };
    set("PF_MEDIA_WAVE_OUT_FILE", outFile);
    set("PF_MEDIA_WAVE_IN_FILE", inFile);
    set("PF_MEDIA_WAVE_FILE_SPEED", speed == 1 ? "" : std::to_string(speed));
    ASSERT_TRUE(PfWaveTestReset()) << "a wave device of an earlier test is still open";
    Begin(MakeWaveProbe, MD_INIT_WAVE);
  }
  void TearDown() override {
    ManagerTest::TearDown();
    // Every player is gone with the manager: nothing keeps a device open.
    EXPECT_TRUE(WaitUntil([] { return ProbeWavePlay::s_nRunningThreads == 0; }));
    unsetenv("PF_MEDIA_WAVE_OUT_FILE");
    unsetenv("PF_MEDIA_WAVE_IN_FILE");
    unsetenv("PF_MEDIA_WAVE_FILE_SPEED");
    PfWaveTestReset();
  }
  ProbeWaveIn* In(int index) { return static_cast<ProbeWaveIn*>(m->GetDevice(MD_KIND_WAVE, MD_DIR_INPUT, index)); }
  ProbeWaveOut* Out(int index) { return static_cast<ProbeWaveOut*>(m->GetDevice(MD_KIND_WAVE, MD_DIR_OUTPUT, index)); }
};
