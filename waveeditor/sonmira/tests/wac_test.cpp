// Composition files: byte fixtures read, written and read back.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sonmira/transport.h"
#include "sonmira/wac.h"
#include "support.h"

// Checks the text form of a composition and the wave files built from one. The text tests need no
// running editor: they parse fixtures, write them out and parse again, so reader and writer are
// held to each other. The build tests start an EditorRun, let sox make input waves in a fresh
// folder, load them by OpenSox, and pass their ids with start times in milliseconds to
// BuildCompositionFile. Results are judged from outside, through sample bytes decoded by SoxRawOf
// and through file sizes, so an error shared by the library's own reader and writer would still
// show.
TEST(WacFile, KeysInAnyCaseCommasSnapLinesPathsWithBlanksAndBadValues) {
  std::string text =
      "Wave Composition File: C:\\X.WAC\r\n\r\n"
      "buildsize=240000\r\n"
      "VIEWSIZE,30000\r\n"
      "ViewOffset = 1000\r\n"
      "RowOffset=2\r\n"
      "Unknown=7\r\n";
  // Seventeen lines give 0, 100 and so on to 1600, the fourth of them under the key Marker. Only
  // 16 are kept, so 1600 is dropped and the last entry is 1500.
  for (int i = 0; i < 17; ++i) text += (i == 3 ? "Marker=" : "Snapline=") + std::to_string(i * 100) + "\r\n";
  text +=
      "Channels=3\r\n"
      "SamplesPerSec=500\r\n"
      "BitsPerSample=12\r\n"
      "WaveTrack=5000 16 /TMP/A FOLDER/WITH BLANKS.WAV\r\n"
      "WaveTrack=700000 -3 /TMP/B.WAV\r\n"
      "WaveTrack=100 0\r\n";
  const CompositionFile f = ParseCompositionText(text);
  EXPECT_EQ(f.buildSize, 240000);
  EXPECT_EQ(f.viewSize, 30000);
  EXPECT_EQ(f.viewOffset, 1000);
  EXPECT_EQ(f.rowOffset, 2);
  // ASSERT rather than EXPECT, because the lines below index the vector and a shorter one would be
  // read out of bounds.
  ASSERT_EQ(f.snapLines.size(), 16u);
  EXPECT_EQ(f.snapLines[3], 300) << "Marker lines count as snap lines";
  EXPECT_EQ(f.snapLines[15], 1500);
  // Format values no composition can have give the profile's recording format.
  EXPECT_TRUE(f.channels == 1 || f.channels == 2);
  EXPECT_TRUE(f.bits == 8 || f.bits == 16);
  EXPECT_GE(f.rate, 1000);
  EXPECT_LE(f.rate, 199999);
  ASSERT_EQ(f.tracks.size(), 2u) << "a track without a path is skipped";
  EXPECT_EQ(f.tracks[0].start, 5000);
  EXPECT_EQ(f.tracks[0].state, 16);
  EXPECT_EQ(f.tracks[0].path, "/TMP/A FOLDER/WITH BLANKS.WAV");
  EXPECT_EQ(f.tracks[1].start, 0) << "a start over 600000 reads as 0";
  EXPECT_EQ(f.tracks[1].state, 0);
  // Good format values are kept; the written text reads back the same.
  CompositionFile g = f;
  g.channels = 2;
  g.bits = 16;
  g.rate = 22050;
  const std::string written = CompositionText("/TMP/X.WAC", g);
  // The first 37 characters are 23 of heading, 10 of path and two CRLF pairs, so the blank line
  // after the heading is checked too.
  EXPECT_EQ(written.substr(0, 37), "Wave Composition File: /TMP/X.WAC\r\n\r\n");
  EXPECT_NE(written.find("\r\nWaveTrack=5000 16 /TMP/A FOLDER/WITH BLANKS.WAV\r\n"), std::string::npos);
  const CompositionFile h = ParseCompositionText(written);
  EXPECT_EQ(h.snapLines, g.snapLines);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.bits, 16);
  EXPECT_EQ(h.rate, 22050);
  ASSERT_EQ(h.tracks.size(), 2u);
  EXPECT_EQ(h.tracks[0].path, g.tracks[0].path);
  // Writing what was just read must give the identical text, which also covers fields not compared
  // one by one above.
  EXPECT_EQ(CompositionText("/TMP/X.WAC", h), written);
}

