// The frame's own commands and dialogs: QuickFile, view check marks,
// TIMING_DIALOG, CLIPBOARD_DIALOG, CUSTOM_DIALOG; pictures of the frame in
// each menu kind.
#include "lorvane/lorvane.h"
#include "platform/profile.h"
#include "sonmira/controls.h"
#include "support.h"

namespace {

// The buffer starts zeroed, so an id that yields no text reads as an empty string. Ed().menu is
// looked up on each call, so the text comes from the menu in use at that moment.
std::string MenuText(UINT id) {
  char text[300] = {};
  GetMenuString(Ed().menu, id, text, sizeof text, MF_BYCOMMAND);
  return text;
}

// Creates the dialog modeless, so the test goes on while it is open and can send it commands. The
// caller destroys it.
HWND Dialog(UINT id, DLGPROC proc) {
  return CreateDialogParam(Ed().instance, MAKEINTRESOURCE(id), Ed().frame, proc, 0);
}

std::string ItemText(HWND dlg, int id) {
  char text[300] = {};
  GetDlgItemText(dlg, id, text, sizeof text);
  return text;
}

// Shows the window without activating it and lets pending messages run, so that it is painted
// before the picture is taken.
void SavePicture(HWND hwnd, const char* name) {
  ShowWindow(hwnd, SW_SHOWNA);
  Pump();
  EXPECT_TRUE(PfSaveWindowPng(hwnd, PicturePath(name).c_str())) << name;
}

}  // namespace

