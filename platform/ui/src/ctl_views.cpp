// Image lists, report list views, tree views (with the suite's multiple
// selection) and tool tips. Items are the controls' own and are drawn
// through the drawing layer; the owner hears of changes by WM_NOTIFY and may
// colour or draw items itself through NM_CUSTOMDRAW.
#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <set>

#include "ctl_internal.h"
#include "platform/ui_qt.h"

namespace pfctl {
namespace {

// Implements the image list functions and the window procedures of the list view, tree view and
// tool tip classes. Each control keeps its state in a Ctl-derived struct, attached in WM_NCCREATE,
// fetched at each message and detached in WM_NCDESTROY. Messages change that struct, tell the
// owner through Notify and invalidate the window; the paint functions later draw from the struct.
// Row geometry comes from a few shared helpers, so that painting, hit testing and scrolling agree.
// RegisterTreeListClasses has to run before windows of these classes can be created.
DWORD ViewStyleOf(HWND hwnd) { return (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE); }

// ---------------------------------------------------------------------------
// Image lists.

struct ImageList {
  int cx = 16, cy = 16;
  // The ILC_ flags given at creation; AddPieces looks at ILC_MASK to decide whether pixels may be
  // made clear.
  UINT flags = 0;
  std::vector<QImage> images;  // ARGB32 premultiplied: transparency from the mask
  // CLR_NONE draws no background, CLR_DEFAULT stands for the window colour, and other values are
  // painted as they are.
  COLORREF bk = CLR_NONE;
};
// Never destroyed: forms held by plug-ins' static records free their image
// lists at exit, after this file's statics would be gone.
std::set<ImageList*>& Lists() {
  static auto* s = new std::set<ImageList*>;
  return *s;
}
// A handle is the list's own address. It is looked up in the set before it is used, so null or a
// destroyed list gives nullptr without the pointer being followed.
ImageList* IL(HIMAGELIST h) {
  auto* l = (ImageList*)h;
  return Lists().count(l) ? l : nullptr;
}

// Cuts a strip into pieces of the list's width and appends them, returning the index of the first.
// A strip 50 wide with cx 16 gives pieces at x 0, 16 and 32, and the last 2 columns are dropped. A
// null image, or one narrower than a single piece, adds nothing and gives -1.
int AddPieces(ImageList* l, const QImage& image, const QImage* mask, const COLORREF* key) {
  if (image.isNull() || image.width() < l->cx) return -1;
  int first = (int)l->images.size();
  for (int x = 0; x + l->cx <= image.width(); x += l->cx) {
    // Straight, not premultiplied, ARGB is needed here: the colour key is compared with the plain
    // colour values.
    QImage piece = image.copy(x, 0, l->cx, l->cy).convertToFormat(QImage::Format_ARGB32);
    if (l->flags & ILC_MASK) {
      for (int y = 0; y < piece.height(); ++y)
        for (int px = 0; px < piece.width(); ++px) {
          bool clear = false;
          // White in the mask means clear. The mask covers the whole strip, so its column is the
          // piece's offset plus the column within the piece.
          if (mask && !mask->isNull()) clear = (mask->pixel(x + px, y) & 0xFFFFFF) == 0xFFFFFF;
          if (key) {
            QRgb c = piece.pixel(px, y);
            // The key is compared without its top byte. When a key is given it overrides what the
            // mask said; the two callers each pass only one of them.
            clear = RGB(qRed(c), qGreen(c), qBlue(c)) == (*key & 0xFFFFFF);
          }
          if (clear) piece.setPixel(px, y, 0);
        }
    }
    l->images.push_back(piece.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  return first;
}

}  // namespace
}  // namespace pfctl

using namespace pfctl;

// Sizes outside 1 to 4096 are refused with null. The last two arguments, the initial and growth
// counts, are ignored because the vector grows by itself.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto* l = new ImageList;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  Lists().insert(l);
  return (HIMAGELIST)l;
}

// Takes the handle out of the set before freeing the list, so that later calls with it fail in IL.
// A view still holding the handle then finds no icon size and leaves no room for images.
BOOL ImageList_Destroy(HIMAGELIST h) {
  ImageList* l = IL(h);
  if (!l) return FALSE;
  Lists().erase(l);
  delete l;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST h) {
  ImageList* l = IL(h);
  return l ? (int)l->images.size() : 0;
}

// Either output may be null. On failure neither is written, so callers must test the result before
// using the sizes.
BOOL ImageList_GetIconSize(HIMAGELIST h, int* cx, int* cy) {
  ImageList* l = IL(h);
  if (!l) return FALSE;
  if (cx) *cx = l->cx;
  if (cy) *cy = l->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST h, HBITMAP image, HBITMAP mask) {
  ImageList* l = IL(h);
  if (!l || !image) return -1;
  QImage m = mask ? PfBitmapToImage(mask) : QImage();
  return AddPieces(l, PfBitmapToImage(image), mask ? &m : nullptr, nullptr);
}

int ImageList_AddMasked(HIMAGELIST h, HBITMAP image, COLORREF mask) {
  ImageList* l = IL(h);
  if (!l || !image) return -1;
  return AddPieces(l, PfBitmapToImage(image), nullptr, &mask);
}

// Index -1 appends; otherwise the index must name an existing image, so a list of 3 accepts -1 to
// 2. The icon is stretched to the list's size without keeping its proportions.
int ImageList_ReplaceIcon(HIMAGELIST h, int index, HICON icon) {
  ImageList* l = IL(h);
  if (!l || !icon || index < -1 || index >= (int)l->images.size()) return -1;
  QImage img = PfIconToImage(icon).scaled(l->cx, l->cy).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (index == -1) {
    l->images.push_back(img);
    return (int)l->images.size() - 1;
  }
  l->images[(size_t)index] = img;
  return index;
}

// Index -1 empties the list. Removing a single image moves the later ones down by one: after
// removing 1 from 0 to 3, the former image 2 is image 1, and indexes stored in items are not
// adjusted.
BOOL ImageList_Remove(HIMAGELIST h, int index) {
  ImageList* l = IL(h);
  if (!l) return FALSE;
  if (index == -1) {
    l->images.clear();
    return TRUE;
  }
  if (index < 0 || index >= (int)l->images.size()) return FALSE;
  l->images.erase(l->images.begin() + index);
  return TRUE;
}

// Returns the earlier colour so that the caller can restore it; an unknown handle gives CLR_NONE,
// which is also the colour of a new list.
COLORREF ImageList_SetBkColor(HIMAGELIST h, COLORREF color) {
  ImageList* l = IL(h);
  if (!l) return CLR_NONE;
  COLORREF old = l->bk;
  l->bk = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST h) {
  ImageList* l = IL(h);
  return l ? l->bk : CLR_NONE;
}

BOOL ImageList_Draw(HIMAGELIST h, int index, HDC hdc, int x, int y, UINT style) {
  ImageList* l = IL(h);
  if (!l || index < 0 || index >= (int)l->images.size() || !hdc) return FALSE;
  POINT p{x, y};
  // The position arrives in the DC's logical units and is turned into device units, in which the
  // painter calls below place the image.
  LPtoDP(hdc, &p, 1);
  QPainter* painter = PfDCPainter(hdc);
  if (!painter) return FALSE;
  // The background is laid down first, so it shows through the clear pixels. ILD_TRANSPARENT
  // leaves it out, which is how the list and tree views draw.
  if (l->bk != CLR_NONE && !(style & ILD_TRANSPARENT))
    painter->fillRect(QRect(p.x, p.y, l->cx, l->cy),
                      ToQColor(l->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : l->bk));
  if (style & ILD_MASK) {
    QImage m = l->images[(size_t)index].createAlphaMask();
    painter->drawImage(QPoint(p.x, p.y), m.convertToFormat(QImage::Format_RGB32));
  } else {
    painter->drawImage(QPoint(p.x, p.y), l->images[(size_t)index]);
  }
  return TRUE;
}

namespace pfctl {
namespace {

// The taller of the text line plus 2 and each image height plus 1. With a text line of 13 and
// images 16 high the row is max(15, 17) = 17. A null or destroyed image list has no effect.
int RowHeight(Ctl* c, HIMAGELIST a, HIMAGELIST b) {
  int h = LineHeight(FontOf(c)) + 2;
  int cx, cy;
  if (a && ImageList_GetIconSize(a, &cx, &cy)) h = std::max(h, cy + 1);
  if (b && ImageList_GetIconSize(b, &cx, &cy)) h = std::max(h, cy + 1);
  return h;
}

// NM_CUSTOMDRAW: the owner's answer for a stage.
LRESULT CustomDraw(HWND hwnd, HDC hdc, DWORD stage, const RECT& rc, DWORD_PTR item, UINT state, LPARAM param,
                   COLORREF* text, COLORREF* back) {
  // The list view form of the structure serves the tree as well: the tree's form begins with the
  // same fields, up to and including the two colours.
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = stage;
  cd.nmcd.hdc = hdc;
  cd.nmcd.rc = rc;
  cd.nmcd.dwItemSpec = item;
  cd.nmcd.uItemState = state;
  cd.nmcd.lItemlParam = param;
  // The colours go both ways: the owner sees the defaults and may overwrite them, and the caller's
  // variables take whatever stands there after the notification. Null pointers are passed for the
  // stage that has no item colours.
  cd.clrText = text ? *text : 0;
  cd.clrTextBk = back ? *back : 0;
  LRESULT r = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
  if (text) *text = cd.clrText;
  if (back) *back = cd.clrTextBk;
  return r;
}

// ---------------------------------------------------------------------------
// List views (report form).

struct LvColumn {
  std::string text;
  int width = 60;
  int fmt = LVCFMT_LEFT;
};
struct LvItem {
  // One text for each column, by subitem index. It may be shorter than the column list; LvText
  // gives an empty string for the missing ones.
  std::vector<std::string> texts;
  // Index into the small image list; a negative value draws no image but still leaves the room for
  // it.
  int image = -1;
  LPARAM param = 0;
  // LVIS_ bits. Bits 12 to 15 hold the number of the state image, counted from 1, with 0 for none.
  UINT state = 0;
};
struct ListView : Ctl {
  std::vector<LvColumn> columns;
  std::vector<LvItem> items;
  // Handles only: the view draws with these lists but does not destroy them.
  HIMAGELIST small = nullptr, state = nullptr;
  // Index of the first row shown. LvSetTop keeps it between 0 and the item count less one page.
  int top = 0;
  bool focus = false;
  COLORREF bk = CLR_DEFAULT;
};

// Only the report view has column headers; the icon and list views have none.
int HeaderHeight(HWND hwnd, ListView* v) {
  const DWORD style = ViewStyleOf(hwnd);
  if ((style & LVS_TYPEMASK) != LVS_REPORT || (style & LVS_NOCOLUMNHEADER)) return 0;
  return LineHeight(FontOf(v)) + 6;
}
int LvRow(ListView* v) { return RowHeight(v, v->small, v->state); }
// Whole rows that fit below the header. A client height of 200 with a header of 20 and rows of 17
// gives 180 / 17 = 10. The minimum of 1 keeps paging and scrolling moving in a window too small
// for a row.
int LvPerPage(HWND hwnd, ListView* v) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(1, (int)(rc.bottom - HeaderHeight(hwnd, v)) / LvRow(v));
}
// The rectangle is worked out for rows out of sight too: with top 5, row 3 lies two row heights
// above the first row shown. The width is the wider of the columns together and the client area,
// so a click to the right of the last column still meets the row.
RECT LvRowRect(HWND hwnd, ListView* v, int i) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int y = HeaderHeight(hwnd, v) + (i - v->top) * LvRow(v);
  int width = 0;
  for (auto& c : v->columns) width += c.width;
  return RECT{0, y, std::max<int>(width, rc.right), y + LvRow(v)};
}

// List and tree views bring their bar whenever there is more than they show
// (not by WS_VSCROLL, which hiding the bar clears); LVS_NOSCROLL and
// TVS_NOSCROLL (both 0x2000) keep it away.
void LvBar(HWND hwnd, ListView* v) {
  if (ViewStyleOf(hwnd) & 0x2000L) return;
  SCROLLINFO si{sizeof si,
                SIF_RANGE | SIF_PAGE | SIF_POS,
                0,
                std::max(0, (int)v->items.size() - 1),
                (UINT)LvPerPage(hwnd, v),
                v->top,
                0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Clamps before it compares, so callers may pass positions out of range: with 30 items and 10 to a
// page, 25 becomes 20 and -3 becomes 0. When top does not change it returns without touching the
// bar, so callers that changed the item count or the page size call LvBar themselves.
void LvSetTop(HWND hwnd, ListView* v, int top) {
  top = std::clamp(top, 0, std::max(0, (int)v->items.size() - LvPerPage(hwnd, v)));
  if (top == v->top) return;
  v->top = top;
  LvBar(hwnd, v);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls as little as possible. With top 5 and a page of 10, row 20 sets top to 11, which makes
// it the last whole row, while row 3 becomes the first.
void LvEnsure(HWND hwnd, ListView* v, int i) {
  if (i < v->top)
    LvSetTop(hwnd, v, i);
  else if (i >= v->top + LvPerPage(hwnd, v))
    LvSetTop(hwnd, v, i - LvPerPage(hwnd, v) + 1);
}

// Changes an item's state bits: LVN_ITEMCHANGING (nonzero refuses), the
// change, LVN_ITEMCHANGED.
void LvSetState(HWND hwnd, ListView* v, int i, UINT state, UINT mask) {
  LvItem& it = v->items[(size_t)i];
  // Only the bits in mask change: state 0x1003 with state 0x2000 and mask 0xF000 becomes 0x2003, a
  // new state image with selection and focus kept.
  UINT next = (it.state & ~mask) | (state & mask);
  // Without a real change the owner hears nothing. This lets callers clear the selection of whole
  // lists and cause notifications only for the items that had it.
  if (next == it.state) return;
  NMLISTVIEW nm{};
  nm.iItem = i;
  nm.uOldState = it.state;
  nm.uNewState = next;
  nm.uChanged = LVIF_STATE;
  nm.lParam = it.param;
  if (Notify(hwnd, &nm.hdr, LVN_ITEMCHANGING)) return;
  // A single-selection list keeps one selected item, and one focused item.
  if ((next & LVIS_SELECTED) && !(it.state & LVIS_SELECTED) && (ViewStyleOf(hwnd) & LVS_SINGLESEL))
    for (int k = 0; k < (int)v->items.size(); ++k)
      if (k != i && (v->items[(size_t)k].state & LVIS_SELECTED)) LvSetState(hwnd, v, k, 0, LVIS_SELECTED);
  // The nested call only clears a bit, so it cannot come back into these loops. The former holder
  // is cleared, with its own notifications, before this item takes the bit.
  if ((next & LVIS_FOCUSED) && !(it.state & LVIS_FOCUSED))
    for (int k = 0; k < (int)v->items.size(); ++k)
      if (k != i && (v->items[(size_t)k].state & LVIS_FOCUSED)) LvSetState(hwnd, v, k, 0, LVIS_FOCUSED);
  // Read again because the owner has been called since the structure was filled and may have
  // changed this item.
  nm.uOldState = v->items[(size_t)i].state;
  v->items[(size_t)i].state = next;
  Notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
  InvalidateRect(hwnd, nullptr, FALSE);
}

std::string LvText(ListView* v, int i, int sub) {
  const LvItem& it = v->items[(size_t)i];
  return sub >= 0 && sub < (int)it.texts.size() ? it.texts[(size_t)sub] : std::string();
}

int LvInsert(HWND hwnd, ListView* v, const LVITEM* item) {
  if (!item) return -1;
  LvItem it;
  // At least one text exists even with no columns, because texts[0] is written and compared below.
  it.texts.resize(std::max<size_t>(1, v->columns.size()));
  if ((item->mask & LVIF_TEXT) && item->pszText && item->pszText != LPSTR_TEXTCALLBACK) it.texts[0] = item->pszText;
  if (item->mask & LVIF_IMAGE) it.image = item->iImage;
  if (item->mask & LVIF_PARAM) it.param = item->lParam;
  // Not stored in the new item directly: it goes through LvSetState after the insertion, so that
  // the single selection and focus rules hold and the owner is told.
  UINT state = (item->mask & LVIF_STATE) ? (item->state & item->stateMask) : 0;
  int n = (int)v->items.size();
  int at = std::clamp(item->iItem, 0, n);
  DWORD style = ViewStyleOf(hwnd);
  // In a sorted list the requested index is ignored. The item goes before the first one that
  // compares beyond it: B inserted ascending into A, C stops at C and gets index 1. Equal texts
  // compare as 0 and are passed over, so a duplicate lands after those already there.
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    at = n;
    for (int k = 0; k < n; ++k) {
      int c = QString::compare(Qs(it.texts[0].c_str()), Qs(LvText(v, k, 0).c_str()), Qt::CaseInsensitive);
      if ((style & LVS_SORTASCENDING) ? c < 0 : c > 0) {
        at = k;
        break;
      }
    }
  }
  v->items.insert(v->items.begin() + at, it);
  NMLISTVIEW nm{};
  nm.iItem = at;
  nm.lParam = it.param;
  // Sent once the item is in the list, so the owner can already address it by this index.
  Notify(hwnd, &nm.hdr, LVN_INSERTITEM);
  if (state) LvSetState(hwnd, v, at, state, state);
  LvBar(hwnd, v);
  InvalidateRect(hwnd, nullptr, TRUE);
  return at;
}

// Returns the row under the point, or -1 over the header, below the last item or beyond the row's
// right edge. The x steps repeat those of LvPaint, so the two must be changed together.
int LvHit(HWND hwnd, ListView* v, POINT pt, UINT* flags) {
  *flags = LVHT_NOWHERE;
  int header = HeaderHeight(hwnd, v);
  if (pt.y < header) return -1;
  int i = v->top + (pt.y - header) / LvRow(v);
  RECT r = LvRowRect(hwnd, v, i);
  if (i < 0 || i >= (int)v->items.size() || pt.x >= r.right) return -1;
  int x = 2, cx, cy;
  if (v->state && ImageList_GetIconSize(v->state, &cx, &cy)) {
    // The state icon counts as hit only when the item has a state image; over an empty slot the
    // search goes on and ends as a hit on the label.
    if (pt.x >= x && pt.x < x + cx && (v->items[(size_t)i].state & LVIS_STATEIMAGEMASK)) {
      *flags = LVHT_ONITEMSTATEICON;
      return i;
    }
    x += cx;
  }
  if (v->small && ImageList_GetIconSize(v->small, &cx, &cy)) {
    if (pt.x >= x && pt.x < x + cx) {
      *flags = LVHT_ONITEMICON;
      return i;
    }
  }
  *flags = LVHT_ONITEMLABEL;
  return i;
}

void LvPaint(HWND hwnd, ListView* v) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  // CLR_DEFAULT is resolved at each paint, so a change of the system's window colour is picked up
  // by the next one.
  COLORREF back = v->bk == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : v->bk;
  HBRUSH brush = CreateSolidBrush(back);
  FillRect(hdc, &rc, brush);
  DeleteObject(brush);
  HGDIOBJ oldFont = SelectObject(hdc, FontOf(v));
  SetBkMode(hdc, TRANSPARENT);
  int header = HeaderHeight(hwnd, v);
  if (header) {
    int x = 0;
    for (auto& c : v->columns) {
      RECT h{x, 0, x + c.width, header};
      FillRect(hdc, &h, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(hdc, &h, EDGE_RAISED, BF_RECT);
      RECT t = h;
      InflateRect(&t, -5, 0);
      SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
      UINT align = c.fmt == LVCFMT_RIGHT ? DT_RIGHT : c.fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      DrawText(hdc, c.text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | align);
      x += c.width;
    }
    // Fills the strip to the right of the last column with an empty header cell.
    if (x < rc.right) {
      RECT h{x, 0, rc.right, header};
      FillRect(hdc, &h, GetSysColorBrush(COLOR_BTNFACE));
      DrawEdge(hdc, &h, EDGE_RAISED, BF_RECT);
    }
  }
  // Sent before the rows. Only if the answer holds CDRF_NOTIFYITEMDRAW is the owner asked again
  // for each row.
  LRESULT pre = CustomDraw(hwnd, hdc, CDDS_PREPAINT, rc, 0, 0, 0, nullptr, nullptr);
  bool showSel = v->focus || (ViewStyleOf(hwnd) & LVS_SHOWSELALWAYS);
  // One row more than fits whole, so that the partly visible row at the bottom is drawn as well.
  int end = std::min((int)v->items.size(), v->top + LvPerPage(hwnd, v) + 1);
  for (int i = v->top; i < end; ++i) {
    LvItem& it = v->items[(size_t)i];
    RECT r = LvRowRect(hwnd, v, i);
    // Without the focus a selected row is drawn as selected only with LVS_SHOWSELALWAYS, and then
    // in the button colours instead of the highlight colours.
    bool sel = (it.state & LVIS_SELECTED) && showSel;
    COLORREF text = sel ? GetSysColor(v->focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    COLORREF tb = sel ? GetSysColor(v->focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : back;
    if (pre & CDRF_NOTIFYITEMDRAW) {
      UINT cds = (sel ? CDIS_SELECTED : 0) | ((it.state & LVIS_FOCUSED) && v->focus ? CDIS_FOCUS : 0);
      LRESULT r2 = CustomDraw(hwnd, hdc, CDDS_ITEMPREPAINT, r, (DWORD_PTR)i, cds, it.param, &text, &tb);
      // The owner has drawn the row itself, so its images, texts and focus frame are left out
      // here.
      if (r2 & CDRF_SKIPDEFAULT) continue;
    }
    int x = 2, cx, cy;
    // State images are numbered from 1: bits 0x2000 give 2, which draws image 1 of the list, and 0
    // draws nothing.
    UINT stateImage = (it.state & LVIS_STATEIMAGEMASK) >> 12;
    if (v->state && ImageList_GetIconSize(v->state, &cx, &cy)) {
      if (stateImage)
        ImageList_Draw(v->state, (int)stateImage - 1, hdc, x, r.top + (r.bottom - r.top - cy) / 2, ILD_TRANSPARENT);
      // The room is taken whether or not this row has an image, so the labels of all rows start at
      // the same place.
      x += cx;
    }
    if (v->small && ImageList_GetIconSize(v->small, &cx, &cy)) {
      if (it.image >= 0)
        ImageList_Draw(v->small, it.image, hdc, x, r.top + (r.bottom - r.top - cy) / 2, ILD_TRANSPARENT);
      x += cx;
    }
    int colX = 0;
    // Runs once even without columns; the single cell is then as wide as the client area.
    for (size_t c = 0; c < std::max<size_t>(1, v->columns.size()); ++c) {
      int width = c < v->columns.size() ? v->columns[c].width : rc.right;
      // The first cell starts after the images, so the fill below does not paint over them. The
      // others start at their column's left edge.
      RECT cell{c == 0 ? x : colX, r.top, colX + width, r.bottom};
      if (c == 0 || sel) {
        RECT fill = cell;
        // The view's background is already painted, so only a differing colour, from the selection
        // or the owner, needs a fill.
        if (tb != back) {
          HBRUSH b = CreateSolidBrush(tb);
          FillRect(hdc, &fill, b);
          DeleteObject(b);
        }
      }
      // In a row not drawn as selected, the owner's text colour applies to the first column only;
      // the others keep the window text colour. A selected row uses one colour throughout.
      SetTextColor(hdc, c == 0 || sel ? text : GetSysColor(COLOR_WINDOWTEXT));
      RECT t = cell;
      InflateRect(&t, -3, 0);
      UINT align = c < v->columns.size() && v->columns[c].fmt == LVCFMT_RIGHT ? DT_RIGHT : DT_LEFT;
      DrawText(hdc, LvText(v, i, (int)c).c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
      colX += width;
    }
    if ((it.state & LVIS_FOCUSED) && v->focus) DrawFocusRect(hdc, &r);
  }
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ListView* v = Get<ListView>(hwnd);
  if (message == WM_NCCREATE) {
    // From here on Get finds the struct. Messages that arrive before this, or after WM_NCDESTROY,
    // find none and go to DefWindowProc.
    Attach(hwnd, new ListView);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    Detach(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (!v) return DefWindowProc(hwnd, message, wParam, lParam);
  // The count is taken as the message arrives. Code that adds or removes items must not go on
  // using n or valid afterwards.
  int n = (int)v->items.size();
  auto valid = [&](int i) { return i >= 0 && i < n; };
  switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      v->font = (HFONT)wParam;
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)v->font;
    case WM_SIZE:
      // A taller window fits more rows, so the old top may now be too far down; passing the
      // current top clamps it again. LvBar follows because the page size has changed even where
      // top has not.
      LvSetTop(hwnd, v, v->top);
      LvBar(hwnd, v);
      return 0;
    case LVM_SETBKCOLOR:
      v->bk = (COLORREF)lParam;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_SETIMAGELIST: {
      // LVSIL_STATE picks the state images and any other value the small ones. The earlier handle
      // is returned, so the caller can free it.
      HIMAGELIST& slot = wParam == LVSIL_STATE ? v->state : v->small;
      HIMAGELIST old = slot;
      slot = (HIMAGELIST)lParam;
      InvalidateRect(hwnd, nullptr, TRUE);
      return (LRESULT)old;
    }
    case LVM_INSERTCOLUMN: {
      auto* c = (const LVCOLUMN*)lParam;
      if (!c) return -1;
      LvColumn col;
      if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
      if (c->mask & LVCF_WIDTH) col.width = c->cx;
      // Keeps only the alignment bits; the other format flags are dropped.
      if (c->mask & LVCF_FMT) col.fmt = c->fmt & 3;
      int at = std::clamp((int)wParam, 0, (int)v->columns.size());
      v->columns.insert(v->columns.begin() + at, col);
      // Moves the later texts one place to the right, so they stay below their headers: A, B, C
      // with a column inserted at 1 becomes A, empty, B, C. Rows with no text at that position
      // need no change.
      for (auto& it : v->items)
        if ((int)it.texts.size() > at && at > 0) it.texts.insert(it.texts.begin() + at, std::string());
      InvalidateRect(hwnd, nullptr, TRUE);
      return at;
    }
    case LVM_DELETECOLUMN:
      if ((int)wParam < 0 || (int)wParam >= (int)v->columns.size()) return FALSE;
      v->columns.erase(v->columns.begin() + (int)wParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_SETCOLUMNWIDTH: {
      int c = (int)wParam;
      if (c < 0 || c >= (int)v->columns.size()) return FALSE;
      // The width is a signed 16-bit value, since the two automatic forms are negative numbers.
      int width = (int)(short)LOWORD(lParam);
      if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, FontOf(v));
        width = 0;
        auto measure = [&](const std::string& s) {
          SIZE size{};
          GetTextExtentPoint32(dc, s.c_str(), (int)s.size(), &size);
          // The 12 extra pixels leave room around the text, which LvPaint insets by 3 on each
          // side. A widest text of 80 gives a column of 92.
          width = std::max<int>(width, size.cx + 12);
        };
        for (int i = 0; i < n; ++i) measure(LvText(v, i, c));
        // Each measured text adds 12, so width is still 0 only when there are no rows. The header
        // text is then measured instead, and it also counts when LVSCW_AUTOSIZE_USEHEADER asks for
        // it.
        if (width == 0 || (int)(short)LOWORD(lParam) == LVSCW_AUTOSIZE_USEHEADER) measure(v->columns[(size_t)c].text);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
      }
      v->columns[(size_t)c].width = width;
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      return (int)wParam >= 0 && (int)wParam < (int)v->columns.size() ? v->columns[wParam].width : 0;
    case LVM_GETITEMCOUNT: return n;
    case LVM_INSERTITEM: return LvInsert(hwnd, v, (const LVITEM*)lParam);
    case LVM_SETITEM:
    case LVM_SETITEMTEXT: {
      auto* item = (const LVITEM*)lParam;
      int i = message == LVM_SETITEM ? (item ? item->iItem : -1) : (int)wParam;
      if (!item || !valid(i)) return FALSE;
      LvItem& it = v->items[(size_t)i];
      // LVM_SETITEMTEXT takes its item from wParam and sets text whatever the structure's mask
      // says.
      UINT mask = message == LVM_SETITEMTEXT ? LVIF_TEXT : item->mask;
      if (mask & LVIF_TEXT) {
        // The limit of 255 bounds the resize below, since the subitem number need not match an
        // existing column.
        if (item->iSubItem < 0 || item->iSubItem > 255) return FALSE;
        if ((int)it.texts.size() <= item->iSubItem) it.texts.resize((size_t)item->iSubItem + 1);
        it.texts[(size_t)item->iSubItem] = item->pszText && item->pszText != LPSTR_TEXTCALLBACK ? item->pszText : "";
      }
      if (mask & LVIF_IMAGE) it.image = item->iImage;
      if (mask & LVIF_PARAM) it.param = item->lParam;
      // Done after the other fields because it calls the owner, who may change the items; the
      // reference to the item should not be used after it.
      if (mask & LVIF_STATE) LvSetState(hwnd, v, i, item->state, item->stateMask);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case LVM_GETITEM: {
      auto* item = (LVITEM*)lParam;
      if (!item || !valid(item->iItem)) return FALSE;
      LvItem& it = v->items[(size_t)item->iItem];
      if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0)
        CopyOut(LvText(v, item->iItem, item->iSubItem), item->pszText, item->cchTextMax);
      if (item->mask & LVIF_IMAGE) item->iImage = it.image;
      if (item->mask & LVIF_PARAM) item->lParam = it.param;
      // Only the bits asked for in stateMask are returned; the rest read as 0.
      if (item->mask & LVIF_STATE) item->state = it.state & item->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXT: {
      auto* item = (LVITEM*)lParam;
      if (!item || !valid((int)wParam)) return 0;
      return CopyOut(LvText(v, (int)wParam, item->iSubItem), item->pszText, item->cchTextMax);
    }
    case LVM_SETITEMSTATE: {
      auto* item = (const LVITEM*)lParam;
      if (!item) return FALSE;
      // Index -1 applies the change to each item, with its own notifications. This is how an owner
      // selects or deselects the whole list.
      if ((int)wParam == -1) {
        for (int i = 0; i < n; ++i) LvSetState(hwnd, v, i, item->state, item->stateMask);
        return TRUE;
      }
      if (!valid((int)wParam)) return FALSE;
      LvSetState(hwnd, v, (int)wParam, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: return valid((int)wParam) ? (LRESULT)(v->items[wParam].state & (UINT)lParam) : 0;
    case LVM_GETSELECTEDCOUNT: {
      int count = 0;
      for (auto& it : v->items) count += (it.state & LVIS_SELECTED) ? 1 : 0;
      return count;
    }
    case LVM_GETNEXTITEM: {
      // Other search flags are ignored. Both bits must match if both are asked for, and with
      // neither the next item is returned.
      UINT want = LOWORD(lParam) & (LVNI_SELECTED | LVNI_FOCUSED);
      // The search starts after the given item, so -1 starts at row 0.
      for (int i = (int)wParam + 1; i < n; ++i)
        if ((v->items[(size_t)i].state & want) == want) return i;
      return -1;
    }
    case LVM_DELETEITEM: {
      int i = (int)wParam;
      if (!valid(i)) return FALSE;
      NMLISTVIEW nm{};
      nm.iItem = i;
      nm.lParam = v->items[(size_t)i].param;
      // Sent while the item still exists, so the owner can read it and free what its lParam refers
      // to.
      Notify(hwnd, &nm.hdr, LVN_DELETEITEM);
      v->items.erase(v->items.begin() + i);
      LvSetTop(hwnd, v, v->top);
      // Needed in addition to LvSetTop, which returns early when top stays the same although the
      // count has gone down.
      LvBar(hwnd, v);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW nm{};
      nm.iItem = -1;
      // A nonzero answer to LVN_DELETEALLITEMS spares the single notes.
      if (!Notify(hwnd, &nm.hdr, LVN_DELETEALLITEMS))
        for (int i = n - 1; i >= 0; --i) {
          NMLISTVIEW one{};
          one.iItem = i;
          one.lParam = v->items[(size_t)i].param;
          Notify(hwnd, &one.hdr, LVN_DELETEITEM);
        }
      v->items.clear();
      v->top = 0;
      LvBar(hwnd, v);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_SETITEMCOUNT: {
      // Room only: a count beyond what a list can show reserves no more.
      const size_t want = std::min<size_t>((size_t)wParam, (size_t)1 << 24);
      if (want > v->items.size()) v->items.reserve(want);
      return TRUE;
    }
    case LVM_SORTITEMS: {
      auto cmp = (PFNLVCOMPARE)lParam;
      if (!cmp) return FALSE;
      // The callback compares the items' lParam values, not their indexes, and gets wParam as its
      // third argument. It must be a consistent order, as the standard sort requires. Equal items
      // keep their order, and state and images move along with their item.
      std::stable_sort(v->items.begin(), v->items.end(),
                       [&](const LvItem& a, const LvItem& b) { return cmp(a.param, b.param, (LPARAM)wParam) < 0; });
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_ENSUREVISIBLE:
      if (!valid((int)wParam)) return FALSE;
      LvEnsure(hwnd, v, (int)wParam);
      return TRUE;
    case LVM_GETITEMRECT: {
      auto* r = (RECT*)lParam;
      if (!r || !valid((int)wParam)) return FALSE;
      // The caller passes the wanted part in the left field, so it must be read before the
      // rectangle is written over it.
      int code = r->left;
      *r = LvRowRect(hwnd, v, (int)wParam);
      int x = 2, cx, cy;
      if (v->state && ImageList_GetIconSize(v->state, &cx, &cy)) x += cx;
      int iconLeft = x;
      if (v->small && ImageList_GetIconSize(v->small, &cx, &cy)) x += cx;
      if (code == LVIR_ICON) {
        r->left = iconLeft;
        r->right = x;
      } else if (code == LVIR_LABEL) {
        r->left = x;
        // The label ends where the first column ends, or at the row's right edge when there are no
        // columns.
        r->right = v->columns.empty() ? r->right : v->columns[0].width;
      }
      return TRUE;
    }
    case LVM_GETTOPINDEX: return v->top;
    case LVM_GETCOUNTPERPAGE: return LvPerPage(hwnd, v);
    case LVM_HITTEST: {
      auto* info = (LVHITTESTINFO*)lParam;
      if (!info) return -1;
      info->iItem = LvHit(hwnd, v, info->pt, &info->flags);
      info->iSubItem = 0;
      return info->iItem;
    }
    case WM_VSCROLL: {
      // The new position may leave the valid range; LvSetTop clamps it.
      int top = v->top, page = LvPerPage(hwnd, v);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: top--; break;
        case SB_LINEDOWN: top++; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = (short)HIWORD(wParam); break;
      }
      LvSetTop(hwnd, v, top);
      return 0;
    }
    // Three rows for each wheel notch, with rotation away from the user counted as positive: a
    // delta of 240 lowers top by 6.
    case WM_MOUSEWHEEL: LvSetTop(hwnd, v, v->top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      v->focus = message == WM_SETFOCUS;
      NMHDR h{};
      Notify(hwnd, &h, v->focus ? NM_SETFOCUS : NM_KILLFOCUS);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      SetFocus(hwnd);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int header = HeaderHeight(hwnd, v);
      // Adds up the column widths until the point lies left of the sum. With two columns of 60 and
      // x at 70, 60 is passed and 120 stops at column 1. To the right of the last column the press
      // is swallowed without a notification.
      if (pt.y < header && message == WM_LBUTTONDOWN) {
        int x = 0;
        for (int c = 0; c < (int)v->columns.size(); ++c) {
          x += v->columns[(size_t)c].width;
          if (pt.x < x) {
            NMLISTVIEW nm{};
            nm.iItem = -1;
            nm.iSubItem = c;
            Notify(hwnd, &nm.hdr, LVN_COLUMNCLICK);
            break;
          }
        }
        return 0;
      }
      UINT flags;
      int i = LvHit(hwnd, v, pt, &flags);
      bool ctrl = GetKeyState(VK_CONTROL) & 0x8000;
      if (i >= 0) {
        // Ctrl switches the clicked row and leaves the others alone. The xor with the mask
        // LVIS_SELECTED flips just that bit, and the row takes the focus in both cases.
        if (ctrl && !(ViewStyleOf(hwnd) & LVS_SINGLESEL)) {
          LvSetState(hwnd, v, i, v->items[(size_t)i].state ^ LVIS_SELECTED, LVIS_SELECTED);
          LvSetState(hwnd, v, i, LVIS_FOCUSED, LVIS_FOCUSED);
        } else {
          // The clicked row is left out, so a row that is already selected is not cleared and set
          // again with needless notifications.
          for (int k = 0; k < n; ++k)
            if (k != i) LvSetState(hwnd, v, k, 0, LVIS_SELECTED);
          LvSetState(hwnd, v, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
      } else if (!ctrl) {
        for (int k = 0; k < n; ++k) LvSetState(hwnd, v, k, 0, LVIS_SELECTED);
      }
      // Sent last, so that the owner's click handler finds the new selection in place.
      NMHDR h{};
      Notify(hwnd, &h, message == WM_RBUTTONDOWN ? NM_RCLICK : message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!n) return 0;
      // Gives -1 when no row has the focus. Down then goes to row 0, and Up gives -2, which the
      // clamp below turns into 0.
      int cur = (int)SendMessage(hwnd, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED);
      int next = cur;
      int page = LvPerPage(hwnd, v);
      switch (wParam) {
        case VK_UP: next = cur - 1; break;
        case VK_DOWN: next = cur + 1; break;
        case VK_PRIOR: next = cur - page; break;
        case VK_NEXT: next = cur + page; break;
        case VK_HOME: next = 0; break;
        case VK_END: next = n - 1; break;
        case VK_RETURN: {
          NMHDR h{};
          Notify(hwnd, &h, NM_RETURN);
          return 0;
        }
        default: return 0;
      }
      // Needs n to be at least 1, which the test at the top of this case ensures.
      next = std::clamp(next, 0, n - 1);
      for (int k = 0; k < n; ++k)
        if (k != next) LvSetState(hwnd, v, k, 0, LVIS_SELECTED);
      LvSetState(hwnd, v, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
      LvEnsure(hwnd, v, next);
      return 0;
    }
    case WM_ENABLE:  // drawn greyed or not at once
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // LvPaint fills the whole client area itself; erasing first would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: LvPaint(hwnd, v); return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Tree views.

struct Node {
  // Null only for the tree's hidden root. Top-level items have the root as their parent, so code
  // that must not show the root compares with its address.
  Node* parent = nullptr;
  // The order shown. The pointers own their nodes: DeleteNode removes a node here and frees it.
  std::vector<Node*> children;
  std::string text;
  // The text is asked from the owner each time it is needed, and the text field stays empty.
  bool callbackText = false;
  int image = 0, selImage = 0;
  int cChildren = 0;  // I_CHILDRENCALLBACK, or 0/1 as given
  bool childrenGiven = false;
  LPARAM param = 0;
  UINT state = 0;
};

struct Tree : Ctl {
  // Hidden holder of the top-level items. It is not in the set of nodes, so it cannot be reached
  // through a handle and is not counted.
  Node root;
  // Holds each inserted node until it is deleted; handles are checked against it before use.
  std::set<Node*> all;
  Node* caret = nullptr;
  // The fixed end of a Shift selection. A plain or Ctrl click, a key move or TVM_SELECTITEM sets
  // it; a Shift click leaves it where it is.
  Node* anchor = nullptr;
  // The item in the first row. A node is kept instead of a number, so the view stays on it when
  // rows above are added or removed.
  Node* top = nullptr;
  HIMAGELIST images = nullptr;
  bool focus = false;
  bool multi = false;
};

bool TreeMulti(HWND hwnd) {
  Tree* t = Get<Tree>(hwnd);
  return t && t->multi;
}
// Turns a handle into its node. The pointer is only compared, not followed, so null, TVI_ROOT or a
// deleted item simply gives nullptr.
Node* N(Tree* t, HTREEITEM h) {
  auto* n = (Node*)h;
  return t->all.count(n) ? n : nullptr;
}

// Tells whether an item gets a button. An owner may announce children before inserting them, by a
// count of 1 or by the callback, and fill them in at TVN_ITEMEXPANDING. With the callback this
// sends a notification, also from painting and hit testing.
bool HasChildren(HWND hwnd, Tree* t, Node* n) {
  if (!n->children.empty()) return true;
  if (n->cChildren == I_CHILDRENCALLBACK) {
    NMTVDISPINFO di{};
    di.item.mask = TVIF_CHILDREN;
    di.item.hItem = (HTREEITEM)n;
    di.item.lParam = n->param;
    Notify(hwnd, &di.hdr, TVN_GETDISPINFO);
    return di.item.cChildren != 0;
  }
  (void)t;
  return n->cChildren > 0;
}

std::string NodeText(HWND hwnd, Node* n) {
  if (!n->callbackText) return n->text;
  char buf[260] = "";
  NMTVDISPINFO di{};
  di.item.mask = TVIF_TEXT;
  di.item.hItem = (HTREEITEM)n;
  di.item.pszText = buf;
  di.item.cchTextMax = sizeof buf;
  di.item.lParam = n->param;
  Notify(hwnd, &di.hdr, TVN_GETDISPINFO);
  // The owner may fill the buffer or point pszText at a string of its own. Either is copied at
  // once, so the owner's string need not outlive the notification; an unanswered request gives the
  // empty buffer.
  return di.item.pszText && di.item.pszText != buf ? std::string(di.item.pszText) : std::string(buf);
}

// Items shown, in order, with their depth.
void Visible(Node* n, int depth, std::vector<std::pair<Node*, int>>& out) {
  // Walks depth first and enters only expanded items. With A expanded and holding A1, followed by
  // B, the result is A at depth 0, A1 at 1 and B at 0.
  for (Node* c : n->children) {
    out.push_back({c, depth});
    if (c->state & TVIS_EXPANDED) Visible(c, depth + 1, out);
  }
}

// A snapshot of plain pointers: row numbers in it hold only until an item is inserted, deleted,
// expanded or collapsed, after which it has to be built again.
std::vector<std::pair<Node*, int>> VisibleOf(Tree* t) {
  std::vector<std::pair<Node*, int>> v;
  Visible(&t->root, 0, v);
  return v;
}

int TreeRow(Tree* t) { return RowHeight(t, t->images, nullptr); }
int Indent() { return 19; }

// Turns the top item into its row number. Row 0 is the answer when there is no top item or when it
// lies hidden in a collapsed branch.
int TopIndex(Tree* t, const std::vector<std::pair<Node*, int>>& vis) {
  for (size_t i = 0; i < vis.size(); ++i)
    if (vis[i].first == t->top) return (int)i;
  return 0;
}

int TreePerPage(HWND hwnd, Tree* t) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(1, (int)rc.bottom / TreeRow(t));
}

void TreeBar(HWND hwnd, Tree* t) {
  if (ViewStyleOf(hwnd) & 0x2000L) return;
  auto vis = VisibleOf(t);
  SCROLLINFO si{sizeof si,
                SIF_RANGE | SIF_PAGE | SIF_POS,
                0,
                std::max(0, (int)vis.size() - 1),
                (UINT)TreePerPage(hwnd, t),
                TopIndex(t, vis),
                0};
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Clamps the row and stores its item as top: with 30 rows and 10 to a page, 25 becomes 20. Unlike
// LvSetTop it does not stop when nothing changes, so callers also use it with the current row to
// bring the bar up to date and repaint.
void SetTopIndex(HWND hwnd, Tree* t, int index) {
  auto vis = VisibleOf(t);
  index = std::clamp(index, 0, std::max(0, (int)vis.size() - TreePerPage(hwnd, t)));
  t->top = vis.empty() ? nullptr : vis[(size_t)index].first;
  TreeBar(hwnd, t);
  InvalidateRect(hwnd, nullptr, TRUE);
}

void TreeEnsure(HWND hwnd, Tree* t, Node* n) {
  // Opens the ancestors directly, without the expanding notifications that Expand sends. It begins
  // at the parent, so the item's own state is untouched.
  for (Node* p = n->parent; p && p != &t->root; p = p->parent) p->state |= TVIS_EXPANDED;
  auto vis = VisibleOf(t);
  int at = -1;
  for (size_t i = 0; i < vis.size(); ++i)
    if (vis[i].first == n) at = (int)i;
  if (at < 0) return;
  int top = TopIndex(t, vis), page = TreePerPage(hwnd, t);
  // With top 5 and a page of 10, row 20 moves top to 11. A row already in view still leads to
  // SetTopIndex, because opening ancestors may have changed the number of rows.
  if (at < top)
    SetTopIndex(hwnd, t, at);
  else if (at >= top + page)
    SetTopIndex(hwnd, t, at - page + 1);
  else
    SetTopIndex(hwnd, t, top);
}

// A null node gives a zero handle and state, which tells the owner there was or is no caret. Text
// and images are not filled in, and the mask says so.
void FillItem(Node* n, TVITEM* item) {
  item->hItem = (HTREEITEM)n;
  item->state = n ? n->state : 0;
  item->lParam = n ? n->param : 0;
  item->mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
}

// Moves the caret: TVN_SELCHANGING (nonzero refuses), TVN_SELCHANGED, both
// with the cause.
bool Select(HWND hwnd, Tree* t, Node* n, UINT cause, bool keepOthers) {
  // The caret is already there, so the owner is not asked. A multiple-selection tree goes on when
  // the others are to be dropped, since a plain click on the caret must still clear them.
  if (n == t->caret && (keepOthers || !TreeMulti(hwnd))) {
    if (n) n->state |= TVIS_SELECTED;
    return true;
  }
  NMTREEVIEW nm{};
  nm.action = cause;
  FillItem(t->caret, &nm.itemOld);
  FillItem(n, &nm.itemNew);
  if (Notify(hwnd, &nm.hdr, TVN_SELCHANGING)) return false;
  // The selection changes only after the owner has agreed. Clearing runs over the whole node set,
  // so items in collapsed branches lose their selection too.
  if (!keepOthers)
    for (Node* k : t->all) k->state &= ~(UINT)TVIS_SELECTED;
  else if (t->caret && !TreeMulti(hwnd))
    t->caret->state &= ~(UINT)TVIS_SELECTED;
  t->caret = n;
  if (n) {
    n->state |= TVIS_SELECTED;
    TreeEnsure(hwnd, t, n);
  }
  // Filled again, so that TVN_SELCHANGED carries the state with the selected bit now set.
  FillItem(n, &nm.itemNew);
  Notify(hwnd, &nm.hdr, TVN_SELCHANGED);
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

// Deletes the children first, so the owner hears of a branch from its innermost items outwards.
// Each notification comes while the node still exists, with its lParam for the owner to release.
void DeleteNode(HWND hwnd, Tree* t, Node* n) {
  while (!n->children.empty()) DeleteNode(hwnd, t, n->children.back());
  NMTREEVIEW nm{};
  FillItem(n, &nm.itemOld);
  Notify(hwnd, &nm.hdr, TVN_DELETEITEM);
  if (n->parent) std::erase(n->parent->children, n);
  t->all.erase(n);
  // These three must not outlive the node. A lost caret is not announced here; TVM_DELETEITEM
  // picks the replacement.
  if (t->caret == n) t->caret = nullptr;
  if (t->anchor == n) t->anchor = nullptr;
  if (t->top == n) t->top = nullptr;
  delete n;
}

bool Expand(HWND hwnd, Tree* t, Node* n, UINT code, UINT cause) {
  // The low two bits hold the action and TVE_COLLAPSERESET is a separate flag. A toggle is turned
  // into expand or collapse according to the present state.
  UINT what = code & 3;
  bool expanded = n->state & TVIS_EXPANDED;
  if (what == TVE_TOGGLE) what = expanded ? TVE_COLLAPSE : TVE_EXPAND;
  // Nothing to do counts as success and sends no notification. A reset goes on even when
  // collapsed, because the children still have to be deleted.
  if (what == TVE_EXPAND && expanded) return true;
  if (what == TVE_COLLAPSE && !expanded && !(code & TVE_COLLAPSERESET)) return true;
  NMTREEVIEW nm{};
  nm.action = what;
  FillItem(n, &nm.itemNew);
  // The owner fills children while expanding (or refuses with nonzero).
  if (!(code & TVE_COLLAPSERESET) && Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDING)) return false;
  if (what == TVE_EXPAND) {
    // TVIS_EXPANDEDONCE remains after a collapse, so the owner can tell that the branch has been
    // opened before; only a reset takes it away.
    n->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
  } else {
    n->state &= ~(UINT)TVIS_EXPANDED;
    // A caret inside a collapsed branch moves to the branch.
    for (Node* p = t->caret ? t->caret->parent : nullptr; p; p = p->parent)
      if (p == n) {
        // Making the branch visible opens only its ancestors, so it stays collapsed although it
        // becomes the caret.
        Select(hwnd, t, n, cause, false);
        break;
      }
    if (code & TVE_COLLAPSERESET) {
      while (!n->children.empty()) DeleteNode(hwnd, t, n->children.back());
      n->state &= ~(UINT)TVIS_EXPANDEDONCE;
    }
  }
  if (!(code & TVE_COLLAPSERESET)) {
    FillItem(n, &nm.itemNew);
    Notify(hwnd, &nm.hdr, TVN_ITEMEXPANDED);
  }
  // Keeps the same top item when it is still shown and falls back to row 0 when it went with the
  // branch. The bar is set to the new number of rows in either case.
  SetTopIndex(hwnd, t, TopIndex(t, VisibleOf(t)));
  InvalidateRect(hwnd, nullptr, TRUE);
  return true;
}

// Gives the whole row or just the label. An item in a collapsed branch leaves found false. An item
// scrolled out of view still counts as found, with y above or below the client area.
RECT NodeRect(HWND hwnd, Tree* t, Node* n, bool textOnly, bool* found) {
  *found = false;
  auto vis = VisibleOf(t);
  int top = TopIndex(t, vis);
  RECT rc;
  GetClientRect(hwnd, &rc);
  for (size_t i = 0; i < vis.size(); ++i) {
    if (vis[i].first != n) continue;
    *found = true;
    int y = ((int)i - top) * TreeRow(t);
    if (!textOnly) return RECT{0, y, rc.right, y + TreeRow(t)};
    int depth = vis[i].second + ((ViewStyleOf(hwnd) & TVS_LINESATROOT) ? 1 : 0);
    // Must match TreePaint. With lines at the root, a top-level item has depth 1 and starts at 19
    // + 2 = 21; images 16 wide move the label on by 19, to 40.
    int x = depth * Indent() + 2;
    int cx = 0, cy = 0;
    if (t->images && ImageList_GetIconSize(t->images, &cx, &cy)) x += cx + 3;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FontOf(t));
    std::string text = NodeText(hwnd, n);
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), (int)text.size(), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return RECT{x, y, x + size.cx + 4, y + TreeRow(t)};
  }
  return RECT{};
}

Node* TreeHit(HWND hwnd, Tree* t, POINT pt, UINT* flags) {
  *flags = TVHT_NOWHERE;
  auto vis = VisibleOf(t);
  // Negative heights are handled apart because integer division rounds towards zero: -5 / 17 is 0
  // and would count as the first row.
  int i = TopIndex(t, vis) + (pt.y >= 0 ? pt.y / TreeRow(t) : -1);
  if (pt.y < 0 || i < 0 || i >= (int)vis.size()) return nullptr;
  Node* n = vis[(size_t)i].first;
  int depth = vis[(size_t)i].second + ((ViewStyleOf(hwnd) & TVS_LINESATROOT) ? 1 : 0);
  // The button takes the indent column just left of the item: x 0 to 18 at depth 1, 19 to 37 at
  // depth 2. At depth 0 there is no such column, so without TVS_LINESATROOT top-level items have
  // no button.
  int button = depth * Indent() - Indent();
  if ((ViewStyleOf(hwnd) & TVS_HASBUTTONS) && depth > 0 && pt.x >= button && pt.x < button + Indent() &&
      HasChildren(hwnd, t, n)) {
    *flags = TVHT_ONITEMBUTTON;
    return n;
  }
  bool found;
  RECT r = NodeRect(hwnd, t, n, true, &found);
  int iconLeft = depth * Indent();
  if (pt.x >= iconLeft && pt.x < r.left)
    *flags = TVHT_ONITEMICON;
  else if (pt.x >= r.left && pt.x < r.right)
    *flags = TVHT_ONITEMLABEL;
  else
    *flags = 0x0040;  // right of the label
  return n;
}

void TreePaint(HWND hwnd, Tree* t) {
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  if (!hdc) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOW));
  HGDIOBJ oldFont = SelectObject(hdc, FontOf(t));
  SetBkMode(hdc, TRANSPARENT);
  DWORD style = ViewStyleOf(hwnd);
  auto vis = VisibleOf(t);
  int top = TopIndex(t, vis), row = TreeRow(t);
  // One row beyond the whole ones, for the partly visible row at the bottom.
  int end = std::min((int)vis.size(), top + TreePerPage(hwnd, t) + 1);
  LRESULT pre = CustomDraw(hwnd, hdc, CDDS_PREPAINT, rc, 0, 0, 0, nullptr, nullptr);
  HPEN dotted = CreatePen(PS_DOT, 1, GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ oldPen = SelectObject(hdc, dotted);
  for (int i = top; i < end; ++i) {
    Node* n = vis[(size_t)i].first;
    int depth = vis[(size_t)i].second + ((style & TVS_LINESATROOT) ? 1 : 0);
    int y = (i - top) * row;
    int mid = y + row / 2;
    if ((style & TVS_HASLINES) && depth > 0) {
      // The middle of the indent column left of the item, 19 - 9 = 10 at depth 1. The button below
      // is centred on the same x, so it sits on the line.
      int lx = depth * Indent() - Indent() / 2;
      MoveToEx(hdc, lx, mid, nullptr);
      LineTo(hdc, depth * Indent(), mid);
      // The vertical line stops at the middle of the last child and otherwise runs on to the next
      // row. The parent is never null here, because the hidden root is not among the rows.
      bool last = n->parent->children.back() == n;
      MoveToEx(hdc, lx, y, nullptr);
      LineTo(hdc, lx, last ? mid : y + row);
    }
    if ((style & TVS_HASBUTTONS) && depth > 0 && HasChildren(hwnd, t, n)) {
      int bx = depth * Indent() - Indent() / 2;
      // Nine pixels square around the centre, as the right and bottom edges are exclusive. The
      // horizontal bar alone is a minus; a collapsed item gets the vertical bar as well, which
      // makes it a plus.
      RECT box{bx - 4, mid - 4, bx + 5, mid + 5};
      FillRect(hdc, &box, GetSysColorBrush(COLOR_WINDOW));
      FrameRect(hdc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
      RECT h{bx - 2, mid, bx + 3, mid + 1};
      FillRect(hdc, &h, GetSysColorBrush(COLOR_WINDOWTEXT));
      if (!(n->state & TVIS_EXPANDED)) {
        RECT vbar{bx, mid - 2, bx + 1, mid + 3};
        FillRect(hdc, &vbar, GetSysColorBrush(COLOR_WINDOWTEXT));
      }
    }
    int x = depth * Indent() + 2;
    if (t->images) {
      int cx, cy;
      ImageList_GetIconSize(t->images, &cx, &cy);
      // The selected image goes with the caret, not with the selected bit, so other selected items
      // keep their normal image.
      ImageList_Draw(t->images, n == t->caret ? n->selImage : n->image, hdc, x, y + (row - cy) / 2, ILD_TRANSPARENT);
      x += cx + 3;
    }
    std::string text = NodeText(hwnd, n);
    SIZE size{};
    GetTextExtentPoint32(hdc, text.c_str(), (int)text.size(), &size);
    RECT label{x, y, x + size.cx + 4, y + row};
    bool sel = (n->state & TVIS_SELECTED) && (t->focus || (style & TVS_SHOWSELALWAYS));
    COLORREF fore = sel ? GetSysColor(t->focus ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    COLORREF back = sel ? GetSysColor(t->focus ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
    if (pre & CDRF_NOTIFYITEMDRAW) {
      // The owner gets the label's rectangle and the item's handle. Lines, button and image are
      // already drawn, so skipping the default leaves out only the label and its focus frame.
      LRESULT r = CustomDraw(hwnd, hdc, CDDS_ITEMPREPAINT, label, (DWORD_PTR)n, sel ? CDIS_SELECTED : 0, n->param,
                             &fore, &back);
      if (r & CDRF_SKIPDEFAULT) continue;
    }
    if (back != GetSysColor(COLOR_WINDOW)) {
      HBRUSH b = CreateSolidBrush(back);
      FillRect(hdc, &label, b);
      DeleteObject(b);
    }
    SetTextColor(hdc, fore);
    RECT tr = label;
    tr.left += 2;
    DrawText(hdc, text.c_str(), -1, &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (n == t->caret && t->focus) DrawFocusRect(hdc, &label);
  }
  // The old pen goes back first, since a GDI object should not be deleted while it is selected in
  // a DC.
  SelectObject(hdc, oldPen);
  DeleteObject(dotted);
  SelectObject(hdc, oldFont);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK TreeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tree* t = Get<Tree>(hwnd);
  if (message == WM_NCCREATE) {
    auto* nt = new Tree;
    // The multiple-selection bits share their values with WS_BORDER and
    // WS_HSCROLL: taken as the selection form, they leave the frame alone.
    DWORD style = ViewStyleOf(hwnd);
    // Both bits must be present; one alone is an ordinary border or scroll bar style and is left
    // as it is.
    if ((style & TVS_PF_MULTISELECT) == TVS_PF_MULTISELECT) {
      nt->multi = true;
      SetWindowLongPtr(hwnd, GWL_STYLE, (LONG_PTR)(style & ~(DWORD)TVS_PF_MULTISELECT));
    }
    Attach(hwnd, nt);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_CREATE && t) {
    // WM_NCCREATE took bits out of the style, so the frame has to be calculated again without
    // them.
    if (t->multi)
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return 0;
  }
  // The nodes are deleted here and not in WM_NCDESTROY, while the tree is still attached, so the
  // owner still gets TVN_DELETEITEM for each. Nodes do not free their children themselves.
  if (message == WM_DESTROY && t) {
    while (!t->root.children.empty()) DeleteNode(hwnd, t, t->root.children.back());
    return 0;
  }
  if (message == WM_NCDESTROY) {
    Detach(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (!t) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
      t->font = (HFONT)wParam;
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return (LRESULT)t->font;
    case WM_SIZE: SetTopIndex(hwnd, t, TopIndex(t, VisibleOf(t))); return 0;
    case TVM_INSERTITEM: {
      auto* ins = (const TVINSERTSTRUCT*)lParam;
      if (!ins) return 0;
      // A null parent means the top level, as TVI_ROOT does. An unknown handle is refused before a
      // node is made.
      Node* parent = (ins->hParent == TVI_ROOT || !ins->hParent) ? &t->root : N(t, ins->hParent);
      if (!parent) return 0;
      auto* n = new Node;
      const TVITEM& it = ins->item;
      if (it.mask & TVIF_TEXT) {
        if (it.pszText == LPSTR_TEXTCALLBACK)
          n->callbackText = true;
        else if (it.pszText)
          n->text = it.pszText;
      }
      if (it.mask & TVIF_IMAGE) n->image = it.iImage;
      if (it.mask & TVIF_SELECTEDIMAGE) n->selImage = it.iSelectedImage;
      if (it.mask & TVIF_PARAM) n->param = it.lParam;
      if (it.mask & TVIF_CHILDREN) n->cChildren = it.cChildren;
      // A new item cannot arrive selected; selection is set through Select or TVM_SETITEM.
      if (it.mask & TVIF_STATE) n->state = it.state & it.stateMask & ~(UINT)TVIS_SELECTED;
      n->parent = parent;
      auto& kids = parent->children;
      if (ins->hInsertAfter == TVI_FIRST) {
        kids.insert(kids.begin(), n);
      } else if (ins->hInsertAfter == TVI_SORT) {
        // Goes before the first sibling with a greater text, ignoring case, so equal texts keep
        // the order of insertion. The siblings must already be in order, and an item with callback
        // text compares as empty.
        auto at = std::find_if(kids.begin(), kids.end(), [&](Node* k) {
          return QString::compare(Qs(k->text.c_str()), Qs(n->text.c_str()), Qt::CaseInsensitive) > 0;
        });
        kids.insert(at, n);
      } else if (Node* after = N(t, ins->hInsertAfter); after && after->parent == parent) {
        kids.insert(std::find(kids.begin(), kids.end(), after) + 1, n);
      } else {
        // Covers TVI_LAST and also an unknown item or one under another parent.
        kids.push_back(n);
      }
      t->all.insert(n);
      if (!t->top) t->top = n;
      TreeBar(hwnd, t);
      InvalidateRect(hwnd, nullptr, TRUE);
      return (LRESULT)n;
    }
    case TVM_DELETEITEM: {
      if ((HTREEITEM)lParam == TVI_ROOT || !lParam) {
        while (!t->root.children.empty()) DeleteNode(hwnd, t, t->root.children.back());
      } else {
        Node* n = N(t, (HTREEITEM)lParam);
        if (!n) return FALSE;
        Node* parent = n->parent;
        bool hadCaret = false;
        // Finds out whether the caret is the item or lies below it. This has to come before the
        // deletion, which clears the caret and frees the nodes being walked.
        for (Node* c = t->caret; c; c = c->parent) hadCaret |= c == n;
        DeleteNode(hwnd, t, n);
        // The caret moves to the parent. After deleting a top-level item there is none to take it,
        // so the tree is left without a caret.
        if (hadCaret && parent != &t->root) Select(hwnd, t, parent, TVC_UNKNOWN, false);
      }
      SetTopIndex(hwnd, t, TopIndex(t, VisibleOf(t)));
      return TRUE;
    }
    case TVM_EXPAND: {
      Node* n = N(t, (HTREEITEM)lParam);
      return n ? Expand(hwnd, t, n, (UINT)wParam, TVC_UNKNOWN) : FALSE;
    }
    case TVM_GETCOUNT: return (LRESULT)t->all.size();
    case TVM_SETIMAGELIST: {
      if (wParam != TVSIL_NORMAL) return 0;
      HIMAGELIST old = t->images;
      t->images = (HIMAGELIST)lParam;
      InvalidateRect(hwnd, nullptr, TRUE);
      return (LRESULT)old;
    }
    case TVM_GETITEMRECT: {
      auto* r = (RECT*)lParam;
      if (!r) return FALSE;
      // The caller puts the item's handle at the start of the rectangle, so it is read before the
      // result overwrites it.
      Node* n = N(t, *(HTREEITEM*)lParam);
      if (!n) return FALSE;
      bool found;
      *r = NodeRect(hwnd, t, n, wParam != 0, &found);
      return found;
    }
    case TVM_GETNEXTITEM: {
      Node* n = N(t, (HTREEITEM)lParam);
      // Neighbour among the siblings, or null at either end and for an unknown item.
      auto sib = [&](Node* x, int d) -> Node* {
        if (!x) return nullptr;
        auto& k = x->parent->children;
        auto it = std::find(k.begin(), k.end(), x);
        if (d > 0) return it + 1 < k.end() ? *(it + 1) : nullptr;
        return it != k.begin() ? *(it - 1) : nullptr;
      };
      // Neighbour among the rows shown, whatever its parent. An item hidden in a collapsed branch
      // has none.
      auto visStep = [&](Node* x, int d) -> Node* {
        auto vis = VisibleOf(t);
        for (size_t i = 0; i < vis.size(); ++i)
          if (vis[i].first == x) {
            int j = (int)i + d;
            return j >= 0 && j < (int)vis.size() ? vis[(size_t)j].first : nullptr;
          }
        return nullptr;
      };
      Node* r = nullptr;
      switch (wParam) {
        case TVGN_ROOT: r = t->root.children.empty() ? nullptr : t->root.children.front(); break;
        case TVGN_NEXT: r = sib(n, 1); break;
        case TVGN_PREVIOUS: r = sib(n, -1); break;
        // The hidden root is not handed out: a top-level item answers with no parent.
        case TVGN_PARENT: r = n && n->parent != &t->root ? n->parent : nullptr; break;
        case TVGN_CHILD: {
          // Without an item the question is about the top level, so the first root item is
          // returned; an unknown handle gives null.
          Node* base = lParam ? n : &t->root;
          r = base && !base->children.empty() ? base->children.front() : nullptr;
          break;
        }
        case TVGN_FIRSTVISIBLE: r = t->top; break;
        case TVGN_NEXTVISIBLE: r = visStep(n, 1); break;
        case TVGN_PREVIOUSVISIBLE: r = visStep(n, -1); break;
        case TVGN_CARET: r = t->caret; break;
      }
      return (LRESULT)r;
    }
    case TVM_SELECTITEM: {
      if (wParam == TVGN_FIRSTVISIBLE) {
        Node* n = N(t, (HTREEITEM)lParam);
        if (!n) return FALSE;
        auto vis = VisibleOf(t);
        for (size_t i = 0; i < vis.size(); ++i)
          if (vis[i].first == n) SetTopIndex(hwnd, t, (int)i);
        return TRUE;
      }
      Node* n = lParam ? N(t, (HTREEITEM)lParam) : nullptr;
      // Zero takes the caret away, while a handle that is not in the tree is refused.
      if (lParam && !n) return FALSE;
      t->anchor = n;
      return Select(hwnd, t, n, TVC_UNKNOWN, false);
    }
    case TVM_GETITEM: {
      auto* item = (TVITEM*)lParam;
      Node* n = item ? N(t, item->hItem) : nullptr;
      if (!n) return FALSE;
      if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0)
        CopyOut(NodeText(hwnd, n), item->pszText, item->cchTextMax);
      if (item->mask & TVIF_IMAGE) item->iImage = n->image;
      if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n->selImage;
      if (item->mask & TVIF_PARAM) item->lParam = n->param;
      if (item->mask & TVIF_STATE) item->state = n->state & item->stateMask;
      if (item->mask & TVIF_CHILDREN)
        item->cChildren = n->cChildren == I_CHILDRENCALLBACK ? I_CHILDRENCALLBACK : (HasChildren(hwnd, t, n) ? 1 : 0);
      return TRUE;
    }
    case TVM_SETITEM: {
      auto* item = (const TVITEM*)lParam;
      Node* n = item ? N(t, item->hItem) : nullptr;
      if (!n) return FALSE;
      if (item->mask & TVIF_TEXT) {
        n->callbackText = item->pszText == LPSTR_TEXTCALLBACK;
        // Setting the callback drops the stored text, and a null text empties it.
        n->text = n->callbackText || !item->pszText ? "" : item->pszText;
      }
      if (item->mask & TVIF_IMAGE) n->image = item->iImage;
      if (item->mask & TVIF_SELECTEDIMAGE) n->selImage = item->iSelectedImage;
      if (item->mask & TVIF_PARAM) n->param = item->lParam;
      if (item->mask & TVIF_CHILDREN) n->cChildren = item->cChildren;
      if (item->mask & TVIF_STATE) {
        UINT mask = item->stateMask;
        if (!TreeMulti(hwnd)) mask &= ~(UINT)TVIS_SELECTED;  // selection moves only with the caret
        n->state = (n->state & ~mask) | (item->state & mask);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case TVM_HITTEST: {
      auto* info = (TVHITTESTINFO*)lParam;
      if (!info) return 0;
      info->hItem = (HTREEITEM)TreeHit(hwnd, t, info->pt, &info->flags);
      return (LRESULT)info->hItem;
    }
    case TVM_ENSUREVISIBLE: {
      Node* n = N(t, (HTREEITEM)lParam);
      if (!n) return FALSE;
      TreeEnsure(hwnd, t, n);
      return TRUE;
    }
    case WM_VSCROLL: {
      auto vis = VisibleOf(t);
      int top = TopIndex(t, vis), page = TreePerPage(hwnd, t);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: top--; break;
        case SB_LINEDOWN: top++; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = (short)HIWORD(wParam); break;
      }
      SetTopIndex(hwnd, t, top);
      return 0;
    }
    case WM_MOUSEWHEEL:
      SetTopIndex(hwnd, t, TopIndex(t, VisibleOf(t)) - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      t->focus = message == WM_SETFOCUS;
      NMHDR h{};
      Notify(hwnd, &h, t->focus ? NM_SETFOCUS : NM_KILLFOCUS);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: {
      SetFocus(hwnd);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags;
      Node* n = TreeHit(hwnd, t, pt, &flags);
      // A right click is only reported; caret and selection stay as they are. The owner can find
      // the item with TVM_HITTEST.
      if (message == WM_RBUTTONDOWN) {
        NMHDR h{};
        Notify(hwnd, &h, NM_RCLICK);
        return 0;
      }
      // The button opens or closes the branch without moving the caret to it and without sending
      // NM_CLICK.
      if (n && flags == TVHT_ONITEMBUTTON) {
        Expand(hwnd, t, n, TVE_TOGGLE, TVC_BYMOUSE);
        return 0;
      }
      NMHDR h{};
      // A nonzero answer means the owner has dealt with the click, so selection and expansion are
      // left out.
      if (Notify(hwnd, &h, message == WM_LBUTTONDBLCLK ? NM_DBLCLK : NM_CLICK)) return 0;
      if (!n) return 0;
      bool ctrl = GetKeyState(VK_CONTROL) & 0x8000, shift = GetKeyState(VK_SHIFT) & 0x8000;
      if (TreeMulti(hwnd) && ctrl) {
        // Read before Select, which sets the bit. An item that was selected is cleared again
        // afterwards and so ends up as the caret without being selected.
        bool was = n->state & TVIS_SELECTED;
        Select(hwnd, t, n, TVC_BYMOUSE, true);
        if (was) n->state &= ~(UINT)TVIS_SELECTED;
        t->anchor = n;
        InvalidateRect(hwnd, nullptr, FALSE);
      } else if (TreeMulti(hwnd) && shift && t->anchor) {
        auto vis = VisibleOf(t);
        int a = -1, b = -1;
        for (size_t i = 0; i < vis.size(); ++i) {
          if (vis[i].first == t->anchor) a = (int)i;
          if (vis[i].first == n) b = (int)i;
        }
        for (Node* k : t->all) k->state &= ~(UINT)TVIS_SELECTED;
        // Works in either direction: anchor at row 5 and click on row 2 select rows 2 to 5. If the
        // anchor is hidden, only the clicked item is selected, by the call below. The anchor
        // stays, so another Shift click measures from the same place.
        if (a >= 0 && b >= 0)
          for (int i = std::min(a, b); i <= std::max(a, b); ++i) vis[(size_t)i].first->state |= TVIS_SELECTED;
        Select(hwnd, t, n, TVC_BYMOUSE, true);
      } else {
        Select(hwnd, t, n, TVC_BYMOUSE, false);
        t->anchor = n;
      }
      if (message == WM_LBUTTONDBLCLK && HasChildren(hwnd, t, n)) Expand(hwnd, t, n, TVE_TOGGLE, TVC_BYMOUSE);
      return 0;
    }
    case WM_KEYDOWN: {
      auto vis = VisibleOf(t);
      if (vis.empty()) return 0;
      int at = 0;
      for (size_t i = 0; i < vis.size(); ++i)
        if (vis[i].first == t->caret) at = (int)i;
      // With no caret, the first row stands in for it.
      Node* n = t->caret ? t->caret : vis[0].first;
      Node* to = nullptr;
      switch (wParam) {
        case VK_UP: to = at > 0 ? vis[(size_t)at - 1].first : n; break;
        case VK_DOWN: to = at + 1 < (int)vis.size() ? vis[(size_t)at + 1].first : n; break;
        case VK_HOME: to = vis.front().first; break;
        case VK_END: to = vis.back().first; break;
        case VK_LEFT:
          // Left first closes an open item and, on the next press, moves to the parent. Right does
          // the reverse: it opens the item, then moves to its first child.
          if (n->state & TVIS_EXPANDED)
            Expand(hwnd, t, n, TVE_COLLAPSE, TVC_BYKEYBOARD);
          else if (n->parent != &t->root)
            to = n->parent;
          break;
        case VK_RIGHT:
          if (HasChildren(hwnd, t, n)) {
            if (!(n->state & TVIS_EXPANDED))
              Expand(hwnd, t, n, TVE_EXPAND, TVC_BYKEYBOARD);
            else if (!n->children.empty())
              to = n->children.front();
          }
          break;
        case VK_ADD: Expand(hwnd, t, n, TVE_EXPAND, TVC_BYKEYBOARD); break;
        case VK_SUBTRACT: Expand(hwnd, t, n, TVE_COLLAPSE, TVC_BYKEYBOARD); break;
        case VK_RETURN: {
          NMHDR h{};
          Notify(hwnd, &h, NM_RETURN);
          break;
        }
      }
      // Stays null for keys that only open, close or notify, so those leave the caret and anchor
      // to Expand.
      if (to) {
        Select(hwnd, t, to, TVC_BYKEYBOARD, false);
        t->anchor = to;
      }
      return 0;
    }
    case WM_ENABLE:  // drawn greyed or not at once
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: TreePaint(hwnd, t); return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Tool tips.

struct Tool {
  // The text pointer in it is either LPSTR_TEXTCALLBACK or null; a given text is kept in the
  // string below.
  TOOLINFO info{};
  std::string text;
};

struct Tips : Ctl {
  std::vector<Tool> tools;
  bool active = true;
  // Milliseconds: the wait over a tool before its tip shows, and how long the tip stays.
  int initial = 500, autopop = 5000;
  // This and the next are indexes into tools, or -1 for none, so removing a tool has to adjust
  // both.
  int hover = -1;  // the tool under the mouse
  int shown = -1;  // the tool whose tip shows
  std::string shownText;
};

// With TTF_IDISHWND the tool is a whole window, named by uId, and its rectangle plays no part.
// Otherwise the point must lie in the rectangle, in client coordinates of the tool's window.
bool ToolHolds(const Tool& tool, HWND hwnd, POINT pt) {
  if (tool.info.uFlags & TTF_IDISHWND) return (HWND)tool.info.uId == hwnd;
  return tool.info.hwnd == hwnd && PtInRect(&tool.info.rect, pt);
}

// A tool is known by its window and id together, so the same id may be used in different windows.
int FindTool(Tips* s, const TOOLINFO* ti) {
  for (size_t i = 0; i < s->tools.size(); ++i)
    if (s->tools[i].info.hwnd == ti->hwnd && s->tools[i].info.uId == ti->uId) return (int)i;
  return -1;
}

// Stops both the waiting and the hiding timer, even when no tip is showing. TTN_POP is sent only
// if one was, so it may be called at any time.
void Pop(HWND hwnd, Tips* s) {
  KillTimer(hwnd, 1);
  KillTimer(hwnd, 2);
  if (s->shown >= 0) {
    s->shown = -1;
    ShowWindow(hwnd, SW_HIDE);
    NMHDR h{};
    Notify(hwnd, &h, TTN_POP);
  }
}

// The tip of a tool: its text, or the owner's answer to TTN_NEEDTEXT.
std::string TipText(HWND hwnd, Tool& tool) {
  // Text that was given is returned without asking anyone; only callback tools go on to the
  // notification.
  if (tool.info.lpszText != LPSTR_TEXTCALLBACK) return tool.text;
  TOOLTIPTEXT ttt{};
  ttt.hdr.hwndFrom = hwnd;
  ttt.hdr.idFrom = tool.info.uId;
  ttt.hdr.code = TTN_NEEDTEXT;
  ttt.uFlags = tool.info.uFlags;
  ttt.lParam = tool.info.lParam;
  // The request goes to the tool's own window, or to the tip's parent if the tool names none.
  HWND to = tool.info.hwnd ? tool.info.hwnd : GetParent(hwnd);
  SendMessage(to, WM_NOTIFY, (WPARAM)tool.info.uId, (LPARAM)&ttt);
  if (ttt.lpszText && ttt.lpszText != ttt.szText && ttt.lpszText != LPSTR_TEXTCALLBACK) {
    if ((ULONG_PTR)ttt.lpszText <= 0xFFFF) return std::string();  // a string id: no string table here
    return ttt.lpszText;
  }
  // The owner may have filled the buffer to its end, so the last character is made a terminator.
  // If the owner did nothing, the result is the empty string the structure started with.
  ttt.szText[sizeof ttt.szText - 1] = 0;
  return ttt.szText;
}

void Show(HWND hwnd, Tips* s) {
  if (s->hover < 0 || s->hover >= (int)s->tools.size()) return;
  Tool& tool = s->tools[(size_t)s->hover];
  std::string text = TipText(hwnd, tool);
  // An empty answer shows no tip, and shown stays as it was.
  if (text.empty()) return;
  s->shown = s->hover;
  s->shownText = text;
  SetWindowText(hwnd, text.c_str());  // the tip's window text is the tip showing
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FontOf(s));
  RECT r{0, 0, 400, 0};
  DrawText(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  POINT pt;
  GetCursorPos(&pt);
  // The margins match the inset of 4 and 3 on each side in WM_PAINT: a text of 100 by 13 gives a
  // window of 108 by 19.
  int width = r.right + 8, height = r.bottom + 6;
  // Below the cursor, so that the tip does not lie under it; a centred tip replaces this position.
  int x = pt.x, y = pt.y + 20;
  if (tool.info.uFlags & TTF_CENTERTIP) {
    RECT tr = tool.info.rect;
    HWND owner = tool.info.hwnd;
    if (tool.info.uFlags & TTF_IDISHWND) {
      owner = (HWND)tool.info.uId;
      GetClientRect(owner, &tr);
    }
    // Turns the tool's rectangle into screen coordinates, as its two corner points. A tool from
    // 100 to 200 with a tip 60 wide gives x = (300 - 60) / 2 = 120.
    MapWindowPoints(owner, nullptr, (POINT*)&tr, 2);
    x = (tr.left + tr.right - width) / 2;
    y = tr.bottom + 2;
  }
  NMHDR h{};
  Notify(hwnd, &h, TTN_SHOW);
  SetWindowPos(hwnd, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(hwnd, nullptr, TRUE);
  // Timer 2 hides the tip again after the autopop time; timer 1 is the wait before showing.
  SetTimer(hwnd, 2, (UINT)s->autopop, nullptr);
}

LRESULT CALLBACK TipsProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Tips* s = Get<Tips>(hwnd);
  if (message == WM_NCCREATE) {
    Attach(hwnd, new Tips);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (message == WM_NCDESTROY) {
    Detach(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
  }
  if (!s) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      if (QWidget* w = PfWindowWidget(hwnd)) {
        // Makes the widget a frameless tip window, and the attribute below lets it appear without
        // taking activation from the window being used.
        w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
      }
      return 0;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_SETFONT: s->font = (HFONT)wParam; return 0;
    case WM_GETFONT: return (LRESULT)s->font;
    case TTM_ACTIVATE:
      s->active = wParam != 0;
      if (!s->active) Pop(hwnd, s);
      return 0;
    case TTM_SETDELAYTIME: {
      // Read as signed, because a negative time restores the default of 500 or 5000.
      int ms = (int)(short)LOWORD(lParam);
      if (wParam == TTDT_INITIAL)
        s->initial = ms < 0 ? 500 : ms;
      else if (wParam == TTDT_AUTOPOP)
        s->autopop = ms < 0 ? 5000 : ms;
      else if (wParam == TTDT_AUTOMATIC) {
        // The automatic setting derives both times from one value: 300 gives a wait of 300 and a
        // display of 3000.
        s->initial = ms < 0 ? 500 : ms;
        s->autopop = ms < 0 ? 5000 : ms * 10;
      }
      return 0;
    }
    case TTM_ADDTOOL: {
      auto* ti = (const TOOLINFO*)lParam;
      if (!ti) return FALSE;
      Tool tool;
      tool.info = *ti;
      if (ti->lpszText != LPSTR_TEXTCALLBACK) {
        // The text is copied, so the caller's buffer need not last. Values up to 0xFFFF are
        // resource ids, not pointers, and give an empty text.
        tool.text = ti->lpszText && (ULONG_PTR)ti->lpszText > 0xFFFF ? ti->lpszText : "";
        tool.info.lpszText = nullptr;
      }
      // Adding a tool that is already known replaces its data in place, so indexes held in hover
      // and shown stay right.
      int at = FindTool(s, ti);
      if (at >= 0)
        s->tools[(size_t)at] = tool;
      else
        s->tools.push_back(tool);
      return TRUE;
    }
    case TTM_DELTOOL: {
      auto* ti = (const TOOLINFO*)lParam;
      if (!ti) return 0;
      int at = FindTool(s, ti);
      if (at < 0) return 0;
      // Done while the index still names this tool; Pop also sets shown to -1, so the correction
      // at the end applies only to a later tool.
      if (s->shown == at) Pop(hwnd, s);
      s->tools.erase(s->tools.begin() + at);
      if (s->hover == at)
        s->hover = -1;
      else if (s->hover > at)
        s->hover--;
      if (s->shown > at) s->shown--;
      return 0;
    }
    case TTM_GETTOOLCOUNT: return (LRESULT)s->tools.size();
    case TTM_POP: Pop(hwnd, s); return 0;
    case TTM_RELAYEVENT: {
      auto* msg = (const MSG*)lParam;
      if (!msg || !s->active) return 0;
      if (msg->message == WM_MOUSEMOVE) {
        POINT pt{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        int hit = -1;
        // There is no break, so where tools overlap the one added last wins.
        for (size_t i = 0; i < s->tools.size(); ++i)
          if (ToolHolds(s->tools[i], msg->hwnd, pt)) hit = (int)i;
        // Moves within the same tool do not restart the wait, nor do they bring back a tip that
        // has timed out.
        if (hit == s->hover) return 0;
        s->hover = hit;
        // Has to come before the timer is set, because Pop stops timer 1 as well.
        if (s->shown >= 0) Pop(hwnd, s);
        if (hit >= 0)
          SetTimer(hwnd, 1, (UINT)s->initial, nullptr);
        else
          KillTimer(hwnd, 1);
      } else if (msg->message == WM_LBUTTONDOWN || msg->message == WM_RBUTTONDOWN || msg->message == WM_MBUTTONDOWN ||
                 msg->message == WM_KEYDOWN) {
        Pop(hwnd, s);
        // Forgetting the tool lets the next mouse move over it count as a new arrival and start
        // the wait again.
        s->hover = -1;
      }
      return 0;
    }
    case WM_TIMER:
      if (wParam == 1) {
        // Window timers repeat, so this one is stopped to make it a single wait.
        KillTimer(hwnd, 1);
        Show(hwnd, s);
      } else if (wParam == 2) {
        Pop(hwnd, s);
      }
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(hdc, &rc, GetSysColorBrush(COLOR_INFOBK));
      FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
      HGDIOBJ old = SelectObject(hdc, FontOf(s));
      SetBkMode(hdc, TRANSPARENT);
      SetTextColor(hdc, GetSysColor(COLOR_INFOTEXT));
      RECT t = rc;
      // The same margins that Show added around the measured text.
      InflateRect(&t, -4, -3);
      DrawText(hdc, s->shownText.c_str(), -1, &t, DT_NOPREFIX);
      SelectObject(hdc, old);
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

// Makes the three classes known under their usual names. The tip class also asks for CS_SAVEBITS,
// as its windows show only briefly above others.
void RegisterTreeListClasses() {
  RegisterControlClass(WC_LISTVIEW, ListViewProc);
  RegisterControlClass(WC_TREEVIEW, TreeProc);
  RegisterControlClass(TOOLTIPS_CLASS, TipsProc, CS_SAVEBITS);
}

}  // namespace pfctl
