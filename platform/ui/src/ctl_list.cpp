// "ListBox", "ComboBox" and the combo's drop-down list "ComboLBox". The
// items are the control's own; they are drawn through the drawing layer, or
// by the owner with WM_DRAWITEM (sizes from WM_MEASUREITEM, order of sorted
// owner-drawn items from WM_COMPAREITEM). The combo's closed box is a
// QComboBox; a drop-down combo holds an "Edit" child (id 1001).
#include <QApplication>
#include <QComboBox>

#include "platform/ui_qt.h"

#include "ctl_internal.h"

namespace pfctl {
namespace {

// One row of a list. Insert fills text or data, never both, depending on HasStrings;
// LB_SETITEMDATA can still add data to a row that has text.
struct Item {
  std::string text;
  ULONG_PTR data = 0;
};

// State of a plain list box or of a combo's drop-down list; a non-null combo tells which. Rows
// share one height, so every position is worked out from top and itemHeight.
struct List : Ctl {
  std::vector<Item> items;
  // Index of the selected row, -1 for none. Insert and LB_DELETESTRING shift it so that it stays
  // on the same item.
  int cur = -1;
  int top = 0;
  // Cached row height; 0 makes ItemHeight measure again, which is how a font change takes effect.
  int itemHeight = 0;
  // A press in a plain list box holds the capture, so mouse moves go on selecting.
  bool tracking = false;
  bool focus = false;
  HWND combo = nullptr;  // for a combo's list: the combo
  bool dragList = false;
  // True from the parent's consent to DL_BEGINDRAG until EndDrag.
  bool dragging = false;
  // Made with WS_VSCROLL: the bar comes and goes with the items (hiding it
  // clears the style, so the style alone cannot tell).
  bool vscroll = false;
};

// The id is registered on first use and kept, as the parent must see the same number in every drag
// event.
UINT DragMessage() {
  static UINT m = RegisterWindowMessage(DRAGLISTMSGSTRING);
  return m;
}

// Tells the parent of a drag-list event; its answer.
LRESULT DragNotify(HWND hwnd, UINT code) {
  // The cursor is read in screen coordinates, the form LBItemFromPt expects. The structure may
  // live on the stack because SendMessage returns only after the parent has answered.
  DRAGLISTINFO info{code, hwnd, {0, 0}};
  GetCursorPos(&info.ptCursor);
  return SendMessage(GetParent(hwnd), DragMessage(), (WPARAM)GetDlgCtrlID(hwnd), (LPARAM)&info);
}

// Ends a drag with one closing event. The flag is cleared before the capture is released, since
// the release brings WM_CAPTURECHANGED, whose handler would otherwise report DL_CANCELDRAG ahead
// of DL_DROPPED.
void EndDrag(HWND hwnd, List* l, UINT code) {
  if (!l->dragging) return;
  l->dragging = false;
  l->tracking = false;
  if (GetCapture() == hwnd) ReleaseCapture();
  DragNotify(hwnd, code);
}

// State of a combo. The items and the selection live in the record of its list window; this one
// keeps the box, the sizes and the drop-down state.
struct Combo : Ctl {
  HWND list = nullptr;
  // Null for a CBS_DROPDOWNLIST combo; much of ComboProc tells the kinds apart by this.
  HWND edit = nullptr;
  bool dropped = false;
  // Cached like the list's itemHeight: 0 means measure at the next BoxHeight call.
  int boxHeight = 0;
  // Room for the drop-down list in pixels: the height asked for the combo less its closed box.
  int listHeight = 100;
  // A lower limit only; a wider combo window wins.
  int droppedWidth = 0;
  // Selection when the list opened. CloseDrop goes back to it on cancel and compares with it to
  // see whether a choice changed anything.
  int startSel = -1;
};

DWORD ListStyleOf(HWND hwnd) { return (DWORD)GetWindowLongPtr(hwnd, GWL_STYLE); }
// The window that speaks for the list: the combo for its drop-down list.
HWND Owner(HWND hwnd, List* l) { return l->combo ? l->combo : hwnd; }
// For a drop-down list the CBS_ bits of the combo decide, because the list window itself is
// created with none of the owner-draw, sort or string styles.
bool OwnerDraw(HWND hwnd, List* l) {
  DWORD s = ListStyleOf(Owner(hwnd, l));
  return l->combo ? (s & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))
                  : (s & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE));
}
// Decides what the lParam of an added item means: text here, otherwise a bare value for the owner.
// A list that is not owner-drawn has text whatever its style bits say.
bool HasStrings(HWND hwnd, List* l) {
  DWORD s = ListStyleOf(Owner(hwnd, l));
  return !OwnerDraw(hwnd, l) || (l->combo ? (s & CBS_HASSTRINGS) : (s & LBS_HASSTRINGS));
}
bool Sorted(HWND hwnd, List* l) {
  DWORD s = ListStyleOf(Owner(hwnd, l));
  return l->combo ? (s & CBS_SORT) : (s & LBS_SORT);
}
UINT OdType(List* l) { return l->combo ? ODT_COMBOBOX : ODT_LISTBOX; }

// Measures once and caches. An owner-drawn list asks the parent for item 0 only, so rows have one
// height even with the variable style. The structure starts with the font's line height, which
// stays in force if the parent does not change it.
int ItemHeight(HWND hwnd, List* l) {
  if (l->itemHeight > 0) return l->itemHeight;
  HWND owner = Owner(hwnd, l);
  // A drop-down list measures with the combo's font, as WM_PAINT also draws with it.
  Ctl* c = l->combo ? (Ctl*)Get<Combo>(l->combo) : (Ctl*)l;
  int h = LineHeight(FontOf(c));
  if (OwnerDraw(hwnd, l)) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = OdType(l);
    mis.CtlID = (UINT)GetDlgCtrlID(owner);
    mis.itemID = 0;
    mis.itemHeight = (UINT)h;
    RECT rc;
    GetClientRect(owner, &rc);
    mis.itemWidth = (UINT)rc.right;
    SendMessage(GetParent(owner), WM_MEASUREITEM, mis.CtlID, (LPARAM)&mis);
    h = (int)mis.itemHeight;
  }
  // Never below 1, since callers divide by the result.
  l->itemHeight = std::max(1, h);
  return l->itemHeight;
}

