// "SysTabControl32": one row of tabs drawn with the Qt style, scrolled by
// two arrows when the row is wider than the control.
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "ctl_internal.h"

namespace pfctl {
namespace {

// Runs a one-row tab control from a single window procedure over a per-window state object.
// Inserting, deleting or selecting tabs updates the item list, the current index and the first
// visible index, then invalidates the window so painting draws from that state. Painting, hit
// testing and scrolling all take their geometry from the same width and rectangle helpers, so a
// click lands on the tab that was drawn there. Mouse clicks, arrow keys and focus requests go
// through one selection routine that notifies the parent and can be refused, while selection by
// message skips the notifications.
struct TabItem {
  std::string text;
  int image = -1;
  LPARAM param = 0;
  DWORD state = 0;
};

struct Tabs : Ctl {
  std::vector<TabItem> items;
  // Index of the selected tab, or -1 when there is none, as in an empty control or after the
  // selected tab is deleted.
  int cur = -1;
  int focusItem = -1;
  int first = 0;  // the first tab shown when the row scrolls
  // Held as a bare handle; setting a new list hands the old one back to the caller.
  HIMAGELIST images = nullptr;
  bool focus = false;
};

// Bottom edge of the tab row. TabRect, Adjust, Paint and the arrow test all use it, so a change
// here moves them together.
int RowH(Tabs* t) { return LineHeight(FontOf(t)) + 8; }

// A tab's width: its text without the mnemonic marker, and padding.
int TabWidth(Tabs* t, int i) {
  std::string text;
  const std::string& raw = t->items[(size_t)i].text;
  for (size_t k = 0; k < raw.size(); ++k) {
    // Skips the marker and keeps the character after it, so "&File" measures as "File" and "A&&B"
    // as "A&B". A lone marker at the end has nothing to mark and is kept.
    if (raw[k] == '&' && k + 1 < raw.size()) ++k;
    text += raw[k];
  }
  // Measured as the style draws it: Qt's metrics and the style's padding.
  int textWidth = 0, pad = 12;
  if (qApp) {
    textWidth = QFontMetrics(QFontOf(FontOf(t))).horizontalAdvance(QString::fromUtf8(text.c_str()));
    pad = QApplication::style()->pixelMetric(QStyle::PM_TabBarTabHSpace) + 6;
  } else {
    // Without a Qt application there is no style to ask, so the text is measured on a screen DC
    // with the fixed padding of 12. The old font goes back into the DC before it is released.
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(t));
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), (int)text.size(), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    textWidth = size.cx;
  }
  int w = textWidth + pad;
  int cx, cy;
  // An item with an image index widens by the icon and a 3-pixel gap, so a 16-pixel icon adds 19.
  // cx is read only after the size call has succeeded.
  if (t->images && t->items[(size_t)i].image >= 0 && ImageList_GetIconSize(t->images, &cx, &cy)) w += cx + 3;
  return w;
}

int ArrowsWidth() { return 2 * GetSystemMetrics(SM_CXVSCROLL); }

// Adds up the tabs from index 0 rather than from the first one shown, so the answer does not
// change as the row scrolls and the arrows stay put. The 4 is a 2-pixel margin at each end.
bool Overflows(HWND hwnd, Tabs* t) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int total = 4;
  for (int i = 0; i < (int)t->items.size(); ++i) total += TabWidth(t, i);
  return total > rc.right;
}

// The rectangle of a tab in client coordinates (empty when scrolled away).
RECT TabRect(HWND hwnd, Tabs* t, int i) {
  int x = 2;
  // Positions are relative to the first shown tab. With widths 50, 60 and 70 and first at 1, tab 1
  // spans 2 to 62, tab 2 spans 62 to 132 and tab 0 gets the empty rectangle.
  for (int k = t->first; k < i; ++k) x += TabWidth(t, k);
  if (i < t->first) return RECT{};
  return RECT{x, 2, x + TabWidth(t, i), RowH(t)};
  (void)hwnd;
}

