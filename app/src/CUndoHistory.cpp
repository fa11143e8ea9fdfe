/*
 * Lists the undo steps of a document's performance and moves the performance to the step chosen.
 * FillList reads labels and current position, DoDataExchange ties m_nChosen to the selected row,
 * and ApplyChoice passes that row on as the undo index.
 */
#include "app/CUndoHistory.h"

#include "app/DocResources.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/spine/ECPerformance.h"
#include "platform/debug.h"

BEGIN_MESSAGE_MAP(CUndoHistory, CDialog)
ON_LBN_DBLCLK(IDC_UNDO_LIST, OnDoubleClick)
ON_BN_CLICKED(IDC_UNDO_CLEAR, OnClear)
END_MESSAGE_MAP()

CUndoHistory::CUndoHistory(CWnd* parent) : CDialog(IDD_UNDO_HISTORY, parent) { AppDocResources(); }

INT_PTR CUndoHistory::DoModalForDocument(MCOpusDoc* doc) {
  if (!doc) return 0;
  BindDocument(doc);  // a document without a performance lists no step
  return DoModal();
}

BOOL CUndoHistory::OnInitDialog() {
  CDialog::OnInitDialog();
  FillList();
  // Set after the fill, so the exchange made by CDialog::OnInitDialog doesn't touch m_nChosen
  // while the list is still empty.
  m_bFilled = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

// Row numbers serve directly as undo indexes, so the list box must keep the order of insertion.
// With three steps, rows 0 to 2 are the steps and row 3 is the start entry, whose item data also
// holds 3.
void CUndoHistory::FillList() {
  if (!m_pPerformance || !m_hWnd) return;
  SendDlgItemMessage(IDC_UNDO_LIST, LB_RESETCONTENT);
  const int count = m_pPerformance->GetUndoCount();
  for (int i = 0; i < count; ++i) {
    CString label;
    m_pPerformance->GetUndoString(label, i);
    SendDlgItemMessage(IDC_UNDO_LIST, LB_ADDSTRING, 0, (LPARAM)label.c_str());
  }
  CString start;
  start.LoadString(IDS_UNDO_START);
  const LRESULT at = SendDlgItemMessage(IDC_UNDO_LIST, LB_ADDSTRING, 0, (LPARAM)start.c_str());
  if (at >= 0) SendDlgItemMessage(IDC_UNDO_LIST, LB_SETITEMDATA, (WPARAM)at, (LPARAM)count);
  m_nChosen = m_pPerformance->GetUndoIndex();
}

void CUndoHistory::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bFilled) return;
  DDX_LBIndex(pDX, IDC_UNDO_LIST, m_nChosen);
}

void CUndoHistory::ApplyChoice() {
  if (!UpdateData(TRUE) || !m_pPerformance) return;
  m_pPerformance->SetUndoIndex(m_nChosen);
}

void CUndoHistory::OnOK() {
  ApplyChoice();
  EndDialog(IDOK);
}

// Applies the step but leaves the dialog open, unlike OnOK.
void CUndoHistory::OnDoubleClick() { ApplyChoice(); }

BOOL CUndoHistory::ConfirmClear() {
  MCWarnDialog warning(IDS_UNDO_CLEAR_TITLE, IDS_UNDO_CLEAR_TEXT);
  return warning.OkToProceed() ? TRUE : FALSE;
}

void CUndoHistory::OnClear() {
  if (!m_pPerformance || !ConfirmClear()) return;
  m_pPerformance->ClearUndo();
  // Refilling also takes the new undo index into m_nChosen, which UpdateData then selects.
  FillList();
  UpdateData(FALSE);
}
