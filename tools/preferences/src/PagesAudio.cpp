// The WAV Audio and Metronome pages of the sequencer category.
#include "interface/controls/MCNoteEdit.h"
#include "interface/controls/MCSpinEdit.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/states/Preferences.h"
#include "platform/debug.h"
#include "portlane/CMDDevice.h"
#include "portlane/CPortlane.h"
#include "preferences/Preferences.h"
#include "preferences/PreferencesIds.h"
#include "preferences/SequencerPages.h"

namespace {
// LoadPrefs and SavePrefs of a page must use the same section and value names, or a saved setting
// is not found again.
const char kWave[] = "Sequencer\\WaveAudio";
const char kMetronome[] = "Sequencer\\Midi\\Metronome";
// The highest wave format code. Codes run from 0 to 13 and equal the row numbers of the output
// format list, so a new format also has to be placed in PrefsWaveRateGroup.
const int kLastFormat = 13;

// Replaces an out-of-range value by the fallback and does not clamp it: Within(200, 0, 127, 48)
// gives 48, not 127. Both ends of the range are accepted.
int Within(int value, int low, int high, int fallback) { return value < low || value > high ? fallback : value; }

// Sets the wave format of every device of a direction; FALSE when refused.
BOOL SetWaveFormat(int direction, int code, UINT refusedId) {
  CPortlane* portlane = CPortlane::GetPortlane();
  // With no Portlane object there is nothing to refuse the format, so this counts as success and
  // shows no message. FALSE is returned only after SetDeviceFormat failed and the user was told.
  if (!portlane) return TRUE;
  MD_DevFormat format{};
  CMDDevice::FillFormat(&format, code);
  if (portlane->SetDeviceFormat(MD_KIND_WAVE, direction, MD_ALL_DEVICES, &format)) return TRUE;
  AfxMessageBox(refusedId, MB_ICONEXCLAMATION);
  return FALSE;
}
}  // namespace

// Sorts the format codes into four groups: 0 and 1 give 0, 2 to 5 give 1, 6 to 9 give 2, 10 to 13
// give 3. Any other code gives -1. UpdateInputFormats keeps input and output in one group, so an
// output code of 9 allows only 6 to 9 for input.
int PrefsWaveRateGroup(int code) {
  if (code < 0 || code > kLastFormat) return -1;
  return code < 2 ? 0 : code < 6 ? 1 : code < 10 ? 2 : 3;
}

// ---------------------------------------------------------------------------
// WAV Audio

IMPLEMENT_DYNCREATE(CPrefsPgWaveAudio, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgWaveAudio, MCPrefsPage)
ON_CBN_SELCHANGE(IDC_PREFS_WAVE_OUT_FORMAT, OnChangeFormatOut)
ON_BN_CLICKED(IDC_PREFS_WAVE_MATCH, OnChangeFormatOut)
ON_LBN_SELCHANGE(IDC_PREFS_WAVE_OUT_DEVICE, OnChange)
ON_LBN_SELCHANGE(IDC_PREFS_WAVE_IN_DEVICE, OnChange)
ON_CBN_SELCHANGE(IDC_PREFS_WAVE_IN_FORMAT, OnChange)
ON_CONTROL(MCSpinEdit::kChanged, IDC_PREFS_WAVE_TRACKS, OnChange)
ON_BN_CLICKED(IDC_PREFS_WAVE_AUTO, OnTrackCountAuto)
ON_BN_CLICKED(IDC_PREFS_WAVE_TEST, OnTest)
END_MESSAGE_MAP()

CPrefsPgWaveAudio::CPrefsPgWaveAudio() : MCPrefsPage(IDD_PREFS_WAVE) {}

// The page owns the spin control that OnInitDialog creates.
CPrefsPgWaveAudio::~CPrefsPgWaveAudio() { delete m_pTracks; }

