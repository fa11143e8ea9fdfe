#include "app/CEditingDialog.h"

#include "interface/MCDialogBar.h"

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
