// The control objects of the framework: creation, the members that are more
// than one message, owner drawing reflected from the parent, and the drag
// list's default reordering.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/framework.h"

namespace {

// Reflected owner-draw messages, handed to the object's virtual members.
template <class T>
BOOL OwnerDrawNotify(T* self, UINT message, LPARAM lParam, LRESULT* pResult) {
  // Maps the four owner-draw messages to the object's own members. FALSE means the message was
  // none of them, which tells the calling OnChildNotify to pass it on to CWnd.
  switch (message) {
    case WM_DRAWITEM: self->DrawItem((LPDRAWITEMSTRUCT)lParam); break;
    case WM_MEASUREITEM: self->MeasureItem((LPMEASUREITEMSTRUCT)lParam); break;
    case WM_COMPAREITEM:
      // The comparison result is itself the reply to WM_COMPAREITEM, so this case returns early;
      // falling through to the shared exit would overwrite it with TRUE.
      if (pResult) *pResult = self->CompareItem((LPCOMPAREITEMSTRUCT)lParam);
      return TRUE;
    case WM_DELETEITEM: self->DeleteItem((LPDELETEITEMSTRUCT)lParam); break;
    default: return FALSE;
  }
  if (pResult) *pResult = TRUE;
  return TRUE;
}

// Reads a text of unknown length through a call that copies at most n - 1
// characters and returns how many it copied.
template <class F>
CString ReadGrowing(F read) {
  // The buffer grows fourfold on each retry, 256, 1024, 4096 and so on, until the text fits or the
  // size reaches 1 MB (1 << 20).
  std::vector<char> buf(256);
  for (;;) {
    // Leaves an empty string in place if the read copies nothing, as when the item does not exist.
    buf[0] = 0;
    int got = read(buf.data(), (int)buf.size());
    // A copy of exactly size - 1 characters may be a complete text or a truncated one, so it
    // counts as too small. A text of 255 characters fills the first buffer and is read again with
    // 1024; one of 254 is accepted at once. At the size limit the text is returned cut off.
    if (got < (int)buf.size() - 1 || buf.size() >= (1u << 20)) {
      buf.back() = 0;
      return CString(buf.data());
    }
    buf.resize(buf.size() * 4);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
BOOL CButton::Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // WS_CHILD is added here, as in the other Create members that call CreateEx, so callers pass
  // just the styles specific to the control.
  return CWnd::CreateEx(0, WC_BUTTON, lpszCaption, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// Does nothing by default; a class for a button with the owner-draw style overrides it.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // WM_DRAWITEM is the one message a button takes for itself; the rest go to CWnd.
  if (message == WM_DRAWITEM) {
    DrawItem((LPDRAWITEMSTRUCT)lParam);
    if (pResult) *pResult = TRUE;
    return TRUE;
  }
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---------------------------------------------------------------------------
BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, WC_EDIT, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
  DWORD start = 0, end = 0;
  // The positions are fetched through pointers because the packed return value of EM_GETSEL has
  // just 16 bits for each, too few for text beyond 65535 characters.
  SendMessage(EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
  nStartChar = (int)start;
  nEndChar = (int)end;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
  // The edit control's own conventions apply: 0 and -1 select the whole text, and a start of -1
  // removes the selection. Setting a selection does not bring it into view, hence the separate
  // scroll message.
  SendMessage(EM_SETSEL, (WPARAM)nStartChar, (LPARAM)nEndChar);
  if (!bNoScroll) SendMessage(EM_SCROLLCARET);
}

// ---------------------------------------------------------------------------
BOOL CStatic::Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, WC_STATIC, lpszText, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// ---------------------------------------------------------------------------
BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, WC_LISTBOX, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

UINT CListBox::ItemFromPoint(CPoint pt, BOOL& bOutside) const {
  // The reply packs two values: the index of the item nearest the point in the low word, and a
  // flag in the high word that is nonzero when the point lies outside the client area. The point
  // is in client coordinates.
  DWORD r = (DWORD)SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y));
  bOutside = HIWORD(r) != 0;
  return LOWORD(r);
}

void CListBox::GetText(int nIndex, CString& rString) const {
  int n = GetTextLen(nIndex);
  // A negative length is the list box's error reply for a bad index; the caller then gets an empty
  // string, not the old contents.
  if (n < 0) {
    rString.Empty();
    return;
  }
  // LB_GETTEXT takes no buffer size, so the buffer must be sized from the length first, with one
  // more character for the terminator.
  std::vector<char> buf((size_t)n + 1, 0);
  SendMessage(LB_GETTEXT, (WPARAM)nIndex, (LPARAM)buf.data());
  buf.back() = 0;
  rString = buf.data();
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
// Zero means equal. A sorted owner-draw list that holds item data instead of strings needs an
// override to get a meaningful order.
int CListBox::CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
void CListBox::DeleteItem(LPDELETEITEMSTRUCT) {}

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (OwnerDrawNotify(this, message, lParam, pResult)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---------------------------------------------------------------------------
BOOL CDragListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  // A drag list keeps one selection: a multiple selection has no single item to move.
  dwStyle &= ~(DWORD)(LBS_MULTIPLESEL | LBS_EXTENDEDSEL | LBS_SORT);
  // LBS_SORT is removed along with the multiple-selection styles, because a sorted list chooses
  // positions itself while here the user does. The window has to exist before it can be turned
  // into a drag list.
  if (!CListBox::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
  return MakeDragList();
}

// Takes screen coordinates, unlike CListBox::ItemFromPoint, and gives -1 when no item is under the
// point. With bAutoScroll set, a point above or below the list also scrolls it.
int CDragListBox::ItemFromPt(CPoint pt, BOOL bAutoScroll) const { return ::LBItemFromPt(m_hWnd, pt, bAutoScroll); }

int CDragListBox::InsertPlace(CPoint pt) const {
  // Turns a screen point into an insertion place from 0 to count, where place n means before item
  // n and count means after the last. -1 means the point is no valid target.
  int item = ItemFromPt(pt, FALSE);
  int count = GetCount();
  if (item < 0) {
    // Below the last item inserts at the end, above the first at the start.
    POINT client = pt;
    ::ScreenToClient(m_hWnd, &client);
    RECT rc;
    ::GetClientRect(m_hWnd, &rc);
    // To the left or right of the list there is no place to drop.
    if (client.x < rc.left || client.x >= rc.right) return -1;
    // Gives the first visible item: in a list scrolled so that item 40 is on top, the place is 40.
    if (client.y < rc.top) return GetTopIndex();
    // Reached for the blank area under the last item and for points below the window. With five
    // items the place is 5.
    return count;
  }
  // The lower half of an item inserts after it.
  RECT r{};
  // The rectangle comes back in client coordinates, so the screen point is converted before the
  // two are compared.
  GetItemRect(item, &r);
  POINT client = pt;
  ::ScreenToClient(m_hWnd, &client);
  // If item 3 spans 48 to 64, the middle is 56: y = 55 gives place 3 and y = 56 gives place 4.
  return client.y >= (r.top + r.bottom) / 2 ? item + 1 : item;
}

BOOL CDragListBox::BeginDrag(CPoint pt) {
  // Forgets the last mark so that DrawInsert does not skip the first one of this drag.
  m_nLast = -1;
  m_nDragItem = ItemFromPt(pt, FALSE);
  // Returning FALSE tells the control not to start a drag, since there is no item under the mouse.
  if (m_nDragItem < 0) return FALSE;
  DrawInsert(m_nDragItem);
  return TRUE;
}

UINT CDragListBox::Dragging(CPoint pt) {
  int place = InsertPlace(pt);
  // Scrolls when the mouse is above or below the list.
  ItemFromPt(pt, TRUE);
  // A place of -1 erases the mark, matching the stop cursor returned below.
  DrawInsert(place);
  return place < 0 ? DL_STOPCURSOR : DL_MOVECURSOR;
}

void CDragListBox::CancelDrag(CPoint) {
  // An index of -1 draws no new mark and removes the one on screen.
  DrawInsert(-1);
  m_nDragItem = -1;
}

void CDragListBox::Dropped(int nSrcIndex, CPoint pt) {
  int place = InsertPlace(pt);
  DrawInsert(-1);
  // The source index was passed by value, so resetting the member does not affect the move below.
  m_nDragItem = -1;
  int count = GetCount();
  // The source must be an existing item, while place may equal count, which means append. A drop
  // without a dragged item arrives as -1 and ends here.
  if (nSrcIndex < 0 || nSrcIndex >= count || place < 0 || place > count) return;
  // Dropping an item just before or after itself leaves it where it is.
  if (place == nSrcIndex || place == nSrcIndex + 1) return;
  CString text;
  GetText(nSrcIndex, text);
  // Text and item data are both read before the deletion, which discards them.
  DWORD_PTR data = GetItemData(nSrcIndex);
  DeleteString((UINT)nSrcIndex);
  // Deleting the source shifts the later items up by one. Moving item 1 to place 4 therefore
  // inserts at 3, while moving item 3 to place 1 still inserts at 1.
  int target = place > nSrcIndex ? place - 1 : place;
  int at = InsertString(target, text);
  if (at < 0) return;
  SetItemData(at, data);
  SetCurSel(at);
  CWnd* parent = GetParent();
  // A list box does not send LBN_SELCHANGE when the selection is set by program, so the parent is
  // notified by hand, after the list has its new order.
  if (parent) parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), LBN_SELCHANGE), (LPARAM)m_hWnd);
}

void CDragListBox::DrawInsert(int nItem) {
  // Dragging calls this for every mouse notification; redrawing just when the place changes avoids
  // flicker.
  if (nItem == m_nLast) return;
  HWND parent = ::GetParent(m_hWnd);
  // The mark is painted in the parent window, beside the list, so without a parent there is
  // nothing to draw on.
  if (parent) ::DrawInsert(parent, m_hWnd, nItem);
  m_nLast = nItem;
}

BOOL CDragListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // The message number is assigned at run time, so it cannot be a case label. The static keeps it
  // after the first call.
  static const UINT kDragMessage = ::RegisterWindowMessage(DRAGLISTMSGSTRING);
  if (message == kDragMessage && lParam) {
    auto* info = (const DRAGLISTINFO*)lParam;
    CPoint pt(info->ptCursor.x, info->ptCursor.y);
    LRESULT r = 0;
    switch (info->uNotification) {
      // The control acts on this reply: FALSE refuses the drag. For DL_DRAGGING the reply selects
      // the cursor.
      case DL_BEGINDRAG: r = BeginDrag(pt); break;
      case DL_DRAGGING: r = Dragging(pt); break;
      // The source is the item remembered by BeginDrag, since the notification carries just the
      // cursor position.
      case DL_DROPPED: Dropped(m_nDragItem, pt); break;
      case DL_CANCELDRAG: CancelDrag(pt); break;
      default: return FALSE;
    }
    if (pResult) *pResult = r;
    return TRUE;
  }
  return CListBox::OnChildNotify(message, wParam, lParam, pResult);
}

