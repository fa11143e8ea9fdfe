// The shared dialogs: their templates and texts, the warning, input,
// password and quantisation dialogs, and the document's save dialog and
// password prompt served through the document's seams.
#include "interface/dialogs/MCSharedDialogs.h"

#include <QApplication>
#include <QStyle>
#include <cstring>
#include <iterator>

#include "interface/document/MCDocumentSeams.h"
#include "kernwood/states/Preferences.h"
#include "kernwood/states/SCBase.h"
#include "platform/graphics_qt.h"
#include "sequencer/MCSeqPreferences.h"

namespace {

// The four pop-up templates share this style. DS_SETFONT makes the font fields of a template
// count, and DS_CENTER places the window, which is why their x and y can stay 0.
const DWORD kDialogStyle = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// Used for the combo boxes, the slider and one edit field as well as for buttons: WS_TABSTOP is
// what lets the Tab key reach a control.
const DWORD kButton = WS_VISIBLE | WS_TABSTOP;

// Each row gives class, text, id, style, extended style, then x, y, width and height in dialog
// units. The order of the rows is also the tab order, so moving a row changes how the keyboard
// walks the dialog. The empty texts are filled in by OnInitDialog.
const PfDialogItem kInputItems[] = {
    {"Static", nullptr, IDC_MC_INPUT_ICON, WS_VISIBLE | SS_ICON, 0, 7, 7, 21, 20},
    {"Static", "", IDC_MC_INPUT_PROMPT, WS_VISIBLE | SS_LEFT, 0, 36, 7, 180, 26},
    {"Static", "", IDC_MC_INPUT_LABEL, WS_VISIBLE | SS_LEFT, 0, 36, 38, 180, 8},
    {"Edit", "", IDC_MC_INPUT_EDIT, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 36, 48, 180, 12},
    {"Button", "OK", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 112, 68, 50, 14},
    {"Button", "Cancel", IDCANCEL, kButton | BS_PUSHBUTTON, 0, 166, 68, 50, 14},
};

const PfDialogItem kWarnItems[] = {
    {"Static", nullptr, IDC_MC_WARN_ICON, WS_VISIBLE | SS_ICON, 0, 7, 7, 21, 20},
    {"Static", "", IDC_MC_WARN_TEXT, WS_VISIBLE | SS_LEFT, 0, 36, 7, 180, 40},
    {"Button", "&Don't warn me about this again", IDC_MC_WARN_DONTWARN, kButton | BS_AUTOCHECKBOX, 0, 36, 52, 180, 10},
    {"Button", "OK", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 112, 70, 50, 14},
    {"Button", "Cancel", IDCANCEL, kButton | BS_PUSHBUTTON, 0, 166, 70, 50, 14},
};

const PfDialogItem kPasswordItems[] = {
    {"Static", "", IDC_MC_PASSWORD_PROMPT, WS_VISIBLE | SS_LEFT, 0, 7, 7, 200, 26},
    {"Edit", "", IDC_MC_PASSWORD_EDIT, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD, 0, 7, 36,
     200, 12},
    {"Button", "OK", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 103, 56, 50, 14},
    {"Button", "Cancel", IDCANCEL, kButton | BS_PUSHBUTTON, 0, 157, 56, 50, 14},
};

// The group boxes and captions have bare numbers as ids because no code here addresses them. The
// height of 100 of the two combo boxes includes the dropped-down list, not just the closed field.
const PfDialogItem kQuantizeItems[] = {
    {"Button", "Quantize", 11801, WS_VISIBLE | BS_GROUPBOX, 0, 7, 4, 110, 52},
    {"Button", "Note starting &times", IDC_MC_QUANT_TIMES, kButton | BS_AUTOCHECKBOX, 0, 14, 16, 96, 10},
    {"Button", "Note d&urations", IDC_MC_QUANT_DURATIONS, kButton | BS_AUTOCHECKBOX, 0, 14, 28, 96, 10},
    {"Button", "Other data t&ypes", IDC_MC_QUANT_OTHER, kButton | BS_AUTOCHECKBOX, 0, 14, 40, 96, 10},
    {"Button", "Resolution", 11802, WS_VISIBLE | BS_GROUPBOX, 0, 124, 4, 130, 52},
    {"Static", "Primary", 11809, WS_VISIBLE | SS_LEFT, 0, 130, 18, 40, 8},
    {"ComboBox", nullptr, IDC_MC_QUANT_PRIMARY, kButton | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 170, 16, 80, 100},
    {"Static", "Secondary", 11810, WS_VISIBLE | SS_LEFT, 0, 130, 36, 40, 8},
    {"ComboBox", nullptr, IDC_MC_QUANT_SECONDARY, kButton | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 170, 34, 80, 100},
    {"Button", "Amount", 11811, WS_VISIBLE | BS_GROUPBOX, 0, 7, 60, 247, 34},
    {"Static", "None", 11812, WS_VISIBLE | SS_LEFT, 0, 14, 74, 22, 8},
    {TRACKBAR_CLASS, nullptr, IDC_MC_QUANT_PERCENT, kButton | TBS_HORZ | TBS_AUTOTICKS, 0, 38, 71, 180, 16},
    {"Static", "100%", 11813, WS_VISIBLE | SS_LEFT, 0, 222, 74, 24, 8},
    {"Button", "OK", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 150, 100, 50, 14},
    {"Button", "Cancel", IDCANCEL, kButton | BS_PUSHBUTTON, 0, 204, 100, 50, 14},
};

// The order of these entries is part of the saved settings: MCQuantizationDlg stores a list
// position, not a text. An entry moved or inserted here would change the meaning of values already
// stored.
#define MC_DIVISIONS(id)                                                                                    \
  {id, "(1) Quarter Note"}, {id, "(2) 8th Note"}, {id, "(3) 8th Note Triplet"}, {id, "(4) 16th Note"},      \
      {id, "(5) 16th Note Quintuplet"}, {id, "(6) 16th Note Sextuplet"}, {id, "(7) 16th Note Septuplet"}, { \
    id, "(8) 32nd Note"                                                                                     \
  }
// "(0) None" has to come first in the secondary list, so that there the position equals the stored
// value. The primary list lacks it, so its position is one less than the stored value.
const PfDialogInit kQuantizeInit[] = {
    MC_DIVISIONS(IDC_MC_QUANT_PRIMARY),
    {IDC_MC_QUANT_SECONDARY, "(0) None"},
    MC_DIVISIONS(IDC_MC_QUANT_SECONDARY),
};
#undef MC_DIVISIONS

const PfDialogItem kLocationItems[] = {
    {"Button", "Location", 11766, WS_VISIBLE | BS_GROUPBOX, 0, 4, 2, 200, 30},
    {"Static", "Track", 11767, WS_VISIBLE | SS_LEFT, 0, 12, 16, 24, 8},
    {"ComboBox", nullptr, IDC_MC_WAVE_TRACK, kButton | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 40, 14, 40, 80},
    {"Static", "Time", 11768, WS_VISIBLE | SS_LEFT, 0, 92, 16, 24, 8},
    {"Edit", "", IDC_MC_WAVE_TIME, kButton | WS_BORDER | ES_AUTOHSCROLL, 0, 120, 14, 76, 12},
};

// The counts come from std::size, so a row added to an item table needs no change here. The last
// template is a captionless child window (WS_CHILD with DS_CONTROL) meant to sit inside another
// dialog, while the others are windows of their own.
const PfDialogTemplate kTemplates[] = {
    {IDD_MC_INPUT, kDialogStyle, 0, 0, 0, 224, 88, "Input", "Arial", 8, kInputItems, std::size(kInputItems), nullptr,
     0},
    {IDD_MC_WARN, kDialogStyle, 0, 0, 0, 224, 90, "Warning", "Arial", 8, kWarnItems, std::size(kWarnItems), nullptr, 0},
    {IDD_MC_PASSWORD, kDialogStyle, 0, 0, 0, 214, 76, "Password Required", "Arial", 8, kPasswordItems,
     std::size(kPasswordItems), nullptr, 0},
    {IDD_MC_QUANTIZE, kDialogStyle, 0, 0, 0, 261, 120, "Input Quantization Settings", "Arial", 8, kQuantizeItems,
     std::size(kQuantizeItems), kQuantizeInit, std::size(kQuantizeInit)},
    {IDD_MC_WAVE_LOCATION, DS_CONTROL | WS_CHILD | DS_SETFONT, 0, 0, 0, 210, 36, nullptr, "Arial", 8, kLocationItems,
     std::size(kLocationItems), nullptr, 0},
};

// In the format and filter texts, the part before the newline is the label shown and the part
// after it is the file pattern.
const PfStringEntry kSharedDialogStrings[] = {
    {IDS_MC_WRONG_PASSWORD, "The password you entered is incorrect."},
    {IDS_MC_FORMAT_NATIVE, "Vantrel Music File (*.qzm)\n*.qzm"},
    {IDS_MC_FORMAT_MIDI0, "Type 0 Midi File (*.mid)\n*.mid"},
    {IDS_MC_FORMAT_MIDI1, "Type 1 Midi File (*.mid)\n*.mid"},
    {IDS_MC_WAVE_OPEN_TITLE, "Open Wave File"},
    {IDS_MC_WAVE_OPEN_BUTTON, "Open"},
    {IDS_MC_WAVE_OPEN_FILTER, "Wave Files (*.wav)\n*.wav"},
    {IDS_MC_WAVE_SAVE_TITLE, "Save Wave File"},
    {IDS_MC_WAVE_SAVE_BUTTON, "Save"},
    {IDS_MC_WAVE_SAVE_FILTER, "Wave Files (*.wav)\n*.wav"},
};

// Ties the two tables to the lifetime of a static object: they are registered during static
// initialisation and taken out again on destruction. Both calls must use the same name, since it
// is the only key the removal has.
struct SharedDialogStringsRegistration {
  SharedDialogStringsRegistration() {
    RegisterDialogTable("interface-dialogs", kTemplates, std::size(kTemplates));
    RegisterStringTable("interface-dialogs", kSharedDialogStrings, std::size(kSharedDialogStrings));
  }
  ~SharedDialogStringsRegistration() {
    UnregisterDialogTable("interface-dialogs");
    UnregisterStringTable("interface-dialogs");
  }
};
// Statics of one file are built in the order of their definition, so this object has to stay below
// the tables it registers.
const SharedDialogStringsRegistration s_sharedDialogStrings;

CString LoadedDialogText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// A message-box icon of the style in a static icon control; the control
// keeps it until the dialog ends.
void ShowSystemIcon(CWnd* dialog, int id, QStyle::StandardPixmap which) {
  HWND control = ::GetDlgItem(dialog->m_hWnd, id);
  // Without an application object there is no style to ask for the picture; the dialog then simply
  // shows no icon.
  if (!control || !QApplication::instance()) return;
  const QImage image = QApplication::style()->standardIcon(which).pixmap(32, 32).toImage();
  if (image.isNull()) return;
  HICON icon = PfIconFromImage(image);
  // STM_SETICON hands back the icon the control had before. The control does not destroy it, so it
  // is destroyed here, and the new one stays until DropIcon or another call replaces it.
  HICON old = (HICON)::SendMessage(control, STM_SETICON, (WPARAM)icon, 0);
  if (old) DestroyIcon(old);
}

// Takes the icon out of the control by setting none, then destroys it. It has to run while the
// control still exists, so the dialogs call it from OnDestroy ahead of the base class.
void DropIcon(CWnd* dialog, int id) {
  HWND control = dialog->m_hWnd ? ::GetDlgItem(dialog->m_hWnd, id) : nullptr;
  if (!control) return;
  HICON old = (HICON)::SendMessage(control, STM_SETICON, 0, 0);
  if (old) DestroyIcon(old);
}

// Overwrites a string's bytes before it is let go.
void Wipe(CString& text) {
  if (text.IsEmpty()) return;
  const int length = text.GetLength();
  char* buffer = text.GetBuffer(length);
  // Writing through a volatile pointer keeps the compiler from dropping the loop as writes that
  // are never read.
  volatile char* p = buffer;
  for (int i = 0; i < length; ++i) p[i] = 0;
  text.ReleaseBuffer(0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Warning.

BEGIN_MESSAGE_MAP(MCWarnDialog, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

void MCWarnDialog::OnDestroy() {
  DropIcon(this, IDC_MC_WARN_ICON);
  CDialog::OnDestroy();
}

// Each warning gets a section of its own, named by its text id: text 512 ends in "\512". Two
// warnings with the same text therefore share one "don't warn" choice, whatever their titles.
CString MCWarnDialog::SectionOf(int textId) {
  CString section;
  section.Format("%s\\%d", MC_SECTION_WARNINGS, textId);
  return section;
}

MCWarnDialog::MCWarnDialog(int titleId, int textId) : CDialog(IDD_MC_WARN), m_nKey(textId) {
  // Any stored value other than 0 counts as set and is brought down to 1.
  m_bDontWarn = LoadIntPreference(SectionOf(textId), "DontWarn", 0) ? 1 : 0;
  m_strTitle = LoadedDialogText((UINT)titleId);
  m_strText = LoadedDialogText((UINT)textId);
}

// Returns 1 at once when the warning was turned off earlier, otherwise 1 only if the user presses
// OK. Cancel writes the preferences too, but with the old choice, because only OnOK reads the
// check box. If the dialog could not be shown, nothing is saved and the answer is 0.
int MCWarnDialog::OkToProceed() {
  if (m_bDontWarn) return 1;
  const INT_PTR result = DoModal();
  // The choice is kept only when the question was shown.
  if (result == IDOK || result == IDCANCEL) {
    const CString section = SectionOf(m_nKey);
    SaveIntPreference(section, "DontWarn", m_bDontWarn);
    SaveStringPreference(section, "Title", m_strTitle);
  }
  return result == IDOK ? 1 : 0;
}

BOOL MCWarnDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  ShowSystemIcon(this, IDC_MC_WARN_ICON, QStyle::SP_MessageBoxWarning);
  SetDlgItemText(IDC_MC_WARN_TEXT, m_strText);
  CheckDlgButton(IDC_MC_WARN_DONTWARN, m_bDontWarn ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

// The check box must be read before the dialog ends, since OkToProceed saves m_bDontWarn after the
// window has gone.
void MCWarnDialog::OnOK() {
  m_bDontWarn = IsDlgButtonChecked(IDC_MC_WARN_DONTWARN) == BST_CHECKED ? 1 : 0;
  EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// Input.

BEGIN_MESSAGE_MAP(MCInputDialog, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

MCInputDialog::MCInputDialog(int titleId, int promptId, int labelId)
    : CDialog(IDD_MC_INPUT),
      m_strTitle(LoadedDialogText((UINT)titleId)),
      m_strPrompt(LoadedDialogText((UINT)promptId)),
      m_strLabel(LoadedDialogText((UINT)labelId)) {}

// For texts put together at run time; the other constructor loads all three by id.
MCInputDialog::MCInputDialog(CString title, CString prompt, CString label)
    : CDialog(IDD_MC_INPUT), m_strTitle(title), m_strPrompt(prompt), m_strLabel(label) {}

// The value goes in as the initial text and comes back as the entry. Any result but OK empties it:
// "Verse" passed in and cancelled comes back as "", so a caller who needs the old text must keep a
// copy.
INT_PTR MCInputDialog::DoModalInput(CString& value) {
  m_strValue = value;
  const INT_PTR result = DoModal();
  value = result == IDOK ? m_strValue : CString();
  return result;
}

BOOL MCInputDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  ShowSystemIcon(this, IDC_MC_INPUT_ICON, QStyle::SP_MessageBoxInformation);
  SetDlgItemText(IDC_MC_INPUT_PROMPT, m_strPrompt);
  SetDlgItemText(IDC_MC_INPUT_LABEL, m_strLabel);
  SetDlgItemText(IDC_MC_INPUT_EDIT, m_strValue);
  return TRUE;
}

void MCInputDialog::OnOK() {
  GetDlgItemText(IDC_MC_INPUT_EDIT, m_strValue);
  EndDialog(IDOK);
}

void MCInputDialog::OnDestroy() {
  DropIcon(this, IDC_MC_INPUT_ICON);
  CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------
// Password.

MCPasswordDialog::MCPasswordDialog(CWnd* parent) : CDialog(IDD_MC_PASSWORD, parent) {}

MCPasswordDialog::~MCPasswordDialog() { Wipe(m_strPassword); }

// The old password is overwritten before the new one takes its place. The caller's own string is
// left as it is, so wiping that one is up to the caller.
void MCPasswordDialog::SetPassword(CString& password) {
  Wipe(m_strPassword);
  m_strPassword = password;
}

// Returns 1 without showing anything when there is no prompt, or when neither a password nor a
// check was set. Prompt and password or check must therefore be set before this call.
int MCPasswordDialog::VerifyPassword() {
  if (m_strPrompt.IsEmpty() || (m_strPassword.IsEmpty() && !m_check)) return 1;
  return DoModal() == IDOK ? 1 : 0;
}

BOOL MCPasswordDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_MC_PASSWORD_PROMPT, m_strPrompt);
  SetDlgItemText(IDC_MC_PASSWORD_EDIT, "");
  ::SendDlgItemMessage(m_hWnd, IDC_MC_PASSWORD_EDIT, EM_LIMITTEXT, 255, 0);
  return TRUE;
}

// A check function takes precedence over the stored password. The typed text is wiped as soon as
// it has been compared, before either branch runs. A wrong entry leaves the dialog open, so the
// user can try again until Cancel ends it.
void MCPasswordDialog::OnOK() {
  CString entry;
  GetDlgItemText(IDC_MC_PASSWORD_EDIT, entry);
  const bool right = m_check ? m_check(entry) : (!m_strPassword.IsEmpty() && entry == m_strPassword);
  Wipe(entry);
  if (right) {
    SetDlgItemText(IDC_MC_PASSWORD_EDIT, "");
    EndDialog(IDOK);
    return;
  }
  AfxMessageBox(IDS_MC_WRONG_PASSWORD, MB_OK | MB_ICONEXCLAMATION);
  // The wrong entry is cleared for the next try.
  SetDlgItemText(IDC_MC_PASSWORD_EDIT, "");
  // The message box took the focus, so it is given back to the field for typing.
  if (HWND edit = ::GetDlgItem(m_hWnd, IDC_MC_PASSWORD_EDIT)) ::SetFocus(edit);
}

// ---------------------------------------------------------------------------
// Quantisation.

BEGIN_MESSAGE_MAP(MCQuantizationDlg, CDialog)
ON_WM_DESTROY()
END_MESSAGE_MAP()

MCQuantizationDlg::MCQuantizationDlg(CWnd* parent) : CDialog(IDD_MC_QUANTIZE, parent) {}

// The list and slider objects must be attached to their windows before anything is set through
// them. Values are then loaded, limited and shown, in that order, so that the selections below
// cannot fall outside the lists.
BOOL MCQuantizationDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_primaryList.SubclassDlgItem(IDC_MC_QUANT_PRIMARY, this);
  m_secondaryList.SubclassDlgItem(IDC_MC_QUANT_SECONDARY, this);
  m_percentSlider.SubclassDlgItem(IDC_MC_QUANT_PERCENT, this);
  m_nPrimary =
      LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Division 1", MCSeqPreferences::kDefaultQuantizeDivision1);
  m_nSecondary =
      LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Division 2", MCSeqPreferences::kDefaultQuantizeDivision2);
  m_nMode = LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Mode", MCSeqPreferences::kDefaultQuantizeMode);
  m_nPercent = LoadIntPreference(SEQ_SECTION_RECORD, "Quantization Percent", MCSeqPreferences::kDefaultQuantizePercent);
  // Values out of the lists' ranges show as the nearest entry.
  m_nPrimary = std::min(std::max(m_nPrimary, 1), 8);
  m_nSecondary = std::min(std::max(m_nSecondary, 0), 8);
  m_nPercent = std::min(std::max(m_nPercent, 0), 100);
  // The mode is a set of bits: 1 for starting times, 2 for durations, 4 for other data. A stored 5
  // ticks the first and the third box.
  CheckDlgButton(IDC_MC_QUANT_TIMES, (m_nMode & 1) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_MC_QUANT_DURATIONS, (m_nMode & 2) ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_MC_QUANT_OTHER, (m_nMode & 4) ? BST_CHECKED : BST_UNCHECKED);
  m_percentSlider.SetRange(0, 100, TRUE);
  m_percentSlider.SetTicFreq(10);
  m_percentSlider.SetPos(m_nPercent);
  // Stored primary values run from 1 to 8 and list positions from 0 to 7: a stored 4 selects
  // position 3, "(4) 16th Note". The secondary value needs no shift because of its "(0) None"
  // entry.
  m_primaryList.SetCurSel(m_nPrimary - 1);
  m_secondaryList.SetCurSel(m_nSecondary);
  // Reading back at once also sets m_bEnabled, which is not stored but worked out from the mode
  // and the percentage.
  ReadControls();
  return TRUE;
}

// Brings the members in line with the controls, for both OnInitDialog and OnOK. A list without a
// selection reports a negative position, and the member then keeps its earlier value.
void MCQuantizationDlg::ReadControls() {
  const int times = IsDlgButtonChecked(IDC_MC_QUANT_TIMES) == BST_CHECKED;
  const int durations = IsDlgButtonChecked(IDC_MC_QUANT_DURATIONS) == BST_CHECKED;
  const int other = IsDlgButtonChecked(IDC_MC_QUANT_OTHER) == BST_CHECKED;
  const int secondary = m_secondaryList.GetCurSel();
  const int primary = m_primaryList.GetCurSel();
  if (secondary >= 0) m_nSecondary = secondary;
  if (primary >= 0) m_nPrimary = primary + 1;
  m_nPercent = std::min(std::max(m_percentSlider.GetPos(), 0), 100);
  // Each flag is 0 or 1, so the sum packs the bits that OnInitDialog takes apart: times and
  // durations without other data give 1 + 2 = 3.
  m_nMode = times | durations * 2 | other * 4;
  // With no kind of data ticked, or an amount of 0 percent, quantising would change nothing, so it
  // counts as off.
  m_bEnabled = m_nMode != 0 && m_nPercent > 0;
}

// Values that were limited on loading are written back in their limited form. Cancel does not come
// through here, so it leaves the preferences alone.
void MCQuantizationDlg::OnOK() {
  ReadControls();
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Division 1", m_nPrimary);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Division 2", m_nSecondary);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Mode", m_nMode);
  SaveIntPreference(SEQ_SECTION_RECORD, "Quantization Percent", m_nPercent);
  // Sent only after all four values are saved, so that a handler of this state that reads the
  // preferences finds the new ones.
  SCPrefs* changed = new SCPrefs(1600);
  changed->Apply(nullptr);
  EndDialog(IDOK);
}

// Runs ahead of the base class. A control that was never attached has no window and is skipped.
void MCQuantizationDlg::OnDestroy() {
  // The controls' objects let go of their windows with the dialog.
  for (CWnd* control : {(CWnd*)&m_primaryList, (CWnd*)&m_secondaryList, (CWnd*)&m_percentSlider})
    if (control->m_hWnd) control->UnsubclassWindow();
  CDialog::OnDestroy();
}

// ---------------------------------------------------------------------------
// The document's dialogs.

namespace {

// Holds no state: each call makes a dialog of its own, so one shared object can serve all
// documents.
class SharedDocumentDialogs : public MCDocumentDialogs {
 public:
  BOOL GetSavePath(CString& path, int& format, BOOL replace) override {
    MCSaveDialog dialog;
    // On a cancel the format is not taken from the dialog.
    if (!dialog.GetSavePath(path, format, replace)) return FALSE;
    format = dialog.GetSaveFormat();
    return TRUE;
  }
  // No password is given to the dialog, only the check, so the caller's function decides whether
  // an entry is right. An empty prompt gives TRUE without a question, as VerifyPassword has it.
  BOOL PromptPassword(const CString& prompt, const std::function<bool(const CString&)>& check) override {
    MCPasswordDialog dialog;
    CString text = prompt;
    dialog.SetPrompt(text);
    dialog.SetCheck(check);
    return dialog.VerifyPassword() ? TRUE : FALSE;
  }
};

}  // namespace

// The object is made on the first call and lives until the process ends, so the pointer handed
// over stays valid. The result is the set of dialogs installed before, which lets a caller put
// them back.
MCDocumentDialogs* MCInstallSharedDialogs() {
  static SharedDocumentDialogs dialogs;
  return MCSetDocumentDialogs(&dialogs);
}
