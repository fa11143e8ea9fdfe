// The MIDI-file reader's decoding: track mapping, timing, running status,
// meta events, and damaged files refused without a read past the data.
#include <type_traits>

#include "platform/path.h"

#include "midifile_support.h"

using namespace miditest;

namespace {

std::vector<std::string> Lines(const Bytes& bytes, int* error = nullptr) {
  Recorder rec;
  const int e = Decode(bytes, &rec);
  if (error) *error = e;
  return rec.lines;
}

const std::string kEnd = "end 0.000 0 ";

}  // namespace

TEST(MidiRead, ChannelsOfASingleChunkBecomeTracksInOrderOfFirstAppearance) {
  // Format 0: channels 10, 1 and 2 give tracks 1, 2 and 3; running status
  // carries over a meta event and a system-exclusive event.
  Bytes t;
  Append(t, {0x00, 0x99, 36, 100});
  Append(t, {0x60, 0x90, 60, 90});
  Append(t, {0x00, 0xFF, 0x01, 0x02, 'h', 'i'});
  Append(t, {0x00, 62, 80});  // running status 0x90 after the meta event
  Append(t, {0x00, 0xF0, 0x03, 0x7E, 0x09, 0xF7});
  Append(t, {0x00, 64, 70});  // and after the system-exclusive one
  Append(t, {0x30, 0xC1, 5});
  Append(t, {0x00, 0x91, 67, 50});
  Append(t, {0x00, 0xFF, 0x59, 0x02, 0xFD, 0x01});  // 3 flats, minor: track 1 (not the conductor)
  Append(t, {0x00, 0xFF, 0x2F, 0x00});
  int error = -1;
  const auto lines = Lines(File(0, 96, {t}), &error);
  ASSERT_EQ(error, 0);
  const std::vector<std::string> expected = {"midi 0.000 1 642499", "midi 1.000 2 5A3C90",    "text 1.000 1 1 hi",
                                             "midi 1.000 2 503E90", "sysex 1.000 0 F07E09F7", "midi 1.000 2 464090",
                                             "midi 1.500 3 0005C1", "midi 1.500 3 324391",    "key 1.500 1 0 3 1",
                                             "end 1.500 0 "};
  EXPECT_EQ(lines, expected);
}

TEST(MidiRead, TracksTimingAndMetaEventsOfEachFormat) {
  // Format 1: a channel message in the conductor's chunk goes to track 1; a
  // key there goes to every staff as its chunk ends, after the staff's own
  // key (which stays where both are at one time); a prefix has no effect;
  // names go to their track.
  {
    Bytes c, a;
    Append(c, {0x00, 0xFF, 0x00, 0x02, 0x01, 0x02});         // sequence number 258
    Append(c, {0x00, 0xFF, 0x03, 0x01, 'S'});                // sequence name: track 0
    Append(c, {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});   // 120
    Append(c, {0x00, 0xFF, 0x51, 0x03, 0x00, 0x00, 0x00});   // 0 read as 1 us
    Append(c, {0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 24, 8});  // 3/4
    Append(c, {0x00, 0xFF, 0x59, 0x02, 0x02, 0x00});         // for every staff
    Append(c, {0x00, 0x90, 60, 100});                        // to track 1
    Append(c, {0x10, 0xFF, 0x00, 0x02, 0x00, 0x07});         // after a delta: ignored
    Append(a, {0x00, 0xFF, 0x20, 0x01, 0x05});               // prefix: no effect in format 1
    Append(a, {0x00, 0xFF, 0x03, 0x02, 'P', 'f'});           // track name: track 1
    Append(a, {0x00, 0xFF, 0x02, 0x01, 'c'});                // copyright: track 0
    Append(a, {0x00, 0xFF, 0x05, 0x02, 'l', 'a'});           // lyric
    Append(a, {0x00, 0xFF, 0x59, 0x02, 0x01, 0x00});         // G major on track 1
    Append(a, {0x18, 0x80, 60, 0});
    int error = -1;
    const auto lines = Lines(File(1, 48, {c, a}), &error);
    ASSERT_EQ(error, 0);
    const std::vector<std::string> expected = {
        "seq 0.000 0 258",   "text 0.000 0 3 S",    "tempo 0.000 0 120.000", "tempo 0.000 0 60000000.000",
        "meter 0.000 0 3/4", "midi 0.000 1 643C90", "text 0.000 1 3 Pf",     "text 0.000 0 2 c",
        "lyric 0.000 1 la",  "key 0.000 1 1 0 0",   "midi 0.500 1 003C80",   "key 0.000 1 2 0 0"};
    EXPECT_EQ(lines, expected);
  }
  // Format 2: chunks of 4, 2 and 3 quarter notes start at 0, 4 and 2 (each
  // chunk follows the one before it); an empty chunk is still read.
  {
    std::vector<Bytes> chunks(4);
    Append(chunks[0], {0x00, 0x90, 60, 1, 0x83, 0x00, 0x80, 60, 0});  // 384 ticks = 4 quarters
    Append(chunks[1], {0x00, 0x90, 61, 1, 0x81, 0x40, 0x80, 61, 0});  // 192 = 2
    Append(chunks[2], {0x00, 0x90, 62, 1, 0x82, 0x20, 0x80, 62, 0});  // 288 = 3
    int error = -1;
    const auto lines = Lines(File(2, 96, chunks), &error);
    ASSERT_EQ(error, 0);
    const std::vector<std::string> expected = {"midi 0.000 1 013C90", "midi 4.000 1 003C80", "midi 4.000 1 013D90",
                                               "midi 6.000 1 003D80", "midi 2.000 1 013E90", "midi 5.000 1 003E80"};
    EXPECT_EQ(lines, expected);
  }
}

