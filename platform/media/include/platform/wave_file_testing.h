// WAV files that tests write and read directly, without the layer's devices,
// to feed a file input device or check what a file output device wrote.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wave.h"

struct PfTestWav {
  WAVEFORMATEX format{};
  std::vector<BYTE> data;
  uint32_t riffSize = 0;  // as the file states it
  size_t fileSize = 0;
};

inline uint32_t PfTestLe32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Reads the format and data chunks of a WAV file, whatever else it holds.
inline bool PfReadTestWav(const std::string& path, PfTestWav* wav) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<BYTE> all;
  BYTE buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) all.insert(all.end(), buf, buf + n);
  fclose(f);
  if (all.size() < 12 || memcmp(all.data(), "RIFF", 4) != 0 || memcmp(&all[8], "WAVE", 4) != 0) return false;
  wav->riffSize = PfTestLe32(&all[4]);
  wav->fileSize = all.size();
  size_t at = 12;
  bool haveFormat = false;
  while (at + 8 <= all.size()) {
    uint32_t size = PfTestLe32(&all[at + 4]);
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

// Writes a PCM WAV file of the format's first 16 bytes and the data.
inline bool PfWriteTestWav(const std::string& path, const WAVEFORMATEX& format, const std::vector<BYTE>& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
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
  return fclose(f) == 0;
}
