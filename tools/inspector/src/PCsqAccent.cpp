// The accent performance page: the duration and velocity factors of the
// accents' engine filters, shown in percent.
#include "inspector/InspectorIds.h"
#include "inspector/InspectorPages.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/spine/ECBase.h"
#include "sequencer/DCsqBase.h"
#include "sequencer/LCsqBase.h"

// Shows and edits two factors of the LCsqAccent filters behind the selected events. UpdatePage
// merges the factors into the members and records in m_states how they compare, and DoDataExchange
// carries them to the boxes as percent. On the way back it reads a box only if its state is
// kChanged, and UpdateEvent writes just those fields into the new filter of a command item. Since
// m_states steers both directions, it has to be current before either runs.
IMPLEMENT_DYNCREATE(PCsqAccent, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqAccent, PCsqPage)
ON_CONTROL(MCSpinEdit::kChanged, IDC_ACCENT_DURATION, OnChangeField0)
ON_CONTROL(MCSpinEdit::kChanged, IDC_ACCENT_VELOCITY, OnChangeField1)
END_MESSAGE_MAP()

namespace {
enum { kDuration = 0, kVelocity = 1 };
// Adding 0.5 before the cast rounds a non-negative factor to the nearest percent: 1.256 gives
// 125.6, then 126.1, then 126, where the cast alone would give 125.
int Percent(float factor) { return (int)(factor * 100.0f + 0.5f); }
}  // namespace

PCsqAccent::PCsqAccent() : PCsqPage(IDD_ACCENT_PAGE, 2) {}

// Null means that the event has no accent filter, and both UpdatePage and UpdateEvent then skip
// it. A filter of another class also ends as null, through the dynamic_cast.
LCsqAccent* PCsqAccent::AccentFilter(ECBase* event) {
  if (!event || event->GetEventId() != 0) return nullptr;
  DCsqBase* data = EngineData(event);
  return data ? dynamic_cast<LCsqAccent*>(data->GetFilter()) : nullptr;
}

BOOL PCsqAccent::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  m_wndDuration.SubclassSpinEdit(IDC_ACCENT_DURATION, this, 0);
  m_wndVelocity.SubclassSpinEdit(IDC_ACCENT_VELOCITY, this, 0);
  // The limits are percent, so the factors that can be entered run from 0.0 to 10.0.
  m_wndDuration.SetRange(0, 1000);
  m_wndVelocity.SetRange(0, 1000);
  return result;
}

void PCsqAccent::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    LCsqAccent* filter = AccentFilter(events->GetNext(pos));
    if (!filter) continue;
    m_states.Merge(kDuration, m_fDuration, filter->GetDurationChange());
    m_states.Merge(kVelocity, m_fVelocity, filter->GetVelocityOnChange());
  }
}

void PCsqAccent::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  struct Field {
    int id, index;
    MCSpinEdit& edit;
    float& factor;
  };
  for (const Field& f : {Field{IDC_ACCENT_DURATION, kDuration, m_wndDuration, m_fDuration},
                         Field{IDC_ACCENT_VELOCITY, kVelocity, m_wndVelocity, m_fVelocity}}) {
    if (!f.edit.m_hWnd) continue;
    if (pDX->m_bSaveAndValidate) {
      // An untouched field keeps its exact factor; reading it back from the box would round it to
      // whole percent.
      if (m_states.Get(f.index) != MCFieldStates::kChanged) continue;
      int percent = 0;
      DDX_MCSpinEdit(pDX, f.id, percent);
      f.factor = (float)percent / 100.0f;
    } else {
      const BOOL mixed = m_states.Get(f.index) == MCFieldStates::kMixed;
      f.edit.SetIndeterminate(FALSE);
      int percent = Percent(f.factor);
      DDX_MCSpinEdit(pDX, f.id, percent);
      if (mixed) f.edit.SetIndeterminate(TRUE);
    }
  }
}

void PCsqAccent::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  LCsqAccent* filter = AccentFilter(event);
  if (!filter) return;
  PCsqPage::UpdateEvent(event, commands);
  const BOOL duration = m_states.Get(kDuration) == MCFieldStates::kChanged;
  const BOOL velocity = m_states.Get(kVelocity) == MCFieldStates::kChanged;
  if (!duration && !velocity) return;
  // The factors go into the item's new filter, not into the filter the event holds now.
  auto* command = static_cast<CCEditFilter*>(commands.GetCommand(25, RUNTIME_CLASS(CCEditFilter)));
  CCEditFilterItem* item = command ? command->EditFilter(filter) : nullptr;
  auto* edited = item ? dynamic_cast<LCsqAccent*>(item->GetNewFilter()) : nullptr;
  if (!edited) return;
  if (duration) edited->SetDurationChange(m_fDuration);
  if (velocity) edited->SetVelocityOnChange(m_fVelocity);
}
