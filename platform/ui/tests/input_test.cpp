// Input synthesised on the widgets arrives as the platform's messages, with
// client coordinates, button and key flags, virtual-key codes and characters,
// in order with the messages the program posts.
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include "platform/graphics_qt.h"
#include "ui_support.h"

namespace {

// Sends the move straight to the widget, with no button held. `pos` is in the widget's own
// coordinates, and the global point is worked out from it so that the two agree. The event is
// handled before the call returns, but messages it queues still need a Pump().
void Move(QWidget* w, QPoint pos) {
  QMouseEvent e(QEvent::MouseMove, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

// A top-level window at (100,100) with a child at (50,40) inside it; the expected points in the
// tests are sums of these offsets. Both windows share one TestWindow and so one log and one
// handler, which is why the tests pick entries out by window handle.
class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureUi();
    tw.log = &log;
    top = Make(&tw, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300);
    child = Make(&tw, WS_CHILD | WS_VISIBLE, 50, 40, 200, 150, top, "UiTestDbl");
    Pump();
    // Drops the messages of creation and first paint, so that a test finds just what it caused.
    log.clear();
  }
  // The child needs no call of its own: destroying a window destroys its children too.
  void TearDown() override { DestroyWindow(top); }
  QWidget* Client(HWND h) { return PfClientWidget(h); }

  std::vector<Logged> log;
  TestWindow tw;
  HWND top = nullptr;
  HWND child = nullptr;
};

TEST_F(Input, MouseButtonsArriveWithClientPointsAndFlags) {
  QTest::mousePress(Client(child), Qt::LeftButton, Qt::ShiftModifier, QPoint(10, 20));
  QTest::mouseRelease(Client(child), Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 21));
  Pump();
  const Logged* down = Last(log, WM_LBUTTONDOWN, child);
  ASSERT_TRUE(down);
  // The flags give the state after the event: the press includes its own button, while the release
  // below has Shift alone.
  EXPECT_EQ((WPARAM)(MK_LBUTTON | MK_SHIFT), down->wParam);
  EXPECT_EQ(MAKELPARAM(10, 20), down->lParam);
  const Logged* up = Last(log, WM_LBUTTONUP, child);
  ASSERT_TRUE(up);
  EXPECT_EQ((WPARAM)MK_SHIFT, up->wParam);
  EXPECT_EQ(MAKELPARAM(12, 21), up->lParam);
  // The parent heard of the press, at the point in its own client area.
  const Logged* notify = Last(log, WM_PARENTNOTIFY, top);
  ASSERT_TRUE(notify);
  EXPECT_EQ(MAKEWPARAM(WM_LBUTTONDOWN, 0), notify->wParam);
  // The child's offset is added to the press: 10 + 50 and 20 + 40 give (60,60).
  EXPECT_EQ(MAKELPARAM(60, 60), notify->lParam);
  // The cursor was asked for before the press.
  std::vector<UINT> order = Only(log, {WM_SETCURSOR, WM_LBUTTONDOWN}, child);
  ASSERT_GE(order.size(), 2u);
  // Compares the last two entries, because the cursor may be asked for more than once before the
  // press.
  EXPECT_EQ((std::vector<UINT>{WM_SETCURSOR, WM_LBUTTONDOWN}), std::vector<UINT>(order.end() - 2, order.end()));
  POINT p;
  GetCursorPos(&p);
  // The pointer is where the release left it: the top window's 100, the child's 50 and the
  // release's 12 make 162.
  EXPECT_EQ(100 + 50 + 12, p.x);
}