TEST(MidiRead, TimeSignaturesOutsideTheMeterByteAreSkipped) {
  struct Case {
    int numerator, power;
    const char* expected;  // null: skipped
  } cases[] = {{4, 2, "meter 0.000 0 4/4"},
               {7, 0, "meter 0.000 0 7/1"},
               {5, 7, "meter 0.000 0 5/128"},
               {4, 8, nullptr},
               {4, 9, nullptr},
               {0, 2, nullptr},
               {255, 3, "meter 0.000 0 255/8"}};
  for (const Case& c : cases) {
    Bytes t;
    Append(t, {0x00, 0xFF, 0x58, 0x04, c.numerator, c.power, 24, 8});
    int error = -1;
    const auto lines = Lines(File(0, 96, {t}), &error);
    ASSERT_EQ(error, 0);
    if (c.expected)
      EXPECT_EQ(lines, std::vector<std::string>{c.expected}) << c.numerator << "/2^" << c.power;
    else
      EXPECT_TRUE(lines.empty()) << c.numerator << "/2^" << c.power;
  }
}

TEST(MidiRead, SystemCommonAndRealTimeBytesAreSkippedByTheirLengthsAndNeverRunningStatus) {
  Bytes t;
  Append(t, {0x00, 0x90, 60, 100});
  Append(t, {0x00, 0xF8});              // clock: no data
  Append(t, {0x00, 61, 101});           // still note-on under 0x90
  Append(t, {0x00, 0xF2, 0x10, 0x20});  // song position: two data bytes
  Append(t, {0x00, 62, 102});
  Append(t, {0x00, 0xF3, 0x05});           // song select: one
  Append(t, {0x00, 0xFE, 0x00, 63, 103});  // active sensing, then running status
  int error = -1;
  const auto lines = Lines(File(0, 96, {t}), &error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"midi 0.000 1 643C90", "midi 0.000 1 653D90", "midi 0.000 1 663E90",
                                             "midi 0.000 1 673F90"}));
}

