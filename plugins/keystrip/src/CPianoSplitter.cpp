/*
 * Splitter that holds the editor's six panes and, below them, a strip with the envelope type box,
 * the envelope box, two buttons and one horizontal scroll bar shared by the panes. The strip's
 * controls are made together with the scroll bar, and until they exist the standard splitter
 * layout applies. After that RecalcLayout sizes the panes itself: the ruler row and the left
 * column keep their set size, the envelope row takes m_nEnvelopeHeight and the note row gets the
 * rest. Scroll messages go to the frame, which passes them to its master pane. Tool tips for the
 * strip are found by child window.
 */
#include <algorithm>
#include <cstring>

#include "keystrip/CKeystripView.h"
#include "keystrip/CKeystripWnd.h"
#include "keystrip/KeystripIds.h"

IMPLEMENT_DYNAMIC(CPianoSplitter, CSplitterWnd)

BEGIN_MESSAGE_MAP(CPianoSplitter, CSplitterWnd)
ON_CBN_SELCHANGE(IDC_ENV_TYPE, OnSelectType)
ON_COMMAND(IDC_ENV_ADD, OnAddEnvelope)
ON_COMMAND(IDC_ENV_REMOVE, OnRemoveEnvelope)
ON_UPDATE_COMMAND_UI(IDC_ENV_ADD, OnUpdateAddEnvelope)
ON_UPDATE_COMMAND_UI(IDC_ENV_REMOVE, OnUpdateRemoveEnvelope)
ON_WM_HSCROLL()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace {

// The kinds of the type box in list order: string id and event id.
const struct {
  UINT id;
  int eventId;
} kTypes[7] = {{16431, 19}, {16432, 46}, {16433, 11}, {16434, 48}, {16435, 52}, {16436, 38}, {16437, 58}};

}  // namespace

CPianoSplitter::CPianoSplitter() { EnableToolTips(TRUE); }

// Selecting the current type again brings the envelope box and the button states up to date.
void CPianoSplitter::Update() { OnSelectType(); }

int CPianoSplitter::GetEnvelopeType() { return m_envelopeBox.GetType(); }

// A type that isn't in the list gives index -1, which clears the selection. Setting it from code
// sends no selection message, so this doesn't call itself through OnSelectType.
void CPianoSplitter::SetEnvelopeType(int eventId) {
  if (m_typeBox.m_hWnd) m_typeBox.SetCurSel(TypeToIndex(eventId));
  m_envelopeBox.SetType(eventId, -1);
  // The buttons follow the envelope box, so they are set after it has taken the new type.
  if (m_btnAdd.m_hWnd) m_btnAdd.EnableWindow(m_envelopeBox.CanAddEnvelope());
  if (m_btnRemove.m_hWnd) m_btnRemove.EnableWindow(m_envelopeBox.CanRemoveEnvelope());
}

void CPianoSplitter::OnSelectType() {
  if (!m_typeBox.m_hWnd) return;
  const int index = m_typeBox.GetCurSel();
  // -1 means nothing is selected, and IndexToType needs a valid index.
  if (index >= 0) SetEnvelopeType(IndexToType(index));
}

void CPianoSplitter::OnAddEnvelope() {
  if (!m_envelopeBox.CanAddEnvelope()) return;
  m_envelopeBox.AddEnvelope();
  // Adding may have produced something to remove.
  if (m_btnRemove.m_hWnd) m_btnRemove.EnableWindow(m_envelopeBox.CanRemoveEnvelope());
}

void CPianoSplitter::OnUpdateAddEnvelope(CCmdUI* ui) { ui->Enable(m_envelopeBox.CanAddEnvelope()); }

void CPianoSplitter::OnRemoveEnvelope() {
  if (!m_envelopeBox.CanRemoveEnvelope()) return;
  m_envelopeBox.DeleteEnvelope();
  if (m_btnRemove.m_hWnd) m_btnRemove.EnableWindow(m_envelopeBox.CanRemoveEnvelope());
}

void CPianoSplitter::OnUpdateRemoveEnvelope(CCmdUI* ui) { ui->Enable(m_envelopeBox.CanRemoveEnvelope()); }

