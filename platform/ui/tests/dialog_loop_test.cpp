// The dialog manager at work: modal loops that paint before they wait,
// pictures taken inside a loop, keys a focused control asks for, and the
// frame of a window drawn again on request.
#include <QElapsedTimer>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include "platform/dialogs.h"
#include "ui_support.h"

namespace dialog_loop_test {

namespace {

const PfDialogItem kItems[] = {
    {"Static", "Tempo:", 100, WS_VISIBLE | SS_LEFT, 0, 7, 7, 40, 8},
    {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 30, 50, 14},
};
const PfDialogTemplate kTemplates[] = {
    {4101, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 10, 10, 120, 60, "Loop", "Arial", 8, kItems,
     std::size(kItems), nullptr, 0},
};

std::function<void(HWND)> g_onInit;

INT_PTR CALLBACK Proc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG && g_onInit) g_onInit(dlg);
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) EndDialog(dlg, IDOK);
  return message == WM_INITDIALOG;
}

bool Blank(const QImage& img) {
  if (img.isNull()) return true;
  QRgb first = img.pixel(0, 0);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixel(x, y) != first) return false;
  return true;
}

// A grab taken inside the modal loop before it came to the controls' paint
// messages (a step run at the loop's first turn) shows them painted.
TEST(DialogLoop, AGrabInsideTheModalLoopShowsTheControlsPainted) {
  EnsureUi();
  RegisterDialogTable("dialog_loop_test", kTemplates, std::size(kTemplates));
  bool pending = false, buttonBlank = true, staticBlank = true;
  g_onInit = [&](HWND dlg) {
    QTimer::singleShot(0, [&, dlg] {
      pending = PfGetQueueWakeDelay() == 0;
      buttonBlank = Blank(PfGrabWindow(GetDlgItem(dlg, IDOK)));
      staticBlank = Blank(PfGrabWindow(GetDlgItem(dlg, 100)));
      Shot(dlg, "dialog_grabbed_in_its_loop");
      PostMessage(dlg, WM_COMMAND, IDOK, 0);
    });
  };
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4101), nullptr, Proc, 0), IDOK);
  g_onInit = nullptr;
  EXPECT_TRUE(pending) << "the step ran before the loop painted";
  EXPECT_FALSE(buttonBlank);
  EXPECT_FALSE(staticBlank);
  UnregisterDialogTable("dialog_loop_test");
}

// A timer that ends the dialog while its loop waits: the loop ends before
// anything else queued meanwhile runs inside it, as the box is already done.
TEST(DialogLoop, AnEndWhileTheLoopWaitsStopsItBeforeMoreEventsRun) {
  EnsureUi();
  RegisterDialogTable("dialog_loop_test", kTemplates, std::size(kTemplates));
  bool later = false;
  g_onInit = [&](HWND dlg) {
    QTimer::singleShot(30, [&, dlg] {
      SendMessage(dlg, WM_COMMAND, IDOK, 0);
      QMetaObject::invokeMethod(
          qApp, [&] { later = true; }, Qt::QueuedConnection);
    });
  };
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4101), nullptr, Proc, 0), IDOK);
  g_onInit = nullptr;
  EXPECT_FALSE(later) << "an event queued after the end ran inside the ended loop";
  QCoreApplication::processEvents();
  EXPECT_TRUE(later);
  UnregisterDialogTable("dialog_loop_test");
}

