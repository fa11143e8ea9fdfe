// Control bars: dialog bars, the status bar, dock bars along the frame's
// edges and the small floating frames, and the frame's bar state in the
// profile.
#include <algorithm>
#include <cstring>

#include "platform/framework.h"
#include "platform/profile.h"

// Arranges bars along the frame's edges or in small floating frames. Each dock bar holds rows of
// bars, and a floating bar sits in the dock bar of a mini frame, so docking and floating share the
// same row handling. For layout, a visible bar answers WM_SIZEPARENT by cutting its strip off a
// shared rectangle, and PfLayoutDockBars then places the rows inside the dock bars. A bar's
// m_pDockBar must agree with the rows that hold it, while m_pDockSite names the frame that lists
// it. SaveBarState and LoadBarState carry the arrangement through the profile.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDockBar, CControlBar)
IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CFrameWnd)

extern void PfSetDlgInit(CWnd*);

// Runs parallel to kDockBarAlign and to m_pDockBars: index 0 is the top edge, then bottom, left
// and right. The order also decides which edge the frame's DockControlBar tries first.
static const UINT kDockBarIds[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT,
                                    AFX_IDW_DOCKBAR_RIGHT};
static const DWORD kDockBarAlign[4] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_SIZEPARENT, OnSizeParent)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CControlBar::~CControlBar() {
  if (m_pDockSite) m_pDockSite->RemoveControlBar(this);
}

void CControlBar::PostNcDestroy() {
  // The dock bar's rows hold plain pointers, so the bar is taken out of them before it goes. The
  // delete has to come last because no member may be touched after it.
  if (m_pDockBar) m_pDockBar->RemoveControlBar(this);
  if (m_bAutoDelete) delete this;
}

void CControlBar::SetBarStyle(DWORD dwStyle) {
  m_dwStyle = dwStyle;
  if (m_hWnd) Invalidate();
}

void CControlBar::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }

BOOL CControlBar::IsFloating() const { return m_pDockBar && m_pDockBar->m_bFloating; }

BOOL CControlBar::IsVisible() const { return m_hWnd && (GetStyle() & WS_VISIBLE); }

CFrameWnd* CControlBar::GetDockingFrame() const {
  if (IsFloating()) return m_pDockBar->GetParentFrame();
  return m_pDockSite;
}

CSize CControlBar::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  CSize size = m_sizeDefault;
  if (bStretch) {
    if (bHorz)
      size.cx = 32767;
    else
      size.cy = 32767;
  }
  return size;
}

CSize CControlBar::CalcDynamicLayout(int, DWORD nMode) { return CalcFixedLayout(nMode & LM_STRETCH, nMode & LM_HORZ); }

void CControlBar::CalcInsideRect(CRect& rect, BOOL) const {
  if (m_dwStyle & CBRS_BORDER_LEFT) rect.left += 1;
  if (m_dwStyle & CBRS_BORDER_TOP) rect.top += 1;
  if (m_dwStyle & CBRS_BORDER_RIGHT) rect.right -= 1;
  if (m_dwStyle & CBRS_BORDER_BOTTOM) rect.bottom -= 1;
}

void CControlBar::DrawBorders(CDC* pDC, CRect& rect) {
  COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), hilite = ::GetSysColor(COLOR_BTNHIGHLIGHT);
  if (m_dwStyle & CBRS_BORDER_TOP) pDC->FillSolidRect(rect.left, rect.top, rect.Width(), 1, hilite);
  if (m_dwStyle & CBRS_BORDER_BOTTOM) pDC->FillSolidRect(rect.left, rect.bottom - 1, rect.Width(), 1, shadow);
  if (m_dwStyle & CBRS_BORDER_LEFT) pDC->FillSolidRect(rect.left, rect.top, 1, rect.Height(), hilite);
  if (m_dwStyle & CBRS_BORDER_RIGHT) pDC->FillSolidRect(rect.right - 1, rect.top, 1, rect.Height(), shadow);
  CalcInsideRect(rect, TRUE);
}

void CControlBar::DoPaint(CDC* pDC) {
  CRect r;
  GetClientRect(&r);
  pDC->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  DrawBorders(pDC, r);
}

void CControlBar::OnPaint() {
  CPaintDC dc(this);
  DoPaint(&dc);
}

