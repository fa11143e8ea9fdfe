/*
 * Runs two modal dialogs, one that inserts measures into a document's score and one that deletes
 * them. In both, DoModalForDocument binds the document and takes the highest measure number before
 * the dialog opens, because ranges, defaults and checks rest on it. OnOK checks the input and
 * passes it to AddMeasures or RemoveMeasures, which apply commands to the document's performance.
 * Measure numbers count from 1 in the dialogs and become indexes from 0 for the commands. Adding
 * forms an undo group, while removing clears the undo history.
 */
#include "app/CMeasureDialogs.h"

#include <algorithm>
#include <vector>

#include "app/DocResources.h"
#include "app/EditResources.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCMeasure.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/states/SCBase.h"

namespace {

// The event type that InitialRange collects from the selection.
const int kMeasureId = 32;
const int kMaxCount = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// Add measures

BEGIN_MESSAGE_MAP(CAddMeasure, CEditingDialog)
ON_BN_CLICKED(IDC_AM_BEFORE, OnLocation)
ON_BN_CLICKED(IDC_AM_AFTER, OnLocation)
ON_BN_CLICKED(IDC_AM_END, OnLocation)
END_MESSAGE_MAP()

CAddMeasure::CAddMeasure(CWnd* parent) : CEditingDialog(IDD_ADD_MEASURE, parent) { AppEditResources(); }

INT_PTR CAddMeasure::DoModalForDocument(MCOpusDoc* doc) {
  // A document that can't be bound gives 0, which is neither IDOK nor IDCANCEL.
  if (!BindDocument(doc)) return 0;
  m_nMeasures = m_pConductor ? m_pConductor->GetMaxMeasureNumber() : 0;
  return DoModal();
}

// Turns the choice into the number of measures that stay in front of the new ones. With reference
// 5 in a score of 12, before gives 4, after gives 5 and the end gives 12.
int CAddMeasure::InsertIndex(int location, int reference, int measures) {
  switch (location) {
    case kBefore: return std::max(0, reference - 1);
    case kAfter: return std::max(0, reference);
    default: return std::max(0, measures);
  }
}

void CAddMeasure::AddMeasures(MCOpusDoc* doc, int count, int index) {
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  // Leaves before the undo group is opened, so a call with nothing to add puts no empty group into
  // the history.
  if (!perf || count <= 0) return;
  MCCommandMgr::BeginUndo(perf, "Add Measure");
  auto* add = new CCAddMeasure;
  add->SetInsertCount(count);
  add->SetInsertIndex(index);
  // Not synchronous: it runs through the pipeline's posted path, still
  // counted into the open undo group.
  add->Apply(perf);
  MCCommandMgr::EndUndo(perf);
  doc->SetModifiedFlag(TRUE);
}

BOOL CAddMeasure::OnInitDialog() {
  CEditingDialog::OnInitDialog();
  m_countEdit.SubclassSpinEdit(IDC_AM_COUNT, this, MCSpinEdit::kShowSpin);
  m_countEdit.SetRange(1, kMaxCount);
  m_referenceEdit.SubclassSpinEdit(IDC_AM_REFERENCE, this, MCSpinEdit::kShowSpin);
  // An empty score still gets the valid range 1 to 1.
  m_referenceEdit.SetRange(1, std::max(1, m_nMeasures));
  // The base class already exchanges data in its OnInitDialog, before the spin edits are attached;
  // DoDataExchange skips its fields until this flag is set.
  m_bReady = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CAddMeasure::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  DDX_SpinText(pDX, IDC_AM_COUNT, m_nCount);
  DDX_Radio(pDX, IDC_AM_BEFORE, m_nLocation);
  DDX_SpinText(pDX, IDC_AM_REFERENCE, m_nReference);
  if (pDX->m_bSaveAndValidate) {
    m_nCount = std::clamp(m_nCount, 1, kMaxCount);
    // A value outside the three choices counts as the end, which needs no reference.
    if (m_nLocation < kBefore || m_nLocation > kAtEnd) m_nLocation = kAtEnd;
    m_nReference = std::max(1, m_nReference);
  } else if (CWnd* reference = GetDlgItem(IDC_AM_REFERENCE)) {
    reference->EnableWindow(m_nLocation == kBefore || m_nLocation == kAfter);
  }
}

void CAddMeasure::OnLocation() {
  // Reads the newly clicked choice, then writes it back, as the writing pass is what enables or
  // disables the reference field.
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CAddMeasure::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Cancel keeps the dialog open. OK moves the reference to the last measure: 20 in a score of 12
  // becomes 12, so before inserts at index 11 and after at 12.
  if (m_nLocation != kAtEnd && m_nReference > m_nMeasures) {
    CString text;
    text.FormatId(IDS_AM_ONLY_MEASURES, m_nMeasures);
    if (AfxMessageBox(text, MB_OKCANCEL) != IDOK) return;
    m_nReference = std::max(1, m_nMeasures);
  }
  AddMeasures(m_pDocument, m_nCount, InsertIndex(m_nLocation, m_nReference, m_nMeasures));
  EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// Remove measures

BEGIN_MESSAGE_MAP(CRemoveMeasure, CEditingDialog)
ON_CONTROL(MCSpinEdit::kChanged, IDC_RM_COUNT, OnCountChanged)
ON_EN_CHANGE(IDC_RM_COUNT, OnCountChanged)
ON_CONTROL(MCSpinEdit::kChanged, IDC_RM_FROM, OnRangeChanged)
ON_EN_CHANGE(IDC_RM_FROM, OnRangeChanged)
ON_CONTROL(MCSpinEdit::kChanged, IDC_RM_TO, OnRangeChanged)
ON_EN_CHANGE(IDC_RM_TO, OnRangeChanged)
ON_BN_CLICKED(IDC_RM_BEGIN, OnBegin)
ON_BN_CLICKED(IDC_RM_END, OnEnd)
END_MESSAGE_MAP()

CRemoveMeasure::CRemoveMeasure(CWnd* parent) : CEditingDialog(IDD_REMOVE_MEASURE, parent) {
  AppEditResources();
  AppDocResources();  // the faces of the buttons to the start and to the end
}

INT_PTR CRemoveMeasure::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  m_nMeasures = m_pConductor ? m_pConductor->GetMaxMeasureNumber() : 0;
  InitialRange();
  return DoModal();
}

void CRemoveMeasure::InitialRange() {
  // The whole score is the default; selected measures narrow it to the span from the earliest to
  // the latest, including unselected ones between them.
  m_nFrom = 1;
  m_nTo = std::max(1, m_nMeasures);
  if (m_pDocument && m_pConductor) {
    ACFindEvents find;
    find.AddEvtType(kMeasureId);
    find.SetDepth(0);
    find.Apply(&m_pDocument->GetSelection(), 1);
    std::vector<ECBase*> measures;
    for (POSITION pos = find.GetEvents().GetHeadPosition(); pos;) {
      ECBase* measure = find.GetEvents().GetNext(pos);
      // Events without a time are left out because the sort and the lookups below dereference it.
      if (measure && measure->GetTime()) measures.push_back(measure);
    }
    std::stable_sort(measures.begin(), measures.end(),
                     [](ECBase* a, ECBase* b) { return *a->GetTime() < *b->GetTime(); });
    if (!measures.empty()) {
      MCTime first = *measures.front()->GetTime();
      MCTime last = *measures.back()->GetTime();
      m_nFrom = std::max(1, m_pConductor->GetMeasureNumberAtTime(first));
      m_nTo = std::max(1, m_pConductor->GetMeasureNumberAtTime(last));
    }
  }
  // Both ends count: measures 3 to 5 make 3.
  m_nCount = m_nTo - m_nFrom + 1;
}

int CRemoveMeasure::CountOf(int from, int to, int measures) {
  if (to < from) return 0;
  // With 8 measures, a range of 1 to 100 gives 9 rather than 100. The cap lies one above the
  // total, so OnOK still sees it as too many.
  return std::min(to - from + 1, measures + 1);
}

int CRemoveMeasure::ToOf(int from, int count, int measures) {
  // From 3 with a count of 4 the end is 6. In a score of 8, from 6 with a count of 10 would reach
  // 15 and is cut to 8.
  return std::clamp(from + count - 1, 1, std::max(1, measures));
}

// Returns 1 after a removal and 0 when the arguments are refused, in which case nothing has been
// applied.
int CRemoveMeasure::RemoveMeasures(MCOpusDoc* doc, int count, int from, CWnd* focus) {
  ECPerformance* perf = doc ? doc->GetBaseEvent() : nullptr;
  ECConductor* conductor = perf ? perf->GetConductor() : nullptr;
  // Nothing to remove: the score and its undo history stay as they are.
  if (!conductor || count <= 0 || from < 1) return 0;
  const int measures = conductor->GetMaxMeasureNumber();
  // At least one measure has to remain, so a count equal to the total is refused.
  if (from > measures || count >= measures) return 0;
  auto* clear = new SCSelection(1700);
  if (focus) clear->SetFocusWnd(focus->GetSafeHwnd());
  clear->SetSynchronous(1);
  clear->Apply(perf);
  MCCommandMgr::BeginNotify(perf);
  // The command takes an index from 0: measure 3 is passed as 2.
  auto* remove = new CCRemoveMeasure(count, from - 1);
  // Synchronous, unlike the command in AddMeasures, so the removal has run before the notification
  // bracket closes and the history is cleared.
  remove->SetSynchronous(1);
  remove->Apply(perf);
  MCCommandMgr::EndNotify(perf);
  perf->ClearUndo();
  doc->SetModifiedFlag(TRUE);
  return 1;
}

BOOL CRemoveMeasure::OnInitDialog() {
  CEditingDialog::OnInitDialog();
  const int last = std::max(1, m_nMeasures);
  m_countEdit.SubclassSpinEdit(IDC_RM_COUNT, this, MCSpinEdit::kShowSpin);
  m_countEdit.SetRange(1, kMaxCount);
  m_fromEdit.SubclassSpinEdit(IDC_RM_FROM, this, MCSpinEdit::kShowSpin);
  m_fromEdit.SetRange(1, last);
  m_toEdit.SubclassSpinEdit(IDC_RM_TO, this, MCSpinEdit::kShowSpin);
  m_toEdit.SetRange(1, last);
  for (MCButton* button : {&m_begin, &m_end}) {
    button->AutoLoad(button == &m_begin ? IDC_RM_BEGIN : IDC_RM_END, this);
    button->SetTransparentColor(0xFF0000);
    button->SetButtonStyle(MCButton::kPush);
    button->SetButtonMode(MCButton::kModeFrames);
  }
  m_bReady = TRUE;
  // Filling the edits sends change notifications; without this flag the handlers would recalculate
  // fields while others are still being filled.
  m_bCoupling = TRUE;
  UpdateData(FALSE);
  m_bCoupling = FALSE;
  return TRUE;
}

void CRemoveMeasure::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  // A count of 0 (the end before the start) is shown as typed, not as the spin's bound.
  if (!pDX->m_bSaveAndValidate && m_nCount < 1) {
    SetDlgItemInt(IDC_RM_COUNT, (UINT)std::max(0, m_nCount), FALSE);
  } else if (pDX->m_bSaveAndValidate) {
    // Read as typed, so a 0 gets through to the later checks.
    m_nCount = ReadSpin(IDC_RM_COUNT, m_nCount);
  } else {
    DDX_MCSpinEdit(pDX, IDC_RM_COUNT, m_nCount);
  }
  if (pDX->m_bSaveAndValidate) {
    m_nFrom = ReadSpin(IDC_RM_FROM, m_nFrom);
    m_nTo = ReadSpin(IDC_RM_TO, m_nTo);
  } else {
    DDX_MCSpinEdit(pDX, IDC_RM_FROM, m_nFrom);
    DDX_MCSpinEdit(pDX, IDC_RM_TO, m_nTo);
  }
}