TEST(MidiRead, ChannelPrefixesNameTracksOnlyForTheSixteenChannels) {
  Bytes t;
  Append(t, {0x00, 0x93, 60, 1});             // channel 3 -> track 1
  Append(t, {0x00, 0xFF, 0x20, 0x01, 0x03});  // prefix 3 -> track 1
  Append(t, {0x00, 0xFF, 0x04, 0x01, 'a'});
  Append(t, {0x00, 0xFF, 0x20, 0x01, 0xC8});  // 200: no track
  Append(t, {0x00, 0xFF, 0x04, 0x01, 'b'});   // the chunk's own
  Append(t, {0x00, 0xFF, 0x20, 0x01, 0x09});  // channel not met yet
  Append(t, {0x00, 0xFF, 0x04, 0x01, 'c'});
  Append(t, {0x00, 0xFF, 0x20, 0x00});  // no data byte
  Append(t, {0x00, 0xFF, 0x04, 0x01, 'd'});
  int error = -1;
  const auto lines = Lines(File(0, 96, {t}), &error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"midi 0.000 1 013C93", "text 0.000 1 4 a", "text 0.000 1 4 b",
                                             "text 0.000 1 4 c", "text 0.000 1 4 d"}));
}

TEST(MidiRead, DamagedFilesAreRefusedWithAReason) {
  static_assert(!std::is_copy_constructible<MCMidiBuf>::value, "a chunk's block has one owner");
  static_assert(!std::is_copy_assignable<MCMidiBuf>::value, "a chunk's block has one owner");
  Bytes good;
  Append(good, {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00});
  struct Case {
    const char* name;
    Bytes bytes;
    int error;
  };
  auto withTrack = [](const Bytes& events) { return File(0, 96, {events}); };
  auto cut = [](Bytes b, size_t keep) {
    b.resize(keep);
    return b;
  };
  Bytes longLength = File(0, 96, {good});
  longLength[21] = 0x7F;  // the chunk claims more than the file holds
  Bytes hugeLength = File(0, 96, {good});
  hugeLength[18] = hugeLength[19] = hugeLength[20] = hugeLength[21] = 0xFF;
  Bytes lyingHeader = File(0, 96, {good});
  lyingHeader[7] = 0xFF;  // a header longer than the file
  Bytes moreTracks = File(1, 96, {good});
  moreTracks[11] = 3;  // three claimed, one present
  Bytes tooMany = Header(2, 3000, 96);
  for (int i = 0; i < 3000; ++i) Track(tooMany, {});
  std::vector<Case> cases = {
      {"empty", {}, MIDIFILE_NOCHUNK},
      {"foreign", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, MIDIFILE_NOTHEADER},
      {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 4, 0, 0, 0, 1}, MIDIFILE_BADHEADER},
      {"header cut", cut(File(0, 96, {good}), 12), MIDIFILE_BADHEADER},
      {"header longer than the file", lyingHeader, MIDIFILE_BADHEADER},
      {"division 0", File(0, 0, {good}), MIDIFILE_BADHEADER},
      {"format 3", File(3, 96, {good}), MIDIFILE_BADHEADER},
      {"no tracks", Header(0, 0, 96), MIDIFILE_NOTRACKS},
      {"chunk longer than the file", longLength, MIDIFILE_NOTRACKS},
      {"chunk of 4 GB", hugeLength, MIDIFILE_NOTRACKS},
      {"missing chunks", moreTracks, MIDIFILE_NOCHUNK},
      {"not a track",
       [] {
         Bytes b = Header(0, 1, 96);
         Append(b, {'X', 'T', 'r', 'k', 0, 0, 0, 0});
         return b;
       }(),
       MIDIFILE_NOTTRACK},
      {"note cut at the chunk's end", withTrack({0x00, 0x90, 60}), MIDIFILE_BADEVENT},
      {"delta cut", withTrack({0x81}), MIDIFILE_BADEVENT},
      {"delta of five bytes", withTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}), MIDIFILE_BADEVENT},
      {"meta longer than the chunk", withTrack({0x00, 0xFF, 0x01, 0x10, 'a'}), MIDIFILE_BADEVENT},
      {"meta length cut", withTrack({0x00, 0xFF, 0x01, 0x80}), MIDIFILE_BADEVENT},
      {"sysex longer than the chunk", withTrack({0x00, 0xF0, 0x7F, 0x01}), MIDIFILE_BADEVENT},
      {"data byte without a status", withTrack({0x00, 0x40, 0x40}), MIDIFILE_BADEVENT},
      {"status as data", withTrack({0x00, 0x90, 0x90, 0x40}), MIDIFILE_BADEVENT},
      {"song position cut", withTrack({0x00, 0x90, 60, 1, 0x00, 0xF2, 0x01}), MIDIFILE_BADEVENT},
      {"later than a score", withTrack({0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 61, 1}),
       MIDIFILE_TOOLATE},
      {"tracks beyond the score's numbers", tooMany, MIDIFILE_TOOMANYTRACKS},
  };
  // Each damaged file sits in a block of exactly its size, so a read past
  // the data shows under the address sanitizer.
  for (const Case& c : cases) {
    int error = -1;
    Lines(c.bytes, &error);
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_STRNE(GetMidiErrorText(error), "") << c.name;
  }
  // A division in frames: 25 frames of 40 ticks, 500 ticks a quarter.
  Bytes smpte = File(0, 0, {{0x83, 0x74, 0x90, 60, 1}});
  smpte[12] = 0xE7;  // -25
  smpte[13] = 40;
  int error = -1;
  EXPECT_EQ(Lines(smpte, &error), std::vector<std::string>{"midi 1.000 1 013C90"});
  EXPECT_EQ(error, 0);
}

