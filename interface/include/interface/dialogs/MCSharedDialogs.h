// The small dialogs that the program, the plug-ins and the tool libraries
// share: a warning that can be switched off per question, a one-line input,
// the password prompt of a protected document, the record quantisation
// settings, the save dialog with its choice of format, and the open and save
// dialogs of wave files. Their templates and texts are this library's.
#pragma once

#include <functional>
#include <string>

#include "interface/controls/MCTimeEdit.h"
#include "kernwood/spine/MCTime.h"
#include "platform/framework.h"

// Dialog templates, controls and strings of the shared dialogs.
enum : UINT {
  IDD_MC_INPUT = 11700,
  IDC_MC_INPUT_ICON = 11701,
  IDC_MC_INPUT_PROMPT = 11702,
  IDC_MC_INPUT_LABEL = 11703,
  IDC_MC_INPUT_EDIT = 11704,
  IDD_MC_WARN = 11710,
  IDC_MC_WARN_ICON = 11711,
  IDC_MC_WARN_TEXT = 11712,
  IDC_MC_WARN_DONTWARN = 11713,
  IDD_MC_PASSWORD = 11720,
  IDC_MC_PASSWORD_PROMPT = 11721,
  IDC_MC_PASSWORD_EDIT = 11722,
  IDD_MC_WAVE_LOCATION = 11760,
  IDC_MC_WAVE_TRACK = 11761,
  IDC_MC_WAVE_TIME = 11762,
  IDD_MC_QUANTIZE = 11800,
  IDC_MC_QUANT_TIMES = 11803,
  IDC_MC_QUANT_DURATIONS = 11804,
  IDC_MC_QUANT_OTHER = 11805,
  IDC_MC_QUANT_PERCENT = 11806,
  IDC_MC_QUANT_PRIMARY = 11807,
  IDC_MC_QUANT_SECONDARY = 11808,

  IDS_MC_WRONG_PASSWORD = 11501,
  IDS_MC_FORMAT_NATIVE = 11591,
  IDS_MC_FORMAT_MIDI0 = 11593,
  IDS_MC_FORMAT_MIDI1 = 11594,
  IDS_MC_WAVE_OPEN_TITLE = 11763,
  IDS_MC_WAVE_OPEN_BUTTON = 11764,
  IDS_MC_WAVE_OPEN_FILTER = 11765,
  IDS_MC_WAVE_SAVE_TITLE = 11770,
  IDS_MC_WAVE_SAVE_BUTTON = 11771,
  IDS_MC_WAVE_SAVE_FILTER = 11773,
};

// Settings of the file dialogs.
#define MC_SECTION_OPEN "Settings\\Open"
#define MC_SECTION_WARNINGS "Settings\\Interface\\Warnings"

// A question the user may switch off: "DontWarn" and "Title" live in the
// section "Settings\Interface\Warnings\<text id>".
class MCWarnDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  MCWarnDialog(int titleId, int textId);
  // 1 at once when the question is switched off; otherwise asks and answers
  // 1 for OK, 0 for Cancel.
  virtual int OkToProceed();

  BOOL OnInitDialog() override;
  void OnOK() override;

  int GetDontWarn() const { return m_bDontWarn; }
  const CString& GetTitle() const { return m_strTitle; }
  const CString& GetText() const { return m_strText; }
  static CString SectionOf(int textId);

 protected:
  afx_msg void OnDestroy();
  int m_bDontWarn;
  int m_nKey;
  CString m_strTitle;
  CString m_strText;
};

// One line of text.
class MCInputDialog : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  MCInputDialog(int titleId, int promptId, int labelId);
  MCInputDialog(CString title, CString prompt, CString label);
  // Runs the dialog: value is the edit's text after OK and empty after
  // Cancel; the answer is the modal run's.
  virtual INT_PTR DoModalInput(CString& value);

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  afx_msg void OnDestroy();
  CString m_strTitle, m_strPrompt, m_strLabel, m_strValue;
};

