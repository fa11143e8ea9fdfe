// Static splitters: panes in rows and columns with split bars between them,
// per-column and per-row scroll bars, hit codes and tracking of the bars.
#include <algorithm>

#include "platform/framework.h"

IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

BEGIN_MESSAGE_MAP(CSplitterWnd, CWnd)
ON_WM_SIZE()
ON_WM_PAINT()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_SETCURSOR()
ON_WM_CAPTURECHANGED()
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CSplitterWnd::CSplitterWnd() {
  m_cxSplitter = m_cySplitter = 7;
  m_cxBorderShare = m_cyBorderShare = 0;
  // Layout, drawing and hit testing all advance by this gap, so they agree on where a bar lies.
  // The cursor and the tracker get their positions from the same sums.
  m_cxSplitterGap = m_cySplitterGap = 7;
  // The border is taken out of the cell on both sides: a column 100 wide gives its pane a window
  // 96 wide, and DrawAllSplitBars draws the sunken edge in the strip left free.
  m_cxBorder = m_cyBorder = 2;
}

CSplitterWnd::~CSplitterWnd() {
  delete[] m_pRowInfo;
  delete[] m_pColInfo;
}

// Sets up the size tables, then the window, then one scroll bar per column or row if asked for.
// The limit of 16 each way fits the pane ids, which IsChildPane splits by 16, and leaves at most
// 15 bars in a direction, the base in which intersection codes are counted. The cells start
// without panes; CreateView fills them one by one.
BOOL CSplitterWnd::CreateStatic(CWnd* pParentWnd, int nRows, int nCols, DWORD dwStyle, UINT nID) {
  if (nRows < 1 || nCols < 1 || nRows > 16 || nCols > 16) return FALSE;
  m_nRows = m_nMaxRows = nRows;
  m_nCols = m_nMaxCols = nCols;
  m_pRowInfo = new CRowColInfo[nRows];
  m_pColInfo = new CRowColInfo[nCols];
  for (int i = 0; i < nRows; ++i) m_pRowInfo[i] = {10, 0, 0};
  for (int i = 0; i < nCols; ++i) m_pColInfo[i] = {10, 0, 0};
  m_bHasHScroll = (dwStyle & WS_HSCROLL) != 0;
  m_bHasVScroll = (dwStyle & WS_VSCROLL) != 0;
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
  // The scroll styles live on in the two flags and are removed here, so the window gets no
  // standard bars besides the child controls made below. WS_CLIPCHILDREN keeps the full background
  // fill in OnPaint off the panes.
  if (!CWnd::CreateEx(0, cls, nullptr, (dwStyle & ~(DWORD)(WS_HSCROLL | WS_VSCROLL)) | WS_CHILD | WS_CLIPCHILDREN,
                      CRect(0, 0, 0, 0), pParentWnd, nID))
    return FALSE;
  if (m_bHasHScroll)
    for (int c = 0; c < nCols; ++c) CreateScrollBarCtrl(SBS_HORZ, AFX_IDW_HSCROLL_FIRST + c);
  if (m_bHasVScroll)
    for (int r = 0; r < nRows; ++r) CreateScrollBarCtrl(SBS_VERT, AFX_IDW_VSCROLL_FIRST + r);
  return TRUE;
}

BOOL CSplitterWnd::CreateScrollBarCtrl(DWORD dwStyle, UINT nID) {
  return ::CreateWindowEx(0, "ScrollBar", nullptr, dwStyle | WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, m_hWnd,
                          (HMENU)(UINT_PTR)nID, nullptr, nullptr) != nullptr;
}

// Fills one empty cell and refuses a cell that is out of range or already taken. The wanted size
// belongs to the whole column and row, so of several panes in one column the one created last
// decides its width. The pane is created with an empty rectangle and gets its place at the next
// RecalcLayout.
BOOL CSplitterWnd::CreateView(int row, int col, CRuntimeClass* pViewClass, SIZE sizeInit, CCreateContext* pContext) {
  if (row < 0 || row >= m_nRows || col < 0 || col >= m_nCols || GetPane(row, col)) return FALSE;
  m_pColInfo[col].nIdealSize = sizeInit.cx;
  m_pRowInfo[row].nIdealSize = sizeInit.cy;
  CObject* obj = pViewClass->CreateObject();
  // The cast below relies on this test, since the runtime class may build any CObject.
  if (!obj || !obj->IsKindOf(RUNTIME_CLASS(CWnd))) {
    delete obj;
    return FALSE;
  }
  CWnd* pane = (CWnd*)obj;
  if (!pane->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, (UINT)IdFromRowCol(row, col),
                    pContext))
    return FALSE;
  return TRUE;
}