void CPianoSplitter::AddTypeString(UINT id, int eventId) {
  CString text;
  text.LoadString(id);
  const int index = m_typeBox.AddString(text);
  // The event id travels with the entry as item data, so the lookups both ways don't depend on
  // list order. A failed add returns a negative index and gets none.
  if (index >= 0) m_typeBox.SetItemData(index, (DWORD_PTR)eventId);
}

// Returns -1 both for an unknown type and while the box doesn't exist yet.
int CPianoSplitter::TypeToIndex(int eventId) {
  if (!m_typeBox.m_hWnd) return -1;
  for (int i = 0; i < m_typeBox.GetCount(); ++i)
    if ((int)m_typeBox.GetItemData(i) == eventId) return i;
  return -1;
}

int CPianoSplitter::IndexToType(int index) { return (int)m_typeBox.GetItemData(index); }

// The bar is a control of its own, hence SB_CTL. Before it is created the call does nothing.
void CPianoSplitter::UpdateScrollBar(SCROLLINFO& info) {
  HWND bar = m_hWnd ? ::GetDlgItem(m_hWnd, kHScrollId) : nullptr;
  if (bar) ::SetScrollInfo(bar, SB_CTL, &info, TRUE);
}

// Makes the strip's controls along with the scroll bar. The call can come more than once, so each
// control is created just when it has no window yet.
BOOL CPianoSplitter::CreateScrollBarCtrl(DWORD style, UINT id) {
  CSplitterWnd::CreateScrollBarCtrl(style, id);
  HFONT font = (HFONT)::GetStockObject(DEFAULT_GUI_FONT);
  if (!m_typeBox.m_hWnd) {
    const int width = 2 * m_cxBorder + kTypeBoxWidth;
    if (m_typeBox.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(0, 0, width, 200), this,
                         IDC_ENV_TYPE)) {
      m_typeBox.SendMessage(WM_SETFONT, (WPARAM)font);
      m_typeBox.SetDroppedWidth(width);
      // Filled once, right after creation, so that a repeated call doesn't double the entries.
      for (const auto& t : kTypes) AddTypeString(t.id, t.eventId);
    }
  }
  if (!m_envelopeBox.m_hWnd && m_envelopeBox.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST |
                                                        CBS_OWNERDRAWFIXED | CBS_SORT | CBS_HASSTRINGS,
                                                    CRect(0, 0, kEnvBoxWidth, 200), this, IDC_ENV_BOX)) {
    m_envelopeBox.SendMessage(WM_SETFONT, (WPARAM)font);
    m_envelopeBox.SetDroppedWidth(kEnvBoxWidth);
  }
  for (auto [button, name, bid] : {std::tuple{&m_btnAdd, "ENV_ADD", (UINT)IDC_ENV_ADD},
                                   std::tuple{&m_btnRemove, "ENV_REMOVE", (UINT)IDC_ENV_REMOVE}}) {
    if (button->m_hWnd) continue;
    if (!button->Create(nullptr, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 0, 0), this, bid)) continue;
    button->LoadBitmaps(name);
    // A COLORREF keeps blue in its high byte, so this is pure blue.
    button->SetTransparentColor(0xFF0000);
    button->SetDisabledState(2);
    button->SetButtonMode(8);
    // The size comes from the bitmaps and so must follow LoadBitmaps; RecalcLayout later uses this
    // width to place the buttons side by side.
    button->SizeToContent();
  }
  // Null if the parent isn't the editor frame; the handlers then do nothing.
  m_pFrame = dynamic_cast<CKeystripWnd*>(GetParent());
  return TRUE;
}

// The envelope box having a window is the sign that the strip exists; without it the strip takes
// no height.
int CPianoSplitter::GetStripHeight() const {
  if (!m_envelopeBox.m_hWnd) return 0;
  CRect r;
  m_typeBox.GetWindowRect(&r);
  // The closed drop-down's height; a list shown open is not the strip.
  const int h = r.Height();
  // A height of 21 is used as it is, while 200, from an open list, gives way to the scroll bar
  // height plus 4.
  return h > 0 && h < 100 ? h : ::GetSystemMetrics(SM_CYHSCROLL) + 4;
}