// Converts between the page area and the whole control: larger grows a page rectangle to the
// control around it, otherwise a control rectangle shrinks to its page. The two branches must stay
// exact inverses. With a row height of 23 the top moves by 25.
void Adjust(HWND hwnd, Tabs* t, BOOL larger, RECT* r) {
  (void)hwnd;
  if (larger) {
    r->left -= 3;
    r->right += 3;
    r->top -= RowH(t) + 2;
    r->bottom += 3;
  } else {
    r->left += 3;
    r->right -= 3;
    r->top += RowH(t) + 2;
    r->bottom -= 3;
  }
}

// Returns -1 when the point is on no tab. Tabs lying under the scroll arrows still match here,
// which is why the mouse handler tests the arrows first.
int Hit(HWND hwnd, Tabs* t, POINT pt) {
  for (int i = t->first; i < (int)t->items.size(); ++i) {
    RECT r = TabRect(hwnd, t, i);
    if (PtInRect(&r, pt)) return i;
  }
  return -1;
}

void EnsureShown(HWND hwnd, Tabs* t, int i) {
  if (i < 0) return;
  if (i < t->first) t->first = i;
  RECT rc;
  GetClientRect(hwnd, &rc);
  // Scrolls right one tab at a time until the right edge of tab i fits. With five 80-pixel tabs, a
  // client width of 300 and arrows taking 34, the limit is 266; showing tab 4 gives right edges
  // 402, 322 and 242, so first stops at 2. Stopping at i itself shows an overwide tab from its
  // left edge.
  int limit = rc.right - (Overflows(hwnd, t) ? ArrowsWidth() : 0);
  while (t->first < i && TabRect(hwnd, t, i).right > limit) t->first++;
}

// A change of tab: TCN_SELCHANGING (nonzero refuses), then TCN_SELCHANGE.
void Choose(HWND hwnd, Tabs* t, int i) {
  if (i == t->cur || i < 0 || i >= (int)t->items.size()) return;
  NMHDR h{};
  // The current index still names the old tab during this call, so a parent asking for the
  // selection sees the tab being left. By the second notification it names the new one.
  if (Notify(hwnd, &h, TCN_SELCHANGING)) return;
  t->cur = i;
  t->focusItem = i;
  EnsureShown(hwnd, t, i);
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, &h, TCN_SELCHANGE);
}

