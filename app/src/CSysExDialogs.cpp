/*
 * Runs two dialogs for MIDI system exclusive messages: one edits or creates a single message, the
 * other shows a document's messages in a pre-start list and a normal list and sends, removes or
 * reorders them. The list dialog opens the editor and refreshes both lists when it ends with IDOK.
 * The editor works on its own copies of name, time and data text, which DoDataExchange moves to
 * and from the controls; the event itself changes when Save applies a command list to the
 * performance. A time below zero marks a message as pre-start, so the check box and the move
 * buttons both work by setting times.
 */
#include "app/CSysExDialogs.h"

#include <algorithm>
#include <string>

#include "app/AppPictures.h"
#include "app/CGotoDialog.h"
#include "app/EditResources.h"
#include "interface/controls/MCBitmap.h"
#include "interface/dialogs/MCSharedDialogs.h"
#include "interface/document/MCOpusDoc.h"
#include "interface/registry/MCSysExData.h"
#include "interface/registry/MCUtilities.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/commands/CCModifier.h"
#include "kernwood/commands/CCRemove.h"
#include "kernwood/commands/MCCommandList.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/spine/ECPerformance.h"
#include "kernwood/spine/FCValues.h"
#include "kernwood/states/Preferences.h"
#include "portlane/CPortlane.h"
#include "sequencer/DCsqData.h"

