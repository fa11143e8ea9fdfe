// What the notation pages share: the field-state handlers, the exchanges of
// three-state check boxes and radio groups, the edit copies in the command
// list, the selected layout and the display unit.
#include <cmath>

#include "grafton/DCsvBase.h"
#include "grafton/DCsvConductorStaff.h"
#include "grafton/MCLayoutMgr.h"
#include "grafton/MCMusicFont.h"
#include "kernwood/commands/CCEdit.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/kinds/ECConductor.h"
#include "kernwood/kinds/ECMeasure.h"
#include "kernwood/spine/ECBase.h"
#include "kernwood/spine/ECPerformance.h"
#include "penwork/PenworkPages.h"

namespace penwork {

// Passing 0 as the second argument reads data that is already there; the pause form of the tempo
// page passes 1 to have it made. Null comes back for a null element, missing data or data of
// another class, so callers test one pointer.
DCsvBase* NotationData(ECBase* element) { return element ? dynamic_cast<DCsvBase*>(element->GetData(2, 0)) : nullptr; }

// The result is the command's new version of the element, not the element passed in, and callers
// write their changes there. They skip the edit when it is null, which covers a missing command,
// item or new element.
ECBase* EditedElement(MCInspectorCommands& commands, ECBase* element) {
  auto* command = dynamic_cast<CCEdit*>(commands.GetCommand(21, RUNTIME_CLASS(CCEdit)));
  CCEditItem* item = command ? command->EditEvent(element) : nullptr;
  return item ? item->GetNewEvent() : nullptr;
}

DCBase* EditedData(MCInspectorCommands& commands, DCBase* data) {
  auto* command = dynamic_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
  CCEditDataItem* item = command ? command->EditData(data, 2) : nullptr;
  return item ? item->GetNewData() : nullptr;
}

ECConductorStaff* ConductorStaffOf(ECPerformance* performance) {
  ECConductor* conductor = performance ? performance->GetConductor() : nullptr;
  return conductor ? conductor->GetConductorStaff() : nullptr;
}

ECConductorStaff* ConductorStaffAbove(ECBase* element) {
  // Parents form a short chain (measure, staff); a bound keeps a damaged
  // tree with a cycle from holding the page.
  for (int depth = 0; element && depth < 64; ++depth) {
    if (element->GetEventId() == 17) return dynamic_cast<ECConductorStaff*>(element);
    CTypedPtrList<MCEventList, ECBase*>& parents = element->GetParents();
    element = parents.IsEmpty() ? nullptr : parents.GetHead();
  }
  return nullptr;
}

// A missing staff or missing data gives 0, the same as a selected layout with index 0.
BYTE SelectedLayout(ECPerformance* performance) {
  ECConductorStaff* staff = ConductorStaffOf(performance);
  auto* data = staff ? dynamic_cast<DCsvConductorStaff*>(staff->GetData(2, 0)) : nullptr;
  return data ? data->GetLayoutMgr()->GetSelectedLayoutIndex() : 0;
}

// The result is at least 1, so it can serve as a divisor.
int NoteheadHeight() {
  MCMusicFont* font = MCMusicFont::GetMusicFont();
  const int h = font ? font->GetNoteheadHeight(3) : 0;
  return h >= 1 ? h : 1;
}

// A display unit is a tenth of the height h. With h = 24, 12 layout units give 12 * 10 / 24 = 5,
// and ToLayout turns 5 back into 5 * 24 / 10 = 12.
int ToDisplay(int layoutUnits, int h) {
  if (h < 1) h = 1;
  return (int)std::llround((double)layoutUnits * 10.0 / (double)h);
}

int ToLayout(int displayUnits, int h) {
  if (h < 1) h = 1;
  // The product is formed in long long because it could overflow an int before the division.
  return (int)std::llround((double)((long long)displayUnits * h) / 10.0);
}

// Limits the value to the signed 16-bit range: -40000 becomes -32768 and 40000 becomes 32767.
int ClampOffset(int value) { return value < -32767 ? -32768 : value >= 32767 ? 32767 : value; }

}  // namespace penwork

IMPLEMENT_DYNAMIC(PCsvPage, MCInspectorPage)

void PCsvPage::OnFieldChanged(int field) {
  if (field < 0 || field >= m_states.GetCount()) return;
  m_states.Set(field, PFieldStates::kChanged);
  SetModifiedFlag(TRUE);
}

void PCsvPage::UpdateEvents() {
  if (m_states.AnyChanged()) MCInspectorPage::UpdateEvents();
}

void PCsvPage::ExchangeCheck(CDataExchange* pDX, MCCheckBox& box, int id, int field, int& value) {
  if (!box.m_hWnd) return;
  if (pDX->m_bSaveAndValidate) {
    const int shown = (int)box.GetCheck();
    m_states.Set(field, PStateAfterSave(PControl::kCheck3, m_states.Get(field), shown));
    // 2 is the indeterminate check. It stands for no single value, so the one read earlier stays.
    if (shown != 2) value = shown;
    return;
  }
  (void)id;
  const BOOL mixed = m_states.Get(field) == PFieldStates::kMixed;
  box.SetIndeterminate(mixed ? 1 : 0);
  box.SetCheck(mixed ? 2 : (value ? 1 : 0));
}

// A table translates between button index and stored value; without one the index is the value. A
// mixed field loads as -1, which leaves the group with nothing checked.
void PCsvPage::ExchangeRadio(CDataExchange* pDX, int firstId, int field, int& value, const PValueTable* table) {
  if (pDX->m_bSaveAndValidate) {
    int index = -1;
    DDX_Radio(pDX, firstId, index);
    // A mixed group with nothing checked keeps its mixed value.
    if (index < 0 && m_states.Get(field) == PFieldStates::kMixed) return;
    value = table ? table->ValueAt(index) : index;
  } else {
    int index = m_states.Get(field) == PFieldStates::kMixed ? -1 : table ? table->IndexOf(value) : value;
    DDX_Radio(pDX, firstId, index);
  }
}
