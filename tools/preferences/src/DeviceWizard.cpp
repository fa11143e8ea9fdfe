// The device wizard and its four forms.
#include "preferences/DeviceWizard.h"

#include "interface/registry/MCUtilities.h"
#include "kernwood/states/Preferences.h"
#include "platform/debug.h"
#include "portlane/CMDDevice.h"
#include "portlane/CPortlane.h"
#include "preferences/PreferencesIds.h"
#include "preferences/SequencerPages.h"
#include "sequencer/MCSeqPreferences.h"

namespace {
// These sections tie InitForm to SaveForm: a form reads its keys from one of them and writes them
// back to the same one, so a changed path must hold for both.
const char kWizPlay[] = "Sequencer\\Midi\\Play";
const char kWizThru[] = "Sequencer\\Midi\\Thru";
const char kWizWave[] = "Sequencer\\WaveAudio";
}  // namespace

CString PrefsSoundPath(const char* name) { return MCGetAppPath("Sounds") + "/" + name; }

// ---------------------------------------------------------------------------
// MCWizardForm

IMPLEMENT_DYNAMIC(MCWizardForm, CDialog)

MCWizardForm::MCWizardForm(UINT templateId) : CDialog(templateId), m_nTemplate(templateId) {}

// The template is copied by value so that the style changes touch only the copy. InitForm runs
// last because the forms subclass their controls there, and those exist only once the window is
// made.
BOOL MCWizardForm::CreateForm(CWnd* parent) {
  LPCDLGTEMPLATE found = PfFindDialogTemplate(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nTemplate));
  if (!found) return FALSE;
  PfDialogTemplate child = *found;
  // A child that starts hidden.
  child.style =
      (child.style & ~(DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE)) | WS_CHILD | DS_CONTROL;
  if (!CreateIndirect(&child, parent)) return FALSE;
  InitForm();
  return TRUE;
}

// ---------------------------------------------------------------------------
// MCDeviceWizard

BEGIN_MESSAGE_MAP(MCDeviceWizard, CDialog)
ON_BN_CLICKED(IDC_WIZARD_BACK, OnPrevious)
ON_BN_CLICKED(IDC_WIZARD_NEXT, OnNext)
END_MESSAGE_MAP()

MCDeviceWizard::MCDeviceWizard(CWnd* parent) : CDialog(IDD_DEVICE_WIZARD, parent) {
  // An absent key counts as a first run. Only the classes are noted here; OnInitDialog makes the
  // windows. The order of the AddForm calls is the order in which the forms are shown.
  if (LoadIntPreference("Settings", "FirstRun", 1)) {
    m_bFirstRun = TRUE;
    AddForm(RUNTIME_CLASS(CWizardPgWelcome));
  }
  AddForm(RUNTIME_CLASS(CWizardPgMidiPlay));
  AddForm(RUNTIME_CLASS(CWizardPgThru));
  AddForm(RUNTIME_CLASS(CWizardPgWave));
}

// The wizard owns its form objects, as PostNcDestroy of a form is empty and deletes nothing. The
// window goes first, so no control still uses the title font when it is deleted.
MCDeviceWizard::~MCDeviceWizard() {
  if (m_hWnd) DestroyWindow();
  for (MCWizardForm* form : m_forms) delete form;
  delete m_pTitleFont;
}

// A class must be added before DoWizard, because OnInitDialog walks the list once.
void MCDeviceWizard::AddForm(CRuntimeClass* formClass) { m_classes.push_back(formClass); }

int MCDeviceWizard::DoWizard(int captionId, int second) {
  if (captionId != -1) m_nCaption = captionId;
  if (second != -1) m_nSecond = second;
  return (int)DoModal();
}

