// The MIDI In page of the sequencer category and its input-routing dialog.
#include "interface/controls/MCNoteEdit.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "kernwood/states/Preferences.h"
#include "preferences/PreferencesIds.h"
#include "preferences/SequencerPages.h"
#include "sequencer/MCSeqPreferences.h"

namespace {
// Shared by the MIDI In page and the CInputRouting dialog, which keep different keys in the same
// section.
const char kRecord[] = "Sequencer\\Midi\\Record";
const char kRecordFilter[] = "Sequencer\\Midi\\Record\\Filter";

// Replaces a bad value and does not clamp it: InRange(200, 0, 127, 60) gives 60, not 127. Both
// limits are themselves allowed.
int InRange(int value, int low, int high, int fallback) { return value < low || value > high ? fallback : value; }
}  // namespace

// ---------------------------------------------------------------------------
// MIDI In

IMPLEMENT_DYNCREATE(CPrefsPgMidiRecord, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgMidiRecord, MCPrefsPage)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_PREFS_RECORD_EVENTS, OnEventsChanged)
ON_LBN_SELCHANGE(IDC_PREFS_RECORD_DEVICE, OnChange)
ON_BN_CLICKED(IDC_PREFS_QUANTIZATION, OnQuantSettings)
ON_BN_CLICKED(IDC_PREFS_ROUTING, OnRecordConfig)
END_MESSAGE_MAP()

CPrefsPgMidiRecord::CPrefsPgMidiRecord() : MCPrefsPage(IDD_PREFS_MIDI_IN) {}

// The flag goes up only after the lists are attached and the settings loaded. Exchanges before
// that leave the quantization text alone, so the closing UpdateData(FALSE) is what first writes
// it.
BOOL CPrefsPgMidiRecord::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  m_devices.SubclassDeviceList(IDC_PREFS_RECORD_DEVICE, this, 0, 0);
  m_events.SubclassCheckList(IDC_PREFS_RECORD_EVENTS, this, 1);
  LoadPrefs();
  m_bInitialized = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CPrefsPgMidiRecord::LoadPrefs() {
  // Keeps OnEventsChanged quiet while rows are inserted and checked, as those steps send the same
  // notification as a click by the user.
  m_bLoaded = FALSE;
  m_events.DeleteAllItems();
  for (int i = 0;; ++i) {
    CString name;
    const int def = MCSeqPreferences::GetRecordEntry(name, i);
    if (name.IsEmpty()) break;
    const int value = LoadIntPreference(kRecordFilter, name, def);
    // System exclusive is always recorded as the engine reads it.
    if (name == "SysEx") continue;
    // As the "SysEx" entry gets no row, row numbers can fall behind i. That does no harm because
    // SavePrefs identifies rows by their text; it also means SavePrefs writes no "SysEx" key.
    const int row = m_events.InsertItem(m_events.GetItemCount(), name);
    m_events.SetCheck((UINT)row, value != 0);
  }
  // Quantization counts as enabled only with a mode other than 0 and a percentage above 0: mode 1
  // with 0 percent is shown as disabled. A missing percentage counts as 100.
  m_bQuantization = LoadIntPreference(kRecord, "Quantization Mode", 0) != 0 &&
                    LoadIntPreference(kRecord, "Quantization Percent", 100) > 0;
  m_devices.SetSelectedDevice(LoadIntPreference(kRecord, "Default Device", 0));
  m_bLoaded = TRUE;
}

void CPrefsPgMidiRecord::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  // The state text is output only, so there is nothing to fetch when saving.
  if (!m_bInitialized || pDX->m_bSaveAndValidate) return;
  CString text;
  text.LoadString(m_bQuantization ? IDS_PREFS_QUANT_ENABLED : IDS_PREFS_QUANT_DISABLED);
  SetDlgItemText(IDC_PREFS_QUANT_STATE, text);
}

void CPrefsPgMidiRecord::OnEventsChanged(NMHDR*, LRESULT* result) {
  if (m_bLoaded) SetModified();
  *result = 0;
}

void CPrefsPgMidiRecord::OnChange() { SetModified(); }

// The dialog stores its own keys and announces them; the page is not changed.
void CPrefsPgMidiRecord::OnQuantSettings() {
  // Cancel leaves the flag and the text as they are. After OK the flag is taken from the dialog,
  // and UpdateData(FALSE) has DoDataExchange write the matching text.
  MCQuantizationDlg dialog(this);
  if (dialog.DoModal() != IDOK) return;
  m_bQuantization = dialog.QuantizationEnabled();
  UpdateData(FALSE);
}

// The dialog loads its settings itself when it opens, but storing them is left to this caller and
// happens only after OK. They are written at once, without waiting for the page's SavePrefs. The
// object outlives its window, so its members can still be read here.
void CPrefsPgMidiRecord::OnRecordConfig() {
  CInputRouting dialog(this);
  if (dialog.DoModal() == IDOK) dialog.SaveSettings();
}

