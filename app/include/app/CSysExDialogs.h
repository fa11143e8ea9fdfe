// The system-exclusive messages of a document (on its conductor staff):
// the list of pre-start and normal messages with sending, ordering and
// removing, and the editor of one message with its hexadecimal data, dump
// file import and export and four standard messages.
#pragma once

#include "app/CEditingDialog.h"

#include <vector>

#include "interface/controls/MCButton.h"
#include "interface/controls/MCMessageList.h"
#include "interface/controls/MCTimeEdit.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class ECBase;
class ECConductor;
class ECPerformance;
class ECSystemMessage;
class MCOpusDoc;

class CMidiSysExEdit : public CDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CMidiSysExEdit(CWnd* parent = nullptr);
  ~CMidiSysExEdit() override;

  // Fills the fields from the message (null for a new one) and runs the dialog.
  INT_PTR DoModalForDocument(MCOpusDoc* doc, ECSystemMessage* message);
  void SetTarget(MCOpusDoc* doc, ECSystemMessage* message);
  // Applies the fields: 0 (nothing applied) when the data text holds no
  // byte or bytes outside the rules of complete messages, with *why telling
  // which (empty for no byte at all).
  int Save(CString* why);

  // The standard messages of the add menu (33271 to 33278); 0 for other ids.
  static int StandardMessage(UINT command, CString& name, CString& data);

  CString m_strName;
  MCTime m_time;
  int m_bPrestart = 0;
  CString m_strData;
  int m_nType = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnPrestart();
  afx_msg void OnAddCommand(UINT id);
  afx_msg void OnImport();
  afx_msg void OnExport();

  ECSystemMessage* m_pMessage = nullptr;
  MCTimeEdit m_timeEdit;
  MCMenuButton m_addButton;
  CMenu m_addMenu;
  CFont m_dataFont;
  BOOL m_bReady = FALSE;
};

class CMidiSysEx : public CDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CMidiSysEx(CWnd* parent = nullptr);
  INT_PTR DoModalForDocument(MCOpusDoc* doc);

  // The selected message of the list that had the focus last.
  ECSystemMessage* SelectedMessage();
  // Gives the pre-start messages the times -n to -1 in the order given.
  static void RetimePrestart(ECPerformance* perf, const std::vector<ECBase*>& order);

  // What the last Send Now sent: the messages and the sends made (one per
  // output and message).
  std::vector<ECBase*> m_lastSent;
  int m_nSends = 0;

 protected:
  BOOL OnInitDialog() override;
  afx_msg void OnNew();
  afx_msg void OnEdit();
  afx_msg void OnRemove();
  afx_msg void OnSendPrestart();
  afx_msg void OnSendNow();
  afx_msg void OnMoveUp();
  afx_msg void OnMoveDown();
  afx_msg void OnDblClk(NMHDR* header, LRESULT* result);
  afx_msg void OnPrestartFocus(NMHDR* header, LRESULT* result);
  afx_msg void OnNormalFocus(NMHDR* header, LRESULT* result);
  void Move(int step);
  void Refresh();

  MCSysExList m_prestartList, m_normalList;
  MCButton m_upButton, m_downButton;
  int m_bPrestartFocus = 0;
  BOOL m_bReady = FALSE;
};
