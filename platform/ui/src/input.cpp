// Activation, focus and capture; keyboard and mouse input as messages; key
// state; cursors and carets.
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <QWheelEvent>
#include <array>
#include <atomic>
#include <deque>
#include <set>
#include <string_view>

#include "platform/graphics_qt.h"
#include "widgets.h"

namespace pfui {

namespace {

// Turns Qt's mouse, wheel, key and input method events into window messages and keeps the active,
// focus and capture windows, the key state, the cursor and the caret. Events first update the live
// key array; PostInput then queues a copy of it beside the message, and InputTaken makes that copy
// the synchronous state when the message is taken. TranslateHook later pairs a key press with the
// text Qt gave for it. Handlers run inside SendMessage and may change focus, activation or destroy
// windows, so globals are set before sending and handles are checked again afterwards. Cursor and
// icon tables are kept separately, under Lock().
HWND g_active = nullptr;
HWND g_focus = nullptr;
HWND g_capture = nullptr;
HWND g_cursorWindow = nullptr;  // the window the mouse was last over
// While this is set, an ActivateInternal call made from a message handler returns at once, so
// activations don't nest.
bool g_activating = false;
std::array<BYTE, 256> g_keys{};      // now: bit 0x80 down, bit 1 toggled
std::array<BYTE, 256> g_syncKeys{};  // as of the input message taken last

// The key state that goes with each input message in the queue; it becomes
// the state GetKeyState reports once the message is taken.
struct InputState {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::array<BYTE, 256> keys;
};
std::deque<InputState> g_inputStates;

void PostInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The copy is taken after the event has been applied to g_keys and before the message is posted,
  // so it is there by the time the message can be taken.
  g_inputStates.push_back(InputState{hwnd, message, wParam, lParam, g_keys});
  // Messages that are never matched would let the queue grow without end. A message whose entry
  // was dropped here leaves g_syncKeys as it was.
  if (g_inputStates.size() > 512) g_inputStates.pop_front();
  PostMessage(hwnd, message, wParam, lParam);
}

// Double clicks are the layer's own: a second press of the same button in
// the same window, soon and near enough.
struct Click {
  HWND hwnd = nullptr;
  Qt::MouseButton button = Qt::NoButton;
  ulong time = 0;
  POINT pt{0, 0};
};
// The first press of a possible double click; it is reset once a second press has completed the
// pair.
Click g_lastClick;
// Tells OnMouse that the mouse event before this one was a press, so that a double click event
// right behind it can be dropped.
bool g_lastWasPress = false;
POINT g_cursorPos{0, 0};
bool g_clip = false;
RECT g_clipRect{};

// The text Qt gave for a key press, held until TranslateHook sees the message. Window, key and
// lParam together identify the press.
struct KeyText {
  HWND hwnd;
  WPARAM vk;
  LPARAM lParam;
  std::u32string text;
};
std::deque<KeyText> g_keyTexts;

// An HCURSOR is a pointer to one of these: ApplyCursor casts the handle straight back, so other
// values must not be passed as cursors.
struct CursorObj {
  QCursor cursor;
};
HCURSOR g_cursor = nullptr;
// The cursor shows while this is 0 or more.
int g_showCount = 0;

struct Caret {
  HWND owner = nullptr;
  QSize size;
  POINT pos{0, 0};
  // The caret can show only at 0. A new caret starts at 1 and so stays hidden until the first
  // ShowCaret.
  int hideCount = 1;
  // The half of the blink cycle the caret is in; true is the visible half.
  bool phase = true;
  QTimer* timer = nullptr;
};
Caret g_caret;

WPARAM MkFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  WPARAM mk = 0;
  if (buttons & Qt::LeftButton) mk |= MK_LBUTTON;
  if (buttons & Qt::RightButton) mk |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) mk |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) mk |= MK_SHIFT;
  if (mods & Qt::ControlModifier) mk |= MK_CONTROL;
  return mk;
}

// Brings the modifier keys in line with what the event reports. Calling it for every event is
// harmless, since SetKeyDown flips the toggle bit only when a key goes from up to down.
void SetModifiers(Qt::KeyboardModifiers mods) {
  SetKeyDown(VK_SHIFT, mods & Qt::ShiftModifier);
  SetKeyDown(VK_CONTROL, mods & Qt::ControlModifier);
  SetKeyDown(VK_MENU, mods & Qt::AltModifier);
}

void SetButtons(Qt::MouseButtons b) {
  SetKeyDown(VK_LBUTTON, b & Qt::LeftButton);
  SetKeyDown(VK_RBUTTON, b & Qt::RightButton);
  SetKeyDown(VK_MBUTTON, b & Qt::MiddleButton);
}

