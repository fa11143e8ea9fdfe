// Stored upper-cased names found on disk: the same files the layer's
// case-blind resolution finds, also after the folders change under names
// already looked up.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "kelvane/kelvane.h"
#include "platform/path.h"

namespace {

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::toupper(c); });
  return s;
}

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

struct NativeName : ::testing::Test {
  std::string root;
  void SetUp() override {
    char pattern[] = "/tmp/kvnameXXXXXX";
    root = mkdtemp(pattern);
  }
  void TearDown() override { (void)std::system(("rm -rf '" + root + "'").c_str()); }
  // The name as the library stores it: the root's part upper-cased too.
  std::string Stored(const std::string& rest) const { return Upper(root + "/" + rest); }
  // Lets the folders' times settle, so that a listing taken now is trusted.
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }
};

TEST_F(NativeName, UpperCasedNamesFindTheDisksSpellingLikeTheLayer) {
  mkdir((root + "/Mixed").c_str(), 0755);
  Touch(root + "/Mixed/Song.wav");
  Touch(root + "/Mixed/b.WAV");
  Touch(root + "/Mixed/twice.wav");
  Touch(root + "/Mixed/TWICE.wav");  // the first in name order wins
  Settle();
  const struct {
    std::string name, found;
  } cases[] = {
      {Stored("MIXED/SONG.WAV"), root + "/Mixed/Song.wav"},   {Stored("MIXED/B.WAV"), root + "/Mixed/b.WAV"},
      {Stored("MIXED/TWICE.WAV"), root + "/Mixed/TWICE.wav"}, {root + "/Mixed/Song.wav", root + "/Mixed/Song.wav"},
      {Stored("MIXED/NEW.WAV"), root + "/Mixed/NEW.WAV"},  // to be made: in the folder found
      {Stored("NONE/X.WAV"), Stored("NONE/X.WAV")},        // no such folder: as written
  };
  for (int round = 0; round < 2; ++round)  // the second from what was remembered
    for (const auto& c : cases) {
      EXPECT_EQ(kv_NativeName(c.name.c_str()), c.found) << c.name << " round " << round;
      if (access(c.found.c_str(), F_OK) == 0) {
        EXPECT_EQ(kv_NativeName(c.name.c_str()), PfResolvePath(c.name.c_str()));
      }
    }
  std::string backslashed = Stored("MIXED/SONG.WAV");
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  EXPECT_EQ(kv_NativeName(backslashed.c_str()), root + "/Mixed/Song.wav");
}

TEST_F(NativeName, FilesAndFoldersChangedAfterALookUpAreFound) {
  mkdir((root + "/Mixed").c_str(), 0755);
  Touch(root + "/Mixed/Song.wav");
  Settle();
  const std::string song = Stored("MIXED/SONG.WAV"), late = Stored("MIXED/LATE.WAV");
  // In a folder spelt as on disk, made at once after the look-up that missed it.
  const std::string other = root + "/Mixed/OTHER.WAV";
  EXPECT_EQ(kv_NativeName(other.c_str()), other);
  Touch(root + "/Mixed/other.wav");
  EXPECT_EQ(kv_NativeName(other.c_str()), root + "/Mixed/other.wav");
  EXPECT_EQ(kv_NativeName(song.c_str()), root + "/Mixed/Song.wav");
  EXPECT_EQ(kv_NativeName(late.c_str()), root + "/Mixed/LATE.WAV");
  Touch(root + "/Mixed/late.wav");
  EXPECT_EQ(kv_NativeName(late.c_str()), root + "/Mixed/late.wav");
  // Made again in another case, and the folder renamed in another case.
  unlink((root + "/Mixed/late.wav").c_str());
  Touch(root + "/Mixed/Late.Wav");
  EXPECT_EQ(kv_NativeName(late.c_str()), root + "/Mixed/Late.Wav");
  ASSERT_EQ(rename((root + "/Mixed").c_str(), (root + "/mIXED").c_str()), 0);
  EXPECT_EQ(kv_NativeName(song.c_str()), root + "/mIXED/Song.wav");
  // A folder differing only in case, made later, that holds the file.
  mkdir((root + "/pair").c_str(), 0755);
  const std::string a = Stored("PAIR/A.WAV");
  EXPECT_EQ(kv_NativeName(a.c_str()), root + "/pair/A.WAV");
  mkdir((root + "/Pair").c_str(), 0755);
  Touch(root + "/Pair/a.wav");
  EXPECT_EQ(kv_NativeName(a.c_str()), root + "/Pair/a.wav");
  EXPECT_EQ(kv_NativeName(a.c_str()), PfResolvePath(a.c_str()));
}

}  // namespace
