// Menus from a library's table, their marks and changes, the menu bar and
// pop-up menus producing WM_COMMAND, and accelerators.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include "ui_support.h"

namespace {

enum : UINT { kMenu = 128, kAccel = 131, kOpen = 100, kSave, kExit, kViewScore, kViewRoll, kViewList, kZoom };

const PfMenuEntry kMenuTable[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, kOpen, "&Open...\tCtrl+O"},
    {MF_STRING | MF_GRAYED, kSave, "&Save"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, kExit, "E&xit"},
    {MF_POPUP | MF_END, 0, "&View"},
    {MF_STRING, kViewScore, "&Score"},
    {MF_STRING, kViewRoll, "&Piano Roll"},
    {MF_STRING, kViewList, "&Event List"},
    {MF_POPUP | MF_END, 0, "&Zoom"},
    {MF_STRING | MF_END, kZoom, "&In"},
};

const ACCEL kAccelTable[] = {
    {FVIRTKEY | FCONTROL, 'O', kOpen},
    {FVIRTKEY | FCONTROL, 'S', kSave},
    {FVIRTKEY, VK_F5, kViewRoll},
    {FVIRTKEY | FSHIFT | FCONTROL, VK_ADD, kZoom},
};

class Menus : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUi();
    static bool registered = [] {
      RegisterMenuTable("UiTestLib", kMenu, kMenuTable, std::size(kMenuTable));
      RegisterAcceleratorTable("UiTestLib", kAccel, kAccelTable, std::size(kAccelTable));
      return true;
    }();
    (void)registered;
  }
  std::vector<Logged> log;
};

std::vector<WPARAM> Commands(const std::vector<Logged>& log) {
  std::vector<WPARAM> out;
  for (const Logged& l : log)
    if (l.message == WM_COMMAND) out.push_back(l.wParam);
  return out;
}