// Names a key from Qt's key code, for events whose native codes gave nothing. Shifted symbols go
// to the key that carries them on a US keyboard: Key_Exclam gives '1' and Key_Colon gives
// VK_OEM_1. 0 means no virtual key.
int VkFromQt(int key, Qt::KeyboardModifiers mods) {
  bool keypad = mods & Qt::KeypadModifier;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  // The keypad flag separates the two sets of digits: 7 gives VK_NUMPAD0 + 7 from the keypad and
  // '7' from the digit row.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Clear: return VK_CLEAR;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Help: return VK_HELP;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

// The key at a position of the main block, by its scan code (the X key code
// less 8), as the US layout names it; 0 outside that block.
int VkAtPosition(DWORD scan) {
  static const char letters1[] = "QWERTYUIOP", letters2[] = "ASDFGHJKL", letters3[] = "ZXCVBNM";
  // The row runs 1 to 9 and then 0, so 0x02 gives '1', 0x0A gives '9' and 0x0B needs its own case.
  if (scan >= 0x02 && scan <= 0x0B) return scan == 0x0B ? '0' : (int)('1' + scan - 0x02);
  // The letter rows are indexed by distance from their first key: 0x15 is 5 past 0x10 and gives
  // 'Y'.
  if (scan >= 0x10 && scan <= 0x19) return letters1[scan - 0x10];
  if (scan >= 0x1E && scan <= 0x26) return letters2[scan - 0x1E];
  if (scan >= 0x2C && scan <= 0x32) return letters3[scan - 0x2C];
  switch (scan) {
    case 0x0C: return VK_OEM_MINUS;
    case 0x0D: return VK_OEM_PLUS;
    case 0x1A: return VK_OEM_4;
    case 0x1B: return VK_OEM_6;
    case 0x27: return VK_OEM_1;
    case 0x28: return VK_OEM_7;
    case 0x29: return VK_OEM_3;
    case 0x2B: return VK_OEM_5;
    case 0x33: return VK_OEM_COMMA;
    case 0x34: return VK_OEM_PERIOD;
    case 0x35: return VK_OEM_2;
    case 0x56: return 0xE2;  // the extra key beside the left Shift (VK_OEM_102)
    default: return 0;
  }
}

// The virtual key of a key of the main block under the active layout, from
// its native codes: a key whose symbol is a Latin letter is that letter (the
// A of a French keyboard sits where the US one has Q); the digit row gives
// its digits whatever it prints ("&" of a French keyboard is '1'); a key
// whose symbol is punctuation of the US OEM keys is that key; any other
// (accented letters, symbols reached with AltGr) is named by its position.
// 0 when the event has no native codes (keys made by programs).
int VkFromNative(quint32 scanCode, quint32 keysym, Qt::KeyboardModifiers mods) {
  // Below 8 the subtraction would wrap around, as the type is unsigned.
  if (scanCode < 8) return 0;
  DWORD scan = scanCode - 8;
  int position = VkAtPosition(scan);
  // Arrows, function keys, the keypad and the space bar have no position here, and the 0 sends
  // OnKey on to VkFromQt.
  if (!position) return 0;
  // Clearing bit 0x20 makes the letter upper case: 'a' (0x61) becomes 'A' (0x41), the value of its
  // virtual key.
  if ((keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z')) return (int)(keysym & ~0x20u);
  // This has to come before the punctuation table. A '-' printed on the key at scan 0x07 stays '6'
  // and doesn't become VK_OEM_MINUS.
  if (scan >= 0x02 && scan <= 0x0B) return position;
  if (!(mods & Qt::GroupSwitchModifier) && keysym < 0x80) {
    // The two arrays run in parallel: each string holds the plain and shifted symbol of the key at
    // the same index. A '-' typed at scan 0x35 gives VK_OEM_MINUS, where the position alone would
    // give VK_OEM_2.
    static const std::string_view oem[] = {"-_", "=+", "[{", "]}", ";:", "'\"", "`~", "\\|", ",<", ".>", "/?"};
    static const int oemVk[] = {VK_OEM_MINUS, VK_OEM_PLUS, VK_OEM_4,     VK_OEM_6,      VK_OEM_1, VK_OEM_7,
                                VK_OEM_3,     VK_OEM_5,    VK_OEM_COMMA, VK_OEM_PERIOD, VK_OEM_2};
    for (size_t i = 0; i < std::size(oem); ++i)
      if (oem[i].find((char)keysym) != std::string_view::npos) return oemVk[i];
  }
  return position;
}

// Characters of a key without a text of its own (keys made by programs).
std::u32string FallbackText(WPARAM vk) {
  // Shift and Caps Lock are read as of the message being translated, not as they are now, because
  // the user may have typed on since.
  bool shift = g_syncKeys[VK_SHIFT] & 0x80;
  bool caps = g_syncKeys[VK_CAPITAL] & 1;
  // Shift and Caps Lock cancel each other out: with both on, 'A' (65) becomes 65 + 32 = 97, 'a'.
  if (vk >= 'A' && vk <= 'Z') return std::u32string(1, (shift != caps) ? (char32_t)vk : (char32_t)(vk + 32));
  if (vk >= '0' && vk <= '9' && !shift) return std::u32string(1, (char32_t)vk);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return std::u32string(1, (char32_t)('0' + vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return U" ";
    case VK_RETURN: return U"\r";
    case VK_BACK: return U"\b";
    case VK_TAB: return U"\t";
    case VK_ESCAPE: return U"\x1b";
    case VK_ADD: return U"+";
    case VK_SUBTRACT: return U"-";
    case VK_MULTIPLY: return U"*";
    case VK_DIVIDE: return U"/";
    case VK_DECIMAL: return U".";
    case VK_OEM_MINUS: return shift ? U"_" : U"-";
    case VK_OEM_PLUS: return shift ? U"+" : U"=";
    case VK_OEM_COMMA: return shift ? U"<" : U",";
    case VK_OEM_PERIOD: return shift ? U">" : U".";
    default: return U"";
  }
}

// Right and bottom are exclusive, so a clip from 10 to 20 allows 10 to 19. The inner max keeps the
// upper bound from falling below the lower one for an empty rectangle, which std::clamp doesn't
// allow.
void ClampToClip(POINT& p) {
  if (!g_clip) return;
  p.x = std::clamp<LONG>(p.x, g_clipRect.left, std::max(g_clipRect.left, g_clipRect.right - 1));
  p.y = std::clamp<LONG>(p.y, g_clipRect.top, std::max(g_clipRect.top, g_clipRect.bottom - 1));
}

void StartCaretTimer() {
  if (!g_caret.timer) {
    // A QTimer belongs to the thread that makes it, so only the interface thread may create this
    // one. It is kept and reused by later carets.
    if (!OnUiThread()) return;
    g_caret.timer = new QTimer;
    QObject::connect(g_caret.timer, &QTimer::timeout, [] {
      g_caret.phase = !g_caret.phase;
      UpdateCaretWidget();
    });
  }
  // Blinking starts in the visible half, so a caret that has just been shown is seen at once.
  g_caret.phase = true;
  g_caret.timer->start((int)GetCaretBlinkTime());
}

}  // namespace

// Set on the interface thread while device threads take their messages.
std::atomic<PfInputSeenHook> g_inputSeen{nullptr};

void InputTaken(const MSG* msg) {
  // Only the input this layer posts is remembered; other threads' queues
  // take other messages and must not touch the interface thread's state.
  const UINT m = msg->message;
  if (!(m >= WM_KEYFIRST && m <= WM_KEYLAST) && !(m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL)) return;
  const PfInputSeenHook seen = g_inputSeen.load(std::memory_order_acquire);
  // The hook hears of mouse input and key presses, but not of key releases or characters.
  if (seen && ((m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL) || m == WM_KEYDOWN || m == WM_SYSKEYDOWN)) seen(msg);
  // The oldest entry equal in all four fields is the one that belongs to this message.
  for (auto it = g_inputStates.begin(); it != g_inputStates.end(); ++it) {
    if (it->hwnd == msg->hwnd && it->message == msg->message && it->wParam == msg->wParam &&
        it->lParam == msg->lParam) {
      g_syncKeys = it->keys;
      // Entries are in posting order, so those ahead of the match belong to messages that were
      // passed over; they go with it.
      g_inputStates.erase(g_inputStates.begin(), it + 1);
      return;
    }
  }
}

// Changes the live state only; GetKeyState sees it once the matching message has been taken. Key
// 0, which the mapping functions use for none, is ignored.
void SetKeyDown(int vk, bool down) {
  if (vk <= 0 || vk > 255) return;
  BYTE& k = g_keys[(size_t)vk];
  bool was = k & 0x80;
  // Pressing and releasing Caps Lock twice takes its byte from 0x00 to 0x81, 0x01, 0x80 and back
  // to 0x00. Auto-repeat finds the key already down and leaves the toggle alone.
  if (down && !was) k ^= 1;  // toggles on each press
  k = (BYTE)((k & 1) | (down ? 0x80 : 0));
}

// ---------------------------------------------------------------------------
// Activation and focus.

std::multiset<HWND>& RequestedActivations() {
  // A multiset, because a window can be requested again before Qt has reported the first request.
  // It is never deleted, so it can still be used while statics are being destroyed at exit.
  static auto* s = new std::multiset<HWND>;
  return *s;
}

// Handles Qt's report that a frame became active. A report that answers a request from
// ActivateInternal uses up one entry and ends here; others count as a click by the user.
void OnQtActivated(HWND hwnd) {
  auto& requested = RequestedActivations();
  auto it = requested.find(hwnd);
  if (it != requested.end()) {
    requested.erase(it);
    return;
  }
  // A window disabled by its modal dialog hands the activation to that
  // dialog, which comes back above it.
  if (!IsWindowEnabled(hwnd)) {
    HWND popup = GetLastActivePopup(hwnd);
    // GetLastActivePopup gives the window itself when it has no usable popup; then there is
    // nothing to hand the activation to.
    if (popup == hwnd || !IsWindowEnabled(popup)) return;
    hwnd = popup;
    if (Win* w = W(hwnd); w && w->frame) w->frame->raise();
  }
  if (GetActiveWindow() != hwnd) ActivateInternal(hwnd, WA_CLICKACTIVE);
}

// Makes the top-level window of hwnd the active one: the old window is told first, then the
// owners' records and the Qt frame are updated, and the new window is told last. A null hwnd
// leaves no window active and clears the focus.
void ActivateInternal(HWND hwnd, int how) {
  HWND top = hwnd ? TopLevelOf(hwnd) : nullptr;
  if (top == g_active || g_activating) return;
  g_activating = true;
  HWND old = g_active;
  // Set before any message goes out, so handlers that ask for the active window get the new one.
  g_active = top;
  if (old && IsWindow(old)) {
    SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), (LPARAM)top);
  }
  if (!top) {
    // WM_ACTIVATEAPP goes out only when activation passes between some window and none, not
    // between two windows of the layer.
    if (old && IsWindow(old)) SendMessage(old, WM_ACTIVATEAPP, FALSE, 0);
    if (g_focus) SetFocus(nullptr);
    g_activating = false;
    return;
  }
  if (!old) SendMessage(top, WM_ACTIVATEAPP, TRUE, 0);
  // Every owner up the chain records this window, so that OnQtActivated can find the dialog from
  // any disabled window below it.
  for (Win* w = W(top); w && w->owner; w = W(w->owner))
    if (Win* o = W(w->owner)) o->lastActivePopup = top;
  if (Win* w = W(top); w && w->frame) {
    w->frame->raise();
    if (!w->frame->isActiveWindow()) {
      // Qt reports the change later; that report is ours, not the user's.
      RequestedActivations().insert(top);
      w->frame->activateWindow();
    }
  }
  // Cleared before the new window is told, because its handlers often call SetFocus, which may
  // have to activate a window in turn.
  g_activating = false;
  // Each handler may destroy the window, so it is checked before both messages.
  if (IsWindow(top)) SendMessage(top, WM_NCACTIVATE, TRUE, 0);
  if (IsWindow(top)) SendMessage(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top) ? 1 : 0), (LPARAM)old);
}