// A disabled child takes no input: a move over it reaches its parent, at the
// point in the parent's client area; a press reaches neither.
TEST_F(Input, AMoveOverADisabledChildReachesItsParent) {
  EnableWindow(child, FALSE);
  Pump();
  // Disabling sends messages of its own, which must not count below.
  log.clear();
  Move(Client(child), QPoint(10, 20));
  QTest::mousePress(Client(child), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
  QTest::mouseRelease(Client(child), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
  Pump();
  EXPECT_FALSE(Last(log, WM_MOUSEMOVE, child));
  const Logged* move = Last(log, WM_MOUSEMOVE, top);
  ASSERT_TRUE(move);
  // (10,20) in the child is (60,60) in the parent, whose client area starts 50 and 40 units
  // earlier.
  EXPECT_EQ(MAKELPARAM(60, 60), move->lParam);
  EXPECT_FALSE(Last(log, WM_LBUTTONDOWN, child));
  EXPECT_FALSE(Last(log, WM_LBUTTONDOWN, top));
  EnableWindow(child, TRUE);
}

TEST_F(Input, DoubleClicksOnlyForClassesThatAskForThem) {
  // Qt's order: press, release, press, double click, release.
  static ulong time = 100000;
  // Builds the events by hand to control their timestamps. Steps of 50 ms keep the clicks of one
  // pair close enough together to count as a double click. `time` is static, so it keeps growing
  // from one call to the next.
  auto send = [](QWidget* w, QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, buttons, Qt::NoModifier);
    e.setTimestamp(time += 50);
    QCoreApplication::sendEvent(w, &e);
  };
  // Qt reports the second click as both a press and a double click, yet the program must get one
  // message for the two. The 5000 ms added at the end keep the next window's first press from
  // pairing with this one's last.
  auto twice = [&](QWidget* w) {
    send(w, QEvent::MouseButtonPress, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, Qt::NoButton);
    send(w, QEvent::MouseButtonPress, Qt::LeftButton);
    send(w, QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(w, QEvent::MouseButtonRelease, Qt::NoButton);
    time += 5000;
  };
  twice(Client(child));
  twice(Client(top));
  Pump();
  // Five Qt events make four messages: the second press shows up as WM_LBUTTONDBLCLK in the class
  // that takes double clicks.
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}),
            Only(log, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}, child));
  // The same events on a class without double clicks: the second click is an ordinary
  // WM_LBUTTONDOWN.
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}),
            Only(log, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK}, top));
  // A lone double-click event (no press before it) still counts as the second click.
  log.clear();
  QTest::mouseDClick(Client(child), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  Pump();
  EXPECT_EQ(1, Count(log, WM_LBUTTONDBLCLK, child));
}

