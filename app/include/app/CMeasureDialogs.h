// The dialogs that insert and delete whole measures of the active document.
// Adding is one undo step; removing cannot be undone and clears the history.
#pragma once

#include "app/CEditingDialog.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "platform/framework.h"

class ECConductor;
class ECPerformance;
class MCOpusDoc;

class CAddMeasure : public CEditingDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  enum { kBefore = 0, kAfter = 1, kAtEnd = 2 };
  explicit CAddMeasure(CWnd* parent = nullptr);

  // Runs the dialog on the document; 0 without one.
  INT_PTR DoModalForDocument(MCOpusDoc* doc);

  // The 0-based index the measures are inserted at.
  static int InsertIndex(int location, int reference, int measures);
  // Inserts the measures as one undo step "Add Measure".
  static void AddMeasures(MCOpusDoc* doc, int count, int index);

  int m_nCount = 1;
  int m_nLocation = kAtEnd;
  int m_nReference = 1;
  int m_nMeasures = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnLocation();

  MCSpinEdit m_countEdit, m_referenceEdit;
  BOOL m_bReady = FALSE;
};

class CRemoveMeasure : public CEditingDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CRemoveMeasure(CWnd* parent = nullptr);

  INT_PTR DoModalForDocument(MCOpusDoc* doc);

  // The range of the selected measures, or all measures.
  void InitialRange();
  // The coupled fields.
  static int CountOf(int from, int to, int measures);
  static int ToOf(int from, int count, int measures);
  // Removes count measures from the 1-based measure from; clears the undo
  // history. Nothing to remove changes nothing. 1 when measures went.
  static int RemoveMeasures(MCOpusDoc* doc, int count, int from, CWnd* focus);

  int m_nCount = 0;
  int m_nFrom = 1;
  int m_nTo = 1;
  int m_nMeasures = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnCountChanged();
  afx_msg void OnRangeChanged();
  afx_msg void OnBegin();
  afx_msg void OnEnd();
  int ReadSpin(int id, int fallback);

  MCSpinEdit m_countEdit, m_fromEdit, m_toEdit;
  MCButton m_begin, m_end;
  BOOL m_bReady = FALSE;
  BOOL m_bCoupling = FALSE;
};