// Takes capture, focus, caret and activation away from a window while it can still receive
// messages. Capture and focus are also taken when one of its children holds them.
void OnWindowDestroying(HWND hwnd) {
  if (g_capture && (g_capture == hwnd || IsChild(hwnd, g_capture))) ReleaseCapture();
  if (g_focus && (g_focus == hwnd || IsChild(hwnd, g_focus))) {
    HWND old = g_focus;
    // Cleared before WM_KILLFOCUS, so the handler finds no focus window rather than one that is
    // going away.
    g_focus = nullptr;
    SendMessage(old, WM_KILLFOCUS, 0, 0);
  }
  if (g_caret.owner == hwnd) DestroyCaret();
  if (g_active == hwnd) {
    Win* w = W(hwnd);
    HWND owner = w ? w->owner : nullptr;
    SendMessage(hwnd, WM_NCACTIVATE, FALSE, 0);
    SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, (LPARAM)owner);
    // With no active window recorded, ActivateInternal doesn't send the dying window its
    // deactivation messages a second time.
    g_active = nullptr;
    if (owner && IsWindowVisible(owner)) ActivateInternal(owner, WA_ACTIVE);
  }
}

// Forgets a handle without sending messages. The queued key texts and key states go too, and
// erasing by value removes all pending activation requests for the window.
void ClearHandleRefs(HWND hwnd) {
  if (g_active == hwnd) g_active = nullptr;
  if (g_focus == hwnd) g_focus = nullptr;
  if (g_capture == hwnd) g_capture = nullptr;
  if (g_cursorWindow == hwnd) g_cursorWindow = nullptr;
  RequestedActivations().erase(hwnd);
  if (g_caret.owner == hwnd) g_caret.owner = nullptr;
  std::erase_if(g_keyTexts, [&](const KeyText& k) { return k.hwnd == hwnd; });
  std::erase_if(g_inputStates, [&](const InputState& k) { return k.hwnd == hwnd; });
}

