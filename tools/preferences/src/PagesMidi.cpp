// The MIDI Out, MIDI Thru and Sync pages of the sequencer category.
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/kinds/ECMeter.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/MCTime.h"
#include "kernwood/states/Preferences.h"
#include "portlane/CPortlane.h"
#include "preferences/PreferencesIds.h"
#include "preferences/SequencerPages.h"
#include "sequencer/MCSeqPreferences.h"

namespace {
// These section paths go unchanged to both LoadIntPreference and SaveIntPreference, so a path
// altered here would make values stored earlier unreachable. The doubled backslashes are C
// escapes: the first path reads Sequencer\Midi\Play.
const char kPlay[] = "Sequencer\\Midi\\Play";
// Under this section the key is the event name as the list displays it, so renaming an entry would
// leave its stored setting behind.
const char kPlayFilter[] = "Sequencer\\Midi\\Play\\Filter";
const char kThru[] = "Sequencer\\Midi\\Thru";
const char kSync[] = "Sequencer\\Sync";
}  // namespace

// The TEST buttons of the MIDI Out and MIDI Thru pages share this. A negative device, as when
// nothing is selected, or a missing engine makes it do nothing. The default-device switch is
// turned off around the note so that it is sent with the chosen device number in force, then put
// back to whatever it was.
void PrefsTestNote(int device, DWORD durationMs) {
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane || device < 0) return;
  const int toDefault = portlane->DefaultMidiDeviceEnabled();
  portlane->EnableDefaultMidiDevice(0);
  // Both numbers are MIDI short messages with the status in the lowest byte. In 0x7F4590 that is
  // 0x90 (note on, first channel), 0x45 (key 69) and 0x7F (velocity 127); 0x004590 is the same key
  // with velocity 0, which MIDI treats as note off.
  portlane->SendMidiNote((UINT)device, 0x7F4590, 0x004590, durationMs, 0);
  portlane->EnableDefaultMidiDevice(toDefault);
}

// ---------------------------------------------------------------------------
// MIDI Out

IMPLEMENT_DYNCREATE(CPrefsPgMidiPlay, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgMidiPlay, MCPrefsPage)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_PREFS_PLAY_EVENTS, OnEventsChanged)
ON_BN_CLICKED(IDC_PREFS_THIN_CONTROLLERS, OnChange)
ON_BN_CLICKED(IDC_PREFS_THIN_PITCHBEND, OnChange)
ON_BN_CLICKED(IDC_PREFS_THIN_AFTERTOUCH, OnChange)
ON_BN_CLICKED(IDC_PREFS_AUTOMUTE, OnChange)
ON_BN_CLICKED(IDC_PREFS_PLAY_DEFAULT, OnChange)
ON_BN_CLICKED(IDC_PREFS_TEST, OnTest)
ON_BN_CLICKED(IDC_PREFS_DEVICE_PROPS, OnDeviceProps)
ON_LBN_SELCHANGE(IDC_PREFS_PLAY_DEVICE, OnDeviceChange)
END_MESSAGE_MAP()

CPrefsPgMidiPlay::CPrefsPgMidiPlay() : MCPrefsPage(IDD_PREFS_MIDI_OUT) {}

// The two lists must be subclassed before LoadPrefs, which inserts rows and selects a device
// through them. LoadPrefs also ends with UpdateData(FALSE), so the check boxes show the stored
// values and not those the base call found in the members.
BOOL CPrefsPgMidiPlay::OnInitDialog() {
  MCPrefsPage::OnInitDialog();
  m_devices.SubclassDeviceList(IDC_PREFS_PLAY_DEVICE, this, 1, 0);
  m_test.AutoLoad(IDC_PREFS_TEST, this);
  // A COLORREF holds blue in its high byte, so 0xFF0000 is pure blue, the background that Face in
  // Pictures.cpp paints behind each glyph.
  m_test.SetTransparentColor(0xFF0000);
  m_events.SubclassCheckList(IDC_PREFS_PLAY_EVENTS, this, 1);
  LoadPrefs();
  return TRUE;
}

