// CPerformanceOptions: the transport and recording options of the active
// document's engine: automatic rewind and stop, loop mode, play and record
// regions, lead-in measures, replace or merge, and what loop recording does
// with each take. OK writes them into the engine, keeps six of them in the
// settings for new engines and announces the change.
#pragma once

#include "app/CEditingDialog.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/controls/MCTimeEdit.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class CSequence;
class ECPerformance;
class MCOpusDoc;

class CPerformanceOptions : public CEditingDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  explicit CPerformanceOptions(CWnd* parent = nullptr);

  // Runs the dialog on the document; 0 without one.
  INT_PTR DoModalForDocument(MCOpusDoc* doc);

  // The loop take modes.
  enum { kTakeNewMuted = 0, kTakeNewMonitored = 1, kTakeSameTrack = 2 };

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  afx_msg void OnLoopMode();
  afx_msg void OnRecordRegion();
  afx_msg void OnPlayRegion();
  afx_msg void OnLeadIn();
  afx_msg void OnRecordBegin();
  afx_msg void OnRecordEnd();
  afx_msg void OnPlayBegin();
  afx_msg void OnPlayEnd();
  afx_msg void OnReset();

  void ReadEngine();
  void WriteEngine();
  void FillControls();
  BOOL ReadControls();
  void Enable(int id, BOOL on);
  // Sets a flag from its check box after reading the others, then shows all.
  void TakeCheck(int id, int& flag);

  int m_bAutoRewind = 1, m_bAutoStop = 1, m_bLoop = 0, m_bLeadIn = 1, m_bLeadInLoop = 0;
  int m_bPlayRegion = 0, m_bRecordRegion = 0;
  int m_nReplace = 0;
  int m_nLeadIn = 1;
  int m_nTakeMode = kTakeNewMuted;
  MCTime m_recordStart, m_recordEnd, m_playStart, m_playEnd, m_endOfScore;
  CSequence* m_pSequence = nullptr;
  MCButton m_buttons[4];
  MCTimeEdit m_timeEdits[4];
  MCSpinEdit m_leadInEdit;
  BOOL m_bReady = FALSE;
};