// ---------------------------------------------------------------------------
// Mouse and keys from the widgets.

void OnMouse(ClientWidget* cw, QEvent* event) {
  auto* me = static_cast<QMouseEvent*>(event);
  HWND src = cw->hwnd;
  // Buttons and modifiers are recorded before the early returns below, so GetAsyncKeyState is
  // right even when the event is dropped.
  SetButtons(me->buttons());
  SetModifiers(me->modifiers());
  // Floor, not a cast: -0.5 must become -1, which is outside the window, and not 0, which is
  // inside.
  POINT screen{(LONG)std::floor(me->position().x()), (LONG)std::floor(me->position().y())};
  ClientToScreen(src, &screen);
  ClampToClip(screen);
  g_cursorPos = screen;
  // While a drag runs, it takes the input and no mouse message is posted.
  if (DragRunning()) {
    OnDragInput();
    return;
  }
  // A capture window gets the event wherever the pointer is.
  HWND target = g_capture;
  if (!target) {
    target = src;
    Win* w = W(src);
    POINT local{screen.x, screen.y};
    ScreenToClient(src, &local);
    RECT c = w ? ClientRectOf(w) : RECT{};
    if (!PtInRect(&c, local)) {
      // Qt keeps a pressed button's moves on the widget; the platform sends
      // them to the window under the mouse.
      if (HWND under = WindowFromPoint(screen)) target = under;
    }
  }
  // A disabled child takes no input; a move over it goes to the nearest
  // enabled window it lies in, as to the window under the pointer (so that a
  // bar shows the tip of its disabled button). Presses are still dropped.
  if (IsWindow(target) && !IsWindowEnabled(target) && event->type() == QEvent::MouseMove && !g_capture) {
    HWND up = target;
    while (up && (GetWindowLong(up, GWL_STYLE) & WS_CHILD) && !IsWindowEnabled(up)) up = GetParent(up);
    if (up && up != target && IsWindowEnabled(up)) target = up;
  }
  if (!IsWindow(target) || !IsWindowEnabled(target)) return;
  POINT pt = screen;
  ScreenToClient(target, &pt);
  UINT msg = WM_MOUSEMOVE;
  Qt::MouseButton b = me->button();
  // The messages of each button follow one another: down, then up at + 1 and double click at + 2.
  // For the left button these are 0x201, 0x202 and 0x203.
  int base = b == Qt::RightButton ? WM_RBUTTONDOWN : b == Qt::MiddleButton ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
  bool press = false;
  // Saved before the next line overwrites it with the present event's type.
  bool wasPress = g_lastWasPress;
  g_lastWasPress = event->type() == QEvent::MouseButtonPress;
  if (event->type() == QEvent::MouseButtonDblClick && wasPress) return;  // that press was taken already
  if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
    press = true;
    bool second = event->type() == QEvent::MouseButtonDblClick;
    if (!second && g_lastClick.hwnd == target && g_lastClick.button == b) {
      ulong interval = (ulong)QApplication::doubleClickInterval();
      // The distance is measured either way from the first press, so half of the metric applies: a
      // width of 4 allows 2 pixels to each side.
      second = me->timestamp() - g_lastClick.time <= interval &&
               std::abs(screen.x - g_lastClick.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(screen.y - g_lastClick.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    }
    if (second) {
      // A class without CS_DBLCLKS gets a second ordinary press instead of a double click.
      msg = (ClassStyle(target) & CS_DBLCLKS) ? (UINT)base + 2 : (UINT)base;
      // Forgetting the pair makes a third quick press a first one again, so three presses give one
      // double click and not two.
      g_lastClick = Click{};
    } else {
      msg = (UINT)base;
      g_lastClick = Click{target, b, (ulong)me->timestamp(), screen};
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    msg = (UINT)base + 1;
  }
  // A press in a window that isn't under the active top-level window first asks the target whether
  // to activate. With a capture set, neither that question nor the notices to the parents are
  // sent.
  if (press && !g_capture) {
    HWND top = TopLevelOf(target);
    if (top && top != g_active) {
      LRESULT r = SendMessage(target, WM_MOUSEACTIVATE, (WPARAM)top, MAKELPARAM(HTCLIENT, msg));
      if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) ActivateInternal(top, WA_CLICKACTIVE);
      // The two "eat" answers drop the press itself, whether or not the window was activated.
      if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
    }
    // Ancestors hear of the press.
    if (!(ExStyle(target) & 0x4L)) {
      // Each parent gets the point in its own client coordinates. A window with extended style bit
      // 0x4 ends the chain, at the target or at any parent.
      for (Win* w = W(target); w && w->parent; w = W(w->parent)) {
        POINT pp = screen;
        ScreenToClient(w->parent, &pp);
        SendMessage(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(msg, 0), MAKELPARAM(pp.x, pp.y));
        if (ExStyle(w->parent) & 0x4L) break;
      }
    }
    // The messages just sent may have led to the target's destruction.
    if (!IsWindow(target)) return;
  }
  // Set before WM_SETCURSOR, because a SetCursor call in that handler applies to this window
  // through ApplyCursor.
  g_cursorWindow = target;
  if (!g_capture) SendMessage(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(HTCLIENT, msg));
  // The point is relative to the target and can be negative under capture; each coordinate keeps
  // 16 bits, so -1 travels as 0xFFFF.
  PostInput(target, msg, MkFlags(me->buttons(), me->modifiers()), MAKELPARAM(pt.x, pt.y));
}

void OnWheel(ClientWidget* cw, QEvent* event) {
  auto* we = static_cast<QWheelEvent*>(event);
  SetModifiers(we->modifiers());
  POINT screen{(LONG)we->position().x(), (LONG)we->position().y()};
  ClientToScreen(cw->hwnd, &screen);
  int delta = we->angleDelta().y();
  // Purely horizontal scrolling has no message here.
  if (delta == 0) return;
  // The wheel follows the keyboard focus, not the pointer; the window under the pointer gets it
  // only when nothing has the focus.
  HWND target = g_focus ? g_focus : cw->hwnd;
  WPARAM mk = MkFlags(we->buttons(), we->modifiers());
  // The signed delta fills the high word, so -120 is stored as 0xFF88. Unlike in OnMouse, the
  // point stays in screen coordinates.
  PostInput(target, WM_MOUSEWHEEL, MAKEWPARAM(mk, (WORD)(SHORT)delta), MAKELPARAM(screen.x, screen.y));
}

void OnKey(ClientWidget* cw, QEvent* event) {
  auto* ke = static_cast<QKeyEvent*>(event);
  bool down = event->type() == QEvent::KeyPress;
  int vk = VkFromNative(ke->nativeScanCode(), ke->nativeVirtualKey(), ke->modifiers());
  if (!vk) vk = VkFromQt(ke->key(), ke->modifiers());
  // Read before the two calls below change the array; afterwards every press would look like a
  // repeat.
  bool wasDown = vk && (g_keys[(size_t)vk] & 0x80);
  Qt::KeyboardModifiers mods = ke->modifiers();
  SetModifiers(mods);
  // Comes after SetModifiers, so that for a modifier key its own press or release decides,
  // whatever the event's modifier flags say.
  if (vk) SetKeyDown(vk, down);
  if (DragRunning()) {
    OnDragInput();
    return;
  }
  HWND target = g_focus ? g_focus : (g_active ? g_active : cw->hwnd);
  if (!IsWindow(target)) return;
  QString text = ke->text();
  if (!vk) {
    // A key without a code of its own (an accented letter): characters only.
    if (down)
      for (char32_t c : text.toUcs4()) PostMessage(target, WM_CHAR, c, 1);
    return;
  }
  bool alt = mods & Qt::AltModifier;
  // A key is a system key with Alt alone, for F10, or when no window has the focus. Alt together
  // with Ctrl stays an ordinary key.
  bool sys = (alt && !(mods & Qt::ControlModifier)) || vk == VK_F10 || !g_focus;
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  DWORD scan = ke->nativeScanCode() >= 8 ? (ke->nativeScanCode() - 8) & 0xFF : 0;
  // The low word is the repeat count 1, the scan code starts at bit 16, and bits 29, 30 and 31
  // stand for Alt, was down before, and release. For the key at scan 0x1E without Alt, a first
  // press gives 0x001E0001 and the release 0xC01E0001.
  LPARAM lp = 1 | (LPARAM)(scan << 16);
  if (alt) lp |= (LPARAM)1 << 29;
  if (!down || wasDown || ke->isAutoRepeat()) lp |= (LPARAM)1 << 30;
  if (!down) lp |= (LPARAM)1u << 31;
  lp &= 0xFFFFFFFF;
  if (down) {
    std::u32string chars;
    for (char32_t c : text.toUcs4()) chars += c;
    // Stored with the finished lParam, since TranslateHook compares it exactly. Releases have no
    // text to keep.
    g_keyTexts.push_back(KeyText{target, (WPARAM)vk, lp, chars});
    // If the text of a waiting press is dropped here, TranslateHook makes do with FallbackText.
    if (g_keyTexts.size() > 64) g_keyTexts.pop_front();
  }
  PostInput(target, msg, (WPARAM)vk, lp);
}

void OnInputMethod(ClientWidget* cw, QEvent* event) {
  auto* ie = static_cast<QInputMethodEvent*>(event);
  event->accept();
  // A finished composition (dead key, compose sequence, input method) is
  // typed text; the text being composed is the input method's to show.
  QString text = ie->commitString();
  if (text.isEmpty()) return;
  HWND target = g_focus ? g_focus : cw->hwnd;
  if (!IsWindow(target)) return;
  // One message for each code point, even above 0xFFFF. PostInput keeps the key state with each.
  for (char32_t c : text.toUcs4()) PostInput(target, WM_CHAR, (WPARAM)c, 1);
}

BOOL TranslateHook(const MSG* msg) {
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  std::u32string text;
  bool found = false;
  for (auto it = g_keyTexts.begin(); it != g_keyTexts.end(); ++it) {
    if (it->hwnd == msg->hwnd && it->vk == msg->wParam && it->lParam == msg->lParam) {
      text = it->text;
      // Presses ahead of the match were never translated; their texts are dropped along with it.
      g_keyTexts.erase(g_keyTexts.begin(), it + 1);
      found = true;
      break;
    }
  }
  WPARAM vk = msg->wParam;
  // Ctrl comes from the state that belongs to this message, and Alt from bit 29, which OnKey set.
  bool ctrl = g_syncKeys[VK_CONTROL] & 0x80, alt = (msg->lParam >> 29) & 1;
  if (ctrl && !alt && vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives the control characters 1 to 26, whatever Qt supplied: Ctrl+C is 'C'
    // - 'A' + 1 = 3.
    text = std::u32string(1, (char32_t)(vk - 'A' + 1));
  } else if (!found || text.empty()) {
    // Without a stored text the character is worked out from the key, except under Ctrl, where the
    // key then gives none.
    text = (ctrl && !alt) ? U"" : FallbackText(vk);
  }
  // Delete produces no character, even if the event carried a text for it.
  if (vk == VK_DELETE) text.clear();
  // The loop below posts to the front last character first: "ab" goes in as b and then a, and is
  // taken in the right order.
  UINT charMsg = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  // Characters come next, ahead of input that waits already.
  for (auto it = text.rbegin(); it != text.rend(); ++it)
    PfPostMessageFront(msg->hwnd, charMsg, (WPARAM)*it, msg->lParam);
  return text.empty() ? FALSE : TRUE;
}

HCURSOR ClassCursor(HWND hwnd) { return (HCURSOR)GetClassLongPtr(hwnd, GCLP_HCURSOR); }

// Puts the current cursor on the client widget of the window the mouse was last over. No cursor,
// or a negative show count, gives a blank one.
void ApplyCursor() {
  Win* w = g_cursorWindow ? W(g_cursorWindow) : nullptr;
  if (!w || !w->client) return;
  if (g_showCount < 0 || !g_cursor) {
    w->client->setCursor(Qt::BlankCursor);
  } else {
    w->client->setCursor(reinterpret_cast<CursorObj*>(g_cursor)->cursor);
  }
}

void UpdateCaretWidget() {
  Win* w = g_caret.owner ? W(g_caret.owner) : nullptr;
  if (!w || !w->client) return;
  QRect old = w->client->caret;
  w->client->caret = QRect(g_caret.pos.x, g_caret.pos.y, g_caret.size.width(), g_caret.size.height());
  w->client->caretOn = g_caret.hideCount == 0 && g_caret.phase;
  // Repaints the old and the new rectangle together, so a caret that moved leaves no trace at its
  // former place.
  w->client->update(old.united(w->client->caret));
}

}  // namespace pfui