// The area left for the panes. The strip is taken off the bottom, so everything computed from this
// rectangle ends above it.
void CPianoSplitter::GetInsideRect(CRect& rect) const {
  if (!m_envelopeBox.m_hWnd) {
    CSplitterWnd::GetInsideRect(rect);
    return;
  }
  GetClientRect(&rect);
  rect.left += m_cxBorder;
  rect.right -= m_cxBorder;
  rect.top += m_cyBorder;
  rect.bottom -= GetStripHeight();
}

// Shares the height among the rows. With 600 in all, a ruler of 20, gaps of 7 and an envelope of
// 137, the note row gets 600 - 27 - 144 = 429. No row goes below 1.
void CPianoSplitter::LayoutRows(int cy) {
  for (int r = 0; r < 3; ++r) {
    m_pRowInfo[r].nIdealSize = std::max(m_pRowInfo[r].nIdealSize, 1);
    if (m_pRowInfo[r].nCurSize <= 0) m_pRowInfo[r].nCurSize = m_pRowInfo[r].nIdealSize;
  }
  // The 3 held back are what the note row keeps when the envelope is at its limit and the ruler's
  // size hasn't changed.
  const int available = cy - 3 - m_pRowInfo[0].nCurSize - 2 * m_cySplitterGap;
  // The limited height is stored, so it is also the value that GetEnvelopeHeight users such as
  // SavePrefs receive.
  m_nEnvelopeHeight = std::min(std::max(m_nEnvelopeHeight, 1), available);
  m_pRowInfo[0].nCurSize = std::max(m_pRowInfo[0].nIdealSize, 1);
  m_pRowInfo[2].nCurSize = std::max(m_nEnvelopeHeight, 1);
  m_pRowInfo[1].nCurSize =
      std::max(cy - (m_pRowInfo[0].nCurSize + m_cySplitterGap) - (m_pRowInfo[2].nCurSize + m_cySplitterGap), 1);
}

// The left column keeps its ideal width and the right one takes the rest: 800 wide with 98 and a
// gap of 7 leaves 695.
void CPianoSplitter::LayoutCols(int cx) {
  for (int c = 0; c < 2; ++c) {
    m_pColInfo[c].nIdealSize = std::max(m_pColInfo[c].nIdealSize, 1);
    if (m_pColInfo[c].nCurSize <= 0) m_pColInfo[c].nCurSize = m_pColInfo[c].nIdealSize;
  }
  m_pColInfo[0].nCurSize = std::max(m_pColInfo[0].nIdealSize, 1);
  m_pColInfo[1].nCurSize = std::max(cx - m_pColInfo[0].nCurSize - m_cxSplitterGap, 1);
}

