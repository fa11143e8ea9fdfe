// The main frame's tool bars: the file bar, the edit bar (modes, hot keys
// and tool windows), the transport bar and the time bar. Each is a dialog
// bar made from a template of the program; the buttons are light bitmap
// buttons whose control ids are command ids, so a press sends the command
// to the frame. The time bar holds the time display.
//
// The frame makes each with `new` and Create(frame) (the bar's window id is
// its template id), docks it, and hands it the states it receives through
// OnStateChange(code, state).
#pragma once

#include "app/CTimeDisplay.h"
#include "interface/controls/MCButton.h"
#include "interface/controls/MCDialogBar.h"

class SCBase;
class MCOpusDoc;

// Registers the bars' templates, captions and button pictures (once).
void RegisterToolBarResources();

class CFileBar : public MCDialogBar {
  DECLARE_DYNAMIC(CFileBar)

 public:
  enum { IDD = 656 };
  enum { kNew = 57600, kOpen = 57601, kSave = 57603, kPrint = 57607 };
  CFileBar() = default;
  virtual BOOL Create(CWnd* parent);
  using MCDialogBar::Create;
  void InitBar() override;
  MCButton2* GetButton(int index) { return index >= 0 && index < 4 ? &m_buttons[index] : nullptr; }

 private:
  MCButton2 m_buttons[4];
};

class CMusicBar : public MCDialogBar {
  DECLARE_DYNAMIC(CMusicBar)

 public:
  enum { IDD = 896 };
  enum { kModeSelect = 901, kModeEdit = 902, kModeHotKey = 903 };
  enum { kToolMusic = 912, kToolMixer = 913, kToolProperties = 914 };
  CMusicBar() = default;
  virtual BOOL Create(CWnd* parent);
  using MCDialogBar::Create;
  void InitBar() override;
  // index 0..2 of the tool group and of the mode group; set returns the old state.
  virtual int GetToolButton(int index);
  virtual int SetToolButton(int index, int state);
  virtual int GetModeButton(int index);
  virtual int SetModeButton(int index, int state);
  virtual void OnStateChange(long code, SCBase* state);
  int GetMode() const { return m_nMode; }
  MCButton2* GetModeButtonCtrl(int index) { return index >= 0 && index < 3 ? &m_modes[index] : nullptr; }
  MCButton2* GetToolButtonCtrl(int index) { return index >= 0 && index < 3 ? &m_tools[index] : nullptr; }

 private:
  void ShowMode(int mode);

  MCButton2 m_modes[3];
  MCButton2 m_tools[3];
  int m_nMode = 1500;
};

class CTransport : public MCDialogBar {
  DECLARE_DYNAMIC(CTransport)

 public:
  enum { IDD = 768 };
  // Buttons in bar order; their control ids are the commands.
  enum { kLoop, kStep, kRecord, kPause, kStop, kPlay, kPrevious, kNext, kRewind, kForward, kButtons };
  enum { kFirstId = 773 };
  CTransport() = default;
  virtual BOOL Create(CWnd* parent);
  using MCDialogBar::Create;
  void InitBar() override;
  void OnStateChange(long code, SCBase* state);
  void SetLoopButton(BOOL on);
  void SetStepButton(BOOL on);
  MCButton2* GetButton(int index) { return index >= 0 && index < kButtons ? &m_buttons[index] : nullptr; }
  BOOL IsRunning() const { return m_bRunning; }
  BOOL IsLoop() const { return m_bLoop; }
  BOOL IsStep() const { return m_bStep; }

 private:
  void React(int code);
  void SetRunning(BOOL running);
  void LoopLook();
  void PlainLoopLook();

  MCButton2 m_buttons[kButtons];
  BOOL m_bRunning = FALSE;
  BOOL m_bLoop = FALSE;
  BOOL m_bStep = FALSE;
};

class CTimeBar : public MCDialogBar {
  DECLARE_DYNAMIC(CTimeBar)
  DECLARE_MESSAGE_MAP()

 public:
  enum { IDD = 1024, kDisplay = 1029, kMenu = 1035, kGoTo = 38670 };
  enum { kCmdUnits = 33794, kCmdBackground = 32795, kCmdTimeFont = 33796, kCmdUnitsFont = 32797 };
  CTimeBar() = default;
  virtual BOOL Create(CWnd* parent);
  using MCDialogBar::Create;
  void InitBar() override;
  void OnStateChange(long code, SCBase* state);
  CTimeDisplay* GetDisplay() { return &m_wndTime; }

 protected:
  // Fits the bar round the display and lays the frame out again.
  void SizeToDisplay();
  afx_msg void OnParentNotify(UINT message, LPARAM lParam);
  afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
  afx_msg void OnDisplayUnits();
  afx_msg void OnBackground();
  afx_msg void OnTimeFont();
  afx_msg void OnUnitsFont();

 private:
  // The font dialog for one of the display's fonts and its colour.
  BOOL PickFont(CFont* current, COLORREF color, CFont*& chosen, COLORREF& chosenColor);

  CTimeDisplay m_wndTime;
};
