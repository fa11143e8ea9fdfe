// Standard and RIFF MIDI files from outside bytes: the RIFF form is searched
// for its data chunk and the MIDI file decoded, every event handed to a sink
// that reads what it is given.
#include <cstddef>
#include <cstdint>

#include "interface/midifile/MCMidiFile.h"

namespace {

struct Sink : MCMidiSink {
  unsigned sum = 0;
  void Touch(const BYTE* bytes, int length) {
    for (int i = 0; i < length; ++i) sum += bytes[i];
  }
  void AddMidiEvent(MCTime& time, MCVoiceTrack, FCMidi& message) override {
    sum += (unsigned)time.GetSeconds();
    if (message.IsSysExMsg()) {
      auto& sysex = static_cast<FCMidiSysEx&>(message);
      Touch(sysex.GetSysExBuf(), (int)sysex.GetSysExBufLength());
    } else {
      sum += message.GetValue();
    }
  }
  void AddSequenceNumber(MCTime&, MCVoiceTrack, int number) override { sum += (unsigned)number; }
  void AddTextEvent(MCTime&, MCVoiceTrack, const BYTE* text, int length, int) override { Touch(text, length); }
  void AddLyricEvent(MCTime&, MCVoiceTrack, const BYTE* text, int length) override { Touch(text, length); }
  void AddTempoEvent(MCTime&, MCVoiceTrack, float tempo, float) override { sum += (unsigned)tempo; }
  void AddMeterEvent(MCTime&, MCVoiceTrack, unsigned n, unsigned d) override { sum += n / d; }
  void AddKeySignature(MCTime&, MCVoiceTrack, BYTE sharps, BYTE flats, BYTE) override { sum += sharps + flats; }
  void CapMeasures(MCTime&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A block of exactly the input's size, so a read past it shows.
  CMemFile file(const_cast<BYTE*>(data), (UINT)size);
  Sink sink;
  MCRmiRead rmi;
  long long limit = -1;
  if (rmi.OpenChunk(&file)) {
    file.Seek(rmi.GetDataOffset(), CFile::begin);
    limit = rmi.GetDataOffset() + rmi.GetDataLength();
  } else {
    file.Seek(0, CFile::begin);
  }
  MCMidiRead reader(&file, &sink);
  reader.ReadFile(limit);
  return 0;
}
