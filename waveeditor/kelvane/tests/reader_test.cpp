/*
 * Feeds hand-built byte strings to the wave loader and checks what it reads and what it refuses.
 * Accepted waves go through Read, which loads a file as the clipboard and fetches the resulting
 * WaveObject, so that a test can look at its format, markers and alias. Refused ones go to
 * obj_LoadWave with an owner window, after which boxes holds the message shown. Riff and Chunk do
 * the wrapping, so a case spells out just the part it is about.
 */
#include "kv_fixture.h"

namespace {

using Reader = KvTest;

// Reads the bytes as a wave file through a record; the result and the record.
int Read(const std::string& folder, const std::string& bytes, WaveObject* w, HWND owner = nullptr) {
  std::string path = folder + "/r.wav";
  KvTest::WriteBytes(path, bytes);
  // The same record is reused for several reads in a test, so it is zeroed to keep values of an
  // earlier file from satisfying a later check.
  std::memset(w, 0, sizeof *w);
  std::snprintf(w->displayName, sizeof w->displayName, "%s", KvTest::Upper(path).c_str());
  // The comma expression fills w first and then yields its clipboardValid; 0 therefore means
  // either a refused load or a record marked invalid.
  return obj_LoadAsClipboard(0, path.c_str()) ? (obj_GetClipboard(owner, 0, w, 0), w->clipboardValid) : 0;
}

const std::string kFmt8 = Chunk("fmt ", FmtBody(1, 1, 8000, 8));

TEST_F(Reader, ForeignChunksLongFormatsAndOddLengthsAreWalkedOnWordBoundaries) {
  WaveObject w;
  // An 18-byte format, a LIST chunk of odd length with its pad, then data.
  std::string fmt18 = Chunk("fmt ", FmtBody(1, 2, 22050, 16) + Le16(0));
  std::string bytes = Riff(fmt18 + Chunk("LIST", "INFOabc") + Chunk("data", std::string(8, '\x11')));
  ASSERT_EQ(Read(folder, bytes, &w), 1);
  EXPECT_EQ(w.format.channels, 2);
  // The length counts samples over both channels, neither bytes nor frames: 8 bytes of 16-bit data
  // give 8 / 2 = 4.
  EXPECT_EQ(w.format.dataLength, 4u);
  // The offset names the first sample byte, past the four-byte id and the four-byte length.
  EXPECT_EQ(w.format.dataOffset, (uint32_t)(bytes.find("data") + 8));
  EXPECT_EQ(w.format.maxSample, 32767u);
  EXPECT_EQ(w.format.zeroLevel, 0u);
  // An odd data chunk followed by a pad and our own chunks.
  std::string alias(34, '\0');
  std::memcpy(alias.data(), "hi", 2);
  MarkerBlock m = {};
  m.count = 1;
  m.position[0] = 2;
  bytes = Riff(kFmt8 + Chunk("data", "\x01\x02\x03") + Chunk("alia", alias) +
               Chunk("mark", std::string((const char*)&m, sizeof m)));
  ASSERT_EQ(Read(folder, bytes, &w), 1);
  // The pad after the three bytes is not counted, yet the walk has to step over it (3 rounds up to
  // 4) to find the alias chunk.
  EXPECT_EQ(w.format.dataLength, 3u);
  EXPECT_STREQ(w.alias, "hi");
  EXPECT_EQ(w.markers.count, 1);
  EXPECT_EQ(w.markers.position[0], 2);
}

TEST_F(Reader, MarkerAndAliasChunksAreClamped) {
  WaveObject w;
  // 100 bytes of markers: the first 68 count, the chunks after are read.
  std::string marks = Le16(3) + Le16(0) + Le32(10) + Le32(20) + Le32(30) + std::string(100 - 16, '\x7f');
  // The marks body is 2 + 2 + 12 + 84 = 100 bytes. The 32 bytes beyond the first 68 must be
  // skipped by the chunk's stated length, or the walk would look for the next id in the middle of
  // them.
  std::string bytes = Riff(kFmt8 + Chunk("mark", marks) + Chunk("alia", "after") + Chunk("data", "\x01\x02"));
  ASSERT_EQ(Read(folder, bytes, &w), 1);
  EXPECT_EQ(w.markers.count, 3);
  EXPECT_EQ(w.markers.position[2], 30);
  EXPECT_STREQ(w.alias, "after");
  // A count above 16, or above what a short chunk holds, is cut down.
  const std::string data = Chunk("data", "\x01\x02");
  // This body is 4 + 64 = 68 bytes and has room for exactly 16 positions, so the count of 500
  // becomes 16.
  ASSERT_EQ(Read(folder, Riff(kFmt8 + Chunk("mark", Le16(500) + Le16(0) + std::string(64, '\1')) + data), &w), 1);
  EXPECT_EQ(w.markers.count, 16);
  // Here the body is 12 bytes long and holds (12 - 4) / 4 = 2 positions, so the count of 9 becomes
  // 2.
  ASSERT_EQ(Read(folder, Riff(kFmt8 + Chunk("mark", Le16(9) + Le16(0) + Le32(5) + Le32(6)) + data), &w), 1);
  EXPECT_EQ(w.markers.count, 2);
  // An alias without its terminator keeps 31 characters.
  ASSERT_EQ(Read(folder, Riff(kFmt8 + Chunk("alia", std::string(60, 'A')) + data), &w), 1);
  EXPECT_EQ(std::strlen(w.alias), 31u);
  // None of the 60 letters may run on into aliasSlack.
  EXPECT_EQ(w.aliasSlack[0], 0);
}

TEST_F(Reader, DamagedFilesAreRefusedWithTheirMessage) {
  // Each row pairs a file with a fragment of the message it must bring. Several rows have a bad
  // format and no data chunk, and still expect the message about the format: the format is judged
  // before missing data is reported. In the 0xFFFE rows the word before the 14 closing bytes tells
  // the sample kind, 3 for floating point and 1 for PCM.
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"not RIFF", "RIFX" + Riff(kFmt8).substr(4), "not a PCM wave"},
      {"too short", "RIFF", "not a PCM wave"},
      {"no format", Riff(Chunk("data", "\x01\x02")), "damaged"},
      {"format tag 2", Riff(Chunk("fmt ", FmtBody(2, 1, 8000, 8))), "holds compressed sound"},
      {"six channels", Riff(Chunk("fmt ", FmtBody(1, 6, 8000, 16))), "more than two channels"},
      // Waves of other sample kinds say what they hold and what is read.
      {"24 bits", Riff(Chunk("fmt ", FmtBody(1, 2, 44100, 24)) + Chunk("data", "abcdef")),
       "uses 24-bit samples; this program reads 8- and 16-bit PCM waves"},
      {"32 bits", Riff(Chunk("fmt ", FmtBody(1, 1, 44100, 32))), "uses 32-bit samples"},
      {"float", Riff(Chunk("fmt ", FmtBody(3, 1, 44100, 32))), "holds floating-point samples"},
      {"extensible float",
       Riff(Chunk("fmt ",
                  FmtBody(0xFFFE, 2, 48000, 32) + Le16(22) + Le16(32) + Le32(3) + Le16(3) + std::string(14, '\0'))),
       "holds floating-point samples"},
      {"extensible 24 bits",
       Riff(Chunk("fmt ",
                  FmtBody(0xFFFE, 2, 48000, 24) + Le16(22) + Le16(24) + Le32(3) + Le16(1) + std::string(14, '\0'))),
       "uses 24-bit samples"},
      {"no channels", Riff(Chunk("fmt ", FmtBody(1, 0, 8000, 16))), "not a PCM wave"},
      {"12 bits", Riff(Chunk("fmt ", FmtBody(1, 1, 8000, 12))), "not a PCM wave"},
      {"rate 0", Riff(Chunk("fmt ", FmtBody(1, 1, 0, 8))), "not a PCM wave"},
      {"short format", Riff(Chunk("fmt ", std::string(10, '\1'))), "damaged"},
      {"second data shorter", Riff(kFmt8 + Chunk("data", "abcd") + Chunk("data", "ab")), "damaged"},
      {"data past the end", Riff(kFmt8 + "data" + Le32(1000) + "abc"), "damaged"},
      {"format past the end", Riff("fmt " + Le32(16) + "abc"), "damaged"},
      {"mark past the end", Riff(kFmt8 + "mark" + Le32(68) + "ab"), "damaged"},
      // Foreign chunks are held to the same rules as ours.
      {"foreign chunk past the end", Riff(kFmt8 + Chunk("data", "\x01\x02") + "LIST" + Le32(999)), "damaged"},
      {"foreign chunk before data past the end", Riff(kFmt8 + "LIST" + Le32(999) + Chunk("data", "ab")), "damaged"},
      {"odd chunk without its pad", Riff(kFmt8 + Chunk("data", "\x01\x02") + Chunk("LIST", "abc", false)), "damaged"},
      {"odd data without its pad", Riff(kFmt8 + Chunk("data", "\x01\x02\x03", false)), "damaged"},
      {"no data", Riff(kFmt8 + Chunk("LIST", "INFO")), "damaged"},
      {"nothing but a format", Riff(kFmt8), "damaged"},
  };
  // The handle stands for no real window. It just has to be non-null, because a load without an
  // owner reports its failure silently, as the end of this test shows.
  HWND owner = (HWND)(uintptr_t)0x10000;
  for (const Case& c : cases) {
    boxes.clear();
    std::string path = folder + "/bad.wav";
    WriteBytes(path, c.bytes);
    // Results from 0 upwards serve as table indexes elsewhere, so a 0 alone does not prove a
    // refusal. The single message box and the wave count after the loop do.
    EXPECT_EQ(obj_LoadWave(owner, path.c_str()), 0) << c.what;
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_NE(boxes[0].text.find(c.message), std::string::npos) << c.what << ": " << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, "Open Wave File");
    // The mask 0xF0 picks the icon bits out of the box type and leaves the button bits aside.
    EXPECT_EQ(boxes[0].type & 0xF0, MB_ICONSTOP);
  }
  // A refused file must give back whatever place it took in the table, so after the whole loop no
  // wave is counted.
  EXPECT_EQ(obj_GetWaveCount(), 0);
  boxes.clear();
  EXPECT_EQ(obj_LoadWave(owner, (folder + "/none.wav").c_str()), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("cannot be opened"), std::string::npos);
  // Without an owner nothing is shown.
  boxes.clear();
  EXPECT_EQ(obj_LoadWave(nullptr, (folder + "/none.wav").c_str()), 0);
  EXPECT_TRUE(boxes.empty());
}

