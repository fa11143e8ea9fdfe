// The frame: menus that follow the kind, the window list and Window menu, the
// chooser, the layout of the bars, the minimum size, resizes during a play,
// dropped files and always-on-top.
#include <QMimeData>
#include <QUrl>
#include <QtGui/QDragEnterEvent>

#include "lorvane/lorvane.h"
#include "platform/profile.h"
#include "sonmira/controls.h"
#include "support.h"

namespace {

// GetMenuState returns all bits set when no item has the id, and by command it also searches the
// submenus.
bool HasItem(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != (UINT)-1; }

// Goes through the frame's own command, as a menu click would, and relies on the new window
// becoming the active child.
HWND NewWave() {
  SendMessage(Ed().frame, WM_COMMAND, 100, 0);
  Pump();
  return ActiveChild();
}

}  // namespace

TEST(Frame, MenusFollowTheKindAndTheLastCloseGivesEmptyMenu) {
  FreshFolder("menus");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  // Ed().menu is read afresh for every check, since the current menu depends on the kind of the
  // active window.
  EXPECT_FALSE(HasItem(Ed().menu, 104)) << "EMPTY_MENU has no Close";
  EXPECT_TRUE(HasItem(Ed().menu, 150));
  HWND wave = NewWave();
  ASSERT_TRUE(IsWaveWindow(wave));
  EXPECT_TRUE(HasItem(Ed().menu, 104));
  EXPECT_TRUE(HasItem(Ed().menu, 151)) << "WAVE_MENU has Play";
  EXPECT_EQ(GetMenu(Ed().frame), Ed().menu);
  HWND comp = OpenComposerWindow(SW_SHOWNORMAL);
  Pump();
  ASSERT_TRUE(IsComposerWindow(comp));
  EXPECT_TRUE(HasItem(Ed().menu, 230)) << "COMPOSE_MENU";
  EXPECT_FALSE(HasItem(Ed().menu, 151));
  // Going back to a window that already exists must switch the menu too, not just opening a new
  // one.
  ActivateWindow(wave, -1, false);
  Pump();
  EXPECT_TRUE(HasItem(Ed().menu, 151));
  // The composer is closed while the wave is active, so the wave's close is the last one and
  // brings back the menu without Close.
  SendMessage(comp, WM_CLOSE, 0, 0);
  SendMessage(wave, WM_CLOSE, 0, 0);
  Pump();
  EXPECT_EQ(WindowCount(), 0);
  EXPECT_FALSE(HasItem(Ed().menu, 104));
  EXPECT_TRUE(Ed().bars[0] && Ed().bars[2]) << "the bars stay";
  EXPECT_EQ(GetMenuState(Ed().menu, 500, MF_BYCOMMAND) & MF_GRAYED, (UINT)MF_GRAYED) << "no help content";
}