void CPrefsPgMidiPlay::LoadPrefs() {
  // Inserting rows and setting check marks sends LVN_ITEMCHANGED. While the flag is down
  // OnEventsChanged ignores it, so merely filling the list does not mark the page as modified.
  m_bLoaded = FALSE;
  m_events.DeleteAllItems();
  // The number of entries is not known here: the index rises until GetPlaybackEntry leaves the
  // name empty. Its return value is the check state used when nothing is stored for that name.
  for (int i = 0;; ++i) {
    CString name;
    const int def = MCSeqPreferences::GetPlaybackEntry(name, i);
    if (name.IsEmpty()) break;
    const int row = m_events.InsertItem(m_events.GetItemCount(), name);
    m_events.SetItemData(row, (DWORD_PTR)i);
    m_events.SetCheck((UINT)row, LoadIntPreference(kPlayFilter, name, def) != 0);
  }
  // Each member is passed as its own default, so a key that is not stored leaves the member as it
  // was.
  m_bThinControllers = LoadIntPreference(kPlay, "Thin Controllers", m_bThinControllers);
  m_bThinPitchBend = LoadIntPreference(kPlay, "Thin Pitch Bend", m_bThinPitchBend);
  m_bThinAftertouch = LoadIntPreference(kPlay, "Thin Aftertouch", m_bThinAftertouch);
  m_bAutoMute = LoadIntPreference(kPlay, "AutoMute Tracks", m_bAutoMute);
  m_nDevice = LoadIntPreference(kPlay, "Default Device", m_nDevice);
  // The device list takes no part in DoDataExchange, so it is set by hand here and read by hand in
  // SavePrefs.
  m_devices.SetSelectedDevice(m_nDevice);
  m_bPlayDefault = LoadIntPreference(kPlay, "Play Default Device", m_bPlayDefault);
  UpdateData(FALSE);
  m_bLoaded = TRUE;
}

// Only the check boxes are exchanged here. A new one needs a line here, one in LoadPrefs, one in
// SavePrefs and an entry in the message map, or it would not be shown, stored or noticed.
void CPrefsPgMidiPlay::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_PREFS_THIN_CONTROLLERS, m_bThinControllers);
  DDX_Check(pDX, IDC_PREFS_THIN_PITCHBEND, m_bThinPitchBend);
  DDX_Check(pDX, IDC_PREFS_THIN_AFTERTOUCH, m_bThinAftertouch);
  DDX_Check(pDX, IDC_PREFS_AUTOMUTE, m_bAutoMute);
  DDX_Check(pDX, IDC_PREFS_PLAY_DEFAULT, m_bPlayDefault);
}

// The list reports more than check marks with this notification: selecting another row also
// changes an item's state and so reaches SetModified.
void CPrefsPgMidiPlay::OnEventsChanged(NMHDR*, LRESULT* result) {
  if (m_bLoaded) SetModified();
  *result = 0;
}

void CPrefsPgMidiPlay::OnChange() { SetModified(); }

void CPrefsPgMidiPlay::OnTest() { PrefsTestNote(m_devices.GetSelectedDevice(), 250); }

// The dialog opens for the device highlighted at the moment, which may differ from the stored one
// in m_nDevice until the page is saved.
void CPrefsPgMidiPlay::OnDeviceProps() {
  MCDeviceProperties properties(this);
  if (properties.DoDevice(m_devices.GetSelectedDevice()) == IDOK) SetModified();
}

// The page is marked first, whatever follows. The warning is a notice and not a question: its
// result is not used, and the new selection stays.
void CPrefsPgMidiPlay::OnDeviceChange() {
  SetModified();
  // Open documents keep their devices until they are loaded again.
  if (MCOpusDoc::GetActiveDoc()) {
    MCWarnDialog warning(IDS_PREFS_CHANGE_DEVICE, IDS_PREFS_CHANGE_DEVICE_TEXT);
    warning.OkToProceed();
  }
}