TEST_F(Input, RightButtonUpBringsAContextMenuRequestInScreenCoordinates) {
  QTest::mouseClick(Client(child), Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
  Pump();
  const Logged* menu = Last(log, WM_CONTEXTMENU, child);
  ASSERT_TRUE(menu);
  EXPECT_EQ((WPARAM)child, menu->wParam);
  // In screen units: 100 + 50 + 30 and 100 + 40 + 40, so (180,180). The button messages carry
  // client points instead.
  EXPECT_EQ(MAKELPARAM(100 + 50 + 30, 100 + 40 + 40), menu->lParam);
  // The default handling passes it on to the parent.
  EXPECT_TRUE(Last(log, WM_CONTEXTMENU, top));
}

TEST_F(Input, CaptureTakesTheMouseAndReportsItsLoss) {
  SetCapture(child);
  EXPECT_EQ(child, GetCapture());
  // The point lies outside the child, which covers x 50 to 250 and y 40 to 190 of the top window,
  // so without capture the child would not hear of it.
  Move(Client(top), QPoint(300, 250));
  Pump();
  const Logged* move = Last(log, WM_MOUSEMOVE);
  ASSERT_TRUE(move);
  EXPECT_EQ(child, move->hwnd);
  // Relative to the capturing child though the mouse is outside it: 300 - 50 = 250 and 250 - 40 =
  // 210.
  EXPECT_EQ(MAKELPARAM(250, 210), move->lParam);
  HWND other = Make(&tw, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
  SetCapture(other);
  // lParam names the window that gains the capture. There is no Pump() before this check, so the
  // message must have been sent during SetCapture itself.
  EXPECT_EQ((LPARAM)other, Last(log, WM_CAPTURECHANGED, child)->lParam);
  ReleaseCapture();
  EXPECT_EQ(nullptr, GetCapture());
  EXPECT_TRUE(Last(log, WM_CAPTURECHANGED, other));
  // Without capture a move goes to the window under the mouse.
  log.clear();
  Move(Client(top), QPoint(310, 240));
  Pump();
  ASSERT_TRUE(Last(log, WM_MOUSEMOVE));
  EXPECT_EQ(top, Last(log, WM_MOUSEMOVE)->hwnd);
}

TEST_F(Input, KeysBecomeVirtualKeysAndCharacters) {
  SetFocus(child);
  // The change of focus logs messages too; they are dropped before the first key.
  log.clear();
  QTest::keyClick(Client(child), Qt::Key_A);
  QTest::keyPress(Client(child), Qt::Key_Shift);
  // Made by hand so that the event carries both the Shift modifier and the capital "A" as its
  // text, while Shift is held by the separate press above.
  QKeyEvent shiftedDown(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  QKeyEvent shiftedUp(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, "A");
  QCoreApplication::sendEvent(Client(child), &shiftedDown);
  QCoreApplication::sendEvent(Client(child), &shiftedUp);
  QTest::keyRelease(Client(child), Qt::Key_Shift, Qt::NoModifier);
  QTest::keyClick(Client(child), Qt::Key_Left);
  // QTest presses and releases Control around the key itself, hence the VK_CONTROL pair in the
  // expected list.
  QTest::keyClick(Client(child), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(Client(child), Qt::Key_Return);
  Pump();
  // Pairs of message and wParam, in order of arrival and across the three kinds of key message, so
  // a character that comes before its key-down would fail too.
  std::vector<std::pair<UINT, WPARAM>> got;
  for (const Logged& l : log)
    if (l.hwnd == child && (l.message == WM_KEYDOWN || l.message == WM_CHAR || l.message == WM_KEYUP))
      got.emplace_back(l.message, l.wParam);
  // Arrow keys give no WM_CHAR. Control with C gives character 3, the letter's place in the
  // alphabet, and Return gives '\r'.
  std::vector<std::pair<UINT, WPARAM>> want = {
      {WM_KEYDOWN, VK_SHIFT},  {WM_KEYDOWN, 'A'},     {WM_CHAR, 'A'},       {WM_KEYUP, 'A'},
      {WM_KEYUP, VK_SHIFT},    {WM_KEYDOWN, VK_LEFT}, {WM_KEYUP, VK_LEFT},  {WM_KEYDOWN, VK_CONTROL},
      {WM_KEYDOWN, 'C'},       {WM_CHAR, 3},          {WM_KEYUP, 'C'},      {WM_KEYUP, VK_CONTROL},
      {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'},       {WM_KEYUP, VK_RETURN}};
  // The first, unshifted A: the virtual key is the capital 'A' with or without Shift, and only the
  // character tells the two apart.
  want.insert(want.begin(), {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}});
  EXPECT_EQ(want, got);
  const Logged* up = Last(log, WM_KEYUP, child);
  // Bit 31 marks a key going up and bit 30 a key that was down before; a key-up has both set.
  EXPECT_TRUE(up->lParam & (1u << 31));
  EXPECT_TRUE(up->lParam & (1 << 30));
}

// Keys of other layouts, as the X server reports them: key code (scan code
// + 8) and symbol of the active layout.
TEST_F(Input, VirtualKeysFollowTheActiveLayout) {
  SetFocus(child);
  // Letters take their virtual key from the symbol the layout gives, so q on the key where US has
  // a is 'Q'. The top-row keys keep their digit whatever they type: '&' on key code 10 is still
  // '1'. `ch` is the character expected in WM_CHAR, for these Latin-1 symbols the same number as
  // the keysym.
  struct Case {
    const char* what;
    quint32 keycode, keysym;
    int qtKey;
    const char* text;
    WPARAM vk;
    WPARAM ch;
  } cases[] = {
      {"French '&' on the 1 key", 10, 0x26, Qt::Key_Ampersand, "&", '1', '&'},
      {"French e acute on the 2 key", 11, 0xE9, Qt::Key_Eacute, "\u00e9", '2', 0xE9},
      {"French a where US has q", 24, 'a', Qt::Key_A, "a", 'A', 'a'},
      {"French q where US has a", 38, 'q', Qt::Key_Q, "q", 'Q', 'q'},
      {"French comma where US has m", 58, ',', Qt::Key_Comma, ",", VK_OEM_COMMA, ','},
      {"German o umlaut where US has ;", 47, 0xF6, Qt::Key_Odiaeresis, "\u00f6", VK_OEM_1, 0xF6},
      {"German z where US has y", 29, 'z', Qt::Key_Z, "z", 'Z', 'z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    QString text = QString::fromUtf8(c.text);
    // This form of QKeyEvent carries native values: the X key code goes in as the scan code and
    // the keysym as the native virtual key. The Qt key alone could not tell which physical key was
    // pressed.
    QKeyEvent down(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.keycode, c.keysym, 0, text);
    QKeyEvent up(QEvent::KeyRelease, c.qtKey, Qt::NoModifier, c.keycode, c.keysym, 0, text);
    QCoreApplication::sendEvent(Client(child), &down);
    QCoreApplication::sendEvent(Client(child), &up);
    Pump();
    std::vector<std::pair<UINT, WPARAM>> got;
    for (const Logged& l : log)
      if (l.hwnd == child && (l.message == WM_KEYDOWN || l.message == WM_CHAR || l.message == WM_KEYUP))
        got.emplace_back(l.message, l.wParam);
    EXPECT_EQ((std::vector<std::pair<UINT, WPARAM>>{{WM_KEYDOWN, c.vk}, {WM_CHAR, c.ch}, {WM_KEYUP, c.vk}}), got);
    const Logged* keyDown = Last(log, WM_KEYDOWN, child);
    if (keyDown) {
      // Bits 16 to 23 of lParam hold the scan code. X key codes lie 8 above it, so key code 10
      // must arrive as 2.
      EXPECT_EQ((LPARAM)(c.keycode - 8), (keyDown->lParam >> 16) & 0xFF);
    }
  }
}

// Dead keys, compose sequences and input methods finish as commits.
TEST_F(Input, InputMethodCommitsBecomeCharacters) {
  SetFocus(child);
  QWidget* client = Client(child);
  // Qt sends input method events only to a widget with this attribute, and to the one that has the
  // focus.
  EXPECT_TRUE(client->testAttribute(Qt::WA_InputMethodEnabled));
  EXPECT_EQ(client, QApplication::focusWidget());
  // An input method asks for the cursor rectangle to place its window; the answer must be the
  // caret's position and size, here 2 by 14 at (30,40).
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle);
  CreateCaret(child, nullptr, 2, 14);
  SetCaretPos(30, 40);
  QCoreApplication::sendEvent(client, &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
  EXPECT_EQ(QRect(30, 40, 2, 14), query.value(Qt::ImCursorRectangle).toRect());
  DestroyCaret();
  log.clear();
  // A dead key being composed types nothing; the commit types its text.
  QInputMethodEvent preedit(QString::fromUtf8("\u00b4"), {});
  QCoreApplication::sendEvent(client, &preedit);
  QInputMethodEvent commit;
  commit.setCommitString(QString::fromUtf8("\u00e9"));
  QCoreApplication::sendEvent(client, &commit);
  QInputMethodEvent twoChars;
  twoChars.setCommitString(QString::fromUtf8("\u00eaa"));
  QCoreApplication::sendEvent(client, &twoChars);
  Pump();
  std::vector<WPARAM> chars;
  for (const Logged& l : log)
    if (l.message == WM_CHAR) {
      EXPECT_EQ(child, l.hwnd);
      chars.push_back(l.wParam);
    }
  // Three characters from two commits; an entry from the preedit would show up in front of them.
  EXPECT_EQ((std::vector<WPARAM>{0xE9, 0xEA, 'a'}), chars);
}

TEST_F(Input, KeyStateIsThatOfTheMessageAndAltMakesSystemKeys) {
  SetFocus(child);
  SHORT shiftAtMessage = 0;
  // Reads the key state while the message is being handled, as a program would. Returning false
  // leaves the message to its normal handling.
  tw.handler = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN && w == VK_F2) shiftAtMessage = GetKeyState(VK_SHIFT);
    return false;
  };
  QTest::keyPress(Client(child), Qt::Key_F2, Qt::ShiftModifier);
  Pump();
  // The top bit of the 16-bit state means that the key is down.
  EXPECT_TRUE(shiftAtMessage & 0x8000);
  QTest::keyRelease(Client(child), Qt::Key_F2, Qt::ShiftModifier);
  QTest::keyRelease(Client(child), Qt::Key_Shift, Qt::NoModifier);
  // Shift must be up again here, or it would colour the keys that follow.
  EXPECT_FALSE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  log.clear();
  QTest::keyClick(Client(child), Qt::Key_X, Qt::AltModifier);
  QTest::keyClick(Client(child), Qt::Key_F10);
  Pump();
  const Logged* sys = nullptr;
  for (const Logged& l : log)
    if (l.message == WM_SYSKEYDOWN && l.wParam == 'X') sys = &l;
  // The log is searched for 'X' by name because the Alt key itself and F10 can log WM_SYSKEYDOWN
  // as well.
  ASSERT_TRUE(sys);
  // Bit 29 says that Alt was held while the key went down.
  EXPECT_TRUE(sys->lParam & (1 << 29));
  EXPECT_TRUE(Last(log, WM_SYSCHAR));
  // F10 counts as a system key even without Alt, and being pressed last it is the last such entry.
  EXPECT_EQ((WPARAM)VK_F10, Last(log, WM_SYSKEYDOWN)->wParam);
  // An auto-repeated key says it was down before.
  log.clear();
  QKeyEvent first(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
  // The final argument marks the event as an auto-repeat.
  QKeyEvent again(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", true);
  QCoreApplication::sendEvent(Client(child), &first);
  QCoreApplication::sendEvent(Client(child), &again);
  Pump();
  ASSERT_EQ(2, Count(log, WM_KEYDOWN));
  // The log was cleared just before, so its first entry is the first press, with bit 30 still
  // unset.
  EXPECT_FALSE(log[0].lParam & (1 << 30));
  EXPECT_TRUE(Last(log, WM_KEYDOWN)->lParam & (1 << 30));
  QTest::keyRelease(Client(child), Qt::Key_B);
}

TEST_F(Input, WheelGoesToTheFocusWithItsDelta) {
  SetFocus(child);
  log.clear();
  // Sent to the top window although the child has the focus. The angle of -120 is one notch of the
  // wheel towards the user. The global point is left at zero, so the expected position can come
  // only from the local point.
  QWheelEvent wheel(QPointF(20, 30), QPointF(), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(Client(top), &wheel);
  Pump();
  const Logged* w = Last(log, WM_MOUSEWHEEL, child);
  ASSERT_TRUE(w);
  EXPECT_EQ(-120, GET_WHEEL_DELTA_WPARAM(w->wParam));
  // wParam holds two values: the delta in the high word and the key flags in the low word.
  EXPECT_EQ(MK_CONTROL, LOWORD(w->wParam));
  // A wheel message carries screen coordinates: 20 + 100 and 30 + 100 give (120,130).
  EXPECT_EQ(MAKELPARAM(120, 130), w->lParam);
  UINT lines = 0;
  EXPECT_TRUE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(3u, lines);
}

// Posts and Qt events take turns, and nothing is pumped until the end. Input dispatched at once
// would overtake the first posted message; input kept in a queue of its own would lose its place
// between the two.
TEST_F(Input, QtInputAndPostedMessagesKeepTheirOrder) {
  PostMessage(child, WM_USER + 1, 0, 0);
  QTest::mousePress(Client(child), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  PostMessage(child, WM_USER + 2, 0, 0);
  QTest::mouseRelease(Client(child), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  Pump();
  EXPECT_EQ((std::vector<UINT>{WM_USER + 1, WM_LBUTTONDOWN, WM_USER + 2, WM_LBUTTONUP}),
            Only(log, {WM_USER + 1, WM_LBUTTONDOWN, WM_USER + 2, WM_LBUTTONUP}, child));
}

TEST_F(Input, AProgramsOwnMessageLoopSeesQtInput) {
  // A raw loop: GetMessage lets Qt deliver the input first, then hands it out.
  QTimer::singleShot(0, [&] { QTest::mouseClick(Client(child), Qt::LeftButton, Qt::NoModifier, QPoint(3, 4)); });
  std::vector<UINT> seen;
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    if (msg.hwnd == child && (msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONUP))
      seen.push_back(msg.message);
    // The quit message makes GetMessage return 0, which ends the loop.
    if (msg.message == WM_LBUTTONUP) PostQuitMessage(0);
  }
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}), seen);
}

TEST_F(Input, WindowsChooseTheirCursors) {
  // The class cursor of "UiTestWhite" is the cross.
  HWND cross = Make(&tw, WS_CHILD | WS_VISIBLE, 260, 10, 50, 50, top, "UiTestWhite");
  // The new window lies right of the child, which ends at x = 250, so the two do not overlap.
  Move(Client(cross), QPoint(5, 5));
  EXPECT_EQ(Qt::CrossCursor, Client(cross)->cursor().shape());
  EXPECT_EQ(LoadCursor(nullptr, IDC_CROSS), GetCursor());
  // A window that answers WM_SETCURSOR chooses its own.
  tw.handler = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
    // Answers for this one window and its client area; the other windows share the handler and
    // must keep their usual cursors.
    if (m == WM_SETCURSOR && h == cross && LOWORD(l) == HTCLIENT) {
      SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
      *r = TRUE;
      // Tells the test window that the message is dealt with, so that default handling does not
      // put the class cursor back.
      return true;
    }
    return false;
  };
  Move(Client(cross), QPoint(6, 6));
  EXPECT_EQ(Qt::SizeHorCursor, Client(cross)->cursor().shape());
  // ShowCursor keeps a count and shows the pointer while it is zero or more: hiding takes it from
  // 0 to -1, and the call below brings it back to 0. The calls must balance, or the pointer stays
  // hidden for later tests.
  EXPECT_EQ(-1, ShowCursor(FALSE));
  EXPECT_EQ(Qt::BlankCursor, Client(cross)->cursor().shape());
  EXPECT_EQ(0, ShowCursor(TRUE));
  // A library's cursor from its resource folder.
  QTemporaryDir dir;
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::red);
  ASSERT_TRUE(image.save(dir.path() + "/hand.png"));
  // Each entry gives an id, a picture file and the hot spot. The second names a file that is not
  // in the folder; 13605, tried below, is in no entry at all. Both must give a null cursor.
  static const PfCursorEntry cursors[] = {{13603, "hand.png", 3, 4}, {13604, "missing.png", 0, 0}};
  RegisterCursorTable("UiTestLib", dir.path().toUtf8().constData(), cursors, 2);
  HCURSOR own = LoadCursor(nullptr, MAKEINTRESOURCE(13603));
  ASSERT_TRUE(own);
  EXPECT_EQ(nullptr, LoadCursor(nullptr, MAKEINTRESOURCE(13604)));
  EXPECT_EQ(nullptr, LoadCursor(nullptr, MAKEINTRESOURCE(13605)));
  // The pointer was last moved over `cross`, so the cursor set here shows on that window's widget.
  SetCursor(own);
  EXPECT_EQ(Qt::BitmapCursor, Client(cross)->cursor().shape());
  EXPECT_EQ(QPoint(3, 4), Client(cross)->cursor().hotSpot());
  UnregisterCursorTable("UiTestLib");
  // A library's icon from its resource folder, shared by every look-up.
  QImage face(16, 16, QImage::Format_ARGB32);
  face.fill(Qt::green);
  ASSERT_TRUE(face.save(dir.path() + "/tool.png"));
  static const PfIconEntry icons[] = {{13620, "tool.png"}, {13621, "missing.png"}};
  RegisterIconTable("UiTestLib", dir.path().toUtf8().constData(), icons, 2);
  HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(13620));
  ASSERT_TRUE(icon);
  // A second look-up must return the same handle, not a new icon.
  EXPECT_EQ(icon, LoadIcon(nullptr, MAKEINTRESOURCE(13620)));
  EXPECT_EQ(QColor(Qt::green), PfIconToImage(icon).pixelColor(5, 5));
  EXPECT_EQ(nullptr, LoadIcon(nullptr, MAKEINTRESOURCE(13621)));
  EXPECT_EQ(nullptr, LoadIcon(nullptr, MAKEINTRESOURCE(13622)));
  UnregisterIconTable("UiTestLib");
  // A library's cursor drawn in code.
  QImage drawn(16, 16, QImage::Format_ARGB32);
  drawn.fill(Qt::blue);
  PfRegisterCursorImage("UiTestDrawn", 13606, drawn, 7, 8);
  // An empty picture is registered on purpose, to see that the look-up below gives null and not a
  // blank cursor.
  PfRegisterCursorImage("UiTestDrawn", 13607, QImage(), 0, 0);
  HCURSOR made = LoadCursor(nullptr, MAKEINTRESOURCE(13606));
  ASSERT_TRUE(made);
  EXPECT_EQ(nullptr, LoadCursor(nullptr, MAKEINTRESOURCE(13607))) << "no picture, no cursor";
  SetCursor(made);
  EXPECT_EQ(Qt::BitmapCursor, Client(cross)->cursor().shape());
  EXPECT_EQ(QPoint(7, 8), Client(cross)->cursor().hotSpot());
  EXPECT_EQ(QColor(Qt::blue), Client(cross)->cursor().pixmap().toImage().pixelColor(3, 3));
  UnregisterCursorTable("UiTestDrawn");
  // Confinement keeps the reported pointer inside.
  RECT box{100, 100, 200, 200};
  ClipCursor(&box);
  // The point is outside the box on both axes. The right edge is exclusive, so x stops at 199; the
  // top edge is inclusive, so y stops at 100.
  SetCursorPos(500, 50);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(199, p.x);
  EXPECT_EQ(100, p.y);
  // The confinement would otherwise outlast this test and bend the pointer positions of the next
  // ones.
  ClipCursor(nullptr);
}

TEST_F(Input, TheCaretBlinksInItsWindow) {
  ASSERT_TRUE(CreateCaret(child, nullptr, 2, 14));
  EXPECT_TRUE(SetCaretPos(20, 30));
  EXPECT_TRUE(ShowCaret(child));
  POINT p;
  GetCaretPos(&p);
  EXPECT_EQ(20, p.x);
  // (20,30) is the caret's top left corner, so it is the pixel to look at in both grabs.
  QImage shot = PfGrabWindow(child);
  // Drawn inverted over white.
  EXPECT_EQ(qRgb(0, 0, 0), shot.pixel(20, 30) | 0xFF000000u);
  EXPECT_TRUE(HideCaret(child));
  shot = PfGrabWindow(child);
  EXPECT_NE(qRgb(0, 0, 0), shot.pixel(20, 30));
  EXPECT_GT(GetCaretBlinkTime(), 0u);
  EXPECT_TRUE(DestroyCaret());
  // With the caret destroyed there is nothing to show, and the call must report failure.
  EXPECT_FALSE(ShowCaret(child));
}

}  // namespace

#include <sys/resource.h>

namespace {

// User plus system time of the calling thread alone, so work on other threads does not count. Time
// spent asleep adds nothing, which is what lets the test tell waiting from spinning.
double ThreadCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_THREAD, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

TEST_F(Input, AProgramsOwnLoopSleepsWhileNothingHappens) {
  // A timer 300 ms away; the loop must wait for it without spinning.
  SetTimer(child, 9, 300, nullptr);
  double before = ThreadCpuSeconds();
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    DispatchMessage(&msg);
    // The timer repeats, so its first message ends the loop, and it is then killed before the time
    // is checked.
    if (msg.message == WM_TIMER && msg.wParam == 9) break;
  }
  KillTimer(child, 9);
  // A loop that polled without rest would burn close to the whole 0.3 s wait. Half of that leaves
  // room for the real work of a slow machine.
  EXPECT_LT(ThreadCpuSeconds() - before, 0.15);
  // Back in Qt's loop, a timer is still served.
  SetTimer(child, 10, 20, nullptr);
  log.clear();
  QTest::qWait(200);
  KillTimer(child, 10);
  // A 20 ms timer could fire about ten times in 200 ms, but one message is enough to show that it
  // is served, and a busy machine may deliver fewer.
  EXPECT_GE(Count(log, WM_TIMER, child), 1);
}

}  // namespace
