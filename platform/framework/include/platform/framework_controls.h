// Window objects over the layer's controls: each is a CWnd whose members send
// the control's messages, so an object may create its control or take over
// one made from a template (SubclassDlgItem). Owner drawing reaches the
// control's object: the parent reflects WM_DRAWITEM, WM_MEASUREITEM,
// WM_COMPAREITEM and WM_DELETEITEM to DrawItem, MeasureItem, CompareItem and
// DeleteItem.
//
// Included at the end of platform/framework.h.
#pragma once

// ---------------------------------------------------------------------------
class CButton : public CWnd {
 public:
  BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
  // Sends no BN_CLICKED, so code that depends on the click handler has to call it itself after
  // setting the check.
  void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, (WPARAM)nCheck); }
  // Returns a set of bits: the check state shares the value with the highlight and focus flags, so
  // test it with a mask instead of comparing the whole result.
  UINT GetState() const { return (UINT)SendMessage(BM_GETSTATE); }
  void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, bHighlight); }
  // The low 16 bits of a window style belong to the control's class (the BS_ values); the mask
  // drops the WS_ bits in the high word. A style of 0x5001000B gives 0x000B.
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) { SendMessage(BM_SETSTYLE, nStyle, bRedraw); }
  // Owner-drawn buttons (BS_OWNERDRAW) paint here.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  // Receives the messages the parent reflects. DrawItem is virtual, so a derived button paints
  // itself by overriding that alone; one that overrides this method too must pass on what it does
  // not handle, or its DrawItem is no longer reached.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// ---------------------------------------------------------------------------
class CEdit : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Packs the start into the low word and the end into the high word, so it only suits offsets
  // that fit in 16 bits. The overload with two int references returns them separately.
  DWORD GetSel() const { return (DWORD)SendMessage(EM_GETSEL); }
  void GetSel(int& nStartChar, int& nEndChar) const;
  void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE) {
    // The casts through short keep the sign of each half, so 0xFFFF arrives as -1 and not 65535. A
    // dwSelection of 0xFFFF0000 becomes SetSel(0, -1), which selects the whole text. The two
    // halves are start and end, in the order GetSel packs them.
    SetSel((int)(short)LOWORD(dwSelection), (int)(short)HIWORD(dwSelection), bNoScroll);
  }
  // A start of 0 with an end of -1 selects everything; a start of -1 removes the selection.
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
  // With nothing selected the text is inserted at the caret. By default the change cannot be
  // undone; pass TRUE where the user should be able to take it back.
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE) {
    SendMessage(EM_REPLACESEL, bCanUndo, (LPARAM)lpszNewText);
  }
  // This is the formatting rectangle the text is laid out in, in the control's client coordinates,
  // not the window's own rectangle.
  void GetRect(LPRECT lpRect) const { SendMessage(EM_GETRECT, 0, (LPARAM)lpRect); }
  void SetRect(LPCRECT lpRect) { SendMessage(EM_SETRECT, 0, (LPARAM)lpRect); }
  // Same as SetRect but without repainting, for callers that redraw the control themselves.
  void SetRectNP(LPCRECT lpRect) { SendMessage(EM_SETRECTNP, 0, (LPARAM)lpRect); }
  // Zero does not forbid typing: it selects the control's own maximum. The limit applies to what
  // the user enters; text already present, or set by the program, is not shortened.
  void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, (WPARAM)nChars); }
  void SetLimitText(UINT nMax) { SendMessage(EM_LIMITTEXT, nMax); }
  UINT GetLimitText() const { return (UINT)SendMessage(EM_GETLIMITTEXT); }
  BOOL GetModify() const { return (BOOL)SendMessage(EM_GETMODIFY); }
  void SetModify(BOOL bModified = TRUE) { SendMessage(EM_SETMODIFY, bModified); }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) { return (BOOL)SendMessage(EM_SETREADONLY, bReadOnly); }
  BOOL CanUndo() const { return (BOOL)SendMessage(EM_CANUNDO); }
  BOOL Undo() { return (BOOL)SendMessage(EM_UNDO); }
  // An empty control still counts one line, so the result is never 0.
  int GetLineCount() const { return (int)SendMessage(EM_GETLINECOUNT); }
  void ScrollCaret() { SendMessage(EM_SCROLLCARET); }
  // The character nearest a client point (low word) and its line (high word).
  int CharFromPos(CPoint pt) const { return (int)SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(pt.x, pt.y)); }
};

