// The staff performance page: the playback transposition of the selected
// staves, as a named interval or octaves and half steps, up or down.
#include <cmath>

#include "inspector/InspectorIds.h"
#include "inspector/InspectorPages.h"
#include "kernwood/commands/CCEditValue.h"
#include "kernwood/spine/ECBase.h"
#include "sequencer/DCsqTrack.h"

// Shows the playback transposition of the selected staves and writes edits back as a signed number
// of half steps. UpdatePage merges the staves into an amount without sign (m_nSemitones) and a
// direction (m_nDirection, 1 for down), while m_states records whether each is uniform, mixed or
// changed. The interval list and the two spin boxes are views of the same amount, so the handler
// of either calls UpdateData(FALSE) to bring the other into line. UpdateEvent then rebuilds the
// signed value staff by staff from the parts that were changed.
IMPLEMENT_DYNCREATE(PCsqStaffPerform, PCsqPage)

BEGIN_MESSAGE_MAP(PCsqStaffPerform, PCsqPage)
ON_BN_CLICKED(IDC_PERFORM_DIRECTION, OnDirection)
ON_CBN_SELCHANGE(IDC_PERFORM_INTERVAL, OnChangeInterval)
ON_CONTROL(MCSpinEdit::kChanged, IDC_PERFORM_OCTAVES, OnChangeSteps)
ON_CONTROL(MCSpinEdit::kChanged, IDC_PERFORM_HALFSTEPS, OnChangeSteps)
END_MESSAGE_MAP()

namespace {
// The staff's transposition cut to whole half steps.
int WholeSteps(DCsqTrack* data) { return (int)std::trunc(data->GetTrackTransposition()); }
}  // namespace

PCsqStaffPerform::PCsqStaffPerform() : PCsqPage(IDD_STAFF_PERFORM, 2) {}

// Gives null for a null event, another event id, or a staff whose data is missing or of another
// class; UpdatePage and UpdateEvent skip the event in each case.
DCsqTrack* PCsqStaffPerform::StaffData(ECBase* event) {
  if (!event || event->GetEventId() != 55) return nullptr;
  return dynamic_cast<DCsqTrack*>(event->GetData(0, 0));
}

void PCsqStaffPerform::PostNcDestroy() {
  // The pictures go with the window: the page object lives until the
  // library is unloaded, after the window layer's tables.
  m_wndDirection.DeleteBitmaps(1);
  PCsqPage::PostNcDestroy();
}

BOOL PCsqStaffPerform::InitPage() {
  BOOL result = PCsqPage::InitPage();
  if (!result) return result;
  m_wndDirection.AutoLoad(IDC_PERFORM_DIRECTION, this);
  m_wndDirection.SetTransparentColor(0xFF0000);
  m_wndDirection.SetButtonStyle(MCStateButton::kToggle);
  m_wndDirection.SetButtonMode(0);
  m_wndInterval.SubclassDlgItem(IDC_PERFORM_INTERVAL, this);
  m_wndInterval.RefreshChoices();
  m_wndOctaves.SubclassSpinEdit(IDC_PERFORM_OCTAVES, this, 1);
  m_wndOctaves.SetRange(0, 255);
  m_wndHalfSteps.SubclassSpinEdit(IDC_PERFORM_HALFSTEPS, this, 1);
  // Negative half steps may take away from the octaves: 2 octaves and -1 make 2 * 12 - 1 = 23.
  m_wndHalfSteps.SetRange(-255, 255);
  return result;
}

void PCsqStaffPerform::UpdatePage() {
  PCsqPage::UpdatePage();
  m_states.Reset();
  m_wndOctaves.SetIndeterminate(FALSE);
  m_wndHalfSteps.SetIndeterminate(FALSE);
  MCInspectorEvents* events = GetEventList();
  if (!events) return;
  // Once amount and direction are both mixed, further staves cannot change what is shown, so the
  // loop ends early.
  for (POSITION pos = events->GetHeadPosition(); pos && !m_states.AllMixed();) {
    DCsqTrack* data = StaffData(events->GetNext(pos));
    if (!data) continue;
    const int steps = WholeSteps(data);
    // A staff at -7 merges as amount 7 and direction 1. The -1 for a mixed amount cannot be taken
    // for a real one, which is never negative.
    if (m_states.Merge(kAmount, m_nSemitones, std::abs(steps))) m_nSemitones = -1;
    if (m_states.Merge(kDirection, m_nDirection, steps < 0 ? 1 : 0)) m_nDirection = -1;
  }
  if (m_states.Get(kAmount) != MCFieldStates::kMixed) m_strInterval = FindIntervalName(m_nSemitones, 0);
}

// Of several names with the same size, the one nearest the top of the list wins. A mixed amount
// (-1), a size without a name or a list not yet attached gives an empty string.
CString PCsqStaffPerform::FindIntervalName(int semitones, int first) {
  if (!m_wndInterval.m_hWnd || semitones < 0) return CString();
  for (int i = std::max(first, 0); i < m_wndInterval.GetCount(); ++i) {
    CString name;
    m_wndInterval.GetLBText(i, name);
    int halfSteps = 0, octave = 0, quality = 0, quantity = 0;
    if (MCIntervalBox::GetIntervalParams(name, halfSteps, octave, quality, quantity) && halfSteps == semitones)
      return name;
  }
  return CString();
}