// The child id is the sole link between a cell and its pane. The result is null for an empty cell
// and also for a child window that has no permanent object.
CWnd* CSplitterWnd::GetPane(int row, int col) const {
  return CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, IdFromRowCol(row, col)));
}

// Turns a child's id back into its cell, 16 ids to a row: offset 37 is row 2, column 5. Offsets
// outside 0 to 255 are other children, such as the scroll bars, and grandchildren fail the parent
// test.
BOOL CSplitterWnd::IsChildPane(CWnd* pWnd, int* pRow, int* pCol) {
  if (!pWnd || ::GetParent(pWnd->m_hWnd) != m_hWnd) return FALSE;
  int id = ::GetDlgCtrlID(pWnd->m_hWnd) - AFX_IDW_PANE_FIRST;
  if (id < 0 || id >= 256) return FALSE;
  if (pRow) *pRow = id / 16;
  if (pCol) *pCol = id % 16;
  return TRUE;
}

void CSplitterWnd::GetRowInfo(int row, int& cyCur, int& cyMin) const {
  cyCur = m_pRowInfo[row].nCurSize;
  cyMin = m_pRowInfo[row].nMinSize;
}
// Records the wish alone; nCurSize and the pane windows change when RecalcLayout runs.
void CSplitterWnd::SetRowInfo(int row, int cyIdeal, int cyMin) {
  m_pRowInfo[row].nIdealSize = cyIdeal;
  m_pRowInfo[row].nMinSize = cyMin;
}
void CSplitterWnd::GetColumnInfo(int col, int& cxCur, int& cxMin) const {
  cxCur = m_pColInfo[col].nCurSize;
  cxMin = m_pColInfo[col].nMinSize;
}
void CSplitterWnd::SetColumnInfo(int col, int cxIdeal, int cxMin) {
  m_pColInfo[col].nIdealSize = cxIdeal;
  m_pColInfo[col].nMinSize = cxMin;
}

// The area shared by panes and split bars. Every position here starts from this rectangle, so the
// strips for the scroll bars must come off in this one place.
void CSplitterWnd::GetInsideRect(CRect& rect) const {
  GetClientRect(&rect);
  if (m_bHasHScroll) rect.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  if (m_bHasVScroll) rect.right -= GetSystemMetrics(SM_CXVSCROLL);
}

// Sizes of one dimension: ideal sizes in order, the last one taking what is
// left; a row or column smaller than its minimum is not shown (size 0).
static void LayoutLine(CSplitterWnd::CRowColInfo* info, int n, int total, int gap) {
  // With 300 pixels, a gap of 7 and ideal sizes 100, 100 and 50, the first two get 100 each and
  // the last gets 300 - 107 - 107 = 86; its own ideal size is not used. A line that falls to size
  // 0 still costs its gap, which matches the way positions are added up elsewhere.
  int left = total;
  for (int i = 0; i < n; ++i) {
    int size = (i == n - 1) ? left : std::min(info[i].nIdealSize, left);
    if (size < info[i].nMinSize) size = 0;
    if (size < 0) size = 0;
    info[i].nCurSize = size;
    left -= size;
    if (i < n - 1) left -= gap;
    if (left < 0) left = 0;
  }
}