TEST(QuickFile, FiveSavesKeepTheLastFourNewestFirstAndVanishedFilesDrop) {
  const std::string dir = FreshFolder("quick");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(WriteWave(dir + "/q" + std::to_string(i) + ".wav"));
  for (const std::string& p : paths) AddQuickFile(p.c_str());
  AddQuickFile(paths[2].c_str());  // saved again: stays where it is
  // Five paths went in and four fit: entry 0 is paths[4], entry 3 is paths[1], and paths[0] has
  // been pushed out.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(MenuText(ID_QUICKFILE + i), paths[4 - i]) << i;
  EXPECT_EQ(MenuText(ID_QUICKFILE + 4), "");
  HMENU popup;
  int exitPos;
  ASSERT_TRUE(FindMenuItem(Ed().menu, ID_EXIT, &popup, &exitPos));
  // Positions are counted back from Exit: the separator is directly above it and the last of the
  // four entries directly above that.
  EXPECT_TRUE(GetMenuState(popup, (UINT)exitPos - 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(popup, exitPos - 2), (UINT)ID_QUICKFILE + 3);
  // Written, one file removed, read back: the entries close up.
  WriteQuickFiles();
  // paths[3] is the second entry. Without it paths[2] and paths[1] each move up one place and the
  // fourth becomes empty.
  unlink(paths[3].c_str());
  ReadQuickFiles();
  EXPECT_EQ(Ed().quick[0], paths[4]);
  EXPECT_EQ(Ed().quick[1], paths[2]);
  EXPECT_EQ(Ed().quick[2], paths[1]);
  EXPECT_EQ(Ed().quick[3], "");
  // Chosen: the file opens; chosen again: its window is activated.
  SendMessage(Ed().frame, WM_COMMAND, ID_QUICKFILE + 1, 0);
  Pump();
  EXPECT_EQ(WindowCount(), 1);
  SendMessage(Ed().frame, WM_COMMAND, ID_QUICKFILE + 1, 0);
  EXPECT_EQ(WindowCount(), 1);
  // A composition path is ignored.
  Ed().quick[3] = WriteWave(dir + "/song.wac");
  // The composition was put straight into the empty fourth slot. The count of 1 below is the wave
  // opened above.
  SendMessage(Ed().frame, WM_COMMAND, ID_QUICKFILE + 3, 0);
  Pump();
  EXPECT_EQ(obj_GetWaveCount(), 1);
  // The menu switches with the first window; the entries come along.
  EXPECT_EQ(MenuText(ID_QUICKFILE), paths[4]);
}

TEST(ViewCommands, CheckMarksFollowTheChoices) {
  FreshFolder("checks");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  auto checked = [](UINT id) { return (GetMenuState(Ed().menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0; };
  EXPECT_TRUE(checked(322));
  EXPECT_TRUE(checked(327));
  SendMessage(Ed().frame, WM_COMMAND, 321, 0);
  SendMessage(Ed().frame, WM_COMMAND, 327, 0);  // the same view again: none
  SendMessage(Ed().frame, WM_COMMAND, 331, 0);
  SendMessage(Ed().frame, WM_COMMAND, 343, 0);
  EXPECT_TRUE(checked(321) && !checked(322));
  EXPECT_FALSE(checked(327));
  EXPECT_EQ(Ed().ampView, 0);
  EXPECT_TRUE(checked(331) && !checked(330));
  EXPECT_TRUE(checked(343) && !checked(341));
  // No command above touched these four, so this is the state the editor starts with in a fresh
  // folder.
  EXPECT_TRUE(checked(370) && !checked(371) && checked(372) && checked(373));
}

TEST(Timing, ClampsAsATableAndAverageOfMarkers) {
  struct Row {
    int in[4];
    int out[4];
  };
  // The first two rows push each value past its limits, the third passes unchanged. The ranges are
  // 10 to 99, 1 to 64, 10 to 400 and 1 to 99.
  const Row rows[] = {
      {{5, 0, 500, 0}, {10, 1, 400, 1}}, {{100, 65, 9, 100}, {99, 64, 10, 99}}, {{30, 3, 90, 24}, {30, 3, 90, 24}}};
  for (const Row& r : rows) {
    // ClampTiming changes its arguments in place, so it works on a copy of the constant row.
    int v[4] = {r.in[0], r.in[1], r.in[2], r.in[3]};
    ClampTiming(&v[0], &v[1], &v[2], &v[3]);
    EXPECT_EQ(std::vector<int>(v, v + 4), std::vector<int>(r.out, r.out + 4));
  }
  // At 22050 samples a second a gap of 11025 is half a second, which makes 120 beats a minute.
  // With two channels the same gap lasts a quarter of a second, hence 240.
  const int32_t every11025[6] = {0, 11025, 22050, 33075, 44100, 55125};
  EXPECT_EQ(AverageTempo(every11025, 6, 22050, 1), 120);
  EXPECT_EQ(AverageTempo(every11025, 6, 22050, 2), 240) << "positions count both channels";
  // Markers at one position leave no gap to work out a tempo from; the result has to be 0.
  const int32_t same[3] = {5, 5, 5};
  EXPECT_EQ(AverageTempo(same, 3, 22050, 1), 0);
}

TEST(Timing, TheDialogStoresClampedValuesAndAveragesTheActiveWave) {
  const std::string dir = FreshFolder("timing");
  WriteWave(dir + "/marked.wav", 22050, 1, 66150);
  EditorRun run(("\"" + dir + "/marked.wav\"").c_str());
  ASSERT_EQ(run.started, 1);
  ASSERT_EQ(WindowCount(), 1);
  WaveObject* w = obj_GetWave(0, WaveOfWindow(ActiveChild()));
  ASSERT_NE(w, nullptr);
  // The markers go into the record before the dialog is created, since its averaging button is
  // checked right after that. The last one, at 55125, lies inside the 66150 samples.
  w->markers.count = 6;
  for (int i = 0; i < 6; ++i) w->markers.position[i] = 11025 * i;
  HWND dlg = Dialog(TIMING_DIALOG, TimingDlgProc);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(ItemText(dlg, 785), "120");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 788)));
  // Another number is typed over the field first, so the 120 read afterwards comes from the
  // button's averaging.
  SetDlgItemText(dlg, 785, "77");
  SendMessage(dlg, WM_COMMAND, 788, 0);
  EXPECT_EQ(ItemText(dlg, 785), "120");
  // Both entries are out of range: OK has to store 5 as 10 and 500 as 400.
  SetDlgItemText(dlg, 781, "5");
  SetDlgItemText(dlg, 785, "500");
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(Ed().smpteFrames, 10);
  EXPECT_EQ(Ed().tempo, 400);
  DestroyWindow(dlg);
  // The editor ends before the profile is read, so the check covers what a later start would find.
  run.End();
  char value[16];
  GetPrivateProfileString("WaveEditor", "TimeMusicTempo", "", value, sizeof value, LV_PROFILE);
  EXPECT_STREQ(value, "400");
}

