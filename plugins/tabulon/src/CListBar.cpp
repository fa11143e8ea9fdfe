/*
 * Fills the bar's controls and mirrors the frame's settings on them. InitBar ties the nine button
 * objects to the dialog's controls. The setters store a value first and then show it on the
 * controls that have a window, so a value set before the controls exist is kept but has to be set
 * again to become visible.
 */
#include "interface/registry/MCUtilities.h"
#include "tabulon/CTabulonWnd.h"
#include "tabulon/TabulonIds.h"

IMPLEMENT_DYNAMIC(CListBar, MCDialogBar)

BEGIN_MESSAGE_MAP(CListBar, MCDialogBar)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

const UINT CListBar::s_buttonIds[CListBar::kButtons] = {17471, 17472, 17473,         17474,        17475,
                                                        17476, 17477, ID_FORMAT_INT, ID_FORMAT_HEX};

namespace {
// The kind each of the first seven buttons shows.
const int kButtonKinds[7] = {18, 21, 37, 45, 49, 56, 57};
}  // namespace

BOOL CListBar::Create(CWnd* parent) {
  if (!MCDialogBar::Create(parent, IDD_LIST_BAR)) return FALSE;
  // The base creates bars hidden; this one is always shown.
  ShowWindow(SW_SHOWNA);
  return TRUE;
}

BOOL CListBar::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

void CListBar::InitBar() {
  // The buttons load from the plug-in's own module, which stays selected only for this loop.
  SetResourceModule("PlugIns\\Tabulon.DLL");
  for (int i = 0; i < kButtons; ++i) {
    MCButton& b = m_buttons[i];
    if (!b.AutoLoad(s_buttonIds[i], this)) continue;
    b.SetTransparentColor(RGB(255, 0, 255));
    b.SetButtonStyle(MCStateButton::kToggle);
    b.SetButtonMode(MCStateButton::kModeEdge);
  }
  ResetResourceModule();
  // Wide and high enough for the Hex button, with a margin.
  if (CWnd* hex = GetDlgItem(ID_FORMAT_HEX)) {
    CRect r;
    hex->GetWindowRect(&r);
    ScreenToClient(&r);
    // The corner is in client coordinates by now: a Hex button ending at (300, 20) gives a bar of
    // 305 by 30.
    m_sizeDefault = CSize(r.right + 5, r.bottom + 10);
  }
}

MCButton* CListBar::GetButton(UINT id) {
  for (int i = 0; i < kButtons; ++i)
    if (s_buttonIds[i] == id) return &m_buttons[i];
  return nullptr;
}

void CListBar::SetEvtTypes(const CArray<int, int>& types) {
  m_types.Copy(types);
  // Index i serves both kButtonKinds and m_buttons, so the two orders must stay the same. A kind
  // without a button stays in m_types unseen.
  for (int i = 0; i < 7; ++i) {
    int listed = 0;
    for (INT_PTR k = 0; k < m_types.GetSize(); ++k)
      if (m_types[k] == kButtonKinds[i]) listed = 1;
    if (m_buttons[i].m_hWnd) m_buttons[i].SetButtonState(listed);
  }
}

void CListBar::SetDataFormat(int format) {
  m_nFormat = format;
  if (format != 0 && format != 1) return;
  // 7 and 8 are the places of Int and Hex in s_buttonIds.
  MCButton& integer = m_buttons[7];
  MCButton& hex = m_buttons[8];
  if (integer.m_hWnd) integer.SetButtonState(format == 0 ? 1 : 0);
  if (hex.m_hWnd) hex.SetButtonState(format == 1 ? 1 : 0);
}

void CListBar::SetAutoSort(int on) {
  m_bSort = on;
  if (m_hWnd) CheckDlgButton(ID_AUTO_SORT, on ? BST_CHECKED : BST_UNCHECKED);
}