TEST(MidiRead, RiffMidiFilesAreFoundInTheirDataChunk) {
  Bytes smf = File(0, 96, {{0x00, 0x90, 60, 100}});
  auto riff = [&](const char* form, const char* chunk, const Bytes& body) {
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
    out.insert(out.end(), form, form + 4);
    // A list chunk of odd size first, padded.
    Append(out, {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
    out.insert(out.end(), chunk, chunk + 4);
    const unsigned n = (unsigned)body.size();
    Append(out, {(int)(n & 0xFF), (int)(n >> 8) & 0xFF, 0, 0});
    out.insert(out.end(), body.begin(), body.end());
    const unsigned size = (unsigned)out.size() - 8;
    out[4] = (BYTE)size;
    out[5] = (BYTE)(size >> 8);
    return out;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    int found;
  } cases[] = {{"RMID", riff("RMID", "data", smf), 1},
               {"another form", riff("WAVE", "data", smf), 0},
               {"no data chunk", riff("RMID", "fmt ", smf), 0},
               {"data chunk beyond the form",
                [&] {
                  Bytes b = riff("RMID", "data", smf);
                  b[4] = 20;
                  return b;
                }(),
                0},
               {"plain MIDI file", smf, 0}};
  for (const Case& c : cases) {
    CMemFile file(const_cast<BYTE*>(c.bytes.data()), (UINT)c.bytes.size());
    file.Seek(3, CFile::begin);
    MCRmiRead rmi;
    EXPECT_EQ(rmi.OpenChunk(&file), c.found) << c.name;
    if (!c.found) continue;
    // The MIDI file inside reads from the data chunk and not past it.
    file.Seek(rmi.GetDataOffset(), CFile::begin);
    Recorder rec;
    MCMidiRead reader(&file, &rec);
    EXPECT_EQ(reader.ReadFile(rmi.GetDataOffset() + rmi.GetDataLength()), 0);
    EXPECT_EQ(rec.lines, std::vector<std::string>{"midi 0.000 1 643C90"});
  }
}

TEST(MidiRead, KeptDamagedFilesAreRefusedAndTheRestRead) {
  // The fixtures beside the fuzzer's seeds: "bad-" files are refused, "ok-"
  // files read; none reads past its data.
  std::string folder = std::string(SUITE_SOURCE_DIR) + "/fuzz/seeds/fuzz_midifile";
  CFileFind find;
  int files = 0;
  for (BOOL more = find.FindFile((folder + "/*.mid").c_str()); more;) {
    more = find.FindNextFile();
    const std::string name = (LPCTSTR)find.GetFileName();
    FILE* f = fopen((folder + "/" + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    Bytes bytes;
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back((unsigned char)c);
    fclose(f);
    Recorder rec;
    const int error = Decode(bytes, &rec);
    if (name.rfind("bad-", 0) == 0)
      EXPECT_NE(error, 0) << name;
    else
      EXPECT_EQ(error, 0) << name;
    ++files;
  }
  EXPECT_GE(files, 8);
}