LRESULT CControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The commands and notifications of the bar's controls go to its owner
  // frame when the bar itself does not take them.
  if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_DRAWITEM || message == WM_MEASUREITEM ||
      (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)) {
    LRESULT r = 0;
    if (OnWndMsg(message, wParam, lParam, &r)) return r;
    CWnd* owner = GetOwner();
    // The test against the bar's own handle keeps a bar that is its own owner from sending the
    // message to itself without end.
    if (owner && owner->m_hWnd && owner->m_hWnd != m_hWnd) {
      r = owner->SendMessage(message, wParam, lParam);
      // A zero answer to a colour message means that the owner supplied no brush, so the default
      // handling picks one. The other messages return the owner's result as it is.
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC && !r)
        return DefWindowProc(message, wParam, lParam);
      return r;
    }
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

// lParam carries one rectangle that the bars share in turn; area refers to the sender's structure,
// so what this bar cuts off is gone for the next one. Example: in 0,0 to 800,600 a top bar 28 high
// gets 0,0 to 800,28 and leaves area.top at 28. A bar without an alignment is moved over the whole
// area and cuts nothing off.
LRESULT CControlBar::OnSizeParent(WPARAM, LPARAM lParam) {
  auto* layout = (AFX_SIZEPARENTPARAMS*)lParam;
  if (!(GetStyle() & WS_VISIBLE)) return 0;
  CRect& area = *(CRect*)&layout->rect;
  DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
  BOOL horz = (align & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0;
  CSize size = CalcFixedLayout(layout->bStretch, horz);
  CRect r = area;
  if (align & CBRS_ALIGN_TOP) {
    r.bottom = r.top + size.cy;
    area.top = r.bottom;
  } else if (align & CBRS_ALIGN_BOTTOM) {
    r.top = r.bottom - size.cy;
    area.bottom = r.top;
  } else if (align & CBRS_ALIGN_LEFT) {
    r.right = r.left + size.cx;
    area.left = r.right;
  } else if (align & CBRS_ALIGN_RIGHT) {
    r.left = r.right - size.cx;
    area.right = r.left;
  }
  if (!horz && r.Height() > 32000) r.bottom = area.bottom;
  MoveWindow(&r, TRUE);
  return 0;
}

LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
  if (!(GetStyle() & WS_VISIBLE)) return 0;
  CWnd* owner = GetOwner();
  if (owner && owner->IsKindOf(RUNTIME_CLASS(CFrameWnd))) OnUpdateCmdUI((CFrameWnd*)owner, (BOOL)wParam);
  return 0;
}

void CControlBar::OnLButtonDown(UINT, CPoint) { Default(); }
void CControlBar::OnLButtonDblClk(UINT, CPoint) { Default(); }

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CDialogBar, CControlBar)
END_MESSAGE_MAP()

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
  return Create(pParentWnd, MAKEINTRESOURCE(nIDTemplate), nStyle, nID);
}

BOOL CDialogBar::Create(CWnd* pParentWnd, LPCTSTR name, UINT nStyle, UINT nID) {
  LPCDLGTEMPLATE tmpl = PfFindDialogTemplate(AfxGetResourceHandle(), name);
  if (!tmpl) return FALSE;
  // Works on a copy, so the changed style does not reach the shared template. WS_VISIBLE is taken
  // out as well, so that the bar appears at the end, once its size, owner and dock site are set.
  PfDialogTemplate child = *tmpl;
  child.style =
      (child.style & ~(DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE)) | WS_CHILD | DS_CONTROL;
  m_dwStyle = nStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_ANY | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_FLOAT_MULTI |
                        CBRS_BORDER_3D | CBRS_SIZE_DYNAMIC | CBRS_SIZE_FIXED);
  PfSetDlgInit(this);
  HWND h = ::CreateDialogIndirectParam(AfxGetInstanceHandle(), &child, AfxHwnd(pParentWnd), CDialog::AfxDlgProc, 0);
  PfSetDlgInit(nullptr);
  // The creation must have attached this object to the window; a different handle in m_hWnd counts
  // as failure.
  if (!h || h != m_hWnd) return FALSE;
  ::SetDlgCtrlID(h, (int)nID);
  RECT r;
  ::GetWindowRect(h, &r);
  m_sizeDefault = CSize(r.right - r.left, r.bottom - r.top);
  m_hWndOwner = AfxHwnd(pParentWnd);
  if (pParentWnd && pParentWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
    m_pDockSite = (CFrameWnd*)pParentWnd;
    m_pDockSite->AddControlBar(this);
  }
  if (nStyle & WS_VISIBLE) ShowWindow(SW_SHOWNA);
  return TRUE;
}