using namespace pfui;

// The release store pairs with the acquire load in InputTaken: a thread that sees the hook also
// sees what was written before it was set.
void PfSetInputSeenHook(PfInputSeenHook hook) { g_inputSeen.store(hook, std::memory_order_release); }

// Returns the window active before the call. A null argument deactivates; an invalid handle
// changes nothing and gives null.
HWND SetActiveWindow(HWND hwnd) {
  HWND old = g_active;
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  ActivateInternal(hwnd, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() { return g_active; }
BOOL SetForegroundWindow(HWND hwnd) { return IsWindow(hwnd) ? (SetActiveWindow(hwnd), TRUE) : FALSE; }
HWND GetForegroundWindow() { return g_active; }

HWND GetLastActivePopup(HWND hwnd) {
  Win* w = W(hwnd);
  if (!w) return nullptr;
  // A popup since destroyed or hidden no longer counts, and the window itself is the answer.
  if (w->lastActivePopup && IsWindow(w->lastActivePopup) && IsWindowVisible(w->lastActivePopup))
    return w->lastActivePopup;
  return hwnd;
}

// Moves the focus, activating the window's top-level window first if needed, and returns the focus
// window as it was at entry.
HWND SetFocus(HWND hwnd) {
  HWND before = g_focus;
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (hwnd == g_focus) return before;
  if (hwnd) {
    HWND top = TopLevelOf(hwnd);
    if (top != g_active) ActivateInternal(top, WA_ACTIVE);
    // A handler run by the activation may have set the focus to this window already; then all its
    // messages have been sent.
    if (hwnd == g_focus) return before;
  }
  // Read again, because activation may have moved the focus since the value was saved at entry.
  HWND old = g_focus;
  g_focus = hwnd;
  if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, (WPARAM)hwnd, 0);
  // If the WM_KILLFOCUS handler moved the focus elsewhere, that later choice stands and hwnd isn't
  // told it has the focus.
  if (g_focus != hwnd) return before;
  if (hwnd) {
    SendMessage(hwnd, WM_SETFOCUS, (WPARAM)old, 0);
    // Qt's own focus follows only if the WM_SETFOCUS handler left the focus here.
    if (Win* w = W(hwnd); w && w->client && g_focus == hwnd) w->client->setFocus(Qt::OtherFocusReason);
  }
  return before;
}

HWND GetFocus() { return g_focus; }

HWND SetCapture(HWND hwnd) {
  HWND old = g_capture;
  // An invalid handle, null included, leaves the capture as it is; ReleaseCapture is the way to
  // end it.
  if (!IsWindow(hwnd)) return old;
  if (old == hwnd) return old;
  g_capture = hwnd;
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, (LPARAM)hwnd);
  return old;
}

