// Reading and writing back a type 1 MIDI file of 900 bars on 16 tracks
// (about 100,000 events, made here): the decoding alone, the opening of the
// file as a document (elements built by the score manager), and the writing
// of that document's performance.
//
// Opening files of 8,000 and 100,000 tempo events: the tempo map is built in
// one batch, so the time per point stays flat. Beside it in the same run, as
// the reference, the decoding of the same file alone; each row carries the
// machine's load average.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "interface/document/MCOpusDoc.h"
#include "interface/midifile/MCMidiFile.h"
#include "platform/debug.h"
#include "sequencer/CSequence.h"
#include "sequencer/Sequencer.h"

namespace {

// Builds MIDI files in memory and times three things on them: decoding into a sink that merely
// counts, opening as a document, and writing a document back out. The decoding benchmarks read
// straight from memory, while the others first write the bytes to a temporary folder, whose first
// use also starts the sequencer and installs the MIDI file support. Closing a document is kept out
// of the opening times. The tempo files come in two sizes, so that time per event can be compared
// between them.
constexpr int kTracks = 16, kBars = 900, kDivision = 480;

// Answers each message box with its default, so that no box waits for a user and stalls the run.
int Quiet(HWND, const char*, const char*, UINT type) { return PfDefaultMessageBoxAnswer(type); }

// Also does the one-time start-up, so it has to be called before a document is made; later calls
// just return the path.
std::string Folder() {
  static std::string folder;
  if (folder.empty()) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/midibench-XXXXXX";
    folder = mkdtemp(pattern);
    setenv("PF_PROFILE_DIR", (folder + "/profile").c_str(), 1);
    PfSetMessageBoxHook(&Quiet);
    InitSequencer();
    MCInstallMidiFiles();
  }
  return folder;
}

// Appends a variable-length quantity, seven bits a byte with the high bit set on all but the last:
// 480 becomes 83 60. Four bytes are the most the format allows.
void Var(std::vector<BYTE>& out, unsigned long value) {
  BYTE bytes[4];
  const int n = MCMidiWrite::EncodeVarLength(value, bytes);
  out.insert(out.end(), bytes, bytes + n);
}

// A conductor chunk (tempo, 4/4) and 16 chunks of 3 or 4 notes a bar
// (even bars 4, odd bars 3): 50,400 notes, 100,800 note events.
const std::vector<BYTE>& TheFile(int* events = nullptr) {
  static std::vector<BYTE> file;
  static int count = 0;
  if (file.empty()) {
    // Appends the low n bytes of v, highest first, as MIDI files need: 480 in two bytes is 01 E0.
    auto big = [&](unsigned v, int n) {
      for (int i = n - 1; i >= 0; --i) file.push_back((BYTE)(v >> (8 * i)));
    };
    file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    big(kTracks + 1, 2);
    big(kDivision, 2);
    std::vector<BYTE> conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8};
    // Puts the conductor's end at 900 * 4 * 480 = 1,728,000 ticks, where the note tracks end too.
    Var(conductor, (unsigned long)kBars * 4 * kDivision);
    conductor.insert(conductor.end(), {0xFF, 0x2F, 0x00});
    std::vector<std::vector<BYTE>> chunks = {conductor};
    for (int t = 0; t < kTracks; ++t) {
      std::vector<BYTE> c;
      // Skips channel index 9, by convention percussion: tracks 0 to 8 keep their number and 9 to
      // 14 move up by one. Track 15 would become 16 and is held at 15, a channel it shares with
      // track 14.
      const BYTE status = (BYTE)(0x90 | (t < 9 ? t : t + 1 > 15 ? 15 : t + 1));
      unsigned long gap = 0;
      for (int bar = 0; bar < kBars; ++bar) {
        const int notes = bar % 2 ? 3 : 4;
        // A bar is 1920 ticks, which gives 480 for four notes and 640 for three; both divide
        // exactly, so the tracks do not drift apart.
        const unsigned long length = 4ul * kDivision / notes;
        for (int n = 0; n < notes; ++n) {
          // Keys stay within 48 to 83: bar 1, note 2, track 3 gives 48 + 20 = 68.
          const BYTE key = (BYTE)(48 + (bar * 7 + n * 5 + t) % 36);
          Var(c, gap);
          c.insert(c.end(), {status, key, 90});
          // The note sounds for all but the last 10 ticks of its slot, and gap carries those 10 to
          // the next note-on: 470 + 10 = 480.
          Var(c, length - 10);
          c.insert(c.end(), {key, 0});  // running status: note-on, velocity 0
          gap = 10;
          count += 2;
        }
      }
      Var(c, gap);
      c.insert(c.end(), {0xFF, 0x2F, 0x00});
      chunks.push_back(c);
    }
    for (const auto& c : chunks) {
      file.insert(file.end(), {'M', 'T', 'r', 'k'});
      // The length covers the chunk's data alone, without the 8 bytes of tag and length.
      big((unsigned)c.size(), 4);
      file.insert(file.end(), c.begin(), c.end());
    }
  }
  if (events) *events = count;
  return file;
}