// ---------------------------------------------------------------------------
class CStatic : public CWnd {
 public:
  // The default id 0xFFFF is -1 in 16 bits, the usual id of labels that are never looked up. Give
  // a static its own id if GetDlgItem must find it.
  BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
  // Returns the icon shown before, or null if there was none, so the caller can restore or destroy
  // it.
  HICON SetIcon(HICON hIcon) { return (HICON)SendMessage(STM_SETICON, (WPARAM)hIcon); }
  HICON GetIcon() const { return (HICON)SendMessage(STM_GETICON); }
};

// ---------------------------------------------------------------------------
class CListBox : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
  int GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
  // An nSelect of -1 clears the selection, and the message then returns LB_ERR although nothing
  // failed. The parent gets no LBN_SELCHANGE for a selection made this way.
  int SetCurSel(int nSelect) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)nSelect); }
  // The layer's list boxes keep one selection.
  int GetSel(int nIndex) const { return (int)SendMessage(LB_GETSEL, (WPARAM)nIndex); }
  int GetSelCount() const { return (int)SendMessage(LB_GETSELCOUNT); }
  int GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
  int SetTopIndex(int nIndex) { return (int)SendMessage(LB_SETTOPINDEX, (WPARAM)nIndex); }
  int GetCaretIndex() const { return (int)SendMessage(LB_GETCARETINDEX); }
  // bScroll goes through unchanged as the message's lParam, where FALSE scrolls until the item is
  // fully visible and TRUE is content with a partly visible one.
  int SetCaretIndex(int nIndex, BOOL bScroll = TRUE) {
    return (int)SendMessage(LB_SETCARETINDEX, (WPARAM)nIndex, bScroll);
  }
  // A bad index gives LB_ERR, which is -1 and here turns into a value with every bit set. An item
  // whose data really is -1 looks the same, so check the index first if that value can occur.
  DWORD_PTR GetItemData(int nIndex) const { return (DWORD_PTR)SendMessage(LB_GETITEMDATA, (WPARAM)nIndex); }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return (int)SendMessage(LB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
  }
  // Failure is not null: for a bad index GetItemData's LB_ERR comes back as the pointer (void*)-1,
  // which must not be dereferenced.
  void* GetItemDataPtr(int nIndex) const { return (void*)GetItemData(nIndex); }
  // Only the pointer value is stored with the item, so the object it points to has to outlive the
  // item or be released when the item goes, for instance in DeleteItem.
  int SetItemDataPtr(int nIndex, void* pData) { return SetItemData(nIndex, (DWORD_PTR)pData); }
  int GetItemRect(int nIndex, LPRECT lpRect) const {
    return (int)SendMessage(LB_GETITEMRECT, (WPARAM)nIndex, (LPARAM)lpRect);
  }
  int GetItemHeight(int nIndex) const { return (int)SendMessage(LB_GETITEMHEIGHT, (WPARAM)nIndex); }
  // The height travels in the low word, so only its low 16 bits count. Unless the list has items
  // of varying height, nIndex is 0 and the height holds for the whole list.
  int SetItemHeight(int nIndex, UINT cyItemHeight) {
    return (int)SendMessage(LB_SETITEMHEIGHT, (WPARAM)nIndex, MAKELPARAM(cyItemHeight, 0));
  }
  // The item under a client point in the low word; the high word is 1 when
  // the point is outside the client area.
  UINT ItemFromPoint(CPoint pt, BOOL& bOutside) const;
  // The text of an item; LB_ERR for an index out of range.
  int GetText(int nIndex, LPTSTR lpszBuffer) const {
    // The message carries no buffer size, so lpszBuffer needs room for GetTextLen(nIndex) + 1
    // characters, the extra one for the terminating null.
    return (int)SendMessage(LB_GETTEXT, (WPARAM)nIndex, (LPARAM)lpszBuffer);
  }
  void GetText(int nIndex, CString& rString) const;
  int GetTextLen(int nIndex) const { return (int)SendMessage(LB_GETTEXTLEN, (WPARAM)nIndex); }
  // In a sorted list the item lands at its sorted place, so use the returned index, not GetCount()
  // - 1, for a following SetItemData. A negative result means nothing was added.
  int AddString(LPCTSTR lpszItem) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)lpszItem); }
  // An nIndex of -1 appends. Unlike AddString, the item stays at the given place even in a sorted
  // list.
  int InsertString(int nIndex, LPCTSTR lpszItem) {
    return (int)SendMessage(LB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszItem);
  }
  // Returns the number of items left. Later items move down by one, so delete several from the
  // highest index to the lowest: after removing 2, the old item 3 is the new item 2.
  int DeleteString(UINT nIndex) { return (int)SendMessage(LB_DELETESTRING, nIndex); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  // Matches the beginning of an item, ignoring case. The search starts at the item after
  // nStartAfter and wraps round to the top, so -1 searches from the first item.
  int FindString(int nStartAfter, LPCTSTR lpszItem) const {
    return (int)SendMessage(LB_FINDSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
  }
  // Unlike FindString, the whole item has to match: "Red" finds "red" but not "Redwood".
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    return (int)SendMessage(LB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
  }
  int SelectString(int nStartAfter, LPCTSTR lpszItem) {
    return (int)SendMessage(LB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszItem);
  }
  // Owner-drawn lists.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  // A list with one fixed item height asks for it while the control is being created. An object
  // attached later with SubclassDlgItem misses that question and has to set the height with
  // SetItemHeight.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  // Gives the order in a sorted owner-drawn list that holds no strings: negative if the first item
  // goes before the second, 0 if they are equal, positive if it goes after.
  virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
  // The place to release memory hung on an item with SetItemDataPtr, as it is called for items
  // that are being removed.
  virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// A list box whose items are moved by dragging them. The parent reflects the
// drag list's notifications to the object: BeginDrag (TRUE starts a drag),
// Dragging (the cursor to show), Dropped and CancelDrag. By default a drop
// moves the dragged item, with its data, to the place the insertion mark
// showed, and the parent is told with LBN_SELCHANGE.
class CDragListBox : public CListBox {
 public:
  CDragListBox() = default;
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Makes a control taken over from a template a drag list.
  BOOL MakeDragList() { return ::MakeDragList(m_hWnd); }
  virtual BOOL BeginDrag(CPoint pt);
  virtual void CancelDrag(CPoint pt);
  // The value returned is the cursor code for the drag list, such as DL_MOVECURSOR or
  // DL_STOPCURSOR; it is not a cursor handle.
  virtual UINT Dragging(CPoint pt);
  // An override that deletes nSrcIndex before inserting must allow for the shift when the item
  // moves down. With item 1 dragged to insertion place 4, the deletion turns place 4 into 3; a
  // move upwards needs no correction.
  virtual void Dropped(int nSrcIndex, CPoint pt);
  // Draws the insertion mark before item nItem (-1 removes it).
  virtual void DrawInsert(int nItem);
  // The item a screen point is over, or -1.
  int ItemFromPt(CPoint pt, BOOL bAutoScroll = TRUE) const;
  int GetDragItem() const { return m_nDragItem; }
  // Adds the drag notifications to what CListBox handles. Messages it does not use have to go on
  // to CListBox::OnChildNotify, or an owner-drawn drag list loses DrawItem and its companions.
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

 protected:
  // The place a drop at a screen point inserts before (GetCount() for the end).
  int InsertPlace(CPoint pt) const;
  // Item indexes start at 0, so the initial -1 in these two fields cannot be mistaken for an item.
  int m_nDragItem = -1;
  int m_nLast = -1;
};

// ---------------------------------------------------------------------------
class CComboBox : public CWnd {
 public:
  // For the drop-down styles the height of rect covers the opened list as well as the closed box;
  // a rectangle only as high as the box leaves the list no room.
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetCount() const { return (int)SendMessage(CB_GETCOUNT); }
  int GetCurSel() const { return (int)SendMessage(CB_GETCURSEL); }
  // An nSelect of -1 clears both the selection and the edit field, and returns CB_ERR without
  // being an error. The parent gets no CBN_SELCHANGE.
  int SetCurSel(int nSelect) { return (int)SendMessage(CB_SETCURSEL, (WPARAM)nSelect); }
  DWORD GetEditSel() const { return (DWORD)SendMessage(CB_GETEDITSEL); }
  // Start and end share one lParam, 16 bits each. SetEditSel(0, -1) packs to 0xFFFF0000, which
  // selects the whole text; a start of -1 removes the selection.
  BOOL SetEditSel(int nStartChar, int nEndChar) {
    return (BOOL)SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(nStartChar, nEndChar));
  }
  BOOL LimitText(int nMaxChars) { return (BOOL)SendMessage(CB_LIMITTEXT, (WPARAM)nMaxChars); }
  DWORD_PTR GetItemData(int nIndex) const { return (DWORD_PTR)SendMessage(CB_GETITEMDATA, (WPARAM)nIndex); }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return (int)SendMessage(CB_SETITEMDATA, (WPARAM)nIndex, (LPARAM)dwItemData);
  }
  // As in the list box, a bad index gives (void*)-1 and not null.
  void* GetItemDataPtr(int nIndex) const { return (void*)GetItemData(nIndex); }
  int SetItemDataPtr(int nIndex, void* pData) { return SetItemData(nIndex, (DWORD_PTR)pData); }
  // The control cannot know the size of lpszText; provide GetLBTextLen(nIndex) + 1 characters.
  int GetLBText(int nIndex, LPTSTR lpszText) const {
    return (int)SendMessage(CB_GETLBTEXT, (WPARAM)nIndex, (LPARAM)lpszText);
  }
  void GetLBText(int nIndex, CString& rString) const;
  int GetLBTextLen(int nIndex) const { return (int)SendMessage(CB_GETLBTEXTLEN, (WPARAM)nIndex); }
  // An nIndex of -1 sets the height of the selection field, the closed part of the box; 0
  // addresses the list items unless their heights vary.
  int SetItemHeight(int nIndex, UINT cyItemHeight) {
    return (int)SendMessage(CB_SETITEMHEIGHT, (WPARAM)nIndex, MAKELPARAM(cyItemHeight, 0));
  }
  int GetItemHeight(int nIndex) const { return (int)SendMessage(CB_GETITEMHEIGHT, (WPARAM)nIndex); }
  int GetDroppedWidth() const { return (int)SendMessage(CB_GETDROPPEDWIDTH); }
  int SetDroppedWidth(UINT nWidth) { return (int)SendMessage(CB_SETDROPPEDWIDTH, nWidth); }
  void ShowDropDown(BOOL bShowIt = TRUE) { SendMessage(CB_SHOWDROPDOWN, bShowIt); }
  BOOL GetDroppedState() const { return (BOOL)SendMessage(CB_GETDROPPEDSTATE); }
  // The rectangle is in screen coordinates; convert it before using it with positions in the
  // parent.
  void GetDroppedControlRect(LPRECT lprect) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, (LPARAM)lprect); }
  int AddString(LPCTSTR lpszString) { return (int)SendMessage(CB_ADDSTRING, 0, (LPARAM)lpszString); }
  int InsertString(int nIndex, LPCTSTR lpszString) {
    return (int)SendMessage(CB_INSERTSTRING, (WPARAM)nIndex, (LPARAM)lpszString);
  }
  int DeleteString(UINT nIndex) { return (int)SendMessage(CB_DELETESTRING, nIndex); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int FindString(int nStartAfter, LPCTSTR lpszString) const {
    return (int)SendMessage(CB_FINDSTRING, (WPARAM)nStartAfter, (LPARAM)lpszString);
  }
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    return (int)SendMessage(CB_FINDSTRINGEXACT, (WPARAM)nIndexStart, (LPARAM)lpszFind);
  }
  // Selects the first item that begins with the text (case ignored).
  int SelectString(int nStartAfter, LPCTSTR lpszString) {
    return (int)SendMessage(CB_SELECTSTRING, (WPARAM)nStartAfter, (LPARAM)lpszString);
  }
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  virtual int CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct);
  virtual void DeleteItem(LPDELETEITEMSTRUCT lpDeleteItemStruct);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// ---------------------------------------------------------------------------