// ---------------------------------------------------------------------------
BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, WC_COMBOBOX, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
  // Works like CListBox::GetText: the length sizes the buffer, and a bad index empties the string.
  int n = GetLBTextLen(nIndex);
  if (n < 0) {
    rString.Empty();
    return;
  }
  std::vector<char> buf((size_t)n + 1, 0);
  SendMessage(CB_GETLBTEXT, (WPARAM)nIndex, (LPARAM)buf.data());
  buf.back() = 0;
  rString = buf.data();
}

void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}
void CComboBox::MeasureItem(LPMEASUREITEMSTRUCT) {}
// As in the list box, the default treats all items as equal.
int CComboBox::CompareItem(LPCOMPAREITEMSTRUCT) { return 0; }
void CComboBox::DeleteItem(LPDELETEITEMSTRUCT) {}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (OwnerDrawNotify(this, message, lParam, pResult)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

// ---------------------------------------------------------------------------
BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, WC_LISTVIEW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  SendMessage(LVM_SETIMAGELIST, (WPARAM)nImageListType, (LPARAM)(pImageList ? pImageList->GetSafeHandle() : nullptr));
  // The control receives the message for any type, but objects are remembered for types 0 to 2;
  // other values return null.
  if (nImageListType < 0 || nImageListType > 2) return nullptr;
  CImageList* old = m_pImageLists[nImageListType];
  // Stores the pointer, not a copy, so the object has to outlive its use here. The previous object
  // goes back to the caller.
  m_pImageLists[nImageListType] = pImageList;
  return old;
}

