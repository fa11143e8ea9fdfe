// Shared parts of the controls.
#include <QApplication>
#include <QPainter>
#include <QResizeEvent>

#include "ctl_internal.h"

namespace pfctl {

// Ties Qt widgets to window handles so that a control can live as a window and be drawn by Qt. A
// Ctl sits in the window's extra bytes from Attach until Detach deletes it, which relies on the
// room RegisterControlClass reserves. Painting runs from CtlColor, which asks the parent for
// colours, through ApplyColours into the widget's palette, then Render draws into the device
// context. Command and Notify carry events up to the parent, and the rest converts fonts, colours
// and text between the two sides.
void Attach(HWND hwnd, Ctl* ctl) {
  ctl->hwnd = hwnd;
  SetWindowLongPtr(hwnd, 0, (LONG_PTR)ctl);
}

void Detach(HWND hwnd) {
  Ctl* ctl = (Ctl*)GetWindowLongPtr(hwnd, 0);
  // The slot is cleared before the delete, so a message arriving during destruction finds no
  // half-destroyed object.
  SetWindowLongPtr(hwnd, 0, 0);
  delete ctl;
}

ATOM RegisterControlClass(const char* name, WNDPROC proc, UINT style) {
  WNDCLASS wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kExtra;
  wc.lpszClassName = name;
  return RegisterClass(&wc);
}

void Command(HWND hwnd, UINT code) {
  HWND parent = GetParent(hwnd);
  // An earlier notification may have made the parent destroy this window, hence the IsWindow test.
  if (!parent || !IsWindow(hwnd)) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM((WORD)GetDlgCtrlID(hwnd), (WORD)code), (LPARAM)hwnd);
}

LRESULT Notify(HWND hwnd, NMHDR* header, UINT code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return 0;
  header->hwndFrom = hwnd;
  header->idFrom = (UINT_PTR)GetDlgCtrlID(hwnd);
  header->code = code;
  return SendMessage(parent, WM_NOTIFY, (WPARAM)header->idFrom, (LPARAM)header);
}

HFONT FontOf(Ctl* ctl) {
  if (ctl && ctl->font) return ctl->font;
  return (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

QFont QFontOf(HFONT font) {
  LOGFONT lf{};
  if (!font || !GetObject(font, sizeof lf, &lf)) GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  QFont f(QString::fromUtf8(lf.lfFaceName[0] ? lf.lfFaceName : "Arial"));
  int h = lf.lfHeight;
  if (h < 0) {
    f.setPixelSize(-h);
  } else if (h > 0) {
    // A height of 16 gives 16 * 10 / 12 = 13 pixels; a height of 1 would give 0, so it is raised
    // to 1.
    f.setPixelSize(std::max(1, h * 10 / 12));  // a cell height: roughly the em
  } else {
    f.setPixelSize(11);
  }
  f.setBold(lf.lfWeight >= 600);
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStyleStrategy(QFont::NoAntialias);
  // Unhinted, as the window layer's own text: with the default hinting the
  // one-bit glyphs are fitted to the grid while they are placed by unhinted
  // advances, and a blank between two words could shrink to nothing.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

int LineHeight(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? (HGDIOBJ)font : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

HBRUSH CtlColor(HWND hwnd, HDC hdc, UINT message) {
  bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  // Defaults go in before the parent is asked, so colours it sets on hdc win. The returned brush
  // stays owned by the parent or the system; callers must not delete it.
  SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  HWND parent = GetParent(hwnd);
  HBRUSH brush = parent ? (HBRUSH)SendMessage(parent, message, (WPARAM)hdc, (LPARAM)hwnd) : nullptr;
  if (!brush) brush = GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
  return brush;
}

COLORREF BrushColour(HBRUSH brush) {
  LOGBRUSH lb{};
  if (brush && GetObject(brush, sizeof lb, &lb)) return lb.lbColor;
  return GetSysColor(COLOR_BTNFACE);
}

QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

void ApplyColours(QWidget* widget, HBRUSH brush, COLORREF text) {
  if (!widget) return;
  QPalette pal = widget->palette();
  QColor back = ToQColor(BrushColour(brush)), fore = ToQColor(text);
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, back);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, fore);
  // setColor without a group writes to the disabled group too, so the grey text must come after
  // the loop.
  pal.setColor(QPalette::Disabled, QPalette::WindowText, ToQColor(GetSysColor(COLOR_GRAYTEXT)));
  pal.setColor(QPalette::Disabled, QPalette::Text, ToQColor(GetSysColor(COLOR_GRAYTEXT)));
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, ToQColor(GetSysColor(COLOR_GRAYTEXT)));
  widget->setPalette(pal);
}

void SizeWidget(QWidget* widget, QSize size) {
  if (!widget) return;
  size = size.expandedTo(QSize(1, 1));
  QSize old = widget->size();
  if (old == size && !widget->testAttribute(Qt::WA_PendingResizeEvent)) return;
  widget->resize(size);
  // Qt defers the resize event of a hidden widget until it is shown. Sending it now lays the
  // contents out at once, and clearing the attribute stops a second delivery.
  QResizeEvent ev(size, old);
  QApplication::sendEvent(widget, &ev);
  widget->setAttribute(Qt::WA_PendingResizeEvent, false);
}

void Render(QWidget* widget, HDC hdc, const RECT& client) {
  if (!widget) return;
  SizeWidget(widget, QSize(client.right - client.left, client.bottom - client.top));
  QPainter* p = PfDCPainter(hdc);
  if (!p) return;
  // The painter comes from the DC and is not deleted here, so its state is put back after drawing.
  p->save();
  widget->render(p, QPoint(client.left, client.top), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  p->restore();
}

std::string Utf8(const QString& s) { return s.toUtf8().toStdString(); }
QString Qs(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

int CopyOut(const std::string& text, char* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  // max counts the terminator: "hello" with max 4 copies "hel" and returns 3.
  int n = std::min<int>((int)text.size(), max - 1);
  memcpy(buffer, text.data(), (size_t)n);
  buffer[n] = 0;
  return n;
}

}  // namespace pfctl