// Turns ideal sizes into current sizes, then places panes and scroll bars from them and
// invalidates the split bars. Call it after any change to the size tables; before the window
// exists it does nothing.
void CSplitterWnd::RecalcLayout() {
  if (!m_hWnd) return;
  CRect inside;
  GetInsideRect(inside);
  LayoutLine(m_pColInfo, m_nCols, inside.Width(), m_cxSplitterGap);
  LayoutLine(m_pRowInfo, m_nRows, inside.Height(), m_cySplitterGap);
  int y = inside.top;
  for (int r = 0; r < m_nRows; ++r) {
    int x = inside.left;
    int cy = m_pRowInfo[r].nCurSize;
    for (int c = 0; c < m_nCols; ++c) {
      int cx = m_pColInfo[c].nCurSize;
      if (CWnd* pane = GetPane(r, c)) {
        // With no pixel left between the two borders the pane is hidden, as MoveWindow would
        // otherwise get a zero or negative size.
        if (cx <= 2 * m_cxBorder || cy <= 2 * m_cyBorder) {
          pane->ShowWindow(SW_HIDE);
        } else {
          ::MoveWindow(pane->m_hWnd, x + m_cxBorder, y + m_cyBorder, cx - 2 * m_cxBorder, cy - 2 * m_cyBorder, TRUE);
          if (!pane->IsWindowVisible()) pane->ShowWindow(SW_SHOWNA);
        }
      }
      // The gap is added even after a column of size 0, so its bar stays on screen and can be
      // dragged open again.
      x += cx + m_cxSplitterGap;
    }
    y += cy + m_cySplitterGap;
  }
  // The scroll bars under each column and beside each row.
  if (m_bHasHScroll) {
    // These steps repeat those of the pane loop, which keeps each bar exactly under its column.
    int x = inside.left;
    for (int c = 0; c < m_nCols; ++c) {
      HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + c);
      if (bar) {
        ::MoveWindow(bar, x, inside.bottom, m_pColInfo[c].nCurSize, GetSystemMetrics(SM_CYHSCROLL), TRUE);
        ::ShowWindow(bar, m_pColInfo[c].nCurSize > 0 ? SW_SHOWNA : SW_HIDE);
      }
      x += m_pColInfo[c].nCurSize + m_cxSplitterGap;
    }
  }
  if (m_bHasVScroll) {
    int yy = inside.top;
    for (int r = 0; r < m_nRows; ++r) {
      HWND bar = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + r);
      if (bar) {
        ::MoveWindow(bar, inside.right, yy, GetSystemMetrics(SM_CXVSCROLL), m_pRowInfo[r].nCurSize, TRUE);
        ::ShowWindow(bar, m_pRowInfo[r].nCurSize > 0 ? SW_SHOWNA : SW_HIDE);
      }
      yy += m_pRowInfo[r].nCurSize + m_cySplitterGap;
    }
  }
  // Without a DC the bars are merely invalidated and get painted with the next WM_PAINT.
  DrawAllSplitBars(nullptr, inside.right, inside.bottom);
}

void CSplitterWnd::OnSize(UINT nType, int, int) {
  if (nType != SIZE_MINIMIZED) RecalcLayout();
}

void CSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  if (!pDC) {
    InvalidateRect(&rect);
    return;
  }
  if (nType == splitBorder) {
    CRect r = rect;
    ::DrawEdge(pDC->GetSafeHdc(), &r, EDGE_SUNKEN, BF_RECT);
    return;
  }
  pDC->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
  if (nType == splitBar) {
    CRect r = rect;
    ::DrawEdge(pDC->GetSafeHdc(), &r, EDGE_RAISED, BF_RECT);
  }
}

// The horizontal bars are drawn after the vertical ones and so cover them where they cross. Pane
// borders need a real DC and are skipped on the invalidating pass.
void CSplitterWnd::DrawAllSplitBars(CDC* pDC, int cxInside, int cyInside) {
  CRect inside;
  GetInsideRect(inside);
  // Bars between columns and between rows; with no DC they are only invalidated.
  int x = inside.left;
  for (int c = 0; c < m_nCols - 1; ++c) {
    x += m_pColInfo[c].nCurSize;
    OnDrawSplitter(pDC, splitBar, CRect(x, inside.top, x + m_cxSplitterGap, cyInside));
    x += m_cxSplitterGap;
  }
  int y = inside.top;
  for (int r = 0; r < m_nRows - 1; ++r) {
    y += m_pRowInfo[r].nCurSize;
    OnDrawSplitter(pDC, splitBar, CRect(inside.left, y, cxInside, y + m_cySplitterGap));
    y += m_cySplitterGap;
  }
  if (!pDC) return;
  // The sunken border of every pane.
  y = inside.top;
  for (int r = 0; r < m_nRows; ++r) {
    x = inside.left;
    for (int c = 0; c < m_nCols; ++c) {
      if (m_pColInfo[c].nCurSize && m_pRowInfo[r].nCurSize)
        OnDrawSplitter(pDC, splitBorder, CRect(x, y, x + m_pColInfo[c].nCurSize, y + m_pRowInfo[r].nCurSize));
      x += m_pColInfo[c].nCurSize + m_cxSplitterGap;
    }
    y += m_pRowInfo[r].nCurSize + m_cySplitterGap;
  }
}