BOOL ReleaseCapture() {
  HWND old = g_capture;
  // Cleared before the message, so a handler that calls ReleaseCapture again sends nothing more.
  g_capture = nullptr;
  if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return g_capture; }

namespace {
// Turns a state byte into the API's form: 0x81 becomes 0x8001, down and toggled. The left and
// right variants of Shift, Ctrl and Alt read the common key, the only one SetModifiers keeps.
SHORT StateOf(const std::array<BYTE, 256>& keys, int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE k = keys[(size_t)vk];
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) k = keys[VK_SHIFT];
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) k = keys[VK_CONTROL];
  if (vk == VK_LMENU || vk == VK_RMENU) k = keys[VK_MENU];
  return (SHORT)(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}
}  // namespace

SHORT GetKeyState(int vk) { return StateOf(g_syncKeys, vk); }

// Reads the live array, ahead of messages still waiting, and reports only the down bit.
SHORT GetAsyncKeyState(int vk) { return (SHORT)(StateOf(g_keys, vk) & 0x8000); }

BOOL GetKeyboardState(BYTE* keys) {
  if (!keys) return FALSE;
  for (size_t i = 0; i < 256; ++i) keys[i] = g_syncKeys[i];
  return TRUE;
}

// ---------------------------------------------------------------------------
// Cursors.

