// The channel-mode messages of a document (direct children of the conductor
// staff): their list with new, edit and remove, and the editor of one.
#pragma once

#include "app/CEditingDialog.h"

#include "interface/controls/MCDeviceBox.h"
#include "interface/controls/MCMessageList.h"
#include "interface/controls/MCTimeEdit.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class ECBase;
class ECChannelMode;
class ECConductor;
class ECPerformance;
class MCOpusDoc;

class CMidiChanModeEdit : public CDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CMidiChanModeEdit(CWnd* parent = nullptr);

  // Fills the fields from the message, or for a new one (null) from the
  // first channel-mode message of the document, and runs the dialog.
  INT_PTR DoModalForDocument(MCOpusDoc* doc, ECChannelMode* message);
  // Keeps the document and fills the fields, as the run does.
  void SetTarget(MCOpusDoc* doc, ECChannelMode* message);
  // Applies the fields to the message, or adds a new message, as one
  // synchronous command list; marks the document modified.
  void Save();

  // The row of the channel-count list that shows a stored count, and back.
  static int CountRow(BYTE stored);
  static BYTE CountOfRow(int row);

  MCTime m_time;
  int m_nDevice = 0;
  int m_nChannel = 0;         // 0-based
  BYTE m_nMode4Channels = 0;  // 255: every channel ("ALL")
  int m_nType = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnType(UINT id);

  ECChannelMode* m_pMessage = nullptr;
  MCDeviceBox m_deviceBox;
  MCTimeEdit m_timeEdit;
  BOOL m_bReady = FALSE;
};

class CMidiChanMode : public CDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CMidiChanMode(CWnd* parent = nullptr);
  INT_PTR DoModalForDocument(MCOpusDoc* doc);

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnNew();
  afx_msg void OnEdit();
  afx_msg void OnRemove();
  afx_msg void OnDblClk(NMHDR* header, LRESULT* result);

  MCChanModeList m_list;
  BOOL m_bReady = FALSE;
};