CSize CDialogBar::CalcFixedLayout(BOOL, BOOL) {
  // Dialog bars keep their template's size: they never stretch.
  return m_sizeDefault;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  UpdateDialogControls(pTarget, bDisableIfNoHndler);
}

LRESULT CDialogBar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::DefWindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CStatusBar, CControlBar)
ON_WM_PAINT()
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
END_MESSAGE_MAP()

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  m_dwStyle = dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_ANY);
  // Without an alignment OnSizeParent would lay the bar over the whole remaining area, so the
  // bottom edge is the default.
  if (!(m_dwStyle & CBRS_ALIGN_ANY)) m_dwStyle |= CBRS_ALIGN_BOTTOM;
  m_hFont = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
  LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW));
  if (!CWnd::CreateEx(0, cls, nullptr, (dwStyle & (WS_VISIBLE)) | WS_CHILD | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0),
                      pParentWnd, nID))
    return FALSE;
  m_hWndOwner = AfxHwnd(pParentWnd);
  if (pParentWnd->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
    m_pDockSite = (CFrameWnd*)pParentWnd;
    m_pDockSite->AddControlBar(this);
  }
  CClientDC dc(this);
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), m_hFont);
  TEXTMETRIC tm;
  ::GetTextMetrics(dc.GetSafeHdc(), &tm);
  ::SelectObject(dc.GetSafeHdc(), old);
  // The metrics are read with the bar's own font selected. Example: text 13 high with no external
  // leading gives a bar 21 high. The width is nominal, because OnSizeParent uses just the height
  // for a top or bottom bar.
  m_sizeDefault = CSize(32767, tm.tmHeight + tm.tmExternalLeading + 8);
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int n) {
  m_panes.clear();
  CClientDC dc(this);
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), m_hFont);
  for (int i = 0; i < n; ++i) {
    AFX_STATUSPANE pane{ids ? ids[i] : 0, SBPS_NORMAL, 0, CString()};
    if (pane.nID != ID_SEPARATOR) {
      if (!pane.strText.LoadString(pane.nID)) return FALSE;
      SIZE sz;
      ::GetTextExtentPoint32(dc.GetSafeHdc(), pane.strText, pane.strText.GetLength(), &sz);
      pane.cxText = sz.cx;
    } else if (i == 0) {
      // A separator in the first place becomes the message pane: it stretches, has no borders and
      // starts with the idle text. Separators further on keep width 0 until SetPaneInfo gives them
      // one.
      pane.nStyle = SBPS_STRETCH | SBPS_NOBORDERS;
      pane.strText.LoadString(AFX_IDS_IDLEMESSAGE);
    }
    m_panes.push_back(pane);
  }
  ::SelectObject(dc.GetSafeHdc(), old);
  Invalidate();
  return TRUE;
}

int CStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < (int)m_panes.size(); ++i)
    if (m_panes[i].nID == id) return i;
  return -1;
}

void CStatusBar::SetPaneInfo(int i, UINT nID, UINT nStyle, int cxWidth) {
  if (i < 0 || i >= (int)m_panes.size()) return;
  m_panes[i].nID = nID;
  m_panes[i].nStyle = nStyle;
  m_panes[i].cxText = cxWidth;
  Invalidate();
}

void CStatusBar::GetPaneInfo(int i, UINT& nID, UINT& nStyle, int& cxWidth) const {
  // There is no range test here, unlike in SetPaneInfo: i must be the index of an existing pane.
  nID = m_panes[i].nID;
  nStyle = m_panes[i].nStyle;
  cxWidth = m_panes[i].cxText;
}

void CStatusBar::SetPaneStyle(int i, UINT nStyle) {
  if (i >= 0 && i < (int)m_panes.size()) m_panes[i].nStyle = nStyle;
  Invalidate();
}

BOOL CStatusBar::SetPaneText(int i, LPCTSTR text, BOOL bUpdate) {
  if (i < 0 || i >= (int)m_panes.size()) return FALSE;
  // Unchanged text returns before any repaint, which matters because the idle update may set the
  // same text again and again. A null text counts as empty.
  if (m_panes[i].strText == (text ? text : "")) return TRUE;
  m_panes[i].strText = text ? text : "";
  if (bUpdate) {
    CRect r;
    GetItemRect(i, &r);
    InvalidateRect(&r);
  }
  return TRUE;
}