// UpdateData(TRUE) must come first, because the check boxes are stored from their members. The
// event rows are read straight from the list and stored as 1 or 0 under the row's text.
void CPrefsPgMidiPlay::SavePrefs() {
  UpdateData(TRUE);
  for (int row = 0; row < m_events.GetItemCount(); ++row)
    SaveIntPreference(kPlayFilter, m_events.GetItemText(row, 0), m_events.GetCheck((UINT)row) ? 1 : 0);
  SaveIntPreference(kPlay, "Thin Controllers", m_bThinControllers);
  SaveIntPreference(kPlay, "Thin Pitch Bend", m_bThinPitchBend);
  SaveIntPreference(kPlay, "Thin Aftertouch", m_bThinAftertouch);
  SaveIntPreference(kPlay, "AutoMute Tracks", m_bAutoMute);
  m_nDevice = m_devices.GetSelectedDevice();
  SaveIntPreference(kPlay, "Default Device", m_nDevice);
  SaveIntPreference(kPlay, "Play Default Device", m_bPlayDefault);
}

// ---------------------------------------------------------------------------
// MIDI Thru

IMPLEMENT_DYNCREATE(CPrefsPgMidiThru, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgMidiThru, MCPrefsPage)
ON_BN_CLICKED(IDC_PREFS_THRU_RECORD, OnAutoSetRecord)
ON_BN_CLICKED(IDC_PREFS_THRU_SELECT, OnAutoSetSelect)
ON_LBN_SELCHANGE(IDC_PREFS_THRU_DEVICE, OnChange)
ON_CBN_SELCHANGE(IDC_PREFS_THRU_CHANNEL, OnChange)
ON_BN_CLICKED(IDC_PREFS_TEST, OnTest)
END_MESSAGE_MAP()

CPrefsPgMidiThru::CPrefsPgMidiThru() : MCPrefsPage(IDD_PREFS_MIDI_THRU) {}

// Here loading comes before the base call, unlike on the MIDI Out page: the first data exchange
// writes the members to the controls, so they must already hold the stored values.
BOOL CPrefsPgMidiThru::OnInitDialog() {
  LoadPrefs();
  MCPrefsPage::OnInitDialog();
  return TRUE;
}

void CPrefsPgMidiThru::LoadPrefs() {
  m_nDevice = LoadIntPreference(kThru, "Device", 0);
  m_nChannel = LoadIntPreference(kThru, "Channel", 0);
  // The channel doubles as the index in the combo box: 0 is "No change" and 1 to 16 are the
  // channels. A stored 17 or -3 has no entry and becomes 0.
  if (m_nChannel < 0 || m_nChannel > 16) m_nChannel = 0;
  m_bAutoSetRecord = LoadIntPreference(kThru, "AutoSetRecord", 1);
  m_bAutoSetSelect = LoadIntPreference(kThru, "AutoSetSelect", 1);
  // UpdateData needs a window. Without one only the members are filled, and a later exchange shows
  // them.
  if (m_hWnd) UpdateData(FALSE);
}

