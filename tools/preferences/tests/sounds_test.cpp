// The wizard's sounds: written at build time beside the program and read
// back by an independent tool (sox).
#include <gtest/gtest.h>
#include <stdio.h>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "portlane/CWaveFile.h"
#include "preferences/Preferences.h"

namespace {

// Checks wave files from two sides: Shell runs sox's command line tools and returns what they
// print, while CWaveFile reads the same files in the process. The first test examines the sounds
// made by the build; the second reads a tone made by sox and then gives the writers input they
// must refuse. The sox, soxi and awk programs have to be on the path.
std::string Shell(const std::string& command) {
  std::string out;
  // When the pipe cannot be opened the result is empty, which fails the comparisons.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The sounds folder of the build, beside the program folder of the tests.
std::string SoundsFolder() {
  // Linux links this name to the running program. Dropping the file name and then its folder turns
  // /b/tests/prog into /b/Sounds.
  const char* self = "/proc/self/exe";
  return std::filesystem::canonical(self).parent_path().parent_path().string() + "/Sounds";
}

TEST(Sounds, BuiltSoundsAreShortTonesThatSoxReads) {
  struct Case {
    const char* name;
    const char* duration;  // seconds, as sox gives them
  } cases[] = {{"intro.wav", "0.900000"}, {"test.wav", "0.500000"}};
  for (const Case& c : cases) {
    const std::string path = SoundsFolder() + "/" + c.name;
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Shell("soxi -r '" + path + "'"), "22050");
    EXPECT_EQ(Shell("soxi -c '" + path + "'"), "1");
    EXPECT_EQ(Shell("soxi -b '" + path + "'"), "16");
    // Compared as text, so the length must be exact: 0.5 s at 22050 Hz is 11025 samples.
    EXPECT_EQ(Shell("soxi -D '" + path + "'"), c.duration);
    // Not silence: sox measures the peak.
    const double peak =
        std::atof(Shell("sox '" + path + "' -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}'").c_str());
    // A missing sox line reads as 0 and fails here too.
    EXPECT_GT(peak, 0.2);
    MD_DevFormat format{};
    EXPECT_EQ(CWaveFile::FileFormat(path.c_str(), format), 1);
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
  }
}

TEST(Sounds, AFileSoxWritesIsReadAndAFolderThatCannotBeWrittenFails) {
  // The process id keeps runs at the same time apart.
  const std::string dir = std::filesystem::temp_directory_path().string() + "/prefs_sounds_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  ASSERT_EQ(std::system(("sox -n -r 22050 -b 16 -c 1 '" + dir + "/tone.wav' synth 0.25 sine 440").c_str()), 0);
  MD_DevFormat format{};
  EXPECT_EQ(CWaveFile::FileFormat((dir + "/tone.wav").c_str(), format), 1);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  // 0.25 s is 5512.5 samples, not a whole number, hence the tolerance of 1 ms.
  EXPECT_NEAR(CWaveFile::FileDuration((dir + "/tone.wav").c_str()), 250, 1);
  EXPECT_FALSE(PrefsWriteSounds((dir + "/missing/folder").c_str()));
  // This folder exists, so it is the empty tone list that is refused.
  EXPECT_FALSE(PrefsWriteTones((dir + "/x.wav").c_str(), {}, 100));
  std::filesystem::remove_all(dir);
}

}  // namespace