// On a display the controls are painted before the loop first waits.
TEST(DialogLoop, ControlsArePaintedOnceTheModalLoopIsIdle) {
  EnsureUi();
  RegisterDialogTable("dialog_loop_test", kTemplates, std::size(kTemplates));
  bool checked = false, blank = true;
  int idleSeen = 0;
  QElapsedTimer clock;
  clock.start();
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    HWND dlg = FindWindow(nullptr, "Loop");
    if (!dlg || !IsWindowVisible(dlg) || checked) return;
    if (clock.elapsed() > 10000) PostMessage(dlg, WM_COMMAND, IDOK, 0);  // never idle: fail, not hang
    if (PfGetQueueWakeDelay() == 0) return;
    if (++idleSeen < 2) return;
    checked = true;
    HWND ok = GetDlgItem(dlg, IDOK);
    blank = Blank(PfClientWidget(ok)->grab().toImage());
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
  });
  poll.start();
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4101), nullptr, Proc, 0), IDOK);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(blank);
  UnregisterDialogTable("dialog_loop_test");
}

// A control that takes Escape and Enter: "KeyTaker" asks for every key;
// "KeyAsker" asks for the two keys only, by the message it is shown.
std::vector<WPARAM> g_taken;
LRESULT CALLBACK TakerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  char cls[32] = {};
  GetClassName(hwnd, cls, sizeof cls);
  bool all = strcmp(cls, "KeyTaker") == 0;
  switch (message) {
    case WM_GETDLGCODE: {
      if (all) return DLGC_WANTALLKEYS;
      auto* m = (MSG*)lParam;
      if (m && m->message == WM_KEYDOWN && (m->wParam == VK_ESCAPE || m->wParam == VK_RETURN)) return DLGC_WANTMESSAGE;
      return 0;
    }
    case WM_KEYDOWN: g_taken.push_back(wParam); return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

const PfDialogItem kKeyItems[] = {
    {"KeyTaker", "", 200, WS_VISIBLE | WS_TABSTOP, 0, 7, 7, 40, 12},
    {"KeyAsker", "", 201, WS_VISIBLE | WS_TABSTOP, 0, 7, 22, 40, 12},
    {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 40, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 60, 40, 50, 14},
};
const PfDialogItem kComboItems[] = {
    {"ComboBox", nullptr, 300, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 0, 7, 7, 80, 60},
    {"Button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 40, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_VISIBLE | WS_TABSTOP, 0, 60, 40, 50, 14},
};
const PfDialogInit kComboInit[] = {{300, "Whole"}, {300, "Half"}};
const PfDialogTemplate kKeyTemplates[] = {
    {4102, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 10, 10, 120, 60, "Keys", "Arial", 8, kKeyItems,
     std::size(kKeyItems), nullptr, 0},
    {4103, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 10, 10, 120, 60, "Combo keys", "Arial", 8,
     kComboItems, std::size(kComboItems), kComboInit, std::size(kComboInit)},
};

// Run by the dialog when it takes WM_APP: after the messages posted before it.
std::function<void(HWND)> g_afterKeys;

INT_PTR CALLBACK KeyProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_APP && g_afterKeys) g_afterKeys(dlg);
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(dlg, LOWORD(wParam));
  return message == WM_INITDIALOG;
}

