// The base of the editing dialogs: tool tips of their child controls, each
// the text after the first newline of the string whose id is the control's
// id, shown when at most 79 characters long.
#pragma once

#include "platform/framework.h"

// A spin edit's number as its text shows it (the spin's own position lags
// behind typing and is held to its range, so a number typed past the range
// reaches the dialog's own check); filled through the spin.
void DDX_SpinText(CDataExchange* pDX, int id, int& value);

class MCOpusDoc;
class ECPerformance;
class ECConductor;
class ECBase;

// What an editing dialog works on: a document, its performance, the
// performance's conductor and the conductor staff.
class MCDocumentBinding {
 protected:
  // Binds the dialog to doc; FALSE when doc has no performance.
  BOOL BindDocument(MCOpusDoc* doc);

  MCOpusDoc* m_pDocument = nullptr;
  ECPerformance* m_pPerformance = nullptr;
  ECConductor* m_pConductor = nullptr;
  ECBase* m_pConductorStaff = nullptr;
};

class CEditingDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  CEditingDialog(UINT templateId, CWnd* parent);
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  virtual BOOL OnToolTipNotify(UINT id, NMHDR* header, LRESULT* result);

 protected:
  BOOL OnInitDialog() override;
};
