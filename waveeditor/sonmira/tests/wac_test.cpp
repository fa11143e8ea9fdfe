// Composition files: byte fixtures read, written and read back.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "sonmira/wac.h"
#include "support.h"

TEST(WacFile, KeysInAnyCaseCommasSnapLinesPathsWithBlanksAndBadValues) {
  std::string text =
      "Wave Composition File: C:\\X.WAC\r\n\r\n"
      "buildsize=240000\r\n"
      "VIEWSIZE,30000\r\n"
      "ViewOffset = 1000\r\n"
      "RowOffset=2\r\n"
      "Unknown=7\r\n";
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
  EXPECT_EQ(written.substr(0, 37), "Wave Composition File: /TMP/X.WAC\r\n\r\n");
  EXPECT_NE(written.find("\r\nWaveTrack=5000 16 /TMP/A FOLDER/WITH BLANKS.WAV\r\n"), std::string::npos);
  const CompositionFile h = ParseCompositionText(written);
  EXPECT_EQ(h.snapLines, g.snapLines);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.bits, 16);
  EXPECT_EQ(h.rate, 22050);
  ASSERT_EQ(h.tracks.size(), 2u);
  EXPECT_EQ(h.tracks[0].path, g.tracks[0].path);
  EXPECT_EQ(CompositionText("/TMP/X.WAC", h), written);
}

TEST(WacFile, AFailedWriteKeepsTheOldFile) {
  const std::string dir = FreshFolder("wac");
  const std::string path = dir + "/c.wac";
  ASSERT_TRUE(WriteCompositionFile(path, "old\r\n"));
  // A folder in the way of the temporary file: the write fails, the old file stays.
  ASSERT_EQ(mkdir((path + ".new").c_str(), 0755), 0);
  EXPECT_FALSE(WriteCompositionFile(path, "new\r\n"));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  char buffer[16] = {};
  EXPECT_EQ(fread(buffer, 1, sizeof buffer, f), 5u);
  fclose(f);
  EXPECT_STREQ(buffer, "old\r\n");
}
