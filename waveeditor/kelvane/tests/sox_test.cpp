// Files checked against an independent reader and writer of WAV files.
#include <cstdio>

#include "kv_fixture.h"

namespace {

using WithSox = KvTest;

// The shell's status is 0 when both programs are found, since && stops at the first one missing.
// The tests skip themselves on false, so a machine without them reports no failure.
bool HaveSox() { return std::system("command -v sox > /dev/null 2>&1 && command -v soxi > /dev/null 2>&1") == 0; }

std::string Output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char b[256];
  while (std::fgets(b, sizeof b, p)) out += b;
  // Trailing line breaks and blanks go, so that a printed number compares equal to std::to_string.
  // When the command cannot be started the result is empty, which fails such a comparison.
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The samples of a wave file as our reader finds them.
std::string OurSamples(const std::string& path, WaveObject* w) {
  int i = obj_LoadWave(nullptr, path.c_str());
  if (i < 0 || !obj_GetWave(0, i)) return "<unread>";
  *w = *obj_GetWave(0, i);
  std::string bytes = KvTest::ReadBytes(path);
  // dataLength counts the samples of all channels, so no channel factor belongs here: 777 stereo
  // frames of 16 bits give 1554 samples and 3108 bytes.
  size_t n = (size_t)w->format.dataLength * (w->format.bitsPerSample / 8);
  obj_EmptyWave(0, i);
  return bytes.substr(w->format.dataOffset, n);
}

TEST_F(WithSox, FilesWeWriteAreReadBySox) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  struct Case {
    int rate, channels, bits;
    uint32_t samples;
  } cases[] = {{8000, 1, 8, 1001}, {11025, 2, 8, 2 * 333}, {22050, 2, 16, 2 * 500}, {44100, 1, 16, 3}};
  int n = 0;
  for (const Case& c : cases) {
    std::string raw;
    // The step 7 is odd, so the byte pattern repeats after 256 bytes and not sooner; a shifted,
    // swapped or lost byte shows in the comparison. The first case makes 1001 bytes, an odd length
    // that RIFF pads to an even one.
    for (uint32_t s = 0; s < c.samples * (c.bits / 8); ++s) raw += (char)(s * 7 + 1);
    std::string work = folder + "/tmp/w.raw";
    WriteBytes(work, raw);
    int i = obj_NewWave(nullptr);
    WaveObject* w = obj_GetWave(0, i);
    obj_FillWaveDataBlock(&w->format, c.rate, c.channels, c.bits);
    std::strcpy(w->workName, Upper(work).c_str());
    w->format.dataOffset = 0;
    w->format.dataLength = c.samples;
    std::strcpy(w->alias, "checked");
    w->markers.count = 2;
    std::string name = "sox" + std::to_string(n++) + ".wav";
    // The answer must be queued before the save, which takes its folder and file name from it.
    dialogAnswers.push_back({true, folder, name});
    ASSERT_EQ(obj_SaveWave(nullptr, 0, i, 0), 0);
    std::string path = folder + "/" + name;
    EXPECT_EQ(Output("soxi -r '" + path + "'"), std::to_string(c.rate));
    EXPECT_EQ(Output("soxi -c '" + path + "'"), std::to_string(c.channels));
    EXPECT_EQ(Output("soxi -b '" + path + "'"), std::to_string(c.bits));
    // soxi -s counts the samples of one channel, hence the division: 666 samples in stereo are
    // 333.
    EXPECT_EQ(Output("soxi -s '" + path + "'"), std::to_string(c.samples / c.channels));
    // And sox gives back exactly our samples.
    std::string back = folder + "/back.raw";
    ASSERT_EQ(std::system(("sox '" + path + "' -t raw '" + back + "'").c_str()), 0);
    EXPECT_EQ(ReadBytes(back), raw) << name;
    obj_EmptyWave(0, i);
  }
}

TEST_F(WithSox, FilesSoxWritesAreReadWithTheirSamples) {
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  struct Case {
    const char* rate;
    const char* options;
    uint32_t frames;
    int channels, bits;
  } cases[] = {{"8000", "-c 1 -b 8 -e unsigned", 1001, 1, 8},
               {"11025", "-c 2 -b 16 -e signed", 777, 2, 16},
               {"22050", "-c 1 -b 8 -e unsigned", 1, 1, 8}};
  int n = 0;
  for (const Case& c : cases) {
    std::string path = folder + "/s" + std::to_string(n++) + ".wav";
    std::string cmd = std::string("sox -r ") + c.rate + " -n " + c.options + " '" + path + "' synth " +
                      std::to_string(c.frames) + "s sine 440 2> /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string raw = folder + "/s.raw";
    // The expected bytes are what sox itself reads back from its file, so the test needs no
    // formula for the sine.
    ASSERT_EQ(std::system(("sox '" + path + "' -t raw '" + raw + "'").c_str()), 0);
    std::string expected = ReadBytes(raw);
    WaveObject w;
    EXPECT_EQ(OurSamples(path, &w), expected) << c.options;
    EXPECT_EQ(w.format.dataLength, c.frames * c.channels);
    EXPECT_EQ(w.format.bitsPerSample, c.bits);

    // The same file with foreign chunks of odd length before and after the
    // samples, each followed by its pad byte.
    std::string bytes = ReadBytes(path);
    size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    std::string chunks =
        bytes.substr(12, data - 12) + Chunk("junk", "abc") + bytes.substr(data) + Chunk("LIST", "INFOx");
    // The data chunk must be the file's last: 8 header bytes, its length and at most one pad byte.
    // Otherwise the slice from data onwards would carry further chunks along, and LIST would not
    // directly follow the samples.
    if (bytes.size() > data + 8 + U32(bytes, data + 4) + 1) GTEST_FAIL() << "unexpected trailing chunks";
    WriteBytes(path, Riff(chunks));
    EXPECT_EQ(OurSamples(path, &w), expected) << c.options << " with extra chunks";
    EXPECT_EQ(Output("soxi -s '" + path + "'"), std::to_string(c.frames));  // and sox agrees on the file
  }
}

}  // namespace