LRESULT CStatusBar::OnSetText(WPARAM, LPARAM lParam) {
  if (!m_panes.empty()) SetPaneText(0, (LPCTSTR)lParam);
  return TRUE;
}

// Panes from the right edge leftwards; the stretching pane takes what is left.
void CStatusBar::Layout(std::vector<CRect>* rects) const {
  CRect client;
  ::GetClientRect(m_hWnd, &client);
  const int gap = 2, border = 4;
  rects->assign(m_panes.size(), CRect());
  // The first pass adds up the fixed panes, the second places the panes from the left. Example: a
  // client 400 wide holds a stretching pane and two with text widths 40 and 30. fixed is 50 + 40 =
  // 90, so the first pane gets 400 - 90 - 4 = 306 and spans 2 to 308; the others span 310 to 358
  // and 360 to 398, which leaves a gap of 2 at the right edge.
  int fixed = 0, stretch = -1;
  for (int i = 0; i < (int)m_panes.size(); ++i) {
    if (m_panes[i].nStyle & SBPS_STRETCH)
      stretch = i;
    else
      fixed += m_panes[i].cxText + 2 * border + gap;
  }
  int x = client.left + gap;
  int top = client.top + 3, bottom = client.bottom - 2;
  for (int i = 0; i < (int)m_panes.size(); ++i) {
    int w = m_panes[i].cxText + 2 * border;
    // Clamped at 0, so that a narrow window does not give a pane of negative width. When several
    // panes ask to stretch, the last one does.
    if (i == stretch) w = std::max(0, (int)client.Width() - fixed - 2 * gap);
    (*rects)[i] = CRect(x, top, x + w, bottom);
    x += w + gap;
  }
}

void CStatusBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  std::vector<CRect> rects;
  Layout(&rects);
  *lpRect = nIndex >= 0 && nIndex < (int)rects.size() ? rects[nIndex] : CRect();
}

void CStatusBar::OnSize(UINT, int, int) { Invalidate(); }

void CStatusBar::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  dc.FillSolidRect(client.left, client.top, client.Width(), 1, ::GetSysColor(COLOR_BTNSHADOW));
  std::vector<CRect> rects;
  Layout(&rects);
  HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), m_hFont);
  dc.SetBkMode(TRANSPARENT);
  for (int i = 0; i < (int)m_panes.size(); ++i) {
    CRect r = rects[i];
    const AFX_STATUSPANE& p = m_panes[i];
    if (!(p.nStyle & SBPS_NOBORDERS)) ::DrawEdge(dc.GetSafeHdc(), &r, BDR_SUNKENOUTER, BF_RECT);
    if (p.nStyle & SBPS_OWNERDRAW) continue;
    dc.SetTextColor(::GetSysColor((p.nStyle & SBPS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    CRect t = r;
    // The 4 pixels on each side match border in Layout, which made the pane 8 wider than its text.
    // Changing one without the other clips the text or leaves it loose.
    t.DeflateRect(4, 0);
    ::DrawText(dc.GetSafeHdc(), p.strText, -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
  }
  ::SelectObject(dc.GetSafeHdc(), old);
}

CSize CStatusBar::CalcFixedLayout(BOOL, BOOL) { return m_sizeDefault; }

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  // Indicator panes show their text while their handler enables them.
  struct PaneUI : CCmdUI {
    CStatusBar* bar;
    void Enable(BOOL bOn) override {
      m_bEnableChanged = TRUE;
      UINT style = bar->GetPaneStyle((int)m_nIndex) & ~(UINT)SBPS_DISABLED;
      if (!bOn) style |= SBPS_DISABLED;
      if (style != bar->GetPaneStyle((int)m_nIndex)) bar->SetPaneStyle((int)m_nIndex, style);
    }
    void SetCheck(int) override {}
    void SetText(LPCTSTR text) override { bar->SetPaneText((int)m_nIndex, text); }
  } ui;
  ui.bar = this;
  for (int i = 0; i < (int)m_panes.size(); ++i) {
    if (m_panes[i].nID == ID_SEPARATOR) continue;
    ui.m_nIndex = (UINT)i;
    ui.m_nID = m_panes[i].nID;
    // The last argument is FALSE whatever the caller passes, so a pane without a handler is not
    // disabled for lack of one.
    ui.DoUpdate(pTarget, bDisableIfNoHndler && FALSE);
  }
}

// ---------------------------------------------------------------------------
BOOL CDockBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  m_dwStyle = dwStyle & CBRS_ALIGN_ANY;
  LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW));
  if (!CWnd::CreateEx(0, cls, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, CRect(0, 0, 0, 0),
                      pParentWnd, nID))
    return FALSE;
  m_hWndOwner = AfxHwnd(pParentWnd);
  return TRUE;
}