// The number in an edit; the spin's value would clamp 0 to its lower bound.
int CRemoveMeasure::ReadSpin(int id, int fallback) {
  // An empty or unreadable field keeps the previous value. The cap of 100000 keeps the sums in
  // ToOf and CountOf far from overflowing an int.
  BOOL ok = FALSE;
  const UINT value = GetDlgItemInt(id, &ok, FALSE);
  return ok ? (int)std::min<UINT>(value, 100000) : fallback;
}

void CRemoveMeasure::OnCountChanged() {
  // The flag stops the handlers from answering each other's changes: writing the end here would
  // otherwise start OnRangeChanged, which would write the count the user is typing.
  if (!m_bReady || m_bCoupling) return;
  m_bCoupling = TRUE;
  m_nCount = ReadSpin(IDC_RM_COUNT, m_nCount);
  m_nFrom = ReadSpin(IDC_RM_FROM, m_nFrom);
  m_nTo = ToOf(m_nFrom, m_nCount, m_nMeasures);
  m_toEdit.SetValue(m_nTo);
  SetDlgItemInt(IDC_RM_TO, (UINT)m_nTo, FALSE);
  m_bCoupling = FALSE;
}

void CRemoveMeasure::OnRangeChanged() {
  if (!m_bReady || m_bCoupling) return;
  m_bCoupling = TRUE;
  m_nFrom = ReadSpin(IDC_RM_FROM, m_nFrom);
  m_nTo = ReadSpin(IDC_RM_TO, m_nTo);
  m_nCount = CountOf(m_nFrom, m_nTo, m_nMeasures);
  // An end before the start shows 0 here, which the spin's lower bound of 1 would not allow.
  SetDlgItemInt(IDC_RM_COUNT, (UINT)m_nCount, FALSE);
  m_bCoupling = FALSE;
}