class CListCtrl : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  BOOL SetBkColor(COLORREF cr) { return (BOOL)SendMessage(LVM_SETBKCOLOR, 0, (LPARAM)cr); }
  // Returns the list the control had before (the object last set here, or null).
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const;
  int GetItemCount() const { return (int)SendMessage(LVM_GETITEMCOUNT); }
  // Makes room for that many items; the count is unchanged.
  BOOL SetItemCount(int nItems) { return (BOOL)SendMessage(LVM_SETITEMCOUNT, (WPARAM)nItems); }
  // The caller fills in the mask, iItem and iSubItem first, and for text also pszText and
  // cchTextMax, since the control reads these to know what to return and where.
  BOOL GetItem(LVITEM* pItem) const { return (BOOL)SendMessage(LVM_GETITEM, 0, (LPARAM)pItem); }
  BOOL SetItem(const LVITEM* pItem) { return (BOOL)SendMessage(LVM_SETITEM, 0, (LPARAM)pItem); }
  // nMask decides which of the arguments take effect; those whose LVIF_ bit is missing are
  // ignored.
  BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
               LPARAM lParam);
  int InsertItem(const LVITEM* pItem) { return (int)SendMessage(LVM_INSERTITEM, 0, (LPARAM)pItem); }
  int InsertItem(int nItem, LPCTSTR lpszItem);
  int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
  int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
  BOOL DeleteItem(int nItem) { return (BOOL)SendMessage(LVM_DELETEITEM, (WPARAM)nItem); }
  BOOL DeleteAllItems() { return (BOOL)SendMessage(LVM_DELETEALLITEMS); }
  BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
  CString GetItemText(int nItem, int nSubItem) const;
  int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
  // Only the state and stateMask fields of pItem matter here. An nItem of -1 applies the change to
  // every item, which is the short way to clear a whole selection.
  BOOL SetItemState(int nItem, LVITEM* pItem) {
    return (BOOL)SendMessage(LVM_SETITEMSTATE, (WPARAM)nItem, (LPARAM)pItem);
  }
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  UINT GetItemState(int nItem, UINT nMask) const { return (UINT)SendMessage(LVM_GETITEMSTATE, (WPARAM)nItem, nMask); }
  BOOL SetItemData(int nItem, DWORD_PTR dwData);
  DWORD_PTR GetItemData(int nItem) const;
  // nItem itself is left out of the search, so -1 starts at the first item. To walk the selection,
  // call with -1 and LVNI_SELECTED, then pass each result back in until -1 is returned.
  int GetNextItem(int nItem, int nFlags) const {
    return (int)SendMessage(LVM_GETNEXTITEM, (WPARAM)nItem, MAKELPARAM(nFlags, 0));
  }
  UINT GetSelectedCount() const { return (UINT)SendMessage(LVM_GETSELECTEDCOUNT); }
  // Walks the selected items: the position is the next selected index plus one.
  POSITION GetFirstSelectedItemPosition() const;
  // The plus one keeps item 0 apart from the null position that ends the walk. With items 0 and 3
  // selected, the first position is 1; the call returns 0 and leaves 4, and the next returns 3 and
  // leaves null. Changing the selection or deleting items during the walk upsets the stored
  // position.
  int GetNextSelectedItem(POSITION& pos) const;
  int InsertColumn(int nCol, const LVCOLUMN* pColumn) {
    return (int)SendMessage(LVM_INSERTCOLUMN, (WPARAM)nCol, (LPARAM)pColumn);
  }
  int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1, int nSubItem = -1);
  BOOL DeleteColumn(int nCol) { return (BOOL)SendMessage(LVM_DELETECOLUMN, (WPARAM)nCol); }
  int GetColumnWidth(int nCol) const { return (int)SendMessage(LVM_GETCOLUMNWIDTH, (WPARAM)nCol); }
  // The width is cut to the low word. The special widths are negative and pass in the same way:
  // LVSCW_AUTOSIZE (-1) travels as 0xFFFF.
  BOOL SetColumnWidth(int nCol, int cx) {
    return (BOOL)SendMessage(LVM_SETCOLUMNWIDTH, (WPARAM)nCol, MAKELPARAM(cx, 0));
  }
  // Note the order: dwData goes in wParam and the function in lParam. The function is given the
  // two items' lParam values, not their indexes, so store something comparable with SetItemData
  // before sorting. Indexes held from before the sort no longer name the same items.
  BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return (BOOL)SendMessage(LVM_SORTITEMS, dwData, (LPARAM)pfnCompare);
  }
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
    return (BOOL)SendMessage(LVM_ENSUREVISIBLE, (WPARAM)nItem, bPartialOK);
  }
  BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
  int GetTopIndex() const { return (int)SendMessage(LVM_GETTOPINDEX); }
  int GetCountPerPage() const { return (int)SendMessage(LVM_GETCOUNTPERPAGE); }
  // Set pt in client coordinates before the call; the control fills in the flags and the item. The
  // result is -1 when the point is on no item.
  int HitTest(LVHITTESTINFO* pHitTestInfo) const { return (int)SendMessage(LVM_HITTEST, 0, (LPARAM)pHitTestInfo); }
  int HitTest(CPoint pt, UINT* pFlags = nullptr) const;

 private:
  // One slot for each of LVSIL_NORMAL (0), LVSIL_SMALL (1) and LVSIL_STATE (2). These are plain
  // pointers and the class declares no destructor to delete them, so the CImageList objects stay
  // the caller's and must outlive their use here.
  CImageList* m_pImageLists[3] = {};
};