namespace {

// Gives null for a null message and, through the dynamic_cast, for data of another type, so
// callers test just the result. The create flag goes on to GetData: the editor passes 0, sending
// passes 1.
DCsqSysMsg* EngineData(ECBase* message, int create) {
  return message ? dynamic_cast<DCsqSysMsg*>(message->GetData(0, create)) : nullptr;
}

// The filter string of the string table ("a|b|c|d||") as the file dialog takes it.
CString Filter() {
  CString filter;
  filter.LoadString(IDS_SX_FILTER);
  return filter;
}

// The faces of the move buttons: an arrow up or down on the transparent
// colour (blue), normal, pressed and disabled.
std::vector<BYTE> ArrowFace(bool down, int state) {
  // The pressed face is the normal one moved a pixel right and down, so the arrow seems to sink
  // with the button.
  const int shift = state == 1 ? 1 : 0;
  return FaceDib(15, 13, state == 2, [&](int x, int y) {
    const int gx = x - shift, top = y - shift;
    // Mirroring the row lets one shape serve both directions. Unshifted, the up arrow has its
    // point in row 2, and the down arrow has it in row 10, since 12 - 10 = 2.
    const int gy = down ? 12 - top : top;  // counted from the arrow's point
    // The head widens by one pixel on each side per row: gy 2 covers gx 7 alone, gy 7 covers gx 2
    // to 12. The stem then takes gx 6 to 8 for the three rows gy 8 to 10.
    const bool head = gy >= 2 && gy <= 7 && gx >= 7 - (gy - 2) && gx <= 7 + (gy - 2);
    const bool stem = gy > 7 && gy <= 10 && gx >= 6 && gx <= 8;
    return head || stem;
  });
}

// Registers six faces, MOVEUP0 to MOVEUP2 and MOVEDOWN0 to MOVEDOWN2, where the digit is the state
// given to ArrowFace.
void RegisterArrowFaces() {
  for (int down = 0; down < 2; ++down)
    for (int state = 0; state < 3; ++state) {
      const std::string name = std::string(down ? "MOVEDOWN" : "MOVEUP") + std::to_string(state);
      // The list dialog's constructor runs this each time, so names that are already registered
      // are passed over.
      if (MCBitmapResources::Find(name.c_str())) continue;
      const std::vector<BYTE> face = ArrowFace(down != 0, state);
      MCBitmapResources::Register(name.c_str(), face.data(), face.size());
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Editor

BEGIN_MESSAGE_MAP(CMidiSysExEdit, CDialog)
ON_BN_CLICKED(IDC_SXE_PRESTART, OnPrestart)
ON_BN_CLICKED(IDC_SXE_IMPORT, OnImport)
ON_BN_CLICKED(IDC_SXE_EXPORT, OnExport)
ON_COMMAND_RANGE(ID_SYSEX_NEW, ID_SYSEX_XG_ON, OnAddCommand)
END_MESSAGE_MAP()

CMidiSysExEdit::CMidiSysExEdit(CWnd* parent) : CDialog(IDD_SYSEX_EDIT, parent), m_time(MCTime::TimeZero()) {
  AppEditResources();
  LOGFONT font{};
  LoadFontPreference("Settings\\Font", "Fixed-Pitch Font", "Courier", -14, 0, 0, 0, 1, font);
  m_dataFont.CreateFontIndirect(&font);
}

CMidiSysExEdit::~CMidiSysExEdit() = default;

// Copies the message's values into the members that the controls show. A null message stops after
// the binding, which leaves the zero time from the constructor, and the null m_pMessage later
// makes Save add a new event instead of editing one.
void CMidiSysExEdit::SetTarget(MCOpusDoc* doc, ECSystemMessage* message) {
  BindDocument(doc);
  m_pMessage = message;
  if (!message) return;
  m_strName = message->GetMessageName();
  if (message->GetTime()) m_time = *message->GetTime();
  m_nType = message->GetMessageType();
  // The flag isn't stored with the message but derived from its time: -1 gives 1, while zero
  // itself already counts as normal.
  m_bPrestart = m_time < MCTime::TimeZero() ? 1 : 0;
  DCsqSysMsg* data = EngineData(message, 0);
  m_strData =
      data ? MCSysExToText(data->GetSysExData().GetSysExBuf(), data->GetSysExData().GetSysExBufLength()) : CString();
}

// Returns 0 without showing anything when the document is null or has no base event. SetTarget has
// to come before DoModal, because OnInitDialog puts the members into the controls.
INT_PTR CMidiSysExEdit::DoModalForDocument(MCOpusDoc* doc, ECSystemMessage* message) {
  if (!doc || !doc->GetBaseEvent()) return 0;
  SetTarget(doc, message);
  return DoModal();
}

BOOL CMidiSysExEdit::OnInitDialog() {
  CDialog::OnInitDialog();
  m_timeEdit.SubclassTimeEdit(IDC_SXE_TIME, this, 1, 1);
  if (CWnd* data = GetDlgItem(IDC_SXE_DATA)) data->SetFont(&m_dataFont);
  if (m_addMenu.LoadMenu(IDR_SYSEX_ADD) && m_addButton.SubclassDlgItem(IDC_SXE_ADD, this))
    if (CMenu* popup = m_addMenu.GetSubMenu(0)) m_addButton.AttachMenu(popup->m_hMenu);
  // The exchange that CDialog::OnInitDialog performs comes before the time edit is subclassed, so
  // DoDataExchange skips the fields until this flag is set. The UpdateData after it does the first
  // real fill.
  m_bReady = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CMidiSysExEdit::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  if (!m_bReady) return;
  DDX_Text(pDX, IDC_SXE_NAME, m_strName);
  DDX_Text(pDX, IDC_SXE_DATA, m_strData);
  DDX_Check(pDX, IDC_SXE_PRESTART, m_bPrestart);
  if (pDX->m_bSaveAndValidate) {
    // The edit cannot show a time before zero (and is disabled while the
    // flag is set), so a pre-start message keeps its own time, and one that
    // has none before zero yet takes the earliest time.
    if (!m_bPrestart)
      m_time = MCGetEditTime(this, IDC_SXE_TIME, m_pDocument);
    else if (!(m_time < MCTime::TimeZero()))
      m_time = MCTime::TimeNull();
  } else {
    MCSetEditTime(this, IDC_SXE_TIME, m_time, m_pDocument);
  }
  // Runs in both directions, so the time edit follows the check box after every exchange.
  if (CWnd* time = GetDlgItem(IDC_SXE_TIME)) time->EnableWindow(!m_bPrestart);
}

// Reads the controls first to get the new state of the box and keep typed name and data, then
// replaces the time. Clearing the box and ticking it again therefore gives TimeNull, not the
// pre-start time the message had before.
void CMidiSysExEdit::OnPrestart() {
  UpdateData(TRUE);
  m_time = m_bPrestart ? MCTime::TimeNull() : MCTime::TimeZero();
  UpdateData(FALSE);
}

// Fills name and data for one entry of the Add menu and returns 1. An unknown command returns 0
// and leaves both strings as they were, which OnAddCommand relies on to skip its refresh.
int CMidiSysExEdit::StandardMessage(UINT command, CString& name, CString& data) {
  FCMidiSysEx message;
  switch (command) {
    case ID_SYSEX_NEW:
      name = "Sys Ex Message";
      data = "f0 f7";
      // Returns at once because the text is already given; the other cases build bytes in the
      // local message and share the conversion to text below.
      return 1;
    case ID_SYSEX_GM_ON:
      name = "GM System On";
      message.SetGMSystemOn(127);
      break;
    case ID_SYSEX_GM_OFF:
      name = "GM System Off";
      message.SetGMSystemOff(127);
      break;
    case ID_SYSEX_GS_RESET:
      name = "GS Reset";
      message.SetGSSystemOn(16);
      break;
    case ID_SYSEX_XG_ON:
      name = "XG System On";
      message.SetXGSystemOn(16);
      break;
    default: return 0;
  }
  data = MCSysExToText(message.GetSysExBuf(), message.GetSysExBufLength());
  return 1;
}

void CMidiSysExEdit::OnAddCommand(UINT id) {
  // UpdateData(FALSE) rewrites all fields, so time and pre-start edits are fetched first or they
  // would be lost. Name and data are then overwritten by the standard message.
  UpdateData(TRUE);
  if (StandardMessage(id, m_strName, m_strData)) UpdateData(FALSE);
}

void CMidiSysExEdit::OnImport() {
  CFileDialog open(TRUE, ".syx", nullptr, 4, Filter(), this);
  if (open.DoModal() != IDOK) return;
  const CString path = open.GetPathName();
  std::vector<BYTE> bytes;
  int error = 0;
  MCSysExCheck check;
  // Nothing in the dialog changes until the file has been read, so a failed import leaves the
  // current fields alone.
  if (!MCReadSysExFile(path.c_str(), bytes, &error, &check)) {
    CString text, caption;
    // A failed check means the file's content breaks the message rules and gets the fault text;
    // with a clean check the failure came from reading, so the error number is shown.
    if (!check.ok()) {
      text = MCSysExFaultText(check);
      caption.LoadString(IDS_SX_BAD_DATA_CAPTION);
    } else {
      text.FormatId(IDS_SX_READ_ERROR, error);
      caption.LoadString(IDS_SX_READ_CAPTION);
    }
    MessageBox(text, caption, MB_OK | MB_ICONWARNING);
    return;
  }
  UpdateData(TRUE);
  m_strData = MCSysExToText(bytes);
  // An imported message always starts as a normal one at time zero, named after the file, whatever
  // the dialog held before.
  m_time = MCTime::TimeZero();
  m_bPrestart = 0;
  m_strName = MCGetTitle(MCGetFileName(path));
  UpdateData(FALSE);
}

void CMidiSysExEdit::OnExport() {
  if (!UpdateData(TRUE)) return;
  std::vector<BYTE> bytes;
  // The text is checked before the file dialog opens, so faulty data is reported without first
  // asking for a path.
  const MCSysExCheck check = MCSysExFromCheckedText(m_strData, bytes);
  // Text without any byte exports an empty file; other faults are told.
  if (!check.ok() && check.fault != MCSysExFault::kEmpty) {
    CString caption;
    caption.LoadString(IDS_SX_BAD_DATA_CAPTION);
    MessageBox(MCSysExFaultText(check), caption, MB_OK | MB_ICONWARNING);
    return;
  }
  CFileDialog save(FALSE, ".syx", nullptr, 6, Filter(), this);
  if (save.DoModal() != IDOK) return;
  int error = 0;
  if (!MCWriteSysExFile(save.GetPathName().c_str(), bytes, &error)) {
    CString text, caption;
    text.FormatId(IDS_SX_WRITE_ERROR, error);
    caption.LoadString(IDS_SX_WRITE_CAPTION);
    MessageBox(text, caption, MB_OK | MB_ICONWARNING);
  }
}

// Returns 1 once the changes are applied. On 0 the reason is in why, except that it stays empty
// for text without any byte and for a missing performance or conductor staff, which OnOK then
// passes over in silence.
int CMidiSysExEdit::Save(CString* why) {
  if (why) why->Empty();
  std::vector<BYTE> bytes;
  const MCSysExCheck check = MCSysExFromCheckedText(m_strData, bytes);
  if (!check.ok()) {
    if (why && check.fault != MCSysExFault::kEmpty) *why = MCSysExFaultText(check);
    return 0;
  }
  if (!m_pPerformance || !m_pConductorStaff) return 0;
  FCMidiSysEx message(bytes.data(), (unsigned int)bytes.size());
  MCCommandList list;
  if (m_pMessage) {
    // Each property gets a command only if it differs from the event's present value, so an edit
    // that changes just the name queues one command, and one that changes nothing leaves the list
    // empty.
    if (!m_pMessage->GetTime() || !(*m_pMessage->GetTime() == m_time)) {
      auto* time = new CCEditTime;
      MCTime when = m_time;
      time->EditTime(m_pMessage, &when);
      list.AddTail(time);
    }
    if (strcmp(m_pMessage->GetMessageName().c_str(), m_strName.c_str()) != 0) {
      auto* edit = new CCEdit;
      // The new name goes into the copy held by the edit item, not into m_pMessage, so the event
      // keeps its old name until the list is applied.
      if (CCEditItem* item = edit->EditEvent(m_pMessage))
        if (auto* copy = dynamic_cast<ECSystemMessage*>(item->GetNewEvent())) copy->SetMessageName(m_strName);
      list.AddTail(edit);
    }
    if (DCsqSysMsg* data = EngineData(m_pMessage, 0)) {
      const CString now = MCSysExToText(data->GetSysExData().GetSysExBuf(), data->GetSysExData().GetSysExBufLength());
      // Compares text, not bytes: the same bytes written with other spacing still count as a
      // change and queue a data command.
      if (strcmp(now.c_str(), m_strData.c_str()) != 0) {
        auto* editData = new CCEditData;
        if (CCEditDataItem* item = editData->EditData(data, 0))
          if (auto* copy = dynamic_cast<DCsqSysMsg*>(item->GetNewData())) copy->SetSysExData(message);
        list.AddTail(editData);
      }
    }
  } else {
    auto* added = new ECSystemMessage(0);
    added->SetMessageName(m_strName);
    MCTime when = m_time;
    added->SetTime(&when);
    // The command gets the event, which carries name and time, and the bytes separately, with the
    // conductor staff as the place to add it.
    list.AddTail(new CCAddSysEx(added, m_pConductorStaff, message));
  }
  if (!list.IsEmpty()) {
    list.SetSynchronous(1);
    list.Apply(m_pPerformance);
  }
  m_pDocument->SetModifiedFlag(TRUE);
  return 1;
}

// The dialog closes only after Save succeeds; otherwise it stays open with the typed text in
// place.
void CMidiSysExEdit::OnOK() {
  if (!UpdateData(TRUE)) return;
  CString why;
  if (!Save(&why)) {
    // Text without any byte keeps the dialog open silently; bytes outside
    // the rules of messages are told.
    if (!why.IsEmpty()) {
      CString caption;
      caption.LoadString(IDS_SX_BAD_DATA_CAPTION);
      MessageBox(why, caption, MB_OK | MB_ICONWARNING);
    }
    return;
  }
  EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// List

BEGIN_MESSAGE_MAP(CMidiSysEx, CDialog)
ON_BN_CLICKED(IDC_SX_NEW, OnNew)
ON_BN_CLICKED(IDC_SX_EDIT, OnEdit)
ON_BN_CLICKED(IDC_SX_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_SX_SEND_PRESTART, OnSendPrestart)
ON_BN_CLICKED(IDC_SX_SEND, OnSendNow)
ON_BN_CLICKED(IDC_SX_UP, OnMoveUp)
ON_BN_CLICKED(IDC_SX_DOWN, OnMoveDown)
ON_NOTIFY(NM_DBLCLK, IDC_SX_PRESTART, OnDblClk)
ON_NOTIFY(NM_DBLCLK, IDC_SX_NORMAL, OnDblClk)
ON_NOTIFY(NM_SETFOCUS, IDC_SX_PRESTART, OnPrestartFocus)
ON_NOTIFY(NM_SETFOCUS, IDC_SX_NORMAL, OnNormalFocus)
END_MESSAGE_MAP()

CMidiSysEx::CMidiSysEx(CWnd* parent) : CDialog(IDD_SYSEX, parent) {
  AppEditResources();
  // Done in the constructor so that the faces exist before OnInitDialog loads the buttons.
  RegisterArrowFaces();
}

INT_PTR CMidiSysEx::DoModalForDocument(MCOpusDoc* doc) {
  if (!BindDocument(doc)) return 0;
  return DoModal();
}

BOOL CMidiSysEx::OnInitDialog() {
  CDialog::OnInitDialog();
  m_prestartList.SubclassSysExList(IDC_SX_PRESTART, this);
  m_prestartList.SetPrestartList(1);
  m_prestartList.SetDocument(m_pDocument, 1);
  m_normalList.SubclassSysExList(IDC_SX_NORMAL, this);
  m_normalList.SetDocument(m_pDocument, 1);
  for (MCButton* button : {&m_upButton, &m_downButton}) {
    button->AutoLoad(button == &m_upButton ? IDC_SX_UP : IDC_SX_DOWN, this);
    // A COLORREF holds blue in its high byte, so 0xFF0000 is the blue that the faces use as
    // background.
    button->SetTransparentColor(0xFF0000);
    button->SetButtonStyle(MCButton::kPush);
    button->SetButtonMode(13);
  }
  m_bReady = TRUE;
  UpdateData(FALSE);
  return TRUE;
}

void CMidiSysEx::Refresh() {
  m_prestartList.RefreshMessages();
  m_normalList.RefreshMessages();
}

// Takes the first selected event of the list that last had the focus. A click on a button moves
// the focus away from both lists, but m_bPrestartFocus still tells which one was meant. Null means
// no selection or an event of another type.
ECSystemMessage* CMidiSysEx::SelectedMessage() {
  MCEventList selected;
  MCSysExList& list = m_bPrestartFocus ? m_prestartList : m_normalList;
  if (!list.GetSelectedEvents(selected) || selected.IsEmpty()) return nullptr;
  return dynamic_cast<ECSystemMessage*>(static_cast<ECBase*>(selected.GetHead()));
}

void CMidiSysEx::OnPrestartFocus(NMHDR*, LRESULT* result) {
  m_bPrestartFocus = 1;
  if (result) *result = 0;
}

void CMidiSysEx::OnNormalFocus(NMHDR*, LRESULT* result) {
  m_bPrestartFocus = 0;
  if (result) *result = 0;
}

void CMidiSysEx::OnNew() {
  CMidiSysExEdit editor(this);
  if (editor.DoModalForDocument(m_pDocument, nullptr) == IDOK) Refresh();
}

void CMidiSysEx::OnEdit() {
  ECSystemMessage* message = SelectedMessage();
  if (!message) return;
  CMidiSysExEdit editor(this);
  if (editor.DoModalForDocument(m_pDocument, message) == IDOK) Refresh();
}

void CMidiSysEx::OnDblClk(NMHDR*, LRESULT* result) {
  OnEdit();
  if (result) *result = 0;
}

void CMidiSysEx::OnRemove() {
  ECSystemMessage* message = SelectedMessage();
  if (!message) return;
  // The question comes before the command is made, so a refusal leaves nothing to undo.
  MCWarnDialog warn(IDS_SX_WARN_TITLE, IDS_SX_WARN_TEXT);
  if (!warn.OkToProceed()) return;
  auto* remove = new CCRemove(message);
  remove->SetSynchronous(1);
  remove->Apply(m_pPerformance);
  Refresh();
}

void CMidiSysEx::OnSendPrestart() {
  m_prestartList.RefreshMessages();
  if (m_pDocument) m_pDocument->GetSequence()->SendPrestart();
}

// Sends each selected message that has data to every output device. m_lastSent gets one entry per
// message and m_nSends counts single sends: two messages on three outputs give 2 entries and 6
// sends. Both are reset first, so they describe this call even when it returns early.
void CMidiSysEx::OnSendNow() {
  m_lastSent.clear();
  m_nSends = 0;
  CPortlane* portlane = CPortlane::GetPortlane();
  if (!portlane) return;
  MCEventList selected;
  // The normal list's selection, whichever list has the focus.
  m_normalList.GetSelectedEvents(selected);
  for (POSITION pos = selected.GetHeadPosition(); pos;) {
    ECBase* message = static_cast<ECBase*>(selected.GetNext(pos));
    DCsqSysMsg* data = EngineData(message, 1);
    if (!data || !data->GetSysExData().HasData()) continue;
    m_lastSent.push_back(message);
    const int outputs = portlane->GetDeviceCount(0, 1);
    for (int device = 0; device < outputs; ++device) {
      // SendSysExMsg gets a writable buffer, so each device receives a fresh copy and the
      // message's own bytes aren't exposed to it.
      std::vector<BYTE> copy(data->GetSysExData().GetSysExBuf(),
                             data->GetSysExData().GetSysExBuf() + data->GetSysExData().GetSysExBufLength());
      portlane->SendSysExMsg((UINT)device, copy.data(), (int)copy.size(), 1);
      ++m_nSends;
    }
  }
}

// Gives the messages whole-numbered times that end at -1, in the order passed in: three messages
// get -3, -2 and -1. All stay below zero and so remain pre-start. Every message is retimed, not
// just the moved ones, which replaces uneven or equal times.
void CMidiSysEx::RetimePrestart(ECPerformance* perf, const std::vector<ECBase*>& order) {
  if (!perf || order.empty()) return;
  MCCommandList list;
  auto* time = new CCEditTime;
  const int n = (int)order.size();
  for (int i = 0; i < n; ++i) {
    MCTime when((float)(i - n));
    time->EditTime(order[(size_t)i], &when);
  }
  list.AddTail(time);
  list.SetSynchronous(1);
  list.Apply(perf);
}

// Swaps the first selected message with its neighbour, -1 being up and 1 down, and lets
// RetimePrestart turn the new order into times. With A, B, C, moving C up gives A, C, B at -3, -2,
// -1.
void CMidiSysEx::Move(int step) {
  MCEventList selected;
  if (!m_prestartList.GetSelectedEvents(selected) || selected.IsEmpty()) return;
  ECBase* message = static_cast<ECBase*>(selected.GetHead());
  const int row = m_prestartList.FindEvent(message);
  if (row < 0) return;
  MCEventList all;
  m_prestartList.GetEvents(all);
  std::vector<ECBase*> order;
  // The row from FindEvent is used as an index here, so GetEvents must deliver the events in row
  // order.
  for (POSITION pos = all.GetHeadPosition(); pos;) order.push_back(static_cast<ECBase*>(all.GetNext(pos)));
  const int other = row + step;
  // The first row can't go up and the last can't go down; nothing is retimed then.
  if (row >= (int)order.size() || other < 0 || other >= (int)order.size()) return;
  std::swap(order[(size_t)row], order[(size_t)other]);
  RetimePrestart(m_pPerformance, order);
  m_prestartList.RefreshMessages();
  // Selecting the message again after the refresh lets repeated clicks carry the same one further.
  m_prestartList.SelectEvent(message);
  m_pDocument->SetModifiedFlag(TRUE);
}

void CMidiSysEx::OnMoveUp() { Move(-1); }
void CMidiSysEx::OnMoveDown() { Move(1); }
