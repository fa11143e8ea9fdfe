// The chord, interval and part choices: defaults written once per profile,
// entries replaced, removed and read back, and reading that writes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <string>
#include <vector>

#include "interface/controls/MCChoiceLists.h"
#include "kernwood/registry/EventRegistry.h"
#include "platform/profile.h"
#include "platform/ui_qt.h"

namespace {

// The names of a section's entries, read without creating anything.
std::vector<std::string> Entries(const char* section) {
  // Each choice is a subkey of its section, so RegEnumKey lists the choices. RegOpenKeyEx, unlike
  // RegCreateKeyEx, makes no key: a section never written gives an empty vector and stays
  // unwritten, which lets the tests count entries without changing them.
  std::vector<std::string> names;
  HKEY app = PfGetAppRegistryKey();
  HKEY key = nullptr;
  if (app && RegOpenKeyEx(app, section, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char name[256];
    for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
    RegCloseKey(key);
  }
  if (app) RegCloseKey(app);
  return names;
}

// Works for lists and combo boxes, which read a row's text through differently named methods. The
// choice has to be if constexpr: with a plain if both branches would be compiled, and one of them
// calls a method the type lacks.
template <typename Box>
std::vector<std::string> Rows(Box& box) {
  std::vector<std::string> rows;
  for (int i = 0; i < box.GetCount(); ++i) {
    CString text;
    if constexpr (std::is_base_of_v<CListBox, Box>)
      box.GetText(i, text);
    else
      box.GetLBText(i, text);
    rows.push_back((const char*)text);
  }
  return rows;
}

// Gives each test a profile directory of its own and a host window as parent for the controls, so
// the defaults written by one test cannot count as existing entries in the next.
class Choices : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so these must live as long as it does.
    static int argc = 1;
    static char arg0[] = "interface_tests";
    static char* argv[] = {arg0, nullptr};
    // Qt reads the platform when the application object is made, so this must come first. The
    // instance check lets several suites share one application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!QApplication::instance()) new QApplication(argc, argv);
    PfUiInitialize();
  }
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // literal.
    char pattern[] = "/tmp/choices-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    setenv("PF_PROFILE_DIR", (dir + "/profile").c_str(), 1);
    PfProfileTestReset();
    host.CreateEx(0, AfxRegisterWndClass(0), "Choices", WS_OVERLAPPED, 0, 0, 300, 300, nullptr, 0);
  }
  void TearDown() override {
    host.DestroyWindow();
    PfProfileTestReset();
    unsetenv("PF_PROFILE_DIR");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  std::string dir;
  CWnd host;
};

TEST_F(Choices, ChordKindsStartWithTheDefaultsAndReadingWritesNothing) {
  MCChordList list;
  ASSERT_TRUE(list.Create(WS_CHILD | LBS_NOTIFY, CRect(0, 0, 200, 200), &host, 1));
  list.RefreshChoices();
  ASSERT_EQ(list.GetCount(), 28);
  const std::vector<std::string> rows = Rows(list);
  EXPECT_EQ(rows[0], "major");
  EXPECT_EQ(rows[13], "major 7 sharp 5");
  EXPECT_EQ(rows[27], "7 sus");
  // On the first fill the rows follow the defaults, so row and flavor agree. After a refresh from
  // the profile the order may differ, and the loop further down compares item data with the stored
  // flavor instead of the row.
  for (int i = 0; i < 28; ++i) EXPECT_EQ((int)list.GetItemData(i), i);
  EXPECT_EQ(Entries(MC_SECTION_CHORDS).size(), 28u);
  CString name = "major 7", symbol;
  int flavor = -1;
  EXPECT_EQ(list.GetChordParams(name, symbol, flavor), 1);
  EXPECT_EQ(flavor, 4);
  EXPECT_EQ(symbol, GetChordSymbolString(4));

  // A name that does not exist: 0, and no entry appears.
  CString missing = "no such chord";
  symbol = "kept";
  EXPECT_EQ(list.GetChordParams(missing, symbol, flavor), 0);
  // A miss sets the flavor to 28, one past the valid 0 to 27, so callers must look at the return
  // value before using it. Intervals and parts behave differently and leave their outputs alone.
  EXPECT_EQ(flavor, 28);
  EXPECT_EQ(Entries(MC_SECTION_CHORDS).size(), 28u);
  list.RefreshChoices();
  // Still 28 and not 56: a refresh replaces the rows and does not append to them.
  EXPECT_EQ(list.GetCount(), 28);
  // The profile's order on the next refresh, each row with its flavor.
  for (int i = 0; i < list.GetCount(); ++i) {
    CString text, quality;
    list.GetText(i, text);
    int stored = -1;
    ASSERT_EQ(list.GetChordParams(text, quality, stored), 1);
    EXPECT_EQ((int)list.GetItemData(i), stored) << (const char*)text;
  }

  // The same name again: its values replaced and a second row.
  CString sus = "sus", newSymbol = "sus4";
  // Entries are keyed by name, so adding "sus" again overwrites its values, while the list gains a
  // row regardless: 29 rows over 28 entries.
  ASSERT_TRUE(list.AddChoice(sus, newSymbol, 11));
  EXPECT_EQ(list.GetCount(), 29);
  EXPECT_EQ(list.GetChordParams(sus, symbol, flavor), 1);
  EXPECT_EQ(symbol, "sus4");
  EXPECT_EQ(Entries(MC_SECTION_CHORDS).size(), 28u);

  // Names that are not one entry are refused and touch nothing.
  for (const char* bad : {"", "a\\b", "\\"}) {
    CString badName = bad, text = "x";
    // A backslash separates levels in a registry path and an empty name means the section key
    // itself. Removing by such a name could reach beyond one entry, so both calls must ignore it.
    EXPECT_FALSE(list.AddChoice(badName, text, 3)) << bad;
    list.RemoveChoice(badName);
  }
  EXPECT_EQ(Entries(MC_SECTION_CHORDS).size(), 28u);
  EXPECT_EQ(list.GetCount(), 29);

  // Removing: the entry and the first row of that name.
  CString minor = "MINOR";
  // The name is matched without regard to case, in the profile and in the list. Entries go from 28
  // to 27 and rows from 29 to 28, the extra row being the second "sus".
  list.RemoveChoice(minor);
  EXPECT_EQ(Entries(MC_SECTION_CHORDS).size(), 27u);
  EXPECT_EQ(list.GetCount(), 28);
  EXPECT_EQ(list.FindStringExact(-1, "minor"), -1);
}