TEST_F(Menus, TablesBuildMenusThatProgramsChange) {
  HMENU bar = LoadMenu(nullptr, MAKEINTRESOURCE(kMenu));
  ASSERT_TRUE(bar);
  EXPECT_EQ(nullptr, LoadMenu(nullptr, MAKEINTRESOURCE(999)));
  // A library's tables are listed by their ids.
  UINT ids[4] = {};
  EXPECT_EQ(1u, EnumMenuTables("UiTestLib", ids, std::size(ids)));
  EXPECT_EQ((UINT)kMenu, ids[0]);
  EXPECT_EQ(1u, EnumMenuTables("UiTestLib", nullptr, 0));
  EXPECT_EQ(0u, EnumMenuTables("NoSuchLib", ids, std::size(ids)));
  ASSERT_EQ(2, GetMenuItemCount(bar));
  HMENU file = GetSubMenu(bar, 0);
  HMENU view = GetSubMenu(bar, 1);
  ASSERT_EQ(4, GetMenuItemCount(file));
  ASSERT_EQ(4, GetMenuItemCount(view));
  EXPECT_EQ((UINT)-1, GetMenuItemID(bar, 0));
  EXPECT_EQ(kExit, GetMenuItemID(file, 3));
  char text[64];
  EXPECT_EQ(5, GetMenuString(bar, 1, text, sizeof text, MF_BYPOSITION));
  EXPECT_STREQ("&View", text);
  GetMenuString(bar, kZoom, text, sizeof text, MF_BYCOMMAND);  // found inside a pop-up of a pop-up
  EXPECT_STREQ("&In", text);
  EXPECT_EQ((UINT)(MF_POPUP | (4 << 8)), GetMenuState(bar, 1, MF_BYPOSITION));
  EXPECT_EQ((UINT)MF_GRAYED, GetMenuState(bar, kSave, MF_BYCOMMAND));
  EXPECT_EQ((UINT)MF_SEPARATOR, GetMenuState(file, 2, MF_BYPOSITION));

  EXPECT_EQ((DWORD)MF_UNCHECKED, CheckMenuItem(bar, kViewScore, MF_CHECKED));
  EXPECT_EQ((DWORD)MF_CHECKED, CheckMenuItem(bar, kViewScore, MF_BYCOMMAND | MF_CHECKED));
  EXPECT_TRUE(CheckMenuRadioItem(view, kViewScore, kViewList, kViewRoll, MF_BYCOMMAND));
  EXPECT_FALSE(GetMenuState(view, kViewScore, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ((UINT)MF_CHECKED, GetMenuState(view, kViewRoll, MF_BYCOMMAND));
  EXPECT_EQ((BOOL)MF_GRAYED, EnableMenuItem(bar, kSave, MF_ENABLED));
  EXPECT_EQ((BOOL)-1, EnableMenuItem(bar, 4242, MF_GRAYED));

  // A pop-up taken off the bar lives on; one deleted is gone.
  ASSERT_TRUE(RemoveMenu(bar, 1, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(view));
  EXPECT_TRUE(InsertMenu(bar, 0, MF_BYPOSITION | MF_POPUP, (UINT_PTR)view, "&View"));
  EXPECT_EQ(view, GetSubMenu(bar, 0));
  EXPECT_TRUE(ModifyMenu(bar, kOpen, MF_BYCOMMAND | MF_STRING, kOpen, "&Open File"));
  GetMenuString(bar, kOpen, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ("&Open File", text);
  EXPECT_TRUE(AppendMenu(file, MF_STRING, 555, "Recent"));
  EXPECT_EQ(5, GetMenuItemCount(file));
  ASSERT_TRUE(DeleteMenu(bar, 1, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(file));
  EXPECT_TRUE(DestroyMenu(bar));
  EXPECT_FALSE(IsMenu(view));
  EXPECT_FALSE(DestroyMenu(bar));
}

TEST_F(Menus, TheMenuBarProducesCommands) {
  TestWindow tw{nullptr, &log};
  HWND frame = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  RECT before;
  GetClientRect(frame, &before);
  ASSERT_TRUE(SetMenu(frame, LoadMenu(nullptr, MAKEINTRESOURCE(kMenu))));
  RECT after;
  GetClientRect(frame, &after);
  EXPECT_EQ(before.bottom - GetSystemMetrics(SM_CYMENU), after.bottom);
  auto* bar = PfWindowWidget(frame)->findChild<QMenuBar*>();
  ASSERT_TRUE(bar);
  ASSERT_EQ(2, bar->actions().size());
  EXPECT_EQ("&File", bar->actions()[0]->text().toStdString());
  Shot(frame, "menu_bar");

  // Opening "File": WM_INITMENU, WM_INITMENUPOPUP; the program greys an item there.
  tw.handler = [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_INITMENUPOPUP) EnableMenuItem(GetMenu(h), kExit, MF_GRAYED);
    (void)w;
    return false;
  };
  QMenu* file = bar->actions()[0]->menu();
  log.clear();
  file->popup(QPoint(0, 0));
  EXPECT_EQ((std::vector<UINT>{WM_INITMENU, WM_INITMENUPOPUP}), Only(log, {WM_INITMENU, WM_INITMENUPOPUP}));
  EXPECT_EQ((WPARAM)GetSubMenu(GetMenu(frame), 0), Last(log, WM_INITMENUPOPUP)->wParam);
  QList<QAction*> items = file->actions();
  ASSERT_EQ(4, items.size());
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_FALSE(items[3]->isEnabled());
  EXPECT_EQ("&Open...\tCtrl+O", items[0]->text().toStdString());
  items[0]->hover();
  ASSERT_TRUE(Last(log, WM_MENUSELECT));
  EXPECT_EQ(kOpen, LOWORD(Last(log, WM_MENUSELECT)->wParam));
  EXPECT_TRUE(HIWORD(Last(log, WM_MENUSELECT)->wParam) & MF_HILITE);
  items[0]->trigger();
  file->hide();
  Pump();
  EXPECT_EQ((std::vector<WPARAM>{MAKEWPARAM(kOpen, 0)}), Commands(log));
  EXPECT_EQ(0, Last(log, WM_COMMAND)->lParam);
  DestroyWindow(frame);
}

// Alt+letter opens the menu with that mnemonic wherever the focus is: on a
// view in the frame, and after a modal dialog of the frame has closed.
TEST_F(Menus, AltAndAMnemonicOpenTheMenu) {
  TestWindow tw{nullptr, &log};
  HWND frame = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  ASSERT_TRUE(SetMenu(frame, LoadMenu(nullptr, MAKEINTRESOURCE(kMenu))));
  HWND view = Make(&tw, WS_CHILD | WS_VISIBLE, 10, 10, 200, 150, frame);
  auto* bar = PfWindowWidget(frame)->findChild<QMenuBar*>();
  ASSERT_TRUE(bar);
  QMenu* viewMenu = bar->actions()[1]->menu();
  auto altKey = [&](HWND at, Qt::Key key) {
    QTest::keyClick(PfClientWidget(at), key, Qt::AltModifier);
    Pump();
  };
  SetFocus(view);
  Pump();
  altKey(view, Qt::Key_V);
  EXPECT_TRUE(viewMenu->isVisible()) << "Alt+V with the focus on a view";
  viewMenu->hide();
  Pump();
  // A letter that no menu has opens none.
  altKey(view, Qt::Key_Q);
  EXPECT_FALSE(bar->actions()[0]->menu()->isVisible());
  EXPECT_FALSE(viewMenu->isVisible());

  // After a modal dialog: the frame is active again, the focus nowhere.
  HWND dlg = CreateWindowEx(0, "UiTest", "modal", WS_POPUP | WS_CAPTION | WS_VISIBLE, 50, 50, 100, 80, frame, nullptr,
                            nullptr, &tw);
  EnableWindow(frame, FALSE);
  SetActiveWindow(dlg);
  Pump();
  EnableWindow(frame, TRUE);
  SetActiveWindow(frame);
  DestroyWindow(dlg);
  Pump();
  altKey(frame, Qt::Key_F);
  EXPECT_TRUE(bar->actions()[0]->menu()->isVisible()) << "Alt+F after a modal dialog";
  bar->actions()[0]->menu()->hide();
  Pump();
  DestroyWindow(frame);
}

TEST_F(Menus, PopupMenusRunModallyAndReportTheChoice) {
  TestWindow tw{nullptr, &log};
  HWND frame = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  HMENU popup = CreatePopupMenu();
  AppendMenu(popup, MF_STRING, 301, "&Cut");
  AppendMenu(popup, MF_STRING | MF_CHECKED, 302, "&Copy");
  AppendMenu(popup, MF_STRING, 303, "&Paste");
  // Chooses the item with the given text once the menu is up, through the keyboard.
  auto choose = [](const char* text) {
    QTimer::singleShot(0, [text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_TRUE(menu);
      for (QAction* a : menu->actions())
        if (a->text() == text) menu->setActiveAction(a);
      QTest::keyClick(menu, Qt::Key_Return);
    });
  };
  // The queue keeps running while the menu is up.
  PostMessage(frame, WM_USER + 7, 0, 0);
  choose("&Copy");
  log.clear();
  ASSERT_TRUE(TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, 100, 100, 0, frame, nullptr));
  EXPECT_EQ(1, Count(log, WM_USER + 7));
  EXPECT_EQ(1, Count(log, WM_INITMENUPOPUP));
  Pump();
  EXPECT_EQ((std::vector<WPARAM>{MAKEWPARAM(302, 0)}), Commands(log));
  choose("&Paste");
  EXPECT_EQ(303, TrackPopupMenu(popup, TPM_RETURNCMD, 100, 100, 0, frame, nullptr));
  QTimer::singleShot(0, [] {
    if (auto* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
  });
  EXPECT_EQ(0, TrackPopupMenu(popup, TPM_RETURNCMD, 100, 100, 0, frame, nullptr));
  DestroyMenu(popup);
  DestroyWindow(frame);
}

TEST_F(Menus, AcceleratorsTurnKeysIntoCommands) {
  // The program enables "Save" when its menu is about to show, as a
  // framework's update handlers do; an accelerator asks it first too.
  bool canSave = false;
  TestWindow tw{[&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
                  if (m == WM_INITMENUPOPUP)
                    EnableMenuItem((HMENU)w, kSave, MF_BYCOMMAND | (canSave ? MF_ENABLED : MF_GRAYED));
                  return false;
                },
                &log};
  HWND frame = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300);
  SetMenu(frame, LoadMenu(nullptr, MAKEINTRESOURCE(kMenu)));
  HACCEL accel = LoadAccelerators(nullptr, MAKEINTRESOURCE(kAccel));
  ASSERT_TRUE(accel);
  EXPECT_EQ(4, CopyAcceleratorTable(accel, nullptr, 0));
  // The framework's part: accelerators before dispatch.
  static HACCEL s_accel;
  static HWND s_frame;
  s_accel = accel;
  s_frame = frame;
  PfSetPreTranslateHook([](MSG* msg) -> BOOL { return TranslateAccelerator(s_frame, s_accel, msg); });
  SetFocus(frame);
  log.clear();
  QWidget* client = PfClientWidget(frame);
  QTest::keyClick(client, Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(client, Qt::Key_S, Qt::ControlModifier);  // "Save" is greyed: nothing
  QTest::keyClick(client, Qt::Key_F5);
  QTest::keyClick(client, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
  QTest::keyClick(client, Qt::Key_O);  // no Ctrl: an ordinary key
  Pump();
  // Enabled by the program now, without the menu having been opened; then
  // disabled again although the menu last showed it enabled.
  canSave = true;
  QTest::keyClick(client, Qt::Key_S, Qt::ControlModifier);
  Pump();
  canSave = false;
  QTest::keyClick(client, Qt::Key_S, Qt::ControlModifier);
  Pump();
  PfSetPreTranslateHook(nullptr);
  EXPECT_EQ(
      (std::vector<WPARAM>{MAKEWPARAM(kOpen, 1), MAKEWPARAM(kViewRoll, 1), MAKEWPARAM(kZoom, 1), MAKEWPARAM(kSave, 1)}),
      Commands(log));
  // The menu heard that it opens before the command came.
  EXPECT_EQ(Only(log, {WM_INITMENU, WM_INITMENUPOPUP, WM_COMMAND}).front(), (UINT)WM_INITMENU);
  EXPECT_EQ(1, Count(log, WM_CHAR));  // only the plain 'o' became a character
  EXPECT_TRUE(DestroyAcceleratorTable(accel));
  EXPECT_FALSE(DestroyAcceleratorTable(accel));
  DestroyWindow(frame);
}

}  // namespace
