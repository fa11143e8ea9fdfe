// CUndoHistory: the undo steps of the active document by their labels,
// newest first, then "< Start >". Choosing a line moves the document to the
// state with that many of the newest steps undone (undoing or redoing as
// needed); Clear empties the history after a warning.
#pragma once

#include "app/CEditingDialog.h"

#include "platform/framework.h"

class ECPerformance;
class MCOpusDoc;

class CUndoHistory : public CDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CUndoHistory(CWnd* parent = nullptr);

  // Runs the dialog on the document; 0 without one.
  INT_PTR DoModalForDocument(MCOpusDoc* doc);
  int GetChosenIndex() const { return m_nChosen; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnDoubleClick();
  afx_msg void OnClear();
  // The warning before the history is cleared; TRUE to go on.
  virtual BOOL ConfirmClear();

  void FillList();
  void ApplyChoice();

  int m_nChosen = -1;
  BOOL m_bFilled = FALSE;
};
