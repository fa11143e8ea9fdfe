// The tip of the day dialog and its tips file.
#include "app/CTipOfTheDay.h"

#include "app/MCTipsFile.h"
#include "platform/dialogs.h"

namespace {

const DWORD kTipModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// Close uses IDOK, so it arrives in OnOK. The buttons share a row: Next Tip ends at 126 + 50 =
// 176, four units before Close, which ends at 230 and leaves a margin of 10.
const PfDialogItem kTipItems[] = {
    {"Static", "Did you know...", IDC_TIP_HEADING, WS_VISIBLE | SS_LEFT, 0, 10, 8, 220, 12},
    {"Static", "", IDC_TIP_TEXT, WS_VISIBLE | SS_LEFT | WS_BORDER, 0, 10, 24, 220, 72},
    {"Button", "&Show tips at startup", IDC_TIP_STARTUP, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 10, 104, 110,
     12},
    {"Button", "&Next Tip", IDC_TIP_NEXT, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 126, 102, 50, 14},
    {"Button", "Close", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 180, 102, 50, 14},
};

const PfDialogTemplate kTipTemplates[] = {
    {IDD_TIP_OF_THE_DAY, kTipModal, 0, 0, 0, 240, 124, "Tip of the Day", "Arial", 8, kTipItems, std::size(kTipItems),
     nullptr, 0},
};

const PfStringEntry kTipStrings[] = {
    {IDS_TIP_UNREADABLE, "The tips file \"%s\" could not be read."},
};

}  // namespace

void AppTipResources() {
  // The static initializer runs once, so each dialog can call this without registering the tables
  // again.
  static const bool registered = [] {
    RegisterDialogTable("corvale-tips", kTipTemplates, std::size(kTipTemplates));
    RegisterStringTable("corvale-tips", kTipStrings, std::size(kTipStrings));
    return true;
  }();
  (void)registered;
}

BEGIN_MESSAGE_MAP(CTipOfTheDay, CDialog)
ON_BN_CLICKED(IDC_TIP_NEXT, OnNextTip)
END_MESSAGE_MAP()

CTipOfTheDay::CTipOfTheDay(const char* tipsFile, int tipNumber, BOOL showAtStartup, CWnd* owner)
    : CDialog(IDD_TIP_OF_THE_DAY, owner),
      m_file(tipsFile ? tipsFile : ""),
      m_nTip(tipNumber),
      m_bShowAtStartup(showAtStartup ? TRUE : FALSE) {
  AppTipResources();
  // The tips are read once here; later changes to the file don't show in an open dialog.
  m_tips = ReadTips(m_file);
  // A number the file does not reach (it has fewer tips now) starts again at 1.
  if (m_nTip < 1 || m_nTip > (int)m_tips.size()) m_nTip = 1;
}

std::vector<std::string> CTipOfTheDay::ReadTips(const char* path) { return MCReadTipsFile(path); }

BOOL CTipOfTheDay::OnInitDialog() {
  CDialog::OnInitDialog();
  CheckDlgButton(IDC_TIP_STARTUP, m_bShowAtStartup ? BST_CHECKED : BST_UNCHECKED);
  // With one tip or none there is no next one.
  if (CWnd* next = GetDlgItem(IDC_TIP_NEXT)) next->EnableWindow(m_tips.size() > 1);
  ShowTip();
  return TRUE;
}

// Expects m_nTip to count from 1 and lie within the list, which the constructor and OnNextTip
// ensure. An empty list shows the message with the file name instead.
void CTipOfTheDay::ShowTip() {
  CString text;
  if (m_tips.empty()) {
    CString format;
    format.LoadString(IDS_TIP_UNREADABLE);
    text.Format(format, (const char*)m_file);
  } else {
    text = m_tips[(size_t)m_nTip - 1].c_str();
  }
  SetDlgItemText(IDC_TIP_TEXT, text);
}

void CTipOfTheDay::OnNextTip() {
  if (m_tips.empty()) return;
  // Wraps after the last tip: of three, 2 leads to 3 and 3 back to 1.
  m_nTip = m_nTip >= (int)m_tips.size() ? 1 : m_nTip + 1;
  ShowTip();
}

void CTipOfTheDay::ReadBox() { m_bShowAtStartup = IsDlgButtonChecked(IDC_TIP_STARTUP) == BST_CHECKED; }

void CTipOfTheDay::OnOK() {
  // The box is read while the dialog's window still exists.
  ReadBox();
  CDialog::OnOK();
}

// Cancelling keeps the state of the box too, so the startup choice counts however the dialog is
// closed.
void CTipOfTheDay::OnCancel() {
  ReadBox();
  CDialog::OnCancel();
}
