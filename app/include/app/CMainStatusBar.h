// The main frame's status bar: the framework's message pane (and a progress
// bar during long operations), the active document's performance state, the
// entry mode, the views' status messages, and two buttons: input
// quantisation and metronome.
#pragma once

#include "interface/controls/MCButton.h"
#include "interface/controls/MCSpinEdit.h"
#include "platform/framework.h"

class SCBase;

class CMainStatusBar : public CStatusBar {
  DECLARE_DYNAMIC(CMainStatusBar)
  DECLARE_MESSAGE_MAP()
 public:
  CMainStatusBar();
  ~CMainStatusBar() override;

  // Creates the bar at the bottom of the frame, with its panes and controls
  // when the frame is shown already.
  BOOL CreateBar(CWnd* parent);
  // Makes the panes and buttons (once), when the frame is first shown.
  BOOL MakePanes();

  virtual void OnStateChange(long code, SCBase* state);
  virtual void SetMessage(LPCTSTR text);
  virtual void SetMessage(UINT id);
  virtual void SetStateText(LPCTSTR text);
  virtual void SetStateText(UINT id);
  virtual void SetModeText(LPCTSTR text);
  virtual void SetModeText(UINT id);
  virtual void ProgressBegin(int start, int end, int step, LPCTSTR text);
  virtual void ProgressSet(int position);
  virtual void ProgressStep();
  virtual void ProgressEnd();

  // What the panes show.
  CString GetStateText() const;
  CString GetModeText() const;
  CString GetMessageText() const;
  COLORREF GetStateTextColor() const { return m_stateText; }
  COLORREF GetStateBackColor() const { return m_stateBack; }
  COLORREF GetModeTextColor() const { return m_modeText; }
  HWND GetProgressWnd() const { return m_hProgress; }
  HWND GetQuantizeButton() const { return m_hQuantize; }
  HWND GetMetronomeButton() const { return m_hMetronome; }
  BOOL IsQuantizeDown() const;
  BOOL IsMetronomeDown() const;

  // The buttons' commands.
  void OnQuantize();
  void OnMetronome();

  // Tips of the panes and buttons from the string table; help of the bar.
  virtual BOOL OnToolTipText(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
  virtual LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
  virtual LRESULT OnHelpHitTest(WPARAM wParam, LPARAM lParam);
  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  // The help context of the status bar.
  enum : DWORD { kHelpContext = 0x201F4 };

 protected:
  afx_msg int OnCreate(LPCREATESTRUCT lpcs);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg LRESULT OnCommandHelpMsg(WPARAM wParam, LPARAM lParam) { return OnCommandHelp(wParam, lParam); }
  afx_msg LRESULT OnHelpHitTestMsg(WPARAM wParam, LPARAM lParam) { return OnHelpHitTest(wParam, lParam); }
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // At least as tall as the buttons need to sit inside their panes' edges.
  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  // Places the controls in their panes.
  void LayoutControls();
  // Sets the two buttons from the settings.
  void LoadButtonStates();
  // The performance-state pane from the active document's sequence.
  void ShowPerformState();

  HWND m_hProgress = nullptr;
  // The three text panes: labels that can't be edited, without a frame.
  MCStaticEdit m_wndState, m_wndMode, m_wndMessage;
  HWND m_hState = nullptr;
  HWND m_hMode = nullptr;
  HWND m_hMessage = nullptr;
  // The two buttons: toggles with pictures, a command on press.
  MCButton2 m_wndQuantize, m_wndMetronome;
  HWND m_hQuantize = nullptr;
  HWND m_hMetronome = nullptr;
  CFont m_font;
  COLORREF m_stateText, m_stateBack;
  COLORREF m_modeText, m_modeBack;
  // The metronome switches remembered while it is off.
  int m_nPlayEnable = 0;
  int m_nRecordEnable = 0;
  int m_nProgressStep = 1;
};
