// The staff copy, order and group effects.
#include <algorithm>
#include <climits>

#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/CCTrack.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/transfer/CCCopyTracks.h"
#include "morphel/MorphelIds.h"
#include "morphel/XCForms.h"
#include "morphel/XCStaffForms.h"
#include "sequencer/DCsqTrack.h"

using namespace morphel;

namespace {

// Copies a staff, reorders the staves and groups them, with one inspector form for each. Track
// numbers count from 1 throughout, while the rows of boxes and lists count from 0, so the forms
// convert between the two. The copy form applies its command itself inside its own undo step; the
// order and group forms append theirs to the commands they are given. The group form holds
// references to its chosen staves between calls and keeps its style in the preferences.
const char kGroupSection[] = "PlugIns\\Actions\\StaffGroup";

// Searches the selected events in turn and stops at the first staff found; the result is null when
// the list is missing or holds none.
ECBase* FirstStaff(MCInspectorEvents* events) {
  if (!events) return nullptr;
  for (POSITION pos = events->GetHeadPosition(); pos;) {
    ACFindFirstEvent find(1);
    find.AddEvtType(55);
    find.Apply(events->GetNext(pos));
    if (find.GetEvent()) return find.GetEvent();
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Copy

IMPLEMENT_DYNCREATE(XCStaffCopy, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCStaffCopy, MCInspectorForm)
ON_BN_CLICKED(IDC_COPY_BEFORE, OnLocation)
ON_BN_CLICKED(IDC_COPY_AFTER, OnLocation)
ON_BN_CLICKED(IDC_COPY_LAST, OnLocation)
ON_CBN_SELCHANGE(IDC_COPY_SOURCE, OnStaff)
ON_CBN_SELCHANGE(IDC_COPY_TARGET, OnStaff)
END_MESSAGE_MAP()

XCStaffCopy::XCStaffCopy() : MCInspectorForm(nullptr, IDD_STAFF_COPY) {}

BOOL XCStaffCopy::InitForm() {
  MCInspectorForm::InitForm();
  m_wndSource.SubclassDlgItem(IDC_COPY_SOURCE, this);
  m_wndSource.SetDisplayTrackNum(1);
  m_wndTarget.SubclassDlgItem(IDC_COPY_TARGET, this);
  m_wndTarget.SetDisplayTrackNum(1);
  m_nSource = m_nTarget = 1;
  return TRUE;
}

void XCStaffCopy::UpdateForm() {
  MCInspectorForm::UpdateForm();
  ECPerformance* performance = m_pDocument ? m_pDocument->GetBaseEvent() : nullptr;
  // Without a performance from the document, the piece is found through the first selected event.
  if (!performance && m_pEventList && !m_pEventList->IsEmpty()) performance = PerformanceOf(m_pEventList->GetHead());
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  for (MCTrackBox* box : {&m_wndSource, &m_wndTarget})
    if (box->m_hWnd) box->SetDocument(m_pDocument, 1);
  ECBase* staff = FirstStaff(m_pEventList);
  m_nSource = staff && conductor ? conductor->GetTrackNumber(1, static_cast<ECTrack*>(staff)) : 1;
  // A number below 1 is no track, so the form falls back to the first staff.
  if (m_nSource < 1) m_nSource = 1;
  const int last = conductor ? conductor->GetMaxTrackNumber(1) : 1;
  // The target chosen earlier is kept and just brought back into range. The inner max keeps the
  // upper bound at 1 or more, since std::clamp needs its bounds in order.
  m_nTarget = std::clamp(m_nTarget, 1, std::max(last, 1));
}

void XCStaffCopy::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndSource.m_hWnd) return;
  DDX_Radio(pDX, IDC_COPY_BEFORE, m_nLocation);
  if (pDX->m_bSaveAndValidate) {
    // With nothing selected GetCurSel gives -1, so the source becomes 0, which UpdateEvent
    // refuses, and a target of 0 is clamped to 1 there.
    m_nSource = m_wndSource.GetCurSel() + 1;
    m_nTarget = m_wndTarget.GetCurSel() + 1;
    return;
  }
  m_wndSource.SetCurSel(m_nSource - 1);
  m_wndTarget.SetCurSel(m_nTarget - 1);
  m_wndTarget.EnableWindow(m_nLocation != kAfterLast);
}

// The first call stores the clicked button; the second runs the loading branch, which enables or
// disables the target box to match. The other way round the click would be overwritten.
void XCStaffCopy::OnLocation() {
  UpdateData(TRUE);
  UpdateData(FALSE);
  SetModifiedFlag(TRUE);
}

void XCStaffCopy::OnStaff() { SetModifiedFlag(TRUE); }

// One undo step "Copy Staff": the copy command's own undo takes the copy out
// again and its redo puts the same copy back, so the history stays. Without
// a source staff nothing happens.
void XCStaffCopy::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  ECPerformance* perf = PerformanceOf(performance);
  ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
  auto* source = conductor && m_nSource >= 1 ? conductor->GetTrack(1, m_nSource, 0) : nullptr;
  if (!source) return;
  const int last = conductor->GetMaxTrackNumber(1);
  // The number of staves can have changed since the form was filled, so the target is clamped
  // again.
  const int target = std::clamp(m_nTarget, 1, std::max(last, 1));
  // With target 3 the position is 3 for before and 4 for after; -1 asks for the place after the
  // last staff.
  const int position = m_nLocation == kBefore ? target : m_nLocation == kAfter ? target + 1 : -1;
  MCCommandMgr::BeginNotify(perf);
  MCCommandMgr::BeginUndo(perf, "Copy Staff");
  auto* copy = new CCCopyTracks;
  copy->SetSynchronous(1);
  copy->SetDocument(m_pDocument);
  copy->SetInsertPosition(position);
  copy->CopyTrack(source);
  copy->Apply(perf);
  // Undo and notification are closed in the reverse order of their opening, with no return in
  // between.
  MCCommandMgr::EndUndo(perf);
  MCCommandMgr::EndNotify(perf);
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------------------
// Order

void CStaffOrderList::SetDocument(MCOpusDoc* document, int refill) {
  m_pDocument = document;
  if (refill) RefreshStaves();
}

// Every staff is listed, in track order: by the first line of its track
// name, or "Track %d" with its place when it has no name or an empty one.
void CStaffOrderList::RefreshStaves() {
  if (!m_hWnd) return;
  ResetContent();
  ECPerformance* performance = m_pDocument ? m_pDocument->GetBaseEvent() : nullptr;
  if (!performance) return;
  ACFindEvents find(1);
  find.AddEvtType(55);
  find.SetDepth(2);
  find.Apply(performance);
  CString format;
  format.LoadString(IDS_MC_TRACK_UNNAMED);
  if (format.IsEmpty()) format = "Track %d";
  for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
    ECBase* staff = find.GetEvents().GetNext(pos);
    auto* data = dynamic_cast<DCsqTrack*>(staff->GetData(0, 0));
    ECText* text = data ? data->GetTrackName() : nullptr;
    CString name = text ? text->GetText() : CString();
    const int cut = name.FindOneOf("\r\n");
    if (cut >= 0) name = name.Left(cut);
    // GetCount() is the number of rows already added, so an unnamed third staff becomes "Track 3".
    // A name that begins with a line break is empty after the cut and is numbered too.
    if (name.IsEmpty()) name.Format(format, GetCount() + 1);
    const int row = AddString(name);
    // The row carries its staff as item data, which XCStaffOrder::UpdateEvent reads back to build
    // the order.
    if (row >= 0) SetItemDataPtr(row, staff);
  }
}