// The order matters: the controls are attached, the preferences loaded, the output rows given
// their codes, and the input list built from those rows. Only then does m_bInitialized let
// DoDataExchange touch the controls, and the last UpdateData fills them.
BOOL CPrefsPgWaveAudio::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  m_outputs.SubclassDeviceList(IDC_PREFS_WAVE_OUT_DEVICE, this, 4, 0);
  m_inputs.SubclassDeviceList(IDC_PREFS_WAVE_IN_DEVICE, this, 3, 0);
  m_test.AutoLoad(IDC_PREFS_WAVE_TEST, this);
  m_test.SetTransparentColor(0xFF0000);
  m_pTracks = new MCSpinEdit;
  m_pTracks->SubclassSpinEdit(IDC_PREFS_WAVE_TRACKS, this, 0);
  m_pTracks->SetRange(1, 256);
  m_outFormats.SubclassDlgItem(IDC_PREFS_WAVE_OUT_FORMAT, this);
  m_inFormats.SubclassDlgItem(IDC_PREFS_WAVE_IN_FORMAT, this);
  LoadPrefs();
  // The row number becomes the format code. UpdateInputFormats copies the codes from these rows,
  // so it cannot run earlier.
  for (int i = 0; i < m_outFormats.GetCount(); ++i) m_outFormats.SetItemData(i, (DWORD_PTR)i);
  UpdateInputFormats();
  m_bInitialized = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

// Sets only the members. The controls get the values from a later UpdateData(FALSE), once the
// input list exists.
void CPrefsPgWaveAudio::LoadPrefs() {
  // Codes outside the table read as the defaults.
  m_nOutputDevice = LoadIntPreference(kWave, "Default Output Device", 0);
  m_nOutputFormat = Within(LoadIntPreference(kWave, "Default Output Format", 9), 0, kLastFormat, 9);
  m_nInputDevice = LoadIntPreference(kWave, "Default Input Device", 0);
  m_nInputFormat = Within(LoadIntPreference(kWave, "Default Input Format", 8), 0, kLastFormat, 8);
  m_bMatchFormats = LoadIntPreference(kWave, "Match Formats", 1) ? 1 : 0;
  m_bAutoTracks = 0;
  m_nTrackCount = LoadIntPreference(kWave, "Track Count", 0);
  // A stored count of zero or less means automatic, and the recommended count is shown in its
  // place. SavePrefs writes 0 to keep that state.
  if (m_nTrackCount <= 0) {
    m_bAutoTracks = 1;
    m_nTrackCount = LoadIntPreference(kWave, "Recommended Track Count", 8);
  }
  // Kept apart from the edited values: OnCancel sends this format back to the devices, and
  // SavePrefs compares the track count with the loaded one.
  m_nOutputFormatAtLoad = m_nOutputFormat;
  m_nTrackCountAtLoad = m_nTrackCount;
}

namespace {
// Goes by the code in the item data, not by the row, because the input list holds just one group:
// with output code 9 its rows carry the codes 6 to 9, so row 0 is code 6.
void ExchangeFormat(CDataExchange* pDX, CComboBox& combo, int& code) {
  if (pDX->m_bSaveAndValidate) {
    const int sel = combo.GetCurSel();
    code = sel < 0 ? 9 : (int)combo.GetItemData(sel);
    return;
  }
  // Clearing the selection first leaves the box blank when no row carries the code.
  combo.SetCurSel(-1);
  for (int i = 0; i < combo.GetCount(); ++i)
    if ((int)combo.GetItemData(i) == code) combo.SetCurSel(i);
}
}  // namespace

void CPrefsPgWaveAudio::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  // An exchange can be run by the base class set-up, before the controls are attached and the
  // lists filled, so it is passed over until the flag is set.
  if (!m_bInitialized) return;
  if (pDX->m_bSaveAndValidate) {
    m_nOutputDevice = m_outputs.GetSelectedDevice();
    m_nInputDevice = m_inputs.GetSelectedDevice();
  } else {
    m_outputs.SetSelectedDevice(m_nOutputDevice);
    m_inputs.SetSelectedDevice(m_nInputDevice);
  }
  ExchangeFormat(pDX, m_outFormats, m_nOutputFormat);
  ExchangeFormat(pDX, m_inFormats, m_nInputFormat);
  DDX_Check(pDX, IDC_PREFS_WAVE_MATCH, m_bMatchFormats);
  DDX_Check(pDX, IDC_PREFS_WAVE_AUTO, m_bAutoTracks);
  DDX_Text(pDX, IDC_PREFS_WAVE_TRACKS, m_nTrackCount);
  // Needs the automatic tick exchanged just above. A typed count outside 1 to 256 fails the
  // exchange when saving; the recommended count is not held to that range.
  if (!m_bAutoTracks) DDV_MinMaxInt(pDX, m_nTrackCount, 1, 256);
  if (!pDX->m_bSaveAndValidate) {
    m_pTracks->EnableWindow(!m_bAutoTracks);
    m_inFormats.EnableWindow(!m_bMatchFormats);
  }
}

