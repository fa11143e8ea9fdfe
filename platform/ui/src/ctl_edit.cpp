// "Edit": single-line edits over a QLineEdit, multi-line ones over a
// QPlainTextEdit. Keys and clicks come as the window's messages (so a
// subclass sees WM_CHAR first) and are handed to the widget; its changes
// become EN_UPDATE and EN_CHANGE. Multi-line text is "\r\n" separated.
#include <strings.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

#include "ctl_internal.h"

namespace pfctl {
namespace {

// Implements the edit window class by keeping a Qt text widget behind each window and translating
// in both directions. EditProc creates the Edit state on WM_NCCREATE, Build makes the widget on
// WM_CREATE, and WM_NCDESTROY frees both. Input messages become Qt events sent straight to the
// widget; its signals come back through Changed, SyncBar and UpdateCaret, which notify the parent,
// set the scroll bar and move the system caret. WM_PAINT fills the background and renders the
// widget on top. Window style bits and widget properties describe the same state, so they have to
// be changed together.
class LineEdit : public QLineEdit {
 public:
  QRect Caret() const { return cursorRect(); }
};

// Makes the protected margin setter public, because EM_SETRECT expresses the formatting rectangle
// as viewport margins.
class PlainEdit : public QPlainTextEdit {
 public:
  using QPlainTextEdit::setViewportMargins;
};

// After Build exactly one of line and multi is set, and both stay null if there is no
// QApplication. They are plain views of the object that the widget member owns, so neither may be
// deleted directly.
struct Edit : Ctl {
  LineEdit* line = nullptr;
  PlainEdit* multi = nullptr;
  bool modified = false;
  bool quiet = false;  // changes made by the layer itself
  bool focus = false;
  // True from a button press until the release or the loss of capture; mouse moves outside that
  // span are ignored.
  bool tracking = false;
  int limit = 0;  // 0: none
  // The rectangle last sent with EM_SETRECT or EM_SETRECTNP, handed back by EM_GETRECT once
  // hasFormat is set.
  RECT format{};
  bool hasFormat = false;
};

bool Multi(HWND hwnd) { return GetWindowLongPtr(hwnd, GWL_STYLE) & ES_MULTILINE; }

// The combo box whose list is open, when the edit is that combo's field.
HWND DroppedCombo(HWND edit) {
  HWND parent = GetParent(edit);
  char cls[32] = {};
  // Window class names are case-insensitive, so the comparison is too.
  if (!parent || !GetClassName(parent, cls, sizeof cls) || strcasecmp(cls, WC_COMBOBOX) != 0) return nullptr;
  return SendMessage(parent, CB_GETDROPPEDSTATE, 0, 0) ? parent : nullptr;
}

bool ClosesList(WPARAM key) { return key == VK_RETURN || key == VK_ESCAPE; }

QString ToWidget(const QString& s) {
  QString t = s;
  // The widget counts a line break as one character: "a\r\nb" goes in as "a\nb", and Text turns it
  // back on the way out.
  t.replace("\r\n", "\n");
  return t;
}

QString Text(Edit* e) {
  if (e->line) return e->line->text();
  if (e->multi) {
    QString t = e->multi->toPlainText();
    t.replace("\n", "\r\n");
    return t;
  }
  return QString();
}

void UpdateCaret(HWND hwnd, Edit* e) {
  // The system caret is shared with other windows, so an edit without the focus must not move it.
  if (!e->focus) return;
  QRect r;
  if (e->line) r = e->line->Caret();
  // cursorRect is relative to the viewport, which margins shift inside the widget, while the caret
  // needs window coordinates.
  if (e->multi) r = e->multi->cursorRect().translated(e->multi->viewport()->pos());
  SetCaretPos(r.x() + r.width() / 2, r.y());
  (void)hwnd;
}

// A multi-line edit with WS_VSCROLL shows the text's position on the
// window's bar.
void SyncBar(HWND hwnd, Edit* e) {
  if (!e->multi || !(GetWindowLongPtr(hwnd, GWL_STYLE) & WS_VSCROLL)) return;
  QScrollBar* bar = e->multi->verticalScrollBar();
  // Windows lets the thumb reach nMax - nPage + 1, so the page is added to the maximum. With a Qt
  // maximum of 20 and a page of 10, nMax is 29 and the last thumb position is 20 again.
  // SIF_DISABLENOSCROLL greys the bar instead of hiding it when everything fits.
  SCROLLINFO si{sizeof si,
                SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                bar->minimum(),
                bar->maximum() + bar->pageStep() - 1,
                (UINT)bar->pageStep(),
                bar->value(),
                0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void Changed(HWND hwnd, Edit* e) {
  // The repaint is needed even for quiet changes; only the flag and the notifications are held
  // back.
  InvalidateRect(hwnd, nullptr, FALSE);
  if (e->quiet) return;
  // Set before the parent is told, so a handler that asks EM_GETMODIFY already sees the change.
  e->modified = true;
  Command(hwnd, EN_UPDATE);
  Command(hwnd, EN_CHANGE);
}

void Build(HWND hwnd, Edit* e) {
  // Without a QApplication no widget can exist; the window then keeps its text through
  // DefWindowProc. The other two tests stop a second build.
  if (!qApp || e->line || e->multi) return;
  DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
  if (style & ES_MULTILINE) {
    e->multi = new PlainEdit;
    e->multi->setFrameShape(QFrame::NoFrame);
    // Qt's own bars stay hidden because the window's bar does the showing; the hidden vertical one
    // still holds range and position for SyncBar.
    e->multi->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->multi->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e->multi->setLineWrapMode(style & (WS_HSCROLL | ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                                    : QPlainTextEdit::WidgetWidth);
    e->multi->setReadOnly(style & ES_READONLY);
    e->multi->document()->setDocumentMargin(1);
    // The lambdas keep raw hwnd and e. That works because e owns the widget, so the connections
    // end together with it.
    QObject::connect(e->multi, &QPlainTextEdit::textChanged, [hwnd, e] { Changed(hwnd, e); });
    QObject::connect(e->multi->verticalScrollBar(), &QScrollBar::rangeChanged, [hwnd, e] { SyncBar(hwnd, e); });
    QObject::connect(e->multi->verticalScrollBar(), &QScrollBar::valueChanged, [hwnd, e] {
      SyncBar(hwnd, e);
      InvalidateRect(hwnd, nullptr, FALSE);
    });
    QObject::connect(e->multi, &QPlainTextEdit::cursorPositionChanged, [hwnd, e] {
      // This may scroll the text, so the bar and the caret are brought up to date after it.
      e->multi->ensureCursorVisible();
      SyncBar(hwnd, e);
      UpdateCaret(hwnd, e);
      InvalidateRect(hwnd, nullptr, FALSE);
    });
    e->widget.reset(e->multi);
  } else {
    e->line = new LineEdit;
    e->line->setFrame(false);
    e->line->setReadOnly(style & ES_READONLY);
    if (style & ES_PASSWORD) e->line->setEchoMode(QLineEdit::Password);
    // The low two bits hold the alignment: 0 left, 1 centre, 2 right.
    UINT align = style & 3;
    e->line->setAlignment((align == ES_CENTER  ? Qt::AlignHCenter
                           : align == ES_RIGHT ? Qt::AlignRight
                                               : Qt::AlignLeft) |
                          Qt::AlignVCenter);
    e->line->setTextMargins(1, 0, 1, 0);
    QObject::connect(e->line, &QLineEdit::textChanged, [hwnd, e] { Changed(hwnd, e); });
    QObject::connect(e->line, &QLineEdit::cursorPositionChanged, [hwnd, e] {
      UpdateCaret(hwnd, e);
      InvalidateRect(hwnd, nullptr, FALSE);
    });
    QObject::connect(e->line, &QLineEdit::selectionChanged, [hwnd] { InvalidateRect(hwnd, nullptr, FALSE); });
    e->widget.reset(e->line);
  }
  e->widget->setFont(QFontOf(FontOf(e)));
  RECT rc;
  GetClientRect(hwnd, &rc);
  SizeWidget(e->widget.get(), QSize(rc.right, rc.bottom));
  char buf[4096];
  // Asks DefWindowProc directly for the text given at creation. A WM_GETTEXT sent to the window
  // would be answered from the widget, which is still empty.
  int n = (int)DefWindowProc(hwnd, WM_GETTEXT, sizeof buf, (LPARAM)buf);
  if (n > 0) {
    // Keeps the initial text from marking the edit as modified or sending notifications during
    // creation.
    e->quiet = true;
    if (e->line) e->line->setText(QString::fromUtf8(buf));
    if (e->multi) e->multi->setPlainText(ToWidget(QString::fromUtf8(buf)));
    e->quiet = false;
  }
}

// Hands a key to the widget as Qt input.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers mods, const QString& text = QString()) {
  if (!target) return;
  // The event lives on the stack, which is fine because sendEvent returns only after the widget
  // has handled it. No key release follows.
  QKeyEvent ev(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(target, &ev);
}

Qt::KeyboardModifiers Mods() {
  Qt::KeyboardModifiers m;
  // The high bit of the key state means the key is down; the low bit is only the toggle state.
  if (GetKeyState(VK_SHIFT) & 0x8000) m |= Qt::ShiftModifier;
  if (GetKeyState(VK_CONTROL) & 0x8000) m |= Qt::ControlModifier;
  return m;
}

// A negative start removes the selection and a negative end means the end of the text, so 0 and -1
// on five characters select 0 to 5. Larger values are cut to the length. The cursor lands on end,
// which may lie before start.
void SetSel(Edit* e, int start, int end) {
  if (e->line) {
    int len = (int)e->line->text().size();
    if (start < 0) {
      e->line->deselect();
      return;
    }
    if (end < 0 || end > len) end = len;
    start = std::min(start, len);
    if (start == end) {
      e->line->setCursorPosition(start);
    } else if (start < end) {
      e->line->setSelection(start, end - start);
    } else {
      // The length is negative here: start 4 and end 2 give -2, which selects characters 2 and 3
      // and leaves the cursor at 2.
      e->line->setSelection(start, end - start);
    }
  } else if (e->multi) {
    QTextCursor c = e->multi->textCursor();
    // The document counts a closing paragraph separator that is not part of the text, hence the
    // minus one.
    int len = e->multi->document()->characterCount() - 1;
    if (start < 0) {
      c.clearSelection();
    } else {
      if (end < 0 || end > len) end = len;
      c.setPosition(std::min(start, len));
      c.setPosition(end, QTextCursor::KeepAnchor);
    }
    e->multi->setTextCursor(c);
  }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Edit* e = Get<Edit>(hwnd);
  switch (message) {
    // Goes on to DefWindowProc, which stores the window text that Build reads later. The local e
    // stays null for this message.
    case WM_NCCREATE: Attach(hwnd, new Edit); break;
    case WM_CREATE:
      if (e) Build(hwnd, e);
      return 0;
    // Detach deletes the object e points to, so the case returns without touching it again.
    case WM_NCDESTROY: Detach(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      if (Multi(hwnd)) code |= DLGC_WANTALLKEYS;
      // Enter and Escape close an open list of the combo the edit belongs to.
      auto* m = (const MSG*)lParam;
      // lParam is null when the dialog only asks for general wishes. Claiming Enter and Escape
      // keeps the dialog from using them for its default and cancel buttons while the list is
      // open.
      if (m && m->message == WM_KEYDOWN && ClosesList(m->wParam) && DroppedCombo(hwnd)) code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_SIZE:
      if (e && e->widget) SizeWidget(e->widget.get(), QSize(LOWORD(lParam), HIWORD(lParam)));
      // A new height can change the page step without a range or value signal, so the bar is set
      // here as well.
      if (e) SyncBar(hwnd, e);
      return 0;
    case WM_VSCROLL: {
      if (!e || !e->multi) return 0;
      QScrollBar* bar = e->multi->verticalScrollBar();
      switch (LOWORD(wParam)) {
        case SB_LINEUP: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case SB_LINEDOWN: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case SB_PAGEUP: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case SB_PAGEDOWN: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case SB_TOP: bar->setValue(bar->minimum()); break;
        case SB_BOTTOM: bar->setValue(bar->maximum()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: bar->setValue((short)HIWORD(wParam)); break;
      }
      SyncBar(hwnd, e);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (e && e->multi) {
        QScrollBar* bar = e->multi->verticalScrollBar();
        // One notch forward is 120, so the value drops by 120 / 120 * 3 = 3 lines; setValue keeps
        // the result within the range.
        bar->setValue(bar->value() - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
        SyncBar(hwnd, e);
        InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case WM_SETFONT:
      if (!e) return 0;
      // The handle is kept, not copied, and read again when the caret is created, so the font has
      // to outlive its use here.
      e->font = (HFONT)wParam;
      if (e->widget) e->widget->setFont(QFontOf(FontOf(e)));
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return e ? (LRESULT)e->font : 0;
    case WM_SETTEXT: {
      // Keeps the window's own copy current; WM_GETTEXT falls back to it when there is no widget.
      DefWindowProc(hwnd, message, wParam, lParam);
      if (!e) return TRUE;
      QString t = Qs((const char*)lParam);
      if (e->line) e->line->setText(t);
      if (e->multi) e->multi->setPlainText(ToWidget(t));
      // Has to follow setText and setPlainText, whose change signals set the flag through Changed.
      e->modified = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case WM_GETTEXT:
      if (!e || !e->widget) break;
      return CopyOut(Utf8(Text(e)), (char*)lParam, (int)wParam);
    case WM_GETTEXTLENGTH:
      if (!e || !e->widget) break;
      // Counts UTF-8 bytes without the terminator, with a break as two: "é", a break and "b" make
      // 2 + 2 + 1 = 5.
      return (LRESULT)Utf8(Text(e)).size();
    case EM_LIMITTEXT:
      if (!e) return 0;
      e->limit = (int)wParam;
      // Zero lifts the limit, which for QLineEdit means its usual maximum of 32767. A multi-line
      // widget has no such property, so WM_CHAR checks limit itself.
      if (e->line) e->line->setMaxLength(wParam ? (int)std::min<WPARAM>(wParam, 32767) : 32767);
      return 0;
    case EM_GETLIMITTEXT: return e && e->limit ? e->limit : 30000;
    case EM_GETMODIFY: return e && e->modified;
    case EM_SETMODIFY:
      if (e) e->modified = wParam != 0;
      return 0;
    case EM_SETREADONLY: {
      DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
      style = wParam ? style | ES_READONLY : style & ~(DWORD)ES_READONLY;
      // WM_CHAR and WM_PAINT look at the style bit while the widget obeys its own flag, so both
      // are changed.
      SetWindowLongPtr(hwnd, GWL_STYLE, (LONG_PTR)style);
      if (e && e->line) e->line->setReadOnly(wParam);
      if (e && e->multi) e->multi->setReadOnly(wParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case EM_SETSEL:
      if (e) SetSel(e, (int)(INT_PTR)wParam, (int)lParam);
      return 0;
    case EM_GETSEL: {
      int s = 0, en = 0;
      if (e && e->line) {
        // selectionStart is -1 without a selection, so the cursor position stands in for both
        // ends.
        if (e->line->hasSelectedText()) {
          s = e->line->selectionStart();
          en = s + (int)e->line->selectedText().size();
        } else {
          s = en = e->line->cursorPosition();
        }
      } else if (e && e->multi) {
        QTextCursor c = e->multi->textCursor();
        s = c.selectionStart();
        en = c.selectionEnd();
      }
      if (wParam) *(DWORD*)wParam = (DWORD)s;
      if (lParam) *(DWORD*)lParam = (DWORD)en;
      return MAKELRESULT(s, en);
    }
    case EM_REPLACESEL:
      if (!e) return 0;
      // Inserting replaces the selected text. quiet is not set, so the parent hears of the change
      // as if it had been typed.
      if (e->line) e->line->insert(Qs((const char*)lParam));
      if (e->multi) e->multi->insertPlainText(ToWidget(Qs((const char*)lParam)));
      return 0;
    case EM_SCROLLCARET:
      if (e && e->multi) e->multi->ensureCursorVisible();
      return 1;
    case EM_UNDO:
    case WM_USER + 0x1000:
      if (e && e->line) e->line->undo();
      if (e && e->multi) e->multi->undo();
      return 1;
    case EM_CANUNDO:
      return e && ((e->line && e->line->isUndoAvailable()) || (e->multi && e->multi->document()->isUndoAvailable()));
    case EM_GETLINECOUNT: return e && e->multi ? e->multi->document()->blockCount() : 1;
    case EM_SETRECT:
    case EM_SETRECTNP:
      if (e && lParam) {
        e->format = *(const RECT*)lParam;
        e->hasFormat = true;
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Turns the rectangle into distances from the client edges: in a 200 by 50 client, (2, 3,
        // 190, 48) gives margins 2, 3, 10 and 2.
        QMargins m(e->format.left, e->format.top, rc.right - e->format.right, rc.bottom - e->format.bottom);
        if (e->line) e->line->setTextMargins(m);
        if (e->multi) e->multi->setViewportMargins(m);
        if (message == EM_SETRECT) InvalidateRect(hwnd, nullptr, FALSE);
      }
      return 0;
    case EM_CHARFROMPOS: {
      // The character nearest a client point (low word) and its line (high word).
      if (!e || !e->widget) return (LRESULT)-1;
      QPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (e->line) return MAKELRESULT((WORD)e->line->cursorPositionAt(pt), 0);
      QTextCursor c = e->multi->cursorForPosition(pt - e->multi->viewport()->pos());
      // In "ab\r\ncd" the "d" is at widget position 4 in block 1, which gives 5, its index in the
      // text the window hands out.
      int index = c.position() + c.blockNumber();  // each earlier line break counts twice as "\r\n"
      return MAKELRESULT((WORD)index, (WORD)c.blockNumber());
    }
    case EM_GETRECT:
      if (lParam) {
        if (e && e->hasFormat) {
          *(RECT*)lParam = e->format;
        } else {
          GetClientRect(hwnd, (RECT*)lParam);
        }
      }
      return 0;
    case WM_SETFOCUS:
      if (!e) return 0;
      // Must be set before UpdateCaret, which does nothing without it. The caret in turn has to be
      // created before it can be placed and shown.
      e->focus = true;
      CreateCaret(hwnd, nullptr, 1, LineHeight(FontOf(e)));
      UpdateCaret(hwnd, e);
      ShowCaret(hwnd);
      if (e->line && !Multi(hwnd)) e->line->selectAll();
      InvalidateRect(hwnd, nullptr, FALSE);
      Command(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (!e) return 0;
      e->focus = false;
      DestroyCaret();
      // A multi-line edit keeps its selection instead, and WM_PAINT hides it until the focus
      // returns.
      if (e->line) e->line->deselect();
      InvalidateRect(hwnd, nullptr, FALSE);
      Command(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_KEYDOWN: {
      if (!e) return 0;
      // Counterpart of the WM_GETDLGCODE answer: the key claimed there is passed to the combo,
      // which owns the list.
      if (HWND combo = ClosesList(wParam) ? DroppedCombo(hwnd) : nullptr)
        return SendMessage(combo, WM_KEYDOWN, wParam, lParam);
      QWidget* target = e->widget.get();
      int key = 0;
      switch (wParam) {
        case VK_LEFT: key = Qt::Key_Left; break;
        case VK_RIGHT: key = Qt::Key_Right; break;
        case VK_UP: key = Qt::Key_Up; break;
        case VK_DOWN: key = Qt::Key_Down; break;
        case VK_HOME: key = Qt::Key_Home; break;
        case VK_END: key = Qt::Key_End; break;
        case VK_PRIOR: key = Qt::Key_PageUp; break;
        case VK_NEXT: key = Qt::Key_PageDown; break;
        case VK_DELETE: key = Qt::Key_Delete; break;
        // Keys that produce characters are dropped here because they arrive again as WM_CHAR;
        // handling both would enter them twice.
        default: return 0;
      }
      SendKey(target, key, Mods());
      return 0;
    }
    case WM_CHAR: {
      if (!e || !e->widget) return 0;
      DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
      char32_t c = (char32_t)wParam;
      QWidget* target = e->widget.get();
      if (c == 8) {
        if (!(style & ES_READONLY)) SendKey(target, Qt::Key_Backspace, Qt::NoModifier);
        return 0;
      }
      if (c == 1) {  // Ctrl+A
        SendKey(target, Qt::Key_A, Qt::ControlModifier);
        return 0;
      }
      // Ctrl with a letter arrives as the letter's place in the alphabet: 3 is C, 22 V, 24 X and
      // 26 Z. These come before the read-only test so that copying still works there.
      if (c == 3 || c == 22 || c == 24 || c == 26) {
        int key = c == 3 ? Qt::Key_C : c == 22 ? Qt::Key_V : c == 24 ? Qt::Key_X : Qt::Key_Z;
        SendKey(target, key, Qt::ControlModifier);
        return 0;
      }
      if (c == '\r' || c == '\n') {
        if (e->multi && !(style & ES_READONLY)) SendKey(target, Qt::Key_Return, Qt::NoModifier, "\r");
        return 0;
      }
      if (c == '\t' && !e->multi) return 0;
      if (c < 32 && c != '\t') return 0;
      if (style & ES_READONLY) {
        MessageBeep(0);
        return 0;
      }
      // Comes after the control characters, so Backspace and the shortcuts are not refused as
      // non-digits.
      if ((style & ES_NUMBER) && !(c >= '0' && c <= '9')) {
        MessageBeep(0);
        return 0;
      }
      // One code point may need two UTF-16 units, which fromUcs4 takes care of.
      QString text = QString::fromUcs4(&c, 1);
      if (style & ES_UPPERCASE) text = text.toUpper();
      if (style & ES_LOWERCASE) text = text.toLower();
      // With a limit of 10 and 10 characters present, typing is refused and the parent told. A
      // selection lets the key through, since the new character replaces it.
      if (e->multi && e->limit && e->multi->document()->characterCount() - 1 >= e->limit &&
          !e->multi->textCursor().hasSelection()) {
        Command(hwnd, EN_MAXTEXT);
        return 0;
      }
      // QLineEdit would drop the character silently; testing first gives the parent its
      // EN_MAXTEXT.
      if (e->line && e->line->text().size() >= e->line->maxLength() && !e->line->hasSelectedText()) {
        Command(hwnd, EN_MAXTEXT);
        return 0;
      }
      SendKey(target, Qt::Key_unknown, Qt::NoModifier, text);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (!e || !e->widget) return 0;
      if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        // Focus comes first because WM_SETFOCUS selects the whole text of a single-line edit; the
        // press sent below then puts the cursor where the user clicked.
        if (GetFocus() != hwnd) SetFocus(hwnd);
        SetCapture(hwnd);
        e->tracking = true;
      } else if (!e->tracking) {
        return 0;
      }
      if (message == WM_LBUTTONUP) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back here. The release
        // itself still goes on to the widget below.
        e->tracking = false;
        ReleaseCapture();
      }
      // A QPlainTextEdit takes its mouse input through the viewport, so the point is made relative
      // to that.
      QWidget* target = e->multi ? e->multi->viewport() : e->widget.get();
      QPointF pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (e->multi) pt -= e->multi->viewport()->pos();
      QEvent::Type type = message == WM_LBUTTONDOWN     ? QEvent::MouseButtonPress
                          : message == WM_LBUTTONDBLCLK ? QEvent::MouseButtonDblClick
                          : message == WM_LBUTTONUP     ? QEvent::MouseButtonRelease
                                                        : QEvent::MouseMove;
      // Qt separates the button that caused an event from those held: a move has no cause but the
      // left button held, a release the reverse.
      Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
      Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent ev(type, pt, target->mapToGlobal(pt), button, buttons, Mods());
      QApplication::sendEvent(target, &ev);
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (e) e->tracking = false;
      return 0;
    case WM_ENABLE:  // drawn greyed or not at once
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // Reports the background as erased, since WM_PAINT fills the whole client area; erasing here
    // too would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc || !e) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      DWORD style = (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE);
      bool grey = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
      // A read-only or disabled edit asks for the colours of a static control, which default to
      // the button face instead of the window colour.
      HBRUSH brush = CtlColor(hwnd, hdc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
      FillRect(hdc, &rc, brush);
      if (e->widget) {
        e->widget->setEnabled(IsWindowEnabled(hwnd));
        // The text colour is read back from hdc because the parent may have set it while answering
        // CtlColor, so that call has to come first.
        ApplyColours(e->widget.get(), brush, GetTextColor(hdc));
        {
          // The selection shows only while the edit has the focus.
          const bool hide = !e->focus && !(style & ES_NOHIDESEL);
          // The usual highlight colours come from the application, as the widget's own palette may
          // still hold the hidden ones from an earlier paint. Hiding paints the selection in the
          // plain base and text colours and leaves the selection itself alone.
          const QPalette normal = QApplication::palette(e->widget.get());
          QPalette pal = e->widget->palette();
          for (auto group : {QPalette::Active, QPalette::Inactive}) {
            pal.setColor(group, QPalette::Highlight,
                         hide ? pal.color(group, QPalette::Base) : normal.color(group, QPalette::Highlight));
            pal.setColor(group, QPalette::HighlightedText,
                         hide ? pal.color(group, QPalette::Text) : normal.color(group, QPalette::HighlightedText));
          }
          e->widget->setPalette(pal);
        }
        if (e->multi) {
          QPalette pal = e->multi->viewport()->palette();
          pal.setColor(QPalette::Base, ToQColor(BrushColour(brush)));
          e->multi->viewport()->setPalette(pal);
        }
        Render(e->widget.get(), hdc, rc);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Has to run before the first window of this class is created, or CreateWindow will not find it.
void RegisterEditClass() { RegisterControlClass(WC_EDIT, EditProc); }

}  // namespace pfctl
