// The add-envelope dialogs and their templates.
#include "keystrip/CEnvelopeDialogs.h"

#include <iterator>

#include "interface/document/MCOpusDoc.h"
#include "kernwood/commands/CCAdd.h"
#include "kernwood/commands/MCCommandMgr.h"
#include "kernwood/kinds/ECMidiEnvelope.h"
#include "kernwood/registry/EventRegistry.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "platform/dialogs.h"
#include "sequencer/DCsqTrack.h"

namespace {

// Holds the templates of three modal dialogs and uses them to put a new controller, NRPN or RPN
// envelope on a staff. DoAddEnvelope checks the document and record, runs the dialog, builds the
// envelope from the fields and leaves the undoable add to AddToStaff. DoDataExchange does nothing
// until OnInitDialog has set m_bInitialized, so the controls are ready before values move.
// KeystripRegisterEnvelopeDialogs hands the templates to the platform.
const DWORD kDialogStyle = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;

const PfDialogItem kControllerItems[] = {
    {"Static", "Select a controller type for the envelope", -1, WS_CHILD | WS_VISIBLE, 0, 7, 7, 160, 8},
    {"ListBox", nullptr, IDC_ENV_CTRL_LIST, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY, 0,
     7, 18, 160, 74},
    {"Static", "Name", -1, WS_CHILD | WS_VISIBLE, 0, 7, 99, 24, 8},
    {"Edit", nullptr, IDC_ENV_CTRL_NAME, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 33, 97,
     134, 12},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 174, 7, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 174, 24, 50, 14},
};

// One layout serves both parameter dialogs; only the ids of the three edit fields differ, and
// DoDataExchange picks them by m_nKind.
#define PARAMETER_ITEMS(msb, lsb, name)                                                                             \
  {"Static", "MSB", -1, WS_CHILD | WS_VISIBLE, 0, 7, 9, 20, 8},                                                     \
      {"Edit", nullptr, msb, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 30, 7, 30, 12},         \
      {"Static", "LSB", -1, WS_CHILD | WS_VISIBLE, 0, 70, 9, 20, 8},                                                \
      {"Edit", nullptr, lsb, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 93, 7, 30, 12},         \
      {"Static", "Name", -1, WS_CHILD | WS_VISIBLE, 0, 7, 29, 20, 8},                                               \
      {"Edit", nullptr, name, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 30, 27, 160, 12}, \
      {"Button", "Parameter Info", -1, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 50, 60, 14},       \
      {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 200, 7, 50, 14}, {           \
    "Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 200, 24, 50, 14            \
  }

const PfDialogItem kNRPNItems[] = {PARAMETER_ITEMS(IDC_ENV_NRPN_MSB, IDC_ENV_NRPN_LSB, IDC_ENV_NRPN_NAME)};
const PfDialogItem kRPNItems[] = {PARAMETER_ITEMS(IDC_ENV_RPN_MSB, IDC_ENV_RPN_LSB, IDC_ENV_RPN_NAME)};

const PfDialogTemplate kTemplates[] = {
    {IDD_ENV_CONTROLLER, kDialogStyle, 0, 0, 0, 229, 117, "Add Controller Envelope", "Liberation Sans", 8,
     kControllerItems, std::size(kControllerItems), nullptr, 0},
    {IDD_ENV_NRPN, kDialogStyle, 0, 0, 0, 257, 71, "Add NRPN Envelope", "Liberation Sans", 8, kNRPNItems,
     std::size(kNRPNItems), nullptr, 0},
    {IDD_ENV_RPN, kDialogStyle, 0, 0, 0, 257, 71, "Add RPN Envelope", "Liberation Sans", 8, kRPNItems,
     std::size(kRPNItems), nullptr, 0},
};

// Adds the envelope to the record's staff in one undo step.
void AddToStaff(MCOpusDoc* doc, EnvelopeInfo* info, ECEnvelope* envelope, const char* label) {
  ECPerformance* perf = doc->GetBaseEvent();
  // The voice has to be the record's, because the envelope box lists only the children of its
  // staff that have that voice.
  envelope->SetVoice(info->voice);
  envelope->SetTrack(info->staff ? info->staff->GetTrack() : 0);
  MCTime zero = MCTime::TimeZero();
  envelope->SetTime(&zero);
  // Held for the length of this function, so the envelope outlives the command's own release
  // below.
  envelope->Ref();
  auto* add = new CCAdd(envelope, info->staff, FCMidi::MidiNull());
  add->Ref();
  add->SetSynchronous(1);
  MCCommandMgr::BeginUndo(perf, label);
  add->Apply(perf);
  MCCommandMgr::EndUndo(perf);
  add->Unref(1);
  envelope->Unref(1);
  doc->SetModifiedFlag(TRUE);
}

}  // namespace

void KeystripRegisterEnvelopeDialogs(const char* module) {
  RegisterDialogTable(module, kTemplates, std::size(kTemplates));
}

BEGIN_MESSAGE_MAP(CEnvDlgController, CDialog)
ON_LBN_SELCHANGE(IDC_ENV_CTRL_LIST, OnListChange)
ON_LBN_DBLCLK(IDC_ENV_CTRL_LIST, OnListDoubleClick)
END_MESSAGE_MAP()

