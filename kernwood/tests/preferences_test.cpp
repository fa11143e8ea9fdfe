// The preference functions and their stored forms, round-tripped through the
// profile's file.
#include "kernwood/states/Preferences.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/profile.h"

namespace preferences_test {

namespace {

// Gives each test a profile of its own: an empty temporary folder named through PF_PROFILE_DIR, so
// stored values neither leak between tests nor touch the user's settings.
class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so the template must be a writable array and not a
    // pointer to a literal.
    char templ[] = "/tmp/kernwood_prefs-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    m_dir = templ;
    // The folder has to be in the environment before the profile is reset and first used.
    setenv("PF_PROFILE_DIR", m_dir.c_str(), 1);
    PfProfileTestReset();
    PfProfileSetRegistryKey("Talvoro");
    PfProfileSetAppName("KernwoodTests");
    PfProfileTestReset();
  }
  void TearDown() override {
    PfProfileTestReset();
    std::filesystem::remove_all(m_dir);
    unsetenv("PF_PROFILE_DIR");
  }
  // Writes the profile to its file and reads it back from there.
  void Reload() {
    // The flush must come first, since the reset drops the values held in memory. A failed
    // assertion returns only from this helper: the test is marked failed, but its caller goes on.
    ASSERT_TRUE(PfProfileFlush());
    PfProfileTestReset();
  }
  static std::string Stored(const char* section, const char* key) {
    return PfGetProfileString(section, key, "<none>").str();
  }

  std::string m_dir;
};

// Fills the record with 0x5A bytes before loading, so a field that LoadFontPreference leaves alone
// shows up as garbage instead of a plausible zero.
LOGFONT Font(const char* section, const char* key, const char* face, int height, int bold, int italic, int underline,
             int charSet) {
  LOGFONT font;
  memset(&font, 0x5A, sizeof font);
  LoadFontPreference(section, key, face, height, bold, italic, underline, charSet, font);
  return font;
}

}  // namespace

TEST_F(PreferencesTest, IntegersAndStrings) {
  EXPECT_EQ(LoadIntPreference("Settings", "CommandRate", 100), 100);
  EXPECT_EQ(SaveIntPreference("Settings", "CommandRate", -25), 1);
  EXPECT_EQ(LoadStringPreference("Settings\\New", "AutoTemplate", "Single Staff"), "Single Staff");
  EXPECT_EQ(SaveStringPreference("Settings\\New", "AutoTemplate", "Piano \xC3\xA9"), 1);
  Reload();
  // The default 100 is passed again, so getting -25 proves that the value came from the file.
  EXPECT_EQ(LoadIntPreference("Settings", "CommandRate", 100), -25);
  EXPECT_EQ(LoadStringPreference("Settings\\New", "AutoTemplate", "Single Staff"), "Piano \xC3\xA9");
  // A null default for a missing key comes back as an empty string.
  EXPECT_EQ(LoadStringPreference("Settings\\New", "Missing", nullptr), "");
}