CImageList* CListCtrl::GetImageList(int nImageListType) const {
  return nImageListType >= 0 && nImageListType <= 2 ? m_pImageLists[nImageListType] : nullptr;
}

BOOL CListCtrl::SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                        LPARAM lParam) {
  LVITEM item{};
  // The mask decides which of the fields below the control reads; the others may hold anything.
  item.mask = nMask;
  item.iItem = nItem;
  item.iSubItem = nSubItem;
  item.state = nState;
  item.stateMask = nStateMask;
  item.pszText = (LPTSTR)lpszItem;
  item.iImage = nImage;
  item.lParam = lParam;
  return SetItem(&item);
}

int CListCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage,
                          LPARAM lParam) {
  // The zeroed structure leaves iSubItem at 0, as insertion requires; subitem texts are set
  // afterwards with SetItemText.
  LVITEM item{};
  item.mask = nMask;
  item.iItem = nItem;
  item.state = nState;
  item.stateMask = nStateMask;
  item.pszText = (LPTSTR)lpszItem;
  item.iImage = nImage;
  item.lParam = lParam;
  return InsertItem(&item);
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) { return InsertItem(LVIF_TEXT, nItem, lpszItem, 0, 0, 0, 0); }

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
  return InsertItem(LVIF_TEXT | LVIF_IMAGE, nItem, lpszItem, 0, 0, nImage, 0);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  LVITEM item{};
  item.iSubItem = nSubItem;
  item.pszText = (LPTSTR)lpszText;
  // This message takes the item index from wParam and needs no mask.
  return (BOOL)SendMessage(LVM_SETITEMTEXT, (WPARAM)nItem, (LPARAM)&item);
}

