/*
 * Lists the channel-mode messages of a document and lets the user add, change and remove them.
 * CMidiChanMode holds the list and opens CMidiChanModeEdit for a new message or the selected one,
 * then refreshes the list if that ended with OK. The editor keeps the values in members, exchanges
 * them with the controls in DoDataExchange, and writes them to the performance through commands. A
 * message's time and type belong to the event, while device, basic channel and channel count sit
 * in its engine data. Both dialogs must be started through DoModalForDocument, which binds the
 * document first.
 */
#include "app/CChanModeDialogs.h"

#include <algorithm>

#include "app/CGotoDialog.h"
#include "app/EditResources.h"
#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/ACBase.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "sequencer/DCsqData.h"

namespace {

const int kChannelModeId = 9;
const int kCountRows = 17;  // "ALL", then "1" to "16"

// Returns null for a missing message or for data of another class, so callers test the result.
// They pass create as 1 for a new message and 0 for an existing one.
DCsqChannelMode* EngineData(ECBase* message, int create) {
  return message ? dynamic_cast<DCsqChannelMode*>(message->GetData(0, create)) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Editor

BEGIN_MESSAGE_MAP(CMidiChanModeEdit, CDialog)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CME_TYPE_FIRST, IDC_CME_TYPE_LAST, OnType)
END_MESSAGE_MAP()

CMidiChanModeEdit::CMidiChanModeEdit(CWnd* parent) : CDialog(IDD_CHANMODE_EDIT, parent), m_time(MCTime::TimeZero()) {
  AppEditResources();
}

// Turns the stored count into a row of the box: "ALL" is row 0, stored 0 is row 1 ("1") and stored
// 15 is row 16. Larger values stop at row 16.
int CMidiChanModeEdit::CountRow(BYTE stored) {
  if (stored == DCsqChannelMode::kAllChannels) return 0;
  return std::min<int>(stored + 1, kCountRows - 1);
}

// Reverses CountRow for rows 0 to 16, so row 5 gives 4. The caller checks the range, since a box
// without a selection reports -1, which would become 254.
BYTE CMidiChanModeEdit::CountOfRow(int row) {
  // Row 0 ("ALL") is stored as 255, the byte the engine sends as 0.
  return (BYTE)(row - 1);
}

// Loads the members from the message to be edited. For a new one it takes device and channel from
// the channel-mode message found first on the conductor staff, and leaves the members alone if
// there is none. BindDocument comes first because the search uses m_pConductorStaff.
void CMidiChanModeEdit::SetTarget(MCOpusDoc* doc, ECChannelMode* message) {
  BindDocument(doc);
  m_pMessage = message;
  if (message) {
    if (message->GetTime()) m_time = *message->GetTime();
    m_nType = message->GetChannelModeType();
    if (DCsqChannelMode* data = EngineData(message, 0)) {
      m_nDevice = data->GetDevice();
      m_nChannel = data->GetBasicChannel();
      m_nMode4Channels = data->GetMode4Channels();
    }
    return;
  }
  if (!m_pConductorStaff) return;
  ACFindFirstEvent find;
  find.AddEvtType(kChannelModeId);
  find.SetDepth(1);
  find.Apply(m_pConductorStaff);
  if (DCsqChannelMode* data = EngineData(find.GetEvent(), 0)) {
    m_nDevice = data->GetDevice();
    m_nChannel = data->GetBasicChannel();
  }
}

INT_PTR CMidiChanModeEdit::DoModalForDocument(MCOpusDoc* doc, ECChannelMode* message) {
  if (!doc || !doc->GetBaseEvent()) return 0;
  SetTarget(doc, message);
  return DoModal();
}

BOOL CMidiChanModeEdit::OnInitDialog() {
  CDialog::OnInitDialog();
  m_deviceBox.SubclassDeviceBox(IDC_CME_DEVICE, this, 1, -1);
  m_timeEdit.SubclassTimeEdit(IDC_CME_TIME, this, 1, 1);
  // CDialog::OnInitDialog already runs a data exchange, before the device and time controls are
  // set up. The flag makes DoDataExchange skip that one, and the call below then fills the
  // controls.
  m_bReady = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CMidiChanModeEdit::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  // A device the box does not list (unplugged) stays as stored.
  int device = m_nDevice;
  DDX_MCDeviceBox(pDX, IDC_CME_DEVICE, device);
  if (pDX->m_bSaveAndValidate) {
    // Only values that fit a byte are taken over; otherwise the stored device stays.
    if (device >= 0 && device <= 255) m_nDevice = device;
    m_time = MCGetEditTime(this, IDC_CME_TIME, m_pDocument);
    const int channel = (int)SendDlgItemMessage(IDC_CME_CHANNEL, CB_GETCURSEL, 0, 0);
    // With nothing selected the box returns -1, which becomes channel 0.
    m_nChannel = std::clamp(channel, 0, 15);
    m_nType = 0;
    for (int i = 0; i <= (int)(IDC_CME_TYPE_LAST - IDC_CME_TYPE_FIRST); ++i)
      if (IsDlgButtonChecked(IDC_CME_TYPE_FIRST + i) == BST_CHECKED) m_nType = i;
    const int row = (int)SendDlgItemMessage(IDC_CME_COUNT, CB_GETCURSEL, 0, 0);
    if (row >= 0 && row < kCountRows) m_nMode4Channels = CountOfRow(row);
    return;
  }
  MCSetEditTime(this, IDC_CME_TIME, m_time, m_pDocument);
  SendDlgItemMessage(IDC_CME_CHANNEL, CB_SETCURSEL, (WPARAM)std::clamp(m_nChannel, 0, 15), 0);
  const int type = (m_nType >= 0 && m_nType <= 8) ? m_nType : 0;
  CheckRadioButton(IDC_CME_TYPE_FIRST, IDC_CME_TYPE_LAST, IDC_CME_TYPE_FIRST + type);
  SendDlgItemMessage(IDC_CME_COUNT, CB_SETCURSEL, (WPARAM)CountRow(m_nMode4Channels), 0);
  // The channel count matters to the mono type only, so its label and box are hidden for the
  // others.
  const int show = type == ECChannelMode::kOmniOffMono ? SW_SHOWNA : SW_HIDE;
  for (int id : {IDC_CME_COUNT_LABEL, IDC_CME_COUNT})
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(show);
}

void CMidiChanModeEdit::OnType(UINT) {
  // Reading first keeps what the user has entered and picks up the new type; the second call then
  // shows or hides the count. The other way round, the old type would be put back.
  UpdateData(TRUE);
  UpdateData(FALSE);
}

// Collects the changes in one command list and applies them together. An existing message gets
// separate commands for its time, its type and its engine data, and the new values go into the
// copies those commands supply, not into the live objects. A new message is filled in completely
// before CCAdd puts it on the conductor staff.
void CMidiChanModeEdit::Save() {
  if (!m_pPerformance || !m_pConductorStaff) return;
  MCCommandList list;
  if (m_pMessage) {
    auto* time = new CCEditTime;
    MCTime when = m_time;
    time->EditTime(m_pMessage, &when);
    list.AddTail(time);
    auto* edit = new CCEdit;
    if (CCEditItem* item = edit->EditEvent(m_pMessage))
      if (auto* copy = dynamic_cast<ECChannelMode*>(item->GetNewEvent())) copy->SetChannelModeType((BYTE)m_nType);
    list.AddTail(edit);
    if (DCsqChannelMode* data = EngineData(m_pMessage, 0)) {
      auto* editData = new CCEditData;
      if (CCEditDataItem* item = editData->EditData(data, 0))
        if (auto* copy = dynamic_cast<DCsqChannelMode*>(item->GetNewData())) {
          copy->SetBasicChannel((BYTE)m_nChannel);
          copy->SetMode4Channels(m_nMode4Channels);
          copy->SetDevice((BYTE)m_nDevice);
        }
      list.AddTail(editData);
    }
  } else {
    auto* message = new ECChannelMode;
    message->SetChannelModeType((BYTE)m_nType);
    MCTime when = m_time;
    message->SetTime(&when);
    message->SetVoiceTrack(0, 0);
    if (DCsqChannelMode* data = EngineData(message, 1)) {
      data->SetBasicChannel((BYTE)m_nChannel);
      data->SetMode4Channels(m_nMode4Channels);
      data->SetDevice((BYTE)m_nDevice);
    }
    list.AddTail(new CCAdd(message, m_pConductorStaff, FCMidi::MidiNull()));
  }
  list.SetSynchronous(1);
  list.Apply(m_pPerformance);
  m_pDocument->SetModifiedFlag(TRUE);
}

void CMidiChanModeEdit::OnOK() {
  // If the exchange fails, the dialog stays open and nothing is saved.
  if (!UpdateData(TRUE)) return;
  Save();
  EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// List

BEGIN_MESSAGE_MAP(CMidiChanMode, CDialog)
ON_BN_CLICKED(IDC_CM_NEW, OnNew)
ON_BN_CLICKED(IDC_CM_EDIT, OnEdit)
ON_BN_CLICKED(IDC_CM_REMOVE, OnRemove)
ON_NOTIFY(NM_DBLCLK, IDC_CM_LIST, OnDblClk)
END_MESSAGE_MAP()

CMidiChanMode::CMidiChanMode(CWnd* parent) : CDialog(IDD_CHANMODE, parent) { AppEditResources(); }

INT_PTR CMidiChanMode::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  return DoModal();
}

BOOL CMidiChanMode::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SubclassList(IDC_CM_LIST, this);
  m_list.SetDocument(m_pDocument, 1);
  m_bReady = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CMidiChanMode::OnNew() {
  CMidiChanModeEdit editor(this);
  if (editor.DoModalForDocument(m_pDocument, nullptr) == IDOK) m_list.RefreshMessages();
}

void CMidiChanMode::OnEdit() {
  MCEventList selected;
  if (!m_list.GetSelectedEvents(selected) || selected.IsEmpty()) return;
  // Only the first of several selected messages is edited.
  auto* message = dynamic_cast<ECChannelMode*>(static_cast<ECBase*>(selected.GetHead()));
  if (!message) return;
  CMidiChanModeEdit editor(this);
  if (editor.DoModalForDocument(m_pDocument, message) == IDOK) m_list.RefreshMessages();
}

void CMidiChanMode::OnRemove() {
  MCEventList selected;
  if (!m_list.GetSelectedEvents(selected) || selected.IsEmpty()) return;
  auto* remove = new CCRemove;
  // One command takes all the selected messages, so they are removed in a single step. GetNext
  // moves pos on before the message is handed over.
  for (POSITION pos = selected.GetHeadPosition(); pos;) remove->Remove(static_cast<ECBase*>(selected.GetNext(pos)));
  remove->SetSynchronous(1);
  remove->Apply(m_pPerformance);
  m_list.RefreshMessages();
}

void CMidiChanMode::OnDblClk(NMHDR*, LRESULT* result) {
  OnEdit();
  // Zero tells the list control to go on with its default handling.
  if (result) *result = 0;
}