// ---------------------------------------------------------------------------
class CTreeCtrl : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  UINT GetCount() const { return (UINT)SendMessage(TVM_GETCOUNT); }
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const;
  HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct) {
    return (HTREEITEM)SendMessage(TVM_INSERTITEM, 0, (LPARAM)lpInsertStruct);
  }
  HTREEITEM InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState, UINT nStateMask,
                       LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
  HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
  HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                       HTREEITEM hInsertAfter = TVI_LAST);
  BOOL DeleteItem(HTREEITEM hItem) { return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)hItem); }
  // Deleting TVI_ROOT stands for deleting the whole tree, so there is no separate message for it.
  BOOL DeleteAllItems() { return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)TVI_ROOT); }
  BOOL GetItem(TVITEM* pItem) const { return (BOOL)SendMessage(TVM_GETITEM, 0, (LPARAM)pItem); }
  BOOL SetItem(TVITEM* pItem) { return (BOOL)SendMessage(TVM_SETITEM, 0, (LPARAM)pItem); }
  BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
               UINT nStateMask, LPARAM lParam);
  CString GetItemText(HTREEITEM hItem) const;
  // With TVIF_TEXT as the only mask bit, the zeros are never applied: image, state and data stay
  // as they are. The other one-property setters below work in the same way.
  BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem) { return SetItem(hItem, TVIF_TEXT, lpszItem, 0, 0, 0, 0, 0); }
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
  BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage) {
    return SetItem(hItem, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, nImage, nSelectedImage, 0, 0, 0);
  }
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
  // nStateMask names the bits to change and nState gives their new values. TVIS_BOLD in both sets
  // bold; 0 with the mask TVIS_BOLD clears it and leaves the remaining state alone.
  BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask) {
    return SetItem(hItem, TVIF_STATE, nullptr, 0, 0, nState, nStateMask, 0);
  }
  DWORD_PTR GetItemData(HTREEITEM hItem) const;
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData) {
    return SetItem(hItem, TVIF_PARAM, nullptr, 0, 0, 0, 0, (LPARAM)dwData);
  }
  // Looks for a child that has really been inserted. An item that only announces children through
  // its cChildren field, to be filled in on expansion, gives FALSE.
  BOOL ItemHasChildren(HTREEITEM hItem) const { return GetChildItem(hItem) != nullptr; }
  BOOL Expand(HTREEITEM hItem, UINT nCode) { return (BOOL)SendMessage(TVM_EXPAND, nCode, (LPARAM)hItem); }
  // The base of the navigation methods below; they differ only in the TVGN_ code. Null means there
  // is no such item, which ends a walk such as GetChildItem followed by repeated
  // GetNextSiblingItem.
  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const {
    return (HTREEITEM)SendMessage(TVM_GETNEXTITEM, nCode, (LPARAM)hItem);
  }
  HTREEITEM GetChildItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUS); }
  HTREEITEM GetParentItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PARENT); }
  // The first visible item, the selection and the root are found without a starting item, hence
  // the null handle.
  HTREEITEM GetFirstVisibleItem() const { return GetNextItem(nullptr, TVGN_FIRSTVISIBLE); }
  // Visible means not hidden under a collapsed parent; the item returned may still be scrolled out
  // of the window.
  HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_NEXTVISIBLE); }
  HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const { return GetNextItem(hItem, TVGN_PREVIOUSVISIBLE); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  BOOL Select(HTREEITEM hItem, UINT nCode) { return (BOOL)SendMessage(TVM_SELECTITEM, nCode, (LPARAM)hItem); }
  // Null clears the selection. Unlike the list box's SetCurSel, a change is announced to the
  // parent with TVN_SELCHANGING and TVN_SELCHANGED, so a handler that selects items can be entered
  // again.
  BOOL SelectItem(HTREEITEM hItem) { return Select(hItem, TVGN_CARET); }
  BOOL SelectSetFirstVisible(HTREEITEM hItem) { return Select(hItem, TVGN_FIRSTVISIBLE); }
  // Expands collapsed parents as well as scrolling. FALSE is not a failure: it is also the answer
  // when parents had to be expanded.
  BOOL EnsureVisible(HTREEITEM hItem) { return (BOOL)SendMessage(TVM_ENSUREVISIBLE, 0, (LPARAM)hItem); }
  // The item's rectangle; with bTextOnly only its label.
  BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
  HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const {
    return (HTREEITEM)SendMessage(TVM_HITTEST, 0, (LPARAM)pHitTestInfo);
  }
  HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;

 private:
  // Sized for the type used as index: TVSIL_NORMAL is 0 and TVSIL_STATE is 2, so the array needs
  // three slots though a tree has no type 1. As in CListCtrl, the lists are not deleted here.
  CImageList* m_pImageLists[3] = {};
};