struct CountingSink : MCMidiSink {
  long events = 0;
  void AddMidiEvent(MCTime&, MCVoiceTrack, FCMidi&) override { ++events; }
  void AddSequenceNumber(MCTime&, MCVoiceTrack, int) override {}
  void AddTextEvent(MCTime&, MCVoiceTrack, const BYTE*, int, int) override {}
  void AddLyricEvent(MCTime&, MCVoiceTrack, const BYTE*, int) override {}
  void AddTempoEvent(MCTime&, MCVoiceTrack, float, float) override {}
  void AddMeterEvent(MCTime&, MCVoiceTrack, unsigned, unsigned) override {}
  void AddKeySignature(MCTime&, MCVoiceTrack, BYTE, BYTE, BYTE) override {}
  void CapMeasures(MCTime&) override {}
};

void BM_DecodeMidiFile(benchmark::State& state) {
  int events = 0;
  const std::vector<BYTE>& bytes = TheFile(&events);
  for (auto _ : state) {
    // Wraps the existing bytes without copying them; a new file object each pass starts reading at
    // position 0.
    CMemFile file(const_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
    CountingSink sink;
    MCMidiRead reader(&file, &sink);
    // Comparing the count keeps a decode that stopped early from passing as a fast one.
    if (reader.ReadFile() != 0 || sink.events != events) state.SkipWithError("the file did not decode");
  }
  state.counters["events"] = events;
  state.counters["file_KB"] = (double)bytes.size() / 1024.0;
}
BENCHMARK(BM_DecodeMidiFile)->Unit(benchmark::kMillisecond);

std::string WrittenSource() {
  const std::string path = Folder() + "/source.mid";
  FILE* f = fopen(path.c_str(), "wb");
  const std::vector<BYTE>& bytes = TheFile();
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return path;
}

void BM_OpenMidiFile(benchmark::State& state) {
  const std::string path = WrittenSource();
  for (auto _ : state) {
    MCOpusDoc* doc = new MCOpusDoc;
    if (!doc->OnOpenDocument(path.c_str())) state.SkipWithError("the file did not open");
    // Closing and waiting for the document's threads stay off the clock, and the wait keeps them
    // from running into the next timed opening.
    state.PauseTiming();
    doc->OnCloseDocument();
    MCOpusDoc::WaitThreadsFinished(FALSE);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenMidiFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteMidiFile(benchmark::State& state) {
  const std::string path = WrittenSource();
  MCOpusDoc* doc = new MCOpusDoc;
  if (!doc->OnOpenDocument(path.c_str())) {
    state.SkipWithError("the file did not open");
    return;
  }
  doc->GetSequence()->OnFileInit(1301);
  ULONGLONG size = 0;
  for (auto _ : state) {
    // Grows by 1 MB at a time, so that reallocation takes little part in the figure.
    CMemFile file(1 << 20);
    MCMidiWrite writer;
    if (!writer.SaveMidiFile(&file, doc->GetBaseEvent(), doc->GetSequence(), 1, kDivision))
      state.SkipWithError("the file was not written");
    // Kept outside the loop because the file is gone when the pass ends.
    size = file.GetLength();
  }
  state.counters["file_KB"] = (double)size / 1024.0;
  doc->OnCloseDocument();
  MCOpusDoc::WaitThreadsFinished(FALSE);
}
BENCHMARK(BM_WriteMidiFile)->Unit(benchmark::kMillisecond)->Iterations(3);

double Load() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// A conductor chunk of count tempo events 8 ticks apart (400,000 to 700,000
// microseconds a quarter) and a chunk of one note over them all.
std::vector<BYTE> TempoFile(int count) {
  std::vector<BYTE> conductor, notes;
  for (int i = 0; i < count; ++i) {
    Var(conductor, i == 0 ? 0 : 8);
    // Spreads the tempos over 400,000 to 699,999, which fits the event's three bytes: event 1 gets
    // 407,919, event 100 gets 591,900. At 100,000 events the product peaks near 792 million, still
    // within an int; beyond about 271,000 events it would overflow.
    const unsigned micro = 400000u + (unsigned)(i * 7919) % 300000u;
    conductor.insert(conductor.end(), {0xFF, 0x51, 0x03, (BYTE)(micro >> 16), (BYTE)(micro >> 8), (BYTE)micro});
  }
  conductor.insert(conductor.end(), {0x00, 0xFF, 0x2F, 0x00});
  notes.insert(notes.end(), {0x00, 0x90, 60, 90});
  // The last tempo falls at (count - 1) * 8 ticks, so the note outlasts it by 8: with 8,000
  // events, 63,992 against 64,000.
  Var(notes, (unsigned long)count * 8);
  notes.insert(notes.end(), {0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
  std::vector<BYTE> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, kDivision >> 8, kDivision & 0xFF};
  for (const auto* c : {&conductor, &notes}) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    for (int i = 3; i >= 0; --i) file.push_back((BYTE)(c->size() >> (8 * i)));
    file.insert(file.end(), c->begin(), c->end());
  }
  return file;
}

// Counts tempo events in place of the base's empty handler; note events still go to the inherited
// counter.
struct TempoCounter : CountingSink {
  long tempos = 0;
  void AddTempoEvent(MCTime&, MCVoiceTrack, float, float) override { ++tempos; }
};

// The reference: the same file decoded, no document made.
void BM_DecodeTempoFile(benchmark::State& state) {
  const std::vector<BYTE> bytes = TempoFile((int)state.range(0));
  for (auto _ : state) {
    CMemFile file(const_cast<BYTE*>(bytes.data()), (UINT)bytes.size());
    TempoCounter sink;
    MCMidiRead reader(&file, &sink);
    if (reader.ReadFile() != 0 || sink.tempos != state.range(0)) state.SkipWithError("the file did not decode");
  }
  state.counters["tempos"] = (double)state.range(0);
  state.counters["load"] = Load();
}
BENCHMARK(BM_DecodeTempoFile)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenTempoFile(benchmark::State& state) {
  const int count = (int)state.range(0);
  // The count is part of the name, so the two sizes do not overwrite each other's file.
  const std::string path = Folder() + "/tempos-" + std::to_string(count) + ".mid";
  {
    const std::vector<BYTE> bytes = TempoFile(count);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  for (auto _ : state) {
    MCOpusDoc* doc = new MCOpusDoc;
    if (!doc->OnOpenDocument(path.c_str())) state.SkipWithError("the file did not open");
    state.PauseTiming();
    doc->OnCloseDocument();
    MCOpusDoc::WaitThreadsFinished(FALSE);
    state.ResumeTiming();
  }
  state.counters["tempos"] = count;
  state.counters["load"] = Load();
}
// The larger file has 12.5 times the events, so a flat cost per event shows as about 12.5 times
// the time.
BENCHMARK(BM_OpenTempoFile)->Arg(8000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
