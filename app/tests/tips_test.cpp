// The tip of the day: its tips file read as the program reads it (bad files
// give no tips and lose nothing), and the dialog driven through its buttons.
#include <fstream>

#include "app/CTipOfTheDay.h"
#include "dialog_support.h"

using namespace apptest;

namespace {

class TipsTest : public DialogTest {
 protected:
  // Returns the full path of the file it wrote, and notes that path in `written` so that TearDown
  // can remove it. Two calls with the same name in one test would write the same file, the second
  // replacing the first.
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = QDir::tempPath().toStdString() + "/corvale-tips-" + name;
    // Binary mode keeps "\r\n" and NUL bytes as the case gives them. The unnamed stream is
    // destroyed at the end of this statement, which closes the file before anything reads it.
    std::ofstream(path, std::ios::binary) << content;
    written.push_back(path);
    return path;
  }
  void TearDown() override {
    for (const std::string& path : written) ::unlink(path.c_str());
    DialogTest::TearDown();
  }
  static std::string Text(HWND h) {
    // The buffer starts empty, so a missing control reads as "". A text of 512 bytes or more would
    // come back cut short.
    char text[512] = "";
    ::GetDlgItemText(h, IDC_TIP_TEXT, text, sizeof text);
    return text;
  }
  std::vector<std::string> written;
};

}  // namespace

TEST_F(TipsTest, ATipsFileGivesOneTipALineAndABadOneNone) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> tips;
  };
  // The "nul" case passes its length, 8 + 8 + 7 = 23 bytes, because a string built from the bare
  // literal would end at the first NUL and lose "After.". In that case, as in "control" and
  // "long", one bad line is dropped and its neighbours stay.
  const Case cases[] = {
      {"plain", "First.\nSecond.\n", {"First.", "Second."}},
      {"comments", "; a note\n\n   \nOnly one.\n;another\n", {"Only one."}},
      {"crlf-no-end", "A.\r\n  B.", {"A.", "B."}},
      {"empty", "", {}},
      {"control", std::string("Good.\nBad\x01tip.\nTab\tok.\n"), {"Good.", "Tab\tok."}},
      {"nul", std::string("Before.\n\0hidden\nAfter.\n", 23), {"Before.", "After."}},
      {"long", "Short.\n" + std::string(5000, 'x') + "\n", {"Short."}},
      {"too-big", std::string((1 << 20) + 10, 'y'), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(CTipOfTheDay::ReadTips(Write(c.name, c.content).c_str()), c.tips) << c.name;
  EXPECT_TRUE(CTipOfTheDay::ReadTips("/nonexistent/Music.tip").empty());
  EXPECT_TRUE(CTipOfTheDay::ReadTips(QDir::tempPath().toUtf8().constData()).empty()) << "a folder";
  EXPECT_TRUE(CTipOfTheDay::ReadTips(nullptr).empty());
}

TEST_F(TipsTest, NextTipGoesRoundAndTheBoxIsReadBack) {
  const std::string file = Write("three", "One.\nTwo.\nThree.\n");
  // A number past the file's tips starts again at the first.
  for (int start : {2, 7, 0}) {
    CTipOfTheDay dialog(file.c_str(), start, TRUE);
    std::vector<std::string> shown;
    bool nextEnabled = false;
    const INT_PTR result = RunModal(dialog, [&] { return dialog.DoModal(); }, {[&](HWND h) {
                                      if (start == 2) Screenshot(h, "tip_of_the_day");
                                      nextEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDC_TIP_NEXT));
                                      // Read before the first click, so the list holds the opening
                                      // tip and then the tip after each of two clicks.
                                      shown.push_back(Text(h));
                                      ::SendMessage(::GetDlgItem(h, IDC_TIP_NEXT), BM_CLICK, 0, 0);
                                      shown.push_back(Text(h));
                                      ::SendMessage(::GetDlgItem(h, IDC_TIP_NEXT), BM_CLICK, 0, 0);
                                      shown.push_back(Text(h));
                                      ::SendMessage(::GetDlgItem(h, IDC_TIP_STARTUP), BM_CLICK, 0, 0);
                                      ::SendMessage(::GetDlgItem(h, IDOK), BM_CLICK, 0, 0);
                                    }});
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(nextEnabled);
    const std::vector<std::string> expected = start == 2 ? std::vector<std::string>{"Two.", "Three.", "One."}
                                                         : std::vector<std::string>{"One.", "Two.", "Three."};
    EXPECT_EQ(shown, expected) << start;
    // Tip numbers count from 1. Starting at 2, two clicks go 2, 3, 1; starting at 7 or 0 the
    // dialog opens on 1 and ends on 3.
    EXPECT_EQ(dialog.GetTipNumber(), start == 2 ? 1 : 3);
    // The box starts checked from the TRUE given above, and the single click clears it.
    EXPECT_FALSE(dialog.GetShowAtStartup());
  }
}

TEST_F(TipsTest, WithoutATipsFileTheDialogSaysSo) {
  CTipOfTheDay dialog("/nonexistent/Music.tip", 4, FALSE);
  std::string text;
  // Starts true, so the false expected below can only come from the callback having run.
  bool nextEnabled = true;
  RunModal(dialog, [&] { return dialog.DoModal(); }, {[&](HWND h) {
             text = Text(h);
             nextEnabled = ::IsWindowEnabled(::GetDlgItem(h, IDC_TIP_NEXT));
             ::SendMessage(::GetDlgItem(h, IDC_TIP_STARTUP), BM_CLICK, 0, 0);
             Click(h, IDCANCEL);
           }});
  EXPECT_EQ(text, "The tips file \"/nonexistent/Music.tip\" could not be read.");
  EXPECT_FALSE(nextEnabled);
  EXPECT_TRUE(dialog.GetShowAtStartup()) << "Close by the title bar reads the box too";
  // With no tips to count, the starting number 4 is not kept and 1 is handed back.
  EXPECT_EQ(dialog.GetTipNumber(), 1);
}