// ---------------------------------------------------------------------------
class CSpinButtonCtrl : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  BOOL SetAccel(int nAccel, UDACCEL* pAccel) { return (BOOL)SendMessage(UDM_SETACCEL, (WPARAM)nAccel, (LPARAM)pAccel); }
  UINT GetAccel(int nAccel, UDACCEL* pAccel) const {
    return (UINT)SendMessage(UDM_GETACCEL, (WPARAM)nAccel, (LPARAM)pAccel);
  }
  // Returns the previous buddy, not the new one.
  CWnd* SetBuddy(CWnd* pWndBuddy) {
    return CWnd::FromHandle((HWND)SendMessage(UDM_SETBUDDY, (WPARAM)AfxHwnd(pWndBuddy)));
  }
  CWnd* GetBuddy() const { return CWnd::FromHandle((HWND)SendMessage(UDM_GETBUDDY)); }
  // The position is 16 bits, read back unsigned.
  int SetPos(int nPos) { return (int)(short)LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(nPos, 0))); }
  // Without the cast through short that SetPos uses for the old position, a negative one comes
  // back large: -5 is stored as 0xFFFB and read as 65531. The high word, where the control reports
  // an error, is dropped.
  int GetPos() const { return (int)LOWORD(SendMessage(UDM_GETPOS)); }
  // The upper limit goes in the low word, the reverse of the argument order: SetRange(0, 100)
  // sends 0x00000064. A lower limit above the upper one is allowed and makes the up arrow decrease
  // the position.
  void SetRange(int nLower, int nUpper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(nUpper, nLower)); }
  // Packed as in SetRange, with the upper limit in the low word and the lower in the high word;
  // the overload below gives them separately.
  DWORD GetRange() const { return (DWORD)SendMessage(UDM_GETRANGE); }
  void GetRange(int& lower, int& upper) const;
};