namespace {
struct CursorTable {
  std::string module;
  std::string folder;
  std::vector<PfCursorEntry> entries;
  QImage image;  // a cursor drawn in code: its one entry names no file
};
std::vector<CursorTable>& CursorTables() {
  static auto* t = new std::vector<CursorTable>;
  return *t;
}
// Keyed by number alone, so the first cursor loaded under a number serves all modules.
std::map<UINT, CursorObj*>& CursorCache() {
  static auto* c = new std::map<UINT, CursorObj*>;
  return *c;
}
}  // namespace

// The entries are copied, but their file names are only pointed to, so those strings must live
// until the table is unregistered.
void RegisterCursorTable(const char* module, const char* folder, const PfCursorEntry* entries, size_t count) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  CursorTables().push_back(
      CursorTable{module ? module : "", folder ? folder : "", {entries, entries + count}, QImage()});
}

void PfRegisterCursorImage(const char* module, UINT id, const QImage& image, int hotX, int hotY) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  CursorTables().push_back(CursorTable{module ? module : "", "", {PfCursorEntry{id, nullptr, hotX, hotY}}, image});
}

// Cursors loaded before stay in the cache, so handles already given out remain valid.
void UnregisterCursorTable(const char* module) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  std::string name = module ? module : "";
  std::erase_if(CursorTables(), [&](const CursorTable& t) { return t.module == name; });
}

HCURSOR LoadCursor(HINSTANCE, LPCTSTR name) {
  if (((ULONG_PTR)name >> 16) != 0) return nullptr;  // cursors are named by number here
  UINT id = (UINT)(ULONG_PTR)name;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto& cache = CursorCache();
  // The same number gives the same handle each time; callers share it.
  if (auto it = cache.find(id); it != cache.end()) return (HCURSOR)it->second;
  Qt::CursorShape shape;
  bool standard = true;
  // The standard numbers are settled here, before the registered tables are searched, so a table
  // can't replace them.
  switch (id) {
    case 32512: shape = Qt::ArrowCursor; break;
    case 32513: shape = Qt::IBeamCursor; break;
    case 32514: shape = Qt::WaitCursor; break;
    case 32515: shape = Qt::CrossCursor; break;
    case 32516: shape = Qt::UpArrowCursor; break;
    case 32642: shape = Qt::SizeFDiagCursor; break;
    case 32643: shape = Qt::SizeBDiagCursor; break;
    case 32644: shape = Qt::SizeHorCursor; break;
    case 32645: shape = Qt::SizeVerCursor; break;
    case 32646: shape = Qt::SizeAllCursor; break;
    case 32648: shape = Qt::ForbiddenCursor; break;
    case 32649: shape = Qt::PointingHandCursor; break;
    case 32650: shape = Qt::BusyCursor; break;
    case 32651: shape = Qt::WhatsThisCursor; break;
    default:
      standard = false;
      shape = Qt::ArrowCursor;
      break;
  }
  CursorObj* obj = nullptr;
  if (standard) {
    obj = new CursorObj{QCursor(shape)};
  } else {
    // A QPixmap needs the application object. The failure isn't cached, so a later call can
    // succeed.
    if (!qApp) return nullptr;
    for (const CursorTable& t : CursorTables()) {
      for (const PfCursorEntry& e : t.entries) {
        if (e.id != id || (!e.file && t.image.isNull())) continue;
        QPixmap pixmap = e.file ? QPixmap(QString::fromUtf8(t.folder.c_str()) + "/" + QString::fromUtf8(e.file))
                                : QPixmap::fromImage(t.image);
        // A matching entry whose image can't be read ends the search; later tables aren't tried.
        if (pixmap.isNull()) return nullptr;
        obj = new CursorObj{QCursor(pixmap, e.hotX, e.hotY)};
        break;
      }
      if (obj) break;
    }
    if (!obj) return nullptr;
  }
  cache[id] = obj;
  return (HCURSOR)obj;
}