int CListCtrl::GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const {
  LVITEM item{};
  item.iSubItem = nSubItem;
  item.pszText = lpszText;
  item.cchTextMax = nLen;
  // Returns the number of characters copied, which ReadGrowing depends on to detect a full buffer.
  return (int)SendMessage(LVM_GETITEMTEXT, (WPARAM)nItem, (LPARAM)&item);
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  return ReadGrowing([&](char* buf, int n) { return GetItemText(nItem, nSubItem, buf, n); });
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  LVITEM item{};
  item.state = nState;
  // Bits outside nMask keep their value. Passing a state of 0 with a mask clears those bits.
  item.stateMask = nMask;
  return SetItemState(nItem, &item);
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  // With LVIF_PARAM alone, the null text and the zeros are ignored and the rest of the item stays
  // as it was.
  return SetItem(nItem, 0, LVIF_PARAM, nullptr, 0, 0, 0, (LPARAM)dwData);
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = nItem;
  // A failed lookup gives 0, which looks the same as stored data of 0.
  return GetItem(&item) ? (DWORD_PTR)item.lParam : 0;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int i = GetNextItem(-1, LVNI_SELECTED);
  // The position is the index plus one, so that item 0 does not become null, the end mark.
  return i < 0 ? nullptr : (POSITION)(INT_PTR)(i + 1);
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  int i = (int)(INT_PTR)pos - 1;
  // Looks up the following item before returning the current one. With items 0 and 4 selected, pos
  // goes 1, 5, null while the calls return 0 and 4. Removing items during the loop shifts the
  // indexes that pos relies on.
  int next = GetNextItem(i, LVNI_SELECTED);
  pos = next < 0 ? nullptr : (POSITION)(INT_PTR)(next + 1);
  return i;
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  LVCOLUMN col{};
  col.mask = LVCF_TEXT | LVCF_FMT;
  col.pszText = (LPTSTR)lpszColumnHeading;
  col.fmt = nFormat;
  // -1 for width or subitem means not given: the mask bit stays off and the control uses its
  // default.
  if (nWidth != -1) {
    col.mask |= LVCF_WIDTH;
    col.cx = nWidth;
  }
  if (nSubItem != -1) {
    col.mask |= LVCF_SUBITEM;
    col.iSubItem = nSubItem;
  }
  return InsertColumn(nCol, &col);
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  if (!lpRect) return FALSE;
  // The control reads the wanted part of the item from the left field, then overwrites the whole
  // rectangle with the answer.
  lpRect->left = (LONG)nCode;
  return (BOOL)SendMessage(LVM_GETITEMRECT, (WPARAM)nItem, (LPARAM)lpRect);
}

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO info{};
  info.pt = pt;
  int i = HitTest(&info);
  // The control fills in the flags during the call, so they are copied out after it.
  if (pFlags) *pFlags = info.flags;
  return i;
}

// ---------------------------------------------------------------------------
BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, WC_TREEVIEW, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

CImageList* CTreeCtrl::SetImageList(CImageList* pImageList, int nImageListType) {
  SendMessage(TVM_SETIMAGELIST, (WPARAM)nImageListType, (LPARAM)(pImageList ? pImageList->GetSafeHandle() : nullptr));
  // Keeps the same record as CListCtrl::SetImageList: types 0 to 2 are remembered, and the old
  // object is returned.
  if (nImageListType < 0 || nImageListType > 2) return nullptr;
  CImageList* old = m_pImageLists[nImageListType];
  m_pImageLists[nImageListType] = pImageList;
  return old;
}