TEST_F(Choices, IntervalsReadBackAndMissingOnesLeaveTheOutputs) {
  MCIntervalBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 200, 200), &host, 2));
  box.RefreshChoices();
  ASSERT_EQ(box.GetCount(), 26);
  EXPECT_EQ(Rows(box).front(), "Prime");
  EXPECT_EQ(Rows(box).back(), "Augmented 13th");
  // The first value equals the interval's semitones in these cases: a minor 13th is an octave of
  // 12 plus a minor sixth of 8, giving 20.
  struct Case {
    const char* name;
    int values[4];
  } cases[] = {{"Augmented Prime", {1, 0, 3, 0}},
               {"Diminished 5th", {6, 0, 4, 4}},
               {"Octave", {12, 1, 0, 0}},
               {"Minor 13th", {20, 1, 2, 5}}};
  for (const Case& c : cases) {
    CString name = c.name;
    // No case expects -1, so an output that was never written makes the comparison fail.
    int v[4] = {-1, -1, -1, -1};
    EXPECT_EQ(MCIntervalBox::GetIntervalParams(name, v[0], v[1], v[2], v[3]), 1) << c.name;
    EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(c.values, c.values + 4)) << c.name;
  }
  CString missing = "Tritone";
  // Sevens mark the outputs: a failed lookup must return 0 and leave all four as they were, and
  // the count below shows that it adds no entry either.
  int v[4] = {7, 7, 7, 7};
  EXPECT_EQ(MCIntervalBox::GetIntervalParams(missing, v[0], v[1], v[2], v[3]), 0);
  EXPECT_EQ(std::vector<int>(v, v + 4), (std::vector<int>{7, 7, 7, 7}));
  EXPECT_EQ(Entries(MC_SECTION_INTERVALS).size(), 26u);
  // A refresh of a filled key writes nothing new.
  box.RefreshChoices();
  EXPECT_EQ(box.GetCount(), 26);
}

TEST_F(Choices, PartPresetsComeBackAfterTheLastIsRemoved) {
  // Without a window only the profile is written.
  MCPartBox unshown;
  CString solo = "Solo";
  ASSERT_TRUE(unshown.AddPart(solo, 2, 1, 3, 0, 1, 40));
  EXPECT_EQ(Entries(MC_SECTION_PARTS), (std::vector<std::string>{"Solo"}));
  int p[6] = {};
  EXPECT_EQ(MCPartBox::GetPartParams(solo, p[0], p[1], p[2], p[3], p[4], p[5]), 1);
  EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{2, 1, 3, 0, 1, 40}));

  MCPartBox box;
  ASSERT_TRUE(box.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 200, 200), &host, 3));
  box.RefreshParts();
  // Defaults are written only into an empty section, so the single "Solo" keeps all six out.
  EXPECT_EQ(Rows(box), (std::vector<std::string>{"Solo"})) << "an entry exists: no defaults";
  box.RemovePart(solo);
  EXPECT_EQ(box.GetCount(), 0);
  EXPECT_TRUE(Entries(MC_SECTION_PARTS).empty());
  // Removing the last entry does not refill the box by itself. This refresh finds the section
  // empty, as on a first run, and writes the defaults again.
  box.RefreshParts();
  EXPECT_EQ(Rows(box), (std::vector<std::string>{"<Default>", "Piano", "Bass", "Guitar", "Drums", "Vocals"}));
  CString vocals = "Vocals";
  EXPECT_EQ(MCPartBox::GetPartParams(vocals, p[0], p[1], p[2], p[3], p[4], p[5]), 1);
  EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{6, 0, 0, 0, 0, 53}));
  CString bass = "Bass";
  EXPECT_EQ(MCPartBox::GetPartParams(bass, p[0], p[1], p[2], p[3], p[4], p[5]), 1);
  EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{0, 5, 0, 0, 0, 32}));
  CString missing = "Harp";
  p[0] = 9;
  EXPECT_EQ(MCPartBox::GetPartParams(missing, p[0], p[1], p[2], p[3], p[4], p[5]), 0);
  EXPECT_EQ(p[0], 9);
  EXPECT_EQ(Entries(MC_SECTION_PARTS).size(), 6u);
  // The entries stay for the next run of the program.
  PfProfileFlush();
  // The reset stands for a new start of the program, so the flush has to come before it to put the
  // entries on disk.
  PfProfileTestReset();
  MCPartBox later;
  ASSERT_TRUE(later.Create(WS_CHILD | CBS_DROPDOWNLIST, CRect(0, 0, 200, 200), &host, 4));
  later.RefreshParts();
  EXPECT_EQ(later.GetCount(), 6);
}

}  // namespace
