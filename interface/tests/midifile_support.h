// Helpers of the MIDI-file tests: files made byte by byte, a sink that
// writes down what the reader decodes, and the independent tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "interface/midifile/MCMidiFile.h"

namespace miditest {

typedef std::vector<unsigned char> Bytes;

inline void Append(Bytes& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back((unsigned char)b);
}
inline void Big32(Bytes& out, unsigned v) {
  Append(out, {(int)(v >> 24) & 0xFF, (int)(v >> 16) & 0xFF, (int)(v >> 8) & 0xFF, (int)v & 0xFF});
}
inline Bytes Header(int format, int tracks, int division) {
  Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  Append(out, {0, format, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
  return out;
}
inline void Track(Bytes& out, const Bytes& events) {
  Append(out, {'M', 'T', 'r', 'k'});
  Big32(out, (unsigned)events.size());
  out.insert(out.end(), events.begin(), events.end());
}
inline Bytes File(int format, int division, const std::vector<Bytes>& tracks) {
  Bytes out = Header(format, (int)tracks.size(), division);
  for (const Bytes& t : tracks) Track(out, t);
  return out;
}

// Every call as one line of text.
struct Recorder : MCMidiSink {
  std::vector<std::string> lines;
  void Put(const char* kind, MCTime& time, MCVoiceTrack word, const std::string& rest) {
    char text[96];
    snprintf(text, sizeof(text), "%s %.3f %u ", kind, (double)time.GetSeconds(),
             (unsigned)((word.GetValue() >> 4) & 0x7FF));
    lines.push_back(text + rest);
  }
  static std::string Hex(unsigned v) {
    char t[16];
    snprintf(t, sizeof(t), "%06X", v);
    return t;
  }
  void AddMidiEvent(MCTime& time, MCVoiceTrack word, FCMidi& message) override {
    if (message.IsSysExMsg()) {
      auto& sysex = static_cast<FCMidiSysEx&>(message);
      std::string bytes;
      for (unsigned i = 0; i < sysex.GetSysExBufLength(); ++i) bytes += Hex(sysex.GetSysExBuf()[i]).substr(4);
      Put("sysex", time, word, bytes);
    } else {
      Put("midi", time, word, Hex(message.GetValue()));
    }
  }
  void AddSequenceNumber(MCTime& time, MCVoiceTrack word, int number) override {
    Put("seq", time, word, std::to_string(number));
  }
  void AddTextEvent(MCTime& time, MCVoiceTrack word, const BYTE* text, int length, int type) override {
    Put("text", time, word, std::to_string(type) + " " + std::string((const char*)text, (size_t)length));
  }
  void AddLyricEvent(MCTime& time, MCVoiceTrack word, const BYTE* text, int length) override {
    Put("lyric", time, word, std::string((const char*)text, (size_t)length));
  }
  void AddTempoEvent(MCTime& time, MCVoiceTrack word, float tempo, float) override {
    char t[32];
    snprintf(t, sizeof(t), "%.3f", (double)tempo);
    Put("tempo", time, word, t);
  }
  void AddMeterEvent(MCTime& time, MCVoiceTrack word, unsigned n, unsigned d) override {
    Put("meter", time, word, std::to_string(n) + "/" + std::to_string(d));
  }
  void AddKeySignature(MCTime& time, MCVoiceTrack word, BYTE sharps, BYTE flats, BYTE mode) override {
    Put("key", time, word, std::to_string(sharps) + " " + std::to_string(flats) + " " + std::to_string(mode));
  }
  void CapMeasures(MCTime& time) override { Put("end", time, MCVoiceTrack(0, 0), ""); }
};

// Decodes the bytes; the error code.
inline int Decode(const Bytes& bytes, Recorder* sink, MCMidiRead** keep = nullptr) {
  CMemFile file(const_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
  MCMidiRead reader(&file, sink);
  const int error = reader.ReadFile();
  (void)keep;
  return error;
}

inline std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

inline bool HaveMido() { return system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") == 0; }
inline bool HaveMidicsv() {
  return system("command -v midicsv >/dev/null 2>&1 && command -v csvmidi >/dev/null 2>&1") == 0;
}

}  // namespace miditest