// A NUL ends its line: the path read is the one written and opened, so the
// composition reads back the same.
TEST(WacFile, ALineEndsAtANul) {
  struct Case {
    std::string text;
    std::string path;
  };
  // The explicit lengths (39 and 46) are needed because a std::string made from a bare literal
  // would stop at the first NUL. The second case also has a blank before its NULs, which must not
  // stay on the path, and a further line after them.
  const Case cases[] = {
      {std::string("WaveTrack=100 1 /TMP/A.WAV\0 /TMP/JUNK\r\n", 39), "/TMP/A.WAV"},
      {std::string("WaveTrack=100 1 /TMP/A B.WAV \0\0\0\r\nChannels=2\r\n", 46), "/TMP/A B.WAV"},
  };
  for (const Case& c : cases) {
    const CompositionFile f = ParseCompositionText(c.text);
    ASSERT_EQ(f.tracks.size(), 1u) << c.path;
    EXPECT_EQ(f.tracks[0].path, c.path);
    const CompositionFile g = ParseCompositionText(CompositionText("/TMP/X.WAC", f));
    ASSERT_EQ(g.tracks.size(), 1u) << c.path;
    EXPECT_EQ(g.tracks[0].path, c.path);
  }
}

// The write is made to fail by occupying the path plus ".new", the name the temporary file needs.
// This works whatever the user's rights are, unlike a read-only file, which root could still
// write.
TEST(WacFile, AFailedWriteKeepsTheOldFile) {
  const std::string dir = FreshFolder("wac");
  const std::string path = dir + "/c.wac";
  ASSERT_TRUE(WriteCompositionFile(path, "old\r\n"));
  // A folder in the way of the temporary file: the write fails, the old file stays.
  ASSERT_EQ(mkdir((path + ".new").c_str(), 0755), 0);
  EXPECT_FALSE(WriteCompositionFile(path, "new\r\n"));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  // Zero-filled and longer than the content, so the five bytes read end in a NUL and can be
  // compared as a C string.
  char buffer[16] = {};
  EXPECT_EQ(fread(buffer, 1, sizeof buffer, f), 5u);
  fclose(f);
  EXPECT_STREQ(buffer, "old\r\n");
}