CImageList* CTreeCtrl::GetImageList(int nImageListType) const {
  return nImageListType >= 0 && nImageListType <= 2 ? m_pImageLists[nImageListType] : nullptr;
}

HTREEITEM CTreeCtrl::InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                                UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  TVINSERTSTRUCT tvi{};
  tvi.hParent = hParent;
  tvi.hInsertAfter = hInsertAfter;
  // As with list items, the mask selects the fields that count, so the shorter overloads can pass
  // zeros for the rest.
  tvi.item.mask = nMask;
  tvi.item.pszText = (LPTSTR)lpszItem;
  tvi.item.iImage = nImage;
  tvi.item.iSelectedImage = nSelectedImage;
  tvi.item.state = nState;
  tvi.item.stateMask = nStateMask;
  tvi.item.lParam = lParam;
  return InsertItem(&tvi);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, HTREEITEM hParent, HTREEITEM hInsertAfter) {
  return InsertItem(TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0, hParent, hInsertAfter);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent,
                                HTREEITEM hInsertAfter) {
  // The normal and the selected image have separate mask bits; without the second, nSelectedImage
  // would be ignored.
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, lpszItem, nImage, nSelectedImage, 0, 0, 0, hParent,
                    hInsertAfter);
}

BOOL CTreeCtrl::SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                        UINT nStateMask, LPARAM lParam) {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = nMask;
  item.pszText = (LPTSTR)lpszItem;
  item.iImage = nImage;
  item.iSelectedImage = nSelectedImage;
  item.state = nState;
  item.stateMask = nStateMask;
  item.lParam = lParam;
  return SetItem(&item);
}

CString CTreeCtrl::GetItemText(HTREEITEM hItem) const {
  return ReadGrowing([&](char* buf, int n) {
    TVITEM item{};
    item.hItem = hItem;
    item.mask = TVIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = n;
    // Returning 0 ends the reading at once, with an empty string because ReadGrowing cleared the
    // first character.
    if (!GetItem(&item)) return 0;
    // The tree reports success rather than a length, so the copied text is measured here.
    return (int)strlen(buf);
  });
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  // On failure both output values are left untouched.
  if (!GetItem(&item)) return FALSE;
  nImage = item.iImage;
  nSelectedImage = item.iSelectedImage;
  return TRUE;
}

UINT CTreeCtrl::GetItemState(HTREEITEM hItem, UINT nStateMask) const {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_STATE;
  item.stateMask = nStateMask;
  // The result is masked again because the control may return state bits that were not asked for.
  return GetItem(&item) ? item.state & nStateMask : 0;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM hItem) const {
  TVITEM item{};
  item.hItem = hItem;
  item.mask = TVIF_PARAM;
  return GetItem(&item) ? (DWORD_PTR)item.lParam : 0;
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const {
  if (!lpRect) return FALSE;
  *(HTREEITEM*)lpRect = hItem;
  // The message expects the item handle at the start of the rectangle's memory, hence the store
  // above, and replaces it with the result. It returns FALSE for an item that is not visible, such
  // as one under a collapsed parent.
  return (BOOL)SendMessage(TVM_GETITEMRECT, bTextOnly, (LPARAM)lpRect);
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  TVHITTESTINFO info{};
  info.pt = pt;
  HTREEITEM h = HitTest(&info);
  if (pFlags) *pFlags = info.flags;
  return h;
}

// ---------------------------------------------------------------------------
BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, UPDOWN_CLASS, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  DWORD r = GetRange();
  // The upper limit is in the low word. The casts to short restore the sign: 0xFF9C0064 gives
  // lower -100 and upper 100.
  upper = (short)LOWORD(r);
  lower = (short)HIWORD(r);
}

// ---------------------------------------------------------------------------
BOOL CSliderCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, TRACKBAR_CLASS, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// ---------------------------------------------------------------------------
BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, PROGRESS_CLASS, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
  // TRUE asks for the low limit and FALSE for the high one.
  nLower = (int)SendMessage(PBM_GETRANGE, TRUE);
  nUpper = (int)SendMessage(PBM_GETRANGE, FALSE);
}

// ---------------------------------------------------------------------------
BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::CreateEx(0, WC_TABCONTROL, nullptr, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

LONG CTabCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  TCITEM item{};
  // Only the text is marked valid, so the tab gets no image or item data.
  item.mask = TCIF_TEXT;
  item.pszText = (LPTSTR)lpszItem;
  return InsertItem(nItem, &item);
}