// The controls are set up on the first exchange and not in OnInitDialog, because LoadPrefs and the
// base call there may both exchange data before any later line could run.
void CPrefsPgMidiThru::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  // The flag limits the subclassing to one pass, as a window may be attached to its control object
  // only once.
  if (!m_bSetUp) {
    m_bSetUp = TRUE;
    m_test.AutoLoad(IDC_PREFS_TEST, this);
    m_test.SetTransparentColor(0xFF0000);
    m_devices.SubclassDeviceList(IDC_PREFS_THRU_DEVICE, this, 1, m_devices.GetFormat());
  }
  // Device and channel can be chosen only when both automatic options are off: with record 1 and
  // select 0, manual is FALSE and both controls are greyed. This uses the members as they stand
  // before the exchange below, which is why the click handlers update their member first.
  const BOOL manual = !m_bAutoSetRecord && !m_bAutoSetSelect;
  GetDlgItem(IDC_PREFS_THRU_CHANNEL)->EnableWindow(manual);
  m_devices.EnableWindow(manual);
  DDX_Check(pDX, IDC_PREFS_THRU_RECORD, m_bAutoSetRecord);
  DDX_Check(pDX, IDC_PREFS_THRU_SELECT, m_bAutoSetSelect);
  // DDX_CBIndex exchanges the position and not the text, so it relies on kThruInit keeping "No
  // change" at 0 and channel n at position n.
  DDX_CBIndex(pDX, IDC_PREFS_THRU_CHANNEL, m_nChannel);
  if (pDX->m_bSaveAndValidate)
    m_nDevice = m_devices.GetSelectedDevice();
  else
    m_devices.SetSelectedDevice(m_nDevice);
}

// The new state has to reach the member before UpdateData(FALSE). DoDataExchange works out the
// enabling from the member and writes it back to the box, so with the old value the click would be
// undone.
void CPrefsPgMidiThru::OnAutoSetRecord() {
  SetModified();
  m_bAutoSetRecord = IsDlgButtonChecked(IDC_PREFS_THRU_RECORD);
  UpdateData(FALSE);
}

// Works like OnAutoSetRecord for the other box. With the record option already off, clearing this
// one makes both members 0 and enables the device list and the channel box.
void CPrefsPgMidiThru::OnAutoSetSelect() {
  SetModified();
  m_bAutoSetSelect = IsDlgButtonChecked(IDC_PREFS_THRU_SELECT);
  UpdateData(FALSE);
}

void CPrefsPgMidiThru::OnChange() { SetModified(); }

void CPrefsPgMidiThru::OnTest() { PrefsTestNote(m_devices.GetSelectedDevice(), 250); }

void CPrefsPgMidiThru::SavePrefs() {
  // Unlike on the MIDI Out page, this also fetches the selected device, since DoDataExchange reads
  // the list when saving.
  UpdateData(TRUE);
  SaveIntPreference(kThru, "Device", m_nDevice);
  SaveIntPreference(kThru, "Channel", m_nChannel);
  SaveIntPreference(kThru, "AutoSetRecord", m_bAutoSetRecord);
  SaveIntPreference(kThru, "AutoSetSelect", m_bAutoSetSelect);
  // The connection counts channels from 0 and the page from 1, so channel 1 is passed as 0,
  // channel 16 as 15 and "No change" as -1. The new route takes effect at once if the engine
  // exists.
  if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->ConnectMidiThru(m_nDevice, m_nChannel - 1);
}

// ---------------------------------------------------------------------------
// Sync

IMPLEMENT_DYNCREATE(CPrefsPgSync, MCPrefsPage)

BEGIN_MESSAGE_MAP(CPrefsPgSync, MCPrefsPage)
ON_BN_CLICKED(IDC_PREFS_SYNC_NONE, OnChange)
ON_BN_CLICKED(IDC_PREFS_SYNC_MASTER, OnChange)
ON_BN_CLICKED(IDC_PREFS_SYNC_SLAVE, OnChange)
ON_BN_CLICKED(IDC_PREFS_BUFFER_SHORT, OnChange)
ON_BN_CLICKED(IDC_PREFS_BUFFER_LONG, OnChange)
ON_EN_CHANGE(IDC_PREFS_PPQ, OnChangePPQ)
END_MESSAGE_MAP()

CPrefsPgSync::CPrefsPgSync() : MCPrefsPage(IDD_PREFS_SYNC) {}

BOOL CPrefsPgSync::OnInitDialog() {
  LoadPrefs();
  MCPrefsPage::OnInitDialog();
  return TRUE;
}

