// The short sounds of the device wizard and the WAV Audio page, written
// through the media layer's wave file writer.
#include <cmath>
#include <vector>

#include "portlane/CWaveFile.h"
#include "preferences/Preferences.h"

BOOL PrefsWriteTones(const char* path, const std::vector<double>& frequencies, int msEach) {
  if (!path || frequencies.empty() || msEach <= 0) return FALSE;
  const int rate = 22050;
  MD_DevFormat format{};
  CMDDevice::FillFormat(&format, 8);  // 22,050 Hz, 16-bit, mono
  const int perTone = rate * msEach / 1000;
  std::vector<short> samples;
  samples.reserve((size_t)perTone * frequencies.size());
  for (double frequency : frequencies)
    for (int i = 0; i < perTone; ++i) {
      // A short fade at both ends keeps the tones from clicking.
      const double edge = std::min(1.0, std::min(i, perTone - 1 - i) / (rate * 0.01));
      samples.push_back((short)(9000.0 * edge * std::sin(2.0 * M_PI * frequency * i / rate)));
    }
  CWaveFileWrite writer;
  writer.SetFilename(path);
  writer.SetFormat(&format);
  if (writer.Open(0) != 1) return FALSE;
  WAVEHDR header{};
  header.lpData = reinterpret_cast<LPSTR>(samples.data());
  header.dwBufferLength = header.dwBytesRecorded = (DWORD)(samples.size() * sizeof(short));
  const long written = writer.Write(&header);
  const int closed = writer.Close();
  return written == (long)header.dwBytesRecorded && closed == 1;
}

BOOL PrefsWriteSounds(const char* folder) {
  const std::string base = folder ? folder : "";
  // intro.wav: a rising major triad; test.wav: one A of 440 Hz.
  return PrefsWriteTones((base + "/intro.wav").c_str(), {523.25, 659.26, 783.99}, 300) &&
         PrefsWriteTones((base + "/test.wav").c_str(), {440.0}, 500);
}
