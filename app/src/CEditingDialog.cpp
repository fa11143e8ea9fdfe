/*
 * Gives editing dialogs their shared base: tool tips, a data-exchange helper for number fields,
 * and the pointers a dialog needs from its document. Tip text takes two steps, as the hit test
 * finds the control under the mouse and the notification then supplies its words.
 */
#include "app/CEditingDialog.h"

#include <algorithm>

#include "interface/controls/MCDialogBar.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/spine/ECPerformance.h"

BEGIN_MESSAGE_MAP(CEditingDialog, CDialog)
ON_NOTIFY_EX_RANGE(TTN_NEEDTEXT, 0, 0xFFFF, OnToolTipNotify)
END_MESSAGE_MAP()

CEditingDialog::CEditingDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}

BOOL CEditingDialog::OnInitDialog() {
  const BOOL result = CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  return result;
}

INT_PTR CEditingDialog::OnToolHitTest(CPoint point, TOOLINFO* pTI) const { return MCToolTipHitTest(this, point, pTI); }

BOOL CEditingDialog::OnToolTipNotify(UINT, NMHDR* header, LRESULT* result) { return MCToolTipNeedText(header, result); }

// Loading goes through the spin control, saving reads the field as an unsigned number. An empty or
// unreadable field leaves value as it was, and 250000 is stored as 100000.
void DDX_SpinText(CDataExchange* pDX, int id, int& value) {
  if (!pDX->m_bSaveAndValidate) {
    DDX_MCSpinEdit(pDX, id, value);
    return;
  }
  BOOL ok = FALSE;
  const UINT read = ::GetDlgItemInt(pDX->m_pDlgWnd->m_hWnd, id, &ok, FALSE);
  if (ok) value = (int)std::min<UINT>(read, 100000);
}

// Each pointer comes from the one before, so a null document clears all four. TRUE promises a
// performance but not a conductor.
BOOL MCDocumentBinding::BindDocument(MCOpusDoc* doc) {
  m_pDocument = doc;
  m_pPerformance = doc ? doc->GetBaseEvent() : nullptr;
  m_pConductor = m_pPerformance ? m_pPerformance->GetConductor() : nullptr;
  m_pConductorStaff = m_pConductor ? m_pConductor->GetTrack(0, 0, 0) : nullptr;
  return m_pPerformance != nullptr;
}
