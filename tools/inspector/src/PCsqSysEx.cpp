// The system-exclusive performance page: name, time and bytes of system
// messages. The text is read by the same rules as the SysEx editor's.
#include "inspector/PCsqSysEx.h"

#include "inspector/EnginePageIds.h"
#include "interface/registry/MCSysExData.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECMidiPoint.h"
#include "kernwood/states/Preferences.h"
#include "sequencer/DCsqData.h"

// Shows the name, time and bytes of the selected system messages and writes back the fields that
// were edited. UpdatePage merges the name and time from the event and the bytes, as text, from its
// data object. On saving, DoDataExchange turns edited text into m_bytes and stops at faulty text,
// so UpdateEvent relies on that exchange having run first. Each field goes out through a command
// of its own.
IMPLEMENT_DYNCREATE(PCsqSysEx, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqSysEx, PCsqPage)
ON_EN_CHANGE(IDC_SX_NAME, OnChangeName)
ON_CONTROL(MCTimeEdit::kChanged, IDC_SX_TIME, OnChangeTime)
ON_EN_CHANGE(IDC_SX_DATA, OnChangeData)
END_MESSAGE_MAP()

namespace {
// These numbers index m_states and are what OnChange passes on as the edited field.
enum { kSxName = 0, kSxTime = 1, kSxData = 2 };
}  // namespace

PCsqSysEx::PCsqSysEx() : PCsqPage(IDD_SYSEX_PAGE, 3) {
  LOGFONT lf{};
  LoadFontPreference("Settings\\Font", "Fixed-Pitch Font", "Courier", -14, 0, 0, 0, 1, lf);
  // The page owns the font and deletes it in its destructor, because a control given a font by
  // SetFont does not take it over.
  m_pFont = new CFont;
  m_pFont->CreateFontIndirect(&lf);
}

PCsqSysEx::~PCsqSysEx() { delete m_pFont; }

DCsqSysMsg* PCsqSysEx::MessageData(ECBase* event) {
  if (!event || event->GetEventId() != 56) return nullptr;
  return dynamic_cast<DCsqSysMsg*>(EngineData(event));
}

BOOL PCsqSysEx::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  m_wndTime.SubclassTimeEdit(IDC_SX_TIME, this, 1, MCSpinEdit::kShowSpin);
  m_wndData.SubclassDlgItem(IDC_SX_DATA, this);
  if (m_pFont) m_wndData.SetFont(m_pFont);
  return result;
}

void PCsqSysEx::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  m_strName.Empty();
  m_strData.Empty();
  m_time = MCTime::TimeZero();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* event = events->GetNext(pos);
    DCsqSysMsg* data = MessageData(event);
    auto* message = dynamic_cast<ECSystemMessage*>(event);
    // Both halves are needed: the name and time come from the event, the bytes from its data.
    if (!data || !message) continue;
    if (m_states.Merge(kSxName, m_strName, message->GetMessageName())) m_strName.Empty();
    MCTime* time = message->GetTime();
    // An event without a time counts as time zero, while TimeNull stands for times that differ.
    if (m_states.Merge(kSxTime, m_time, time ? *time : MCTime::TimeZero())) m_time = MCTime::TimeNull();
    FCMidiSysEx& sysEx = data->GetSysExData();
    // Messages are compared by their text form, the same form the edit box shows.
    if (m_states.Merge(kSxData, m_strData, MCSysExToText(sysEx.GetSysExBuf(), sysEx.GetSysExBufLength())))
      m_strData.Empty();
  }
}

void PCsqSysEx::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  if (!m_wndTime.m_hWnd || !m_wndData.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    // Just the edited fields are read, so the blank shown for a mixed field does not replace the
    // stored values.
    if (m_states.Get(kSxName) == MCFieldStates::kChanged) DDX_Text(pDX, IDC_SX_NAME, m_strName);
    if (m_states.Get(kSxTime) == MCFieldStates::kChanged) DDX_MCTimeEdit(pDX, IDC_SX_TIME, m_time);
    if (m_states.Get(kSxData) == MCFieldStates::kChanged) {
      DDX_Text(pDX, IDC_SX_DATA, m_strData);
      const MCSysExCheck check = MCSysExFromCheckedText(m_strData, m_bytes);
      if (!check.ok()) {
        // Emptied so that UpdateEvent finds no bytes to write. The message box comes before Fail,
        // which throws and leaves this method; PrepareEditCtrl tells it which control gets the
        // focus back.
        m_bytes.clear();
        AfxMessageBox(MCSysExFaultText(check), MB_OK | MB_ICONWARNING);
        pDX->PrepareEditCtrl(IDC_SX_DATA);
        pDX->Fail();
      }
    }
    return;
  }
  m_bLoading = TRUE;
  // The indeterminate mark is lifted before the time is set and put back afterwards if the times
  // differ.
  m_wndTime.SetIndeterminate(FALSE);
  DDX_Text(pDX, IDC_SX_NAME, m_strName);
  DDX_MCTimeEdit(pDX, IDC_SX_TIME, m_time);
  DDX_Text(pDX, IDC_SX_DATA, m_strData);
  if (m_states.Get(kSxTime) == MCFieldStates::kMixed) m_wndTime.SetIndeterminate(TRUE);
  m_bLoading = FALSE;
}

void PCsqSysEx::OnChange(int field) {
  // Showing the values is no edit of them.
  if (!m_bLoading) OnFieldChanged(field);
}

void PCsqSysEx::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  DCsqSysMsg* data = MessageData(event);
  if (!data) return;
  PCsqPage::UpdateEvent(event, commands);
  if (m_states.Get(kSxName) == MCFieldStates::kChanged) {
    auto* command = static_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit)));
    CCEditItem* item = command ? command->EditEvent(event) : nullptr;
    if (auto* copy = item ? dynamic_cast<ECSystemMessage*>(item->GetNewEvent()) : nullptr)
      copy->SetMessageName(m_strName);
  }
  if (m_states.Get(kSxTime) == MCFieldStates::kChanged) {
    auto* command = static_cast<CCEditTime*>(commands.GetCommand(29, RUNTIME_CLASS(CCEditTime)));
    // EditTime takes a pointer, so it gets a copy and m_time stays the same for the next selected
    // event.
    MCTime time = m_time;
    if (command) command->EditTime(event, &time);
  }
  // With m_bytes empty the stored message is left as it is, even though the field is marked as
  // changed.
  if (m_states.Get(kSxData) == MCFieldStates::kChanged && !m_bytes.empty()) {
    auto* command = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
    CCEditDataItem* item = command ? command->EditData(data, 0) : nullptr;
    if (auto* copy = item ? dynamic_cast<DCsqSysMsg*>(item->GetNewData()) : nullptr) {
      FCMidiSysEx message(m_bytes.data(), (unsigned int)m_bytes.size());
      copy->SetSysExData(message);
    }
  }
}
