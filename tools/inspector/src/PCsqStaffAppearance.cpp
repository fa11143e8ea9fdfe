// The staff appearance page: name and type of staves. The type list is
// mapped by value, so a type the list does not offer is shown as no item and
// kept unless the user picks one.
#include "inspector/PCsqStaffAppearance.h"

#include <iterator>

#include "inspector/EnginePageIds.h"
#include "inspector/PCsqForm.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECText.h"
#include "sequencer/DCsqTrack.h"

// Shows and edits the name and type of the selected staves. The type travels as a list index:
// IndexOfType turns a staff's type into one when the page is loaded, and TypeOfIndex turns it back
// when the edit is stored. The name belongs to the track data's text event and the type to the
// staff event, so UpdateEvent edits a separate copy for each. Choosing the drum type also moves
// the track's voices to the drum channel.
IMPLEMENT_DYNCREATE(PCsqStaffAppearance, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqStaffAppearance, PCsqPage)
ON_EN_CHANGE(IDC_SA_NAME, OnChangeName)
ON_CBN_SELCHANGE(IDC_SA_TYPE, OnChangeType)
END_MESSAGE_MAP()

namespace {
enum { kSaName = 0, kSaType = 1 };
// The two arrays run in parallel, so an entry must be added to both at the same place. The index
// is not the type: index 2 is type 3, the drum staff.
const int kStaffTypes[] = {0, 1, 3, 6};
const char* const kStaffTypeNames[] = {"Normal Staff", "Grand Staff (Piano)", "Drum Staff", "Vocal Staff"};
const int kDrumStaff = 3;
const unsigned kDrumChannel = 9;  // MIDI channel 10
}  // namespace

PCsqStaffAppearance::PCsqStaffAppearance() : PCsqPage(IDD_STAFF_APPEARANCE_PAGE, 2) {}

int PCsqStaffAppearance::IndexOfType(int type) {
  for (int i = 0; i < (int)std::size(kStaffTypes); ++i)
    if (kStaffTypes[i] == type) return i;
  return -1;
}

int PCsqStaffAppearance::TypeOfIndex(int index) {
  return index >= 0 && index < (int)std::size(kStaffTypes) ? kStaffTypes[index] : -1;
}

DCsqTrack* PCsqStaffAppearance::TrackData(ECBase* event) {
  if (!event || event->GetEventId() != 55) return nullptr;
  // A staff whose engine data is missing or of another class gives null and is skipped by
  // UpdatePage and UpdateEvent.
  return dynamic_cast<DCsqTrack*>(EngineData(event));
}

void PCsqStaffAppearance::OnChange(int field) {
  // Writing the name into its edit control raises EN_CHANGE just as typing does; without this test
  // loading the page would mark the name as changed.
  if (!m_bLoading) OnFieldChanged(field);
}

BOOL PCsqStaffAppearance::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  if (HWND list = ::GetDlgItem(m_hWnd, IDC_SA_TYPE))
    if (::SendMessage(list, CB_GETCOUNT, 0, 0) == 0)
      for (const char* name : kStaffTypeNames) ::SendMessage(list, CB_ADDSTRING, 0, (LPARAM)name);
  return result;
}

void PCsqStaffAppearance::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  m_strName.Empty();
  m_nType = -1;
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    ECBase* event = events->GetNext(pos);
    DCsqTrack* track = TrackData(event);
    auto* staff = dynamic_cast<ECStaff*>(event);
    ECText* name = track ? track->GetTrackName() : nullptr;
    // Both fields are merged or neither, so the two states describe the same set of staves.
    if (!staff || !name) continue;
    if (m_states.Merge(kSaName, m_strName, CString(name->GetText()))) m_strName.Empty();
    if (m_states.Merge(kSaType, m_nType, IndexOfType(staff->GetStaffType()))) m_nType = -1;
  }
}

void PCsqStaffAppearance::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  if (!::GetDlgItem(m_hWnd, IDC_SA_TYPE)) return;
  if (pDX->m_bSaveAndValidate) {
    // Unchanged fields are not read back, which keeps the blank shown for differing names from
    // becoming the name of every staff.
    if (m_states.Get(kSaName) == MCFieldStates::kChanged) DDX_Text(pDX, IDC_SA_NAME, m_strName);
    if (m_states.Get(kSaType) == MCFieldStates::kChanged) {
      DDX_CBIndex(pDX, IDC_SA_TYPE, m_nType);
      // No item picked: the types stay.
      if (m_nType < 0) m_states.Set(kSaType, MCFieldStates::kMixed);
    }
    return;
  }
  m_bLoading = TRUE;
  DDX_Text(pDX, IDC_SA_NAME, m_strName);
  DDX_CBIndex(pDX, IDC_SA_TYPE, m_nType);
  m_bLoading = FALSE;
}

void PCsqStaffAppearance::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  DCsqTrack* track = TrackData(event);
  if (!track) return;
  PCsqPage::UpdateEvent(event, commands);
  if (m_states.Get(kSaName) == MCFieldStates::kChanged)
    if (ECText* name = track->GetTrackName())
      if (auto* copy = enginepage::EditedCopy<ECText>(name, commands)) copy->SetText(m_strName);
  // An index of -1 gives type -1, and the return below then leaves the staff's type alone.
  const int type = TypeOfIndex(m_nType);
  if (m_states.Get(kSaType) != MCFieldStates::kChanged || type < 0) return;
  if (auto* copy = enginepage::EditedCopy<ECStaff>(event, commands)) copy->SetStaffType(type);
  if (type != kDrumStaff) return;
  auto* command = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
  // The channels are part of the track data, not of the staff event, so they need a data command
  // of their own beside the staff edit.
  CCEditDataItem* item = command ? command->EditData(track, 0) : nullptr;
  if (auto* copy = item ? dynamic_cast<DCsqTrack*>(item->GetNewData()) : nullptr)
    for (unsigned voice = 0; voice < DCsqTrack::kVoiceCount; ++voice)
      if (MCVoiceMap* map = copy->GetVoiceMap(voice)) map->SetChannel(kDrumChannel);
}