// ---------------------------------------------------------------------------
class CSliderCtrl : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetPos() const { return (int)SendMessage(TBM_GETPOS); }
  void SetPos(int nPos) { SendMessage(TBM_SETPOS, TRUE, nPos); }
  int GetRangeMin() const { return (int)SendMessage(TBM_GETRANGEMIN); }
  int GetRangeMax() const { return (int)SendMessage(TBM_GETRANGEMAX); }
  void GetRange(int& nMin, int& nMax) const {
    nMin = GetRangeMin();
    nMax = GetRangeMax();
  }
  void SetRangeMin(int nMin, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMIN, bRedraw, nMin); }
  void SetRangeMax(int nMax, BOOL bRedraw = FALSE) { SendMessage(TBM_SETRANGEMAX, bRedraw, nMax); }
  // Both limits share one lParam and keep 16 bits each: a maximum of 100000 would arrive as 34464.
  // For larger limits use SetRangeMin and SetRangeMax, which send the whole value.
  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE) {
    SendMessage(TBM_SETRANGE, bRedraw, MAKELPARAM(nMin, nMax));
  }
  // Takes effect only on a slider created with TBS_AUTOTICKS.
  void SetTicFreq(int nFreq) { SendMessage(TBM_SETTICFREQ, (WPARAM)nFreq); }
  // The step for Page Up, Page Down and clicks in the channel, while SetLineSize sets the one for
  // the arrow keys. Both return the earlier size.
  int SetPageSize(int nSize) { return (int)SendMessage(TBM_SETPAGESIZE, 0, nSize); }
  int SetLineSize(int nSize) { return (int)SendMessage(TBM_SETLINESIZE, 0, nSize); }
};