// Stores just the event filter and the device; quantization and routing are stored through their
// own dialogs. The lists are read directly, as DoDataExchange handles neither.
void CPrefsPgMidiRecord::SavePrefs() {
  UpdateData(TRUE);
  for (int row = 0; row < m_events.GetItemCount(); ++row)
    SaveIntPreference(kRecordFilter, m_events.GetItemText(row, 0), m_events.GetCheck((UINT)row) ? 1 : 0);
  SaveIntPreference(kRecord, "Default Device", m_devices.GetSelectedDevice());
}

// ---------------------------------------------------------------------------
// Input routing

BEGIN_MESSAGE_MAP(CInputRouting, CDialog)
ON_COMMAND_RANGE(IDC_ROUTING_OMNI, IDC_ROUTING_GUITAR_C, OnConfig)
END_MESSAGE_MAP()

CInputRouting::CInputRouting(CWnd* parent) : CDialog(IDD_INPUT_ROUTING, parent) {}

// The split edit is created with new in OnInitDialog and belongs to this object. It is released
// here, not when the window closes.
CInputRouting::~CInputRouting() { delete m_pSplit; }

void CInputRouting::LoadSettings() {
  m_nConfig = InRange(LoadIntPreference(kRecord, "Recording Configuration", 0), 0, 6, 0);
  m_nSplitPitch = InRange(LoadIntPreference(kRecord, "Split Pitch", 60), 0, 127, 60);
  // Channels are stored as 1 to 16 but held as the combo box position 0 to 15. The range test
  // works on the stored form, before the subtraction: a stored 16 gives 15, while a stored 0 falls
  // back to 2 and gives 1.
  m_nLowChannel = InRange(LoadIntPreference(kRecord, "Low Channel", 2), 1, 16, 2) - 1;
  m_bIgnoreDevice = LoadIntPreference(kRecord, "Ignore Device", 1) ? 1 : 0;
}

// Undoes the shift made in LoadSettings, so position 1 is stored as channel 2. Both methods must
// change together.
void CInputRouting::SaveSettings() const {
  SaveIntPreference(kRecord, "Recording Configuration", m_nConfig);
  SaveIntPreference(kRecord, "Split Pitch", m_nSplitPitch);
  SaveIntPreference(kRecord, "Low Channel", m_nLowChannel + 1);
  SaveIntPreference(kRecord, "Ignore Device", m_bIgnoreDevice);
}

// The controls are created and attached before m_bInitialized is raised, because DoDataExchange
// then uses them. The exchange made by the base call comes too early and is skipped by that flag.
BOOL CInputRouting::OnInitDialog() {
  CDialog::OnInitDialog();
  LoadSettings();
  m_pSplit = new MCNoteEdit;
  m_pSplit->SubclassNoteEdit(IDC_ROUTING_SPLIT, this, 0);
  m_pSplit->SetRange(0, 127);
  m_lowChannel.SubclassDlgItem(IDC_ROUTING_LOW, this);
  m_bInitialized = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CInputRouting::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bInitialized) return;
  // Gives 0 to 6 for the seven buttons, the same range that LoadSettings accepts.
  DDX_Radio(pDX, IDC_ROUTING_OMNI, m_nConfig);
  DDX_MCNoteEdit(pDX, IDC_ROUTING_SPLIT, m_nSplitPitch);
  DDX_CBIndex(pDX, IDC_ROUTING_LOW, m_nLowChannel);
  // The box asks the opposite of the member: it is checked when input is separated by device, that
  // is when m_bIgnoreDevice is 0. The local variable carries the inverted value in both
  // directions.
  int separate = !m_bIgnoreDevice;
  DDX_Check(pDX, IDC_ROUTING_DEVICES, separate);
  m_bIgnoreDevice = !separate;
  if (!pDX->m_bSaveAndValidate) ApplyEnabling();
}

// The split pitch matters for the two pitch splits (2 and 3) and the low channel for guitar A and
// B (4 and 5). Omni, poly and guitar C (0, 1 and 6) leave both greyed.
void CInputRouting::ApplyEnabling() {
  const BOOL split = m_nConfig == 2 || m_nConfig == 3;
  const BOOL guitar = m_nConfig == 4 || m_nConfig == 5;
  GetDlgItem(IDC_ROUTING_SPLIT_LABEL)->EnableWindow(split);
  m_pSplit->EnableWindow(split);
  GetDlgItem(IDC_ROUTING_LOW_LABEL)->EnableWindow(guitar);
  m_lowChannel.EnableWindow(guitar);
}

// The button's id is not needed, as UpdateData(TRUE) sets m_nConfig from the radio group. That
// exchange skips the enabling, so it is called here.
void CInputRouting::OnConfig(UINT) {
  UpdateData(TRUE);
  ApplyEnabling();
}