void PCsqStaffPerform::DoDataExchange(CDataExchange* pDX) {
  PCsqPage::DoDataExchange(pDX);
  if (!m_wndOctaves.m_hWnd) return;
  // Setting the controls can raise their change notifications, which the handlers ignore while
  // m_bShowing is set. The former value is put back at the end, so a nested exchange does not
  // clear the flag too early.
  const BOOL showing = m_bShowing;
  m_bShowing = TRUE;
  if (pDX->m_bSaveAndValidate) {
    m_nDirection = m_wndDirection.GetButtonState() == 1 ? 1 : 0;
    // A selected interval wins over the spin boxes, so the list has to agree with them before a
    // save; OnChangeSteps sees to that.
    const int index = m_wndInterval.GetCurSel();
    if (index < 0) {
      m_strInterval.Empty();
      m_nSemitones = m_wndOctaves.GetValue() * 12 + m_wndHalfSteps.GetValue();
    } else {
      m_wndInterval.GetLBText(index, m_strInterval);
      int halfSteps = 0, octave = 0, quality = 0, quantity = 0;
      if (MCIntervalBox::GetIntervalParams(m_strInterval, halfSteps, octave, quality, quantity))
        m_nSemitones = halfSteps;
    }
  } else {
    // A mixed direction (-1) shows as up, yet UpdateEvent keeps each staff's sign until the button
    // is clicked.
    m_wndDirection.SetButtonState(m_nDirection == 1 ? 1 : 0);
    m_wndDirection.Invalidate();
    const BOOL mixed = m_states.Get(kAmount) == MCFieldStates::kMixed;
    m_wndOctaves.SetIndeterminate(FALSE);
    m_wndHalfSteps.SetIndeterminate(FALSE);
    const int amount = std::max(m_nSemitones, 0);
    // An amount of 19 shows as 1 octave and 7 half steps.
    m_wndOctaves.SetValue(amount / 12);
    m_wndHalfSteps.SetValue(amount % 12);
    if (mixed) {
      m_wndOctaves.SetIndeterminate(TRUE);
      m_wndHalfSteps.SetIndeterminate(TRUE);
    }
    // A page shown before its controls existed names the amount now.
    if (m_states.Get(kAmount) == MCFieldStates::kUniform && m_strInterval.IsEmpty())
      m_strInterval = FindIntervalName(m_nSemitones, 0);
    // The first item whose text begins with the name; none for no name.
    int found = -1;
    if (!m_strInterval.IsEmpty() && !mixed)
      for (int i = 0; i < m_wndInterval.GetCount() && found < 0; ++i) {
        CString text;
        m_wndInterval.GetLBText(i, text);
        if (text.Left(m_strInterval.GetLength()) == m_strInterval) found = i;
      }
    m_wndInterval.SetCurSel(found);
  }
  m_bShowing = showing;
}

void PCsqStaffPerform::OnDirection() {
  if (m_bShowing) return;
  m_nDirection = m_wndDirection.GetButtonState() == 1 ? 1 : 0;
  OnFieldChanged(kDirection);
}

void PCsqStaffPerform::OnChangeInterval() {
  if (m_bShowing) return;
  const int index = m_wndInterval.GetCurSel();
  if (index < 0) return;
  m_wndInterval.GetLBText(index, m_strInterval);
  int halfSteps = 0, octave = 0, quality = 0, quantity = 0;
  if (MCIntervalBox::GetIntervalParams(m_strInterval, halfSteps, octave, quality, quantity))
    m_nSemitones = std::max(halfSteps, 0);
  // Has to come before UpdateData(FALSE): with the amount still mixed, the exchange would show the
  // spin boxes as indeterminate and select no interval.
  m_states.Set(kAmount, MCFieldStates::kChanged);
  UpdateData(FALSE);
  OnFieldChanged(kAmount);
}

void PCsqStaffPerform::OnChangeSteps() {
  if (m_bShowing) return;
  // Half steps may be negative; the amount is never below zero.
  m_nSemitones = std::max(m_wndOctaves.GetValue() * 12 + m_wndHalfSteps.GetValue(), 0);
  m_strInterval = FindIntervalName(m_nSemitones, 0);
  m_states.Set(kAmount, MCFieldStates::kChanged);
  // Also brings the boxes to their normal form: 1 octave and -3 half steps make 9, shown as 0 and
  // 9.
  UpdateData(FALSE);
  OnFieldChanged(kAmount);
}

void PCsqStaffPerform::UpdateEvent(ECBase* event, MCInspectorCommands& commands) {
  DCsqTrack* data = StaffData(event);
  if (!data) return;
  PCsqPage::UpdateEvent(event, commands);
  const BOOL amount = m_states.Get(kAmount) == MCFieldStates::kChanged;
  const BOOL direction = m_states.Get(kDirection) == MCFieldStates::kChanged;
  if (!amount && !direction) return;
  // The part not changed is each staff's own: a mixed amount or direction
  // stays as it is on every staff.
  const int own = WholeSteps(data);
  // For a staff at -5, a new amount of 12 gives -12, and a new direction of up gives 5.
  const int steps = amount ? m_nSemitones : std::abs(own);
  const int down = direction ? m_nDirection == 1 : own < 0;
  auto* command = static_cast<CCEditData*>(commands.GetCommand(23, RUNTIME_CLASS(CCEditData)));
  CCEditDataItem* item = command ? command->EditData(data, 0) : nullptr;
  auto* edited = item ? dynamic_cast<DCsqTrack*>(item->GetNewData()) : nullptr;
  if (!edited) return;
  edited->SetTrackTransposition(down ? -(float)steps : (float)steps);
}