TEST(Clipboard, TheDialogWithAndWithoutData) {
  const std::string dir = FreshFolder("clipboard");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  char text[64];
  HWND dlg = Dialog(CLIPBOARD_DIALOG, ClipboardDlgProc);
  ASSERT_NE(dlg, nullptr);
  // The expected texts are fetched from the string table by id, so a change of wording there does
  // not break the test.
  EXPECT_EQ(ItemText(dlg, 712), GetString(1538, text, sizeof text));
  EXPECT_EQ(ItemText(dlg, 701), GetString(1539, text, sizeof text));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dlg, 770)));
  EXPECT_EQ(ItemText(dlg, 771), GetString(1681, text, sizeof text));
  SavePicture(dlg, "sonmira_clipboard_empty.png");
  DestroyWindow(dlg);
  // The clip is loaded before the second dialog is created, because the items are read straight
  // after creation.
  ASSERT_TRUE(obj_LoadAsClipboard(0, WriteWave(dir + "/clip.wav", 11025, 1, 500).c_str()));
  dlg = Dialog(CLIPBOARD_DIALOG, ClipboardDlgProc);
  EXPECT_EQ(ItemText(dlg, 700), GetString(1540, text, sizeof text));
  EXPECT_EQ(ItemText(dlg, 701), "11025");
  EXPECT_EQ(ItemText(dlg, 702), GetString(1543, text, sizeof text));
  EXPECT_EQ(ItemText(dlg, 713), "500");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dlg, 770)));
  SavePicture(dlg, "sonmira_clipboard_data.png");
  DestroyWindow(dlg);
  // Paste New opens the clipboard's wave and empties the clipboard.
  SendMessage(Ed().frame, WM_COMMAND, 207, 0);
  Pump();
  EXPECT_EQ(WindowCount(), 1);
  WaveObject record{};
  obj_GetClipboard(Ed().frame, 0, &record, 0);
  EXPECT_FALSE(record.clipboardValid);
  // With an empty clipboard it does nothing.
  SendMessage(Ed().frame, WM_COMMAND, 207, 0);
  EXPECT_EQ(WindowCount(), 1);
  obj_EmptyClipboard(0, 0);
}

TEST(Custom, KeepsThirtyOneCharactersAndMarksTheWaveModified) {
  FreshFolder("custom");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  SendMessage(Ed().frame, WM_COMMAND, 100, 0);
  Pump();
  HWND wave = ActiveChild();
  ASSERT_TRUE(IsWaveWindow(wave));
  HWND dlg = Dialog(CUSTOM_DIALOG, CustomDlgProc);
  ASSERT_NE(dlg, nullptr);
  HWND edit = GetDlgItem(dlg, 651);
  SetFocus(edit);
  // The characters are typed one by one because an edit control's length limit holds for typing
  // and not for text set by a program. Nine of the forty are refused.
  for (char c : std::string(40, 'k')) SendMessage(edit, WM_CHAR, (WPARAM)c, 0);
  EXPECT_EQ(ItemText(dlg, 651).size(), 31u);
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  Pump();
  WaveObject* w = obj_GetWave(0, WaveOfWindow(wave));
  EXPECT_EQ(std::string(w->alias), std::string(31, 'k'));
  EXPECT_TRUE(w->modified);
  char title[300];
  GetWindowText(wave, title, sizeof title);
  EXPECT_EQ(std::string(title), "Wave 1:UNTITLED [" + std::string(31, 'k') + "]");
  DestroyWindow(dlg);
  w->modified = 0;  // let it close without asking
}

TEST(Pictures, TheFrameInEachMenuKind) {
  const std::string dir = FreshFolder("pictures");
  WriteWave(dir + "/picture.wav");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  // A fixed size keeps the pictures alike from run to run and gives the width check at the end its
  // basis.
  MoveWindow(Ed().frame, 0, 0, 640, 480, TRUE);
  Pump();
  SavePicture(Ed().frame, "sonmira_frame_empty.png");
  OpenFiles({dir + "/picture.wav"});
  SendMessage(Ed().frame, WM_COMMAND, 100, 0);
  SendMessage(Ed().frame, WM_COMMAND, 371, 0);  // the middle bar too
  SendMessage(Ed().frame, WM_COMMAND, 261, 0);
  Pump();
  SavePicture(Ed().frame, "sonmira_frame_wave.png");
  OpenComposerWindow(SW_SHOWNORMAL);
  Pump();
  SavePicture(Ed().frame, "sonmira_frame_compose.png");
  const QImage image = PfGrabWindow(Ed().frame);
  EXPECT_GT(image.width(), 400);
}