// ---------------------------------------------------------------------------
class CProgressCtrl : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  // Here the lower limit is in the low word, the opposite of the spin button's message. The short
  // parameters match the 16 bits available; SetRange32 takes limits beyond them.
  void SetRange(short nLower, short nUpper) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(nLower, nUpper)); }
  void SetRange32(int nLower, int nUpper) { SendMessage(PBM_SETRANGE32, (WPARAM)nLower, nUpper); }
  void GetRange(int& nLower, int& nUpper) const;
  int GetPos() const { return (int)SendMessage(PBM_GETPOS); }
  // Returns the position before the change, as OffsetPos and StepIt do; call GetPos for the new
  // one.
  int SetPos(int nPos) { return (int)SendMessage(PBM_SETPOS, (WPARAM)nPos); }
  int OffsetPos(int nPos) { return (int)SendMessage(PBM_DELTAPOS, (WPARAM)nPos); }
  int SetStep(int nStep) { return (int)SendMessage(PBM_SETSTEP, (WPARAM)nStep); }
  // Moves by the SetStep amount and starts again from the lower limit when it passes the upper
  // one, whereas OffsetPos stops at the limit.
  int StepIt() { return (int)SendMessage(PBM_STEPIT); }
};

// ---------------------------------------------------------------------------
class CTabCtrl : public CWnd {
 public:
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  int GetItemCount() const { return (int)SendMessage(TCM_GETITEMCOUNT); }
  // Set the mask first, and for text a buffer with its size in cchTextMax.
  BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const {
    return (BOOL)SendMessage(TCM_GETITEM, (WPARAM)nItem, (LPARAM)pTabCtrlItem);
  }
  BOOL SetItem(int nItem, TCITEM* pTabCtrlItem) {
    return (BOOL)SendMessage(TCM_SETITEM, (WPARAM)nItem, (LPARAM)pTabCtrlItem);
  }
  LONG InsertItem(int nItem, TCITEM* pTabCtrlItem) {
    return (LONG)SendMessage(TCM_INSERTITEM, (WPARAM)nItem, (LPARAM)pTabCtrlItem);
  }
  LONG InsertItem(int nItem, LPCTSTR lpszItem);
  BOOL DeleteItem(int nItem) { return (BOOL)SendMessage(TCM_DELETEITEM, (WPARAM)nItem); }
  BOOL DeleteAllItems() { return (BOOL)SendMessage(TCM_DELETEALLITEMS); }
  BOOL GetItemRect(int nItem, LPRECT lpRect) const {
    return (BOOL)SendMessage(TCM_GETITEMRECT, (WPARAM)nItem, (LPARAM)lpRect);
  }
  int GetCurSel() const { return (int)SendMessage(TCM_GETCURSEL); }
  // Returns the tab selected before, or -1. The parent gets no TCN_SELCHANGE, so the caller has to
  // switch the visible page itself.
  int SetCurSel(int nItem) { return (int)SendMessage(TCM_SETCURSEL, (WPARAM)nItem); }
  int GetCurFocus() const { return (int)SendMessage(TCM_GETCURFOCUS); }
  // In a control without the TCS_BUTTONS style this also selects the tab and, unlike SetCurSel,
  // sends the parent TCN_SELCHANGING and TCN_SELCHANGE.
  void SetCurFocus(int nItem) { SendMessage(TCM_SETCURFOCUS, (WPARAM)nItem); }
  int GetRowCount() const { return (int)SendMessage(TCM_GETROWCOUNT); }
  // FALSE: the window rectangle becomes the page area; TRUE: the reverse.
  void AdjustRect(BOOL bLarger, LPRECT lpRect) { SendMessage(TCM_ADJUSTRECT, bLarger, (LPARAM)lpRect); }
  // Takes pt in client coordinates and returns the tab's index, or -1 when the point is on no tab.
  int HitTest(TCHITTESTINFO* pHitTestInfo) const { return (int)SendMessage(TCM_HITTEST, 0, (LPARAM)pHitTestInfo); }
};