TEST_F(PreferencesTest, FloatsAreStoredAsText) {
  EXPECT_EQ(SaveFloatPreference("Settings\\Tempo", "Scale", 0.1f), 1);
  EXPECT_EQ(SaveFloatPreference("Settings\\Tempo", "Negative", -2.75f), 1);
  Reload();
  // Floats are written with six decimals, so 0.1f becomes "0.100000" and the comparison after
  // loading allows for rounding.
  EXPECT_EQ(Stored("Settings\\Tempo", "Scale"), "0.100000");
  EXPECT_EQ(Stored("Settings\\Tempo", "Negative"), "-2.750000");
  EXPECT_FLOAT_EQ(LoadFloatPreference("Settings\\Tempo", "Scale", 9.0f), 0.1f);

  struct Case {
    const char* stored;  // null: nothing stored
    float expect;
  };
  // A missing or empty value gives the default 1.5. Other text is read as far as it forms a
  // number: leading blanks are skipped and "xyz" ends 12.25, while "letters" holds no number and
  // gives 0, not the default.
  const Case cases[] = {
      {nullptr, 1.5f}, {"", 1.5f}, {"0.500000", 0.5f}, {"  12.25xyz", 12.25f}, {"letters", 0.0f}, {"-3", -3.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    PfWriteProfileString("Settings\\Tempo", "Value", c.stored);
    EXPECT_FLOAT_EQ(LoadFloatPreference("Settings\\Tempo", "Value", 1.5f), c.expect);
  }
}

TEST_F(PreferencesTest, FontDescriptions) {
  // Nothing stored: the defaults.
  LOGFONT font = Font("Settings\\Font", "Lyric Font", "Arial", -12, 1, 0, 1, 1);
  EXPECT_STREQ(font.lfFaceName, "Arial");
  EXPECT_EQ(font.lfHeight, -12);
  EXPECT_EQ(font.lfWidth, 0);
  EXPECT_EQ(font.lfEscapement, 0);
  // The bold argument is a flag, but the record holds a weight: 1 becomes FW_BOLD and 0 becomes
  // FW_NORMAL.
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(font.lfUnderline, 1);
  EXPECT_EQ(font.lfStrikeOut, 0);
  EXPECT_EQ(font.lfCharSet, 1);
  EXPECT_EQ(font.lfOutPrecision, OUT_TT_PRECIS);
  EXPECT_EQ(font.lfClipPrecision, CLIP_DEFAULT_PRECIS);
  EXPECT_EQ(font.lfQuality, DEFAULT_QUALITY);
  EXPECT_EQ(font.lfPitchAndFamily, DEFAULT_PITCH | FF_DONTCARE);

  // Stored descriptions over the defaults bold 1, italic 1, underline 0, set 2.
  struct Case {
    const char* stored;
    const char* face;
    int height;
    int weight;
    int italic;
    int underline;
    int charSet;
  };
  // The fields are face, height, bold, italic, underline and character set, parted by commas. In
  // "Arial, -9, 2, x, , " the 2 and the x leave bold and italic at their default 1, and the two
  // blank fields leave underline at 0 and the set at 2.
  const Case cases[] = {
      // A stored 0 clears a default that is on.
      {"Arial, -12, 0, 0, 0, 1", "Arial", -12, FW_NORMAL, 0, 0, 1},
      {"Times, 20, 1, 1, 1, 0", "Times", 20, FW_BOLD, 1, 1, 0},
      // Only a face: height 0, every other default kept.
      {"Courier", "Courier", 0, FW_BOLD, 1, 0, 2},
      // Values other than 0 and 1, and an empty sixth field, keep the defaults.
      {"Arial, -9, 2, x, , ", "Arial", -9, FW_BOLD, 1, 0, 2},
      {"Arial, -9, 1, 0, 1,", "Arial", -9, FW_BOLD, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    SaveStringPreference("Settings\\Font", "Text Font", c.stored);
    // The default height is -14, yet a description with only a face gives height 0: the height
    // does not fall back as the flags do.
    font = Font("Settings\\Font", "Text Font", "Default", -14, 1, 1, 0, 2);
    EXPECT_STREQ(font.lfFaceName, c.face);
    EXPECT_EQ(font.lfHeight, c.height);
    EXPECT_EQ(font.lfWeight, c.weight);
    EXPECT_EQ(font.lfItalic, c.italic);
    EXPECT_EQ(font.lfUnderline, c.underline);
    EXPECT_EQ(font.lfCharSet, c.charSet);
  }

  // Saved and read back: a saved non-bold, non-italic font stays so under
  // defaults that are on.
  LOGFONT saved = {};
  saved.lfHeight = -16;
  saved.lfWeight = FW_NORMAL;
  saved.lfItalic = 0;
  saved.lfUnderline = 1;
  saved.lfCharSet = 0;
  strcpy(saved.lfFaceName, "Times New Roman");
  EXPECT_EQ(SaveFontPreference("Settings\\Font", "Large Font", saved), 1);
  // Only the weight changes between the two saves, so the stored texts may differ in the third
  // field alone.
  saved.lfWeight = FW_BOLD;
  EXPECT_EQ(SaveFontPreference("Settings\\Font", "Bold Font", saved), 1);
  Reload();
  // The weight is stored as the bold flag, 0 or 1, not as its number; any finer weight could not
  // be read back from this form.
  EXPECT_EQ(Stored("Settings\\Font", "Large Font"), "Times New Roman, -16, 0, 0, 1, 0");
  EXPECT_EQ(Stored("Settings\\Font", "Bold Font"), "Times New Roman, -16, 1, 0, 1, 0");
  // Each default here differs from the saved value, so no field can pass by falling back.
  font = Font("Settings\\Font", "Large Font", "Arial", -24, 1, 1, 0, 1);
  EXPECT_STREQ(font.lfFaceName, "Times New Roman");
  EXPECT_EQ(font.lfHeight, -16);
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(font.lfUnderline, 1);
  EXPECT_EQ(font.lfCharSet, 0);

  // A face longer than the record holds is cut, never overrun.
  SaveStringPreference("Settings\\Font", "Long", (std::string(40, 'F') + ", 10").c_str());
  // The 40 letters exceed the face array, which keeps LF_FACESIZE - 1 of them and the closing
  // null.
  font = Font("Settings\\Font", "Long", "Arial", 0, 0, 0, 0, 0);
  EXPECT_EQ(strlen(font.lfFaceName), (size_t)LF_FACESIZE - 1);
}

TEST_F(PreferencesTest, WindowPlacements) {
  // Nothing stored: the work area's size at the stored (or zero) position.
  WINDOWPLACEMENT wp;
  SaveIntPreference("Main", "x", 30);
  // The result is 0 although x is stored: a position without a size does not count as a saved
  // placement, but x is still used.
  EXPECT_EQ(LoadWindowPrefs("Main", wp), 0);
  // Three 4-byte numbers, two points of 8 bytes and a rectangle of 16 make 44.
  EXPECT_EQ(wp.length, 44u);
  EXPECT_EQ(wp.rcNormalPosition.left, 30);
  EXPECT_EQ(wp.rcNormalPosition.top, 0);
  EXPECT_EQ(wp.rcNormalPosition.right, 30 + 1920);
  EXPECT_EQ(wp.rcNormalPosition.bottom, 1080);
  EXPECT_EQ(wp.showCmd, (UINT)SW_SHOWNORMAL);
  EXPECT_EQ(wp.flags, 0u);
  EXPECT_EQ(wp.ptMinPosition.x, 0);
  EXPECT_EQ(wp.ptMaxPosition.x, -GetSystemMetrics(SM_CYBORDER));
  EXPECT_EQ(wp.ptMaxPosition.y, -GetSystemMetrics(SM_CXBORDER));

  struct Case {
    UINT showCmd;
    UINT flags;
    int iconic, maximized;  // as stored
    UINT showBack, flagsBack;
  };
  // Two stored flags carry both the show command and the restore flag. A minimized window that
  // restores to maximized is stored as Iconic 1 and Maximized 1; without that flag Maximized is 0.
  const Case cases[] = {
      {SW_SHOWNORMAL, 0, 0, 0, SW_SHOWNORMAL, 0},
      {SW_SHOWMAXIMIZED, 0, 0, 1, SW_SHOWMAXIMIZED, 0},
      {SW_SHOWMINIMIZED, WPF_RESTORETOMAXIMIZED, 1, 1, SW_SHOWMINIMIZED, WPF_RESTORETOMAXIMIZED},
      {SW_SHOWMINIMIZED, 0, 1, 0, SW_SHOWMINIMIZED, 0},
  };
  for (const Case& c : cases) {
    // Gives a distinct number for each case: 10, 30, 22 and 20.
    SCOPED_TRACE(c.showCmd * 10 + c.flags);
    WINDOWPLACEMENT out = {};
    out.length = sizeof out;
    out.showCmd = c.showCmd;
    out.flags = c.flags;
    out.rcNormalPosition = RECT{-5, 40, 795, 640};
    SaveWindowPrefs("\\PlugIns\\Views\\Music Score", out);
    Reload();
    // The size is stored, not the far corner: 795 - (-5) = 800 and 640 - 40 = 600. Loading adds it
    // to the position again.
    EXPECT_EQ(LoadIntPreference("\\PlugIns\\Views\\Music Score", "Width", 0), 800);
    EXPECT_EQ(LoadIntPreference("\\PlugIns\\Views\\Music Score", "Height", 0), 600);
    // The default -1 tells a stored 0 from a missing key.
    EXPECT_EQ(LoadIntPreference("\\PlugIns\\Views\\Music Score", "Iconic", -1), c.iconic);
    EXPECT_EQ(LoadIntPreference("\\PlugIns\\Views\\Music Score", "Maximized", -1), c.maximized);
    // Left unset on purpose, as loading must fill every field checked below.
    WINDOWPLACEMENT back;
    EXPECT_EQ(LoadWindowPrefs("\\PlugIns\\Views\\Music Score", back), 1);
    EXPECT_EQ(back.rcNormalPosition.left, -5);
    EXPECT_EQ(back.rcNormalPosition.top, 40);
    EXPECT_EQ(back.rcNormalPosition.right, 795);
    EXPECT_EQ(back.rcNormalPosition.bottom, 640);
    EXPECT_EQ(back.showCmd, c.showBack);
    EXPECT_EQ(back.flags, c.flagsBack);
  }
}

// The parameters map one range linearly onto another, as value * scale + offset.
TEST(Preferences, ScaleParams) {
  float scale = -1, offset = -1;
  SetScaleParams(0, 127, 0, 1, scale, offset);
  EXPECT_FLOAT_EQ(scale, 1.0f / 127);
  EXPECT_FLOAT_EQ(offset, 0.0f);
  // Scale is (20 - 10) / (3 - 1) = 5 and offset is 10 - 1 * 5 = 5, so 1 maps to 10 and 3 to 20.
  SetScaleParams(1, 3, 10, 20, scale, offset);
  EXPECT_FLOAT_EQ(scale, 5.0f);
  EXPECT_FLOAT_EQ(offset, 5.0f);
  // An empty source range would divide by zero; both results are set to 0 instead.
  SetScaleParams(4, 4, 1, 2, scale, offset);
  EXPECT_EQ(scale, 0.0f);
  EXPECT_EQ(offset, 0.0f);
}

}  // namespace preferences_test
