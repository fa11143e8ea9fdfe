// CGotoDialog: moves the current time of the active document. The time is
// typed, dragged on a slider over the length of the score in quarter notes,
// set to the start or the end, or taken from a marker, rehearsal mark, cue
// point or text picked in a list; OK announces it as a locate state.
#pragma once

#include "app/CEditingDialog.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCTimeEdit.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

class ECConductor;
class ECText;
class MCOpusDoc;

// The time edits of the editing dialogs: their text in format 1 (bar, beat
// and tick) and the time read back.
void MCSetEditTime(CWnd* dialog, int id, MCTime time, MCOpusDoc* doc);
MCTime MCGetEditTime(CWnd* dialog, int id, MCOpusDoc* doc);

class CGotoDialog : public CEditingDialog, protected MCDocumentBinding {
  DECLARE_MESSAGE_MAP()
 public:
  CGotoDialog(CWnd* parent, const MCTime& time);

  // Runs the dialog on the document; on OK a locate state with the chosen
  // time goes to its performance. 0 without a document.
  INT_PTR DoModalForDocument(MCOpusDoc* doc);

  const MCTime& GetTime() const { return m_time; }
  const MCTime& GetEndTime() const { return m_endTime; }
  int IsAdvanced() const { return m_bAdvanced; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
  afx_msg void OnDestroy();
  afx_msg void OnTimeChanged();
  // The slider's scroll messages: the sender is a slider, not a scroll bar,
  // so it is told by its handle rather than as a scroll bar object.
  afx_msg LRESULT OnHScrollMessage(WPARAM wParam, LPARAM lParam);
  afx_msg void OnGotoBegin();
  afx_msg void OnGotoEnd();
  afx_msg void OnPickText();
  afx_msg void OnShowFlag();
  afx_msg void OnAdvanced();

  void FillList();
  void SetAdvanced(int show);
  // Whole quarter notes of a time.
  static int Quarters(const MCTime& time);
  void SliderToEdit();

  MCTime m_time;
  MCTime m_endTime;
  int m_bShowMarkers, m_bShowRehearsal, m_bShowText, m_bShowCues;
  int m_bAdvanced = 1;
  CRect m_fullRect, m_compactRect;
  MCTimeEdit m_timeEdit;
  CSliderCtrl m_slider;
  CListBox m_list;
  MCButton m_begin, m_end;
  BOOL m_bReady = FALSE;
};