// Moves a row by inserting a copy, staff pointer included, and deleting the original. Going up
// from 3 to 2, the copy pushes the original to 4, so s + 1 is deleted. Going down from 1 to 2, the
// copy goes in at 3 and slips to 2 when row 1 is deleted. At either end of the list the clamp
// gives the same row and nothing happens.
void CStaffOrderList::MoveSelection(int step) {
  const int s = GetCurSel();
  if (s < 0) return;
  const int target = std::clamp(s + step, 0, GetCount() - 1);
  if (target == s) return;
  CString text;
  GetText(s, text);
  void* data = GetItemDataPtr(s);
  if (step < 0) {
    InsertString(target, text);
    SetItemDataPtr(target, data);
    DeleteString((UINT)s + 1);
  } else {
    InsertString(target + 1, text);
    SetItemDataPtr(target + 1, data);
    DeleteString((UINT)s);
  }
  SetCurSel(target);
}

IMPLEMENT_DYNCREATE(XCStaffOrder, MCInspectorForm)
BEGIN_MESSAGE_MAP(XCStaffOrder, MCInspectorForm)
ON_BN_CLICKED(IDC_ORDER_UP, OnUp)
ON_BN_CLICKED(IDC_ORDER_DOWN, OnDown)
END_MESSAGE_MAP()

XCStaffOrder::XCStaffOrder() : MCInspectorForm(nullptr, IDD_STAFF_ORDER) {}

BOOL XCStaffOrder::InitForm() {
  MCInspectorForm::InitForm();
  m_wndList.SubclassDlgItem(IDC_ORDER_LIST, this);
  m_wndList.MakeDragList();
  // The resource module is switched just for loading the buttons and has to be set back
  // afterwards, or later lookups would still go to the plug-in.
  SetResourceModule("PlugIns\\Morphel.DLL");
  for (MCButton* button : {&m_wndUp, &m_wndDown}) {
    button->AutoLoad(button == &m_wndUp ? IDC_ORDER_UP : IDC_ORDER_DOWN, this);
    button->SetTransparentColor(0xFF0000);
    button->SetButtonStyle(MCStateButton::kPush);
    button->SetButtonMode(1);
  }
  ResetResourceModule();
  return TRUE;
}

void XCStaffOrder::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  // Each load refills the list from the document and so drops moves not yet applied. The Up and
  // Down handlers therefore work on the list without a data exchange.
  if (!pDX->m_bSaveAndValidate && m_wndList.m_hWnd) m_wndList.SetDocument(m_pDocument, 1);
}