void CDockBar::FindBar(const CControlBar* bar, int* row, int* col) const {
  *row = *col = -1;
  for (int r = 0; r < (int)m_rows.size(); ++r)
    for (int c = 0; c < (int)m_rows[r].size(); ++c)
      if (m_rows[r][c] == bar) {
        *row = r;
        *col = c;
      }
}

BOOL CDockBar::RemoveControlBar(CControlBar* bar) {
  int r, c;
  FindBar(bar, &r, &c);
  if (r < 0) return FALSE;
  m_rows[r].erase(m_rows[r].begin() + c);
  // A row goes with its last bar, so the indexes of the rows after it move down by one.
  if (m_rows[r].empty()) m_rows.erase(m_rows.begin() + r);
  if (bar->m_pDockBar == this) bar->m_pDockBar = nullptr;
  return TRUE;
}

void CDockBar::DockControlBar(CControlBar* bar, LPCRECT lpRect) {
  // The bar leaves its old rows first, so that it is listed in one place at a time; the old dock
  // bar may also be this one.
  if (bar->m_pDockBar) bar->m_pDockBar->RemoveControlBar(bar);
  ::SetParent(bar->m_hWnd, m_hWnd);
  bar->m_pDockBar = this;
  bar->m_dwStyle = (bar->m_dwStyle & ~(DWORD)CBRS_ALIGN_ANY) | (m_dwStyle & CBRS_ALIGN_ANY);
  if (lpRect && !m_rows.empty()) {
    // Into the row at the rectangle's top edge, ordered by its left edge.
    CRect rect = *lpRect;
    ScreenToClient(&rect);
    BOOL horz = (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)) != 0;
    // The rectangle came in screen coordinates and is compared with where the bars stand now.
    // Example for a horizontal dock bar: a row covering y 0 to 28 takes a rectangle whose top is
    // 10. With bars starting at x 0 and 200 and a left edge of 120, the search stops at index 1
    // and the new bar goes between them.
    for (auto& row : m_rows) {
      CRect band;
      bool first = true;
      for (CControlBar* b : row) {
        CRect br;
        b->GetWindowRect(&br);
        ScreenToClient(&br);
        if (first)
          band = br;
        else
          band.UnionRect(&band, &br);
        first = false;
      }
      bool inside =
          horz ? (rect.top >= band.top && rect.top < band.bottom) : (rect.left >= band.left && rect.left < band.right);
      if (!inside) continue;
      size_t at = 0;
      for (; at < row.size(); ++at) {
        CRect br;
        row[at]->GetWindowRect(&br);
        ScreenToClient(&br);
        if ((horz ? br.left : br.top) > (horz ? rect.left : rect.top)) break;
      }
      row.insert(row.begin() + (long)at, bar);
      return;
    }
  }
  m_rows.push_back({bar});
}

int CDockBar::GetDockedVisibleCount() const {
  int n = 0;
  for (const auto& row : m_rows)
    for (CControlBar* b : row)
      if (b->GetStyle() & WS_VISIBLE) n++;
  return n;
}

CSize CDockBar::CalcFixedLayout(BOOL, BOOL) {
  // Lengths add up within a row and the longest row counts, while the depths of the rows add up.
  // Example: floating rows of 200 x 28 and 150 x 24 give 200 x 52.
  BOOL horz = m_bFloating || (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM));
  CSize total(0, 0);
  for (const auto& row : m_rows) {
    int along = 0, across = 0;
    for (CControlBar* b : row) {
      if (!(b->GetStyle() & WS_VISIBLE)) continue;
      CSize s = b->CalcFixedLayout(FALSE, horz);
      along += horz ? s.cx : s.cy;
      across = std::max(across, (int)(horz ? s.cy : s.cx));
    }
    if (horz) {
      total.cx = std::max(total.cx, (LONG)along);
      total.cy += across;
    } else {
      total.cy = std::max(total.cy, (LONG)along);
      total.cx += across;
    }
  }
  // A docked bar spans its edge, while a floating one reports its true size because the mini frame
  // is fitted to it. With no visible bars the depth stays 0 and the edge takes no space.
  if (!m_bFloating) {
    if (horz)
      total.cx = 32767;
    else
      total.cy = 32767;
  }
  return total;
}