void Paint(HWND hwnd, Tabs* t) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  HBRUSH brush = CtlColor(hwnd, hdc, WM_CTLCOLORDLG);
  FillRect(hdc, &rc, brush);
  // The tab bar is created on the first paint that finds a Qt application, then kept. It lends its
  // style, font and palette to the drawing below.
  if (!t->widget && qApp) t->widget.reset(new QTabBar);
  QWidget* w = t->widget.get();
  QPainter* p = PfDCPainter(hdc);
  if (w && p) {
    w->setFont(QFontOf(FontOf(t)));
    ApplyColours(w, brush, GetSysColor(COLOR_BTNTEXT));
    w->resize(std::max(1, (int)rc.right), std::max(1, (int)rc.bottom));
    p->save();
    p->setFont(w->font());
    QStyle* style = w->style();
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(w);
    frame.rect = QRect(0, RowH(t), rc.right, rc.bottom - RowH(t));
    style->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, p, w);
    RECT clip = rc;
    bool arrows = Overflows(hwnd, t);
    if (arrows) clip.right -= ArrowsWidth();
    // The clip reaches 2 pixels below the row because the selected tab is enlarged by that much,
    // and it stops short of the arrows so a partly visible tab cannot run under them.
    p->setClipRect(QRect(0, 0, clip.right, RowH(t) + 2));
    for (int i = t->first; i < (int)t->items.size(); ++i) {
      RECT r = TabRect(hwnd, t, i);
      if (r.left >= clip.right) break;
      QStyleOptionTab opt;
      opt.initFrom(w);
      opt.rect = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
      // The selected tab grows 2 pixels on each side, from 2..RowH to 0..RowH+2 vertically, so it
      // overlaps the top of the page frame and looks joined to it.
      if (i == t->cur) opt.rect.adjust(-2, -2, 2, 2);
      opt.text = Qs(t->items[(size_t)i].text.c_str());
      opt.shape = QTabBar::RoundedNorth;
      opt.position = i == t->first ? QStyleOptionTab::Beginning : QStyleOptionTab::Middle;
      opt.state = QStyle::State_Enabled;
      if (i == t->cur) opt.state |= QStyle::State_Selected;
      if (i == t->cur && t->focus) opt.state |= QStyle::State_HasFocus;
      if (!IsWindowEnabled(hwnd)) opt.state &= ~QStyle::State_Enabled;
      style->drawControl(QStyle::CE_TabBarTab, &opt, p, w);
    }
    // Drops the tab clip, which would otherwise cut off the arrows drawn next.
    p->restore();
    if (arrows) {
      int aw = GetSystemMetrics(SM_CXVSCROLL);
      for (int k = 0; k < 2; ++k) {
        // For a client width of 300 and 17-pixel arrows, the left box spans 266 to 283 and the
        // right one 283 to 300. The click test splits the area at the same place.
        RECT a{rc.right - (2 - k) * aw, 2, rc.right - (1 - k) * aw, 2 + aw};
        FillRect(hdc, &a, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(hdc, &a, EDGE_RAISED, BF_RECT);
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::black);
        QPointF c((a.left + a.right) / 2.0, (a.top + a.bottom) / 2.0);
        QPolygonF tri;
        if (k == 0)
          tri << QPointF(c.x() + 2, c.y() - 4) << QPointF(c.x() + 2, c.y() + 4) << QPointF(c.x() - 2, c.y());
        else
          tri << QPointF(c.x() - 2, c.y() - 4) << QPointF(c.x() - 2, c.y() + 4) << QPointF(c.x() + 2, c.y());
        p->drawPolygon(tri);
        p->restore();
      }
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TabProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tabs* t = Get<Tabs>(hwnd);
  if (message == WM_NCCREATE) {
    Attach(hwnd, new Tabs);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    Detach(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  // Messages that arrive before the state is attached or after it is detached take the default
  // path, so the cases below can use t without a check.
  if (!t) return DefWindowProc(hwnd, message, wParam, lParam);
  int n = (int)t->items.size();
  switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      t->font = (HFONT)wParam;
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = t->images;
      t->images = (HIMAGELIST)lParam;
      return (LRESULT)old;
    }
    case TCM_GETIMAGELIST: return (LRESULT)t->images;
    case TCM_GETITEMCOUNT: return n;
    case TCM_INSERTITEM: {
      auto* item = (const TCITEM*)lParam;
      if (!item) return -1;
      TabItem it;
      if ((item->mask & TCIF_TEXT) && item->pszText) it.text = item->pszText;
      if (item->mask & TCIF_IMAGE) it.image = item->iImage;
      if (item->mask & TCIF_PARAM) it.param = item->lParam;
      // An index past the end appends and a negative one inserts at the front; the returned value
      // is where the tab really went.
      int at = std::clamp((int)wParam, 0, n);
      t->items.insert(t->items.begin() + at, it);
      // Inserting at or before the selected tab moves it one place right, so the same tab stays
      // selected: index 2 becomes 3 after an insert at 1.
      if (t->cur >= at) t->cur++;
      if (t->cur < 0) t->cur = 0;  // the first tab is the current one
      if (t->focusItem < 0) t->focusItem = t->cur;
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case TCM_SETITEM:
    case TCM_GETITEM: {
      auto* item = (TCITEM*)lParam;
      int i = (int)wParam;
      if (!item || i < 0 || i >= n) return FALSE;
      TabItem& it = t->items[(size_t)i];
      if (message == TCM_SETITEM) {
        if ((item->mask & TCIF_TEXT) && item->pszText) it.text = item->pszText;
        if (item->mask & TCIF_IMAGE) it.image = item->iImage;
        if (item->mask & TCIF_PARAM) it.param = item->lParam;
        // Bits outside the mask keep their old value. State 0101 with mask 0011 and new bits 0010
        // becomes 0110.
        if (item->mask & TCIF_STATE) it.state = (it.state & ~item->dwStateMask) | (item->dwState & item->dwStateMask);
        InvalidateRect(hwnd, nullptr, TRUE);
      } else {
        if ((item->mask & TCIF_TEXT) && item->pszText) CopyOut(it.text, item->pszText, item->cchTextMax);
        if (item->mask & TCIF_IMAGE) item->iImage = it.image;
        if (item->mask & TCIF_PARAM) item->lParam = it.param;
        if (item->mask & TCIF_STATE) item->dwState = it.state & item->dwStateMask;
      }
      return TRUE;
    }
    case TCM_DELETEITEM: {
      int i = (int)wParam;
      if (i < 0 || i >= n) return FALSE;
      t->items.erase(t->items.begin() + i);
      // Deleting the selected tab leaves none selected and sends no notification. Deleting an
      // earlier one shifts the index down, from 3 to 2 for example.
      if (t->cur == i)
        t->cur = -1;
      else if (t->cur > i)
        t->cur--;
      // Keeps the scroll position on an existing tab, or at 0 when the row is empty.
      if (t->first >= (int)t->items.size()) t->first = std::max(0, (int)t->items.size() - 1);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_DELETEALLITEMS:
      t->items.clear();
      t->cur = t->focusItem = -1;
      t->first = 0;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETCURSEL: return t->cur;
    case TCM_SETCURSEL: {
      // By message: no notification.
      int i = (int)wParam, old = t->cur;
      if (i < 0 || i >= n) return -1;
      t->cur = t->focusItem = i;
      EnsureShown(hwnd, t, i);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case TCM_GETCURFOCUS: return t->focusItem;
    // Unlike TCM_SETCURSEL, this notifies the parent, which may refuse the change.
    case TCM_SETCURFOCUS: Choose(hwnd, t, (int)wParam); return 0;
    case TCM_GETITEMRECT: {
      int i = (int)wParam;
      if (i < 0 || i >= n || !lParam) return FALSE;
      *(RECT*)lParam = TabRect(hwnd, t, i);
      return TRUE;
    }
    case TCM_GETROWCOUNT: return 1;
    case TCM_HITTEST: {
      auto* info = (TCHITTESTINFO*)lParam;
      if (!info) return -1;
      int i = Hit(hwnd, t, info->pt);
      info->flags = i < 0 ? TCHT_NOWHERE : TCHT_ONITEMLABEL;
      return i;
    }
    case TCM_ADJUSTRECT:
      if (lParam) Adjust(hwnd, t, (BOOL)wParam, (RECT*)lParam);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      t->focus = message == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, FALSE);
      NMHDR h{};
      Notify(hwnd, &h, t->focus ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT rc;
      GetClientRect(hwnd, &rc);
      if (Overflows(hwnd, t) && pt.y < RowH(t) && pt.x >= rc.right - ArrowsWidth()) {
        bool left = pt.x < rc.right - ArrowsWidth() / 2;
        if (left && t->first > 0) t->first--;
        // The right arrow works only while the last tab still extends beyond the visible part, so
        // the row stops once its end is in view.
        if (!left && t->first + 1 < n && TabRect(hwnd, t, n - 1).right > rc.right - ArrowsWidth()) t->first++;
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
      }
      int i = Hit(hwnd, t, pt);
      if (i < 0) return 0;
      // Focus moves before the selection, so the parent hears NM_SETFOCUS ahead of the tab change.
      // NM_CLICK follows even when the tab was already current or the change was refused.
      if (!(GetWindowLongPtr(hwnd, GWL_STYLE) & TCS_FOCUSNEVER)) SetFocus(hwnd);
      Choose(hwnd, t, i);
      NMHDR h{};
      Notify(hwnd, &h, NM_CLICK);
      return 0;
    }
    case WM_KEYDOWN: {
      // The header must stay the first field, because the parent receives its address and reads
      // the key fields that follow it.
      struct {
        NMHDR hdr;
        WORD wVKey;
        UINT flags;
      } kd{};
      kd.wVKey = (WORD)wParam;
      kd.flags = (UINT)lParam;
      Notify(hwnd, &kd.hdr, TCN_KEYDOWN);
      // The arrow keys stop at either end of the row and do not wrap round.
      if (wParam == VK_LEFT && t->cur > 0) Choose(hwnd, t, t->cur - 1);
      if (wParam == VK_RIGHT && t->cur + 1 < n) Choose(hwnd, t, t->cur + 1);
      return 0;
    }
    case WM_SIZE: EnsureShown(hwnd, t, t->cur); return 0;
    // Paint fills the whole client area, so a separate erase would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, t); return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Must run before a window of this class is created.
void RegisterTabClass() { RegisterControlClass(WC_TABCONTROL, TabProc); }

}  // namespace pfctl