// The resolution falls back to the one in force when none is stored. The sync mode is asked of the
// engine and not of the preferences, and is 0 ("None") without an engine.
void CPrefsPgSync::LoadPrefs() {
  m_nPPQ = LoadIntPreference("Sequencer", "GlobalPPQ", (int)MCTime::GlobalPPQ);
  // Any value other than 0 counts as 1, as the buffer group has just two buttons.
  m_nBufferMode = LoadIntPreference(kSync, "Buffer Mode", 0) ? 1 : 0;
  CPortlane* portlane = CPortlane::GetPortlane();
  m_nSyncMode = portlane ? (int)portlane->GetSyncMode() : 0;
  if (m_hWnd) UpdateData(FALSE);
}

void CPrefsPgSync::DoDataExchange(CDataExchange* pDX) {
  MCPrefsPage::DoDataExchange(pDX);
  // DDX_Radio numbers the buttons from the one given up to the next WS_GROUP, so None, Master and
  // Slave are 0, 1 and 2. Reordering them in kSyncItems would change what the numbers mean.
  DDX_Radio(pDX, IDC_PREFS_SYNC_NONE, m_nSyncMode);
  DDX_Radio(pDX, IDC_PREFS_BUFFER_SHORT, m_nBufferMode);
  DDX_Text(pDX, IDC_PREFS_PPQ, m_nPPQ);
  // MFC ties a DDV check to the control exchanged last, so this line has to stay directly behind
  // the DDX_Text of the same field.
  DDV_MinMaxInt(pDX, m_nPPQ, 10, 1000);
}

void CPrefsPgSync::OnChange() { SetModified(); }

// Only marks the change: the meters are recalculated once the new
// resolution is in force (SavePrefs), not at every keystroke.
void CPrefsPgSync::OnChangePPQ() { SetModified(); }

// Goes through each document of each template and has every ECMeterEnv among the children of its
// conductor staff recalculate its times. Returns how many were recalculated: two documents holding
// one and two of them give 3.
int CPrefsPgSync::RecalculateOpenDocuments() {
  int done = 0;
  CWinApp* app = AfxGetApp();
  // Without an application object the start position is null, so the loop is not entered and the
  // result is 0.
  for (POSITION pos = app ? app->GetFirstDocTemplatePosition() : nullptr; pos;) {
    CDocTemplate* tmpl = app->GetNextDocTemplate(pos);
    for (POSITION dp = tmpl->GetFirstDocPosition(); dp;) {
      // GetNextDoc moves dp on before anything is tested, so the continue below cannot repeat a
      // document. One of another type casts to null, and that null runs through the chain to
      // children.
      auto* doc = dynamic_cast<MCOpusDoc*>(tmpl->GetNextDoc(dp));
      ECPerformance* performance = doc ? doc->GetBaseEvent() : nullptr;
      ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
      ECConductorStaff* staff = conductor ? conductor->GetConductorStaff() : nullptr;
      auto* children = staff ? staff->GetChildren() : nullptr;
      if (!children) continue;
      for (POSITION cp = children->GetHeadPosition(); cp;)
        if (auto* meters = dynamic_cast<ECMeterEnv*>(children->GetNext(cp))) {
          meters->RecalculateBPTTimes();
          ++done;
        }
    }
  }
  return done;
}

void CPrefsPgSync::SavePrefs() {
  UpdateData(TRUE);
  SaveIntPreference("Sequencer", "GlobalPPQ", m_nPPQ);
  // The comparison has to precede SetGlobalPPQ, after which both sides would be equal. With 96 in
  // force and 192 entered it is true, and the documents are recalculated after the new value is
  // set.
  const bool changed = MCTime::GlobalPPQ != (LONG)m_nPPQ;
  MCTime::SetGlobalPPQ(m_nPPQ);
  if (changed) RecalculateOpenDocuments();
  SaveIntPreference(kSync, "Buffer Mode", m_nBufferMode);
  // The counterpart of LoadPrefs: the mode goes to the engine only, and this page stores no key
  // for it.
  if (CPortlane* portlane = CPortlane::GetPortlane()) portlane->SetSyncMode((DWORD)m_nSyncMode);
}