TEST(DialogLoop, AFocusedControlThatAsksForEscapeAndEnterGetsThem) {
  EnsureUi();
  for (const char* name : {"KeyTaker", "KeyAsker"}) {
    WNDCLASS wc{};
    wc.lpfnWndProc = TakerProc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
  }
  RegisterDialogTable("dialog_keys_test", kKeyTemplates, std::size(kKeyTemplates));
  struct Case {
    int id;
    Qt::Key key;
    WPARAM vk;
  };
  // A step run from the dialog's first turn: focus, a key, then WM_APP.
  auto pressAtStart = [](const char* caption, std::function<HWND(HWND)> focus, Qt::Key key) {
    QTimer::singleShot(0, [=] {
      HWND dlg = FindWindow(nullptr, caption);
      if (!dlg) return ADD_FAILURE() << "no dialog";
      SetFocus(focus(dlg));
      QTest::keyClick(PfClientWidget(GetFocus()), key);
      PostMessage(dlg, WM_APP, 0, 0);
    });
  };
  for (Case c : {Case{200, Qt::Key_Escape, VK_ESCAPE}, Case{200, Qt::Key_Return, VK_RETURN},
                 Case{201, Qt::Key_Escape, VK_ESCAPE}, Case{201, Qt::Key_Return, VK_RETURN}}) {
    g_taken.clear();
    // The control has the key; then the dialog ends by its button.
    g_afterKeys = [](HWND dlg) { PostMessage(dlg, WM_COMMAND, IDOK, 0); };
    pressAtStart(
        "Keys", [id = c.id](HWND dlg) { return GetDlgItem(dlg, id); }, c.key);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4102), nullptr, KeyProc, 0), IDOK) << c.id << " " << c.vk;
    EXPECT_EQ(g_taken, std::vector<WPARAM>{c.vk}) << c.id;
  }
  // The field of a drop-down combo: while the list is open Enter and Escape
  // close it and the dialog stays; with the list closed they are the dialog's.
  for (auto [key, closed] : {std::pair{Qt::Key_Return, IDOK}, std::pair{Qt::Key_Escape, IDCANCEL}}) {
    bool stayed = false, listClosed = false;
    g_afterKeys = [&, key = key](HWND dlg) {
      stayed = true;
      listClosed = !SendDlgItemMessage(dlg, 300, CB_GETDROPPEDSTATE, 0, 0);
      QTest::keyClick(PfClientWidget(GetFocus()), key);
    };
    pressAtStart(
        "Combo keys",
        [](HWND dlg) {
          HWND combo = GetDlgItem(dlg, 300);
          SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
          return GetWindow(combo, GW_CHILD);
        },
        key);
    EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4103), nullptr, KeyProc, 0), closed);
    EXPECT_TRUE(stayed) << key;
    EXPECT_TRUE(listClosed) << key;
  }
  g_afterKeys = nullptr;
  UnregisterDialogTable("dialog_keys_test");
}

}  // namespace

namespace {

// RedrawWindow with RDW_FRAME draws the frame again: at once with
// RDW_UPDATENOW, else with the window's next paint; children's frames with
// RDW_ALLCHILDREN; never without RDW_FRAME or after RDW_VALIDATE | RDW_NOFRAME.
TEST(DialogLoop, RedrawWindowDrawsTheFrameWhenAsked) {
  EnsureUi();
  std::vector<Logged> log;
  TestWindow parentTw, childTw;
  parentTw.log = childTw.log = &log;
  HWND parent = Make(&parentTw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 150);
  HWND child = Make(&childTw, WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 80, 40, parent);
  ASSERT_TRUE(parent && child);
  Pump();
  struct Case {
    const char* what;
    HWND target;
    UINT flags;
    int now;    // WM_NCPAINT of the child during the call
    int later;  // and once the queue was handled
  };
  const Case cases[] = {
      {"update now", child, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW, 1, 1},
      {"with the next paint", child, RDW_INVALIDATE | RDW_FRAME, 0, 1},
      {"client only", child, RDW_INVALIDATE | RDW_UPDATENOW, 0, 0},
      {"frame without invalidate", child, RDW_FRAME | RDW_UPDATENOW, 0, 0},
      {"children of the parent", parent, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW, 1, 1},
      {"not the children's", parent, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW, 0, 0},
  };
  for (const Case& c : cases) {
    log.clear();
    RedrawWindow(c.target, nullptr, nullptr, c.flags);
    EXPECT_EQ(Count(log, WM_NCPAINT, child), c.now) << c.what;
    Pump();
    EXPECT_EQ(Count(log, WM_NCPAINT, child), c.later) << c.what;
  }
  // A frame waiting to be drawn is dropped by RDW_VALIDATE | RDW_NOFRAME.
  log.clear();
  RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
  RedrawWindow(child, nullptr, nullptr, RDW_VALIDATE | RDW_NOFRAME);
  Pump();
  EXPECT_EQ(Count(log, WM_NCPAINT, child), 0);
  // What WM_NCPAINT draws shows.
  bool red = false;
  childTw.handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_NCPAINT || !red) return false;
    HDC dc = GetWindowDC(h);
    RECT all;
    GetWindowRect(h, &all);
    OffsetRect(&all, -all.left, -all.top);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(h, dc);
    *r = 0;
    return true;
  };
  red = true;
  RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  QImage img = PfGrabWindow(child);
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.pixelColor(0, 0), QColor(255, 0, 0));
  Shot(parent, "frame_redrawn_on_request");
  DestroyWindow(parent);
  Pump();
}

}  // namespace

