// The preference sheet of a category and the image control of the pages.
#include <algorithm>

#include "interface/registry/MCPlugins.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "preferences/Preferences.h"
#include "preferences/PreferencesIds.h"

IMPLEMENT_DYNAMIC(CPrefsWnd, CPropertySheet)

BEGIN_MESSAGE_MAP(CPrefsWnd, CPropertySheet)
ON_WM_DESTROY()
ON_WM_CONTEXTMENU()
ON_COMMAND_RANGE(ID_PREFS_SHOW_PAGE_FIRST, ID_PREFS_SHOW_PAGE_LAST, OnShowPage)
END_MESSAGE_MAP()

CPrefsWnd::CPrefsWnd(UINT category) : CPropertySheet(IDS_PREFERENCES, nullptr, 0), m_nCategory(category) {
  m_psh.dwFlags &= ~(DWORD)PSH_HASHELP;
  EnableStackedTabs(FALSE);
  for (POSITION pos = CPluginPrefs::GetPlugins().GetHeadPosition(); pos;) {
    auto* record = static_cast<CPluginPrefs*>(CPluginPrefs::GetPlugins().GetNext(pos));
    if (record->GetCategory() != (int)category) continue;
    if (CPropertyPage* page = record->GetPrefsPage()) {
      m_owned.push_back(page);
      AddPage(page);
    }
  }
}

CPrefsWnd::~CPrefsWnd() {
  if (m_hWnd) DestroyWindow();
  for (int i = GetPageCount() - 1; i >= 0; --i) RemovePage(i);
  for (auto it = m_owned.rbegin(); it != m_owned.rend(); ++it) delete *it;
}

CString CPrefsWnd::CategoryTitle() const {
  CString title;
  title.LoadString(IDS_PREFS_TITLE_FIRST + m_nCategory);
  return title;
}

BOOL CPrefsWnd::OnInitDialog() {
  CPropertySheet::OnInitDialog();
  const CString title = CategoryTitle();
  SetWindowText(title);
  // A remembered index outside the pages (edited by hand, or a category
  // that lost pages) opens the first page.
  int page = LoadIntPreference("Settings", title, 0);
  if (page < 0 || page >= GetPageCount()) page = 0;
  SetActivePage(page);
  return TRUE;
}

void CPrefsWnd::OnDestroy() {
  CString title;
  GetWindowText(title);
  SaveIntPreference("Settings", title, GetActiveIndex());
  CPropertySheet::OnDestroy();
}

BOOL CPrefsWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  BOOL applied = FALSE;
  BOOL result;
  if (id == ID_APPLY_NOW) {
    applied = ApplyAll();
    result = TRUE;
  } else {
    result = CPropertySheet::OnCommand(wParam, lParam);
    applied = id == IDOK && m_bEnded && m_nResult == IDOK;
  }
  // Every subsystem re-reads its settings; a page that refused its values
  // (a range message) kept the sheet open and nothing was saved.
  if (applied) (new SCPrefs(1600))->Apply(nullptr);
  return result;
}

void CPrefsWnd::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  if (!menu.LoadMenu(IDR_PREFS_PAGE_MENU)) return;
  CMenu* popup = menu.GetSubMenu(0);
  if (!popup) return;
  const int count = GetPageCount();
  for (int i = 0; i < count; ++i) {
    char text[129] = {};
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 128;
    ::SendMessage(m_hWndTab, TCM_GETITEM, (WPARAM)i, (LPARAM)&item);
    popup->InsertMenu((UINT)i, MF_BYPOSITION | MF_STRING, ID_PREFS_SHOW_PAGE_FIRST + (UINT)i, text);
  }
  if (count > 0)
    popup->CheckMenuRadioItem(ID_PREFS_SHOW_PAGE_FIRST, ID_PREFS_SHOW_PAGE_FIRST + (UINT)count - 1,
                              ID_PREFS_SHOW_PAGE_FIRST + (UINT)GetActiveIndex(), MF_BYCOMMAND);
  popup->DeleteMenu((UINT)count, MF_BYPOSITION);
  popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, this);
}

void CPrefsWnd::OnShowPage(UINT id) { SetActivePage((int)(id - ID_PREFS_SHOW_PAGE_FIRST)); }

// ---------------------------------------------------------------------------
// CMiniImage

BEGIN_MESSAGE_MAP(CMiniImage, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CMiniImage::~CMiniImage() { delete m_pImage; }

void CMiniImage::SetImage(int id) {
  delete m_pImage;
  m_pImage = nullptr;
  if (id >= 0) {
    // A picture that does not load leaves an empty bitmap: drawn as nothing.
    m_pImage = new MCBitmap;
    m_pImage->Create(MAKEINTRESOURCE(id));
  }
  if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CMiniImage::OnPaint() {
  CPaintDC dc(this);
  CRect area;
  GetClientRect(&area);
  dc.DrawEdge(&area, EDGE_SUNKEN, BF_RECT);
  area.DeflateRect(2, 2);
  if (!m_pImage) {
    dc.FillSolidRect(&area, ::GetSysColor(COLOR_APPWORKSPACE));
    return;
  }
  CSize size = m_pImage->GetDimensions();
  if (size.cx <= 0 || size.cy <= 0) return;
  // Tiled from the window's corner, as the workspace shows it; the tiles
  // cut to the area inside the frame.
  for (int y = 0; y < area.bottom; y += size.cy)
    for (int x = 0; x < area.right; x += size.cx) {
      CRect dest;
      if (!dest.IntersectRect(CRect(x, y, x + size.cx, y + size.cy), &area)) continue;
      CRect src = dest;
      src.OffsetRect(-x, -y);
      m_pImage->Draw(&dc, dest, src);
    }
}
