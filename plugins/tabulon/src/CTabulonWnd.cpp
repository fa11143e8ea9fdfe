/*
 * Builds the event list's frame: a docked bar above a splitter with the tree on the left and the
 * list on the right. The list control holds the event kinds, the data format and the sort state.
 * Menu and bar commands change the list first and then copy its state to the bar, so the two
 * agree. A choice in the tree arrives as a window message and goes on to the list as parent
 * events. LoadPrefs and SavePrefs carry the same state from and to the preferences.
 */
#include "tabulon/CTabulonWnd.h"

#include <algorithm>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/states/Preferences.h"
#include "tabulon/CMidiTreeView.h"
#include "tabulon/CTabulonView.h"
#include "tabulon/TabulonIds.h"

IMPLEMENT_DYNCREATE(CTabulonWnd, MCOpusWnd)

BEGIN_MESSAGE_MAP(CTabulonWnd, MCOpusWnd)
ON_WM_CREATE()
ON_MESSAGE(WM_TREE_SELECTION, OnTreeSelection)
ON_COMMAND_RANGE(ID_FILTER_FIRST, ID_FILTER_LAST, OnFilter)
ON_UPDATE_COMMAND_UI_RANGE(ID_FILTER_FIRST, ID_FILTER_LAST, OnUpdateFilter)
ON_COMMAND_RANGE(ID_FORMAT_INT, ID_FORMAT_HEX, OnFormat)
ON_UPDATE_COMMAND_UI_RANGE(ID_FORMAT_INT, ID_FORMAT_HEX, OnUpdateFormat)
ON_COMMAND(ID_AUTO_SORT, OnSort)
END_MESSAGE_MAP()

namespace {
// The order is fixed: FilterKind indexes this table by command id, so the third filter id must
// find the third entry, Note with kind 37. The key is the name the setting is stored under.
const struct {
  const char* key;
  int kind;
} kFilters[] = {{"Control Change", 18}, {"Dynamic Marking", 21}, {"Note", 37}, {"Pitch Bend", 45},
                {"Program Change", 49}, {"System Message", 56},  {"Tempo", 57}};
}  // namespace

int CTabulonWnd::OnCreate(LPCREATESTRUCT cs) {
  if (MCOpusWnd::OnCreate(cs) == -1) return -1;
  EnableDocking(CBRS_ALIGN_TOP);
  // The frame's own EnableDocking has to come first, because it makes the dock bar that
  // DockControlBar looks up below.
  if (!m_listBar.Create(this)) return -1;
  m_listBar.EnableDocking(CBRS_ALIGN_TOP);
  DockControlBar(&m_listBar, AFX_IDW_DOCKBAR_TOP);
  return 0;
}

BOOL CTabulonWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
  // AFX_IDW_PANE_FIRST makes the frame lay the splitter out as its client area. A static splitter
  // needs a view in every pane before it is shown.
  if (!m_splitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return FALSE;
  if (!m_splitter.CreateView(0, 0, RUNTIME_CLASS(CMidiTreeView), CSize(160, 0), context)) return FALSE;
  if (!m_splitter.CreateView(0, 1, RUNTIME_CLASS(CTabulonView), CSize(0, 0), context)) return FALSE;
  m_pTree = dynamic_cast<CMidiTreeView*>(m_splitter.GetPane(0, 0));
  m_pList = dynamic_cast<CTabulonView*>(m_splitter.GetPane(0, 1));
  if (!m_pTree || !m_pList) return FALSE;
  SetActiveView(m_pList);
  return TRUE;
}

void CTabulonWnd::InitFrame(MCOpusDoc* document, UINT viewID) {
  MCOpusWnd::InitFrame(document, viewID);
  if (m_pList) m_pList->SetDocument(document);
  m_listBar.SetDocument(document);
}

WINDOWPLACEMENT CTabulonWnd::GetDefaultPlacement(LPCTSTR section) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (LoadWindowPrefs(section, placement)) return placement;
  // None kept: the workspace's windows are tiled and this one keeps its tile.
  if (CMDIFrameWnd* main = GetMDIFrame()) main->MDITile(MDITILE_HORIZONTAL);
  // Win32 wants the length set before GetWindowPlacement, and the load above may have written to
  // the structure.
  placement.length = sizeof placement;
  GetWindowPlacement(&placement);
  return placement;
}

namespace {

void FitToWorkspace(HWND frame, RECT& rect) {
  // A kept placement may come from a larger workspace: a frame beyond its MDI
  // client hides its caption and buttons. A client not yet sized leaves the
  // rectangle as it is.
  HWND client = ::GetParent(frame);
  RECT area{0, 0, 0, 0};
  if (!client || !::GetClientRect(client, &area) || area.right <= 0 || area.bottom <= 0) return;
  // The size is limited before the position, so that the upper bound for x and y cannot fall below
  // 0. In an area 800 wide, a frame from 700 to 1300 keeps its width of 600 and moves to 200.
  const int cx = std::clamp((int)(rect.right - rect.left), 1, (int)area.right);
  const int cy = std::clamp((int)(rect.bottom - rect.top), 1, (int)area.bottom);
  const int x = std::clamp((int)rect.left, 0, (int)area.right - cx);
  const int y = std::clamp((int)rect.top, 0, (int)area.bottom - cy);
  rect = RECT{x, y, x + cx, y + cy};
}

}  // namespace