TEST(Frame, TenWindowsShowEightEntriesAndTheChooserReachesAll) {
  FreshFolder("ten");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  for (int i = 0; i < 10; ++i) NewWave();
  ASSERT_EQ(WindowCount(), 10);
  for (UINT id = ID_WINDOW_FIRST; id < ID_WINDOW_FIRST + 8; ++id) EXPECT_TRUE(HasItem(Ed().menu, id)) << id;
  EXPECT_FALSE(HasItem(Ed().menu, ID_WINDOW_FIRST + 8));
  HMENU popup;
  int more;
  // Gives the submenu and the position of the item for more windows. Counting back from it, the
  // separator comes directly above and the eighth window entry above that, so nothing stands
  // between them.
  ASSERT_TRUE(FindMenuItem(Ed().menu, ID_MORE_WINDOWS, &popup, &more));
  EXPECT_TRUE(GetMenuState(popup, (UINT)more - 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(popup, more - 2), (UINT)ID_WINDOW_FIRST + 7);
  char text[128];
  GetMenuString(Ed().menu, ID_WINDOW_FIRST, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "&1) Wave 1:UNTITLED");
  // The chooser lists all ten; its OK activates the chosen one.
  HWND dlg = CreateDialogParam(Ed().instance, MAKEINTRESOURCE(WINDOW_SELECT), Ed().frame, WindowSelectDlgProc, 0);
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(SendDlgItemMessage(dlg, 281, LB_GETCOUNT, 0, 0), 10);
  // Row 9 is the tenth window, which has no menu entry of its own. Rows follow the order of
  // WindowAt, so the same index names the window expected to be active.
  SendDlgItemMessage(dlg, 281, LB_SETCURSEL, 9, 0);
  SendMessage(dlg, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(ActiveChild(), WindowAt(9));
  DestroyWindow(dlg);
  // The Window-menu entry activates its window.
  SendMessage(Ed().frame, WM_COMMAND, ID_WINDOW_FIRST + 2, 0);
  EXPECT_EQ(ActiveChild(), WindowAt(2));
}

TEST(Frame, ChooserFilterRules) {
  struct Toggle {
    std::vector<int> clicks;
    std::vector<bool> expected;
  };
  // Ids 660 to 663 map to entries 0 to 3 and 665 to 668 to entries 4 to 7; 664 is not used. A
  // group may never be all off. In a pair, switching off the second turns the first back on: 660
  // then 661 leaves entry 0 on. Among the rates, switching off the last one left turns on the
  // next, wrapping around to 11025.
  const Toggle rows[] = {
      {{660}, {false, true, true, true, true, true, true, true}},
      {{660, 661}, {true, false, true, true, true, true, true, true}},
      {{662, 663}, {true, true, true, false, true, true, true, true}},
      {{665, 666, 668, 667}, {true, true, true, true, true, false, false, false}},  // 11025 after 44100
      {{666, 667, 668, 665}, {true, true, true, true, false, true, false, false}},  // 22050 after 11025
      {{665, 667, 668, 666}, {true, true, true, true, false, false, true, false}},  // 44100 after 22050
      {{665, 666, 667, 668}, {true, true, true, true, true, false, false, false}},  // 11025 after Other
  };
  for (const Toggle& t : rows) {
    // Each row starts with everything on, and its clicks build on one another in order.
    bool f[8] = {true, true, true, true, true, true, true, true};
    for (int id : t.clicks) ToggleFilter(f, id);
    EXPECT_EQ(std::vector<bool>(f, f + 8), t.expected) << t.clicks.back();
  }
  struct Pass {
    int channels, bits, rate;
    bool expected;
  };
  // Entries 2 and 3 stand for mono and stereo, and among the rates only 22050 is on.
  const bool monoOnly22[8] = {true, true, true, false, false, true, false, false};
  // 8000 Hz counts as Other, which is off, so it fails. Four channels and 24 bits match none of
  // the switches for those properties, so the last row passes on its rate alone.
  const Pass passes[] = {
      {1, 16, 22050, true}, {2, 16, 22050, false}, {1, 8, 11025, false}, {1, 16, 8000, false}, {4, 24, 22050, true}};
  for (const Pass& p : passes)
    EXPECT_EQ(PassesFilter(monoOnly22, p.channels, p.bits, p.rate), p.expected) << p.channels << " " << p.rate;
}

TEST(Frame, LayoutOfTheEightBarCombinations) {
  // Client 600 x 401: w = 598, h = 400.
  struct Row {
    bool shown[3];
    int clientTop, clientHeight, top, middle, bottom;  // bar y, -1 hidden
  };
  // The client area ends one pixel above the highest bar shown below it. With all three bars it
  // runs from 48 to 48 + 226 = 274, and the middle bar starts at 275. The middle bar sits at 358
  // when it is lowest and moves up by 83, to 275, when the bottom bar is shown.
  const Row rows[] = {
      {{false, false, false}, 1, 400, -1, -1, -1}, {{true, false, false}, 48, 352, 1, -1, -1},
      {{false, true, false}, 1, 356, -1, 358, -1}, {{false, false, true}, 1, 316, -1, -1, 318},
      {{true, true, false}, 48, 309, 1, 358, -1},  {{true, false, true}, 48, 269, 1, -1, 318},
      {{false, true, true}, 1, 273, -1, 275, 318}, {{true, true, true}, 48, 226, 1, 275, 318},
  };
  for (const Row& r : rows) {
    const FrameLayout l = ComputeLayout(600, 401, r.shown);
    const std::string which = std::to_string(r.shown[0]) + std::to_string(r.shown[1]) + std::to_string(r.shown[2]);
    EXPECT_EQ(l.client.left, 1) << which;
    EXPECT_EQ(l.client.right - l.client.left, 598) << which;
    EXPECT_EQ(l.client.top, r.clientTop) << which;
    EXPECT_EQ(l.client.bottom - l.client.top, r.clientHeight) << which;
    const int ys[3] = {r.top, r.middle, r.bottom};
    const int heights[3] = {kTopBarHeight, kMiddleBarHeight, kBottomBarHeight};
    for (int i = 0; i < 3; ++i) {
      // A hidden bar must have no height; where its rectangle lies doesn't matter.
      if (ys[i] < 0) {
        EXPECT_EQ(l.bars[i].bottom - l.bars[i].top, 0) << which << i;
        continue;
      }
      EXPECT_EQ(l.bars[i].top, ys[i]) << which << i;
      EXPECT_EQ(l.bars[i].bottom - l.bars[i].top, heights[i]) << which << i;
    }
  }
}

TEST(Frame, MinimumSizeAndAResizeDuringAPlayDoesNotStopIt) {
  FreshFolder("resize");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  // Asks for far less than the minimum, so the frame has to raise the size itself to at least 400
  // x 256.
  MoveWindow(Ed().frame, 10, 10, 100, 100, TRUE);
  RECT r;
  GetWindowRect(Ed().frame, &r);
  EXPECT_GE(r.right - r.left, 400);
  EXPECT_GE(r.bottom - r.top, 256);
  HWND wave = NewWave();
  const int index = WaveOfWindow(wave);
  ASSERT_GE(index, 0);
  // Set by hand, so the test needs no sound output. It has to come after the wave is made, because
  // frame commands stop a play.
  obj_GetWave(0, index)->transport = 1;  // playing
  MoveWindow(Ed().frame, 10, 10, 700, 500, TRUE);
  Pump();
  EXPECT_EQ(obj_GetWave(0, index)->transport, 1);
  // A frame command does stop it.
  SendMessage(Ed().frame, WM_COMMAND, 264, 0);
  EXPECT_EQ(obj_GetWave(0, index)->transport, 0);
  // Toggling a bar lays the frame out again.
  SendMessage(Ed().frame, WM_COMMAND, 371, 0);
  ASSERT_NE(Ed().bars[1], nullptr);
  RECT bar;
  GetClientRect(Ed().bars[1], &bar);
  // The full bar height shows that the layout ran after the toggle, not merely that the bar window
  // exists.
  EXPECT_EQ(bar.bottom, kMiddleBarHeight);
}

TEST(Frame, DroppedWaveAndOtherFiles) {
  const std::string dir = FreshFolder("drop");
  WriteWave(dir + "/drop.wav");
  FILE* f = fopen((dir + "/notes.txt").c_str(), "w");
  fputs("text", f);
  fclose(f);
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  Boxes().clear();
  QMimeData mime;
  // Both files travel in one drop, so the text file must not keep the wave from opening, and the
  // wave must not hide the message about the text file.
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir + "/drop.wav")),
                QUrl::fromLocalFile(QString::fromStdString(dir + "/notes.txt"))});
  QWidget* target = PfClientWidget(Ed().frame);
  ASSERT_NE(target, nullptr);
  // Qt delivers a drop to the widget that accepted the drag before it, so the enter event has to
  // come first.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  Pump();
  EXPECT_EQ(obj_GetWaveCount(), 1);
  EXPECT_EQ(WindowCount(), 1);
  char text[200];
  ASSERT_FALSE(Boxes().empty());
  // Message 570 is the one for a file that can't be opened as a wave. The counts above show that
  // the text file made neither a wave nor a window.
  EXPECT_EQ(Boxes().back(), GetString(570, text, sizeof text));

  // A wave whose path is longer than a wave's name can be is refused with a
  // message, never cut to another name.
  std::string deep = dir;
  // A single folder name can't be long enough on common file systems, so three names of 100
  // characters are nested, adding 303 to the path. Each folder must exist before the next is made
  // inside it.
  for (int i = 0; i < 3; ++i) {
    deep += "/" + std::string(100, (char)('a' + i));
    mkdir(deep.c_str(), 0755);
  }
  // The file really exists, so the refusal is due to the length of its path and not to a missing
  // file.
  WriteWave(deep + "/long.wav");
  Boxes().clear();
  QMimeData longMime;
  longMime.setUrls({QUrl::fromLocalFile(QString::fromStdString(deep + "/long.wav"))});
  QDragEnterEvent enter2(QPoint(5, 5), Qt::CopyAction, &longMime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter2);
  QDropEvent drop2(QPointF(5, 5), Qt::CopyAction, &longMime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop2);
  Pump();
  // Still the one wave from the first drop, so the refused file left nothing half opened.
  EXPECT_EQ(obj_GetWaveCount(), 1);
  ASSERT_FALSE(Boxes().empty());
  EXPECT_NE(Boxes().front().find("is longer than"), std::string::npos) << Boxes().front();
}