// Rebuilds the input list from the output rows of the same group and then corrects m_nInputFormat
// to fit. It reads and changes members only, so callers run UpdateData(FALSE) afterwards to select
// the row.
void CPrefsPgWaveAudio::UpdateInputFormats() {
  m_inFormats.ResetContent();
  const int group = PrefsWaveRateGroup(m_nOutputFormat);
  for (int i = 0; i < m_outFormats.GetCount(); ++i) {
    const int code = (int)m_outFormats.GetItemData(i);
    if (group < 0 || PrefsWaveRateGroup(code) != group) continue;
    CString text;
    m_outFormats.GetLBText(i, text);
    // AddString returns the row the text was put in, which in a sorted list need not be the last,
    // so the code is attached to that row.
    m_inFormats.SetItemData(m_inFormats.AddString(text), (DWORD_PTR)code);
  }
  // With output 3 and input 8 the groups are 1 and 2, so input becomes 3. With output 9 and input
  // 8 both are in group 2, and input stays 8 unless the formats are matched.
  if (m_bMatchFormats || PrefsWaveRateGroup(m_nInputFormat) != group) m_nInputFormat = m_nOutputFormat;
}

// A negative code means the page's current output format, as SavePrefs asks for; OnTest and
// OnCancel name the format themselves.
BOOL CPrefsPgWaveAudio::SetOutputFormat(int code) {
  return SetWaveFormat(MD_DIR_OUTPUT, code < 0 ? m_nOutputFormat : code, IDS_PREFS_WAVE_OUT_REFUSED);
}

BOOL CPrefsPgWaveAudio::SetInputFormat(int code) {
  return SetWaveFormat(MD_DIR_INPUT, code < 0 ? m_nInputFormat : code, IDS_PREFS_WAVE_IN_REFUSED);
}

// Serves both the output list and the match tick. The rebuild empties the input list, so the
// second UpdateData is needed to select its row again and to enable or disable it.
void CPrefsPgWaveAudio::OnChangeFormatOut() {
  UpdateData(TRUE);
  UpdateInputFormats();
  UpdateData(FALSE);
  SetModified();
}

void CPrefsPgWaveAudio::OnChange() {
  if (m_bInitialized) SetModified();
}

void CPrefsPgWaveAudio::OnTrackCountAuto() {
  m_bAutoTracks = IsDlgButtonChecked(IDC_PREFS_WAVE_AUTO) ? 1 : 0;
  // Ticking replaces the count by the recommended one. Unticking keeps the number shown as the
  // starting point for typing.
  if (m_bAutoTracks) m_nTrackCount = LoadIntPreference(kWave, "Recommended Track Count", 8);
  UpdateData(FALSE);
  SetModified();
}

void CPrefsPgWaveAudio::OnTest() {
  // A failed validation ends the test before a device is touched. Otherwise the tested format
  // stays set on the output devices after the sound, until SavePrefs or OnCancel sets another.
  if (!UpdateData(TRUE)) return;
  SetOutputFormat(m_nOutputFormat);
  if (CPortlane* portlane = CPortlane::GetPortlane())
    portlane->PlayWaveFile(PrefsSoundPath("test.wav"), m_nOutputDevice, nullptr, 0);
}

// Undoes a test: the format read when the page was set up.
void CPrefsPgWaveAudio::OnCancel() {
  SetOutputFormat(m_nOutputFormatAtLoad);
  MCPrefsPage::OnCancel();
}

