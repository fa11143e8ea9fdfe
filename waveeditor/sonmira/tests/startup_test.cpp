// Start-up and shut-down: profile defaults and clamps, the keys written, the
// classes, the frame's placement.
#include <cstring>

#include "lorvane/lorvane.h"
#include "platform/profile.h"
#include "support.h"

namespace {
// These tests start the editor headless in a fresh profile folder and compare its global state,
// Ed(), and the keys in its profile with fixed values. FreshFolder points the profile at that
// folder, so it has to run before an EditorRun or a direct profile call. Placement and the text
// table are checked by plain calls, with no editor running.
std::string Key(const char* section, const char* key) {
  char buffer[300];
  GetPrivateProfileString(section, key, "<none>", buffer, sizeof buffer, LV_PROFILE);
  return buffer;
}
}  // namespace

TEST(Startup, DefaultsThenKeysWrittenAndEveryClassUnregistered) {
  const std::string dir = FreshFolder("defaults");
  // The environment belongs to the whole process, so the variable is set only while the editor
  // starts and later tests don't see it. The same folder is expected back as WaveUserPath.
  setenv("XDG_DOCUMENTS_DIR", dir.c_str(), 1);
  EditorRun run;
  unsetenv("XDG_DOCUMENTS_DIR");
  ASSERT_EQ(run.started, 1);
  EditorState& e = Ed();
  EXPECT_EQ(e.drawMode, 322);
  EXPECT_EQ(e.timeFormat, 341);
  EXPECT_EQ(e.tempo, 120);
  EXPECT_EQ(e.ampView, 327);
  EXPECT_TRUE(e.shown[0] && !e.shown[1] && e.shown[2]);
  EXPECT_EQ(Key("Setup", "RunWaveEditor"), "/opt/test/sonmira");
  ASSERT_NE(e.frame, nullptr);
  WNDCLASS wc;
  // Finding a class registered here gives the check after shut-down its meaning: a class that
  // never existed would pass that one too.
  EXPECT_TRUE(GetClassInfo((HINSTANCE)1, "SMPEDGUAGE", &wc));
  // Ended by hand because the checks below look at what shut-down leaves; the destructor's own
  // End() then does nothing.
  run.End();
  for (int i = 0; i < kEditorClassCount; ++i) EXPECT_FALSE(GetClassInfo((HINSTANCE)1, kEditorClasses[i], &wc)) << i;
  EXPECT_EQ(Key("WaveEditor", "DrawMode"), "Envelope");
  EXPECT_EQ(Key("WaveEditor", "AmplitudeView"), "Metric");
  EXPECT_EQ(Key("WaveEditor", "TimeMusicTempo"), "120");
  EXPECT_EQ(Key("WaveEditor", "MiddleToolBar"), "No");
  EXPECT_EQ(Key("WaveEditor", "PasteBar"), "Yes");
  EXPECT_EQ(Key("Setup", "WaveUserPath"), dir) << "the documents folder";
  // The settings go into the file in their order.
  FILE* f = fopen((dir + "/profile/SMPROFIL.INI").c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  char line[512];
  while (fgets(line, sizeof line, f)) text += line;
  fclose(f);
  size_t last = 0;
  for (const char* key :
       {"QuickFile0=", "QuickFile3=", "DrawMode=", "ZeroCrossing=", "AmplitudeZoom=", "AmplitudeView=", "TimeFormat=",
        "TimeSmpteFrames=", "TimeMusicBeats=", "TimeMusicTempo=", "TimeMusicTics=", "ComposerSnap=", "TopToolBar=",
        "MiddleToolBar=", "BottomToolBar=", "PasteBar="}) {
    // Each search starts at the top of the text, so a key written too early gives a smaller offset
    // than the one before and fails.
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }
}

TEST(Startup, ProfileNumbersAreClampedOnReading) {
  FreshFolder("clamps");
  struct Row {
    const char* key;
    const char* value;
    // A pointer to member lets one loop check a different field of the state in each row.
    int EditorState::*field;
    int expected;
  };
  const Row rows[] = {
      {"TimeSmpteFrames", "0", &EditorState::smpteFrames, 10}, {"TimeMusicBeats", "0", &EditorState::beats, 1},
      {"TimeMusicTempo", "0", &EditorState::tempo, 10},        {"TimeMusicTics", "0", &EditorState::tics, 1},
      {"TimeMusicTempo", "9999", &EditorState::tempo, 400},    {"TimeSmpteFrames", "25", &EditorState::smpteFrames, 25},
      {"DrawMode", "line", &EditorState::drawMode, 321},       {"TimeFormat", "bogus", &EditorState::timeFormat, 341},
  };
  for (const Row& r : rows) {
    // Rows share one profile and earlier keys stay in it, so each row checks only its own field.
    WritePrivateProfileString("WaveEditor", r.key, r.value, LV_PROFILE);
    ReadEditorProfile();
    EXPECT_EQ(Ed().*(r.field), r.expected) << r.key << "=" << r.value;
  }
}

TEST(Startup, PlacementRules) {
  struct Row {
    const char* location;
    RECT expected;
  };
  // The text is left, top, width, height, the result left, top, right, bottom: "10 20 300 200"
  // ends at 10 + 300 = 310 and 20 + 200 = 220. A negative corner moves to 0 with the size kept,
  // and "30" alone takes the rest from the defaults: 30 + 512 = 542.
  const Row rows[] = {
      {"X", {40, 40, 552, 436}},           {"10 20 300 200", {10, 20, 310, 220}},
      {"-5 -7 300 200", {0, 0, 300, 200}}, {"0 0 5000 5000", {0, 0, 1012, 756}},
      {"30", {30, 40, 542, 436}},
  };
  for (const Row& r : rows) {
    const RECT got = FramePlacement(r.location, 1024, 768, 20);
    EXPECT_EQ(got.left, r.expected.left) << r.location;
    EXPECT_EQ(got.top, r.expected.top) << r.location;
    EXPECT_EQ(got.right, r.expected.right) << r.location;
    EXPECT_EQ(got.bottom, r.expected.bottom) << r.location;
  }
}

TEST(Startup, MaximisedWritesOnlyMaximizedAndMovesWriteTheLocation) {
  FreshFolder("placement");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  MoveWindow(Ed().frame, 30, 40, 600, 420, TRUE);
  Pump();
  EXPECT_EQ(Key("WaveEditor", "WindowLocation"), "30 40 600 420");
  EXPECT_EQ(Key("WaveEditor", "Maximized"), "No");
  ShowWindow(Ed().frame, SW_MINIMIZE);
  Pump();
  EXPECT_EQ(Key("WaveEditor", "WindowLocation"), "30 40 600 420") << "a minimised frame writes nothing";
  EXPECT_EQ(Key("WaveEditor", "Maximized"), "No");
  ShowWindow(Ed().frame, SW_RESTORE);
  ShowWindow(Ed().frame, SW_MAXIMIZE);
  Pump();
  EXPECT_EQ(Key("WaveEditor", "Maximized"), "Yes");
  // Still the rectangle from before maximising.
  EXPECT_EQ(Key("WaveEditor", "WindowLocation"), "30 40 600 420");
}

TEST(Startup, EveryTextTheProgramShowsIsInTheCommonTable) {
  for (UINT id : {4u,    320u,  321u,  512u,  520u,  568u,  570u,  581u,  1024u, 1026u, 1298u, 1299u,
                  1538u, 1539u, 1540u, 1541u, 1542u, 1543u, 1633u, 1635u, 1681u, 1689u, 1690u}) {
    const char* text = LvStringText(id);
    // Must be an ASSERT: strlen below, and after the loop, can't take null.
    ASSERT_NE(text, nullptr) << id;
    EXPECT_GT(strlen(text), 0u) << id;
  }
  // Kinds in the Window menu are cut to 10 characters.
  EXPECT_LE(strlen(LvStringText(1633)), 10u);
  EXPECT_LE(strlen(LvStringText(1635)), 10u);
}