void CTabulonWnd::LoadPrefs() {
  WINDOWPLACEMENT wp = GetDefaultPlacement(TABULON_SECTION);
  FitToWorkspace(m_hWnd, wp.rcNormalPosition);
  SetWindowPlacement(&wp);
  if (!m_pList) return;
  CTabulonCtrl& list = m_pList->GetTabulonCtrl();
  CArray<int, int> kinds;
  for (const auto& f : kFilters) {
    // A setting not stored yet counts as on, so a first start lists all the kinds.
    if (!LoadIntPreference(TABULON_FILTER_SECTION, f.key, 1)) continue;
    kinds.Add(f.kind);
    // Kind 43 has no setting of its own and follows Control Change.
    if (f.kind == 18) kinds.Add(43);
  }
  list.SetEvtTypes(kinds);
  m_listBar.SetEvtTypes(kinds);
  const int format = LoadIntPreference(TABULON_SECTION, "DataFormat", 0);
  list.SetDataFormat(format, 1);
  m_listBar.SetDataFormat(format);
  const int sort = LoadIntPreference(TABULON_SECTION, "AutoSort", 0);
  list.SetAutoSort(sort);
  m_listBar.SetAutoSort(sort);
  list.SortByColumn(LoadIntPreference(TABULON_SECTION, "ColumnSort", 2));
}

void CTabulonWnd::SavePrefs() {
  if (!m_pList) return;
  CTabulonCtrl& list = m_pList->GetTabulonCtrl();
  for (const auto& f : kFilters)
    SaveIntPreference(TABULON_FILTER_SECTION, f.key, list.FindEvtType(f.kind) >= 0 ? 1 : 0);
  SaveIntPreference(TABULON_SECTION, "DataFormat", list.GetDataFormat());
  SaveIntPreference(TABULON_SECTION, "AutoSort", list.IsAutoSort());
  SaveIntPreference(TABULON_SECTION, "ColumnSort", list.GetColumnSort());
}

LRESULT CTabulonWnd::OnTreeSelection(WPARAM, LPARAM list) {
  if (m_pList) m_pList->GetTabulonCtrl().AddParentEvents(reinterpret_cast<MCEventList*>(list));
  return 1;
}

int CTabulonWnd::FilterKind(UINT id) {
  // 0 tells the callers that the id has no kind. The lower test also keeps the unsigned
  // subtraction from wrapping.
  if (id < ID_FILTER_CONTROL || id > ID_FILTER_LAST) return 0;
  return kFilters[id - ID_FILTER_CONTROL].kind;
}

void CTabulonWnd::OnFilter(UINT id) {
  const int kind = FilterKind(id);
  if (!kind || !m_pList) return;
  CTabulonCtrl& list = m_pList->GetTabulonCtrl();
  auto toggle = [&](int k) {
    if (list.FindEvtType(k) >= 0)
      list.RemoveEvtType(k);
    else
      list.AddEvtType(k);
  };
  toggle(kind);
  // LoadPrefs adds 43 together with 18, so flipping both keeps them paired.
  if (id == ID_FILTER_CONTROL) toggle(43);
  m_listBar.SetEvtTypes(list.GetEvtTypes());
}

void CTabulonWnd::OnUpdateFilter(CCmdUI* ui) {
  const int kind = FilterKind(ui->m_nID);
  if (!kind || !m_pList) return;
  ui->SetCheck(m_pList->GetTabulonCtrl().FindEvtType(kind) >= 0);
}

void CTabulonWnd::OnFormat(UINT id) {
  if (!m_pList) return;
  CTabulonCtrl& list = m_pList->GetTabulonCtrl();
  list.SetDataFormat(id == ID_FORMAT_HEX ? 1 : 0, 1);
  m_listBar.SetDataFormat(list.GetDataFormat());
}

void CTabulonWnd::OnUpdateFormat(CCmdUI* ui) {
  if (!m_pList) return;
  const int format = m_pList->GetTabulonCtrl().GetDataFormat();
  // A format other than 0 or 1 marks neither item.
  ui->SetRadio((ui->m_nID == ID_FORMAT_INT && format == 0) || (ui->m_nID == ID_FORMAT_HEX && format == 1));
}

void CTabulonWnd::OnSort() {
  if (!m_pList) return;
  CTabulonCtrl& list = m_pList->GetTabulonCtrl();
  list.SetAutoSort(!list.IsAutoSort());
  m_listBar.SetAutoSort(list.IsAutoSort());
}