void CPrefsPgWaveAudio::SavePrefs() {
  UpdateData(TRUE);
  SaveIntPreference(kWave, "Default Output Device", m_nOutputDevice);
  SaveIntPreference(kWave, "Default Input Device", m_nInputDevice);
  SaveIntPreference(kWave, "Default Output Format", m_nOutputFormat);
  SaveIntPreference(kWave, "Default Input Format", m_nInputFormat);
  SaveIntPreference(kWave, "Match Formats", m_bMatchFormats);
  SaveIntPreference(kWave, "Track Count", m_bAutoTracks ? 0 : m_nTrackCount);
  // The message appears only when a document is open and the count differs from the loaded one,
  // for example 16 after 8.
  if (MCOpusDoc::GetActiveDoc() && m_nTrackCount != m_nTrackCountAtLoad)
    AfxMessageBox(IDS_PREFS_WAVE_RELOAD, MB_ICONINFORMATION);
  SetInputFormat(-1);
  SetOutputFormat(-1);
}

// ---------------------------------------------------------------------------
// Metronome

IMPLEMENT_DYNCREATE(CPrefsPgMetronome, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgMetronome, MCPrefsPage)
ON_BN_CLICKED(IDC_PREFS_METRO_PLAY, OnChange)
ON_BN_CLICKED(IDC_PREFS_METRO_RECORD, OnChange)
ON_BN_CLICKED(IDC_PREFS_METRO_SPEAKER, OnSource)
ON_BN_CLICKED(IDC_PREFS_METRO_MIDI, OnSource)
ON_CONTROL(MCNoteEdit::kChanged, IDC_PREFS_METRO_PITCH1, OnChangeValue)
ON_CONTROL(MCSpinEdit::kChanged, IDC_PREFS_METRO_VELOCITY1, OnChangeValue)
ON_CONTROL(MCNoteEdit::kChanged, IDC_PREFS_METRO_PITCH2, OnChangeValue)
ON_CONTROL(MCSpinEdit::kChanged, IDC_PREFS_METRO_VELOCITY2, OnChangeValue)
ON_CBN_SELCHANGE(IDC_PREFS_METRO_DEVICE, OnChangeValue)
ON_CONTROL(MCSpinEdit::kChanged, IDC_PREFS_METRO_CHANNEL, OnChangeChannel)
ON_BN_CLICKED(IDC_PREFS_METRO_PRIMARY, OnTestPrimary)
ON_BN_CLICKED(IDC_PREFS_METRO_SECONDARY, OnTestSecondary)
END_MESSAGE_MAP()

CPrefsPgMetronome::CPrefsPgMetronome() : MCPrefsPage(IDD_PREFS_METRONOME) {}

// The five controls are created in OnInitDialog and owned by the page.
CPrefsPgMetronome::~CPrefsPgMetronome() {
  delete m_pPitch1;
  delete m_pPitch2;
  delete m_pVelocity1;
  delete m_pVelocity2;
  delete m_pChannel;
}

BOOL CPrefsPgMetronome::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  m_pChannel = new MCSpinEdit;
  m_pChannel->SubclassSpinEdit(IDC_PREFS_METRO_CHANNEL, this, 0);
  m_pChannel->SetRange(1, 16);
  m_device.SubclassDeviceBox(IDC_PREFS_METRO_DEVICE, this, 2, m_device.GetFormat());
  m_pPitch1 = new MCNoteEdit;
  m_pPitch1->SubclassNoteEdit(IDC_PREFS_METRO_PITCH1, this, 0);
  m_pPitch1->SetRange(0, 127);
  m_pPitch2 = new MCNoteEdit;
  m_pPitch2->SubclassNoteEdit(IDC_PREFS_METRO_PITCH2, this, 0);
  m_pPitch2->SetRange(0, 127);
  m_pVelocity1 = new MCSpinEdit;
  m_pVelocity1->SubclassSpinEdit(IDC_PREFS_METRO_VELOCITY1, this, 0);
  m_pVelocity1->SetRange(1, 127);
  m_pVelocity2 = new MCSpinEdit;
  m_pVelocity2->SubclassSpinEdit(IDC_PREFS_METRO_VELOCITY2, this, 0);
  m_pVelocity2->SetRange(1, 127);
  // Set before LoadPrefs, because the UpdateData in there must reach the controls; all of them are
  // attached by now.
  m_bInitialized = TRUE;
  LoadPrefs();
  return TRUE;
}

