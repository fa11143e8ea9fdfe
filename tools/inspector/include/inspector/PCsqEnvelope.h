// The page of every envelope kind: its name and comment.
#pragma once

#include "inspector/InspectorPages.h"
#include "interface/controls/MCTimeEdit.h"

// Shows and edits the text of envelopes, with the change handlers passing their field index (0
// name, 1 comment, 2 resolution) to one OnChange.
class ECEnvelope;

class PCsqEnvelope : public PCsqPage {
  DECLARE_DYNCREATE(PCsqEnvelope)
  DECLARE_MESSAGE_MAP()
 public:
  PCsqEnvelope();

  BOOL InitPage() override;
  void UpdatePage() override;
  void UpdateEvent(ECBase* event, MCInspectorCommands& commands) override;
  void DoDataExchange(CDataExchange* pDX) override;

  CString m_strName;
  CString m_strComment;
  MCTime m_resolution = MCTime::TimeNull();  // kept, never shown

 protected:
  afx_msg void OnChangeName() { OnChange(0); }
  afx_msg void OnChangeComment() { OnChange(1); }
  afx_msg void OnChangeResolution() { OnChange(2); }
  void OnChange(int field);

  MCTimeEdit m_wndResolution;
  // Set while the page fills its own controls, so that their change notices do not count as user
  // edits.
  BOOL m_bLoading = FALSE;
};
