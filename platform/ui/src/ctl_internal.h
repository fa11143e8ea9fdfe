// Shared parts of the controls: the per-window record kept in the first
// extra bytes, notifications, control colours, fonts and rendering a Qt
// widget into a paint DC.
#pragma once

#include <QFont>
#include <QPalette>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/graphics_qt.h"

namespace pfctl {

struct Ctl {
  virtual ~Ctl() = default;
  HWND hwnd = nullptr;
  HFONT font = nullptr;
  std::unique_ptr<QWidget> widget;  // never shown: it renders into WM_PAINT
};

// Extra bytes of every control class: slot 0 holds the record.
constexpr int kExtra = (int)sizeof(void*);
template <class T>
T* Get(HWND hwnd) {
  return static_cast<T*>((Ctl*)GetWindowLongPtr(hwnd, 0));
}
void Attach(HWND hwnd, Ctl* ctl);
// Deletes the record on WM_NCDESTROY.
void Detach(HWND hwnd);

ATOM RegisterControlClass(const char* name, WNDPROC proc, UINT style = CS_DBLCLKS);

// WM_COMMAND (id, code) to the parent.
void Command(HWND hwnd, UINT code);
// WM_NOTIFY to the parent with the header filled in; the parent's answer.
LRESULT Notify(HWND hwnd, NMHDR* header, UINT code);

// The font a control draws with (its WM_SETFONT font or the GUI font).
HFONT FontOf(Ctl* ctl);
QFont QFontOf(HFONT font);
// Line height of a font on the screen.
int LineHeight(HFONT font);

// Sends WM_CTLCOLOR<kind> to the parent with the paint DC; the brush to paint
// the background with (the class default when the parent gives none). The
// text colour stays set on the DC.
HBRUSH CtlColor(HWND hwnd, HDC hdc, UINT message);
COLORREF BrushColour(HBRUSH brush);
QColor ToQColor(COLORREF c);
// A palette whose background and text follow the DC and brush.
void ApplyColours(QWidget* widget, HBRUSH brush, COLORREF text);

// Sizes a widget that is never shown, delivering the resize at once so its
// layout (a scroll area's viewport, its bars) follows.
void SizeWidget(QWidget* widget, QSize size);

// Renders the widget (sized to the client area) into the paint DC.
void Render(QWidget* widget, HDC hdc, const RECT& client);

std::string Utf8(const QString& s);
QString Qs(const char* s);
// Copies text to a buffer of max bytes (with terminator); the length copied.
int CopyOut(const std::string& text, char* buffer, int max);

}  // namespace pfctl