namespace {

// Decodes a wave through a sox pipe and returns its bare sample bytes in the file's own width;
// 8-bit samples come out unsigned. Errors are not reported: a failed popen or sox gives an empty
// or short string, so callers should check the size or compare with known content. The path stands
// in single quotes and must contain none itself.
std::string SoxRawOf(const std::string& path) {
  std::string out;
  FILE* p = popen(("sox '" + path + "' -t raw - 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Synthesizes a wave with sox, loads it and returns the object's id, or -1 if loading failed. The
// -D switch turns dither off so that samples are repeatable. A sox failure is only an EXPECT,
// since ASSERT cannot be used in a function that returns a value.
int OpenSox(const std::string& path, const std::string& format, const std::string& effects) {
  EXPECT_EQ(system(("sox -D -n " + format + " '" + path + "' " + effects).c_str()), 0);
  char name[KV_NAME_SIZE];
  std::snprintf(name, sizeof name, "%s", path.c_str());
  // obj_LoadWave gives an index into the wave list, whereas tracks refer to waves by id, hence the
  // lookup.
  const int index = obj_LoadWave(nullptr, name);
  const WaveObject* w = index >= 0 ? obj_GetWave(0, index) : nullptr;
  return w ? w->id : -1;
}

}  // namespace

TEST(CompositionBuild, OverlappingFullScaleTracksSaturateAndTheFirstStartBeginsTheWave) {
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  const std::string dir = FreshFolder("build");
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const std::string b = std::to_string(bits);
    // Full-scale squares: their sum leaves the sample range.
    const int a = OpenSox(dir + "/a" + b + ".wav", "-r 8000 -c 1 -b " + b, "synth 0.5 square 100");
    const int c = OpenSox(dir + "/c" + b + ".wav", "-r 8000 -c 1 -b " + b, "synth 0.5 square 100");
    ASSERT_GE(a, 0);
    ASSERT_GE(c, 0);
    const CompositionTrack tracks[] = {{a, 5000, 0}, {c, 5000, 0}};
    long a0 = 0;
    // Both tracks run from 5000 to 5500 ms, so the span is 500 ms and the start handed back is
    // 5000. At 8000 Hz that makes the 4000 samples expected below, with no lead-in of silence.
    EXPECT_EQ(CompositionSpan(tracks, 2, &a0), 500);
    EXPECT_EQ(a0, 5000);
    WaveDataBlock block{};
    obj_FillWaveDataBlock(&block, 8000, 1, bits);
    const std::string out = dir + "/out" + b + ".wav";
    ASSERT_TRUE(BuildCompositionFile(nullptr, tracks, 2, &block, out));
    EXPECT_EQ(block.dataLength, 4000u) << "the wave begins with the first track";
    const std::string raw = SoxRawOf(out);
    // dataLength counts samples, not bytes, so 16-bit output is 8000 bytes long.
    ASSERT_EQ(raw.size(), 4000u * (bits / 8));
    if (bits == 8) {
      // A 100 Hz square at 8000 Hz has a period of 80 samples, so sample 1 lies in the first,
      // positive half. Two such peaks must clip to the maximum; a sum that wrapped round, such as
      // 32767 + 32767, would come out as -2.
      EXPECT_EQ((unsigned char)raw[1], 255);
    } else {
      int16_t s;
      std::memcpy(&s, raw.data() + 2, 2);
      EXPECT_EQ(s, 32767);
    }
  }
}

TEST(CompositionBuild, AStereoTrackAtAnOddSampleStartKeepsItsChannels) {
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  const std::string dir = FreshFolder("stereo");
  // Left loud, right silent.
  const int first = OpenSox(dir + "/first.wav", "-r 22050 -c 2 -b 16", "synth 0.2 sine 300 sine 300 remix 1 0");
  const int second = OpenSox(dir + "/second.wav", "-r 22050 -c 2 -b 16", "synth 0.2 sine 300 sine 300 remix 1 0");
  // 10 ms are 441 samples of both channels: half a frame too many.
  const CompositionTrack tracks[] = {{first, 0, 0}, {second, 10, 0}};
  WaveDataBlock block{};
  obj_FillWaveDataBlock(&block, 22050, 2, 16);
  const std::string out = dir + "/out.wav";
  ASSERT_TRUE(BuildCompositionFile(nullptr, tracks, 2, &block, out));
  const std::string raw = SoxRawOf(out);
  // Keeps the loop below from passing on empty or nearly empty output.
  ASSERT_GT(raw.size(), 4000u);
  // Every right sample stays silent: no track was shifted onto the other channel.
  for (size_t i = 2; i + 1 < raw.size(); i += 4) {
    // A frame is four bytes, left then right, so starting at byte 2 and stepping by 4 visits the
    // right samples only.
    int16_t s;
    std::memcpy(&s, raw.data() + i, 2);
    ASSERT_EQ(s, 0) << i;
  }
}

TEST(CompositionBuild, TracksOfAnotherFormatAreConvertedAndOddEightBitDataIsPadded) {
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  const std::string dir = FreshFolder("convert");
  // A 16-bit and an 8-bit track mixed into 16 bits, as sox mixes them.
  const std::string a = dir + "/a16.wav", b = dir + "/b8.wav";
  const int ta = OpenSox(a, "-r 8000 -c 1 -b 16", "synth 0.5 sine 440 vol 0.4");
  const int tb = OpenSox(b, "-r 8000 -c 1 -b 8", "synth 0.3 sine 660 vol 0.4");
  const CompositionTrack tracks[] = {{ta, 0, 0}, {tb, 0, 0}};
  WaveDataBlock block{};
  obj_FillWaveDataBlock(&block, 8000, 1, 16);
  const std::string out = dir + "/out.wav", sox = dir + "/sox.wav";
  ASSERT_TRUE(BuildCompositionFile(nullptr, tracks, 2, &block, out));
  // The explicit -v 1 on each input stops sox from scaling the inputs down as it does by default
  // when mixing. Peaks of 0.4 and 0.4 add up to 0.8, so clipping plays no part in the comparison.
  ASSERT_EQ(system(("sox -m -v 1 '" + a + "' -v 1 '" + b + "' -b 16 '" + sox + "'").c_str()), 0);
  EXPECT_EQ(SoxRawOf(out), SoxRawOf(sox));
  // An odd count of 8-bit samples: the data chunk counts them, a pad byte follows.
  const int odd = OpenSox(dir + "/odd.wav", "-r 11025 -c 1 -b 8", "synth 0.31 sine 300");
  const CompositionTrack one[] = {{odd, 0, 0}};
  obj_FillWaveDataBlock(&block, 11025, 1, 8);
  const std::string padded = dir + "/padded.wav";
  ASSERT_TRUE(BuildCompositionFile(nullptr, one, 1, &block, padded));
  // 0.31 s at 11025 Hz is 3417.75 samples, so the count depends on rounding. An even count would
  // have no pad byte to check, and the test stops here.
  ASSERT_EQ(block.dataLength % 2, 1u);
  struct stat st;
  ASSERT_EQ(stat(padded.c_str(), &st), 0);
  EXPECT_EQ((uint32_t)st.st_size, 44 + block.dataLength + 1);
  // The pad byte must not be heard as a sample: sox reads back exactly dataLength bytes.
  EXPECT_EQ(SoxRawOf(padded).size(), block.dataLength);
}

TEST(CompositionBuild, AGapLongerThanAMixBlockIsSilence) {
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  const std::string dir = FreshFolder("gap");
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    const std::string b = std::to_string(bits);
    const std::string a = dir + "/a" + b + ".wav", c = dir + "/c" + b + ".wav";
    const int ta = OpenSox(a, "-r 8000 -c 1 -b " + b, "synth 1 sine 440 vol 0.5");
    const int tc = OpenSox(c, "-r 8000 -c 1 -b " + b, "synth 1 square 220 vol 0.5");
    // 119 s of nothing between them: whole blocks no track touches.
    const CompositionTrack tracks[] = {{ta, 0, 0}, {tc, 120000, 0}};
    WaveDataBlock block{};
    obj_FillWaveDataBlock(&block, 8000, 1, bits);
    const std::string out = dir + "/out" + b + ".wav";
    ASSERT_TRUE(BuildCompositionFile(nullptr, tracks, 2, &block, out));
    const size_t bytes = (size_t)bits / 8, second = 8000 * bytes;
    const std::string raw = SoxRawOf(out), first = SoxRawOf(a), last = SoxRawOf(c);
    // The second track starts at 120 s and lasts one, so the wave is 121 s long, the gap included.
    ASSERT_EQ(raw.size(), 121 * second);
    EXPECT_EQ(raw.substr(0, second), first);
    EXPECT_EQ(raw.substr(120 * second), last);
    // Silence is 0x80 in unsigned 8-bit samples but zero in 16-bit ones; a buffer merely cleared
    // to zero would be full negative scale in 8 bits.
    EXPECT_EQ(raw.substr(second, 119 * second), std::string(119 * second, bits == 8 ? '\x80' : '\0'));
  }
}

TEST(CompositionBuild, ASilentWaveIsSilenceOfItsFormatAndLength) {
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  const std::string dir = FreshFolder("silent");
  struct Case {
    int rate, channels, bits;
    // Counts the samples of all channels together: the stereo case has 9000 frames, hence 2 *
    // 9000.
    uint32_t samples;
  };
  // Less than a piece, several pieces and an odd 8-bit count (with its pad byte).
  for (const Case& c :
       {Case{8000, 1, 8, 100}, Case{11025, 1, 8, 20001}, Case{22050, 2, 16, 2 * 9000}, Case{44100, 1, 16, 4095}}) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.samples);
    WaveDataBlock block{};
    obj_FillWaveDataBlock(&block, c.rate, c.channels, c.bits);
    // Here the length is an input that the caller sets, while BuildCompositionFile fills it in as
    // a result.
    block.dataLength = c.samples;
    const std::string path = dir + "/silent" + std::to_string(c.samples) + ".wav";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteSilentWave(nullptr, fd, &block));
    close(fd);
    EXPECT_EQ(block.dataOffset, 44u);
    const uint32_t bytes = c.samples * (c.bits / 8);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The last term adds the pad byte for odd sizes: 20001 bytes of data make a file of 44 + 20001
    // + 1 = 20046.
    EXPECT_EQ((uint32_t)st.st_size, 44 + bytes + (bytes & 1));
    EXPECT_EQ(SoxRawOf(path), std::string(bytes, c.bits == 8 ? '\x80' : '\0'));
    std::string info;
    // soxi prints one value and a newline per flag, so the stereo case collects "22050\n2\n16\n".
    for (const char* flag : {"-r", "-c", "-b"}) {
      FILE* p = popen(("soxi " + std::string(flag) + " '" + path + "' 2>/dev/null").c_str(), "r");
      char line[32] = {};
      if (p) {
        if (fgets(line, sizeof line, p)) info += line;
        pclose(p);
      }
    }
    EXPECT_EQ(info, std::to_string(c.rate) + "\n" + std::to_string(c.channels) + "\n" + std::to_string(c.bits) + "\n");
  }
  // A write that fails is told and reported.
  WaveDataBlock block{};
  obj_FillWaveDataBlock(&block, 8000, 1, 16);
  block.dataLength = 1000;
  // Reopens the file the first case above left behind, this time read-only, so that writing to the
  // descriptor fails.
  const int fd = open((dir + "/silent100.wav").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Emptied first, so that the single message box counted below can only come from this call.
  Boxes().clear();
  EXPECT_FALSE(WriteSilentWave(nullptr, fd, &block));
  close(fd);
  EXPECT_EQ(Boxes().size(), 1u);
}