void CRemoveMeasure::OnBegin() {
  SetDlgItemInt(IDC_RM_FROM, 1, FALSE);
  OnRangeChanged();
  if (CWnd* from = GetDlgItem(IDC_RM_FROM)) from->SetFocus();
}

void CRemoveMeasure::OnEnd() {
  SetDlgItemInt(IDC_RM_TO, (UINT)std::max(1, m_nMeasures), FALSE);
  OnRangeChanged();
  if (CWnd* to = GetDlgItem(IDC_RM_TO)) to->SetFocus();
}

void CRemoveMeasure::OnOK() {
  if (!UpdateData(TRUE)) return;
  // The range decides, not the typed count: in a score of 8, from 6 with a typed count of 10 has
  // its end cut to 8 and gives 3.
  m_nCount = CountOf(m_nFrom, m_nTo, m_nMeasures);
  // Nothing to remove: the dialog ends and the history stays.
  if (m_nCount <= 0) {
    EndDialog(IDCANCEL);
    return;
  }
  // Taking out the whole score is refused, and the dialog stays open with the focus on the start.
  if (m_nCount >= m_nMeasures) {
    AfxMessageBox(IDS_RM_ONE_MEASURE, MB_OK);
    if (CWnd* from = GetDlgItem(IDC_RM_FROM)) from->SetFocus();
    return;
  }
  MCWarnDialog warn(IDS_RM_WARN_TITLE, IDS_RM_WARN_TEXT);
  // Asked before anything changes, since RemoveMeasures clears the undo history; declining leaves
  // the dialog open.
  if (!warn.OkToProceed()) return;
  RemoveMeasures(m_pDocument, m_nCount, m_nFrom, this);
  EndDialog(IDOK);
}