void CPrefsPgMetronome::LoadPrefs() {
  // Values out of their ranges read as the defaults.
  m_bPlay = LoadIntPreference(kMetronome, "Play Enable", 0) ? 1 : 0;
  m_bRecord = LoadIntPreference(kMetronome, "Record Enable", 1) ? 1 : 0;
  m_nSource = Within(LoadIntPreference(kMetronome, "Source", 1), 0, 1, 1);
  m_nPitch1 = Within(LoadIntPreference(kMetronome, "Pitch 1", 48), 0, 127, 48);
  m_nVelocity1 = Within(LoadIntPreference(kMetronome, "Velocity 1", 127), 1, 127, 127);
  m_nPitch2 = Within(LoadIntPreference(kMetronome, "Pitch 2", 36), 0, 127, 36);
  m_nVelocity2 = Within(LoadIntPreference(kMetronome, "Velocity 2", 64), 1, 127, 64);
  m_nDevice = LoadIntPreference(kMetronome, "Device", 0);
  m_nChannel = Within(LoadIntPreference(kMetronome, "Channel", 10), 1, 16, 10);
  UpdateData(FALSE);
}

// Channel 10 is the percussion channel of General MIDI, so its pitches are shown as drums and
// those of other channels as notes. Works from m_nChannel, which must be current.
void CPrefsPgMetronome::SetNoteFormats() {
  const int format = m_nChannel == 10 ? MCNoteEdit::kDrums : MCNoteEdit::kSharps;
  m_pPitch1->SetNoteFormat(format);
  m_pPitch2->SetNoteFormat(format);
}

void CPrefsPgMetronome::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  if (!m_bInitialized) return;
  // While the controls are filled their change notifications must not be read back, as the
  // controls still to come hold old values. OnChangeValue and OnChangeChannel return at once while
  // m_bFilling is set.
  const BOOL filling = m_bFilling;
  if (!pDX->m_bSaveAndValidate) m_bFilling = TRUE;
  struct Restore {
    BOOL& flag;
    BOOL value;
    // Puts the earlier value back on every way out, including the exception that a failed DDV
    // check throws. A nested exchange thus leaves the flag as the outer one had it.
    ~Restore() { flag = value; }
  } restore{m_bFilling, filling};
  // Runs once, in the first exchange after set-up. The value handlers also test m_bButtons and
  // ignore notifications that come before it.
  if (!m_bButtons) {
    m_bButtons = TRUE;
    m_primary.AutoLoad(IDC_PREFS_METRO_PRIMARY, this);
    m_primary.SetTransparentColor(0xFF0000);
    m_secondary.AutoLoad(IDC_PREFS_METRO_SECONDARY, this);
    m_secondary.SetTransparentColor(0xFF0000);
  }
  // The note format has to be in place before the pitches are written below.
  if (!pDX->m_bSaveAndValidate) SetNoteFormats();
  DDX_Check(pDX, IDC_PREFS_METRO_PLAY, m_bPlay);
  DDX_Check(pDX, IDC_PREFS_METRO_RECORD, m_bRecord);
  // DDX_Radio counts from the first button of the group: 0 is the speaker and 1 is MIDI.
  DDX_Radio(pDX, IDC_PREFS_METRO_SPEAKER, m_nSource);
  DDX_MCNoteEdit(pDX, IDC_PREFS_METRO_PITCH1, m_nPitch1);
  DDX_MCSpinEdit(pDX, IDC_PREFS_METRO_VELOCITY1, m_nVelocity1);
  DDV_MinMaxInt(pDX, m_nVelocity1, 1, 127);
  DDX_MCNoteEdit(pDX, IDC_PREFS_METRO_PITCH2, m_nPitch2);
  DDX_MCSpinEdit(pDX, IDC_PREFS_METRO_VELOCITY2, m_nVelocity2);
  DDV_MinMaxInt(pDX, m_nVelocity2, 1, 127);
  if (pDX->m_bSaveAndValidate)
    m_nDevice = m_device.GetSelectedDevice();
  else
    m_device.SetSelectedDevice(m_nDevice);
  DDX_MCSpinEdit(pDX, IDC_PREFS_METRO_CHANNEL, m_nChannel);
  DDV_MinMaxInt(pDX, m_nChannel, 1, 16);
  if (pDX->m_bSaveAndValidate) return;
  CheckEnable();
  if (LoadIntPreference("Sequencer\\Midi\\Play", "Play Default Device", 0)) {
    // Every track plays on the default device: so does the metronome.
    CPortlane* portlane = CPortlane::GetPortlane();
    m_device.SetSelectedDevice(portlane ? portlane->GetDefaultMidiDevice() : 0);
    m_device.EnableWindow(FALSE);
  } else {
    // CheckEnable does not name the device box, so its state is settled here: open to choice only
    // with the MIDI source and when the default device is not imposed.
    m_device.EnableWindow(m_nSource == 1);
  }
}