void CDockBar::LayoutBars(const CRect& area) {
  // Walks the rows with the same sizes as CalcFixedLayout; the two must stay in step, or bars fall
  // outside the space reserved for them. Example: bars of 100 x 28 and 80 x 24 start at x 0 and
  // 100, and the next row starts at y 28.
  BOOL horz = m_bFloating || (m_dwStyle & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM));
  int across = 0;
  for (const auto& row : m_rows) {
    int along = 0, size = 0;
    for (CControlBar* b : row) {
      if (!(b->GetStyle() & WS_VISIBLE)) continue;
      CSize s = b->CalcFixedLayout(FALSE, horz);
      CRect r = horz ? CRect(area.left + along, area.top + across, area.left + along + s.cx, area.top + across + s.cy)
                     : CRect(area.left + across, area.top + along, area.left + across + s.cx, area.top + along + s.cy);
      b->MoveWindow(&r, TRUE);
      along += horz ? s.cx : s.cy;
      size = std::max(size, (int)(horz ? s.cy : s.cx));
    }
    across += size;
  }
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CFrameWnd)
ON_WM_CLOSE()
ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

BOOL CMiniDockFrameWnd::Create(CWnd* pParent, DWORD) {
  LPCTSTR cls = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW), (HBRUSH)(COLOR_BTNFACE + 1));
  if (!CWnd::CreateEx(WS_EX_TOOLWINDOW, cls, "", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0, 100, 40,
                      AfxHwnd(pParent), nullptr))
    return FALSE;
  m_hWndOwner = AfxHwnd(pParent);
  return m_wndDockBar.Create(this, CBRS_ALIGN_TOP, AFX_IDW_DOCKBAR_FLOAT);
}

void CMiniDockFrameWnd::RecalcLayout(BOOL) {
  if (!m_wndDockBar.m_hWnd) return;
  CSize s = m_wndDockBar.CalcFixedLayout(FALSE, TRUE);
  CRect client(0, 0, s.cx, s.cy);
  CRect wr;
  GetWindowRect(&wr);
  CRect cr;
  GetClientRect(&cr);
  // Caption and edges are the window size less the client size and are added back. Example: window
  // 106 x 66, client 100 x 40 and bars 200 x 28 give a window of 206 x 54.
  if (cr.Width() != s.cx || cr.Height() != s.cy)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, wr.Width() - cr.Width() + s.cx, wr.Height() - cr.Height() + s.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_wndDockBar.MoveWindow(&client, TRUE);
  m_wndDockBar.LayoutBars(client);
}

void CMiniDockFrameWnd::OnClose() {
  // Closing a floating bar hides it (and its frame).
  for (auto& row : m_wndDockBar.m_rows)
    for (CControlBar* b : row)
      if (b->m_pDockSite) b->m_pDockSite->ShowControlBar(b, FALSE, FALSE);
}

// ---------------------------------------------------------------------------
// The frame's side of the bars.
void CFrameWnd::AddControlBar(CControlBar* pBar) {
  // Creating, docking and floating each register the bar, so one that is already listed is not
  // added twice. The list does not own its bars.
  if (!m_listControlBars.Find(pBar)) m_listControlBars.AddTail(pBar);
}

void CFrameWnd::RemoveControlBar(CControlBar* pBar) {
  POSITION pos = m_listControlBars.Find(pBar);
  if (pos) m_listControlBars.RemoveAt(pos);
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) {
  for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
    CControlBar* b = (CControlBar*)m_listControlBars.GetNext(pos);
    // Bars are found by the child id of their window, so one without a window is passed over, and
    // of two with the same id the first listed wins.
    if (b->m_hWnd && (UINT)::GetDlgCtrlID(b->m_hWnd) == nID) return b;
  }
  return nullptr;
}

CDockBar* CFrameWnd::GetDockBar(UINT nID) const {
  for (int i = 0; i < 4; ++i)
    if (kDockBarIds[i] == nID) return m_pDockBars[i];
  return nullptr;
}