void CSplitterWnd::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  CRect inside;
  GetInsideRect(inside);
  DrawAllSplitBars(&dc, inside.right, inside.bottom);
}

// Looks for a column bar and a row bar independently, because a point where two bars cross lies in
// both. Bar ranges are half open: a bar at 100 with a gap of 7 covers 100 to 106.
int CSplitterWnd::HitTest(CPoint pt) const {
  CRect inside;
  GetInsideRect(inside);
  if (!inside.PtInRect(pt)) return noHit;
  int col = -1, row = -1;
  int x = inside.left;
  for (int c = 0; c < m_nCols - 1; ++c) {
    x += m_pColInfo[c].nCurSize;
    if (pt.x >= x && pt.x < x + m_cxSplitterGap) col = c;
    x += m_cxSplitterGap;
  }
  int y = inside.top;
  for (int r = 0; r < m_nRows - 1; ++r) {
    y += m_pRowInfo[r].nCurSize;
    if (pt.y >= y && pt.y < y + m_cySplitterGap) row = r;
    y += m_cySplitterGap;
  }
  // Row and column bar go into one number in base 15: row bar 2 and column bar 3 give offset 33,
  // and 33 / 15 = 2 and 33 % 15 = 3 bring them back in StartTracking and StopTracking. The
  // vSplitterBar codes stand for bars between rows, the hSplitterBar codes for bars between
  // columns.
  if (row >= 0 && col >= 0) return splitterIntersection1 + row * 15 + col;
  if (row >= 0) return vSplitterBar1 + row;
  if (col >= 0) return hSplitterBar1 + col;
  return noHit;
}

void CSplitterWnd::GetHitRect(int ht, CRect& rect) {
  CRect inside;
  GetInsideRect(inside);
  rect = inside;
  if (ht >= vSplitterBar1 && ht <= vSplitterBar15) {
    int y = inside.top;
    // The gap is added for every line but the first, so the sum ends at the start of the bar. With
    // heights 100 and 50 and a gap of 7, bar 1 starts at 100 + 57 = 157, where HitTest finds it
    // too.
    for (int r = 0; r <= ht - vSplitterBar1; ++r) y += m_pRowInfo[r].nCurSize + (r ? m_cySplitterGap : 0);
    rect.top = y;
    rect.bottom = y + m_cySplitterGap;
  } else if (ht >= hSplitterBar1 && ht <= hSplitterBar15) {
    int x = inside.left;
    for (int c = 0; c <= ht - hSplitterBar1; ++c) x += m_pColInfo[c].nCurSize + (c ? m_cxSplitterGap : 0);
    rect.left = x;
    rect.right = x + m_cxSplitterGap;
  }
}

// PATINVERT combines the brush with the screen by XOR, so a second call with the same rectangle
// restores the picture. Each call that shows a tracker must be matched by one that removes it
// before the rectangle changes.
void CSplitterWnd::OnInvertTracker(const CRect& rect) {
  CDC* dc = GetDC();
  if (!dc) return;
  CBrush* halftone = CDC::GetHalftoneBrush();
  HGDIOBJ old = ::SelectObject(dc->GetSafeHdc(), halftone->GetSafeHandle());
  ::PatBlt(dc->GetSafeHdc(), rect.left, rect.top, rect.Width(), rect.Height(), PATINVERT);
  ::SelectObject(dc->GetSafeHdc(), old);
  ReleaseDC(dc);
}