BOOL MCDeviceWizard::OnInitDialog() {
  CDialog::OnInitDialog();
  // The initial caption id of 0 leaves the caption that the template gives.
  if (m_nCaption > 0) {
    CString caption;
    caption.LoadString((UINT)m_nCaption);
    SetWindowText(caption);
  }
  // SetImage searches the current resource module, so the switch must surround it. It is undone
  // only when it succeeded.
  const bool module = SetResourceModule("Preferences.DLL") != nullptr;
  m_picture.SubclassDlgItem(IDC_WIZARD_PICTURE, this);
  m_picture.SetImage(IDB_WIZARD_PICTURE);
  if (module) ResetResourceModule();
  // The hidden placeholder marks where the forms go. Its rectangle comes in screen coordinates and
  // is converted to the wizard's own; only the top left corner is used, as each form keeps its
  // template size.
  if (CWnd* place = GetDlgItem(IDC_WIZARD_PLACE)) {
    place->GetWindowRect(&m_formRect);
    ScreenToClient(&m_formRect);
    place->ShowWindow(SW_HIDE);
  }
  LOGFONT lf{};
  LoadFontPreference("Settings\\Font", "Large Font", "Times New Roman", -24, 1, 1, 0, DEFAULT_CHARSET, lf);
  m_pTitleFont = new CFont;
  m_pTitleFont->CreateFontIndirect(&lf);
  GetDlgItem(IDC_WIZARD_TITLE)->SetFont(m_pTitleFont);
  for (CRuntimeClass* formClass : m_classes) {
    auto* form = dynamic_cast<MCWizardForm*>(formClass->CreateObject());
    // A form whose window cannot be made is left out.
    if (!form || !form->CreateForm(this)) {
      delete form;
      continue;
    }
    form->SetWindowPos(nullptr, m_formRect.left, m_formRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_forms.push_back(form);
  }
  // Without a form there is nothing to show, so the dialog ends as cancelled; m_pCurrent stays
  // null and m_bInitialized stays FALSE.
  if (m_forms.empty()) {
    AfxMessageBox(IDS_WIZARD_NO_FORMS, MB_ICONEXCLAMATION);
    EndDialog(IDCANCEL);
    return TRUE;
  }
  if (m_bFirstRun)
    if (CPortlane* portlane = CPortlane::GetPortlane())
      portlane->PlayWaveFile(PrefsSoundPath("intro.wav"), 0, nullptr, 0);
  // DisplayForm comes first because UpdateButtons works from m_pCurrent. The flag must be set
  // before UpdateData, or DoDataExchange would return early and the forms would never receive the
  // values their InitForm read.
  DisplayForm(m_forms.front());
  UpdateButtons();
  m_bInitialized = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

// One exchange on the wizard is passed on to every form. The base OnInitDialog already triggers an
// exchange before any form exists; the flag holds that one back.
void MCDeviceWizard::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bInitialized) return;
  for (MCWizardForm* form : m_forms) form->UpdateData(pDX->m_bSaveAndValidate);
}

int MCDeviceWizard::IndexOf(MCWizardForm* form) const {
  for (size_t i = 0; i < m_forms.size(); ++i)
    if (m_forms[i] == form) return (int)i;
  return -1;
}

// A null form hides the current one and clears the title. The old form is disabled as well as
// hidden, and enabled again when it returns.
void MCDeviceWizard::DisplayForm(MCWizardForm* form) {
  if (form == m_pCurrent) return;
  if (m_pCurrent) {
    m_pCurrent->ShowWindow(SW_HIDE);
    m_pCurrent->EnableWindow(FALSE);
  }
  if (form) {
    form->ShowWindow(SW_SHOWNA);
    form->EnableWindow(TRUE);
  }
  m_pCurrent = form;
  SetDlgItemText(IDC_WIZARD_TITLE, form ? form->GetTitle() : CString());
}

void MCDeviceWizard::UpdateButtons() {
  CWnd* back = GetDlgItem(IDC_WIZARD_BACK);
  CWnd* next = GetDlgItem(IDC_WIZARD_NEXT);
  if (m_forms.empty()) {
    back->EnableWindow(FALSE);
    next->EnableWindow(FALSE);
    return;
  }
  // With four forms, index 0 disables Back and shows "Next >"; index 3 equals 4 - 1, so the button
  // becomes "Finish". OnNext relies on m_bOnLast, so this must run after each change of form.
  const int index = IndexOf(m_pCurrent);
  back->EnableWindow(index > 0);
  m_bOnLast = index == FormCount() - 1;
  next->SetWindowText(m_bOnLast ? "Finish" : "Next >");
}

// The same button moves on or finishes. Moving does not read the controls: the hidden windows keep
// their edits until OnFinish collects them.
void MCDeviceWizard::OnNext() {
  if (m_bOnLast) {
    OnFinish();
    return;
  }
  const int index = IndexOf(m_pCurrent);
  if (index + 1 < FormCount()) DisplayForm(m_forms[(size_t)index + 1]);
  UpdateButtons();
}

void MCDeviceWizard::OnPrevious() {
  const int index = IndexOf(m_pCurrent);
  if (index > 0) DisplayForm(m_forms[(size_t)index - 1]);
  UpdateButtons();
}

// Every form saves, also those never shown.
void MCDeviceWizard::OnFinish() {
  // UpdateData must precede SaveForm, which writes the members and not the controls.
  for (MCWizardForm* form : m_forms) {
    form->UpdateData(TRUE);
    form->SaveForm();
  }
  EndDialog(IDOK);
}

// Nothing is saved; a format tried on the wave form is put back.
void MCDeviceWizard::OnCancel() {
  // The wave form is the only one whose test changes a setting that must be undone here; the
  // others write their settings in SaveForm alone.
  for (MCWizardForm* form : m_forms)
    if (auto* wave = dynamic_cast<CWizardPgWave*>(form)) wave->RestoreFormat();
  CDialog::OnCancel();
}