namespace {
struct IconTable {
  std::string module;
  std::string folder;
  std::vector<PfIconEntry> entries;
};
std::vector<IconTable>& IconTables() {
  static auto* t = new std::vector<IconTable>;
  return *t;
}
std::map<UINT, HICON>& IconCache() {
  static auto* c = new std::map<UINT, HICON>;
  return *c;
}
}  // namespace

void RegisterIconTable(const char* module, const char* folder, const PfIconEntry* entries, size_t count) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  IconTables().push_back(IconTable{module ? module : "", folder ? folder : "", {entries, entries + count}});
}

void UnregisterIconTable(const char* module) {
  std::lock_guard<std::recursive_mutex> lock(Lock());
  std::string name = module ? module : "";
  std::erase_if(IconTables(), [&](const IconTable& t) { return t.module == name; });
}

// Takes the first registered entry with this number that names a file. Only icons made
// successfully are cached, so a failed load is tried again on the next call.
HICON LoadIcon(HINSTANCE, LPCTSTR name) {
  if (((ULONG_PTR)name >> 16) != 0) return nullptr;  // icons are named by number here
  UINT id = (UINT)(ULONG_PTR)name;
  std::lock_guard<std::recursive_mutex> lock(Lock());
  auto& cache = IconCache();
  if (auto it = cache.find(id); it != cache.end()) return it->second;
  for (const IconTable& t : IconTables())
    for (const PfIconEntry& e : t.entries) {
      if (e.id != id || !e.file) continue;
      QImage image(QString::fromUtf8(t.folder.c_str()) + "/" + QString::fromUtf8(e.file));
      if (image.isNull()) return nullptr;
      HICON icon = PfIconFromImage(image);
      if (icon) cache[id] = icon;
      return icon;
    }
  return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_cursor;
  g_cursor = cursor;
  ApplyCursor();
  return old;
}

HCURSOR GetCursor() { return g_cursor; }

// Calls add up: after two hides the count is -2, and it takes two shows to bring it to 0 and the
// cursor back.
int ShowCursor(BOOL show) {
  g_showCount += show ? 1 : -1;
  ApplyCursor();
  return g_showCount;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = g_cursorPos;
  return TRUE;
}

// The recorded position changes at once on any thread; the real pointer is moved only from the
// interface thread.
BOOL SetCursorPos(int x, int y) {
  POINT p{x, y};
  ClampToClip(p);
  g_cursorPos = p;
  if (OnUiThread()) QCursor::setPos(p.x, p.y);
  return TRUE;
}

BOOL ClipCursor(const RECT* rect) {
  g_clip = rect != nullptr;
  if (rect) {
    g_clipRect = *rect;
    // A position outside the new rectangle is pulled in now, without waiting for the next mouse
    // event.
    ClampToClip(g_cursorPos);
  }
  return TRUE;
}

BOOL GetClipCursor(LPRECT rect) {
  if (!rect) return FALSE;
  if (g_clip) {
    *rect = g_clipRect;
  } else {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return TRUE;
}

// ---------------------------------------------------------------------------
// Carets.

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
  if (!IsWindow(hwnd)) return FALSE;
  // There is one caret for the whole layer, so making a new one removes the one before, whichever
  // window owned it.
  DestroyCaret();
  g_caret.owner = hwnd;
  // A width of 0 or less gives the width of a border, and a height of 0 or less gives 16.
  g_caret.size = QSize(width > 0 ? width : GetSystemMetrics(SM_CXBORDER), height > 0 ? height : 16);
  g_caret.pos = POINT{0, 0};
  g_caret.hideCount = 1;
  return TRUE;
}

BOOL DestroyCaret() {
  if (!g_caret.owner) return FALSE;
  // Hidden and repainted while owner and rectangle are still known; once they are cleared,
  // UpdateCaretWidget could no longer reach the widget.
  g_caret.hideCount = 1;
  UpdateCaretWidget();
  if (g_caret.timer) g_caret.timer->stop();
  if (Win* w = W(g_caret.owner); w && w->client) {
    w->client->caretOn = false;
    w->client->caret = QRect();
  }
  g_caret.owner = nullptr;
  return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
  // A null hwnd stands for whichever window owns the caret. Showing a caret that is already shown
  // fails, which keeps the count from going below 0.
  if (!g_caret.owner || (hwnd && hwnd != g_caret.owner) || g_caret.hideCount == 0) return FALSE;
  // Only the call that brings the count to 0 starts the blinking; after two HideCaret calls that
  // is the second ShowCaret.
  if (--g_caret.hideCount == 0) StartCaretTimer();
  UpdateCaretWidget();
  return TRUE;
}

BOOL HideCaret(HWND hwnd) {
  if (!g_caret.owner || (hwnd && hwnd != g_caret.owner)) return FALSE;
  g_caret.hideCount++;
  UpdateCaretWidget();
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  if (!g_caret.owner) return FALSE;
  g_caret.pos = POINT{x, y};
  // A caret that moves is drawn in its visible half, so it can be followed while typing.
  g_caret.phase = true;
  UpdateCaretWidget();
  return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
  if (!g_caret.owner || !point) return FALSE;
  *point = g_caret.pos;
  return TRUE;
}

UINT GetCaretBlinkTime() {
  // Qt's flash time covers a full cycle, on and off, and the blink time is half of it: 1060 gives
  // 530. A flash time of 0 or less also gives 530.
  int flash = qApp ? QApplication::cursorFlashTime() : 1060;
  return flash > 0 ? (UINT)(flash / 2) : 530;
}