TEST(Frame, AlwaysOnTopWritesOnTopAtOnce) {
  FreshFolder("ontop");
  EditorRun run;
  ASSERT_EQ(run.started, 1);
  SendMessage(Ed().frame, WM_SYSCOMMAND, SC_ONTOP, 0);
  char value[16];
  // Read while the editor is still running, so the setting must be written by the command and not
  // at exit. The empty default makes a missing key fail the comparison.
  GetPrivateProfileString("WaveEditor", "OnTop", "", value, sizeof value, LV_PROFILE);
  EXPECT_STREQ(value, "Yes");
  EXPECT_EQ(GetMenuState(GetSystemMenu(Ed().frame, FALSE), SC_ONTOP, MF_BYCOMMAND) & MF_CHECKED, (UINT)MF_CHECKED);
  EXPECT_TRUE(GetWindowLong(Ed().frame, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // The same command switches it off again, and No is written out rather than the key being
  // removed.
  SendMessage(Ed().frame, WM_SYSCOMMAND, SC_ONTOP, 0);
  GetPrivateProfileString("WaveEditor", "OnTop", "", value, sizeof value, LV_PROFILE);
  EXPECT_STREQ(value, "No");
}

// Tiling from the Window menu fills the client area with the wave windows;
// the placeholder child takes no share of it.
TEST(Frame, TiledWindowsFillTheClientArea) {
  const std::string dir = FreshFolder("tile");
  for (const char* name : {"/one.wav", "/two.wav"})
    ASSERT_EQ(system(("sox -n -r 11025 -c 1 -b 16 '" + dir + name + "' synth 0.5 sine 440 vol 0.8").c_str()), 0);
  // The waves must be on disk before this, because the editor gets their paths on its command
  // line. The quotes keep a path with spaces together.
  EditorRun run(("\"" + dir + "/one.wav\" \"" + dir + "/two.wav\" -m").c_str());
  ASSERT_EQ(run.started, 1);
  MoveWindow(Ed().frame, 0, 0, 800, 600, TRUE);
  Pump();
  ASSERT_EQ(WindowCount(), 2);
  RECT client;
  GetClientRect(Ed().client, &client);
  // Window rectangles are in screen coordinates, so they are mapped to the client area before
  // comparing. A RECT is laid out as two points, hence the count of 2.
  auto rect = [](HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, Ed().client, (POINT*)&r, 2);
    return r;
  };
  const int w = client.right, h = client.bottom;
  struct Row {
    const char* item;
    RECT first, second;  // in the order of the window list
  };
  // The second rectangle takes the odd pixel: a height of 501 splits at 250, leaving 250 rows for
  // the first window and 251 for the second.
  for (const Row& row : {Row{"Tile &Horizontal", {0, 0, w, h / 2}, {0, h / 2, w, h}},
                         Row{"Tile &Vertical", {0, 0, w / 2, h}, {w / 2, 0, w, h}}}) {
    SCOPED_TRACE(row.item);
    ASSERT_TRUE(ClickMenu("&Window", row.item));
    std::vector<RECT> got = {rect(WindowAt(0)), rect(WindowAt(1))};
    // Sorted by position, so the check doesn't depend on which window the tiling puts first. One
    // of the two starts at 0,0 and the other is offset along one axis, so the sum of top and left
    // is enough to order them.
    std::sort(got.begin(), got.end(), [](const RECT& a, const RECT& b) { return a.top + a.left < b.top + b.left; });
    // RECT has no comparison of its own; as text, all four edges are compared at once and a
    // failure prints them.
    auto text = [](const RECT& r) {
      return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
             std::to_string(r.bottom);
    };
    EXPECT_EQ(text(got[0]), text(row.first));
    EXPECT_EQ(text(got[1]), text(row.second));
    if (std::string(row.item) == "Tile &Horizontal")
      EXPECT_TRUE(PfSaveWindowPng(Ed().frame, PicturePath("sonmira_tiled_horizontal.png").c_str()));
  }
}