// Counts whole rows, at least one: a client height of 100 with rows of 16 gives 6, and the 4
// pixels left over are not counted.
int PerPage(HWND hwnd, List* l) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  return std::max(1, (int)rc.bottom / ItemHeight(hwnd, l));
}

// Brings the scroll bar in line with the item count, page and top. The range is inclusive: 20
// items with a page of 6 give a range of 0 to 19 and a last position of 14, the same limit SetTop
// uses.
void UpdateBar(HWND hwnd, List* l) {
  if (!l->vscroll) return;
  UINT mask = SIF_RANGE | SIF_PAGE | SIF_POS |
              ((ListStyleOf(hwnd) & 0x1000L /* LBS_DISABLENOSCROLL */) ? SIF_DISABLENOSCROLL : 0);
  SCROLLINFO si{sizeof si, mask, 0, (int)l->items.size() - 1, (UINT)PerPage(hwnd, l), l->top, 0};
  // An empty list would give a maximum of -1.
  if (si.nMax < 0) si.nMax = 0;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Scrolls so that the last page stays full: with 20 items and a page of 6, a request for 18
// becomes 14. It returns early when top does not move, so code that changes the item count or the
// page must call UpdateBar itself.
void SetTop(HWND hwnd, List* l, int top) {
  int maxTop = std::max(0, (int)l->items.size() - PerPage(hwnd, l));
  top = std::clamp(top, 0, maxTop);
  if (top == l->top) return;
  l->top = top;
  UpdateBar(hwnd, l);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls by the least amount that shows the row: with top 0 and a page of 6, index 9 gives top 4
// and rows 4 to 9. Index -1 (no selection) leaves the view alone.
void EnsureVisible(HWND hwnd, List* l, int index) {
  if (index < 0) return;
  int page = PerPage(hwnd, l);
  if (index < l->top)
    SetTop(hwnd, l, index);
  else if (index >= l->top + page)
    SetTop(hwnd, l, index - page + 1);
}

// Negative when the new item a sorts before the stored one. Text is compared without regard to
// case; items without text are ordered by the parent's answer.
int Compare(HWND hwnd, List* l, const Item& a, int indexB) {
  const Item& b = l->items[(size_t)indexB];
  if (HasStrings(hwnd, l)) return QString::compare(Qs(a.text.c_str()), Qs(b.text.c_str()), Qt::CaseInsensitive);
  HWND owner = Owner(hwnd, l);
  COMPAREITEMSTRUCT cis{};
  cis.CtlType = OdType(l);
  cis.CtlID = (UINT)GetDlgCtrlID(owner);
  cis.hwndItem = owner;
  // The new item has no index yet, so the parent must go by itemData1.
  cis.itemID1 = (UINT)-1;
  cis.itemData1 = a.data;
  cis.itemID2 = (UINT)indexB;
  cis.itemData2 = b.data;
  return (int)SendMessage(GetParent(owner), WM_COMPAREITEM, cis.CtlID, (LPARAM)&cis);
}

// Adds an item and returns its index. With sort the given index is ignored; without it a negative
// index appends and one past the end gives LB_ERR. A null lParam becomes empty text.
int Insert(HWND hwnd, List* l, int index, LPARAM lParam, bool sort) {
  Item it;
  if (HasStrings(hwnd, l))
    it.text = lParam ? (const char*)lParam : "";
  else
    it.data = (ULONG_PTR)lParam;
  int n = (int)l->items.size();
  if (sort) {
    index = n;
    // The first stored item that is strictly greater marks the place, so an equal item goes after
    // those already there: "b" into a, b, c lands at 2. The search relies on the list being in
    // order already.
    for (int i = 0; i < n; ++i)
      if (Compare(hwnd, l, it, i) < 0) {
        index = i;
        break;
      }
  } else if (index < 0 || index > n) {
    if (index > n) return LB_ERR;
    index = n;
  }
  l->items.insert(l->items.begin() + index, it);
  // Keeps the selection on its item: with cur 2, an insert at 2 makes it 3. No selection (-1) is
  // never shifted, as index is at least 0 here.
  if (l->cur >= index) l->cur++;
  UpdateBar(hwnd, l);
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

// Lets the owner free what it tied to an item. It must run before the item is erased, because it
// reads the item's data.
void DeleteNotify(HWND hwnd, List* l, int index) {
  if (!OwnerDraw(hwnd, l)) return;
  HWND owner = Owner(hwnd, l);
  DELETEITEMSTRUCT dis{OdType(l), (UINT)GetDlgCtrlID(owner), (UINT)index, owner, l->items[(size_t)index].data};
  SendMessage(GetParent(owner), WM_DELETEITEM, dis.CtlID, (LPARAM)&dis);
}

// Case-insensitive search, by whole text or by prefix, that starts after the given index and wraps
// round. With 5 items and after = 3 the order is 4, 0, 1, 2, 3, so the starting item itself is
// tried last; -1 starts at 0.
int Find(List* l, int after, const char* text, bool exact) {
  int n = (int)l->items.size();
  if (!n || !text) return LB_ERR;
  QString want = Qs(text);
  int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    QString have = Qs(l->items[(size_t)i].text.c_str());
    if (exact ? have.compare(want, Qt::CaseInsensitive) == 0 : have.startsWith(want, Qt::CaseInsensitive)) return i;
  }
  return LB_ERR;
}

// Selects a row, scrolls it into view and repaints. An index out of range clears the selection. It
// sends no notification: callers that act for the user report the change themselves.
void SetCur(HWND hwnd, List* l, int index) {
  if (index < -1 || index >= (int)l->items.size()) index = -1;
  if (index == l->cur) return;
  l->cur = index;
  EnsureVisible(hwnd, l, index);
  InvalidateRect(hwnd, nullptr, TRUE);
  // The combo's closed box shows the current item, so it has to be repainted too.
  if (l->combo) InvalidateRect(l->combo, nullptr, FALSE);
}

void SelChangeNotify(HWND hwnd, List* l) {
  if (l->combo) return;  // the combo reports its own
  if (ListStyleOf(hwnd) & LBS_NOTIFY) Command(hwnd, LBN_SELCHANGE);
}

// Position in client coordinates relative to the first visible row: with top 4 and rows of 16,
// index 6 spans 32 to 48. Rows above top get negative coordinates.
RECT ItemRect(HWND hwnd, List* l, int index) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int h = ItemHeight(hwnd, l);
  return RECT{0, (index - l->top) * h, rc.right, (index - l->top + 1) * h};
}

// Draws one row, or hands it over entirely to the parent when owner-drawn. The back brush and the
// DC's text colour come from the CtlColor call in WM_PAINT.
void DrawItem(HWND hwnd, List* l, HDC hdc, int i, HBRUSH back, Ctl* fontCtl) {
  RECT r = ItemRect(hwnd, l, i);
  bool sel = i == l->cur;
  HWND owner = Owner(hwnd, l);
  if (OwnerDraw(hwnd, l)) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = OdType(l);
    dis.CtlID = (UINT)GetDlgCtrlID(owner);
    dis.itemID = (UINT)i;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState =
        (sel ? ODS_SELECTED : 0) | (sel && l->focus ? ODS_FOCUS : 0) | (IsWindowEnabled(owner) ? 0 : ODS_DISABLED);
    dis.hwndItem = owner;
    dis.hDC = hdc;
    dis.rcItem = r;
    dis.itemData = l->items[(size_t)i].data;
    SendMessage(GetParent(owner), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
    return;
  }
  FillRect(hdc, &r, sel ? GetSysColorBrush(COLOR_HIGHLIGHT) : back);
  // The parent's text colour is put back after a selected row, as the rows that follow use the
  // same DC.
  COLORREF oldText = GetTextColor(hdc);
  if (sel) SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  HGDIOBJ old = SelectObject(hdc, FontOf(fontCtl));
  SetBkMode(hdc, TRANSPARENT);
  RECT t = r;
  t.left += 2;
  DrawText(hdc, l->items[(size_t)i].text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(hdc, old);
  SetTextColor(hdc, oldText);
  if (sel && l->focus) DrawFocusRect(hdc, &r);
}

// Declared early because the list's mouse handling closes the combo, while the definition needs
// ComboProc's helpers below.
void CloseDrop(HWND combo, bool ok);

// Serves both the list box and the combo's drop-down list. The record does not exist before
// WM_NCCREATE, hence the null tests on l throughout.
LRESULT CALLBACK ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  List* l = Get<List>(hwnd);
  switch (message) {
    case WM_NCCREATE: {
      auto* nl = new List;
      auto* cs = (CREATESTRUCT*)lParam;
      nl->vscroll = cs && (cs->style & WS_VSCROLL);
      // ComboProc passes its own window as the creation parameter. The class name is checked so
      // that a list box created with some other parameter stays a plain one.
      if (cs && cs->lpCreateParams && IsWindow((HWND)cs->lpCreateParams)) {
        char cls[32];
        GetClassName((HWND)cs->lpCreateParams, cls, sizeof cls);
        if (QString(cls).compare("ComboBox", Qt::CaseInsensitive) == 0) nl->combo = (HWND)cs->lpCreateParams;
      }
      Attach(hwnd, nl);
      break;
    }
    case WM_NCDESTROY:
      // The owner hears of each remaining item while the record still exists; Detach deletes it.
      if (l)
        for (int i = 0; i < (int)l->items.size(); ++i) DeleteNotify(hwnd, l, i);
      Detach(hwnd);
      return DefWindowProc(hwnd, message, wParam, lParam);
    case WM_CREATE:
      if (l) UpdateBar(hwnd, l);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_MOUSEACTIVATE:
      if (l && l->combo) return MA_NOACTIVATE;  // the drop-down list never takes activation
      break;
    case WM_SETFONT:
      if (!l) return 0;
      l->font = (HFONT)wParam;
      l->itemHeight = 0;
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return l ? (LRESULT)l->font : 0;
    case WM_SIZE:
      if (l) {
        // A taller window may fit more rows than remain below top, so top is pulled back.
        // UpdateBar follows separately, because SetTop returns early when top stays put although
        // the page size has changed.
        SetTop(hwnd, l, l->top);
        UpdateBar(hwnd, l);
      }
      return 0;
    // Index -1 appends when the list is not sorted; LB_INSERTSTRING below keeps to the caller's
    // index even in a sorted list.
    case LB_ADDSTRING: return l ? Insert(hwnd, l, -1, lParam, Sorted(hwnd, l)) : LB_ERR;
    case LB_INSERTSTRING: return l ? Insert(hwnd, l, (int)(INT_PTR)wParam, lParam, false) : LB_ERR;
    case LB_DELETESTRING: {
      int i = (int)wParam;
      if (!l || i < 0 || i >= (int)l->items.size()) return LB_ERR;
      DeleteNotify(hwnd, l, i);
      l->items.erase(l->items.begin() + i);
      // Deleting the selected row leaves no selection; deleting one above it moves the index down
      // with its item.
      if (l->cur == i)
        l->cur = -1;
      else if (l->cur > i)
        l->cur--;
      // With fewer items the old top may lie past the last full page.
      SetTop(hwnd, l, l->top);
      UpdateBar(hwnd, l);
      InvalidateRect(hwnd, nullptr, TRUE);
      return (LRESULT)l->items.size();
    }
    case LB_RESETCONTENT:
      if (!l) return 0;
      for (int i = 0; i < (int)l->items.size(); ++i) DeleteNotify(hwnd, l, i);
      l->items.clear();
      l->cur = -1;
      l->top = 0;
      UpdateBar(hwnd, l);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT: return l ? (LRESULT)l->items.size() : 0;
    case LB_GETCURSEL:
    case LB_GETCARETINDEX: return l ? l->cur : LB_ERR;
    case LB_SETCURSEL:
    case LB_SETCARETINDEX:
      if (!l) return LB_ERR;
      SetCur(hwnd, l, (int)(INT_PTR)wParam);
      // Clearing the selection with -1 also answers LB_ERR, so that answer does not always mean
      // that nothing was done.
      return (int)(INT_PTR)wParam < 0 || (int)wParam >= (int)l->items.size() ? LB_ERR : l->cur;
    case LB_GETSEL: return l && (int)wParam == l->cur && l->cur >= 0;
    case LB_GETSELCOUNT: return l && l->cur >= 0 ? 1 : 0;
    case LB_GETTEXT: {
      int i = (int)wParam;
      if (!l || i < 0 || i >= (int)l->items.size()) return LB_ERR;
      // Without strings the caller receives the item's value instead of text, and the length
      // reported is the size of that value.
      if (!HasStrings(hwnd, l)) {
        if (lParam) *(ULONG_PTR*)lParam = l->items[(size_t)i].data;
        return sizeof(ULONG_PTR);
      }
      const std::string& t = l->items[(size_t)i].text;
      // The terminator is copied as well, so the buffer needs one byte more than LB_GETTEXTLEN
      // reports.
      if (lParam) memcpy((char*)lParam, t.c_str(), t.size() + 1);
      return (LRESULT)t.size();
    }
    case LB_GETTEXTLEN: {
      int i = (int)wParam;
      if (!l || i < 0 || i >= (int)l->items.size()) return LB_ERR;
      return HasStrings(hwnd, l) ? (LRESULT)l->items[(size_t)i].text.size() : (LRESULT)sizeof(ULONG_PTR);
    }
    case LB_GETITEMDATA: {
      int i = (int)wParam;
      if (!l || i < 0 || i >= (int)l->items.size()) return LB_ERR;
      return (LRESULT)l->items[(size_t)i].data;
    }
    case LB_SETITEMDATA: {
      int i = (int)wParam;
      if (!l || i < 0 || i >= (int)l->items.size()) return LB_ERR;
      l->items[(size_t)i].data = (ULONG_PTR)lParam;
      return 0;
    }
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return l ? Find(l, (int)(INT_PTR)wParam, (const char*)lParam, message == LB_FINDSTRINGEXACT) : LB_ERR;
    case LB_SELECTSTRING: {
      int i = l ? Find(l, (int)(INT_PTR)wParam, (const char*)lParam, false) : LB_ERR;
      if (i >= 0) SetCur(hwnd, l, i);
      return i;
    }
    case LB_GETTOPINDEX: return l ? l->top : 0;
    case LB_SETTOPINDEX:
      if (l) SetTop(hwnd, l, (int)wParam);
      return 0;
    case LB_GETITEMHEIGHT: return l ? ItemHeight(hwnd, l) : LB_ERR;
    case LB_SETITEMHEIGHT:
      if (!l || LOWORD(lParam) == 0) return LB_ERR;
      // Replaces the measured height until the next WM_SETFONT clears it.
      l->itemHeight = LOWORD(lParam);
      UpdateBar(hwnd, l);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case LB_GETITEMRECT:
      if (!l || (int)wParam < 0 || (int)wParam >= (int)l->items.size() || !lParam) return LB_ERR;
      *(RECT*)lParam = ItemRect(hwnd, l, (int)wParam);
      return 0;
    case LB_ITEMFROMPOINT: {
      if (!l) return 0;
      int i = l->top + GET_Y_LPARAM(lParam) / ItemHeight(hwnd, l);
      bool outside = i < 0 || i >= (int)l->items.size();
      // The low word is the index, the high word 1 when the point is past the items; the index is
      // then given as 0.
      return MAKELRESULT(outside ? 0 : i, outside ? 1 : 0);
    }
    case WM_VSCROLL: {
      if (!l) return 0;
      int page = PerPage(hwnd, l), top = l->top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP: top--; break;
        case SB_LINEDOWN: top++; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = (short)HIWORD(wParam); break;
        case SB_TOP: top = 0; break;
        // Deliberately too far: SetTop cuts it back to the last full page.
        case SB_BOTTOM: top = (int)l->items.size(); break;
      }
      SetTop(hwnd, l, top);
      return 0;
    }
    case WM_MOUSEWHEEL:
      // One wheel notch (120) towards the user's front moves the view up three rows; a negative
      // delta moves it down.
      if (l) SetTop(hwnd, l, l->top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (!l) return 0;
      l->focus = message == WM_SETFOCUS;
      InvalidateRect(hwnd, nullptr, TRUE);
      if (!l->combo && (ListStyleOf(hwnd) & LBS_NOTIFY))
        Command(hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      if (!l) return 0;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT rc;
      GetClientRect(hwnd, &rc);
      bool inside = PtInRect(&rc, pt);
      // A point above the client area gets -1 explicitly, as dividing a small negative y would
      // round to 0 and hit the top row.
      int i = l->top + (pt.y >= 0 ? pt.y / ItemHeight(hwnd, l) : -1);
      bool onItem = inside && i >= 0 && i < (int)l->items.size();
      if (l->combo) {
        // The drop-down list: captured while open, closed by a choice or a
        // press outside.
        if (message == WM_MOUSEMOVE) {
          // Hovering moves the real selection, without a notification. CloseDrop undoes it on
          // cancel.
          if (onItem) SetCur(hwnd, l, i);
        } else if (message == WM_LBUTTONDOWN && !inside) {
          RECT cr;
          GetWindowRect(l->combo, &cr);
          POINT sp = pt;
          // The list has the capture, so the point is relative to the list and must be converted
          // before it is compared with the combo's window rectangle.
          ClientToScreen(hwnd, &sp);
          if (!PtInRect(&cr, sp)) CloseDrop(l->combo, false);
        } else if (message == WM_LBUTTONUP && onItem) {
          // The selection must be final before CloseDrop, which compares it with startSel to
          // decide on CBN_SELCHANGE.
          SetCur(hwnd, l, i);
          CloseDrop(l->combo, true);
        }
        return 0;
      }
      // During a drag the selection stays put and the parent gets the events.
      if (l->dragList && l->dragging) {
        if (message == WM_MOUSEMOVE) {
          // The parent's answer picks the cursor: DL_STOPCURSOR shows the "no" sign, DL_CURSORSET
          // means the parent has set one itself, and other answers give the arrow.
          LRESULT cursor = DragNotify(hwnd, DL_DRAGGING);
          if (cursor == DL_STOPCURSOR)
            SetCursor(LoadCursor(nullptr, IDC_NO));
          else if (cursor != DL_CURSORSET)
            SetCursor(LoadCursor(nullptr, IDC_ARROW));
        } else if (message == WM_LBUTTONUP) {
          EndDrag(hwnd, l, DL_DROPPED);
        }
        return 0;
      }
      if (l->dragList && message == WM_LBUTTONDOWN && onItem) {
        SetFocus(hwnd);
        // The pressed item becomes current before DL_BEGINDRAG, so the parent can ask for the
        // selection to learn what is dragged.
        if (i != l->cur) {
          SetCur(hwnd, l, i);
          SelChangeNotify(hwnd, l);
        }
        // If the parent refuses, the press goes on as an ordinary one below. The item is already
        // current by then, so LBN_SELCHANGE is not sent twice.
        if (DragNotify(hwnd, DL_BEGINDRAG)) {
          l->dragging = true;
          SetCapture(hwnd);
          return 0;
        }
      }
      if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
        SetFocus(hwnd);
        // With the capture the list still gets the button release when the pointer has left it.
        SetCapture(hwnd);
        l->tracking = true;
        if (onItem && i != l->cur) {
          SetCur(hwnd, l, i);
          SelChangeNotify(hwnd, l);
        }
        // Sent after the selection has moved, so the parent finds the double-clicked item as
        // current.
        if (message == WM_LBUTTONDBLCLK && onItem && (ListStyleOf(hwnd) & LBS_NOTIFY)) Command(hwnd, LBN_DBLCLK);
      } else if (message == WM_MOUSEMOVE && l->tracking) {
        if (onItem && i != l->cur) {
          SetCur(hwnd, l, i);
          SelChangeNotify(hwnd, l);
        }
      } else if (message == WM_LBUTTONUP && l->tracking) {
        l->tracking = false;
        ReleaseCapture();
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the drag. After a regular end dragging is
      // already false and nothing more is sent.
      if (l && l->dragging) EndDrag(hwnd, l, DL_CANCELDRAG);
      if (l) l->tracking = false;
      return 0;
    case WM_KEYDOWN: {
      if (l && l->dragging && wParam == VK_ESCAPE) {
        EndDrag(hwnd, l, DL_CANCELDRAG);
        return 0;
      }
      if (!l || l->items.empty()) return 0;
      int n = (int)l->items.size(), page = PerPage(hwnd, l), i = l->cur;
      switch (wParam) {
        // With nothing selected, Up and Down both go to the first row: Up by this test, Down
        // because -1 + 1 is 0.
        case VK_UP: i = i < 0 ? 0 : i - 1; break;
        case VK_DOWN: i = i + 1; break;
        // A page step keeps one row in common: with a page of 6, row 10 goes to row 5. Steps past
        // either end are clamped below.
        case VK_PRIOR: i -= page - 1; break;
        case VK_NEXT: i += page - 1; break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        default: return 0;
      }
      i = std::clamp(i, 0, n - 1);
      if (i != l->cur) {
        SetCur(hwnd, l, i);
        // Silent for a drop-down list; ComboProc forwards the key and compares the selection
        // before and after.
        SelChangeNotify(hwnd, l);
      }
      return 0;
    }
    case WM_CHAR: {
      if (!l || !HasStrings(hwnd, l) || wParam < 32) return 0;
      char32_t c = (char32_t)wParam;
      std::string prefix = Utf8(QString::fromUcs4(&c, 1));
      // The search starts after the current row, so repeating a letter walks through the matches:
      // in apple, avocado, banana with apple current, "a" gives avocado, then apple again.
      int i = Find(l, l->cur, prefix.c_str(), false);
      if (i >= 0 && i != l->cur) {
        SetCur(hwnd, l, i);
        SelChangeNotify(hwnd, l);
      }
      return 0;
    }
    case WM_ENABLE:  // drawn greyed or not at once
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    // WM_PAINT fills the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc || !l) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      HWND owner = Owner(hwnd, l);
      // For a drop-down list the request is made on behalf of the combo, so the combo's parent
      // chooses the colours.
      HBRUSH back = CtlColor(owner, hdc, WM_CTLCOLORLISTBOX);
      FillRect(hdc, &rc, back);
      Ctl* fontCtl = l->combo ? (Ctl*)Get<Combo>(l->combo) : (Ctl*)l;
      // One row more than a page, for the row that is cut off at the bottom edge.
      int end = std::min((int)l->items.size(), l->top + PerPage(hwnd, l) + 1);
      for (int i = l->top; i < end; ++i) DrawItem(hwnd, l, hdc, i, back, fontCtl);
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---------------------------------------------------------------------------

UINT ComboKind(HWND hwnd) { return ListStyleOf(hwnd) & 3; }

// Null before WM_CREATE has made the list and again after WM_DESTROY.
List* ListOf(Combo* c) { return c && c->list ? Get<List>(c->list) : nullptr; }

// Height of the closed box: the font's line height, or the owner's answer, plus 3 pixels above and
// below. A line of 16 gives 22.
int BoxHeight(HWND hwnd, Combo* c) {
  if (c->boxHeight) return c->boxHeight;
  int h = LineHeight(FontOf(c));
  if (ListStyleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
    MEASUREITEMSTRUCT mis{};
    mis.CtlType = ODT_COMBOBOX;
    mis.CtlID = (UINT)GetDlgCtrlID(hwnd);
    // Item -1 asks about the closed box; the rows of the list are asked about as item 0 in
    // ItemHeight.
    mis.itemID = (UINT)-1;
    mis.itemHeight = (UINT)h;
    SendMessage(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, (LPARAM)&mis);
    h = (int)mis.itemHeight;
  }
  c->boxHeight = h + 6;
  return c->boxHeight;
}

std::string CurText(Combo* c) {
  List* l = ListOf(c);
  if (!l || l->cur < 0 || l->cur >= (int)l->items.size()) return std::string();
  return l->items[(size_t)l->cur].text;
}

// Copies the selected text to the edit and selects all of it. Without a selection the edit is
// emptied.
void SyncEdit(Combo* c) {
  if (!c->edit) return;
  SetWindowText(c->edit, CurText(c).c_str());
  SendMessage(c->edit, EM_SETSEL, 0, -1);
}

// Opens the list below the combo and gives it the mouse capture, which lets it notice presses
// outside itself.
void Drop(HWND hwnd, Combo* c) {
  if (c->dropped || !c->list) return;
  // Sent before anything is measured, so a parent that fills the list in response gets a drop-down
  // sized for the new items.
  Command(hwnd, CBN_DROPDOWN);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  List* l = ListOf(c);
  int width = std::max<int>(c->droppedWidth, wr.right - wr.left);
  int ih = l ? ItemHeight(c->list, l) : 13;
  int count = l ? std::max<int>(1, (int)l->items.size()) : 1;
  // Whole items only: as many as the template's list height holds.
  int rows = std::clamp((c->listHeight - 2) / std::max(1, ih), 1, count);
  // The 2 pixels are the top and bottom border. A list height of 100 with rows of 16 allows 6
  // rows, hence 98 pixels; with only 3 items it is 50.
  int height = rows * ih + 2;
  c->startSel = l ? l->cur : -1;
  c->dropped = true;
  SetWindowPos(c->list, HWND_TOPMOST, wr.left, wr.bottom, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  if (l) {
    // Starting from the top makes the view depend on the selection alone, not on where the list
    // was last scrolled.
    SetTop(c->list, l, 0);
    EnsureVisible(c->list, l, l->cur);
  }
  SetCapture(c->list);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Closes the list, keeping the choice when ok and otherwise restoring the one from Drop. The flag
// is cleared first, so a second call caused by the steps below returns at once.
void CloseDrop(HWND hwnd, bool ok) {
  Combo* c = Get<Combo>(hwnd);
  if (!c || !c->dropped) return;
  c->dropped = false;
  List* l = ListOf(c);
  if (GetCapture() == c->list) ReleaseCapture();
  ShowWindow(c->list, SW_HIDE);
  if (l && !ok) SetCur(c->list, l, c->startSel);
  if (ok && l && l->cur != c->startSel) {
    // The edit is updated before CBN_SELCHANGE, so the parent reads the new text when it handles
    // the message.
    SyncEdit(c);
    Command(hwnd, CBN_SELCHANGE);
  }
  Command(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  Command(hwnd, CBN_CLOSEUP);
  InvalidateRect(hwnd, nullptr, FALSE);
}

// Fits the edit inside the box, leaving a 3-pixel margin and the arrow button, taken to be as wide
// as a scroll bar. A client width of 120 and a bar of 17 leave 97 pixels.
void PlaceEdit(HWND hwnd, Combo* c) {
  if (!c->edit) return;
  RECT rc;
  GetClientRect(hwnd, &rc);
  int button = GetSystemMetrics(SM_CXVSCROLL);
  MoveWindow(c->edit, 3, 3, std::max<int>(1, rc.right - button - 6), std::max<int>(1, rc.bottom - 6), FALSE);
}

// Combo messages that are the list's.
UINT ToList(UINT message) {
  // These messages have the same parameters in both controls and are passed on unchanged; 0 means
  // the combo handles the message itself. CB_SETCURSEL is not here because the edit and the box
  // must follow it.
  switch (message) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    default: return 0;
  }
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Combo* c = Get<Combo>(hwnd);
  if (UINT lm = ToList(message)) {
    // An error from the list can be returned as it is, since LB_ERR and CB_ERR are both -1.
    if (!c || !c->list) return CB_ERR;
    LRESULT r = SendMessage(c->list, lm, wParam, lParam);
    // Both can take away the selected item, so the edit and the box must show the new state.
    if (message == CB_RESETCONTENT || message == CB_DELETESTRING) {
      SyncEdit(c);
      InvalidateRect(hwnd, nullptr, FALSE);
    }
    return r;
  }
  switch (message) {
    case WM_NCCREATE: {
      Attach(hwnd, new Combo);
      // The combo's scroll-bar styles are its list's.
      DWORD style = ListStyleOf(hwnd);
      if (style & (WS_VSCROLL | WS_HSCROLL))
        SetWindowLongPtr(hwnd, GWL_STYLE, (LONG_PTR)(style & ~(DWORD)(WS_VSCROLL | WS_HSCROLL)));
      break;
    }
    case WM_CREATE: {
      auto* cs = (CREATESTRUCT*)lParam;
      if (!c) return -1;
      // The creation height covers box and list together: 122 with a box of 22 leaves 100 for the
      // list. It has to be taken here, before the window is shrunk to the box below.
      c->listHeight = std::max(0, cs->cy - BoxHeight(hwnd, c));
      // The last argument is how the list learns its combo in WM_NCCREATE. Being a popup, the list
      // can extend beyond the dialog.
      c->list = CreateWindowEx(WS_EX_TOOLWINDOW, "ComboLBox", "", WS_POPUP | WS_BORDER | WS_VSCROLL, 0, 0, 10, 10, hwnd,
                               nullptr, nullptr, hwnd);
      if (QWidget* w = PfWindowWidget(c->list)) {
        // Shown without taking activation from the dialog, as a tip is.
        w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
      }
      if (ComboKind(hwnd) == CBS_DROPDOWN || ComboKind(hwnd) == CBS_SIMPLE)
        c->edit = CreateWindowEx(0, WC_EDIT, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, hwnd,
                                 (HMENU)(UINT_PTR)1001, nullptr, nullptr);
      // This passes through WM_WINDOWPOSCHANGING, which leaves listHeight alone because the height
      // already equals the box.
      SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, BoxHeight(hwnd, c),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      PlaceEdit(hwnd, c);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* wp = (WINDOWPOS*)lParam;
      // A resize never changes the height of the box; the surplus becomes room for the list.
      // Asking for 150 with a box of 22 gives a list height of 128.
      if (c && !(wp->flags & SWP_NOSIZE) && wp->cy != BoxHeight(hwnd, c)) {
        c->listHeight = std::max(0, wp->cy - BoxHeight(hwnd, c));
        wp->cy = BoxHeight(hwnd, c);
      }
      return 0;
    }
    case WM_SIZE:
      if (c) PlaceEdit(hwnd, c);
      return 0;
    case WM_DESTROY:
      if (c && c->list) {
        // Done while the combo's window and record still exist, because the list reads the combo's
        // styles to decide on WM_DELETEITEM for its items.
        DestroyWindow(c->list);
        c->list = nullptr;
      }
      return 0;
    case WM_NCDESTROY: Detach(hwnd); return DefWindowProc(hwnd, message, wParam, lParam);
    // While the list is open, Enter and Escape must come here to close it instead of working the
    // dialog's buttons.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (c && c->dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
      if (!c) return 0;
      c->font = (HFONT)wParam;
      // Both cached heights depend on the font: the box's and, below, that of the list's rows.
      c->boxHeight = 0;
      if (List* l = ListOf(c)) l->itemHeight = 0;
      if (c->edit) SendMessage(c->edit, WM_SETFONT, wParam, lParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return c ? (LRESULT)c->font : 0;
    case WM_SETTEXT:
      if (c && c->edit) return SendMessage(c->edit, WM_SETTEXT, wParam, lParam);
      return CB_ERR;
    case WM_GETTEXT:
      if (c && c->edit) return SendMessage(c->edit, WM_GETTEXT, wParam, lParam);
      // Without an edit the combo's text is that of the selected item.
      return c ? CopyOut(CurText(c), (char*)lParam, (int)wParam) : 0;
    case WM_GETTEXTLENGTH:
      if (c && c->edit) return SendMessage(c->edit, WM_GETTEXTLENGTH, 0, 0);
      return c ? (LRESULT)CurText(c).size() : 0;
    case CB_SETCURSEL: {
      if (!c || !c->list) return CB_ERR;
      List* l = ListOf(c);
      SetCur(c->list, l, (int)(INT_PTR)wParam);
      SyncEdit(c);
      InvalidateRect(hwnd, nullptr, FALSE);
      // A mismatch means SetCur turned an invalid index into -1. A request for -1 matches, but the
      // answer is the same number as CB_ERR.
      return l->cur == (int)(INT_PTR)wParam ? l->cur : CB_ERR;
    }
    case CB_SELECTSTRING: {
      if (!c || !c->list) return CB_ERR;
      int i = (int)SendMessage(c->list, LB_FINDSTRING, wParam, lParam);
      // Goes through CB_SETCURSEL so that the edit and the box follow. As with that message, the
      // parent is not notified.
      if (i >= 0) SendMessage(hwnd, CB_SETCURSEL, (WPARAM)i, 0);
      return i;
    }
    case CB_SETDROPPEDWIDTH:
      if (c) c->droppedWidth = (int)wParam;
      return c ? c->droppedWidth : CB_ERR;
    case CB_GETDROPPEDWIDTH: {
      RECT wr;
      GetWindowRect(hwnd, &wr);
      return c ? std::max<int>(c->droppedWidth, wr.right - wr.left) : CB_ERR;
    }
    case CB_SHOWDROPDOWN:
      if (c) {
        // Hiding the list this way accepts the current row instead of going back to the earlier
        // one.
        if (wParam)
          Drop(hwnd, c);
        else
          CloseDrop(hwnd, true);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE: return c && c->dropped;
    case CB_GETDROPPEDCONTROLRECT:
      if (c && lParam) {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        wr.bottom = wr.top + BoxHeight(hwnd, c) + c->listHeight;
        *(RECT*)lParam = wr;
      }
      return TRUE;
    case CB_GETITEMHEIGHT:
      if (!c) return CB_ERR;
      // Index -1 means the closed box; other values mean the rows of the list.
      if ((int)wParam == -1) return BoxHeight(hwnd, c);
      return ListOf(c) ? ItemHeight(c->list, ListOf(c)) : CB_ERR;
    case CB_SETITEMHEIGHT:
      if (!c) return CB_ERR;
      if ((int)wParam == -1) {
        // Adds the same 3 pixels above and below as BoxHeight, since the caller gives the height
        // of the content only.
        c->boxHeight = (int)lParam + 6;
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
      } else if (List* l = ListOf(c)) {
        l->itemHeight = (int)lParam;
      }
      return 0;
    case CB_LIMITTEXT:
      if (c && c->edit) SendMessage(c->edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_SETEDITSEL:
      // The words are widened as signed numbers, so 0xFFFF arrives as -1, which EM_SETSEL takes as
      // the end of the text or as no selection.
      if (c && c->edit) SendMessage(c->edit, EM_SETSEL, (WPARAM)(short)LOWORD(lParam), (short)HIWORD(lParam));
      return TRUE;
    case CB_GETEDITSEL: return c && c->edit ? SendMessage(c->edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case WM_COMMAND:
      // The edit's notifications are reissued as the combo's own, so the parent deals with one
      // control only.
      if (c && (HWND)lParam == c->edit && c->edit) {
        if (HIWORD(wParam) == EN_UPDATE) Command(hwnd, CBN_EDITUPDATE);
        if (HIWORD(wParam) == EN_CHANGE) Command(hwnd, CBN_EDITCHANGE);
        if (HIWORD(wParam) == EN_SETFOCUS) Command(hwnd, CBN_SETFOCUS);
        if (HIWORD(wParam) == EN_KILLFOCUS) Command(hwnd, CBN_KILLFOCUS);
      }
      return 0;
    case WM_SETFOCUS:
      // The focus moves on to the edit, whose EN_SETFOCUS then produces CBN_SETFOCUS; sending it
      // here as well would report it twice.
      if (c && c->edit) {
        SetFocus(c->edit);
        return 0;
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      Command(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // wParam is the window that gains the focus. Moving anywhere but to the list cancels the
      // open drop-down.
      if (c && c->dropped && (HWND)wParam != c->list) CloseDrop(hwnd, false);
      InvalidateRect(hwnd, nullptr, FALSE);
      if (!(c && c->edit)) Command(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!c) return 0;
      if (!c->edit) SetFocus(hwnd);
      if (c->dropped)
        CloseDrop(hwnd, false);
      else
        Drop(hwnd, c);
      return 0;
    }
    case WM_KEYDOWN: {
      if (!c || !c->list) return 0;
      List* l = ListOf(c);
      bool alt = GetKeyState(VK_MENU) & 0x8000;
      // F4 and Alt with an up or down arrow toggle the list; closing it this way accepts the
      // choice.
      if (wParam == VK_F4 || (alt && (wParam == VK_DOWN || wParam == VK_UP))) {
        if (c->dropped)
          CloseDrop(hwnd, true);
        else
          Drop(hwnd, c);
        return 0;
      }
      if (c->dropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        CloseDrop(hwnd, wParam == VK_RETURN);
        return 0;
      }
      // The list handles the movement but reports nothing for a combo, so a change is found by
      // comparing the selection.
      int before = l->cur;
      SendMessage(c->list, WM_KEYDOWN, wParam, lParam);
      if (l->cur != before) {
        SyncEdit(c);
        InvalidateRect(hwnd, nullptr, FALSE);
        Command(hwnd, CBN_SELCHANGE);
        // With the list open, CBN_SELENDOK waits for CloseDrop, as the choice may still be
        // cancelled.
        if (!c->dropped) Command(hwnd, CBN_SELENDOK);
      }
      return 0;
    }
    case WM_SYSKEYDOWN:
      // Keys pressed with Alt arrive as system keys; the arrows are sent to the handler above,
      // which checks for Alt itself.
      if (wParam == VK_DOWN || wParam == VK_UP) return SendMessage(hwnd, WM_KEYDOWN, wParam, lParam);
      break;
    case WM_CHAR: {
      // Selecting by first letter is only for a combo without an edit.
      if (!c || !c->list || c->edit || wParam < 32) return 0;
      List* l = ListOf(c);
      int before = l->cur;
      SendMessage(c->list, WM_CHAR, wParam, lParam);
      if (l->cur != before) {
        InvalidateRect(hwnd, nullptr, FALSE);
        Command(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_ENABLE:
      if (c && c->edit) EnableWindow(c->edit, (BOOL)wParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(hwnd, &ps);
      if (!hdc || !c) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH parentBrush = CtlColor(hwnd, hdc, WM_CTLCOLORSTATIC);
      FillRect(hdc, &rc, parentBrush);
      bool ownerDraw = ListStyleOf(hwnd) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
      // Created at the first paint, and only once the application object exists, as a widget
      // cannot be made without one.
      if (!c->widget && qApp) c->widget.reset(new QComboBox);
      if (auto* q = static_cast<QComboBox*>(c->widget.get())) {
        q->setFont(QFontOf(FontOf(c)));
        q->setEnabled(IsWindowEnabled(hwnd));
        // The widget holds just the text to show; the first item added to an empty QComboBox
        // becomes current. It stays blank when the edit or the owner supplies the content.
        q->clear();
        q->addItem(ownerDraw || c->edit ? QString() : Qs(CurText(c).c_str()));
        Render(q, hdc, rc);
      }
      List* l = ListOf(c);
      // The owner draws over the rendered box, within its frame and left of the button. With a
      // client area of 120 by 22 and a bar of 17 the rectangle is 3, 3, 100, 19.
      if (ownerDraw && l && !c->edit) {
        int button = GetSystemMetrics(SM_CXVSCROLL);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = (UINT)GetDlgCtrlID(hwnd);
        // With nothing selected the owner gets item -1 and data 0, and must not look up an item.
        dis.itemID = (UINT)l->cur;
        dis.itemAction = ODA_DRAWENTIRE;
        bool focus = GetFocus() == hwnd;
        dis.itemState =
            ODS_COMBOBOXEDIT | (focus ? ODS_SELECTED | ODS_FOCUS : 0) | (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = hdc;
        dis.rcItem = RECT{3, 3, rc.right - button - 3, rc.bottom - 3};
        dis.itemData = l->cur >= 0 ? l->items[(size_t)l->cur].data : 0;
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, (LPARAM)&dis);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The insert mark now on screen, in the parent's client coordinates, kept so that the next
// DrawInsert can remove it. A null parent means there is none.
struct InsertMark {
  HWND parent = nullptr;
  RECT rect{};
};
InsertMark g_insert;

}  // namespace

void RegisterListClasses();

}  // namespace pfctl

using namespace pfctl;

// Turns an existing list box into a drag list. The class is checked first because Get casts
// whatever record the window holds, and another control's record has a different layout.
BOOL MakeDragList(HWND listBox) {
  char cls[16];
  GetClassName(listBox, cls, sizeof cls);
  List* l = QString(cls).compare(WC_LISTBOX, Qt::CaseInsensitive) == 0 ? Get<List>(listBox) : nullptr;
  if (!l) return FALSE;
  l->dragList = true;
  DragMessage();
  return TRUE;
}

// Finds the item under a screen point, or -1. Above or below the list it still gives -1, but
// scrolls one row per call when asked to, so the caller must call repeatedly to keep scrolling. A
// point to the left or right never scrolls.
int LBItemFromPt(HWND listBox, POINT point, BOOL autoScroll) {
  List* l = Get<List>(listBox);
  if (!l) return -1;
  ScreenToClient(listBox, &point);
  RECT rc;
  GetClientRect(listBox, &rc);
  if (point.x < rc.left || point.x >= rc.right) return -1;
  if (point.y < 0 || point.y >= rc.bottom) {
    if (autoScroll) SetTop(listBox, l, l->top + (point.y < 0 ? -1 : 1));
    return -1;
  }
  int i = l->top + point.y / ItemHeight(listBox, l);
  return i < (int)l->items.size() ? i : -1;
}

// Marks the place where a dragged item would go. An item equal to the count is valid and marks the
// end of the list; -1 only removes the old mark.
void DrawInsert(HWND parent, HWND listBox, int item) {
  // The old mark goes; the new one is an arrow left of the list box pointing
  // at the top edge of the item.
  if (g_insert.parent && IsWindow(g_insert.parent)) InvalidateRect(g_insert.parent, &g_insert.rect, TRUE);
  // Forgotten before the early returns below, so a call that draws nothing leaves no stale mark
  // behind.
  g_insert = InsertMark{};
  List* l = Get<List>(listBox);
  if (!l || !parent || item < 0 || item > (int)l->items.size()) return;
  RECT lr;
  GetWindowRect(listBox, &lr);
  // The rectangle is converted as two points, from the screen to the parent's client area.
  MapWindowPoints(nullptr, parent, (POINT*)&lr, 2);
  // The extra pixel is the list's border. With the list at 50, top 2 and rows of 16, item 5 gives
  // 50 + 1 + 48 = 99; places scrolled out of view are dropped by the next test.
  int y = lr.top + 1 + (item - l->top) * ItemHeight(listBox, l);
  if (y < lr.top || y > lr.bottom) return;
  RECT mark{lr.left - 9, y - 4, lr.left - 1, y + 5};
  HDC dc = GetDC(parent);
  if (!dc) return;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  POINT arrow[3] = {{mark.left, mark.top}, {mark.right - 1, y}, {mark.left, mark.bottom - 1}};
  Polygon(dc, arrow, 3);
  // The stock objects are taken out of the DC again before it is released.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  ReleaseDC(parent, dc);
  g_insert = InsertMark{parent, mark};
}

namespace pfctl {

void RegisterListClasses() {
  RegisterControlClass(WC_LISTBOX, ListProc);
  // The drop-down list shares ListProc, which recognises it by its creation parameter. CS_SAVEBITS
  // is passed in place of the default CS_DBLCLKS.
  RegisterControlClass("ComboLBox", ListProc, CS_SAVEBITS);
  RegisterControlClass(WC_COMBOBOX, ComboProc);
}

}  // namespace pfctl