// Grays the MIDI settings when the speaker is the source. The loop relies on the ids from the
// group box to the last label being consecutive; ids without a control are skipped.
void CPrefsPgMetronome::CheckEnable() {
  const BOOL midi = m_nSource == 1;
  for (int id = IDC_PREFS_METRO_GROUP; id <= (int)IDC_PREFS_METRO_LABEL_LAST; ++id)
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(midi);
  m_pPitch1->EnableWindow(midi);
  m_pPitch2->EnableWindow(midi);
  m_pVelocity1->EnableWindow(midi);
  m_pVelocity2->EnableWindow(midi);
  m_pChannel->EnableWindow(midi);
  m_primary.EnableWindow(midi);
  m_secondary.EnableWindow(midi);
}

void CPrefsPgMetronome::OnChange() { SetModified(); }

// The first call reads the new source, the second runs the filling pass, which is where the
// controls are enabled or disabled.
void CPrefsPgMetronome::OnSource() {
  UpdateData(TRUE);
  UpdateData(FALSE);
  SetModified();
}

void CPrefsPgMetronome::OnChangeValue() {
  if (!m_bButtons || m_bFilling) return;
  UpdateData(TRUE);
  SetModified();
}

void CPrefsPgMetronome::OnChangeChannel() {
  if (!m_bButtons || m_bFilling) return;
  UpdateData(TRUE);
  SetModified();
  // The saving pass does not set the note formats, so moving to or from channel 10 needs this
  // call, after m_nChannel has been read.
  SetNoteFormats();
}

void CPrefsPgMetronome::TestNote(int pitch, int velocity) {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return;
  // A MIDI note-on status byte. Channels are shown as 1 to 16 but sent as 0 to 15, so channel 10
  // gives 0x99.
  const DWORD status = 0x90 | (DWORD)((m_nChannel - 1) & 15);
  // Packed with the status lowest, then pitch, then velocity: channel 10, pitch 48 and velocity
  // 127 give 0x7F3099. Masking with 0xFFFF leaves 0x3099, the same note with velocity 0, which
  // MIDI treats as note-off.
  const DWORD on = status | (DWORD)(pitch & 127) << 8 | (DWORD)(velocity & 127) << 16;
  portlane->SendMidiNote((UINT)m_device.GetSelectedDevice(), on, on & 0xFFFF, 250, 0);
}

void CPrefsPgMetronome::OnTestPrimary() {
  // The exchange brings pitch, velocity and channel up to date, so the test plays what is on the
  // page, saved or not. Nothing sounds when validation fails.
  if (UpdateData(TRUE)) TestNote(m_nPitch1, m_nVelocity1);
}

void CPrefsPgMetronome::OnTestSecondary() {
  if (UpdateData(TRUE)) TestNote(m_nPitch2, m_nVelocity2);
}

void CPrefsPgMetronome::SavePrefs() {
  UpdateData(TRUE);
  SaveIntPreference(kMetronome, "Play Enable", m_bPlay);
  SaveIntPreference(kMetronome, "Record Enable", m_bRecord);
  SaveIntPreference(kMetronome, "Source", m_nSource);
  SaveIntPreference(kMetronome, "Pitch 1", m_nPitch1);
  SaveIntPreference(kMetronome, "Velocity 1", m_nVelocity1);
  SaveIntPreference(kMetronome, "Pitch 2", m_nPitch2);
  SaveIntPreference(kMetronome, "Velocity 2", m_nVelocity2);
  SaveIntPreference(kMetronome, "Device", m_nDevice);
  SaveIntPreference(kMetronome, "Channel", m_nChannel);
}