void CPianoSplitter::RecalcLayout() {
  if (!m_hWnd) return;
  HWND bar = ::GetDlgItem(m_hWnd, kHScrollId);
  // No shared bar yet, so the strip isn't there either and the base class can lay out the panes.
  if (!bar) {
    CSplitterWnd::RecalcLayout();
    return;
  }
  // The other shared scroll bars are hidden once; the bit prevents repeating it at each layout.
  if (!(m_bScrollBarsSettled & 1)) {
    for (int c = 0; c < m_nCols; ++c)
      if (AFX_IDW_HSCROLL_FIRST + c != kHScrollId)
        if (HWND other = ::GetDlgItem(m_hWnd, AFX_IDW_HSCROLL_FIRST + c)) ::ShowWindow(other, SW_HIDE);
    for (int r = 0; r < m_nRows; ++r)
      if (HWND other = ::GetDlgItem(m_hWnd, AFX_IDW_VSCROLL_FIRST + r)) ::ShowWindow(other, SW_HIDE);
    m_bScrollBarsSettled |= 1;
  }
  CRect client, inside;
  GetClientRect(&client);
  GetInsideRect(inside);
  // The strip starts where the inside area ends and runs to the bottom of the client area.
  const CRect strip(client.left, inside.bottom, inside.right, client.bottom);
  // Column and row sizes must be settled before the split bars and panes are placed from them.
  LayoutCols(inside.Width());
  LayoutRows(inside.Height());
  // With no device context the base class just invalidates the bars, to be painted later.
  DrawAllSplitBars(nullptr, inside.right, inside.bottom);
  int y = client.top + m_cyBorder;
  for (int r = 0; r < m_nRows; ++r) {
    int x = client.left + m_cxBorder;
    for (int c = 0; c < m_nCols; ++c) {
      if (CWnd* pane = GetPane(r, c))
        ::SetWindowPos(pane->m_hWnd, nullptr, x, y, m_pColInfo[c].nCurSize, m_pRowInfo[r].nCurSize,
                       SWP_NOZORDER | SWP_NOACTIVATE);
      x += m_pColInfo[c].nCurSize + m_cxSplitterGap;
    }
    y += m_pRowInfo[r].nCurSize + m_cySplitterGap;
  }
  const int h = strip.Height();
  // Position only: SWP_NOSIZE makes the zero sizes be ignored.
  if (m_typeBox.m_hWnd)
    m_typeBox.SetWindowPos(nullptr, strip.left, strip.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const int envLeft = strip.left + kTypeBoxWidth + m_cxSplitterGap;
  if (m_envelopeBox.m_hWnd)
    m_envelopeBox.SetWindowPos(nullptr, envLeft, strip.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The buttons follow the envelope box from left to right, each starting where the one before it
  // ends.
  int x = envLeft + kEnvBoxWidth + 2;
  for (MCButton* button : {&m_btnAdd, &m_btnRemove}) {
    if (!button->m_hWnd) continue;
    CRect r;
    button->GetClientRect(&r);
    button->SetWindowPos(nullptr, x, strip.top, r.Width(), h, SWP_NOZORDER | SWP_NOACTIVATE);
    x += r.Width();
  }
  // The scroll bar takes what remains of the strip; in a narrow window that could be negative, so
  // it stops at 0.
  const int barLeft = x + m_cxSplitterGap - 2 * m_cxBorder;
  ::SetWindowPos(bar, nullptr, barLeft, strip.top, std::max(0, (int)strip.right - barLeft), h,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  // Refreshes the scroll ranges for the new pane sizes without forcing the measure and marker
  // lists to be rebuilt.
  if (m_pFrame) m_pFrame->UpdateViews(FALSE);
}

void CPianoSplitter::DrawAllSplitBars(CDC* dc, int cxInside, int cyInside) {
  CSplitterWnd::DrawAllSplitBars(dc, cxInside, cyInside);
  // Painting the strip needs a real device context; RecalcLayout calls with none.
  if (!dc || !m_envelopeBox.m_hWnd) return;
  CRect client, inside;
  GetClientRect(&client);
  GetInsideRect(inside);
  CRect strip(client.left, inside.bottom, client.right, client.bottom);
  dc->FillSolidRect(&strip, ::GetSysColor(COLOR_BTNFACE));
}

void CPianoSplitter::TrackRowSize(int y, int row) {
  if (row == 1) {
    // The envelope row gains what the note row loses.
    int paneTop = 0;
    if (CWnd* pane = GetPane(1, 0)) {
      CRect r;
      pane->GetWindowRect(&r);
      ScreenToClient(&r);
      paneTop = r.top;
    }
    // If the note row was 400 high and the divider is dropped 350 below its top, the envelope
    // grows by 50. LayoutRows gives the note row the rest, so the change has to be recorded in
    // this height.
    m_nEnvelopeHeight += m_pRowInfo[1].nCurSize - (y - paneTop);
    m_nEnvelopeHeight = std::max(m_nEnvelopeHeight, 1);
  }
  CSplitterWnd::TrackRowSize(y, row);
}

// Lets the ruler row and the left column be either hidden or full, with nothing between. A y up to
// 10 becomes 0 and a larger one 20; an x up to 49 becomes 0 and a larger one 98, the width of the
// keyboard. Twice the edge width plus 1 is then added. Other dividers move freely.
CPoint CPianoSplitter::SnapDivider(int hit, CPoint pt) const {
  auto rowRule = [&] {
    pt.y = pt.y > 10 ? 20 : 0;
    pt.y += 2 * ::GetSystemMetrics(SM_CYEDGE) + 1;
  };
  auto colRule = [&] {
    pt.x = pt.x > 49 ? 98 : 0;
    pt.x += 2 * ::GetSystemMetrics(SM_CXEDGE) + 1;
  };
  switch (hit) {
    case 101: rowRule(); break;
    case 201: colRule(); break;
    case 301:
      rowRule();
      colRule();
      break;
    // At this crossing the column snaps but the row follows the mouse.
    case 316: colRule(); break;
    default: break;
  }
  return pt;
}

void CPianoSplitter::OnMouseMove(UINT flags, CPoint pt) {
  // Adjusted before the base class sees the point, so the tracking line itself jumps between the
  // allowed places.
  if (m_bTracking) pt = SnapDivider(m_htTrack, pt);
  CSplitterWnd::OnMouseMove(flags, pt);
}

void CPianoSplitter::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (m_pFrame) m_pFrame->ScrollHoriz(code, pos, bar);
}

// Finds the visible child under the point and returns its control id, or -1 for none, as MFC
// expects. Several ids can't be tested by position alone here because the strip's controls are
// plain children.
INT_PTR CPianoSplitter::OnToolHitTest(CPoint point, TOOLINFO* info) const {
  for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(child)) continue;
    const WORD id = (WORD)::GetDlgCtrlID(child);
    // A child without a control id reports -1, which is 0xFFFF as a WORD.
    if (id == 0xFFFF) continue;
    CRect r;
    ::GetWindowRect(child, &r);
    ScreenToClient(&r);
    if (!r.PtInRect(point)) continue;
    if (info) {
      info->hwnd = m_hWnd;
      // The window handle serves as tool id, matching TTF_IDISHWND; OnToolTipNotify turns it back
      // into a control id. The text callback makes the tip ask for its text when it is about to
      // show.
      info->uId = (UINT_PTR)child;
      info->uFlags |= TTF_IDISHWND | TTF_CENTERTIP;
      if (!(::SendMessage(child, WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) info->uFlags |= TTF_PF_NOTBUTTON;
      info->lpszText = LPSTR_TEXTCALLBACK;
    }
    return id;
  }
  return -1;
}

// Strings hold a status text and a tip parted by a newline: "Adds one\nAdd" gives "Add", and a
// string without a newline is used whole. On failure tip is left unchanged.
BOOL CPianoSplitter::TipText(UINT id, CString& tip) {
  CString text;
  if (!text.LoadString(id) || text.IsEmpty()) {
    TRACE("Tool string for ID %d not found\n", (int)id);
    return FALSE;
  }
  const int newline = text.Find('\n');
  if (newline >= 0) text = text.Mid(newline + 1);
  // The tip buffer has 80 characters including the terminator, so 79 is the longest text that
  // fits.
  if (text.GetLength() >= 80) {
    TRACE("Tooltip for string ID %d too long -- must be 80 chars\n", (int)id);
    return FALSE;
  }
  tip = text;
  return TRUE;
}

BOOL CPianoSplitter::OnToolTipNotify(UINT, NMHDR* header, LRESULT* result) {
  if (!header || header->code != TTN_NEEDTEXT) return FALSE;
  auto* tip = (TOOLTIPTEXT*)header;
  if (!(tip->uFlags & TTF_IDISHWND)) return FALSE;
  CString text;
  if (!TipText((UINT)(WORD)::GetDlgCtrlID((HWND)header->idFrom), text)) return FALSE;
  // TipText has limited the length, so the copy with its terminator fits in szText.
  memcpy(tip->szText, text.c_str(), (size_t)text.GetLength() + 1);
  tip->lpszText = tip->szText;
  // A null instance marks lpszText as a plain string and not a resource in a module.
  tip->hinst = nullptr;
  if (result) *result = 0;
  return TRUE;
}

// Tip requests are answered here first; those without a usable string, and all other
// notifications, go to the base class.
BOOL CPianoSplitter::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->code == TTN_NEEDTEXT && OnToolTipNotify((UINT)wParam, header, pResult)) return TRUE;
  return CSplitterWnd::OnNotify(wParam, lParam, pResult);
}