// ---------------------------------------------------------------------------
// The forms

IMPLEMENT_DYNCREATE(CWizardPgWelcome, MCWizardForm)
CWizardPgWelcome::CWizardPgWelcome() : MCWizardForm(IDD_WIZARD_WELCOME) {}

// OnInitDialog makes the forms through CreateObject, which needs this macro and a constructor
// without arguments.
IMPLEMENT_DYNCREATE(CWizardPgMidiPlay, MCWizardForm)
BEGIN_MESSAGE_MAP(CWizardPgMidiPlay, MCWizardForm)
ON_BN_CLICKED(IDC_WIZARD_MIDI_TEST, OnTest)
ON_BN_CLICKED(IDC_WIZARD_MIDI_PROPS, OnProperties)
END_MESSAGE_MAP()

CWizardPgMidiPlay::CWizardPgMidiPlay() : MCWizardForm(IDD_WIZARD_MIDI) {}

// The device is only read into the member here; the list shows it at the wizard's next exchange.
void CWizardPgMidiPlay::InitForm() {
  m_nDevice = LoadIntPreference(kWizPlay, "Default Device", 0);
  m_devices.SubclassDeviceList(IDC_WIZARD_MIDI_DEVICE, this, 1, 0);
  m_test.AutoLoad(IDC_WIZARD_MIDI_TEST, this);
  m_test.SetTransparentColor(0xFF0000);
}

void CWizardPgMidiPlay::DoDataExchange(CDataExchange* pDX) {
  MCWizardForm::DoDataExchange(pDX);
  // Creating the window triggers an exchange before InitForm has run. The list is not subclassed
  // then and the members do not hold the profile yet, so that exchange is skipped.
  if (!m_devices.m_hWnd) return;
  if (pDX->m_bSaveAndValidate)
    m_nDevice = m_devices.GetSelectedDevice();
  else
    m_devices.SetSelectedDevice(m_nDevice);
}

// The list is asked directly, since m_nDevice is refreshed only by an exchange.
void CWizardPgMidiPlay::OnTest() { PrefsTestNote(m_devices.GetSelectedDevice(), 500); }

void CWizardPgMidiPlay::OnProperties() {
  MCDeviceProperties properties(nullptr);
  properties.DoDevice(m_devices.GetSelectedDevice());
}

void CWizardPgMidiPlay::SaveForm() { SaveIntPreference(kWizPlay, "Default Device", m_nDevice); }

IMPLEMENT_DYNCREATE(CWizardPgThru, MCWizardForm)
BEGIN_MESSAGE_MAP(CWizardPgThru, MCWizardForm)
ON_COMMAND_RANGE(IDC_WIZARD_THRU_NONE, IDC_WIZARD_THRU_MANUAL, OnModeRange)
ON_BN_CLICKED(IDC_WIZARD_THRU_TEST, OnTest)
END_MESSAGE_MAP()

CWizardPgThru::CWizardPgThru() : MCWizardForm(IDD_WIZARD_THRU) {}

void CWizardPgThru::InitForm() {
  // An absent "Enabled" means off, as the engine reads it.
  const int enabled = LoadIntPreference(kWizThru, "Enabled", MCSeqPreferences::kDefaultThruEnabled);
  const int autoSelect = LoadIntPreference(kWizThru, "AutoSetSelect", 1);
  const int autoRecord = LoadIntPreference(kWizThru, "AutoSetRecord", 1);
  m_nDevice = LoadIntPreference(kWizThru, "Device", 0);
  m_nChannel = LoadIntPreference(kWizThru, "Channel", 0);
  // The channel is used as a combo index, so a stored 17 or -1 falls back to 0.
  if (m_nChannel < 0 || m_nChannel > 16) m_nChannel = 0;
  // Disabled gives 0 whatever the other keys say. Enabled with either automatic key set gives 1,
  // with neither gives 2. SaveForm writes both automatic keys alike, so a profile with just one of
  // them set has both set after Finish.
  m_nMode = !enabled ? 0 : (autoSelect || autoRecord) ? 1 : 2;
  m_devices.SubclassDeviceList(IDC_WIZARD_THRU_DEVICE, this, 1, 0);
  m_test.AutoLoad(IDC_WIZARD_THRU_TEST, this);
  m_test.SetTransparentColor(0xFF0000);
}

void CWizardPgThru::DoDataExchange(CDataExchange* pDX) {
  MCWizardForm::DoDataExchange(pDX);
  if (!m_devices.m_hWnd) return;
  DDX_Radio(pDX, IDC_WIZARD_THRU_NONE, m_nMode);
  DDX_CBIndex(pDX, IDC_WIZARD_THRU_CHANNEL, m_nChannel);
  if (pDX->m_bSaveAndValidate) {
    m_nDevice = m_devices.GetSelectedDevice();
    return;
  }
  m_devices.SetSelectedDevice(m_nDevice);
  // The loop takes in every id from the test button to the second label, so these ids must stay
  // consecutive; ids without a control are skipped. The controls are usable in manual mode only.
  for (int id = IDC_WIZARD_THRU_TEST; id <= (int)IDC_WIZARD_THRU_LABEL2; ++id)
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(m_nMode == 2);
}

