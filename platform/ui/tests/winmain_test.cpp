// The entry of window-procedure programs: the command line as one text, the
// user interface running inside the entry, the entry's answer as exit code.
#include "platform/winmain.h"

#include "platform/ui_qt.h"
#include "ui_support.h"

namespace {
std::string g_line;
bool g_uiRunning = false;
HINSTANCE g_instance = nullptr;
}  // namespace

TEST(WinMain, RunsTheEntryWithTheUserInterfaceAndTheJoinedLine) {
  EnsureUi();
  char prog[] = "/opt/x/sonmira", a[] = "My Song.wav", b[] = "/F2", c[] = "", d[] = "tab\there",
       q[] = "/N\"Stop Here\"";
  char* argv[] = {prog, a, b, c, d, q, nullptr};
  const int code = PfWinMain(6, argv, [](HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    g_line = line;
    g_uiRunning = PfUiRunning() && !previous && show == SW_SHOWNORMAL;
    g_instance = instance;
    return 42;
  });
  EXPECT_EQ(code, 42);
  EXPECT_EQ(g_line, "\"My Song.wav\" /F2 \"\" \"tab\there\" /N\"Stop Here\"");
  EXPECT_TRUE(g_uiRunning);
  EXPECT_NE(g_instance, nullptr);
  EXPECT_STREQ(PfProgramPathAsStarted(), "/opt/x/sonmira");
  EXPECT_EQ(PfJoinCommandLine(1, argv), "");
  EXPECT_EQ(PfWinMain(1, argv, nullptr), 1) << "no entry";
}