// The password prompt. The typed text is shown masked, never traced and
// forgotten when the dialog ends.
class MCPasswordDialog : public CDialog {
 public:
  explicit MCPasswordDialog(CWnd* parent = nullptr);
  ~MCPasswordDialog() override;
  void SetPrompt(CString& prompt) { m_strPrompt = prompt; }
  // The password the entry must equal, byte for byte.
  void SetPassword(CString& password);
  // In place of a stored password: a test of the entry (a stored hash).
  void SetCheck(std::function<bool(const CString&)> check) { m_check = std::move(check); }
  // 1 without asking when there is no prompt or nothing to compare with;
  // otherwise asks until the entry is right (1) or the user cancels (0).
  int VerifyPassword();

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  CString m_strPrompt;
  CString m_strPassword;
  std::function<bool(const CString&)> m_check;
};

// The record quantisation settings ("Sequencer\Midi\Record").
class MCQuantizationDlg : public CDialog {
  DECLARE_MESSAGE_MAP()
 public:
  explicit MCQuantizationDlg(CWnd* parent = nullptr);
  int QuantizationEnabled() const { return m_bEnabled; }
  int GetPrimaryDiv() const { return m_nPrimary; }
  int GetSecondaryDiv() const { return m_nSecondary; }
  int GetQuantMode() const { return m_nMode; }
  int GetQuantPercent() const { return m_nPercent; }

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  afx_msg void OnDestroy();
  void ReadControls();
  CComboBox m_primaryList, m_secondaryList;
  CSliderCtrl m_percentSlider;
  int m_bEnabled = 0;
  int m_nPrimary = 4;
  int m_nSecondary = 0;
  int m_nMode = 0;
  int m_nPercent = 100;
};

// Save as: the native format or a standard MIDI file of type 0 or 1.
class MCSaveDialog : public CFileDialog {
  DECLARE_DYNAMIC(MCSaveDialog)
 public:
  enum { kNative = 0, kMidi0 = 1, kMidi1 = 2, kFormatCount = 3 };
  MCSaveDialog();
  // path: the proposed name on entry, the chosen full path after OK. 1 for OK.
  int GetSavePath(CString& path, int format, int replace);
  int GetSaveFormat() const { return m_nFormat; }
  // The format of a name by its extension; -1 for any other.
  static int GetSaveFormat(CString path);
  static const char* ExtensionOf(int format);

 protected:
  static UINT_PTR CALLBACK HookProc(HWND, UINT, WPARAM, LPARAM);
  void OnTypeChange(HWND child);
  int m_nFormat = 0;
  std::string m_strFilters;
};

// Open wave files, with an optional track and time at which to place them.
class MCWaveOpenDlg : public CFileDialog {
  DECLARE_DYNAMIC(MCWaveOpenDlg)
 public:
  MCWaveOpenDlg();
  // 1-based; 0 when not set.
  void SetTrack(int track) { m_nTrack = track - 1; }
  int GetTrack() const { return m_nTrack + 1; }
  void SetTime(MCTime& time) { m_time = time; }
  MCTime GetTime() const { return m_time; }
  // 1 for OK; the names are read with the path iteration.
  int DoOpen(CString& path, DWORD flags, DWORD timeFormat, UINT titleId, int withLocation);
  // The child dialog of the placement part while the dialog runs (tests).
  HWND GetLocationWindow() const { return m_hLocation; }
  MCTimeEdit& GetTimeEdit() { return m_timeEdit; }

 protected:
  static UINT_PTR CALLBACK HookProc(HWND, UINT, WPARAM, LPARAM);
  void InitLocation(HWND child);
  void FillControls();
  void ReadControls();
  int m_nTrack = -1;
  MCTime m_time;
  int m_nTimeFormat = -1;
  DWORD m_dwTimeFormat = 0;
  int m_bFilled = 0;
  int m_bLocation = 0;
  HWND m_hLocation = nullptr;
  CWnd m_location;
  MCTimeEdit m_timeEdit;
  std::string m_strFilters;
};

// Save a wave file.
class MCWaveSaveDlg : public CFileDialog {
  DECLARE_DYNAMIC(MCWaveSaveDlg)
 public:
  MCWaveSaveDlg();
  int DoSave(CString& path);

 protected:
  static UINT_PTR CALLBACK HookProc(HWND, UINT, WPARAM, LPARAM);
  std::string m_strFilters;
};

// Serves the document's save dialog and password prompt with the dialogs
// above (MCDocumentSeams.h); returns the previous implementation.
class MCDocumentDialogs;
MCDocumentDialogs* MCInstallSharedDialogs();