int CEnvDlgController::DoAddEnvelope(MCOpusDoc* doc, EnvelopeInfo* info) {
  m_pDoc = doc;
  m_pInfo = info;
  // Tested before the dialog opens, so the user is not asked for an envelope that has nowhere to
  // go. The result 0 tells the envelope box that nothing was added.
  if (!doc || !info || !info->staff || !doc->GetBaseEvent()) return 0;
  if (DoModal() != IDOK) return 0;
  auto* envelope = new ECControllerEnv;
  envelope->SetControllerType(m_nController);
  envelope->SetEnvelopeName(m_strName);
  AddToStaff(doc, info, envelope, "Add Controller Envelope");
  return 1;
}

BOOL CEnvDlgController::OnInitDialog() {
  // The base class already calls DoDataExchange here, before the list is attached; m_bInitialized
  // is still false, so that call does nothing.
  CDialog::OnInitDialog();
  m_list.SubclassDlgItem(IDC_ENV_CTRL_LIST, this);
  for (int c = 0; c < 120; ++c) {
    // In the MIDI standard 0 and 32 select the bank and 98 to 101 address NRPN and RPN parameters,
    // and the numbers from 120 up are channel mode messages.
    if (c == 0 || c == 32 || (c >= 98 && c <= 101)) continue;
    // A controller that already has an envelope in this staff and voice is not offered again.
    if (m_pInfo && CEnvelopeBox::FindEnvelope(m_pInfo->staff, 19, m_pInfo->voice, c)) continue;
    const int index = m_list.AddString(GetControllerString((BYTE)c, 2));
    // The number is stored with the row because the gaps make it differ from the index: with
    // nothing taken, row 0 is controller 1.
    if (index >= 0) m_list.SetItemData(index, (DWORD_PTR)c);
  }
  // The first free controller is preselected by the UpdateData call below; -1 means that none is
  // left.
  m_nController = m_list.GetCount() ? (int)m_list.GetItemData(0) : -1;
  m_bInitialized = TRUE;
  UpdateData(FALSE);
  EnableOK();
  return TRUE;
}

void CEnvDlgController::EnableOK() {
  // Every controller taken leaves nothing to choose: OK waits for a choice.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_list.m_hWnd && m_list.GetCurSel() >= 0);
}

// Saving turns the selected row into its controller number, and loading finds the row that carries
// the number. The name field goes both ways.
void CEnvDlgController::DoDataExchange(CDataExchange* dx) {
  if (!m_bInitialized) return;
  if (dx->m_bSaveAndValidate) {
    const int sel = m_list.GetCurSel();
    m_nController = sel >= 0 ? (int)m_list.GetItemData(sel) : -1;
  } else {
    for (int i = 0; i < m_list.GetCount(); ++i)
      if ((int)m_list.GetItemData(i) == m_nController) m_list.SetCurSel(i);
  }
  DDX_Text(dx, IDC_ENV_CTRL_NAME, m_strName);
}

void CEnvDlgController::OnOK() {
  // The disabled button alone is not enough, since a double click calls this handler directly.
  if (m_list.GetCurSel() < 0) return;
  CDialog::OnOK();
}

void CEnvDlgController::OnListChange() {
  const int sel = m_list.GetCurSel();
  if (sel >= 0) {
    // Must be set before UpdateData(FALSE), which selects the row of m_nController and would
    // otherwise jump back to the earlier one. The name becomes the row's text.
    m_nController = (int)m_list.GetItemData(sel);
    m_list.GetText(sel, m_strName);
  }
  UpdateData(FALSE);
  EnableOK();
}

void CEnvDlgController::OnListDoubleClick() { OnOK(); }

int CEnvDlgParameter::DoAddEnvelope(MCOpusDoc* doc, EnvelopeInfo* info) {
  m_pDoc = doc;
  m_pInfo = info;
  if (!doc || !info || !info->staff || !doc->GetBaseEvent()) return 0;
  if (DoModal() != IDOK) return 0;
  // Kind 38 builds an NRPN envelope, and the class treats other kinds as RPN.
  if (m_nKind == 38) {
    auto* envelope = new ECNRPNEnv;
    envelope->SetNRPNType(m_nMSB, m_nLSB);
    envelope->SetEnvelopeName(m_strName);
    AddToStaff(doc, info, envelope, "Add NRPN Envelope");
  } else {
    auto* envelope = new ECRPNEnv;
    envelope->SetRPNType(m_nMSB, m_nLSB);
    envelope->SetEnvelopeName(m_strName);
    AddToStaff(doc, info, envelope, "Add RPN Envelope");
  }
  return 1;
}

BOOL CEnvDlgParameter::OnInitDialog() {
  CDialog::OnInitDialog();
  // Set only after the base call, so the first exchange that fills the fields is the one below.
  m_bInitialized = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CEnvDlgParameter::DoDataExchange(CDataExchange* dx) {
  if (!m_bInitialized) return;
  const bool nrpn = m_nKind == 38;
  // The numbers go into MIDI data bytes: 0 to 127 each.
  DDX_Text(dx, nrpn ? IDC_ENV_NRPN_MSB : IDC_ENV_RPN_MSB, m_nMSB);
  // Each range check follows its own field at once, because DDV routines report on the control
  // exchanged last. A number out of range stops OK and keeps the dialog open.
  DDV_MinMaxInt(dx, m_nMSB, 0, 127);
  DDX_Text(dx, nrpn ? IDC_ENV_NRPN_LSB : IDC_ENV_RPN_LSB, m_nLSB);
  DDV_MinMaxInt(dx, m_nLSB, 0, 127);
  DDX_Text(dx, nrpn ? IDC_ENV_NRPN_NAME : IDC_ENV_RPN_NAME, m_strName);
}