// Three 8-bit stereo bytes are one frame and a half, so the length drops from 3 to 2. Counting the
// pad byte as a sample would give 4 instead.
TEST_F(Reader, StereoLengthsAreWholeFrames) {
  WaveObject w;
  std::string bytes = Riff(Chunk("fmt ", FmtBody(1, 2, 8000, 8)) + Chunk("data", "\x01\x02\x03"));
  ASSERT_EQ(Read(folder, bytes, &w), 1);
  EXPECT_EQ(w.format.dataLength, 2u);
}

// A pipe, a folder or a device named like a wave is refused at once as a file
// that cannot be opened; nothing waits for a writer.
TEST_F(Reader, OnlyRegularFilesAreRead) {
  const std::string pipe = folder + "/pipe.wav", dir = folder + "/dir.wav";
  // A blocking open of a pipe that has no writer does not return, so a loader that opened it that
  // way would hang here rather than fail.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  HWND owner = (HWND)(uintptr_t)0x10000;
  // The device can be opened and read without end, so neither a failed open nor an end of file
  // would stop the loader; the kind of file has to be looked at.
  for (const std::string& path : {pipe, dir, std::string("/dev/zero")}) {
    boxes.clear();
    EXPECT_EQ(obj_LoadWave(owner, path.c_str()), 0) << path;
    ASSERT_EQ(boxes.size(), 1u) << path;
    EXPECT_NE(boxes[0].text.find("cannot be opened"), std::string::npos) << boxes[0].text;
  }
  EXPECT_EQ(obj_GetWaveCount(), 0);
}

}  // namespace