// Reading first takes in the clicked mode along with the device and channel; writing back then
// updates the enabling without losing those choices.
void CWizardPgThru::OnModeRange(UINT) {
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CWizardPgThru::OnTest() { PrefsTestNote(m_devices.GetSelectedDevice(), 500); }

void CWizardPgThru::SaveForm() {
  // The running engine is switched at once, if there is one; the keys are written either way.
  if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->EnableMidiThru(m_nMode > 0);
  SaveIntPreference(kWizThru, "Enabled", m_nMode > 0);
  SaveIntPreference(kWizThru, "AutoSetRecord", m_nMode == 1);
  SaveIntPreference(kWizThru, "AutoSetSelect", m_nMode == 1);
  SaveIntPreference(kWizThru, "Device", m_nDevice);
  SaveIntPreference(kWizThru, "Channel", m_nChannel);
}

IMPLEMENT_DYNCREATE(CWizardPgWave, MCWizardForm)
BEGIN_MESSAGE_MAP(CWizardPgWave, MCWizardForm)
ON_BN_CLICKED(IDC_WIZARD_WAVE_TEST, OnTest)
END_MESSAGE_MAP()

CWizardPgWave::CWizardPgWave() : MCWizardForm(IDD_WIZARD_WAVE) {}

void CWizardPgWave::InitForm() {
  m_nDevice = LoadIntPreference(kWizWave, "Default Output Device", 0);
  m_nFormat = LoadIntPreference(kWizWave, "Default Output Format", 9);
  // A code outside 0..13, such as 14, has the rate group -1 and becomes 9. The start format is
  // taken after this correction, so RestoreFormat gets a valid code. It is the profile's format,
  // not one asked from the device.
  if (PrefsWaveRateGroup(m_nFormat) < 0) m_nFormat = 9;
  m_nFormatAtStart = m_nFormat;
  m_devices.SubclassDeviceList(IDC_WIZARD_WAVE_DEVICE, this, 4, 0);
  m_test.AutoLoad(IDC_WIZARD_WAVE_TEST, this);
  m_test.SetTransparentColor(0xFF0000);
}

void CWizardPgWave::DoDataExchange(CDataExchange* pDX) {
  MCWizardForm::DoDataExchange(pDX);
  if (!m_devices.m_hWnd) return;
  // The combo index is itself the format code, so the entries must stand in code order. No
  // selection reads as -1 and becomes 9.
  DDX_CBIndex(pDX, IDC_WIZARD_WAVE_FORMAT, m_nFormat);
  if (pDX->m_bSaveAndValidate) {
    if (m_nFormat < 0) m_nFormat = 9;
    m_nDevice = m_devices.GetSelectedDevice();
  } else {
    m_devices.SetSelectedDevice(m_nDevice);
  }
}

// Without an engine there is nobody to refuse the format, so this counts as success.
BOOL CWizardPgWave::ApplyFormat(int code) {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return TRUE;
  MD_DevFormat format{};
  CMDDevice::FillFormat(&format, code);
  if (portlane->SetDeviceFormat(MD_KIND_WAVE, MD_DIR_OUTPUT, MD_ALL_DEVICES, &format)) return TRUE;
  AfxMessageBox(IDS_PREFS_WAVE_OUT_REFUSED, MB_ICONEXCLAMATION);
  return FALSE;
}

void CWizardPgWave::RestoreFormat() {
  // The device is touched only after a test; clearing the flag makes a second call do nothing.
  if (m_bTested) ApplyFormat(m_nFormatAtStart);
  m_bTested = FALSE;
}

void CWizardPgWave::OnTest() {
  // The exchange comes first because the format and device are used from the members. The flag is
  // set even if the format is then refused, and the sound is played in that case too.
  UpdateData(TRUE);
  m_bTested = TRUE;
  ApplyFormat(m_nFormat);
  if (CPortlane* portlane = CPortlane::GetPortlane())
    portlane->PlayWaveFile(PrefsSoundPath("test.wav"), m_nDevice, nullptr, 0);
}

// The keys are written even when the device layer refuses the format.
void CWizardPgWave::SaveForm() {
  // The result of ApplyFormat is not passed on, so after a refusal the user sees the message and
  // the wizard still ends with IDOK.
  SaveIntPreference(kWizWave, "Default Output Device", m_nDevice);
  SaveIntPreference(kWizWave, "Default Output Format", m_nFormat);
  ApplyFormat(m_nFormat);
}