// Starts a drag. An intersection moves two trackers at once, the row bar in m_rectTracker and the
// column bar in m_rectTracker2; a single bar of either kind uses m_rectTracker.
void CSplitterWnd::StartTracking(int ht) {
  if (ht == noHit) return;
  int row = -1, col = -1;
  if (ht >= splitterIntersection1) {
    row = (ht - splitterIntersection1) / 15;
    col = (ht - splitterIntersection1) % 15;
    GetHitRect(vSplitterBar1 + row, m_rectTracker);
    GetHitRect(hSplitterBar1 + col, m_rectTracker2);
    m_bTracking2 = TRUE;
  } else {
    GetHitRect(ht, m_rectTracker);
    m_bTracking2 = FALSE;
  }
  m_htTrack = ht;
  m_bTracking = TRUE;
  GetInsideRect(m_rectLimit);
  SetCapture();
  OnInvertTracker(m_rectTracker);
  if (m_bTracking2) OnInvertTracker(m_rectTracker2);
}

void CSplitterWnd::StopTracking(BOOL bAccept) {
  if (!m_bTracking) return;
  // The trackers are erased first, while their rectangles are still the ones on screen.
  OnInvertTracker(m_rectTracker);
  if (m_bTracking2) OnInvertTracker(m_rectTracker2);
  // Cleared before the capture is released, because the release sends WM_CAPTURECHANGED and
  // OnCaptureChanged would otherwise cancel the drag that is being finished here.
  m_bTracking = FALSE;
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  if (!bAccept) return;
  int ht = m_htTrack;
  if (ht >= vSplitterBar1 && ht <= vSplitterBar15) {
    TrackRowSize(m_rectTracker.top, ht - vSplitterBar1);
  } else if (ht >= hSplitterBar1 && ht <= hSplitterBar15) {
    TrackColumnSize(m_rectTracker.left, ht - hSplitterBar1);
  } else if (ht >= splitterIntersection1 && ht <= splitterIntersection225) {
    TrackRowSize(m_rectTracker.top, (ht - splitterIntersection1) / 15);
    TrackColumnSize(m_rectTracker2.left, (ht - splitterIntersection1) % 15);
  }
  RecalcLayout();
}

// The new size is the distance from the start of the row to the dropped bar. With rows above
// ending at 107, a bar dropped at 180 gives 73; a drop above the start gives 0. It reads the sizes
// of the last layout, so RecalcLayout has to come after all tracking results are stored.
void CSplitterWnd::TrackRowSize(int y, int row) {
  CRect inside;
  GetInsideRect(inside);
  int top = inside.top;
  for (int r = 0; r < row; ++r) top += m_pRowInfo[r].nCurSize + m_cySplitterGap;
  m_pRowInfo[row].nIdealSize = std::max(0, y - top);
}

void CSplitterWnd::TrackColumnSize(int x, int col) {
  CRect inside;
  GetInsideRect(inside);
  int left = inside.left;
  for (int c = 0; c < col; ++c) left += m_pColInfo[c].nCurSize + m_cxSplitterGap;
  m_pColInfo[col].nIdealSize = std::max(0, x - left);
}

void CSplitterWnd::OnLButtonDown(UINT, CPoint pt) {
  int ht = HitTest(pt);
  if (ht != noHit) {
    StartTracking(ht);
    // Remembers where inside the bar the button went down, so the bar does not jump to the pointer
    // on the first move. For an intersection x must come from the column bar, as the row bar spans
    // the full width.
    m_ptTrackOffset = CPoint(pt.x - m_rectTracker.left, pt.y - m_rectTracker.top);
    if (m_bTracking2) m_ptTrackOffset.x = pt.x - m_rectTracker2.left;
  }
}

void CSplitterWnd::OnMouseMove(UINT, CPoint pt) {
  if (!m_bTracking) return;
  // The tracker follows the pointer inside the limits.
  auto move = [&](CRect& r, bool vertical) {
    OnInvertTracker(r);
    if (vertical) {
      int h = r.Height();
      // The clamp holds the whole bar inside the limits: with limits 0 to 300 and a bar 7 high,
      // top stays between 0 and 293.
      int top = std::clamp((int)(pt.y - m_ptTrackOffset.y), (int)m_rectLimit.top, (int)m_rectLimit.bottom - h);
      r.top = top;
      r.bottom = top + h;
    } else {
      int w = r.Width();
      int left = std::clamp((int)(pt.x - m_ptTrackOffset.x), (int)m_rectLimit.left, (int)m_rectLimit.right - w);
      r.left = left;
      r.right = left + w;
    }
    OnInvertTracker(r);
  };
  // For an intersection m_rectTracker is the row bar, so it moves vertically as well.
  bool rowBar = (m_htTrack >= vSplitterBar1 && m_htTrack <= vSplitterBar15) || m_bTracking2;
  if (rowBar)
    move(m_rectTracker, true);
  else
    move(m_rectTracker, false);
  if (m_bTracking2) move(m_rectTracker2, false);
}

