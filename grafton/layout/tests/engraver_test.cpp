/*
 * Checks which values MCEngraverSettings holds before and after LoadPreferences, first with
 * nothing stored and then with values at and beyond their limits. The fixture points the profile
 * code at a temporary folder through PF_PROFILE_DIR and puts the environment back afterwards. A
 * test that needs stored values writes the profile file first, then loads, then compares what the
 * getters return.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "grafton/MCEngraverSettings.h"
#include "platform/profile.h"

namespace engraver_test {

namespace {

// A profile of the test's own in a temporary folder.
class EngraverSettingsTest : public ::testing::Test {
 protected:
  // The folder variable is set before the first reset, and the key and application name before the
  // second, so the test body starts from a reset profile with all three in place.
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/engraver-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    m_folder = pattern;
    const char* previous = std::getenv("PF_PROFILE_DIR");
    m_hadPrevious = previous != nullptr;
    // Copied into a string, since the setenv below may invalidate the pointer from getenv.
    if (previous) m_previous = previous;
    ::setenv("PF_PROFILE_DIR", m_folder.c_str(), 1);
    PfProfileTestReset();
    PfProfileSetRegistryKey("Suite");
    PfProfileSetAppName("LayoutTests");
    PfProfileTestReset();
  }
  void TearDown() override {
    // Reset while the variable still names the test folder, before the environment and the files
    // go.
    PfProfileTestReset();
    if (m_hadPrevious)
      ::setenv("PF_PROFILE_DIR", m_previous.c_str(), 1);
    else
      ::unsetenv("PF_PROFILE_DIR");
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
  }
  // The profile file with the given values in "Settings\Notation".
  void WriteProfile(const std::string& values) {
    // The path repeats the registry key and application name given in SetUp, and the file name
    // below repeats the latter; they must change together. Each entry in values ends with its own
    // newline.
    const std::string text = "[HKEY_CURRENT_USER\\Software\\Suite\\LayoutTests\\Settings\\Notation]\n" + values;
    ASSERT_TRUE(PfProfileTestWriteFile((m_folder + "/LayoutTests.reg").c_str(), text.c_str()));
  }

  std::string m_folder;
  std::string m_previous;
  // Tells a variable that was unset from one set to an empty string, so that TearDown restores
  // either state.
  bool m_hadPrevious = false;
};

}  // namespace

// The first checks need settings that LoadPreferences has not touched yet, so they come before the
// load.
TEST_F(EngraverSettingsTest, ConstructionValuesThenPreferenceDefaults) {
  MCEngraverSettings& s = MCEngraverSettings::GetEngraverSettings();
  // Until a notation view reads the preferences.
  EXPECT_EQ(4, s.GetDotPlacement());
  EXPECT_EQ(6, s.GetAccidentalPlacement());
  EXPECT_EQ(1, s.UseMajorChordSymbol());
  EXPECT_EQ(1, s.UseMinorChordSymbol());
  EXPECT_EQ(1, s.UseHalfDiminishedChordSymbol());

  // Loading replaces the construction values even when nothing is stored: dot placement goes from
  // 4 to 2, accidental placement from 6 to 5.
  s.LoadPreferences();  // nothing stored
  const int values[] = {s.GetNoteSpace(),   s.GetDotPlacement(),  s.GetAccidentalPlacement(),
                        s.GetWedgeHeight(), s.GetTieConnection(), s.GetSlurConnection(),
                        s.GetClef(),        s.GetKey(),           s.GetMeter(),
                        s.GetBarline(),     s.GetMeasureNumber()};
  const int defaults[] = {1, 2, 5, 6, 3, 4, 7, 5, 7, 2, 1};
  // The index printed on failure is the place in the list above; 3, for example, is the wedge
  // height.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(defaults[i], values[i]) << i;
  const int switches[] = {s.UseMajorChordSymbol(),      s.UseMinorChordSymbol(),          s.UseAugmentedChordSymbol(),
                          s.UseDiminishedChordSymbol(), s.UseHalfDiminishedChordSymbol(), s.UseAccidentalToRaise()};
  const int switchDefaults[] = {0, 0, 1, 1, 0, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(switchDefaults[i], switches[i]) << i;
}

// Distances are clamped to 0 to 32 and the From values to 0 to 16, while switches keep only their
// low bit.
TEST_F(EngraverSettingsTest, StoredValuesAreKeptWithinWhatTheLayoutUses) {
  // Hexadecimal 104 is 260, whose low byte is 4, so the expected 32 tells clamping from cutting to
  // a byte. The values fffffffd and 80000000 are negative as signed integers and end at 0.
  WriteProfile(
      "\"Note\"=dword:00000104\n"  // 260
      "\"Dot\"=dword:fffffffd\n"   // -3
      "\"Accidental\"=dword:00000007\n"
      "\"Wedge\"=\"12\"\n"         // text form
      "\"Tie\"=dword:00000020\n"   // 32, the largest
      "\"Slur\"=dword:00000021\n"  // 33
      "\"FromBarline\"=dword:00000000\n"
      "\"FromClef\"=dword:00000064\n"  // 100
      "\"FromKey\"=dword:00000010\n"   // 16, the largest
      "\"FromMeter\"=dword:80000000\n"
      "\"MeasureNumber\"=dword:00000003\n"
      "\"MajSymbol\"=dword:00000001\n"
      "\"MinSymbol\"=dword:00000002\n"
      "\"AugSymbol\"=dword:00000000\n"
      "\"DimSymbol\"=dword:ffffffff\n"
      "\"HalfDimSymbol\"=dword:00000101\n");
  MCEngraverSettings& s = MCEngraverSettings::GetEngraverSettings();
  s.LoadPreferences();

  struct Case {
    const char* key;
    int value;
    int expected;
  };
  // The getters run while this array is built, so it has to follow LoadPreferences.
  const Case cases[] = {
      {"Note", s.GetNoteSpace(), 32},
      {"Dot", s.GetDotPlacement(), 0},
      {"Accidental", s.GetAccidentalPlacement(), 7},
      {"Wedge", s.GetWedgeHeight(), 12},
      {"Tie", s.GetTieConnection(), 32},
      {"Slur", s.GetSlurConnection(), 32},
      {"FromBarline", s.GetBarline(), 0},
      {"FromClef", s.GetClef(), 16},
      {"FromKey", s.GetKey(), 16},
      {"FromMeter", s.GetMeter(), 0},
      {"MeasureNumber", s.GetMeasureNumber(), 3},
      {"MajSymbol", s.UseMajorChordSymbol(), 1},
      {"MinSymbol", s.UseMinorChordSymbol(), 0},  // a switch is its low bit
      {"AugSymbol", s.UseAugmentedChordSymbol(), 0},
      {"DimSymbol", s.UseDiminishedChordSymbol(), 1},
      {"HalfDimSymbol", s.UseHalfDiminishedChordSymbol(), 1},
      {"AccidentalSymbol (missing)", s.UseAccidentalToRaise(), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.value) << c.key;

  // A copy holds every value.
  MCEngraverSettings copy(s);
  // These values differ from what a fresh or default-loaded object would hold: the wedge default
  // is 6, the minor switch is constructed as 1, and the major switch loads as 0 when nothing is
  // stored.
  EXPECT_EQ(12, copy.GetWedgeHeight());
  EXPECT_EQ(0, copy.UseMinorChordSymbol());
  EXPECT_EQ(1, copy.UseMajorChordSymbol());
}

}  // namespace engraver_test