// A modal dialog belongs to its owner: a dialog window transient for the
// owner's, so that a window manager keeps it above; the user activating the
// disabled owner (a click on it) brings the dialog back instead.
TEST(DialogLoop, AModalDialogStaysWithItsOwner) {
  EnsureUi();
  RegisterDialogTable("dialog_loop_test", kTemplates, std::size(kTemplates));
  TestWindow tw;
  HWND owner = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400);
  Pump();
  Qt::WindowType type = Qt::Widget;
  bool transient = false, dialogActive = false, ownerDisabled = false;
  g_onInit = [&](HWND dlg) {
    QTimer::singleShot(0, [&, dlg] {
      QWidget* frame = PfWindowWidget(dlg);
      type = frame->windowType();
      transient =
          frame->windowHandle() && frame->windowHandle()->transientParent() == PfWindowWidget(owner)->windowHandle();
      ownerDisabled = !IsWindowEnabled(owner);
      // The window system activates the owner, as after a click on it.
      PfWindowWidget(owner)->activateWindow();
      QTimer::singleShot(50, [&, dlg] {
        dialogActive = GetActiveWindow() == dlg;
        PostMessage(dlg, WM_COMMAND, IDOK, 0);
      });
    });
  };
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4101), owner, Proc, 0), IDOK);
  g_onInit = nullptr;
  EXPECT_EQ(Qt::Dialog, type);
  EXPECT_TRUE(transient) << "the dialog is not transient for its owner";
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(dialogActive) << "activating the owner left the modal dialog behind it";
  EXPECT_EQ(owner, GetActiveWindow());
  DestroyWindow(owner);
  UnregisterDialogTable("dialog_loop_test");
}

// A window that stays on top (the splash at start-up) does not hide the
// dialogs and message boxes that open while it shows.
TEST(DialogLoop, DialogsAndBoxesGoAboveASplash) {
  EnsureUi();
  RegisterDialogTable("dialog_loop_test", kTemplates, std::size(kTemplates));
  TestWindow tw;
  HWND splash = Make(&tw, WS_POPUP | WS_VISIBLE, 200, 200, 300, 200, nullptr, "UiTest", WS_EX_TOPMOST);
  Pump();
  bool dialogOnTop = false;
  g_onInit = [&](HWND dlg) {
    QTimer::singleShot(0, [&, dlg] {
      dialogOnTop = (GetWindowLong(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST) &&
                    (PfWindowWidget(dlg)->windowFlags() & Qt::WindowStaysOnTopHint);
      PostMessage(dlg, WM_COMMAND, IDOK, 0);
    });
  };
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(4101), nullptr, Proc, 0), IDOK);
  g_onInit = nullptr;
  EXPECT_TRUE(dialogOnTop) << "the dialog opens under the splash";
  bool boxOnTop = false, boxSeen = false;
  QTimer::singleShot(50, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      boxSeen = true;
      boxOnTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
      box->close();
    }
  });
  MessageBox(nullptr, "No plugins were found!", "Test", MB_OK);
  EXPECT_TRUE(boxSeen);
  EXPECT_TRUE(boxOnTop) << "the message box opens under the splash";
  DestroyWindow(splash);
  UnregisterDialogTable("dialog_loop_test");
}

}  // namespace dialog_loop_test