void CSplitterWnd::OnLButtonUp(UINT, CPoint) { StopTracking(TRUE); }

void CSplitterWnd::OnCaptureChanged(CWnd* pWnd) {
  // Losing the capture to another window cancels the drag and keeps the old sizes.
  if (m_bTracking && AfxHwnd(pWnd) != m_hWnd) StopTracking(FALSE);
}

BOOL CSplitterWnd::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  if (nHitTest == HTCLIENT && AfxHwnd(pWnd) == m_hWnd) {
    POINT pt;
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    int ht = HitTest(pt);
    if (ht >= vSplitterBar1 && ht <= vSplitterBar15) {
      ::SetCursor(LoadCursor(nullptr, IDC_SIZENS));
      return TRUE;
    }
    if (ht >= hSplitterBar1 && ht <= hSplitterBar15) {
      ::SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
      return TRUE;
    }
    // Tested without an upper end, as in StartTracking, so the intersection codes have to stay
    // above all other hit codes.
    if (ht >= splitterIntersection1) {
      ::SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
      return TRUE;
    }
  }
  return CWnd::OnSetCursor(pWnd, nHitTest, message);
}

// The shared bar that serves a pane, or null if pWnd is not a pane or the bar does not exist. The
// cast works because FromHandle makes a CScrollBar for windows of class ScrollBar; such an object
// is temporary and should not be stored.
CScrollBar* CSplitterWnd::GetScrollBarCtrl(CWnd* pWnd, int nBar) const {
  int row = 0, col = 0;
  if (!const_cast<CSplitterWnd*>(this)->IsChildPane(pWnd, &row, &col)) return nullptr;
  int id = nBar == SB_HORZ ? AFX_IDW_HSCROLL_FIRST + col : AFX_IDW_VSCROLL_FIRST + row;
  return dynamic_cast<CScrollBar*>(CWnd::FromHandle(::GetDlgItem(m_hWnd, id)));
}

void CSplitterWnd::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  // A column's bar scrolls the panes of that column.
  int col = ::GetDlgCtrlID(AfxHwnd(pScrollBar)) - AFX_IDW_HSCROLL_FIRST;
  for (int r = 0; r < m_nRows; ++r)
    if (CWnd* pane = GetPane(r, col))
      pane->SendMessage(WM_HSCROLL, MAKELONG(nSBCode, nPos), (LPARAM)AfxHwnd(pScrollBar));
}

void CSplitterWnd::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  // The row comes from the bar's id, and each pane in that row gets the message with the same bar
  // in lParam, so they scroll together.
  int row = ::GetDlgCtrlID(AfxHwnd(pScrollBar)) - AFX_IDW_VSCROLL_FIRST;
  for (int c = 0; c < m_nCols; ++c)
    if (CWnd* pane = GetPane(row, c))
      pane->SendMessage(WM_VSCROLL, MAKELONG(nSBCode, nPos), (LPARAM)AfxHwnd(pScrollBar));
}

// Answers "no tool here", where CWnd's version would offer a pane as a tool because it is a child
// with an id.
INT_PTR CSplitterWnd::OnToolHitTest(CPoint, TOOLINFO*) const { return -1; }

BOOL CSplitterWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Commands of the panes go on to the frame.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  CWnd* parent = GetParent();
  // A nonzero answer counts as handled and stops the default processing of the splitter.
  return parent && parent->SendMessage(WM_COMMAND, wParam, lParam);
}

BOOL CSplitterWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (CWnd::OnNotify(wParam, lParam, pResult)) return TRUE;
  CWnd* parent = GetParent();
  if (!parent) return FALSE;
  *pResult = parent->SendMessage(WM_NOTIFY, wParam, lParam);
  // Reported as handled whatever the parent answered, since *pResult now holds the parent's
  // result.
  return TRUE;
}