void CFrameWnd::EnableDocking(DWORD dwDockStyle) {
  m_dwDockStyle = dwDockStyle;
  for (int i = 0; i < 4; ++i) {
    if (!(dwDockStyle & kDockBarAlign[i]) || m_pDockBars[i]) continue;
    CDockBar* bar = new CDockBar;
    bar->m_bAutoDelete = TRUE;
    if (!bar->Create(this, kDockBarAlign[i], kDockBarIds[i])) {
      delete bar;
      continue;
    }
    m_pDockBars[i] = bar;
  }
}

// Goes from the bar to its dock bar and on to that window's parent. Since m_pDockBar decides, this
// has to be asked before the bar moves; afterwards the old frame can no longer be found this way.
static CMiniDockFrameWnd* FloatingFrameOf(CControlBar* bar) {
  if (!bar->IsFloating()) return nullptr;
  CWnd* frame = CWnd::FromHandlePermanent(::GetParent(bar->m_pDockBar->m_hWnd));
  return frame && frame->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd)) ? (CMiniDockFrameWnd*)frame : nullptr;
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect) {
  CDockBar* dock = nDockBarID ? GetDockBar(nDockBarID) : nullptr;
  if (!dock) {
    // With id 0, or an edge that has no dock bar, the first edge that the bar allows and the frame
    // has is used, in the order top, bottom, left, right. If there is none, the bar stays where it
    // is.
    for (int i = 0; i < 4 && !dock; ++i)
      if ((pBar->m_dwDockStyle & kDockBarAlign[i]) && m_pDockBars[i]) dock = m_pDockBars[i];
  }
  if (!dock) return;
  CMiniDockFrameWnd* floating = FloatingFrameOf(pBar);
  pBar->m_pDockSite = this;
  AddControlBar(pBar);
  dock->DockControlBar(pBar, lpRect);
  // Destroyed after the bar has moved to its new parent, since destroying a window destroys its
  // children too.
  if (floating) floating->DestroyWindow();
  RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle) {
  CMiniDockFrameWnd* frame = FloatingFrameOf(pBar);
  // A bar that already floats keeps its frame, which is just fitted and moved again.
  if (!frame) {
    frame = new CMiniDockFrameWnd;
    if (!frame->Create(this, dwStyle)) return;
    CDockBar* old = pBar->m_pDockBar;
    frame->m_wndDockBar.DockControlBar(pBar, nullptr);
    (void)old;
  }
  pBar->m_pDockSite = this;
  AddControlBar(pBar);
  CString title;
  pBar->GetWindowText(title);
  frame->SetWindowText(title);
  frame->RecalcLayout();
  ::SetWindowPos(frame->m_hWnd, nullptr, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (pBar->GetStyle() & WS_VISIBLE) frame->ShowWindow(SW_SHOWNA);
  RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay) {
  pBar->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
  if (CMiniDockFrameWnd* frame = FloatingFrameOf(pBar)) {
    // Comes after the bar's own ShowWindow, because the layout counts visible bars.
    frame->RecalcLayout();
    frame->ShowWindow(bShow ? SW_SHOWNA : SW_HIDE);
  }
  if (bDelay)
    DelayRecalcLayout();
  else
    RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCTSTR profile) const {
  int n = 0;
  for (POSITION pos = m_listControlBars.GetHeadPosition(); pos;) {
    CControlBar* b = (CControlBar*)m_listControlBars.GetNext(pos);
    // Dock bars are left out, as EnableDocking makes them. n rises just for stored bars, so the
    // sections run from Bar0 without gaps.
    if (!b->m_hWnd || b->IsKindOf(RUNTIME_CLASS(CDockBar))) continue;
    CString section;
    section.Format("%s-Bar%d", profile, n++);
    PfWriteProfileInt(section, "BarID", ::GetDlgCtrlID(b->m_hWnd));
    PfWriteProfileInt(section, "Visible", (b->GetStyle() & WS_VISIBLE) ? 1 : 0);
    PfWriteProfileInt(section, "Floating", b->IsFloating() ? 1 : 0);
    int row = -1, col = -1;
    UINT dockId = 0;
    CRect r;
    // For a floating bar the position is that of the top-level window around it, the one that
    // FloatControlBar moves to the saved point. Its row and column stay -1 and its dock id 0.
    if (b->IsFloating()) {
      ::GetWindowRect(::GetAncestor(b->m_hWnd, GA_ROOT), &r);
    } else if (b->m_pDockBar) {
      b->m_pDockBar->FindBar(b, &row, &col);
      dockId = (UINT)::GetDlgCtrlID(b->m_pDockBar->m_hWnd);
      b->GetWindowRect(&r);
    }
    PfWriteProfileInt(section, "XPos", r.left);
    PfWriteProfileInt(section, "YPos", r.top);
    PfWriteProfileInt(section, "DockBarID", (int)dockId);
    PfWriteProfileInt(section, "Row", row);
    PfWriteProfileInt(section, "Col", col);
  }
  CString summary;
  summary.Format("%s-Summary", profile);
  PfWriteProfileInt(summary, "Bars", n);
}

void CFrameWnd::LoadBarState(LPCTSTR profile) {
  CString summary;
  summary.Format("%s-Summary", profile);
  int n = (int)PfGetProfileInt(summary, "Bars", 0);
  struct Saved {
    CControlBar* bar;
    BOOL visible, floating;
    CPoint pos;
    UINT dock;
    int row, col;
  };
  std::vector<Saved> saved;
  // The limit of 256 bounds the loop when the profile holds a wrong count. Without a saved state n
  // is 0 and no bar is touched.
  for (int i = 0; i < n && i < 256; ++i) {
    CString section;
    section.Format("%s-Bar%d", profile, i);
    // Saved ids are looked up among the listed bars, so the bars must have been created with the
    // same ids before the state is loaded.
    CControlBar* bar = GetControlBar(PfGetProfileInt(section, "BarID", 0));
    if (!bar) continue;  // a bar that no longer exists is skipped
    saved.push_back({bar, (BOOL)PfGetProfileInt(section, "Visible", 1), (BOOL)PfGetProfileInt(section, "Floating", 0),
                     CPoint((int)PfGetProfileInt(section, "XPos", 0), (int)PfGetProfileInt(section, "YPos", 0)),
                     PfGetProfileInt(section, "DockBarID", 0), (int)PfGetProfileInt(section, "Row", 0),
                     (int)PfGetProfileInt(section, "Col", 0)});
  }
  // Docked bars in their rows and places, floating ones where they were.
  std::stable_sort(saved.begin(), saved.end(),
                   [](const Saved& a, const Saved& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
  for (const Saved& s : saved) {
    if (s.floating) continue;
    CDockBar* dock = GetDockBar(s.dock);
    // EnableDocking must have made the edges first; a bar saved on an edge without a dock bar
    // keeps its present dock.
    if (!dock) continue;
    if (s.bar->m_pDockBar) s.bar->m_pDockBar->RemoveControlBar(s.bar);
    CMiniDockFrameWnd* floating = FloatingFrameOf(s.bar);
    ::SetParent(s.bar->m_hWnd, dock->m_hWnd);
    s.bar->m_pDockBar = dock;
    while ((int)dock->m_rows.size() <= std::max(0, s.row)) dock->m_rows.emplace_back();
    auto& row = dock->m_rows[std::max(0, s.row)];
    // The sort brings the bars of a row in column order, so an insert lands at its saved place or,
    // when a neighbour is missing, at the end. Example: with column 1 gone, the bar of column 2
    // goes to index 1, after column 0.
    row.insert(row.begin() + std::min((long)row.size(), (long)std::max(0, s.col)), s.bar);
    if (floating) floating->DestroyWindow();
  }
  // Rows were opened up to the saved number, so those whose bars no longer exist are still empty.
  // They are removed now, when no saved row index is needed any more.
  for (CDockBar* d : m_pDockBars)
    if (d)
      d->m_rows.erase(std::remove_if(d->m_rows.begin(), d->m_rows.end(), [](auto& r) { return r.empty(); }),
                      d->m_rows.end());
  for (const Saved& s : saved) {
    // Visibility comes first, because FloatControlBar shows the mini frame just for a bar that is
    // visible.
    s.bar->ShowWindow(s.visible ? SW_SHOWNA : SW_HIDE);
    if (s.floating) FloatControlBar(s.bar, s.pos);
  }
  RecalcLayout();
}

// Dock bars lay out their rows once the frame has placed them.
void PfLayoutDockBars(CFrameWnd* frame, CDockBar** bars) {
  // A null entry is an edge without a dock bar. The bars are children of the dock bar, so they are
  // placed in its client coordinates, which start at 0,0.
  for (int i = 0; i < 4; ++i) {
    if (!bars[i]) continue;
    CRect r;
    bars[i]->GetClientRect(&r);
    bars[i]->LayoutBars(r);
  }
  (void)frame;
}