void XCStaffOrder::OnUp() { m_wndList.MoveSelection(-1); }

void XCStaffOrder::OnDown() { m_wndList.MoveSelection(1); }

void XCStaffOrder::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  if (!m_wndList.m_hWnd || m_wndList.GetCount() <= 0) return;
  auto* order = new CCOrderTracks;
  order->SetSynchronous(1);
  // Each listed staff gets a number, moved or not, so the command holds the complete order.
  for (int i = 0; i < m_wndList.GetCount(); ++i)
    order->OrderTrack(static_cast<ECTrack*>(m_wndList.GetItemDataPtr(i)), i + 1);
  commands.AddTail(order);
}

// ---------------------------------------------------------------------------
// Group

IMPLEMENT_DYNCREATE(XCStaffGroup, MCInspectorForm)

XCStaffGroup::XCStaffGroup() : MCInspectorForm(nullptr, IDD_STAFF_GROUP) {
  m_nStyle = LoadIntPreference(kGroupSection, "Style", 0);
}

XCStaffGroup::~XCStaffGroup() { SetStaves({}); }

// Takes the new references before giving up the old ones, so a staff in both lists keeps at least
// one throughout. An empty list releases everything, which is how the destructor uses it.
void XCStaffGroup::SetStaves(const std::vector<ECBase*>& staves) {
  for (ECBase* s : staves) s->Ref();
  for (ECBase* s : m_staves) s->Unref(1);
  m_staves = staves;
}

BOOL XCStaffGroup::InitForm() {
  MCInspectorForm::InitForm();
  m_wndStaves.SubclassCheckList(IDC_GROUP_STAVES, this, 1);
  return TRUE;
}

void XCStaffGroup::UpdateForm() {
  MCInspectorForm::UpdateForm();
  std::vector<ECBase*> staves;
  if (m_pEventList)
    for (POSITION pos = m_pEventList->GetHeadPosition(); pos;) {
      ACFindEvents find(1);
      find.AddEvtType(55);
      find.Apply(m_pEventList->GetNext(pos));
      for (POSITION at = find.GetEvents().GetHeadPosition(); at;) {
        ECBase* staff = find.GetEvents().GetNext(at);
        // A staff can be reached through more than one selected event but is to be held once.
        if (std::find(staves.begin(), staves.end(), staff) == staves.end()) staves.push_back(staff);
      }
    }
  SetStaves(staves);
}

void XCStaffGroup::DoDataExchange(CDataExchange* pDX) {
  MCInspectorForm::DoDataExchange(pDX);
  if (!m_hWnd || !m_wndStaves.m_hWnd) return;
  if (!pDX->m_bSaveAndValidate) {
    // The rows have to be filled before they can be checked; the checks then come from m_staves.
    m_wndStaves.SetDocument(m_pDocument, 1);
    DDX_CBIndex(pDX, IDC_GROUP_STYLE, m_nStyle);
    for (int row = 0; row < m_wndStaves.GetItemCount(); ++row) {
      auto* staff = (ECBase*)m_wndStaves.GetItemData(row);
      m_wndStaves.SetCheck((UINT)row, std::find(m_staves.begin(), m_staves.end(), staff) != m_staves.end());
    }
    return;
  }
  DDX_CBIndex(pDX, IDC_GROUP_STYLE, m_nStyle);
  CTypedPtrList<MCEventList, ECBase*> checked;
  m_wndStaves.GetSelectedTracks(checked);
  std::vector<ECBase*> staves;
  for (POSITION pos = checked.GetHeadPosition(); pos;) staves.push_back(checked.GetNext(pos));
  SetStaves(staves);
  // Stored at each save, so the constructor of the next form starts with the same style.
  SaveIntPreference(kGroupSection, "Style", m_nStyle);
}

// The range from the lowest to the highest chosen staff; none chosen: no
// command (the limits would make a group from the last staff down to 0).
void XCStaffGroup::UpdateEvent(ECBase* performance, MCInspectorCommands& commands) {
  MCInspectorForm::UpdateEvent(performance, commands);
  ECPerformance* perf = PerformanceOf(performance);
  ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
  if (!conductor || m_staves.empty()) return;
  // With these starting values first > last holds until a staff with a valid number turns up,
  // which is how the test below knows there is nothing to group. Staves 5 and 2 give the range 2
  // to 5, which takes in 3 and 4 even if they aren't chosen.
  int first = INT_MAX, last = INT_MIN;
  for (ECBase* staff : m_staves) {
    const int number = conductor->GetTrackNumber(1, static_cast<ECTrack*>(staff));
    if (number < 1) continue;
    first = std::min(first, number);
    last = std::max(last, number);
  }
  if (first > last) return;
  // Maps the row of the style box to the group type. The clamp turns -1, a box without a
  // selection, into 0 and keeps the index inside the table.
  static const int kTypes[] = {0, 3, 1};
  auto* group = new CCGroupStaves;
  group->SetSynchronous(1);
  group->GroupStaves(first, last, kTypes[std::clamp(m_nStyle, 0, 2)]);
  commands.AddTail(group);
}
